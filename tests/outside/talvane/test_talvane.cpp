// The talvane stand-in keeps what it was handed, for the libraries' tests.
#include <gtest/gtest.h>

#include <string>

#include "talvane/talvane_test.h"

TEST(TalvaneStandIn, RecordsStartStopAndSessions) {
    TALVANE_TestReset();
    EXPECT_EQ(TALVANE_TestLastInitMode(), -1);
    EXPECT_EQ(TALVANE_Initialize(1), 0);
    EXPECT_EQ(TALVANE_TestInitCount(), 1);
    EXPECT_EQ(TALVANE_TestLastInitMode(), 1);

    EXPECT_EQ(TALVANE_SetSession("abc"), 0);
    // A long text keeps its first 39 characters.
    const std::string longText(60, 'x');
    EXPECT_EQ(TALVANE_SetSession(longText.c_str()), 0);
    char out[64] = {};
    TALVANE_TestGetSession(out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(39, 'x'));
    EXPECT_EQ(TALVANE_TestSessionCount(), 2);
    // A small buffer is cut and terminated.
    char small[4] = {'q', 'q', 'q', 'q'};
    TALVANE_TestGetSession(small, sizeof small);
    EXPECT_EQ(std::string(small), "xxx");

    EXPECT_EQ(TALVANE_SetSession(nullptr), 0);
    TALVANE_TestGetSession(out, sizeof out);
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(TALVANE_UnInitialize(), 0);
    EXPECT_EQ(TALVANE_UnInitialize(), 0);
    EXPECT_EQ(TALVANE_TestUnInitCount(), 2);
    TALVANE_TestReset();
    EXPECT_EQ(TALVANE_TestInitCount(), 0);
    EXPECT_EQ(TALVANE_TestSessionCount(), 0);
}
