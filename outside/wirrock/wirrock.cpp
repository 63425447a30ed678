// Network pool on standalone Asio. Every connection has its own strand: all
// its socket operations and all its callbacks run there, so its callbacks
// never overlap. Each pool thread runs an I/O context of its own and the
// connections are dealt out among them: a thread waits for its sockets and
// runs their handlers itself, with no hand-off between threads per packet.
// Calls from other threads change the connection's state under its mutex
// and post work to the strand; nothing waits for the strand, so calls made
// from inside callbacks cannot deadlock.
#define ASIO_STANDALONE 1
#define ASIO_NO_DEPRECATED 1
#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/debug.h"
#include "platform/process.h"
#include "wirrock/wirrock.h"
#include "wirrock/wirrock_test.h"

namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Strand = asio::strand<asio::io_context::executor_type>;

// Owner-asked close: sends already accepted get this long to go out.
constexpr int kLingerMs = 2000;
// Most buffers gathered into one TCP write.
constexpr size_t kMaxBatch = 64;
// Longest receive gathering a connection may ask for.
constexpr int kMaxGatherMs = 20;
// A read that completes this soon after the pause (or after the read that
// ended it) belongs to the gathered burst; a later one starts a new burst.
constexpr auto kGatherFollow = std::chrono::microseconds(500);
// StopWirrock waits this long for the connections to be freed before it
// cuts the remaining operations off.
constexpr int kStopWaitMs = 5000;

void Log(const char* text) { OutputDebugStringA(text); }

// ---- I/O buffers -------------------------------------------------------

// One allocation per buffer; the descriptor comes first so that a
// descriptor pointer is the buffer's pointer.
struct Buf {
    WIRROCK_NETIOBUF desc;
    bool out;  // with a caller (not queued in the pool, not in the free list)
    char data[WIRROCK_NETIOBUF_SIZE];
};
static_assert(std::is_standard_layout<Buf>::value, "descriptor first");

// Pool threads use what follows until the process has gone: none of it may
// have a destructor that exit runs (platform/process.h).
std::mutex g_bufLock;
LeftAtExit<std::vector<Buf*>> g_freeBufs;
LeftAtExit<std::unordered_set<Buf*>> g_allBufs;  // every buffer alive, to tell foreign pointers
size_t g_bufIdleMax = 2000;

// Test hooks, under g_bufLock.
struct SendRecord {
    WIRROCK_CONNID id;
    sockaddr_in peer;
    std::vector<char> bytes;
};
bool g_recording = false;
LeftAtExit<std::vector<SendRecord>> g_records;
int g_refuseCount = 0;

// Under g_bufLock.
Buf* NewBuf() {
    Buf* b = new (std::nothrow) Buf;
    if (!b) return nullptr;
    b->out = false;
    try {
        g_allBufs->insert(b);
    } catch (const std::exception&) {
        delete b;
        return nullptr;
    }
    return b;
}

// Under g_bufLock.
void DeleteBuf(Buf* b) {
    g_allBufs->erase(b);
    delete b;
}

// Under g_bufLock: a buffer the pool handed out and nobody gave back yet.
bool IsOut(Buf* b) { return b && g_allBufs->count(b) && b->out; }

void ResetDesc(Buf* b) {
    b->desc.data = b->data;
    b->desc.capacity = WIRROCK_NETIOBUF_SIZE;
    b->desc.length = 0;
    b->desc.peerPort = 0;
    b->desc.reserved = 0;
}

// Back to the free list (or the heap); the pool's own buffers only.
void ReleaseBuf(Buf* b) {
    std::lock_guard<std::mutex> lk(g_bufLock);
    b->out = false;
    if (g_freeBufs->size() < g_bufIdleMax) {
        g_freeBufs->push_back(b);
        return;
    }
    DeleteBuf(b);
}

// ---- connections ---------------------------------------------------------

struct Pending {
    Buf* buf;
    udp::endpoint to;
};

struct Engine;

struct Conn : std::enable_shared_from_this<Conn> {
    Conn(asio::io_context& io, WIRROCK_CONNID id_, bool udp_)
        : id(id_),
          isUdp(udp_),
          strand(asio::make_strand(io)),
          tcpSock(strand),
          udpSock(strand),
          linger(strand),
          hold(strand) {}

