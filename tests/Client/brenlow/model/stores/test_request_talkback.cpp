// Talkback requests: insert order, the time-out step and its tick budget,
// rows across both lists, the list-view cell texts, and Clear racing
// readers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/stores/RequestTalkbackMgr.h"
#include "model_support/TestClock.h"
#include "model_support/TestFleet.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestRegistryFleet.h"
#include "support/TimeZone.h"
#include "support/U16Printers.h"

namespace {

// In the fixture's zone, eight hours ahead of UTC, this instant reads 2023-11-15 06:13:20, which
// is why the request-time column expects the next day's date.
constexpr int64_t kT0 = 1700000000;  // 2023-11-14 22:13:20 UTC

// Builds the request a list view sends for one cell. The text pointer is the caller's own buffer,
// so Getdispinfo writes straight into it. The length is passed on its own, so a test can claim a
// size other than the real one.
LVITEMW TextItem(WCHAR* buf, int cch, int row, int column, UINT mask = LVIF_TEXT) {
    LVITEMW item{};
    item.mask = mask;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = cch;
    return item;
}

// Steps add up on the running offset. The widening comes before the multiplication because the
// 30-day jump is 2,592,000,000 ms, more than a 32-bit int holds.
void Advance(int seconds) { AddClockTestOffset(static_cast<int64_t>(seconds) * 1000); }

class Talkback : public ::testing::Test {
protected:
    // The manager and the settings are singletons shared with other tests, so each test starts
    // from a 10-second time-out and empty lists.
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        SetTimeOut(10);
        mgr->Clear();
    }
    void TearDown() override {
        mgr->Clear();
        // A tick source set by a test would otherwise stay in force for the tests after it.
        talkback::SetTestTickSource(nullptr);
    }
    static void SetTimeOut(int s) { CConfigPlenvoINI::GetInstance()->UpdateIniInt(601, s); }
    // Device ids by row, rows 0 to the last.
    std::vector<int> Rows() {
        std::vector<int> ids;
        // Stops at the first row without a request, so it relies on rows having no gaps. It reads
        // through the returned pointer, so it must not run while another thread can clear the
        // lists.
        for (int r = 0; CRequestInfo* req = mgr->FindRequestFromIndex(r); ++r) ids.push_back(req->devId);
        return ids;
    }

    // A POSIX zone string counts hours west of UTC, so the minus sign puts this zone eight hours
    // east.
    ZoneScope zone{"CST-8"};
    FixedClock clock{kT0};
    CRequestTalkbackMgr* mgr = CRequestTalkbackMgr::GetInstance();
};

TEST_F(Talkback, TimeOutZeroNeverTimesOut) {
    SetTimeOut(0);
    mgr->InsertRequest(1, 0, 0);
    Advance(86400 * 30);
    // The budget is in milliseconds. A value this large keeps it from ending the step early, so
    // only the zero time-out can explain the request staying pending.
    mgr->ExecRequestTimeOut(100000);
    EXPECT_EQ(mgr->GetRequestCount(), 1);
    EXPECT_EQ(mgr->GetTimeOutCount(), 0);
    EXPECT_EQ(mgr->FindRequestFromDevID(1)->timedOut, 0);
}

TEST_F(Talkback, InsertOrderCountsAndTheSoundCounter) {
    for (int id : {1, 2, 3}) {
        // The getter returns a reference, so the test can plant a 7 and see that the insert sets
        // it back to 0. The same check is made below for a repeated and for a timed-out device.
        mgr->GetWavPlayCount() = 7;
        mgr->InsertRequest(id, 0, 0);
        EXPECT_EQ(mgr->GetWavPlayCount(), 0);
    }
    EXPECT_EQ(Rows(), (std::vector<int>{3, 2, 1}));

    // A pending device keeps its row; count, time and attributes refresh.
    Advance(3);
    mgr->GetWavPlayCount() = 7;
    mgr->InsertRequest(2, 5, -6);
    EXPECT_EQ(mgr->GetWavPlayCount(), 0);
    EXPECT_EQ(Rows(), (std::vector<int>{3, 2, 1}));
    const CRequestInfo* r2 = mgr->FindRequestFromDevID(2);
    EXPECT_EQ(r2->count, 2);
    EXPECT_EQ(r2->requestTime, kT0 + 3);
    EXPECT_EQ(r2->attr1, 5);
    EXPECT_EQ(r2->attr2, -6);

    // A timed-out device comes back to row 0.
    Advance(20);
    // At second 23, devices 1 and 3 are 23 seconds old and device 2, refreshed at second 3, is 20.
    // With a limit of 10, the three of them time out.
    mgr->ExecRequestTimeOut(100000);
    ASSERT_EQ(mgr->GetTimeOutCount(), 3);
    mgr->GetWavPlayCount() = 7;
    mgr->InsertRequest(1, 0, 0);
    EXPECT_EQ(mgr->GetWavPlayCount(), 0);
    // Only row 0 is compared by id. The order of the two devices still timed out is left open
    // here.
    const std::vector<int> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], 1);
    const CRequestInfo* r1 = mgr->FindRequestFromDevID(1);
    // The count survives the stay in the timed-out list: 1 from the first insert, 2 after the
    // return.
    EXPECT_EQ(r1->count, 2);
    EXPECT_EQ(r1->timedOut, 0);
    EXPECT_EQ(r1->requestTime, kT0 + 23);
    EXPECT_EQ(mgr->GetRequestCount(), 1);
    EXPECT_EQ(mgr->GetTimeOutCount(), 2);
    EXPECT_EQ(mgr->GetAllCount(), 3);
}

