// A play handle with its stream open, closed with the library at the end.
#pragma once
#include <gtest/gtest.h>

#include "outside/dralcet/dralcet.h"
#include "outside/dralcet/dralcet_test.h"
#include "media_fixture.h"

class PlaySession {
public:
    // mode 1 makes the handle a player; manual stops its clock until stepped.
    explicit PlaySession(uint32_t bufferSize = 0x200000, int mode = 0, bool manual = false) {
        EXPECT_EQ(DRALCET_OK, DRALCET_Initialize(0));
        EXPECT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(0, &play));
        EXPECT_NE(nullptr, play);
        EXPECT_EQ(DRALCET_OK, DRALCET_OpenStream(play, nullptr, 0, bufferSize, mode));
        if (manual) {
            EXPECT_EQ(DRALCET_OK, DralcetTest_SetManualClock(play, 1));
        }
    }
    ~PlaySession() {
        if (play) DRALCET_ClosePlayHandle(play);
        DRALCET_UnInitialize(0);
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // Feeds one unit the way the live channel does: type lookup, then input.
    int Feed(const AccessUnit& unit, uint64_t stamp) {
        int type = DRALCET_DEC_UNKNOWN;
        EXPECT_EQ(DRALCET_OK,
                  DRALCET_GetFrmType(0, unit.key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER, &type));
        return DRALCET_InputFrameData(play, unit.data.data(), int(unit.data.size()), type, uint32_t(stamp),
                                      uint32_t(stamp >> 32));
    }

    DralcetTestPlayInfo Info() {
        DralcetTestPlayInfo info{};
        EXPECT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
        return info;
    }

    void WaitIdle() { ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 20000)); }

    // Steps the manual clock and waits until what became due has played.
    void Step(int how, uint64_t value = 0) {
        ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(play, how, value));
        WaitIdle();
    }

    int64_t Queued() {
        int64_t n = -1;
        EXPECT_EQ(1, DRALCET_GetVideoFrameNum(play, &n));
        return n;
    }

    uint64_t PlayStamp() {
        uint64_t stamp = 0;
        EXPECT_EQ(DRALCET_OK, DRALCET_GetPlayStamp(play, &stamp));
        return stamp;
    }

    DRALCET_HANDLE play = nullptr;
};
