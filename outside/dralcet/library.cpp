// Library state: initialisation, the handle table and the call log.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "platform/string.h"

namespace dralcet {
namespace {

// One mutex guards all the fields. Ids begin at 1, so a null handle matches no entry. The library
// handle draws from the same nextId as the objects, so the two cannot collide: when a fresh
// process initialises first, the library gets 1 and the first opened object 2.
struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t nextId = 1;
    int initCount = 0;
    int decFlag = 0;
    uintptr_t libraryId = 0;
    double gain = 1.0;
};

// Never destroyed: handles may be closed from other libraries' destructors.
Table& T() {
    static Table* t = new Table;
    return *t;
}

struct CallLog {
    std::mutex mutex;
    std::deque<std::string> lines;
};

CallLog& L() {
    static CallLog* l = new CallLog;
    return *l;
}

const size_t kMaxLogLines = 4096;

}  // namespace

bool IsInitialized() {
    std::lock_guard<std::mutex> lock(T().mutex);
    return T().initCount > 0;
}

DRALCET_HANDLE Register(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(T().mutex);
    uintptr_t id = T().nextId++;
    // Set before the object enters the table, so whoever finds it there sees its handle filled in.
    object->handle = reinterpret_cast<DRALCET_HANDLE>(id);
    T().objects.emplace(id, std::move(object));
    return reinterpret_cast<DRALCET_HANDLE>(id);
}

std::shared_ptr<Object> Find(DRALCET_HANDLE handle, Kind kind) {
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().objects.find(reinterpret_cast<uintptr_t>(handle));
    // A handle of another kind counts as unknown, which is what makes the unchecked cast in FindAs
    // valid. The returned pointer keeps the object alive even if another thread unregisters it
    // meanwhile.
    if (it == T().objects.end() || it->second->kind != kind) return nullptr;
    return it->second;
}

std::shared_ptr<Object> Unregister(DRALCET_HANDLE handle, Kind kind) {
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == T().objects.end() || it->second->kind != kind) return nullptr;
    // Moved out and erased under one lock, so of two threads closing the same handle only one
    // receives the object and goes on to call Shutdown.
    std::shared_ptr<Object> object = std::move(it->second);
    T().objects.erase(it);
    return object;
}

bool IsLibraryHandle(DRALCET_HANDLE handle) {
    std::lock_guard<std::mutex> lock(T().mutex);
    // libraryId is 0 while the library is not initialised; without the initCount test a null
    // handle would then match it.
    return T().initCount > 0 && reinterpret_cast<uintptr_t>(handle) == T().libraryId;
}

double AudioGain() {
    std::lock_guard<std::mutex> lock(T().mutex);
    return T().gain;
}

Log::Log(const char* name) : line_(name) {}

Log& Log::H(const void* handle) {
    char buf[32];
    // Spelled out instead of using %p, whose form varies between C libraries; null comes out as
    // 0x0.
    snprintf(buf, sizeof buf, " 0x%" PRIxPTR, reinterpret_cast<uintptr_t>(handle));
    line_ += buf;
    return *this;
}

Log& Log::I(long long value) {
    line_ += ' ';
    line_ += std::to_string(value);
    return *this;
}

Log& Log::U(unsigned long long value) {
    line_ += ' ';
    line_ += std::to_string(value);
    return *this;
}

Log& Log::D(double value) {
    char buf[40];
    snprintf(buf, sizeof buf, " %g", value);
    line_ += buf;
    return *this;
}

Log& Log::S(const char* text) {
    line_ += ' ';
    line_ += text ? text : "(null)";
    return *this;
}

// A line enters the log when its call ends, so overlapping calls appear in order of completion.
// The text is moved out, so a Log takes one Done. The result is passed back so that an entry point
// can return the whole chain.
int Log::Done(int result) {
    line_ += " =";
    line_ += std::to_string(result);
    line_ += '\n';
    std::lock_guard<std::mutex> lock(L().mutex);
    L().lines.push_back(std::move(line_));
    while (L().lines.size() > kMaxLogLines) L().lines.pop_front();
    return result;
}

// Narrow paths are the file system's own bytes (UTF-8) throughout the port.
std::string NarrowPathToFs(const char* path) {
    if (!path) return std::string();
    return path;
}

std::string WidePathToFs(const WCHAR* path) {
    if (!path) return std::string();
    return Utf16ToUtf8(path);
}

}  // namespace dralcet

using namespace dralcet;

DRALCET_API int DRALCET_Initialize(int decFlag) {
    {
        std::lock_guard<std::mutex> lock(T().mutex);
        // Initialisations nest: the first one sets the flag and draws the library handle, later
        // ones just raise the count.
        if (T().initCount++ == 0) {
            T().decFlag = decFlag;
            T().libraryId = T().nextId++;
        }
    }
    return Log("Initialize").I(decFlag).Done(DRALCET_OK);
}

DRALCET_API int DRALCET_UnInitialize(int reserved) {
    std::vector<std::shared_ptr<Object>> closing;
    int result = DRALCET_OK;
    {
        std::lock_guard<std::mutex> lock(T().mutex);
        if (T().initCount == 0) {
            result = DRALCET_E_STATE;
        } else if (--T().initCount == 0) {
            T().libraryId = 0;
            // Reached only when the last nested initialisation is undone. nextId is not reset, so
            // handles from before stay unknown after a new Initialize.
            for (auto& entry : T().objects) closing.push_back(std::move(entry.second));
            T().objects.clear();
        }
    }
    // Outside the table lock: shutting a play handle down waits for its
    // thread, whose callbacks may call back into the library.
    for (auto& object : closing) object->Shutdown();
    return Log("UnInitialize").I(reserved).Done(result);
}

DRALCET_API DRALCET_HANDLE DRALCET_GetDecHandle(int32_t argument) {
    DRALCET_HANDLE handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(T().mutex);
        if (T().initCount > 0) handle = reinterpret_cast<DRALCET_HANDLE>(T().libraryId);
    }
    Log("GetDecHandle").I(argument).H(handle).Done(DRALCET_OK);
    return handle;
}

DRALCET_API int DRALCET_SetAudioGain(int reserved, double gain) {
    {
        std::lock_guard<std::mutex> lock(T().mutex);
        T().gain = gain;
    }
    return Log("SetAudioGain").I(reserved).D(gain).Done(DRALCET_OK);
}

DRALCET_API int DralcetTest_OpenHandleCount(void) {
    std::lock_guard<std::mutex> lock(T().mutex);
    return int(T().objects.size());
}

DRALCET_API int DralcetTest_GetCallLog(char* buffer, int size) {
    std::string all;
    {
        std::lock_guard<std::mutex> lock(L().mutex);
        for (const auto& line : L().lines) all += line;
    }
    // The return value is the full length, whatever was copied: with 100 bytes of log and size 40,
    // 39 bytes and the terminator are written and 100 is returned. A null buffer just asks for the
    // length.
    if (buffer && size > 0) {
        size_t n = std::min(all.size(), size_t(size) - 1);
        memcpy(buffer, all.data(), n);
        buffer[n] = '\0';
    }
    return int(all.size());
}

DRALCET_API void DralcetTest_ClearCallLog(void) {
    std::lock_guard<std::mutex> lock(L().mutex);
    L().lines.clear();
}