    const WIRROCK_CONNID id;
    const bool isUdp;
    Strand strand;
    tcp::socket tcpSock;
    udp::socket udpSock;
    asio::steady_timer linger;
    asio::steady_timer hold;  // the pause of a gathering read

    // Under mu.
    std::mutex mu;
    WIRROCK_RecvDataCB recvCb = nullptr;
    void* recvUser = nullptr;
    WIRROCK_SendCompleteCB sendCb = nullptr;
    void* sendUser = nullptr;
    WIRROCK_DisConnectCB discCb = nullptr;
    void* discUser = nullptr;
    WIRROCK_FreeConnectCB freeCb = nullptr;
    void* freeUser = nullptr;
    std::deque<Pending> queue;
    bool bound = false;    // has a socket
    bool writing = false;  // a write step is posted or under way
    bool closing = false;  // the owner (or the pool's stop) asked to close: no disconnect
    bool dead = false;     // broken or cut off: nothing more goes out
    int gatherMs = 0;      // pause after a short read (WIRROCK_SetConnRecvGather)

    // Strand only.
    bool reading = false;
    bool holding = false;  // the next read waits for the hold timer
    // Gathering: where the next short read falls in a burst.
    enum class Gather { First, AfterPause, Follow } gatherStep = Gather::First;
    std::chrono::steady_clock::time_point stepAt;  // end of the pause, then of the read after it
    bool timerArmed = false;
    bool freed = false;
    std::vector<Pending> batch;  // the write under way
    std::vector<asio::const_buffer> gather;
    std::unique_ptr<char[]> rbuf;
    udp::endpoint from;

    bool SockOpen() const { return isUdp ? udpSock.is_open() : tcpSock.is_open(); }

    void StartRead();
    void Pause(int ms);
    void OnRead(const asio::error_code& ec, size_t n);
    void StartWrite();
    void OnWrite(const asio::error_code& ec, size_t n);
    void BeginClose();
    void Broken();
    void ForceClose();
    void MaybeFree();
    void CloseSocket(bool graceful);
};

struct Loop {
    asio::io_context io{1};  // one thread runs it
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
};

struct Engine {
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::thread> threads;  // one per loop
    size_t next = 0;                   // under g_lock: the loop of the next connection

    asio::io_context& NextIo() { return loops[next++ % loops.size()]->io; }
    void StopAll() {
        for (auto& l : loops) l->io.stop();
    }
    void ReleaseWork() {
        for (auto& l : loops) l->work.reset();
    }
};

std::mutex g_lock;  // guards everything below
Engine* g_engine = nullptr;  // deleted only by a stop that joined its threads
bool g_stopping = false;
LeftAtExit<std::unordered_map<WIRROCK_CONNID, std::shared_ptr<Conn>>> g_conns;
LeftAtExit<std::condition_variable> g_connFreed;
WIRROCK_CONNID g_nextId = 1;
uint32_t g_udpBindAddr = htonl(INADDR_ANY);

thread_local bool t_poolThread = false;

std::shared_ptr<Conn> Find(WIRROCK_CONNID id) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto it = g_conns->find(id);
    return it == g_conns->end() ? nullptr : it->second;
}

void FreeQueue(std::deque<Pending>& q) {
    for (auto& p : q) ReleaseBuf(p.buf);
    q.clear();
}

void Conn::StartRead() {
    if (reading || holding || !SockOpen()) return;
    {
        std::lock_guard<std::mutex> lk(mu);
        if (closing || dead) return;
    }
    if (!rbuf) rbuf.reset(new char[WIRROCK_MAX_RECV]);
    reading = true;
    auto self = shared_from_this();
    auto handler = [self](const asio::error_code& ec, size_t n) { self->OnRead(ec, n); };
    if (isUdp)
        udpSock.async_receive_from(asio::buffer(rbuf.get(), WIRROCK_MAX_RECV), from, asio::bind_executor(strand, handler));
    else
        tcpSock.async_read_some(asio::buffer(rbuf.get(), WIRROCK_MAX_RECV), asio::bind_executor(strand, handler));
}

