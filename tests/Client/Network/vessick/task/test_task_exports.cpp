// The task-handle entry points as a host loads them: refused handles.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/module.h"

namespace {

// Loads the library at run time, resolves three entry points by name and checks that a null handle
// and a handle of minus one both give 1 and leave the caller's output integers as they were.
TEST(TaskExports, NullAndMinusOneHandlesAreRefused) {
    HMODULE m = LoadLibraryA(VESSICK_LIBRARY_FILE);
    ASSERT_NE(m, nullptr);
    using GetIO = int (*)(void*, int*);
    using SetIO = int (*)(void*, int);
    using Totals = int (*)(void*, int*, int*);
    auto getIO = reinterpret_cast<GetIO>(GetProcAddress(m, "VESSICK_GetIOTime"));
    auto setIO = reinterpret_cast<SetIO>(GetProcAddress(m, "VESSICK_SetIOTime"));
    auto totals = reinterpret_cast<Totals>(GetProcAddress(m, "VESSICK_GetFolwTotal"));
    ASSERT_TRUE(getIO && setIO && totals);
    void* const handles[] = {nullptr, reinterpret_cast<void*>(intptr_t{-1})};
    for (void* h : handles) {
        // The starting values differ from each other and from 0, so a write to an output shows.
        int out = 77, s = 5, k = 6;
        EXPECT_EQ(getIO(h, &out), 1);
        EXPECT_EQ(out, 77);
        EXPECT_EQ(setIO(h, 3), 1);
        EXPECT_EQ(totals(h, &s, &k), 1);
        EXPECT_EQ(s, 5);
        EXPECT_EQ(k, 6);
    }
    FreeLibrary(m);
}

}  // namespace