TEST_F(Talkback, OldRequestsMoveToTheFrontOfTheTimedOutList) {
    mgr->InsertRequest(9, 0, 0);
    Advance(11);
    mgr->ExecRequestTimeOut(100000);
    mgr->InsertRequest(1, 0, 0);
    Advance(6);
    mgr->InsertRequest(2, 0, 0);
    Advance(5);  // 1 is 11 seconds old, 2 is 5
    mgr->ExecRequestTimeOut(100000);
    // Pending rows come before timed-out ones, and the newly timed-out 1 goes ahead of 9, which
    // timed out earlier.
    EXPECT_EQ(Rows(), (std::vector<int>{2, 1, 9}));
    EXPECT_EQ(mgr->GetRequestCount(), 1);
    EXPECT_EQ(mgr->FindRequestFromDevID(1)->timedOut, 1);
    EXPECT_EQ(mgr->FindRequestFromDevID(2)->timedOut, 0);
}

std::atomic<DWORD> g_tick{0};
// Returns the value before the addition, so the first reading is the start value itself. The
// unsigned counter wraps to small values, as a real tick count does.
DWORD SteppingTick() { return g_tick.fetch_add(10); }  // 10 ms a reading

TEST_F(Talkback, BudgetChecksBeforeEachRequestAcrossTheWrap) {
    // With budget 25 the readings after the start lie 10, 20 and 30 ms on: two requests move and
    // the third check stops the step. From 0xFFFFFFF0 the readings are 0xFFFFFFFA, 4 and 14, so
    // elapsed time must come from unsigned subtraction. A budget of 0 is used up at the first
    // check.
    const struct {
        DWORD start;
        int budget;
        int moved;
    } cases[] = {
        {1000, 0, 0}, {1000, 25, 2}, {0xFFFFFFF0u, 25, 2}, {0xFFFFFFF0u, 0, 0}, {0xFFFFFFF8u, 1000, 3},
    };
    talkback::SetTestTickSource(SteppingTick);
    for (const auto& c : cases) {
        mgr->Clear();
        for (int id : {1, 2, 3}) mgr->InsertRequest(id, 0, 0);
        // Makes the three requests overdue, so the budget alone decides how many move.
        Advance(11);
        g_tick = c.start;
        mgr->ExecRequestTimeOut(c.budget);
        EXPECT_EQ(mgr->GetTimeOutCount(), c.moved) << c.start << " " << c.budget;
        EXPECT_EQ(mgr->GetRequestCount(), 3 - c.moved);
    }
}

TEST_F(Talkback, RowsAcrossBothListsAndDelete) {
    // Timing out 21 before 22 is inserted fixes their order: 22 goes in front of 21.
    for (int id : {21, 22}) {
        mgr->InsertRequest(id, 0, 0);
        Advance(11);
        mgr->ExecRequestTimeOut(100000);
    }
    for (int id : {1, 2, 3}) mgr->InsertRequest(id, 0, 0);
    EXPECT_EQ(Rows(), (std::vector<int>{3, 2, 1, 22, 21}));
    EXPECT_EQ(mgr->FindRequestFromIndex(5), nullptr);
    EXPECT_EQ(mgr->FindRequestFromIndex(-1), nullptr);

    // The argument is a row, not a device id: row 1 holds device 2 at this point.
    mgr->DeleteRequest(1);  // pending 2
    EXPECT_EQ(Rows(), (std::vector<int>{3, 1, 22, 21}));
    mgr->DeleteRequest(3);  // timed-out 21
    EXPECT_EQ(Rows(), (std::vector<int>{3, 1, 22}));
    // Three rows are left, so 3 is the first index past the end. Bad rows must leave both lists as
    // they are.
    for (int bad : {3, 100, -1}) mgr->DeleteRequest(bad);
    EXPECT_EQ(Rows(), (std::vector<int>{3, 1, 22}));
    EXPECT_EQ(mgr->FindRequestFromDevID(2), nullptr);
    EXPECT_EQ(mgr->FindRequestFromDevID(21), nullptr);
    EXPECT_EQ(mgr->GetRequestCount(), 2);
    EXPECT_EQ(mgr->GetTimeOutCount(), 1);
    EXPECT_EQ(mgr->GetAllCount(), 3);
}

