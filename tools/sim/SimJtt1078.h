// Simulated JT/T 1078 gateway: packets built from the standard's header
// layout (our own writer, apart from the library's parser), elementary-stream
// fixtures cut into frames, and the HTTP gateway process (Python's
// http.server on 127.0.0.1) that streams them.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/SimProcess.h"

namespace sim {

// One access unit of an Annex B stream.
struct SimVideoFrame {
    std::vector<uint8_t> data;
    bool key = false;
};
// Cuts an Annex B stream at its access-unit delimiters; with dropDelimiters
// the delimiters themselves are left out, as devices send their frames.
std::vector<SimVideoFrame> SplitAnnexBFrames(const std::vector<uint8_t>& stream, bool hevc, bool dropDelimiters);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Packets in the order a device sends them, each kept apart so a test can
// lose or split them.
class JttStreamBuilder {
public:
    // SIM number as 12 decimal digits (BCD on the wire).
    explicit JttStreamBuilder(uint16_t firstSequence = 0xFFF0, const char* sim = "013812345678", int channel = 1);

    // A video frame: data type 0 (key) or 1, split into sub-packages of at
    // most maxBody bytes (atomic, first, middle..., last).
    void AddVideo(const std::vector<uint8_t>& frame, bool key, int payloadType, uint64_t stampMs,
                  size_t maxBody = 950);
    // One audio packet (data type 3).
    void AddAudio(const uint8_t* data, size_t length, int payloadType, uint64_t stampMs);
    // One transparent-data packet (data type 4, no timestamp).
    void AddTransparent(const uint8_t* data, size_t length);
    // A raw packet with any header values (for broken streams).
    void AddRaw(int dataType, int subPackage, int payloadType, uint64_t stampMs, const uint8_t* body, size_t length,
                int version = 2, int declaredLength = -1);

    const std::vector<std::vector<uint8_t>>& Packets() const { return m_packets; }
    // Every packet, in order, leaving out the given indexes.
    std::vector<uint8_t> Joined(const std::vector<size_t>& skip = {}) const;
    size_t Count() const { return m_packets.size(); }

private:
    void Put(int dataType, int subPackage, int payloadType, bool marker, uint64_t stampMs, const uint8_t* body,
             size_t length, int version, int declaredLength);

    uint16_t m_sequence;
    uint8_t m_sim[6];
    int m_channel;
    uint16_t m_lastI = 0, m_lastFrame = 0;
    uint64_t m_lastIStamp = 0, m_lastFrameStamp = 0;
    std::vector<std::vector<uint8_t>> m_packets;
};

// The gateway process. Start launches /usr/bin/python3 with the script and
// waits (bounded) for its port; the destructor ends it by its process id.
class JttGateway {
public:
    struct Options {
        std::string script;     // tests/fixtures/jtt1078/gateway.py
        std::string streamFile; // bytes sent after the request
        std::string recordFile; // where the parsed requests go
        bool httpAnswer = false;
        uint32_t seed = 1;
        int connections = 1;
        int lifetimeSec = 60;
        size_t cutFirstAfter = 0;  // the first connection closes after these bytes
        int firstStatus = 0;       // the first connection gets only this status
        bool splitAnswer = false;  // the 200 answer in small pieces
        bool chunked = false;      // the 200 answer is chunked, chunks of random sizes
        size_t badChunkAfter = 0;  // the first connection's chunks break after these bytes
    };
    JttGateway() = default;
    ~JttGateway();
    JttGateway(const JttGateway&) = delete;
    JttGateway& operator=(const JttGateway&) = delete;

    bool Start(const Options& options);
    uint16_t Port() const { return m_process.Port(); }
    // The record file as it is now.
    std::string Record() const;
    // Waits up to timeoutMs for the record to hold `count` requests.
    bool WaitRequests(int count, int timeoutMs) const;
    void Stop();

private:
    PortServerProcess m_process;
    std::string m_record;
};

}  // namespace sim
