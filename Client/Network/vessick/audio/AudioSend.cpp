/*
 * Moves audio bytes into network-pool buffers and hands them to a session. Each send takes a
 * buffer, fills it within its capacity, sets its length and calls SendData. A buffer that never
 * reaches SendData is freed here; after SendData it is not touched again, whatever the result.
 */
#include "audio/AudioSend.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/AudioWire.h"
#include "core/VessickLog.h"
#include "net/AVParse.h"
#include "sess/SessConn.h"
#include "wirrock/wirrock.h"

namespace {
WIRROCK_NETIOBUF* TakeBuffer() {
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0) return nullptr;
    return buf;
}
}  // namespace

bool SendAudioFrame(CSessConn* session, int type, const uint8_t* body, size_t length) {
    WIRROCK_NETIOBUF* buf = TakeBuffer();
    if (!buf) return false;
    const size_t total = kAVHeaderSize + length;
    // The header counts towards the capacity, and the test comes before the first write to the
    // buffer.
    if (total > buf->capacity) {
        WIRROCK_FreeNetIOBuffer(buf);
        return false;
    }
    auto* p = reinterpret_cast<uint8_t*>(buf->data);
    WriteAVHeader(p, static_cast<uint32_t>(type), static_cast<uint32_t>(total));
    if (length) memcpy(p + kAVHeaderSize, body, length);
    buf->length = static_cast<uint16_t>(total);
    return session->SendData(buf) != 0;
}

bool SendInPieces(CSessConn* session, const uint8_t* data, size_t length) {
    size_t at = 0;
    while (at < length) {
        WIRROCK_NETIOBUF* buf = TakeBuffer();
        if (!buf) return false;
        // With a capacity of 2048, 5000 bytes go out as 2048, 2048 and 904. A length of 0 takes no
        // buffer and returns true.
        const size_t n = std::min<size_t>(length - at, buf->capacity);
        memcpy(buf->data, data + at, n);
        buf->length = static_cast<uint16_t>(n);
        // Pieces sent before a refusal stay sent, so false does not mean that nothing went out.
        if (!session->SendData(buf)) return false;
        at += n;
    }
    return true;
}

bool SendUplinkPacket(CSessConn* session, AudioFrameQueue* queue, int maxFrames) {
    WIRROCK_NETIOBUF* buf = TakeBuffer();
    if (!buf) return false;
    const size_t used = BuildUplinkPacket(queue, reinterpret_cast<uint8_t*>(buf->data), buf->capacity, maxFrames);
    // An empty queue ends here too, so false is also the plain answer when there is nothing to
    // send.
    if (used == 0) {
        // A frame no buffer can carry would hold the queue for ever.
        if (queue->FrontLength() >= 0) {
            // Pop refuses a buffer that is too small, so the frame is copied into one of its own
            // length just to take it off the queue.
            AudioFrameDesc d;
            std::vector<uint8_t> drop(static_cast<size_t>(queue->FrontLength()));
            queue->Pop(&d, drop.data(), static_cast<int>(drop.size()));
            VessickLog(1, "SendUplinkPacket dropped a frame of %d bytes", static_cast<int>(drop.size()));
        }
        WIRROCK_FreeNetIOBuffer(buf);
        return false;
    }
    buf->length = static_cast<uint16_t>(used);
    // The frames left the queue while the packet was built and are not put back when SendData
    // refuses.
    return session->SendData(buf) != 0;
}
