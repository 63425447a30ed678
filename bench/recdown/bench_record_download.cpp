// 256 MiB from the simulated storage server on loopback: through the
// record-file download into a file, and by a plain socket loop that sends
// the same connect request, reads the same frames with the same 5840-byte
// receives and writes their data to a file. The download should keep at
// least 70% of the loop's rate.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/Global.h"
#include "download/IDownFile.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimRecordDownload.h"
#include "tools/sim/SimStorage.h"

namespace {
// 268,435,456 bytes, which fits the 32-bit offsets the data frames carry.
constexpr size_t kTotal = 256u * 1024 * 1024;

// Built on the first call, then shared by both benchmarks and never freed. The i >> 13 term moves
// the pattern on by one every 8 KiB: byte 0 is 0 and byte 8192 is 1, where i * 131 alone would
// repeat every 256 bytes.
sim::RecordDownloadPlan& Plan() {
    static sim::RecordDownloadPlan* plan = [] {
        auto* p = new sim::RecordDownloadPlan;
        p->file.resize(kTotal);
        for (size_t i = 0; i < kTotal; ++i) p->file[i] = static_cast<uint8_t>(i * 131 + (i >> 13));
        p->piece = 65536;
        return p;
    }();
    return *plan;
}

// The process id keeps two runs at the same time off each other's files.
std::string TempPath(const char* name) { return std::string("/tmp/fleet_bench_") + name + std::to_string(getpid()); }

void BM_RecordDownload(benchmark::State& state) {
    // Fills the shared file before the loop starts the timer, so the first iteration does not pay
    // for it.
    Plan();
    for (auto _ : state) {
        state.PauseTiming();
        sim::DirServer dir;
        sim::MediaServer media;
        sim::RecordDownloadServer server(&Plan());
        media.SetScript(server.Script());
        sim::AddrRecord rec;
        rec.client1 = "127.0.0.1";
        rec.port = media.port();
        // The script keeps its own copy of rec, so the port has to be set before this line. The
        // answer sends the download to this iteration's media server.
        dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
        CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
        const std::string path = TempPath("down");
        // A full-size file left at this path would satisfy the size check below even if nothing
        // arrived.
        unlink(path.c_str());
        _tagGPSFile f;
        std::memset(&f, 0, sizeof f);
        std::strcpy(f.szDevIDNO, "BENCH-1");
        std::strcpy(f.szFile, "bench.264");
        CIDownFile down(0);
        state.ResumeTiming();
        // The transfer goes on after this call returns, so the thread polls for its end; the 200
        // microsecond sleep bounds what the polling adds, apart from scheduling delay.
        if (down.StartDownFile(f, path) != 0) state.SkipWithError("no start");
        while (down.IsRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        down.StopDownFile();
        FILE* in = std::fopen(path.c_str(), "rb");
        // Stays -1 when the file cannot be opened, so that case also fails the comparison. Only
        // the length is checked, not the content.
        long size = -1;
        if (in) {
            std::fseek(in, 0, SEEK_END);
            size = std::ftell(in);
            std::fclose(in);
        }
        if (size != static_cast<long>(kTotal)) state.SkipWithError("download incomplete");
        unlink(path.c_str());
        // The library expects a running timer when an iteration ends.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
// Wall time, because this thread mostly sleeps while the data moves.
BENCHMARK(BM_RecordDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connects straight to the media server's port, so no directory lookup takes part.
void BM_PlainSocketLoop(benchmark::State& state) {
    Plan();
    for (auto _ : state) {
        state.PauseTiming();
        sim::MediaServer media;
        sim::RecordDownloadServer server(&Plan());
        media.SetScript(server.Script());
        const std::string path = TempPath("loop");
        state.ResumeTiming();
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(media.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) state.SkipWithError("no connect");
        sim::Cmd c;
        c.main = 3;
        c.sub = 5;
        const sim::Bytes req = sim::EncodeCmdPacket(c, sim::RequestBlock(3, "BENCH-1"));
        if (send(fd, req.data(), req.size(), 0) != static_cast<ssize_t>(req.size())) state.SkipWithError("no send");
        // The 48-byte reply comes before the frames. Asking only for what is still missing keeps
        // the first frame's bytes out of this buffer.
        uint8_t reply[48];
        size_t got = 0;
        while (got < sizeof reply) {
            const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // Holds received bytes not yet used up; pos is where the next frame starts in it.
        sim::Bytes buf;
        size_t pos = 0, written = 0;
        uint8_t chunk[5840];
        bool end = false;
        while (!end) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.insert(buf.end(), chunk, chunk + n);
            sim::FrameHead h;
            // A frame is handled only once it is complete. Its length includes the header, so one
            // of 65,552 bytes needs at least twelve receives of 5840.
            while (sim::DecodeFrameHeader(buf.data() + pos, buf.size() - pos, &h) && buf.size() - pos >= h.length) {
                if (h.type == 14) end = true;
                // The data follows 16 bytes: an 8-byte header, the 4-byte file offset and 4 bytes
                // passed over here. The length test keeps the subtraction below from going
                // negative.
                if (h.type == 16 && h.length >= 16) {
                    const uint8_t* body = buf.data() + pos + 8;
                    // Little-endian: bytes 00 00 01 00 give 65,536. The top byte is widened first
                    // so that its shift cannot reach the sign bit of an int.
                    const uint32_t at = static_cast<uint32_t>(body[0]) | body[1] << 8 | body[2] << 16 |
                                        static_cast<uint32_t>(body[3]) << 24;
                    if (pwrite(out, body + 8, h.length - 16, at) > 0) written += h.length - 16;
                }
                pos += h.length;
            }
            // Removing the used frames once per receive moves the remaining tail once, not once
            // per frame.
            if (pos > 0) {
                buf.erase(buf.begin(), buf.begin() + static_cast<long>(pos));
                pos = 0;
            }
        }
        close(fd);
        close(out);
        state.PauseTiming();
        if (written != kTotal) state.SkipWithError("loop incomplete");
        unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_PlainSocketLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
