// The track query's answers: state records, points and zipped tracks.
#include "QueryFixture.h"
#include "tools/sim/SimZip.h"

namespace {

using Msgs = std::vector<std::pair<int, int>>;

// Joins records with nothing between them, the way they lie inside a zipped track.
sim::Bytes Cat(const std::vector<sim::Bytes>& parts) {
    sim::Bytes out;
    for (const sim::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The point a state record gives: IDNO at 36, the rest from 72, zeros after.
sim::Bytes PointOf(const sim::Bytes& rec) {
    // 72 bytes in front and 680 of data make 752. A state record of 104 bytes fills 72 to 143 and
    // leaves the rest zero. The record must have at least its 32 IDNO bytes, or the subtraction
    // below wraps.
    sim::Bytes p(752, 0);
    std::copy(rec.begin(), rec.begin() + 32, p.begin() + 36);
    const size_t n = std::min<size_t>(rec.size() - 32, 680);
    std::copy(rec.begin() + 32, rec.begin() + 32 + n, p.begin() + 72);
    return p;
}

class TrackQuery : public QueryFixture {
protected:
    // Sends the frames as the answer to one track query and waits for its closing message. The
    // handle stays open in m_h, so a test that calls this more than once must close it in between.
    void Run(const std::vector<sim::Bytes>& frames, Msgs want) {
        // A point starts with 36 zero bytes; a state record with its IDNO.
        m_rec.sizeOf = [](const uint8_t* r) -> size_t {
            // The data callback gets no length, so the recorder has to work out how much to copy.
            // The top two bits of byte 47 tell a long state record, 176 bytes, from a short one of
            // 104.
            if (r[0] == 0) return 752;
            return (r[47] >> 6) == 2 ? 176 : 104;
        };
        Answer({0, 1, frames});
        ASSERT_EQ(0, QUORLIN_VTOpenVehiTrack(&m_h));
        QUORLIN_VTSetVTrackMsgCB(m_h, &m_rec, &Recorder::Msg);
        QUORLIN_VTSetVTrackDataCB(m_h, nullptr, &Recorder::Data);
        QUORLIN_VTSetVTrackCountCB(m_h, nullptr, &Recorder::Count);
        QUORLIN_VTSetVTrackDevCountCB(m_h, nullptr, &Recorder::DevCount);
        ASSERT_EQ(0, QUORLIN_VTStartVehiTrack(m_h, "DEV-1", nullptr, nullptr, 0, 0, 0));
        ASSERT_TRUE(m_rec.WaitMsgs(1));
        // Leaves time for a second closing message, which the comparison would then catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(m_rec.Msgs(), want);
    }
    // Leaves out the counts. Raw state records have the same tag as points, so this suits tests
    // whose records all arrive as points.
    std::vector<sim::Bytes> Points() {
        std::vector<sim::Bytes> out;
        for (const Event& e : m_rec.Events())
            if (e.cb == 'd') out.push_back(e.bytes);
        return out;
    }
    // The query still points at m_rec, so it is closed before the base teardown.
    void TearDown() override {
        if (m_h) {
            EXPECT_EQ(0, QUORLIN_VTCloseVehiTrack(m_h));
        }
        QueryFixture::TearDown();
    }
    void* m_h = nullptr;
};

TEST_F(TrackQuery, ZippedTrackOfMixedRecordsGivesPointsInOrder) {
    LoginAt(2);
    // Lengths of 104, 176, 176 and 104 bytes, so the reader must step by each record's own size; a
    // fixed step would lose its place after the first.
    const std::vector<sim::Bytes> recs = {sim::TrackState("DEV-1", false, 1), sim::TrackState("DEV-1", true, 2),
                                          sim::TrackState("DEV-2", true, 3), sim::TrackState("DEV-2", false, 4)};
    Run({sim::KindFrame(35, sim::MakeZip1("Track", Cat(recs))), sim::EndFrame()}, {{3, 0}});
    const std::vector<sim::Bytes> got = Points();
    ASSERT_EQ(recs.size(), got.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(PointOf(recs[i]), got[i]) << i;
    }
    EXPECT_EQ(1, QUORLIN_VTStopVehiTrack(m_h));
}

TEST_F(TrackQuery, TruncatedOrCorruptZippedTrackGivesWholeRecordsThen101) {
    LoginAt(1);
    const sim::Bytes a = sim::TrackState("DEV-1", true, 1), b = sim::TrackState("DEV-1", false, 2);
    // The records take 176 + 104 + 176 = 456 bytes and the cut leaves 446. The third starts at 280
    // with 166 bytes left, so two points are expected before the error.
    sim::Bytes cut = Cat({a, b, sim::TrackState("DEV-1", true, 3)});
    cut.resize(cut.size() - 10);  // the third record runs past the entry
    sim::Bytes headOnly = Cat({a, sim::Bytes(40, 0)});  // the second has no 48-byte head
    sim::ZipEntry corrupt{"Track", Cat({a, b}), true, -1, true, false};
    struct Case {
        const char* name;
        sim::Bytes image;
        // How many points must still be delivered before the failure is reported.
        size_t whole;
    } cases[] = {{"truncated tail", sim::MakeZip1("Track", cut), 2},
                 {"tail shorter than a head", sim::MakeZip1("Track", headOnly), 1},
                 {"bad CRC", sim::MakeZip({corrupt}), 0},
                 {"not a zip", sim::Bytes(64, 0x33), 0},
                 {"other entry", sim::MakeZip1("Other", Cat({a})), 0},
                 {"empty", sim::Bytes(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_rec.Clear();
        // A record after the bad image and the end frame are not taken.
        Run({sim::KindFrame(35, c.image), sim::KindFrame(34, a), sim::EndFrame()}, {{1, 101}});
        const std::vector<sim::Bytes> got = Points();
        // Records in front of a broken tail are kept, but an image that cannot be read gives none,
        // even when whole records were packed into it.
        ASSERT_EQ(c.whole, got.size());
        if (c.whole > 0) {
            EXPECT_EQ(PointOf(a), got[0]);
        }
        if (c.whole > 1) {
            EXPECT_EQ(PointOf(b), got[1]);
        }
        EXPECT_EQ(1, QUORLIN_VTStopVehiTrack(m_h));
        EXPECT_EQ(0, QUORLIN_VTCloseVehiTrack(m_h));
        // The next pass opens a new query into m_h, and TearDown must not close this one again.
        m_h = nullptr;
    }
}

TEST_F(TrackQuery, EmptyTrackEntryEndsNormally) {
    LoginAt(1);
    // An entry that is there but empty counts as a track with no points, so the query ends as
    // done. An archive without a "Track" entry fails with 101 instead.
    Run({sim::KindFrame(35, sim::MakeZip1("Track", {})), sim::EndFrame()}, {{3, 0}});
    EXPECT_TRUE(Points().empty());
}

TEST_F(TrackQuery, StateAndPointRecordsAndShortOnesDropped) {
    LoginAt(1);
    const sim::Bytes shortForm = sim::TrackState("DEV-1", false, 5), longForm = sim::TrackState("DEV-1", true, 6);
    sim::Bytes longCut(longForm.begin(), longForm.begin() + 150);  // claims 176
    // 732 bytes in all. After the 32 IDNO bytes 700 remain, of which the last 20 must be cut off.
    sim::Bytes big(32 + 700, 0x77);  // a point keeps 680 bytes after the IDNO
    std::copy(shortForm.begin(), shortForm.begin() + 32, big.begin());
    // Kind 6 hands the state record on as it is, while kind 34 turns it into a point. Four frames
    // are too short and give no event: the 150-byte cut, the 40-byte record, the 31-byte point and
    // the 2-byte count.
    Run({sim::KindFrame(6, shortForm), sim::KindFrame(6, longCut), sim::KindFrame(6, sim::Bytes(40, 1)),
         sim::KindFrame(6, longForm), sim::KindFrame(34, sim::Bytes(31, 2)), sim::KindFrame(34, shortForm),
         sim::KindFrame(34, big), sim::KindFrame(19, {1, 2}), sim::KindFrame(19, U32Bytes(191)),
         sim::KindFrame(28, U32Bytes(281)), sim::EndFrame()},
        {{3, 0}});
    const std::vector<Event> got = m_rec.Events();
    // Ten frames before the end frame, less the four short ones.
    ASSERT_EQ(6u, got.size());
    EXPECT_EQ(sim::Bytes(shortForm.begin(), shortForm.end()), sim::Bytes(got[0].bytes.begin(), got[0].bytes.begin() + 104));
    EXPECT_EQ(sim::Bytes(longForm.begin(), longForm.end()), sim::Bytes(got[1].bytes.begin(), got[1].bytes.begin() + 176));
    EXPECT_EQ(PointOf(shortForm), got[2].bytes);
    EXPECT_EQ(PointOf(big), got[3].bytes);
    // The last byte of the point is filled, so all 680 bytes were copied and not one fewer.
    EXPECT_EQ(0x77, got[3].bytes[751]);
    EXPECT_EQ('c', got[4].cb);
    EXPECT_EQ('p', got[4].how);
    EXPECT_EQ(191u, got[4].marker);
    // The device count of kind 28 has its own callback, which the recorder tags 'n'.
    EXPECT_EQ('n', got[5].cb);
    EXPECT_EQ(281u, got[5].marker);
}

}  // namespace
