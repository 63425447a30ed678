// Shared inside the dralcet stand-in: handle table, call log, helpers.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "outside/dralcet/dralcet.h"

namespace dralcet {

enum class Kind { Play, MultiPlay, Writer, AudioPlayer, Capture, Encoder, Echo };

// Everything a handle names. Handles are table keys, never pointers, and are
// never reused, so a closed or made-up handle finds nothing.
class Object {
public:
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    // Called once when the handle is closed (or at UnInitialize), after it
    // has left the table. Must leave no thread of the object running.
    virtual void Shutdown() {}
    const Kind kind;
    DRALCET_HANDLE handle = nullptr;
};

bool IsInitialized();
// Adds the object to the table and returns its new handle.
DRALCET_HANDLE Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(DRALCET_HANDLE handle, Kind kind);
// Removes it from the table; null when unknown.
std::shared_ptr<Object> Unregister(DRALCET_HANDLE handle, Kind kind);

template <class T>
std::shared_ptr<T> FindAs(DRALCET_HANDLE handle, Kind kind) {
    return std::static_pointer_cast<T>(Find(handle, kind));
}

// Call log line builder: Log("OpenStream").H(play).I(0)... .Done(result).
class Log {
public:
    explicit Log(const char* name);
    Log& H(const void* handle);
    Log& I(long long value);
    Log& U(unsigned long long value);
    Log& D(double value);
    Log& S(const char* text);
    int Done(int result);

private:
    std::string line_;
};

// Narrow host paths are in the ANSI code page; the file system takes UTF-8.
std::string NarrowPathToFs(const char* path);
std::string WidePathToFs(const WCHAR* path);

// Little-endian field readers over a checked length.
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace dralcet

namespace dralcet {
bool IsLibraryHandle(DRALCET_HANDLE handle);
double AudioGain();
}  // namespace dralcet
