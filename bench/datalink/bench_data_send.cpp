// 64 MiB to the simulated data server on loopback: through a send link, and
// by a plain blocking socket loop writing the same 4112-byte frames after the
// same send request. The link should keep at least 70% of the loop's rate.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "api/QuorlinGlobal.h"
#include "datalink/DataSend.h"
#include "login/DirLogin.h"
#include "quorlin_api.h"
#include "tools/sim/SimDataServer.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"

namespace {
// The total is an exact multiple of the chunk (16384 chunks). The plain loop relies on this,
// because it copies a full chunk on each pass and never shortens the last one.
constexpr size_t kTotal = 64u * 1024 * 1024;
constexpr size_t kChunk = 4096;

const sim::Bytes& Payload() {
    // Built once, at the first call. With i * 31 alone the bytes would repeat every 256, making
    // all 4096-byte chunks equal; i >> 12 adds the chunk number, so byte 0 is 0 and byte 4096 is
    // 1.
    static const sim::Bytes data = [] {
        sim::Bytes b(kTotal);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        return b;
    }();
    return data;
}

class BufferSend : public CIDataSend {
public:
    BufferSend() { RequestBlock()[0] = 5; }
    // Stops while the object is still a BufferSend: once this destructor is done, virtual calls no
    // longer reach the overrides below and m_pos is gone.
    ~BufferSend() override { Stop(); }
    // An offset past the end is cut to kTotal, and so is a negative one, which turns huge in the
    // cast; the next ReadData then reports the end.
    int DoReconnect(int offset) override {
        m_pos = std::min(static_cast<size_t>(offset), kTotal);
        return 0;
    }
    int ReadData(void* buffer, int* length, int* tag, int* offset) override {
        // 0 means no more data, 1 means a block was given. length carries the buffer's room in and
        // the bytes copied out, so the last block may be shorter than the room.
        if (m_pos >= kTotal) return 0;
        const size_t n = std::min(static_cast<size_t>(*length), kTotal - m_pos);
        std::memcpy(buffer, Payload().data() + m_pos, n);
        *length = static_cast<int>(n);
        *offset = static_cast<int>(m_pos);
        *tag = 0;
        m_pos += n;
        return 1;
    }
    void OnRecvData(int type, const char* body, int length) override { HandleResultFrame(type, body, length); }

private:
    size_t m_pos = 0;
};

bool WaitFor(size_t want, sim::DataServer& data) {
    // Gives up after 60000 sleeps of at least 1 ms, so about a minute or more. The count is read
    // again for the result, so bytes that came during the last sleep still count.
    for (int i = 0; i < 60000 && data.CollectedBytes() < want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return data.CollectedBytes() >= want;
}

void BM_SendLink(benchmark::State& state) {
    // Fills the static buffer before the loop, so that the first pass isn't charged for it.
    Payload();
    for (auto _ : state) {
        state.PauseTiming();
        sim::DirServer dir;
        sim::DataServer data;
        dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, data.port(), 0}}));
        data.SetOnEnd({sim::ResultFrame(0)});
        QUORLIN_SetUserSvrInfo("127.0.0.1", dir.udpPort());
        // Declared before the link and so destroyed after it: the callback's lock and msg outlive
        // the link's own Stop.
        struct Done {
            std::mutex lock;
            int msg = 0;
        } done;
        BufferSend link;
        link.SetMsgCallBack(&done, [](int m, int, void* u) {
            auto* d = static_cast<Done*>(u);
            std::lock_guard<std::mutex> g(d->lock);
            // Code 3 doesn't end the wait; any other nonzero code does, and the check after the
            // loop accepts just 2.
            if (m != 3) d->msg = m;
        });
        state.ResumeTiming();
        link.StartSend();
        for (;;) {
            {
                std::lock_guard<std::mutex> g(done.lock);
                if (done.msg) break;
            }
            // The end is noticed up to one sleep late, which is small beside a transfer of 64 MiB.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        if (done.msg != 2 || data.CollectedBytes() != kTotal) state.SkipWithError("upload incomplete");
        link.Stop();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
    DeleteDirLogin();
}
// Wall time is needed for the rate, since this thread mostly sleeps while the link works.
BENCHMARK(BM_SendLink)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSocketLoop(benchmark::State& state) {
    Payload();
    for (auto _ : state) {
        state.PauseTiming();
        sim::DataServer data;
        state.ResumeTiming();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(data.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) state.SkipWithError("no connect");
        sim::Cmd c;
        c.main = 3;
        c.sub = 7;
        const sim::Bytes req = sim::EncodeCmdPacket(c, sim::Bytes(404, 0));
        sim::WriteAll(fd, req.data(), req.size());
        uint8_t answer[52];
        // The answer is taken off the socket but its content isn't looked at.
        sim::ReadSome(fd, answer, sizeof answer, 5000, nullptr);
        uint8_t frame[16 + kChunk];
        // Each frame is an 8-byte header, the 4-byte offset in host byte order, 4 zero bytes and
        // 4096 bytes of payload: 4112 in all. The last offset is 67104768, well within 32 bits.
        for (size_t pos = 0; pos < kTotal; pos += kChunk) {
            const sim::Bytes head = sim::EncodeFrameHeader(16, sizeof frame);
            std::memcpy(frame, head.data(), 8);
            const uint32_t off = static_cast<uint32_t>(pos);
            std::memcpy(frame + 8, &off, 4);
            std::memset(frame + 12, 0, 4);
            std::memcpy(frame + 16, Payload().data() + pos, kChunk);
            if (!sim::WriteAll(fd, frame, sizeof frame)) {
                state.SkipWithError("write failed");
                break;
            }
        }
        // A write returns once the kernel has the bytes, so without this wait the rate would count
        // data still sitting in socket buffers.
        if (!WaitFor(kTotal, data)) state.SkipWithError("upload incomplete");
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_PlainSocketLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
