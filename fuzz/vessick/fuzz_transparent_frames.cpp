// Received frames into the snapshot, transparent-query and port tasks,
// without a session. Input: records of a type byte, a 16-bit length and
// that many body bytes (cut short at the end). A query reports its end at
// most once; every block handed on lies within its frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MediaLibraryInit.h"
#include "net/AVParse.h"
#include "snapshot/IOSnapshot.h"
#include "transparent/IOQueryTransparent.h"
#include "transparent/TransparentPort.h"

namespace {
struct Counts {
    int ends = 0;
};
void OnQueryMsg(int code, void* user) {
    if (code == CIOQueryTransparent::kMsgDone || code == CIOQueryTransparent::kMsgFailed)
        ++static_cast<Counts*>(user)->ends;
}
void CheckBlock(const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) std::abort();
    // Touch every byte so the sanitizer sees a read past the frame.
    volatile uint8_t sum = 0;
    for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(data)[i]);
}
void OnQueryData(const void* data, int length, void*) { CheckBlock(data, length); }
void OnSnapData(const void* data, int length, int, void*) { CheckBlock(data, length); }
void OnPortData(unsigned, const void* data, int length, void*) { CheckBlock(data, length); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIOQueryTransparent query;
    CTransparentPort port;
    CIOSnapshot snap;
    Counts counts;
    query.SetMsgCallBack(&counts, &OnQueryMsg);
    query.SetQueryDataCB(nullptr, &OnQueryData);
    port.SetPortDataCB(nullptr, &OnPortData);
    snap.SetSnapDataCB(nullptr, &OnSnapData);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t type = data[at] & 0x3F;
        size_t n = data[at + 1] | (size_t(data[at + 2]) << 8);
        at += 3;
        if (n > size - at) n = size - at;
        // The frame as the session hands it over: its own copy, exactly sized.
        std::vector<uint8_t> frame(kAVHeaderSize + n);
        WriteAVHeader(frame.data(), type, static_cast<uint32_t>(frame.size()));
        std::copy(data + at, data + at + n, frame.begin() + kAVHeaderSize);
        const char* body = reinterpret_cast<const char*>(frame.data() + kAVHeaderSize);
        query.OnRecvPack(frame.data(), body, static_cast<int>(n));
        port.OnRecvPack(frame.data(), body, static_cast<int>(n));
        snap.OnRecvPack(frame.data(), body, static_cast<int>(n));
        at += n;
    }
    if (counts.ends > 1) std::abort();
    return 0;
}
