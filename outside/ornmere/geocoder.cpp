// The reverse geocoder: a queue and a thread per open handle. Answers come
// from the positions the tests set; each accepted lookup gets exactly one
// callback unless its track point is cleared or the geocoder closes first.
#include <atomic>
#include <chrono>
#include <cmath>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "ornmere/ornmere.h"
#include "ornmere/ornmere_internal.h"
#include "ornmere/ornmere_test.h"

namespace {

typedef std::pair<long long, long long> Key;

// A result of 0 stands for no answer. Run delivers it with empty strings and does not store it in
// known.
struct Answer {
    int result = 0;
    std::u16string address;
    std::u16string city;
};

struct Item {
    long param = 0;
    Key key;
    bool track = false;
    bool forceFail = false;
};

// The mutex guards the fields from queue to inFlight. Where State's mutex is needed as well, it is
// taken first and this one second; the opposite order could deadlock.
struct Geocoder {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Item> queue;
    std::map<Key, Answer> known;
    FUNGeocoderCB callback = nullptr;
    void* user = nullptr;
    bool stop = false;
    int inFlight = 0;
    std::thread thread;
};

// The mutex guards the maps, nextHandle and failNextOpen. The switches are atomic so that Eligible
// can read hold while a geocoder's mutex is held, without taking this one in the wrong order.
struct State {
    std::mutex m;
    std::map<long, std::shared_ptr<Geocoder>> open;
    long nextHandle = 1;
    std::map<Key, Answer> answers;
    bool failNextOpen = false;
    std::atomic<bool> refuse{false};
    std::atomic<bool> late{false};
    std::atomic<bool> hold{false};
    std::atomic<int> counts[ornmere::kCountN] = {};
};

// Never destroyed: geocoders still open at exit must not run into a
// destroyed state.
State& S() {
    static State* s = new State;
    return *s;
}

thread_local bool t_onGeocoderThread = false;

// Leading spaces are skipped and text after the number is ignored, so " 12.5x" gives 12500000.
// Null, blank or non-ASCII input fails, as does a leading plus sign, which from_chars does not
// accept.
bool ParseKey(const WCHAR* lng, const WCHAR* lat, Key& key) {
    auto one = [](const WCHAR* w, long long& out) {
        if (!w) return false;
        std::string s;
        for (; *w && s.size() < 64; ++w) {
            if (*w > 0x7f) return false;
            s.push_back(static_cast<char>(*w));
        }
        size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) return false;
        double v = 0;
        auto r = std::from_chars(s.data() + b, s.data() + s.size(), v);
        // The limit comes before the scaling: at most 1e6 times 1e6 is 1e12, which fits a long
        // long.
        if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
        out = std::llround(v * 1000000.0);
        return true;
    };
    return one(lng, key.first) && one(lat, key.second);
}

// The returned reference keeps the geocoder alive after the lock is gone, even if another thread
// closes it meanwhile. Callers that add work must therefore still check stop.
std::shared_ptr<Geocoder> Find(long handle) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    auto it = s.open.find(handle);
    return it == s.open.end() ? nullptr : it->second;
}

// A lookup marked forceFail passes even while answers are on hold.
bool Eligible(const Item& item) { return item.forceFail || !S().hold.load(); }

// Holds its own reference: a geocoder closed from its own callback lives
// until the loop has ended.
void Run(std::shared_ptr<Geocoder> g) {
    t_onGeocoderThread = true;
    std::unique_lock<std::mutex> lock(g->m);
    for (;;) {
        // The predicate leaves the first eligible item in this iterator. It stays valid until the
        // erase because the lock is held from the predicate's last run on.
        auto it = g->queue.end();
        g->cv.wait(lock, [&] {
            if (g->stop) return true;
            for (it = g->queue.begin(); it != g->queue.end(); ++it)
                if (Eligible(*it)) return true;
            return false;
        });
        if (g->stop) break;
        Item item = *it;
        g->queue.erase(it);
        // Raised under the same lock as the erase, so MAP_TestWaitIdle cannot see an empty queue
        // while a callback is still due.
        ++g->inFlight;
        // Released before State's mutex is taken, since WakeAll and others lock State first and
        // the geocoder second.
        lock.unlock();
        Answer a;
        if (!item.forceFail) {
            State& s = S();
            std::lock_guard<std::mutex> sl(s.m);
            auto f = s.answers.find(item.key);
            if (f != s.answers.end()) a = f->second;
        }
        lock.lock();
        // Stored before the callback runs, so the callback can already fetch this position with
        // MAP_GetCeoAddress or MAP_GetCeoCity.
        if (a.result != 0) g->known[item.key] = a;
        // Both are copied under one lock, so a callback is never paired with another
        // registration's user pointer. The call itself runs unlocked, which lets the callback use
        // or close this geocoder. The text pointers last only for the call, as the answer is local
        // to this pass.
        FUNGeocoderCB cb = g->callback;
        void* user = g->user;
        lock.unlock();
        if (cb) cb(a.result, a.address.c_str(), a.city.c_str(), item.param, 0, user);
        ornmere::CountCall(ornmere::kCountCallback);
        lock.lock();
        --g->inFlight;
    }
}