// The finder hook takes a plain function, which cannot capture the fixture, so the vehicle is kept
// in a global.
CVehicleBase* g_vehicle = nullptr;
// Devices 77 and 88 belong to the test vehicle, which holds only 77.
CVehicleBase* ById(int devId) { return devId == 77 || devId == 88 ? g_vehicle : nullptr; }

class TalkbackCells : public Talkback {
protected:
    void SetUp() override {
        Talkback::SetUp();
        g_vehicle = MakeVehicle(DevSpec{"DEV1", 0, 1, u"", 0, 0, 77});
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.strVehiName = u"Car 1";
        info.cColorIndex = 2;
        g_vehicle->SetDevInfoClient(&info);
        registrylookup::SetTestVehicleFinder(nullptr, ById);
    }
    void TearDown() override {
        // The finder is taken out before the vehicle is deleted, so no lookup can return a freed
        // object.
        registrylookup::SetTestVehicleFinder(nullptr, nullptr);
        CFactory::GetInstance()->DeleteVehicleObject(g_vehicle);
        g_vehicle = nullptr;
        Talkback::TearDown();
    }
    // The cell text, or "<untouched>" when nothing was written.
    CString Cell(int row, int column, UINT mask = LVIF_TEXT, int cch = 64) {
        WCHAR buf[64];
        // The filler shows whether anything was written: a first character still '#' means no. An
        // expected text must therefore not begin with '#'. The zero in the last place ends the
        // string in any case.
        std::fill(std::begin(buf), std::end(buf), u'#');
        buf[63] = 0;
        LVITEMW item = TextItem(buf, cch, row, column, mask);
        mgr->Getdispinfo(item);
        if (buf[0] == u'#') return u"<untouched>";
        return CString(buf);
    }
    // The ids in the first list get texts that name them. The second list gives the seconds-left
    // text a real placeholder, so the number put into it can be checked.
    TestLanguage lang{{84710, 84711, 84264}, {{39653, u"left %1 s"}}};
};

