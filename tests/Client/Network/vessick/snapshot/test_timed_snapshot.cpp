// Timed snapshots against the simulated storage server: the schedule (with
// the tick test offset), busy jobs, failures, picture assembly, the device
// map's results and the delivery queue.
#include <gtest/gtest.h>

#include "SnapTestUtil.h"
#include "core/VessickLog.h"
#include "snapshot/DownSnapshot.h"
#include "snapshot/MgrSnapshot.h"
#include "support/LogText.h"

namespace {
using tasktest::WaitFor;

// Drives a CMgrSnapshot by hand against the simulated media server. SetUp sets the poll interval
// to 0, so a test moves the tick offset and calls PollJobs itself; a due job then fetches its
// picture, and a whole one goes into the manager's queue. DeliverOne, or the delivery thread once
// OpenTimer has run, takes pictures from that queue to OnPicture, which records them in
// Deliveries. The pool sits in a global because the manager reaches it through a plain function
// pointer, so the global must be set before the manager exists and outlive it.
CSnapshotPool* g_pool = nullptr;
// Gives null outside the span from SetUp to TearDown.
CSnapshotPool* TestPool() { return g_pool; }

struct Delivered {
    std::string id;
    int channel;
    sim::Bytes data;
};
// The lock is needed because OnPicture can run on the delivery thread while a test polls Count.
// Tests index list directly only after the deliveries they expect have arrived.
struct Deliveries {
    std::mutex lock;
    std::vector<Delivered> list;
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return list.size();
    }
};
// The user pointer is the Deliveries given to SetDataCB. The bytes are copied, so a test can
// compare them long after the callback has returned.
void OnPicture(const char* id, int channel, const void* data, int length, void* user) {
    auto* d = static_cast<Deliveries*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> g(d->lock);
    d->list.push_back({id, channel, sim::Bytes(p, p + length)});
}

class TimedSnapshotTest : public tasktest::TaskTest {
protected:
    // The base class goes first, as it checks that the simulated servers are up and clears the
    // tick offset. AnswerWith then points address requests at this test's media server port.
    void SetUp() override {
        TaskTest::SetUp();
        AnswerWith(MediaRecord(m_media.port()));
        jpeg = snaptest::Fixture();
        pool.reset(new CSnapshotPool(2, 16));
        g_pool = pool.get();
        mgr.reset(new CMgrSnapshot(&TestPool));
        mgr->SetDataCB(&out, &OnPicture);
        mgr->SetPollInterval(0);  // the tests step the timer themselves
    }
    // The manager is destroyed before the pool because its jobs come from there. Only after that
    // can the free count match the registry count, and a job still held shows up as a difference.
    void TearDown() override {
        mgr.reset();
        EXPECT_EQ(pool->FreeCount(), pool->RegistryCount()) << "every job back in the pool";
        pool.reset();
        g_pool = nullptr;
        TaskTest::TearDown();
    }
    // Replaces the script for requests that come afterwards; the plan decides how the fixture
    // picture is cut into pieces and how the stream ends.
    void Serve(const sim::SnapPlan& plan) { m_media.SetScript(snaptest::ServeFrames(sim::SnapshotFrames(jpeg, plan))); }
    // The callers use the result without a null check, so SetSnapshotDev must have added DEV-T
    // channel 1 first.
    CDownSnapshot* Job() { return mgr->FindJob("DEV-T", 1); }
    // The current picture ends (delivered or not).
    bool WaitIdle() {
        return WaitFor([&] { return !Job()->IsBusy(); });
    }
    // Everything queued handed over.
    void DrainQueue() {
        // DeliverOne calls OnPicture on the test's own thread, so out can be read as soon as the
        // loop ends.
        while (mgr->DeliverOne()) {
        }
    }

    sim::Bytes jpeg;
    std::unique_ptr<CSnapshotPool> pool;
    std::unique_ptr<CMgrSnapshot> mgr;
    Deliveries out;
};

