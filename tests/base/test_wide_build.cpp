/*
 * Checks that wide-build text is UTF-16 and that a thread starts and stops there, with 1 meaning
 * success.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "base/ThreadBase.h"

TEST(WideBuild, TextTypeIsUtf16AndThreadsWork) {
    static_assert(std::is_same_v<TCHAR, char16_t>, "the wide base uses UTF-16 text");
    EXPECT_EQ(sizeof(_T("ab")[0]), 2u);
    CThreadBase t;
    EXPECT_EQ(t.StartThread([](void*) -> uint32_t { return 9; }, nullptr), 1);
    EXPECT_EQ(t.StopThread(INFINITE), 1);
}