void Conn::OnRead(const asio::error_code& ec, size_t n) {
    reading = false;
    bool stop;
    WIRROCK_RecvDataCB cb;
    void* user;
    int gather;
    {
        std::lock_guard<std::mutex> lk(mu);
        stop = closing || dead;
        cb = recvCb;
        user = recvUser;
        gather = isUdp ? 0 : gatherMs;
    }
    if (stop || ec == asio::error::operation_aborted) {
        MaybeFree();
        return;
    }
    if (ec) {
        // An unconnected UDP socket may see an ICMP report of an earlier
        // datagram; that does not end it.
        if (isUdp && (ec == asio::error::connection_refused || ec == asio::error::connection_reset ||
                      ec == asio::error::host_unreachable || ec == asio::error::network_unreachable)) {
            StartRead();
            return;
        }
        Broken();
        return;
    }
    if (n > 0) {
        WIRROCK_NETIOBUF desc{};
        desc.data = rbuf.get();
        desc.capacity = WIRROCK_MAX_RECV;
        desc.length = static_cast<uint16_t>(n);
        int extra = 0;
        if (isUdp) {
            if (from.address().is_v4()) extra = static_cast<int>(htonl(from.address().to_v4().to_uint()));
            desc.peerPort = htons(from.port());
        }
        if (cb) cb(&desc, extra, user);
    }
    // A full read means more is waiting: read on at once.
    if (gather <= 0 || n == WIRROCK_MAX_RECV) {
        StartRead();
        MaybeFree();
        return;
    }
    // Gathering. The first bytes of a burst are read at once: a sender that
    // holds small writes until the last segment is acknowledged (Nagle)
    // sends the rest of its burst only when that acknowledgement goes out,
    // which is when the bytes are read. The rest is read after the pause,
    // and what that read's acknowledgement released comes right behind it.
    const auto now = std::chrono::steady_clock::now();
    const bool soon = now - stepAt < kGatherFollow;
    if (gatherStep == Gather::AfterPause && soon) {
        gatherStep = Gather::Follow;
        stepAt = now;
        StartRead();
    } else if (gatherStep == Gather::Follow && soon) {
        gatherStep = Gather::First;
        StartRead();
    } else {
        Pause(gather);
    }
    MaybeFree();
}

void Conn::Pause(int ms) {
    // An error shows in the read after the pause, as any other.
    holding = true;
    hold.expires_after(std::chrono::milliseconds(ms));
    auto self = shared_from_this();
    hold.async_wait(asio::bind_executor(strand, [self](const asio::error_code& e) {
        self->holding = false;
        self->gatherStep = Gather::AfterPause;
        self->stepAt = std::chrono::steady_clock::now();
        if (!e) self->StartRead();
        self->MaybeFree();
    }));
}

void Conn::StartWrite() {
    {
        std::lock_guard<std::mutex> lk(mu);
        if (dead || queue.empty()) {
            FreeQueue(queue);
            writing = false;
        } else {
            size_t take = isUdp ? 1 : std::min(queue.size(), kMaxBatch);
            for (size_t i = 0; i < take; ++i) {
                batch.push_back(queue.front());
                queue.pop_front();
            }
        }
    }
    if (batch.empty()) {
        MaybeFree();
        return;
    }
    auto self = shared_from_this();
    auto handler = [self](const asio::error_code& ec, size_t n) { self->OnWrite(ec, n); };
    if (isUdp) {
        Buf* b = batch.front().buf;
        udpSock.async_send_to(asio::buffer(b->data, b->desc.length), batch.front().to, asio::bind_executor(strand, handler));
    } else {
        gather.clear();
        for (auto& p : batch) gather.emplace_back(p.buf->data, p.buf->desc.length);
        asio::async_write(tcpSock, gather, asio::bind_executor(strand, handler));
    }
}