int Queue(long handle, const WCHAR* lng, const WCHAR* lat, long param, bool track) {
    std::shared_ptr<Geocoder> g = Find(handle);
    Key key;
    if (!g || S().refuse || !ParseKey(lng, lat, key)) return 1;
    {
        std::lock_guard<std::mutex> lock(g->m);
        // Catches a close that came between Find and this lock; an item queued now would never be
        // answered.
        if (g->stop) return 1;
        Item item;
        item.param = param;
        item.key = key;
        item.track = track;
        g->queue.push_back(item);
    }
    g->cv.notify_one();
    ornmere::CountCall(ornmere::kCountLookup);
    return 0;
}

// Finds only positions whose non-zero answer Run has already processed; it starts no lookup
// itself.
int Known(long handle, const WCHAR* lng, const WCHAR* lat, WCHAR* buffer, int size, bool city) {
    ornmere::CountCall(city ? ornmere::kCountGetCity : ornmere::kCountGetAddress);
    std::shared_ptr<Geocoder> g = Find(handle);
    Key key;
    if (!g || !buffer || size <= 0 || !ParseKey(lng, lat, key)) return 1;
    std::lock_guard<std::mutex> lock(g->m);
    auto it = g->known.find(key);
    if (it == g->known.end()) return 1;
    const std::u16string& text = city ? it->second.city : it->second.address;
    size_t n = text.size();
    // The text is cut to the smaller of 258 units and size - 1, leaving room for the terminator. A
    // text of 300 units gives 258 with size 1000 and 9 with size 10; size 1 gives an empty string.
    if (n > 258) n = 258;
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return 0;
}

void WakeAll() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto& e : s.open) {
        // hold changes outside this mutex. Locking it here means a worker is either before its
        // check or already waiting, so the wake-up cannot fall between the two.
        std::lock_guard<std::mutex> gl(e.second->m);
        e.second->cv.notify_all();
    }
}

}  // namespace

namespace ornmere {
void CountCall(Counter c) { S().counts[c].fetch_add(1); }
}  // namespace ornmere

ORNMERE_API int MAP_OpenGeocoder(int, int, int, long* handle) {
    ornmere::CountCall(ornmere::kCountOpen);
    if (handle) *handle = 0;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.m);
    // The forced failure works once: the open that meets it also clears it.
    if (!handle || s.failNextOpen) {
        s.failNextOpen = false;
        return 1;
    }
    auto g = std::make_shared<Geocoder>();
    // The worker gets its own reference. The thread member is set before the handle enters the
    // map, so a close that finds the handle also finds a thread to join.
    g->thread = std::thread(Run, g);
    long h = s.nextHandle++;
    s.open[h] = g;
    *handle = h;
    return 0;
}

ORNMERE_API int MAP_SetGeocoderCBEx(long handle, void* user, FUNGeocoderCB callback) {
    std::shared_ptr<Geocoder> g = Find(handle);
    if (!g) return 1;
    // A callback that Run has already copied may still be called once after this returns.
    std::lock_guard<std::mutex> lock(g->m);
    g->user = user;
    g->callback = callback;
    return 0;
}

ORNMERE_API int MAP_GeocoderAddress(long handle, const WCHAR* lng, const WCHAR* lat, long param) {
    return Queue(handle, lng, lat, param, false);
}

ORNMERE_API int MAP_GeocoderTrackAddress(long handle, const WCHAR* lng, const WCHAR* lat, long param) {
    return Queue(handle, lng, lat, param, true);
}

ORNMERE_API int MAP_GetCeoAddress(long handle, const WCHAR* lng, const WCHAR* lat, WCHAR* buffer, int size) {
    return Known(handle, lng, lat, buffer, size, false);
}

ORNMERE_API int MAP_GetCeoCity(long handle, const WCHAR* lng, const WCHAR* lat, WCHAR* buffer, int size) {
    return Known(handle, lng, lat, buffer, size, true);
}

ORNMERE_API int MAP_ClearTrackPoint(long handle) {
    ornmere::CountCall(ornmere::kCountClearTrack);
    std::shared_ptr<Geocoder> g = Find(handle);
    if (!g) return 1;
    // Normally queued track lookups vanish without a callback. In late mode they move behind the
    // rest and lose their mark, so a second clear keeps them: plain A, track T, plain B becomes A,
    // B, T. An item Run has already taken is not affected either way.
    bool late = S().late;
    std::lock_guard<std::mutex> lock(g->m);
    std::deque<Item> keep;
    std::deque<Item> dropped;
    for (Item& item : g->queue) (item.track ? dropped : keep).push_back(item);
    if (late) {
        for (Item& item : dropped) {
            item.track = false;
            keep.push_back(item);
        }
    }
    g->queue.swap(keep);
    return 0;
}

