/*
 * Turns elementary streams into JT/T 1078 packets and runs the gateway process that serves a
 * stream file. SplitAnnexBFrames cuts a stream into frames that AddVideo can take; the Add methods
 * go through Put, which writes the header, steps the shared sequence number and stores the packet,
 * and Joined strings the packets together. JttGateway turns its options into a command line and
 * learns what the process received by rereading its record file.
 */
#include "tools/sim/SimJtt1078.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/sim/SimNet.h"

namespace sim {

namespace {
// High byte first: 0x1234 is stored as 12 34.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void Put64(std::vector<uint8_t>& v, uint64_t x) {
    for (int s = 56; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, so JttGateway::Record is simply empty
    // until the file exists.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<SimVideoFrame> SplitAnnexBFrames(const std::vector<uint8_t>& d, bool hevc, bool dropDelimiters) {
    // Start codes, with a leading zero byte counted in.
    std::vector<size_t> starts;
    // The bound asks for a byte behind the start code, so the type byte read further down exists.
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // For 00 00 00 01 at 10 to 13 the match is at 11 and the stored start is 10, so the
            // extra zero does not end up on the unit before.
            starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<SimVideoFrame> frames;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t end = n + 1 < starts.size() ? starts[n + 1] : d.size();
        size_t h = starts[n];
        while (d[h] == 0) ++h;
        ++h;  // the 01
        // H.264 keeps the type in the low five bits (0x65 gives 5), HEVC in bits 1 to 6 (0x46
        // gives 35, the delimiter).
        const int type = hevc ? (d[h] >> 1) & 0x3F : d[h] & 0x1F;
        const bool aud = type == (hevc ? 35 : 9);
        // Units ahead of the first delimiter get a frame of their own; a stream without delimiters
        // comes out as one frame.
        if (aud || frames.empty()) frames.emplace_back();
        if (aud && dropDelimiters) continue;
        SimVideoFrame& f = frames.back();
        size_t from = starts[n];
        // Every unit behind a 4-byte start code, as devices write them.
        if (d[from] != 0 || d[from + 1] != 0 || d[from + 2] != 0) f.data.push_back(0);
        f.data.insert(f.data.end(), d.begin() + long(from), d.begin() + long(end));
        // A key frame holds an IDR slice in H.264, or a random access picture (types 16 to 21) in
        // HEVC.
        if (hevc ? (type >= 16 && type <= 21) : type == 5) f.key = true;
    }
    return frames;
}

JttStreamBuilder::JttStreamBuilder(uint16_t firstSequence, const char* sim, int channel)
    : m_sequence(firstSequence), m_sim{}, m_channel(channel) {
    for (int i = 0; i < 6; ++i) {
        // Two digits share a byte, the first in the high half: "0138" becomes 01 38. A null sim
        // leaves the number all zeros.
        const int hi = sim && sim[2 * i] ? sim[2 * i] - '0' : 0;
        const int lo = sim && sim[2 * i] && sim[2 * i + 1] ? sim[2 * i + 1] - '0' : 0;
        m_sim[i] = uint8_t((hi << 4) | lo);
    }
}

void JttStreamBuilder::Put(int dataType, int subPackage, int payloadType, bool marker, uint64_t stampMs,
                           const uint8_t* body, size_t length, int version, int declaredLength) {
    std::vector<uint8_t> p = {0x30, 0x31, 0x63, 0x64};
    p.push_back(uint8_t(version << 6));                        // V, P=0, X=0, CC=0
    p.push_back(uint8_t((marker ? 0x80 : 0) | (payloadType & 0x7F)));
    // Steps for packets of every data type and wraps at 16 bits: from 0xFFF0 the 17th packet
    // carries 0.
    Put16(p, m_sequence++);
    p.insert(p.end(), m_sim, m_sim + 6);
    p.push_back(uint8_t(m_channel));
    p.push_back(uint8_t((dataType << 4) | (subPackage & 0x0F)));
    if (dataType != 4) Put64(p, stampMs);
    // The optional fields make the header 30 bytes for video (types 0 to 2), 26 for audio (3) and
    // 18 for transparent data (4).
    if (dataType <= 2) {
        Put16(p, m_lastI);
        Put16(p, m_lastFrame);
    }
    // A declaredLength of 0 or more goes into the header as given, while the body is still written
    // at its real length.
    Put16(p, uint16_t(declaredLength >= 0 ? declaredLength : int(length)));
    p.insert(p.end(), body, body + length);
    m_packets.push_back(std::move(p));
}

void JttStreamBuilder::AddVideo(const std::vector<uint8_t>& frame, bool key, int payloadType, uint64_t stampMs,
                                size_t maxBody) {
    // Milliseconds since the last key frame and the last frame, cut to 16 bits; a stored stamp of
    // 0 counts as none yet. A key frame at 1000 and others at 1040 and 1080 give 0, 40, 80 here
    // and 0, 40, 40 below.
    m_lastI = uint16_t(key || m_lastIStamp == 0 ? 0 : stampMs - m_lastIStamp);
    m_lastFrame = uint16_t(m_lastFrameStamp == 0 ? 0 : stampMs - m_lastFrameStamp);
    const int type = key ? 0 : 1;
    // Rounds up, so maxBody must not be 0: 2000 bytes at 950 make 3 parts of 950, 950 and 100,
    // with sub-package codes 1, 3, 2. An empty frame still sends one packet without a body.
    const size_t parts = frame.empty() ? 1 : (frame.size() + maxBody - 1) / maxBody;
    for (size_t i = 0; i < parts; ++i) {
        const size_t from = i * maxBody;
        const size_t n = frame.size() - from < maxBody ? frame.size() - from : maxBody;
        const int sub = parts == 1 ? 0 : i == 0 ? 1 : i + 1 == parts ? 2 : 3;
        Put(type, sub, payloadType, i + 1 == parts, stampMs, frame.data() + from, n, 2, -1);
    }
    // Updated after the packets are built, since the intervals above are measured from the
    // previous frames.
    if (key) m_lastIStamp = stampMs;
    m_lastFrameStamp = stampMs;
}

void JttStreamBuilder::AddAudio(const uint8_t* data, size_t length, int payloadType, uint64_t stampMs) {
    Put(3, 0, payloadType, true, stampMs, data, length, 2, -1);
}

void JttStreamBuilder::AddTransparent(const uint8_t* data, size_t length) { Put(4, 0, 0, true, 0, data, length, 2, -1); }

void JttStreamBuilder::AddRaw(int dataType, int subPackage, int payloadType, uint64_t stampMs, const uint8_t* body,
                              size_t length, int version, int declaredLength) {
    // Video types carry the intervals left by the last AddVideo, as this call does not work out
    // new ones.
    Put(dataType, subPackage, payloadType, true, stampMs, body, length, version, declaredLength);
    if (dataType <= 2) m_lastFrameStamp = stampMs;
}

std::vector<uint8_t> JttStreamBuilder::Joined(const std::vector<size_t>& skip) const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < m_packets.size(); ++i) {
        bool skipped = false;
        // Indexes count from the first packet built, not by sequence number. The remaining packets
        // keep their numbers, so a skipped one shows as a gap.
        for (size_t s : skip) skipped = skipped || s == i;
        if (!skipped) out.insert(out.end(), m_packets[i].begin(), m_packets[i].end());
    }
    return out;
}