TEST_F(TimedSnapshotTest, ScheduleOfSixtyTwoThreeTakesItsPicturesOnTime) {
    Serve(sim::SnapPlan{});
    // The last three numbers are a series every 60 s, 2 s between pictures and 3 pictures a
    // series. That makes pictures due at 0, 2 and 4, nothing at 6, then a new series at 60 and 62.
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 60, 2, 3));
    // Offsets from the series start (s) at which the timer looks, and
    // whether a new picture begins there.
    const struct {
        int at;
        bool begins;
    } steps[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {6, false}, {30, false}, {59, false},
                 {60, true}, {61, false}, {62, true}};
    int now = 0;
    int pictures = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        // The offset adds up, so each step adds only the difference: going from 6 to 30 adds 24000
        // ms.
        AddTickTestOffset(int64_t(s.at - now) * 1000);
        now = s.at;
        mgr->PollJobs();
        if (s.begins) {
            ++pictures;
            // The picture may already have ended by this look, so a raised count is as good as a
            // busy job.
            EXPECT_TRUE(Job()->IsBusy() || Job()->TakenInSeries() > 0);
            ASSERT_TRUE(WaitIdle());
            // The queue is emptied after each picture, so a count of 1 means this picture alone.
            ASSERT_TRUE(WaitFor([&] { return static_cast<int>(mgr->QueuedPictures()) == 1; }));
            DrainQueue();
        }
        // Checked on the idle steps too: at 6, 30 and 59 the count has to stay at 3.
        EXPECT_EQ(static_cast<int>(m_media.Requests().size()), pictures);
    }
    ASSERT_EQ(out.Count(), 5u);
    for (const auto& d : out.list) {
        EXPECT_EQ(d.id, "DEV-T");
        EXPECT_EQ(d.channel, 1);
        EXPECT_EQ(d.data, jpeg);
    }
    // The count starts over with the series at 60, so only the pictures at 60 and 62 are in it.
    EXPECT_EQ(Job()->TakenInSeries(), 2);
}

TEST_F(TimedSnapshotTest, ABusyJobIsNotRestartedAndMinus5LeavesItBusy) {
    // The stream is accepted (-5) and no piece ever comes.
    m_media.SetScript(snaptest::ServeFrames({}));
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 60, 2, 3));
    mgr->PollJobs();
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 1; }));
    // Gives the answer time to reach the job, which must not take the acceptance for an end.
    usleep(100 * 1000);
    EXPECT_TRUE(Job()->IsBusy());
    // Each pass makes the next picture due again, at 2, 4 and 6 s, yet PollJobs has to pass over
    // the job while it is busy. A restart would show as a second connection.
    for (int i = 0; i < 3; ++i) {
        AddTickTestOffset(2000);
        mgr->PollJobs();
    }
    usleep(100 * 1000);
    EXPECT_TRUE(Job()->IsBusy());
    EXPECT_EQ(m_media.Connections(), 1);
}

TEST_F(TimedSnapshotTest, FailuresDeliverNothingAndTheJobTriesAgainWhenDue) {
    sim::SnapPlan failing;
    // The pieces are sent as usual, but the closing frame reports failure instead of done.
    failing.end = sim::kFrameFailed;
    Serve(failing);
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 60, 2, 3));
    mgr->PollJobs();
    ASSERT_TRUE(WaitIdle());
    // A failed picture still uses up one of the three in the series, so the next try comes after
    // the usual 2 s and not at once.
    EXPECT_EQ(Job()->TakenInSeries(), 1);
    mgr->PollJobs();  // not due yet
    EXPECT_EQ(m_media.Connections(), 1);

    // A dropped link (-4) is a failure too.
    m_media.SetScript(snaptest::ServeFrames({sim::DataFrame(0, sim::kKindPicture, sim::Bytes(10, 1))}));
    AddTickTestOffset(2000);
    mgr->PollJobs();
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 2; }));
    // Leaves time for the piece to arrive, so that the link breaks in the middle of a picture.
    usleep(50 * 1000);
    m_media.DropConnections();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Job()->TakenInSeries(), 2);

    Serve(sim::SnapPlan{});
    AddTickTestOffset(2000);
    mgr->PollJobs();
    ASSERT_TRUE(WaitIdle());
    // Read without a further wait, so this relies on the picture being queued before the job stops
    // being busy. The count of 1 also shows that the two failures queued nothing.
    ASSERT_EQ(mgr->QueuedPictures(), 1u);
    DrainQueue();
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out.list[0].data, jpeg);
}

