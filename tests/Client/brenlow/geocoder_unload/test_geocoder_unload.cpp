// A host that loads libbrenlow.so, starts lookups and leaves without Free:
// unloading stops the worker and the geocoder first, and exit leaves them
// running without touching freed memory. Each case runs in a child process.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wintypes.h"
#include "support/TempDir.h"
#include "support/ThreadNames.h"

// LeakSanitizer's exit-time scan crashes while threads of a dlopened library
// still run ("Tracer caught signal 11"); the child that exits with them
// running turns the scan off. AddressSanitizer still checks every access.
static bool g_noLeakScan = false;
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() { return g_noLeakScan ? 1 : 0; }

namespace {

int WorkerThreads() { return ThreadsNamed("geocode-cache"); }

template <class F>
F Sym(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) {
        std::fprintf(stderr, "missing %s\n", name);
        std::_Exit(20);
    }
    return reinterpret_cast<F>(p);
}

// Loads the library, opens the geocoder and leaves lookups held, answered
// and finished. Exit codes above 0 name the step that failed.
void* StartLookups(const std::string& home) {
    void* lib = dlopen(BRENLOW_SO, RTLD_NOW | RTLD_LOCAL);
    if (!lib) std::_Exit(10);
    void* orn = dlopen("libornmere.so", RTLD_NOW | RTLD_NOLOAD);
    if (!orn) std::_Exit(11);
    auto instance = Sym<void* (*)()>(lib, "_ZN13CStaticObjectI22CGPSAddreeParseManagerE11GetInstanceEv");
    auto init = Sym<int (*)(void*)>(lib, "_ZN22CGPSAddreeParseManager4InitEv");
    auto add = Sym<int (*)(void*, int, int, int, int)>(lib, "_ZN22CGPSAddreeParseManager20AddGPSAddressParseExEiiii");
    auto setAnswer = Sym<void (*)(double, double, int, const WCHAR*, const WCHAR*)>(orn, "MAP_TestSetAnswer");
    auto hold = Sym<void (*)(int)>(orn, "MAP_TestHold");
    auto idle = Sym<int (*)(int)>(orn, "MAP_TestWaitIdle");
    // The settings as at a host's start (geocoding on), in a home of its own
    // (made and removed by the parent).
    setenv("HOME", home.c_str(), 1);
    auto cfg = Sym<void*>(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE");
    Sym<void (*)(void*)>(lib, "_ZN16CConfigPlenvoINI4InitEv")(cfg);
    void* geo = instance();
    if (init(geo) != 1) std::_Exit(12);
    for (int i = 0; i < 1000 && WorkerThreads() != 1; ++i) usleep(1000);  // names itself first thing
    if (WorkerThreads() != 1) std::_Exit(13);
    for (int i = 0; i < 20; ++i) setAnswer(-70.0 - i * 0.001, -30.0, 1, u"street", u"city");
    for (int i = 0; i < 20; ++i)
        if (add(geo, -70000000 - i * 1000, -30000000, i % 2, 0) != 1) std::_Exit(14);
    if (idle(5000) != 0) std::_Exit(15);
    hold(1);
    for (int i = 0; i < 20; ++i)
        if (add(geo, 10000000 + i * 1000, 10000000, i % 2, 0) != 1) std::_Exit(16);
    dlclose(orn);
    return lib;
}

TEST(GeocoderUnload, UnloadWithoutFreeStopsTheWorker) {
    TempDir home;
    EXPECT_EXIT(
        {
            void* lib = StartLookups(home.path());
            dlclose(lib);
            if (dlopen(BRENLOW_SO, RTLD_NOW | RTLD_NOLOAD)) std::exit(31);
            std::exit(WorkerThreads() == 0 ? 0 : 30);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GeocoderUnload, ExitWithoutFreeOrUnload) {
    TempDir home;
    EXPECT_EXIT(
        {
            g_noLeakScan = true;
            StartLookups(home.path());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