TEST_F(TalkbackCells, ColumnsWithAndWithoutAVehicle) {
    // The clock runs on from where it was set: set it again after the slow
    // set-up (a sanitized build's hand-over can take a second), so the
    // seconds below are those of the jumps alone.
    FixedClock atStart{kT0};
    mgr->InsertRequest(99, 0, 0);  // no vehicle
    Advance(11);
    mgr->ExecRequestTimeOut(100000);
    mgr->InsertRequest(77, 0, 0);
    mgr->InsertRequest(77, 0, 0);
    mgr->InsertRequest(88, 0, 1);  // the vehicle lacks this device
    Advance(3);
    // Rows: 0 is 88, 1 is 77, 2 is 99 (timed out).
    const struct {
        // Device 77 was requested twice at second 11, hence count 2 and time 06:13:31. At second
        // 14 it has 10 - 3 = 7 seconds left. Device 88 has a vehicle that lacks it and shows its
        // id, while 99 has no vehicle and shows an empty name.
        int row, column;
        CString text;
    } cases[] = {
        {0, 0, u"1"},
        {2, 0, u"3"},
        {1, 1, u"Car 1(DEV1)"},
        {0, 1, u"DevID:88"},
        {2, 1, u""},
        {1, 2, TestLanguage::L(84264)},
        {0, 2, TestLanguage::L(84264)},
        {2, 2, u""},
        {1, 3, u"2"},
        {2, 3, u"1"},
        {1, 4, u"2023-11-15 06:13:31"},
        {2, 4, u"2023-11-15 06:13:20"},
        {0, 5, TestLanguage::L(84711)},
        {2, 5, TestLanguage::L(84710)},
        {1, 5, u"left 7 s"},
        {0, 7, u"Warning"},
        {1, 7, u"Warning"},
        {2, 7, u"Offline"},
        {1, 6, u""},
        {1, 8, u""},
        {1, -1, u""},
        {3, 0, u"<untouched>"},
        {-1, 0, u"<untouched>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cell(c.row, c.column), c.text) << c.row << "/" << c.column;

    // Before the time-out step runs, the seconds left go negative.
    Advance(12);
    // Device 77 is now 3 + 12 = 15 seconds old, and 10 - 15 gives -5.
    EXPECT_EQ(Cell(1, 5), u"left -5 s");
    // An attribute wins over the timed-out text.
    mgr->ExecRequestTimeOut(100000);
    // The step moves 88 first and then 77, each to the front, so the rows are now 77, 88, 99.
    EXPECT_EQ(Cell(1, 5), TestLanguage::L(84711));  // 88, now timed out
    EXPECT_EQ(Cell(1, 7), u"Warning");
    EXPECT_EQ(Cell(2, 7), u"Offline");
}

TEST_F(Talkback, TheRegistryNamesTheVehicle) {
    DevSpec d1{"D1"}, d2{"Dv3"};
    d1.id = 201;
    d1.main = 1;
    d2.id = 202;
    HandOver({{20, "V20", 1, {d1, d2}, u"Bus 20"}}, FleetGroups());
    mgr->InsertRequest(202, 0, 0);  // the vehicle's second device
    mgr->InsertRequest(555, 0, 0);  // no vehicle holds it
    WCHAR buf[64];
    LVITEMW item = TextItem(buf, 64, 1, 1);
    mgr->Getdispinfo(item);
    EXPECT_EQ(CString(buf), u"Bus 20(Dv3)");
    // The buffer still holds the first name, so an empty result proves that an empty text was
    // written and not that the cell was skipped.
    item.iItem = 0;
    mgr->Getdispinfo(item);
    EXPECT_EQ(CString(buf), u"");
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
}

TEST_F(TalkbackCells, MaskAndBufferLimits) {
    mgr->InsertRequest(77, 0, 0);
    EXPECT_EQ(Cell(0, 7, 0), u"<untouched>");
    EXPECT_EQ(Cell(0, 7, 0x2), u"<untouched>");
    EXPECT_EQ(Cell(0, 7, LVIF_TEXT | 0x2), u"Warning");
    // The size counts the terminator: 3 leaves room for two characters, 1 for the terminator
    // alone. With 0 or less there is no room even for that, and the buffer stays untouched.
    EXPECT_EQ(Cell(0, 7, LVIF_TEXT, 3), u"Wa");
    EXPECT_EQ(Cell(0, 7, LVIF_TEXT, 1), u"");
    EXPECT_EQ(Cell(0, 7, LVIF_TEXT, 0), u"<untouched>");
    EXPECT_EQ(Cell(0, 7, LVIF_TEXT, -1), u"<untouched>");
    LVITEMW item = TextItem(nullptr, 64, 0, 7);
    mgr->Getdispinfo(item);  // null buffer: nothing written
    EXPECT_EQ(item.pszText, nullptr);
}

TEST_F(Talkback, ClearRacesReadersAndWriters) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        WCHAR buf[64];
        while (!stop) {
            // Starts at the row where the pending list ends and the timed-out list begins. The
            // count may be out of date by the next call, so each lookup has to cope with a row
            // that has gone.
            const int first = mgr->GetRequestCount();
            for (int r = first; r < first + 3; ++r) {
                // The pointer is only compared: Clear may free it right away.
                if (mgr->FindRequestFromIndex(r) == nullptr) continue;
                for (int col = 0; col < 8; ++col) {
                    LVITEMW item = TextItem(buf, 64, r, col);
                    mgr->Getdispinfo(item);
                }
            }
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < 15000; ++i) {
            // Forty ids in rotation make the inserts a mix of new, pending and timed-out devices.
            mgr->InsertRequest(i % 40, 0, static_cast<short>(i % 2));
            if (i % 10 == 0) {
                Advance(11);
                mgr->ExecRequestTimeOut(100000);
            }
        }
    });
    std::thread clearer([&] {
        for (int i = 0; i < 1500; ++i) {
            mgr->Clear();
            std::this_thread::yield();
        }
    });
    writer.join();
    clearer.join();
    // Set only after the writer and the clearer have finished, so the reader keeps running against
    // both until their end. Joining it before the flag is set would wait for ever.
    stop = true;
    reader.join();
    EXPECT_EQ(mgr->GetAllCount(), mgr->GetRequestCount() + mgr->GetTimeOutCount());
    mgr->Clear();
    EXPECT_EQ(mgr->GetAllCount(), 0);
    EXPECT_EQ(Rows(), std::vector<int>{});
}

}  // namespace