TEST_F(TimedSnapshotTest, AssemblyDeliversOnlyWholePictures) {
    // The log may hold text from other tests or runs. The process id makes this marker differ
    // between runs, and the search below starts from it.
    const std::string marker = "assembly-" + std::to_string(getpid());
    VessickLog(2, "%s", marker.c_str());
    sim::SnapPlan inOrder, shuffled, gap, repeat;
    shuffled.shuffled = true;
    shuffled.seed = 7;
    gap.skip = {3};
    repeat.repeat = {0, 4};
    // The pieces at 0 and 1048576 of 10 bytes each leave a gap.
    const std::vector<sim::Bytes> farApart = {sim::DataFrame(0, sim::kKindPicture, sim::Bytes(10, 1)),
                                              sim::DataFrame(1048576, sim::kKindPicture, sim::Bytes(10, 2)),
                                              sim::EmptyFrame(sim::kFrameDone)};
    // A piece past the cap: nothing of its size may be allocated.
    const std::vector<sim::Bytes> pastCap = {sim::DataFrame(0, sim::kKindPicture, sim::Bytes(10, 1)),
                                             sim::DataFrame(0xFFFFFF00u, sim::kKindPicture, sim::Bytes(1000, 3)),
                                             sim::DataFrame(10, sim::kKindPicture, sim::Bytes(10, 1)),
                                             sim::EmptyFrame(sim::kFrameDone)};
    // Bytes past the initial megabyte without a gap grow the picture.
    sim::Bytes big(1048576 + 5000);
    // Each byte depends on its position, for example 37 * 7 = 259 is stored as 3. The pattern
    // repeats every 256 bytes and 60000 is no multiple of that, so a piece placed one slot off
    // changes the result.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    sim::SnapPlan bigPlan;
    // Cuts the 1053576 bytes into 18 pieces, the last of 33576 bytes. The piece at 1020000 runs
    // across the 1048576 boundary, and shuffling lets pieces arrive before the ones in front of
    // them.
    bigPlan.pieceSize = 60000;
    bigPlan.shuffled = true;
    const struct {
        const char* name;
        std::vector<sim::Bytes> frames;
        bool delivered;
        sim::Bytes want;
    } cases[] = {
        {"in order", sim::SnapshotFrames(jpeg, inOrder), true, jpeg},
        {"shuffled", sim::SnapshotFrames(jpeg, shuffled), true, jpeg},
        {"repeated pieces", sim::SnapshotFrames(jpeg, repeat), true, jpeg},
        {"past the first megabyte", sim::SnapshotFrames(big, bigPlan), true, big},
        {"a gap", sim::SnapshotFrames(jpeg, gap), false, {}},
        {"pieces at 0 and 1048576", farApart, false, {}},
        {"a piece past the cap", pastCap, false, {}},
        {"no piece", {sim::EmptyFrame(sim::kFrameDone)}, false, {}},
    };
    // With no period and no gap the job is due at every PollJobs, so the cases run one after
    // another without moving the tick. The 1000 pictures a series are far more than the cases
    // need.
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 0, 0, 1000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_media.SetScript(snaptest::ServeFrames(c.frames));
        const size_t before = m_media.Requests().size();
        mgr->PollJobs();
        // Waiting for the request first ties the idle state below to this case's picture and not
        // to the one before.
        ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == before + 1; }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Job()->BufferCapacity(), 0u) << "the buffer goes with the picture";
        ASSERT_EQ(mgr->QueuedPictures(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            // The deliveries of earlier cases stay in out, so the check is for one more entry and
            // looks at the last.
            const size_t n = out.Count();
            DrainQueue();
            ASSERT_EQ(out.Count(), n + 1);
            EXPECT_TRUE(out.list.back().data == c.want);
        }
    }
    std::string log = CurrentLogText();
    const size_t from = log.find(marker);
    ASSERT_NE(from, std::string::npos);
    log = log.substr(from);
    // An empty queue alone does not tell why a picture was refused; the two log texts show that
    // the gap and the cap were each noticed.
    EXPECT_NE(log.find("pieces leave a gap"), std::string::npos);
    // In that case the pieces at 0 and 10 join up, so only the far piece spoils the picture. Its
    // offset 0xFFFFFF00 plus 1000 bytes would wrap to 744 in 32 bits and look well inside the cap.
    EXPECT_NE(log.find("past 8388608: no picture"), std::string::npos);
}

