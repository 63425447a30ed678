/*
 * Decodes two layouts of playback request and turns a plan's pictures into the frames a
 * MediaServer sends. ServePlayback makes the script that answers a request, and ServeSeeks
 * installs a hook that sends pictures again from a new position. Both choose their pictures
 * through PlanPictures and hold the same kind of shared plan, whose counters they raise as
 * requests and seeks arrive.
 */
#include "tools/sim/SimPlayback.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// A text that fills the whole field needs no terminating zero, as the width also ends the scan.
std::string Text(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
// Low half first: 0x100000002 goes out as the word 2, then the word 1.
void PutU64(Bytes& b, uint64_t v) {
    PutU32(b, static_cast<uint32_t>(v));
    PutU32(b, static_cast<uint32_t>(v >> 32));
}
}  // namespace

// The size check comes first and covers the fixed offsets read below; longer bodies pass. *out is
// written only on success.
bool DecodePlayRequest(const Bytes& body, PlayRequest* out) {
    if (body.size() < 624) return false;
    const uint8_t* p = body.data();
    PlayRequest r;
    r.mediaType = GetU32(p);
    r.devIDNO = Text(p + 4, 32);
    r.location = GetU32(p + 36);
    r.svrWord = GetU32(p + 40);
    r.channel = GetU32(p + 48);
    // Read as signed, so 0xFFFFFFFF becomes -1 and not a huge position.
    r.beginMs = static_cast<int32_t>(GetU32(p + 52));
    r.endMs = static_cast<int32_t>(GetU32(p + 56));
    r.iFrames = GetU32(p + 60);
    r.fileName = Text(p + 64, 256);
    r.b240 = p[320];
    r.b241 = p[321];
    r.b230 = p[322];
    r.playMode = p[323];
    r.year = p[324];
    r.month = p[325];
    r.day = p[326];
    r.rate = p[327];
    r.begSecond = GetU32(p + 328);
    *out = r;
    return true;
}

// This layout has the times at 44 and 48 and no single channel or iFrames word, so those members
// keep what PlayRequest starts with. The names end at 68 + 1280 = 1348, and the 16 channel bytes
// after them end exactly at the required 1364.
bool DecodeMultiFileRequest(const Bytes& body, PlayRequest* out) {
    if (body.size() < 1364) return false;
    const uint8_t* p = body.data();
    PlayRequest r;
    r.mediaType = GetU32(p);
    r.devIDNO = Text(p + 4, 32);
    r.location = GetU32(p + 36);
    r.svrWord = GetU32(p + 40);
    r.beginMs = static_cast<int32_t>(GetU32(p + 44));
    r.endMs = static_cast<int32_t>(GetU32(p + 48));
    r.b240 = p[52];
    r.b241 = p[53];
    r.b230 = p[54];
    r.year = p[55];
    r.month = p[56];
    r.day = p[57];
    r.playMode = p[58];
    r.rate = p[59];
    r.begSecond = GetU32(p + 60);
    r.names = Text(p + 68, 1280);
    memcpy(r.channels, p + 1348, 16);
    *out = r;
    return true;
}

// The length word is written as given and not compared with data, so the header can announce more
// or fewer bytes than follow.
Bytes VodFrameWithLength(uint32_t channel, uint32_t subType, uint64_t stamp, const Bytes& data, uint32_t length) {
    Bytes body;
    PutU32(body, channel);
    PutU32(body, 0);
    PutU32(body, subType);
    PutU32(body, length);
    PutU64(body, stamp);
    body.insert(body.end(), data.begin(), data.end());
    return EncodeFrame(16, body);
}

Bytes VodFrame(uint32_t channel, uint32_t subType, uint64_t stamp, const Bytes& data) {
    return VodFrameWithLength(channel, subType, stamp, data, static_cast<uint32_t>(data.size()));
}

