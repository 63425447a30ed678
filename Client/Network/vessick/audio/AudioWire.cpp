/*
 * Builds and reads the byte layouts of the audio sessions. On the way out, queued frames become
 * uplink packets and broadcast devices become a list frame; on the way in, received bodies are
 * checked for length and described by pointers, which FeedAudioPlayer passes to the decoder. The
 * readers do not copy audio, so their results last only as long as the caller's buffer.
 */
#include "audio/AudioWire.h"

#include <cstdio>
#include <cstring>

#include "dralcet/dralcet.h"
#include "net/AVParse.h"
#include "net/ByteOrder.h"
#include "task/MediaTypes.h"

BroadcastDeviceEntry BroadcastDeviceEntry::Make(const char* idno, int channel) {
    BroadcastDeviceEntry e;
    // The entry starts as zeros and at most 31 characters are copied, so a terminator always
    // remains: a 40-character IDNO keeps its first 31. A null one leaves the name empty.
    if (idno) memcpy(e.bytes, idno, strnlen(idno, kIDNOSize - 1));
    WriteLE32(e.bytes + 32, static_cast<uint32_t>(channel));
    return e;
}

std::string BroadcastDeviceEntry::IDNO() const {
    const char* p = reinterpret_cast<const char*>(bytes);
    // The bound matters for an entry whose 32 bytes hold no zero.
    return std::string(p, strnlen(p, kIDNOSize));
}

int32_t BroadcastDeviceEntry::Channel() const { return static_cast<int32_t>(ReadLE32(bytes + 32)); }

std::string BroadcastKey(const char* idno, int channel) {
    // The IDNO goes through an entry so that it is cut just as on the wire; two long ones that
    // agree in their first 31 characters share a key. "A1" on channel 3 gives "A1&3".
    const std::string id = BroadcastDeviceEntry::Make(idno, channel).IDNO();
    char tail[16];
    snprintf(tail, sizeof tail, "&%d", channel);
    return id + tail;
}

size_t BuildUplinkPacket(AudioFrameQueue* queue, uint8_t* out, size_t capacity, int maxFrames) {
    size_t used = 0;
    for (int i = 0; i < maxFrames; ++i) {
        const int length = queue->FrontLength();
        if (length < 0) break;
        const size_t need = kUplinkFrameOverhead + static_cast<size_t>(length);
        // used never exceeds capacity, so the subtraction cannot wrap. With capacity 1000 and
        // frames of 320 bytes, each needs 344; two take 688, and the third does not fit the 312
        // left.
        if (need > capacity - used) break;
        uint8_t* frame = out + used;
        AudioFrameDesc d;
        // The data are popped straight to their final place, and the headers are filled in
        // afterwards from the descriptor. If the front frame has changed to a longer one since
        // FrontLength, Pop refuses and the packet ends here.
        if (!queue->Pop(&d, frame + kUplinkFrameOverhead, length)) break;
        WriteAVHeader(frame, kAudioPackData, static_cast<uint32_t>(need));
        WriteLE32(frame + 8, d.word);
        WriteLE32(frame + 12, d.length);
        WriteLE32(frame + 16, static_cast<uint32_t>(d.stamp));
        WriteLE32(frame + 20, static_cast<uint32_t>(d.stamp >> 32));
        used += need;
    }
    return used;
}

std::vector<uint8_t> BuildDeviceListFrame(const std::vector<BroadcastDeviceEntry>& entries) {
    // Header, count and entries: two devices make 8 + 4 + 88 = 100 bytes.
    const size_t total = kAVHeaderSize + 4 + BroadcastDeviceEntry::kSize * entries.size();
    std::vector<uint8_t> out(total, 0);
    WriteAVHeader(out.data(), kAudioPackDeviceList, static_cast<uint32_t>(total));
    WriteLE32(out.data() + kAVHeaderSize, static_cast<uint32_t>(entries.size()));
    uint8_t* p = out.data() + kAVHeaderSize + 4;
    for (const BroadcastDeviceEntry& e : entries) {
        memcpy(p, e.bytes, BroadcastDeviceEntry::kSize);
        p += BroadcastDeviceEntry::kSize;
    }
    return out;
}

bool ReadDeviceStatus(const char* body, int length, std::string* idno, int32_t* status) {
    // The status ends at byte 40. A shorter body is refused before either output is written.
    if (!body || length < 40) return false;
    idno->assign(body, strnlen(body, BroadcastDeviceEntry::kIDNOSize));
    *status = static_cast<int32_t>(ReadLE32(reinterpret_cast<const uint8_t*>(body) + 36));
    return true;
}

bool ReadListenFrame(const char* data, int length, const char** payload, int* payloadLength) {
    if (!data || length < 12) return false;
    const uint32_t stated = ReadLE32(reinterpret_cast<const uint8_t*>(data));
    // Held and stated lengths are compared unsigned, so a huge stated length falls back to what is
    // there. Of 100 bytes 88 are data: a stated 60 gives 60, a stated 200 gives 88.
    const uint32_t held = static_cast<uint32_t>(length - 12);
    *payload = data + 12;
    *payloadLength = static_cast<int>(stated < held ? stated : held);
    return true;
}

bool ReadReceivedAudio(const uint8_t* header, const char* body, int bodyLength, ReceivedAudio* out) {
    if (!header) return false;
    const int type = GetAVPacketType(header);
    if (type == kAudioPackHead) {
        if (!body || bodyLength < 0) return false;
        *out = ReceivedAudio();
        out->type = type;
        out->data = body;
        out->length = bodyLength;
        out->word = 1;
        return true;
    }
    if (type != kAudioPackData) return false;
    MediaSubHeader sub;
    if (!ReadMediaSubHeader(body, bodyLength, &sub)) return false;
    out->type = type;
    out->data = sub.payload;
    out->length = sub.payloadLength;
    out->word = sub.first;
    out->stampLow = sub.stampLow;
    out->stampHigh = sub.stampHigh;
    return true;
}

void FeedAudioPlayer(void* player, const ReceivedAudio& audio) {
    // Whatever is not type 4 goes to the decoder as a head, so audio should be a struct that
    // ReadReceivedAudio has filled.
    if (audio.type == kAudioPackData)
        DRALCET_InputAudioData(player, audio.data, audio.length, audio.stampLow, audio.stampHigh);
    else
        DRALCET_InputAudioHead(player, audio.data, audio.length);
}