void Conn::OnWrite(const asio::error_code& ec, size_t) {
    std::vector<Pending> done;
    done.swap(batch);
    if (ec) {
        for (auto& p : done) ReleaseBuf(p.buf);
        if (isUdp && ec != asio::error::operation_aborted) {
            // A datagram that cannot go out does not end the socket.
            char line[128];
            std::snprintf(line, sizeof line, "wirrock: UDP send on %ld failed: %s", static_cast<long>(id),
                          ec.message().c_str());
            Log(line);
            StartWrite();
            return;
        }
        if (ec != asio::error::operation_aborted)
            Broken();
        else
            StartWrite();  // lets the write step end and the connection be freed
        return;
    }
    for (auto& p : done) {
        WIRROCK_SendCompleteCB cb;
        void* user;
        {
            std::lock_guard<std::mutex> lk(mu);
            cb = sendCb;
            user = sendUser;
        }
        if (cb) cb(&p.buf->desc, p.buf->desc.length, user);
        ReleaseBuf(p.buf);
    }
    StartWrite();
}

void Conn::CloseSocket(bool graceful) {
    asio::error_code ec;
    if (isUdp) {
        udpSock.close(ec);
    } else if (tcpSock.is_open()) {
        if (graceful) tcpSock.shutdown(tcp::socket::shutdown_both, ec);
        tcpSock.close(ec);
    }
}

void Conn::BeginClose() {
    if (freed) return;
    bool pending;
    {
        std::lock_guard<std::mutex> lk(mu);
        pending = writing || !queue.empty();
    }
    if (pending && !timerArmed && SockOpen()) {
        timerArmed = true;
        linger.expires_after(std::chrono::milliseconds(kLingerMs));
        auto self = shared_from_this();
        linger.async_wait(asio::bind_executor(strand, [self](const asio::error_code& ec) {
            self->timerArmed = false;
            if (!ec) self->ForceClose();
            self->MaybeFree();
        }));
    }
    MaybeFree();
}

void Conn::Broken() {
    WIRROCK_DisConnectCB cb = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lk(mu);
        if (!closing && !dead) {
            cb = discCb;
            user = discUser;
        }
        dead = true;
    }
    if (cb) cb(user);
    ForceClose();
}

void Conn::ForceClose() {
    {
        std::lock_guard<std::mutex> lk(mu);
        dead = true;
        FreeQueue(queue);
    }
    CloseSocket(false);
    if (timerArmed) linger.cancel();
    MaybeFree();
}

void Conn::MaybeFree() {
    if (freed) return;
    bool writingNow;
    {
        std::lock_guard<std::mutex> lk(mu);
        if (!closing && !dead) return;
        writingNow = writing || !batch.empty();
    }
    if (writingNow) return;
    // Nothing left to send: the socket can go.
    if (SockOpen()) CloseSocket(true);
    if (timerArmed) {
        linger.cancel();
        return;
    }
    if (holding) {
        hold.cancel();  // its handler comes back here
        return;
    }
    if (reading) return;  // the cancelled read comes back here
    freed = true;
    WIRROCK_FreeConnectCB cb;
    void* user;
    {
        std::lock_guard<std::mutex> lk(mu);
        cb = freeCb;
        user = freeUser;
        recvCb = nullptr;
        sendCb = nullptr;
        discCb = nullptr;
        freeCb = nullptr;
    }
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_conns->erase(id);
    }
    if (cb) cb(user);
    g_connFreed->notify_all();
}

int Open(bool isUdp, WIRROCK_CONNID* out, std::shared_ptr<Conn>* made) {
    if (!out) return 1;
    std::lock_guard<std::mutex> lk(g_lock);
    if (!g_engine || g_stopping) return 1;
    auto c = std::make_shared<Conn>(g_engine->NextIo(), g_nextId++, isUdp);
    g_conns->emplace(c->id, c);
    *out = c->id;
    *made = c;
    return 0;
}

int CloseAny(WIRROCK_CONNID id) {
    auto c = Find(id);
    if (!c) return 1;
    {
        std::lock_guard<std::mutex> lk(c->mu);
        if (c->closing) return 0;
        c->closing = true;
    }
    asio::post(c->strand, [c] { c->BeginClose(); });
    return 0;
}

