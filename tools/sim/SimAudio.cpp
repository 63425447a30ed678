/*
 * Builds the audio frames the simulated media server sends and takes apart the bodies a client
 * sends up. Outgoing data is laid out field by field and wrapped by EncodeFrame; a listen stream
 * is one head followed by stamped chunks, which a media script can then replay. The readers check
 * the stated sizes against the body before they copy data out of it.
 */
#include "tools/sim/SimAudio.h"

#include <cstring>

namespace sim {

Bytes G711Head(uint16_t codec, uint32_t rate) {
    Bytes h;
    PutU32(h, 0x60000001u);
    PutU16(h, codec);
    PutU16(h, 104);
    PutU32(h, rate);
    // The fields above fill 12 bytes; the other 500 are zeros.
    h.resize(512, 0);
    return h;
}

Bytes AudioHeadFrame(const Bytes& head) { return EncodeFrame(12, head); }

Bytes AudioDataFrame(uint32_t word, uint64_t stamp, const Bytes& data) {
    Bytes body;
    PutU32(body, word);
    PutU32(body, static_cast<uint32_t>(data.size()));
    PutU32(body, static_cast<uint32_t>(stamp));
    PutU32(body, static_cast<uint32_t>(stamp >> 32));
    body.insert(body.end(), data.begin(), data.end());
    return EncodeFrame(4, body);
}

Bytes DeviceStatusFrame(const std::string& idno, int32_t status) {
    Bytes body(32, 0);
    // A shorter IDNO stays zero-padded; one of 32 bytes or more fills the field with no
    // terminator.
    memcpy(body.data(), idno.data(), idno.size() < 32 ? idno.size() : 32);
    PutU32(body, 0);
    PutU32(body, static_cast<uint32_t>(status));
    return EncodeFrame(23, body);
}

std::vector<Bytes> ListenFrames(uint16_t codec, const Bytes& coded, size_t chunk, uint64_t firstStampUs) {
    std::vector<Bytes> out;
    out.push_back(AudioHeadFrame(G711Head(codec)));
    // The chunk size is the loop's step, so it must be above 0. The last chunk may be short: 400
    // bytes in chunks of 160 give 160, 160 and 80.
    for (size_t at = 0; at < coded.size(); at += chunk) {
        const size_t n = coded.size() - at < chunk ? coded.size() - at : chunk;
        Bytes part(coded.begin() + static_cast<long>(at), coded.begin() + static_cast<long>(at + n));
        // At 8000 one-byte samples a second a byte lasts 125 us, so with chunks of 160 the second
        // frame is stamped 20000 us after the first.
        out.push_back(AudioDataFrame(0, firstStampUs + at * 125, part));
    }
    return out;
}

MediaScript ServeFrames(std::vector<Bytes> frames) {
    // The closure owns its copy of the list, so each request gets the frames from the start.
    return [frames](const Request&) {
        MediaAction a;
        a.frames = frames;
        return a;
    };
}

bool DecodeUplinkAudio(const Bytes& body, UplinkAudio* out) {
    if (body.size() < 16) return false;
    out->word = GetU32(body.data());
    out->length = GetU32(body.data() + 4);
    out->stamp = uint64_t(GetU32(body.data() + 8)) | uint64_t(GetU32(body.data() + 12)) << 32;
    // The first check keeps this subtraction from wrapping. Bytes beyond the stated length are
    // ignored; on failure here the header fields are already set but the data is untouched.
    if (body.size() - 16 < out->length) return false;
    out->data.assign(body.begin() + 16, body.begin() + 16 + static_cast<long>(out->length));
    return true;
}

bool DecodeDeviceList(const Bytes& body, std::vector<ListedDevice>* out) {
    out->clear();
    if (body.size() < 4) return false;
    const uint32_t n = GetU32(body.data());
    // The size must match exactly: two devices need 92 bytes, and a count of 0 needs just 4 and
    // gives an empty list.
    if (body.size() != 4 + size_t(n) * 44) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = body.data() + 4 + size_t(i) * 44;
        ListedDevice d;
        d.idno.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 32));
        d.channel = GetU32(p + 32);
        d.zero1 = GetU32(p + 36);
        d.zero2 = GetU32(p + 40);
        out->push_back(d);
    }
    return true;
}

}  // namespace sim
