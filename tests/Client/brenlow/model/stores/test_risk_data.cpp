// Risk data: a download sorted into level and event sets, single vehicles
// moved between levels, the counts and id lists, and a download naming one
// vehicle twice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/stores/RiskDataMgr.h"

namespace {

_tagRiskVehicleInfo Risk(int id, int level, int high = 0, int mid = 0, int low = 0) {
    _tagRiskVehicleInfo r;
    std::memset(&r, 0xEE, sizeof r);  // the uninterpreted bytes carry noise
    r.SetVehicleId(id);
    r.SetLevel(level);
    r.SetHighEvents(high);
    r.SetMidEvents(mid);
    r.SetLowEvents(low);
    return r;
}

enum Level { kHigh, kMid, kLow };

class Risks : public ::testing::Test {
protected:
    void SetUp() override { mgr->UpdateRiskInfo(nullptr, 0); }
    void TearDown() override { mgr->UpdateRiskInfo(nullptr, 0); }
    void Update(std::vector<_tagRiskVehicleInfo> infos) {
        mgr->UpdateRiskInfo(infos.data(), static_cast<int>(infos.size()));
    }
    std::vector<int> Ids(Level level, int events) {
        int* ids = nullptr;
        int count = -1;
        switch (level) {
        case kHigh: mgr->GetHighRiskVehicle(&ids, count, events); break;
        case kMid: mgr->GetMidRiskVehicle(&ids, count, events); break;
        case kLow: mgr->GetLowRiskVehicle(&ids, count, events); break;
        }
        std::vector<int> out(ids, ids + (count > 0 ? count : 0));
        BRENLOW_Release(ids);
        EXPECT_EQ(count, Count(level, events));
        return out;
    }
    int Count(Level level, int events) {
        switch (level) {
        case kHigh: return mgr->GetHighRiskCount(events);
        case kMid: return mgr->GetMidRiskCount(events);
        default: return mgr->GetLowRiskCount(events);
        }
    }
    // Level sets then event sets, high to low.
    std::vector<std::vector<int>> All() {
        return {Ids(kHigh, 0), Ids(kMid, 0), Ids(kLow, 0), Ids(kHigh, 1), Ids(kMid, 1), Ids(kLow, 1)};
    }
    using Sets = std::vector<std::vector<int>>;

    CRiskDataMgr* mgr = CRiskDataMgr::GetInstance();
};

TEST_F(Risks, DownloadSortsIntoSets) {
    Update({Risk(5, 5), Risk(3, 3, 2), Risk(2, 2, 0, 1, 4), Risk(1, 1, 0, 0, 1), Risk(0, 0, 1), Risk(9, -1)});
    EXPECT_EQ(All(), (Sets{{3, 5}, {2}, {1}, {0, 3}, {2}, {1, 2}}));
    Update({});
    EXPECT_EQ(All(), (Sets{{}, {}, {}, {}, {}, {}}));
}

TEST_F(Risks, ChangeVehicleRisk) {
    Update({Risk(1, 1, 0, 0, 3), Risk(2, 3, 4)});
    mgr->ChangeVehicleRisk(7, 3);  // not in the download
    EXPECT_EQ(All(), (Sets{{2}, {}, {1}, {2}, {}, {1}}));
    mgr->ChangeVehicleRisk(1, 3);
    EXPECT_EQ(All(), (Sets{{1, 2}, {}, {}, {1, 2}, {}, {1}}));
    mgr->ChangeVehicleRisk(1, 3);  // the same level
    EXPECT_EQ(All(), (Sets{{1, 2}, {}, {}, {1, 2}, {}, {1}}));
    mgr->ChangeVehicleRisk(2, 2);
    EXPECT_EQ(All(), (Sets{{1}, {2}, {}, {1, 2}, {2}, {1}}));
    mgr->ChangeVehicleRisk(2, 0);  // no level: no set, events stay
    EXPECT_EQ(All(), (Sets{{1}, {}, {}, {1, 2}, {2}, {1}}));
    mgr->ChangeVehicleRisk(2, 1);
    EXPECT_EQ(All(), (Sets{{1}, {}, {2}, {1, 2}, {2}, {1, 2}}));
}

TEST_F(Risks, EnteringALevelWithEventsAddsNone) {
    Update({Risk(1, 1, 6)});
    mgr->ChangeVehicleRisk(1, 4);
    EXPECT_EQ(All(), (Sets{{1}, {}, {}, {1}, {}, {}}));
    // Down to low counts one low event, which stays after going back up.
    mgr->ChangeVehicleRisk(1, 1);
    EXPECT_EQ(All(), (Sets{{}, {}, {1}, {1}, {}, {1}}));
    mgr->ChangeVehicleRisk(1, 3);
    EXPECT_EQ(All(), (Sets{{1}, {}, {}, {1}, {}, {1}}));
}

TEST_F(Risks, DuplicateVehicleCountsOnce) {
    Update({Risk(4, 1, 0, 0, 0), Risk(4, 3, 5, 5, 5)});
    EXPECT_EQ(All(), (Sets{{}, {}, {4}, {}, {}, {}}));
    mgr->ChangeVehicleRisk(4, 2);
    EXPECT_EQ(All(), (Sets{{}, {4}, {}, {}, {4}, {}}));
}

TEST_F(Risks, EmptyGetterLeavesTheOutPointer) {
    int* ids = reinterpret_cast<int*>(0x1);
    int count = -1;
    mgr->GetLowRiskVehicle(&ids, count, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, reinterpret_cast<int*>(0x1));
    Update({Risk(1, 1)});
    mgr->GetLowRiskVehicle(nullptr, count, 0);
    EXPECT_EQ(count, 1);
    // A negative count or a null array is an empty download.
    _tagRiskVehicleInfo one = Risk(2, 2);
    mgr->UpdateRiskInfo(&one, -3);
    EXPECT_EQ(mgr->GetLowRiskCount(0), 0);
}

}  // namespace
