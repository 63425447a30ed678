// The data-link entry points under every name, as a host binds them: the
// shared send-link bodies act on a configuration writer by any row's name.
#include <gtest/gtest.h>

#include "api/LinkNames.h"
#include "platform/module.h"

namespace {
#define AS_TEXT(name) #name,
const char* const kNames[] = {
    QUORLIN_SEND_MSG_CB_NAMES(AS_TEXT) QUORLIN_SEND_START_NAMES(AS_TEXT) QUORLIN_SEND_STOP_NAMES(AS_TEXT)
    "QUORLIN_DLOpenGetDevCfg", "QUORLIN_DLSetGetDCfgMsgCB", "QUORLIN_DLSetGetDCfgDataCB",
    "QUORLIN_DLStartGetDevCfg", "QUORLIN_DLStopGetDevCfg", "QUORLIN_ULOpenSetDevCfg",
    "QUORLIN_DLCloseGetDevCfg", "QUORLIN_ULCloseSetDevCfg",
};
#undef AS_TEXT

TEST(LinkExports, EveryNameResolvesAndSharesItsBody) {
    ASSERT_EQ(sizeof kNames / sizeof kNames[0], 4u + 3 + 3 + 8);
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    for (const char* name : kNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    using OpenFn = int (*)(void**, const char*, int, const char*);
    using HandleFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(module, "QUORLIN_ULOpenSetDevCfg"));
    auto stop = reinterpret_cast<HandleFn>(GetProcAddress(module, "QUORLIN_DUStopDevUploadFile"));
    auto close = reinterpret_cast<HandleFn>(GetProcAddress(module, "QUORLIN_ULCloseSetDevCfg"));
    ASSERT_TRUE(open && stop && close);
    void* h = nullptr;
    ASSERT_EQ(open(&h, "DEV", 1, "text"), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(stop(h), 1);  // a writer never started, through an upload's name
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(stop(h), 1);
    FreeLibrary(module);
}
}  // namespace
