// Comma lists and marker bytes of any kind through the datum conversion:
// no crash, no write past a field, the lists still paired.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "base/TextHelpers.h"

namespace {

// Counts list entries with the splitter from the text helpers, so both lists of a pair are
// measured by the same rule.
size_t Pieces(const char* s) {
    std::vector<std::string> v;
    SplitToStringVector(s, ',', v);
    return v.size();
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        CConfigPlenvoINI::GetInstance()->Init();
        return true;
    }();
    (void)init;
    // Three bytes steer the run: source system, target system and map type; the rest is payload.
    if (size < 3) return 0;
    static const int kMapTypes[] = {0, 3, 9, 12, 13, -1, 7};
    const int from = data[0] % 8;
    const int to = data[1] % 8;
    // The configuration object outlives a single input, so the map type is set anew each time. A
    // third byte of 12 gives 12 % 7 = 5, which picks -1.
    CConfigPlenvoINI::GetInstance()->UpdateIniInt(510, kMapTypes[data[2] % 7]);
    data += 3;
    size -= 3;

    // The lists: the rest split at its first zero byte.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    std::string lngs(reinterpret_cast<const char*>(data), zero ? static_cast<size_t>(zero - data) : size);
    // With the payload "1,2", a zero and "3,4", size is 7 and the zero sits at 3, so 7 - 3 - 1 = 3
    // bytes remain for the second list.
    std::string lats = zero ? std::string(reinterpret_cast<const char*>(zero + 1), size - (zero - data) - 1) : "";
    lngs = lngs.c_str();
    // The second part may hold more zeros. Cutting it at the first makes the comparison below use
    // the same text the converter receives.
    lats = lats.c_str();
    CGpsConvert* conv = CGpsConvert::GetInstance();
    CStringSTL a;
    CStringSTL b;
    conv->ConvertStrSTL(from, lngs.c_str(), lats.c_str(), to, a, b);
    // With equal systems and equally long lists the texts must come back unchanged; in every other
    // case the outputs need only pair up or both be empty.
    if (from == to && Pieces(lngs.c_str()) == Pieces(lats.c_str())) {
        Check(lngs == a.GetString() && lats == b.GetString());
    } else {
        Check(Pieces(a.GetString()) == Pieces(b.GetString()) || (a.IsEmpty() && b.IsEmpty()));
    }
    CString wa;
    CString wb;
    conv->ConvertStr(from, lngs.c_str(), lats.c_str(), to, wa, wb);

    // The same bytes as a marker, in a buffer of exactly its size.
    auto marker = std::make_unique<_tagGPSMapMarker>();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(marker.get());
    std::memset(bytes, 0, sizeof(_tagGPSMapMarker));
    // A short input leaves the zeroed tail in place; a long one is cut at the record size.
    std::memcpy(bytes, data, size < sizeof(_tagGPSMapMarker) ? size : sizeof(_tagGPSMapMarker));
    _tagGPSMapMarker before = *marker;
    conv->MarkerConvert(marker.get());
    const uint8_t* old = reinterpret_cast<const uint8_t*>(&before);
    // Together with the next check this leaves only bytes 52 to 563, 512 in all, open to change.
    Check(std::memcmp(bytes, old, 52) == 0);
    Check(std::memcmp(bytes + 564, old + 564, sizeof(_tagGPSMapMarker) - 564) == 0);
    // An untouched marker may still hold unterminated input, so the field checks apply only after
    // a change. The zeros are looked for first because Pieces reads up to one.
    if (std::memcmp(bytes, old, sizeof(_tagGPSMapMarker)) != 0) {
        Check(std::memchr(marker->Lng, 0, sizeof marker->Lng) != nullptr);
        Check(std::memchr(marker->Lat, 0, sizeof marker->Lat) != nullptr);
        Check(Pieces(marker->Lng) == Pieces(marker->Lat) || (!marker->Lng[0] && !marker->Lat[0]));
    }
    return 0;
}
