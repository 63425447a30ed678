// The answer check of a UDP request and the header readers over arbitrary
// datagrams: a body it accepts lies inside the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/CmdHeader.h"
#include "net/SvrAddr.h"
#include "net/UdpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t off = 0, len = 0;
    const uint8_t mainCmd = size > 5 ? data[5] : 0;
    const uint16_t sub = size > 7 ? static_cast<uint16_t>(data[6] | (data[7] << 8)) : 0;
    if (CheckUdpAnswer(data, size, mainCmd, sub, &off, &len) == 0) {
        if (off != kCmdHeaderSize || off + len > size) std::abort();
        if (len >= kMediaServerRecordSize) {
            MediaServerRecord rec = ReadMediaServerRecord(data + off);
            std::vector<std::string> list;
            BuildSvrAddrCandidates(list, rec, "x");
            if (list.empty() || list.size() > 4) std::abort();
        }
    }
    if (size >= kCmdHeaderSize) {
        (void)CheckCmdHeaderLength(data, static_cast<uint32_t>(size));
        (void)IsCmdFlagChunked(GetCmdFlags(data));
    }
    return 0;
}