// Takes a caller's buffer for sending, or says why not (non-zero).
int Accept(const std::shared_ptr<Conn>& c, WIRROCK_NETIOBUF* desc, const udp::endpoint* to, const sockaddr_in* peer) {
    if (!c || !desc) return 1;
    Buf* b = reinterpret_cast<Buf*>(desc);
    std::lock_guard<std::mutex> lk(c->mu);
    if (!c->bound || c->closing || c->dead) return 1;
    {
        std::lock_guard<std::mutex> bl(g_bufLock);
        if (!IsOut(b)) return 1;
        if (desc->data != b->data || desc->length > WIRROCK_NETIOBUF_SIZE) return 1;
        if (g_refuseCount > 0) {
            --g_refuseCount;
            return 1;
        }
        b->out = false;
        if (g_recording) {
            SendRecord r;
            r.id = c->id;
            std::memset(&r.peer, 0, sizeof r.peer);
            if (peer) r.peer = *peer;
            r.bytes.assign(b->data, b->data + desc->length);
            g_records->push_back(std::move(r));
        }
    }
    c->queue.push_back(Pending{b, to ? *to : udp::endpoint()});
    if (!c->writing) {
        c->writing = true;
        asio::post(c->strand, [c] { c->StartWrite(); });
    }
    return 0;
}

void PoolThread(Loop* loop) {
    t_poolThread = true;
    pthread_setname_np(pthread_self(), "wirrock");  // for per-thread CPU figures
    for (;;) {
        try {
            loop->io.run();
            return;
        } catch (const std::exception& ex) {
            char line[160];
            std::snprintf(line, sizeof line, "wirrock: pool thread caught: %s", ex.what());
            Log(line);
        }
    }
}

}  // namespace

WIRROCK_API int WIRROCK_Initialize() { return 0; }

WIRROCK_API int WIRROCK_StartWirrock(unsigned bufferCount, unsigned bufferIdleMax) {
    std::lock_guard<std::mutex> lk(g_lock);
    if (g_engine) return 0;
    WatchProcessExit();
    {
        std::lock_guard<std::mutex> bl(g_bufLock);
        g_bufIdleMax = bufferIdleMax;
        while (g_freeBufs->size() > g_bufIdleMax) {
            DeleteBuf(g_freeBufs->back());
            g_freeBufs->pop_back();
        }
        size_t want = std::min<size_t>(bufferCount, bufferIdleMax);
        while (g_freeBufs->size() < want) {
            Buf* b = NewBuf();
            if (!b) break;
            g_freeBufs->push_back(b);
        }
    }
    auto engine = std::make_unique<Engine>();
    unsigned hw = std::thread::hardware_concurrency();
    unsigned n = std::min(4u, std::max(2u, hw / 2));
    for (unsigned i = 0; i < n; ++i) {
        try {
            engine->loops.emplace_back(new Loop);
            engine->threads.emplace_back(PoolThread, engine->loops.back().get());
        } catch (const std::exception&) {
            if (engine->loops.size() > engine->threads.size()) engine->loops.pop_back();
            break;
        }
    }
    if (engine->threads.empty()) {
        Log("WIRROCK_StartWirrock: no pool thread could start");
        return 1;
    }
    g_engine = engine.release();
    g_stopping = false;
    return 0;
}

WIRROCK_API int WIRROCK_StopWirrock() {
    std::vector<std::shared_ptr<Conn>> conns;
    Engine* engine;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        if (!g_engine || g_stopping) return 0;
        g_stopping = true;
        engine = g_engine;
        for (auto& kv : *g_conns) conns.push_back(kv.second);
    }
    for (auto& c : conns) {
        {
            std::lock_guard<std::mutex> lk(c->mu);
            c->closing = true;  // the pool's own stop: no disconnect callback
        }
        asio::post(c->strand, [c] { c->ForceClose(); });
    }
    conns.clear();
    if (t_poolThread) {
        // Called from a callback: this thread cannot wait for itself.
        Log("WIRROCK_StopWirrock called on a pool thread; threads are left to end");
        engine->ReleaseWork();
        engine->StopAll();
        std::lock_guard<std::mutex> lk(g_lock);
        for (auto& t : engine->threads) t.detach();
        g_engine = nullptr;  // left to the detached threads, which still use it
        g_conns->clear();
        g_stopping = false;
        return 0;
    }
    {
        std::unique_lock<std::mutex> lk(g_lock);
        if (!g_connFreed->wait_for(lk, std::chrono::milliseconds(kStopWaitMs), [] { return g_conns->empty(); })) {
            Log("WIRROCK_StopWirrock: connections still busy, cutting them off");
            engine->StopAll();
        }
    }
    engine->ReleaseWork();
    for (auto& t : engine->threads) t.join();
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_conns->clear();
        g_engine = nullptr;
        g_stopping = false;
    }
    delete engine;
    return 0;
}