JttGateway::~JttGateway() { Stop(); }

bool JttGateway::Start(const Options& o) {
    // Ends a process from an earlier Start before m_process is used again.
    Stop();
    m_record = o.recordFile;
    std::vector<std::string> args = {"/usr/bin/python3", o.script,        "--stream",
                                     o.streamFile,       "--record",      o.recordFile,
                                     "--seed",           std::to_string(o.seed), "--connections",
                                     std::to_string(o.connections), "--lifetime", std::to_string(o.lifetimeSec)};
    if (o.httpAnswer) args.push_back("--answer");
    if (o.cutFirstAfter) {
        args.push_back("--cut");
        args.push_back(std::to_string(o.cutFirstAfter));
    }
    if (o.firstStatus) {
        args.push_back("--status");
        args.push_back(std::to_string(o.firstStatus));
    }
    if (o.splitAnswer) args.push_back("--split-answer");
    if (o.chunked) args.push_back("--chunked");
    if (o.badChunkAfter) {
        args.push_back("--bad-chunk");
        args.push_back(std::to_string(o.badChunkAfter));
    }
    return m_process.Start(args);
}

std::string JttGateway::Record() const {
    std::vector<uint8_t> d = ReadWholeFile(m_record);
    return std::string(d.begin(), d.end());
}

bool JttGateway::WaitRequests(int count, int timeoutMs) const {
    // The record is checked before the time, so a timeout of 0 still gets one look. Only the
    // sleeps are counted, which makes the real wait somewhat longer.
    for (int waited = 0;; waited += 10) {
        const std::string r = Record();
        int n = 0;
        for (size_t at = 0; (at = r.find("end\n", at)) != std::string::npos; at += 4) ++n;
        // An "ERROR" counts like a finished request, so the wait does not run to its timeout on
        // one.
        for (size_t at = 0; (at = r.find("ERROR", at)) != std::string::npos; at += 5) ++n;
        if (n >= count) return true;
        if (waited >= timeoutMs) return false;
        SleepMs(10);
    }
}

void JttGateway::Stop() { m_process.Stop(); }

}  // namespace sim