TEST_F(TimedSnapshotTest, DeviceMapResults) {
    // The third argument picks the action: 0 adds, 1 deletes and 2 changes. The result is 0 when
    // it was done and 1 when it was refused, as for the second add of the same key.
    EXPECT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 60, 2, 3));
    EXPECT_EQ(1, mgr->SetSnapshotDev("DEV-T", 1, 0, 60, 2, 3));
    EXPECT_EQ(0, mgr->SetSnapshotDev("DEV-T", 2, 0, 60, 2, 3)) << "another channel is another key";
    EXPECT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 2, 30, 1, 1));
    // A change does not create a missing device, and the unknown action 7 and the null IDNO below
    // are refused as well.
    EXPECT_EQ(1, mgr->SetSnapshotDev("DEV-NONE", 1, 2, 30, 1, 1));
    EXPECT_EQ(1, mgr->SetSnapshotDev("DEV-T", 1, 7, 30, 1, 1));
    EXPECT_EQ(1, mgr->SetSnapshotDev(nullptr, 1, 0, 30, 1, 1));
    // Only channels 1 and 2 of DEV-T are there: the change kept its job and the refused calls
    // added none.
    EXPECT_EQ(mgr->JobCount(), 2u);
    // Deleting needs only the key, so the schedule is given as zeros. The same call again finds
    // nothing and returns 1.
    EXPECT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 1, 0, 0, 0));
    EXPECT_EQ(1, mgr->SetSnapshotDev("DEV-T", 1, 1, 0, 0, 0));
    EXPECT_EQ(mgr->JobCount(), 1u);
    EXPECT_EQ(pool->RegistryCount() - pool->FreeCount(), 1u) << "the deleted job went back";

    // A long IDNO is kept to 40 characters, terminated; its key too.
    const std::string longId(60, 'Q');
    EXPECT_EQ(0, mgr->SetSnapshotDev(longId.c_str(), 0, 0, 1, 1, 1));
    // The lookup is given all 60 characters and still finds the job, so the key is cut the same
    // way when searching.
    CDownSnapshot* job = mgr->FindJob(longId.c_str(), 0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::string(job->GetDevIDNO()), std::string(40, 'Q'));
    // 41 characters are cut to the same 40, which makes this a duplicate add.
    EXPECT_EQ(1, mgr->SetSnapshotDev(std::string(41, 'Q').c_str(), 0, 0, 1, 1, 1));

    // The byte strings searched for below are split before DEV-T, 1 and 2. A hex escape takes in
    // every hex digit that follows it, so joined to the text it would swallow the D and E or the
    // digit.
    const std::string text = CurrentLogText();
    EXPECT_NE(text.find("VESSICK_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   6"), std::string::npos);
    // The end line in the Chinese code page.
    EXPECT_NE(text.find("end==================\xCC\xED\xBC\xD3\xD7\xA5\xC5\xC4 [\xC9\xE8\xB1\xB8" "DEV-T][\xCD\xA8\xB5\xC0"
                        "1][\xC0\xE0\xD0\xCD" "2]"),
              std::string::npos);
}

TEST_F(TimedSnapshotTest, DeliveriesOneAtATimeOldestFirstAndStopFreesTheRest) {
    // Puts pictures straight into the queue, so no job or stream is involved in this part.
    mgr->QueuePicture("A", 1, reinterpret_cast<const uint8_t*>("one"), 3);
    mgr->QueuePicture("B", 2, reinterpret_cast<const uint8_t*>("two"), 3);
    mgr->QueuePicture("C", 3, reinterpret_cast<const uint8_t*>("three"), 5);
    mgr->QueuePicture("D", 4, nullptr, 0);  // nothing to queue
    ASSERT_EQ(mgr->QueuedPictures(), 3u);
    EXPECT_TRUE(mgr->DeliverOne());
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out.list[0].id, "A");
    EXPECT_EQ(mgr->QueuedPictures(), 2u);

    // The delivery thread hands the rest over in order.
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 600, 600, 0));
    ASSERT_EQ(0, mgr->OpenTimer());
    EXPECT_TRUE(mgr->IsRunning());
    ASSERT_TRUE(WaitFor([&] { return out.Count() == 3; }));
    EXPECT_EQ(out.list[1].id, "B");
    EXPECT_EQ(out.list[2].id, "C");
    EXPECT_EQ(out.list[2].data, sim::Bytes({'t', 'h', 'r', 'e', 'e'}));

    // Undelivered pictures go with the stop, as do the jobs.
    ASSERT_EQ(0, mgr->SetDataCB(nullptr, nullptr));
    for (int i = 0; i < 5; ++i) mgr->QueuePicture("E", 5, reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_EQ(0, mgr->StopTimer());
    EXPECT_FALSE(mgr->IsRunning());
    EXPECT_EQ(mgr->QueuedPictures(), 0u);
    EXPECT_EQ(mgr->JobCount(), 0u);
    EXPECT_EQ(pool->FreeCount(), pool->RegistryCount());
}

TEST_F(TimedSnapshotTest, WithTheDefaultPollIntervalJobsRunOnceAWake) {
    // SetUp switched the polling off, so the default has to be set again before OpenTimer.
    mgr->SetPollInterval(CMgrSnapshot::kDefaultPollMs);
    // The stream ends at once without a piece, so each picture is over quickly and a busy job
    // cannot be what limits the count.
    m_media.SetScript(snaptest::ServeFrames({sim::EmptyFrame(sim::kFrameDone)}));
    // Due at every look: no gap, many pictures per series.
    ASSERT_EQ(0, mgr->SetSnapshotDev("DEV-T", 1, 0, 0, 0, 1000));
    ASSERT_EQ(0, mgr->OpenTimer());
    // Real time, not the tick offset, because here the manager's own thread does the polling.
    usleep(2500 * 1000);
    ASSERT_EQ(0, mgr->StopTimer());
    // Wakes at about 1 s and 2 s: two pictures, never one per poll interval.
    const size_t n = m_media.Requests().size();
    // The bounds leave one picture either way for a slow or early wake, while a picture at every
    // poll interval would go far past 3.
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 3u);
}

}  // namespace