WIRROCK_API int WIRROCK_UnInitialize() {
    WIRROCK_StopWirrock();
    std::lock_guard<std::mutex> bl(g_bufLock);
    for (Buf* b : *g_freeBufs) DeleteBuf(b);
    g_freeBufs->clear();
    return 0;
}

// dlclose: stops what still runs and frees every static, buffers still out
// included (their callers are gone with the library). At exit the pool
// threads may still run: all of it is left to the operating system.
__attribute__((destructor)) static void WirrockUnload() {
    if (IsProcessExiting()) return;
    WIRROCK_UnInitialize();
    {
        std::lock_guard<std::mutex> bl(g_bufLock);
        for (Buf* b : *g_allBufs) delete b;
        g_allBufs->clear();
    }
    g_records.Destroy();
    g_freeBufs.Destroy();
    g_allBufs.Destroy();
    g_conns.Destroy();
    g_connFreed.Destroy();
}

WIRROCK_API int WIRROCK_OpenConnect(WIRROCK_CONNID* id) {
    std::shared_ptr<Conn> c;
    return Open(false, id, &c);
}

WIRROCK_API int WIRROCK_BindTcpConn(WIRROCK_CONNID id, int socket) {
    auto c = Find(id);
    if (!c || c->isUdp || socket < 0) return 1;
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return 1;
    sockaddr_in peer{};
    len = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET) return 1;
    {
        std::lock_guard<std::mutex> lk(c->mu);
        if (c->bound || c->closing || c->dead) return 1;
        asio::error_code ec;
        c->tcpSock.assign(tcp::v4(), socket, ec);
        if (ec) return 1;
        c->bound = true;
    }
    asio::post(c->strand, [c] { c->StartRead(); });
    return 0;
}

WIRROCK_API int WIRROCK_CloseConnect(WIRROCK_CONNID id) { return CloseAny(id); }
WIRROCK_API int WIRROCK_CloseTcpConn(WIRROCK_CONNID id) { return CloseAny(id); }

WIRROCK_API int WIRROCK_OpenUdpListen(WIRROCK_CONNID* id) {
    if (!id) return 1;
    std::shared_ptr<Conn> c;
    if (Open(true, id, &c) != 0) return 1;
    uint32_t bindAddr;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        bindAddr = g_udpBindAddr;
    }
    asio::error_code ec;
    {
        std::lock_guard<std::mutex> lk(c->mu);
        c->udpSock.open(udp::v4(), ec);
        if (!ec) c->udpSock.bind(udp::endpoint(asio::ip::address_v4(ntohl(bindAddr)), 0), ec);
        if (!ec) c->bound = true;
    }
    if (ec) {
        char line[128];
        std::snprintf(line, sizeof line, "WIRROCK_OpenUdpListen: %s", ec.message().c_str());
        Log(line);
        {
            std::lock_guard<std::mutex> lk(g_lock);
            g_conns->erase(c->id);
        }
        asio::error_code ignored;
        c->udpSock.close(ignored);
        *id = 0;
        return 1;
    }
    asio::post(c->strand, [c] { c->StartRead(); });
    return 0;
}

WIRROCK_API int WIRROCK_CloseUdpListen(WIRROCK_CONNID id) { return CloseAny(id); }

WIRROCK_API int WIRROCK_SendTcpData(WIRROCK_CONNID id, WIRROCK_NETIOBUF* buffer) {
    auto c = Find(id);
    if (!c || c->isUdp) return 1;
    return Accept(c, buffer, nullptr, nullptr);
}

WIRROCK_API int WIRROCK_SendUdpData(WIRROCK_CONNID id, WIRROCK_NETIOBUF* buffer, const sockaddr_in* peer) {
    auto c = Find(id);
    if (!c || !c->isUdp || !peer || peer->sin_family != AF_INET) return 1;
    // 0.0.0.0 would reach the local host on Linux; a real stack refuses it.
    if (peer->sin_addr.s_addr == htonl(INADDR_ANY) || peer->sin_port == 0) return 1;
    udp::endpoint to(asio::ip::address_v4(ntohl(peer->sin_addr.s_addr)), ntohs(peer->sin_port));
    return Accept(c, buffer, &to, peer);
}