// The fields written take 60 bytes: six date and time words, an 8-byte stamp and seven more words.
// Zeros fill the rest up to 120.
Bytes RecordInfoBytes(int year, int month, int day, int hour, int minute, int second, uint64_t startStamp,
                      uint32_t deviceType) {
    Bytes b;
    for (int v : {year, month, day, hour, minute, second}) PutU32(b, static_cast<uint32_t>(v));
    PutU64(b, startStamp);
    PutU32(b, 0);
    PutU32(b, 10);  // audio codec: G.711 A-law
    PutU32(b, 8000);
    PutU32(b, 16);
    PutU32(b, 1);
    PutU32(b, deviceType);
    PutU32(b, 0);  // video codec: H.264
    b.resize(120, 0);
    return b;
}

std::vector<Bytes> PlanPictures(const PlaybackPlan& plan, int32_t beginMs) {
    std::vector<Bytes> out;
    // Stamps count 1000 per millisecond of beginMs. The product is made in 64 bits because 32
    // would overflow beyond about 2147 seconds.
    const int64_t target = static_cast<int64_t>(plan.startStamp) + int64_t(beginMs) * 1000;
    size_t from = 0;
    // Playback starts at the last key picture not after the target, since a decoder needs a key
    // picture first. With keys at 0, 1000 and 2000 ms, beginMs 1500 starts at 1000; a target
    // before the first key starts at picture 0.
    for (size_t i = 0; i < plan.pictures.size(); ++i)
        if (plan.pictures[i].key && static_cast<int64_t>(PictureStamp(plan, i)) <= target) from = i;
    for (size_t i = from; i < plan.pictures.size(); ++i) {
        const H264Picture& pic = plan.pictures[i];
        for (uint32_t ch : plan.channels)
            out.push_back(VodFrame(ch, pic.key ? kVodKeyVideo : kVodVideo, PictureStamp(plan, i), pic.data));
    }
    if (plan.endType) out.push_back(EncodeFrame(static_cast<uint8_t>(plan.endType), Bytes()));
    return out;
}

MediaScript ServePlayback(std::shared_ptr<PlaybackPlan> plan) {
    return [plan](const Request& req) {
        MediaAction a;
        // Counted before decoding, so a request that is then rejected also uses up number 1, the
        // one dropAfterFrames applies to.
        const int connection = ++plan->served;
        PlayRequest pr;
        const bool multi = req.head.sub == 36;
        if (!(multi ? DecodeMultiFileRequest(req.body, &pr) : DecodePlayRequest(req.body, &pr))) {
            a.kind = MediaAction::Close;
            return a;
        }
        if (plan->sendInfo) {
            Bytes info = plan->info.empty() ? RecordInfoBytes(2019, 5, 6, 10, 0, 0, plan->startStamp) : plan->info;
            for (uint32_t ch : plan->channels) a.frames.push_back(VodFrame(ch, 2, plan->startStamp, info));
        }
        for (const Bytes& e : plan->extra) a.frames.push_back(e);
        std::vector<Bytes> pictures = PlanPictures(*plan, pr.beginMs);
        const size_t perPicture = plan->channels.empty() ? 1 : plan->channels.size();
        if (connection == 1 && plan->dropAfterFrames >= 0) {
            // PlanPictures emits one frame per channel for a picture, so the limit counts
            // pictures: with 2 channels, 3 keeps 6 frames. The cut also removes the end frame
            // unless the limit reaches past it. Info and extra frames are not counted.
            const size_t keep = std::min(pictures.size(), size_t(plan->dropAfterFrames) * perPicture);
            pictures.resize(keep);
            a.closeAfterFrames = true;
        }
        a.frames.insert(a.frames.end(), pictures.begin(), pictures.end());
        return a;
    };
}

void ServeSeeks(MediaServer& server, std::shared_ptr<PlaybackPlan> plan) {
    MediaServer* s = &server;
    // The hook lives in the server it points to, so the raw pointer suffices, while the plan is
    // kept alive by its shared_ptr.
    server.SetClientFrameHook([s, plan](const ClientFrame& f) {
        if (f.type != 21 || f.body.size() < 8 || GetU32(f.body.data()) != 2) return;
        ++plan->seeks;
        // The second word is the new position in milliseconds, signed. Send reaches every open,
        // answered connection, not just the one that asked, and the info and extra frames are not
        // repeated.
        for (const Bytes& b : PlanPictures(*plan, static_cast<int32_t>(GetU32(f.body.data() + 4)))) s->Send(b);
    });
}

}  // namespace sim
