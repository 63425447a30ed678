// Server vehicle records of every layout kind through the UTF-8 to GBK
// conversion, and texts through the hex and number-list readers: no crash,
// nothing written past a record or buffer, bytes outside the texts kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/text/ConvertHelpers.h"
#include "platform/string.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        SetAnsiCodePage("GBK");
        return true;
    }();
    (void)init;
    if (size < 1) return 0;
    static const int kKinds[] = {1, 16, 256, 2};
    const uint8_t mode = data[0];
    ++data;
    --size;

    // The record in a buffer of exactly its size.
    auto src = std::make_unique<_tagGPSDevInfo>();
    auto dst = std::make_unique<_tagGPSDevInfo>();
    std::memset(src.get(), 0, sizeof(_tagGPSDevInfo));
    std::memcpy(src.get(), data, size < sizeof(_tagGPSDevInfo) ? size : sizeof(_tagGPSDevInfo));
    src->SetKind(kKinds[mode % 4]);
    ChangeDevInfoFromUTF8ToAsic(dst.get(), src.get());
    // Bytes that are in no text of any kind stay as they came.
    Check(std::memcmp(dst->Bytes(), src->Bytes(), 4) == 0);
    Check(std::memcmp(dst->Bytes() + 84, src->Bytes() + 84, 22) == 0);
    Check(std::memcmp(dst->Bytes() + 200, src->Bytes() + 200, 32) == 0);
    Check(std::memcmp(dst->Bytes() + 796, src->Bytes() + 796, sizeof(_tagGPSDevInfo) - 796) == 0);

    // The rest as UTF-16 text.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    text = text.c_str();
    const std::u16string delims = text.substr(0, mode % 3);

    ULONG values[4];
    SplitStringToInt(text.c_str(), delims.c_str(), values, static_cast<int>(mode % 5));

    unsigned char* buf = nullptr;
    int len = 0;
    if (HexString2CharArr(text.c_str(), &buf, len) == 1 && buf) {
        Check(len > 0 && buf[len] == 0);
        BRENLOW_Release(buf);
    }
    auto small = std::make_unique<unsigned char[]>(8);
    buf = small.get();
    len = 8;
    const int r = HexString2CharArr(text.c_str(), &buf, len);
    Check(r == 0 ? len == 8 : (len >= 0 && len <= 8));
    return 0;
}
