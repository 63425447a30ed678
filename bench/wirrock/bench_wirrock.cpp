// 1 GiB through a pooled TCP connection on loopback, beside a plain blocking
// socket pair moving the same bytes in the same 8 KiB sends. Reports
// throughput and process CPU time per byte.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/LoopbackPair.h"
#include "wirrock/wirrock.h"

namespace {

// Both benchmarks push kTotal bytes per iteration and add up process CPU time only around the
// transfer, so socket setup and closing stay out of that figure. The plain run pairs a blocking
// send loop with a reader thread. The pooled run queues buffers from the benchmark thread, while
// OnSent and OnRecv update a shared Flow that throttles the producer and signals the end of the
// transfer.
constexpr uint64_t kTotal = 1ull << 30;
constexpr int kChunk = WIRROCK_NETIOBUF_SIZE;
constexpr int kInFlight = 512;  // sends the producer keeps queued

// The clock covers the whole process, so work on reader and pool threads counts too; only
// differences between two calls are used.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// cpu is the sum over all iterations, hence the division by iterations: 3.221 s over 3 x
// 1073741824 bytes gives about 1 ns per byte.
void Report(benchmark::State& state, double cpu) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    state.counters["cpu_ns_per_byte"] =
        benchmark::Counter(cpu * 1e9 / (static_cast<double>(kTotal) * state.iterations()));
}

void BM_PlainSocketPair(benchmark::State& state) {
    std::vector<char> out(kChunk, 'x');
    double cpu = 0;
    for (auto _ : state) {
        int a, b;
        if (!LoopbackTcpPair(&a, &b)) {
            state.SkipWithError("no loopback pair");
            return;
        }
        double c0 = CpuSeconds();
        std::thread reader([b] {
            std::vector<char> in(65536);
            uint64_t got = 0;
            while (got < kTotal) {
                ssize_t r = recv(b, in.data(), in.size(), 0);
                if (r <= 0) break;
                got += static_cast<uint64_t>(r);
            }
        });
        for (uint64_t sent = 0; sent < kTotal;) {
            // A send may take fewer than kChunk bytes, so progress follows the return value.
            // Restarting at the front of out is harmless because every byte is the same.
            ssize_t w = send(a, out.data(), kChunk, MSG_NOSIGNAL);
            if (w <= 0) break;
            sent += static_cast<uint64_t>(w);
        }
        reader.join();
        cpu += CpuSeconds() - c0;
        close(a);
        close(b);
    }
    Report(state, cpu);
}

struct Flow {
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<int> inFlight{0};
    std::atomic<uint64_t> received{0};
    // Lets OnSent skip the mutex while the producer isn't blocked.
    std::atomic<bool> waiting{false};
};

int OnSent(const WIRROCK_NETIOBUF*, int, void* user) {
    auto* f = static_cast<Flow*>(user);
    // fetch_sub returns the count before the decrement: 257 means 256 remain, which meets the
    // producer's wake condition, while 258 doesn't.
    if (f->inFlight.fetch_sub(1) <= kInFlight / 2 + 1 && f->waiting.load()) {
        std::lock_guard<std::mutex> lk(f->mu);
        f->cv.notify_all();
    }
    return 0;
}

int OnRecv(const WIRROCK_NETIOBUF* b, int, void* user) {
    auto* f = static_cast<Flow*>(user);
    // The old value plus this length is the new total, so the callback that crosses kTotal does
    // the waking.
    if (f->received.fetch_add(b->length) + b->length >= kTotal) {
        std::lock_guard<std::mutex> lk(f->mu);
        f->cv.notify_all();
    }
    return 0;
}

void BM_WirrockTcp(benchmark::State& state) {
    WIRROCK_Initialize();
    WIRROCK_StartWirrock(128, 2000);
    std::vector<char> src(kChunk, 'x');
    double cpu = 0;
    for (auto _ : state) {
        int a, b;
        if (!LoopbackTcpPair(&a, &b)) {
            state.SkipWithError("no loopback pair");
            break;
        }
        Flow flow;
        WIRROCK_CONNID tx = 0, rx = 0;
        WIRROCK_OpenConnect(&tx);
        WIRROCK_OpenConnect(&rx);
        WIRROCK_SetConnSendCompleteCB(tx, &flow, OnSent);
        WIRROCK_SetConnRecvDataCB(rx, &flow, OnRecv);
        if (WIRROCK_BindTcpConn(tx, a) != 0 || WIRROCK_BindTcpConn(rx, b) != 0) {
            state.SkipWithError("bind failed");
            break;
        }
        double c0 = CpuSeconds();
        for (uint64_t sent = 0; sent < kTotal; sent += kChunk) {
            if (flow.inFlight.load() >= kInFlight) {
                std::unique_lock<std::mutex> lk(flow.mu);
                // Set before the predicate is tested: a completion either sees the flag or has
                // already lowered the count the predicate reads. Holding mu keeps the notify from
                // slipping in before the wait begins.
                flow.waiting = true;
                // Filling to 512 but resuming at 256 lets sends go out in batches instead of
                // waking for each completion.
                flow.cv.wait(lk, [&] { return flow.inFlight.load() <= kInFlight / 2; });
                flow.waiting = false;
            }
            WIRROCK_NETIOBUF* buf = nullptr;
            WIRROCK_GetNetIOBuffer(&buf);
            std::memcpy(buf->data, src.data(), kChunk);
            buf->length = kChunk;
            // Counted before the send, since the completion may run on another thread before the
            // call returns.
            flow.inFlight.fetch_add(1);
            if (WIRROCK_SendTcpData(tx, buf) != 0) {
                WIRROCK_FreeNetIOBuffer(buf);
                state.SkipWithError("send refused");
                break;
            }
        }
        {
            std::unique_lock<std::mutex> lk(flow.mu);
            flow.cv.wait_for(lk, std::chrono::seconds(60), [&] { return flow.received.load() >= kTotal; });
        }
        cpu += CpuSeconds() - c0;
        WIRROCK_CloseTcpConn(tx);
        WIRROCK_CloseTcpConn(rx);
        // Let the pool finish with both before the flow state goes.
        while (flow.inFlight.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // OnSent can still use flow after lowering inFlight, and receive callbacks aren't counted
        // there at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Report(state, cpu);
    WIRROCK_StopWirrock();
    WIRROCK_UnInitialize();
}

BENCHMARK(BM_PlainSocketPair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WirrockTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
