// Received frames of the audio sessions, cut from arbitrary bytes by the
// "@@@" framer, into the four audio tasks' OnRecvPack (no session): audio,
// heads and broadcast statuses of any length reach a player, the host's
// callback and the trace within their bytes. Also the listen task's frames
// of a JT/T 1078 session. Nothing is sent (no session), nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MediaLibraryInit.h"
#include "audio/IOBroadcast.h"
#include "audio/IOTalkback.h"
#include "audio/IRealAudio.h"
#include "net/AVParse.h"

namespace {
size_t g_limit = 0;
void HostAudio(const void* data, int length, int, unsigned, unsigned, void*) {
    if (!data || length < 0 || size_t(length) > g_limit) std::abort();
    volatile uint8_t sink = 0;
    for (int i = 0; i < length; ++i) sink = sink ^ static_cast<const uint8_t*>(data)[i];
    (void)sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    g_limit = size;
    CIRealAudio listen;
    CIOTalkback talk;
    CIOTalkbackTran tran;
    tran.SetAudioDataCB(nullptr, &HostAudio);
    CIOBroadcast broadcast;
    CAVParse parser;
    parser.AppendData(reinterpret_cast<const char*>(data), size);
    while (AVPacket* pkt = parser.GetPacket()) {
        const uint8_t* header = pkt->pData;
        const char* body = reinterpret_cast<const char*>(header + kAVHeaderSize);
        const int n = static_cast<int>(pkt->nLength - kAVHeaderSize);
        listen.OnRecvPack(header, body, n);
        talk.OnRecvPack(header, body, n);
        tran.OnRecvPack(header, body, n);
        broadcast.OnRecvPack(header, body, n);
        parser.ReleasePacket(pkt);
    }
    // The same bytes as JT/T 1078 listen frames of each type.
    for (int type : {4, 12, 6}) listen.OnFrame(reinterpret_cast<const char*>(data), int(size), type, 0, 0);
    return 0;
}