WIRROCK_API int WIRROCK_GetNetIOBuffer(WIRROCK_NETIOBUF** buffer) {
    if (!buffer) return 1;
    Buf* b = nullptr;
    {
        std::lock_guard<std::mutex> bl(g_bufLock);
        if (!g_freeBufs->empty()) {
            b = g_freeBufs->back();
            g_freeBufs->pop_back();
        } else {
            b = NewBuf();
        }
        if (b) b->out = true;
    }
    if (!b) {
        *buffer = nullptr;
        return 1;
    }
    ResetDesc(b);
    *buffer = &b->desc;
    return 0;
}

WIRROCK_API int WIRROCK_FreeNetIOBuffer(WIRROCK_NETIOBUF* buffer) {
    Buf* b = reinterpret_cast<Buf*>(buffer);
    {
        std::lock_guard<std::mutex> bl(g_bufLock);
        if (!IsOut(b)) {
            Log("WIRROCK_FreeNetIOBuffer: not a buffer of the pool, or freed already");
            return 1;
        }
    }
    ReleaseBuf(b);
    return 0;
}

#define WIRROCK_SETTER(NAME, TYPE, CB, USER)                                 \
    WIRROCK_API int NAME(WIRROCK_CONNID id, void* user, TYPE cb) {           \
        auto c = Find(id);                                                   \
        if (!c) return 1;                                                    \
        std::lock_guard<std::mutex> lk(c->mu);                               \
        c->CB = cb;                                                          \
        c->USER = user;                                                      \
        return 0;                                                            \
    }
WIRROCK_SETTER(WIRROCK_SetConnRecvDataCB, WIRROCK_RecvDataCB, recvCb, recvUser)
WIRROCK_SETTER(WIRROCK_SetConnSendCompleteCB, WIRROCK_SendCompleteCB, sendCb, sendUser)
WIRROCK_SETTER(WIRROCK_SetConnDisConnectCB, WIRROCK_DisConnectCB, discCb, discUser)
WIRROCK_SETTER(WIRROCK_SetConnFreeConnectCB, WIRROCK_FreeConnectCB, freeCb, freeUser)
#undef WIRROCK_SETTER

WIRROCK_API int WIRROCK_SetConnRecvGather(WIRROCK_CONNID id, int ms) {
    auto c = Find(id);
    if (!c || c->isUdp || ms < 0 || ms > kMaxGatherMs) return 1;
    std::lock_guard<std::mutex> lk(c->mu);
    c->gatherMs = ms;
    return 0;
}

// ---- test hooks ----------------------------------------------------------

WIRROCK_API void WIRROCK_TestSetUdpBindAddress(uint32_t addrNetOrder) {
    std::lock_guard<std::mutex> lk(g_lock);
    g_udpBindAddr = addrNetOrder;
}

WIRROCK_API void WIRROCK_TestRecordSends(int on) {
    std::lock_guard<std::mutex> bl(g_bufLock);
    g_recording = on != 0;
    if (g_recording) g_records->clear();
}

WIRROCK_API int WIRROCK_TestSendCount() {
    std::lock_guard<std::mutex> bl(g_bufLock);
    return static_cast<int>(g_records->size());
}

WIRROCK_API int WIRROCK_TestGetSend(int index, WIRROCK_CONNID* id, sockaddr_in* peer, void* out, int size) {
    std::lock_guard<std::mutex> bl(g_bufLock);
    if (index < 0 || static_cast<size_t>(index) >= g_records->size()) return -1;
    const SendRecord& r = (*g_records)[index];
    if (id) *id = r.id;
    if (peer) *peer = r.peer;
    if (out && size > 0) std::memcpy(out, r.bytes.data(), std::min(r.bytes.size(), static_cast<size_t>(size)));
    return static_cast<int>(r.bytes.size());
}

WIRROCK_API void WIRROCK_TestRefuseSends(int count) {
    std::lock_guard<std::mutex> bl(g_bufLock);
    g_refuseCount = count > 0 ? count : 0;
}