ORNMERE_API int MAP_CloseGeocoder(long handle) {
    std::shared_ptr<Geocoder> g;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.m);
        auto it = s.open.find(handle);
        if (it == s.open.end()) return 1;
        g = it->second;
        // Erasing under the lock lets just one caller go on to stop and join; a second close of
        // the handle returns 1.
        s.open.erase(it);
    }
    ornmere::CountCall(ornmere::kCountClose);
    {
        std::lock_guard<std::mutex> lock(g->m);
        g->stop = true;
        g->queue.clear();
    }
    g->cv.notify_all();
    // Closed from its own callback: the loop ends when the callback returns.
    if (g->thread.get_id() == std::this_thread::get_id()) {
        // A thread cannot join itself, and destroying a joinable std::thread ends the process, so
        // it is detached. Run's own reference keeps the geocoder alive until the loop ends.
        g->thread.detach();
        return 0;
    }
    // Joined with no mutex held, because Run needs both to finish its pass. Once this returns, no
    // callback of this geocoder is running or will follow.
    g->thread.join();
    return 0;
}

// Open geocoders, their queues and the handle numbering stay. Lookups that were on hold are
// released last, after the answers are gone and the counters are zero, so they still call back and
// count afterwards.
ORNMERE_API void MAP_TestReset() {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.answers.clear();
        s.failNextOpen = false;
        s.refuse = false;
        s.late = false;
        for (auto& c : s.counts) c.store(0);
        for (auto& e : s.open) {
            std::lock_guard<std::mutex> gl(e.second->m);
            e.second->known.clear();
        }
    }
    s.hold.store(false);
    WakeAll();
}

ORNMERE_API void MAP_TestFailNextOpen() {
    std::lock_guard<std::mutex> lock(S().m);
    S().failNextOpen = true;
}

ORNMERE_API void MAP_TestRefuseLookups(int on) { S().refuse.store(on != 0); }

ORNMERE_API void MAP_TestSetAnswer(double lng, double lat, int result, const WCHAR* address, const WCHAR* city) {
    Answer a;
    a.result = result;
    if (address) a.address = address;
    if (city) a.city = city;
    // Scaled and rounded as in ParseKey, so a position set here matches the same one passed as
    // text.
    Key key(std::llround(lng * 1000000.0), std::llround(lat * 1000000.0));
    std::lock_guard<std::mutex> lock(S().m);
    S().answers[key] = a;
}

ORNMERE_API void MAP_TestHold(int on) {
    // The switch must change before the wake-up, or the workers would check the old value and
    // sleep on.
    S().hold.store(on != 0);
    WakeAll();
}

ORNMERE_API void MAP_TestReleaseHeld() { MAP_TestHold(0); }

ORNMERE_API void MAP_TestFailHeld() {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.m);
        for (auto& e : s.open) {
            std::lock_guard<std::mutex> gl(e.second->m);
            // Marking comes before the release; the other way round, workers could deliver real
            // answers first.
            for (Item& item : e.second->queue) item.forceFail = true;
        }
    }
    MAP_TestHold(0);
}

ORNMERE_API void MAP_TestLateAnswerForCleared(int on) { S().late.store(on != 0); }

// Checks at least once, even with ms 0, and returns 1 on timeout. Lookups on hold do not count as
// work, so a held queue is idle.
ORNMERE_API int MAP_TestWaitIdle(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool idle = true;
        {
            State& s = S();
            std::lock_guard<std::mutex> lock(s.m);
            for (auto& e : s.open) {
                std::lock_guard<std::mutex> gl(e.second->m);
                // Still raised during a callback, so waiting from inside the callback of an open
                // geocoder runs into the timeout.
                if (e.second->inFlight) idle = false;
                for (const Item& item : e.second->queue)
                    if (Eligible(item)) idle = false;
            }
        }
        if (idle) return 0;
        if (std::chrono::steady_clock::now() >= end) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ORNMERE_API int MAP_TestOnGeocoderThread() { return t_onGeocoderThread ? 1 : 0; }

ORNMERE_API int MAP_TestCount(const char* name) {
    // The position of each name is its Counter value, so this order must follow the enum.
    static const char* const kNames[ornmere::kCountN] = {"Open",    "Close",      "Lookup", "Callback",
                                                         "Convert", "GetAddress", "GetCity", "ClearTrack"};
    if (!name) return -1;
    for (int i = 0; i < ornmere::kCountN; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return S().counts[i].load();
    return -1;
}

ORNMERE_API int MAP_TestOpenCount() {
    std::lock_guard<std::mutex> lock(S().m);
    return static_cast<int>(S().open.size());
}
