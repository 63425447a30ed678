// The reply analyses as pure functions: what each form reports, and that a
// reply lying about its size reports nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "down/DownAnalysis.h"
#include "tools/sim/SimDownload.h"

namespace {
using sim::Bytes;

// Holds copies, so a test can look at the reports after the analyser's output object is gone.
// Index i in the three vectors describes the same report.
struct Got {
    bool ok = false;
    std::vector<int> kinds;
    std::vector<int> lengths;
    std::vector<Bytes> data;  // copies of the reported bytes (length, or sizeOf when 0)
};

// Runs one analyser with the data callback always on; lengthCB, mode and the request body select
// the form under test. Reports are copied whatever the analyser returned, so a test can also see
// that a refused reply left none behind.
Got Analyse(DownAnalyser fn, const Bytes& reply, bool lengthCB = false, int mode = 0, const Bytes& body = Bytes(),
        size_t recordSize = 0) {
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    in.dataCB = true;
    in.lengthCB = lengthCB;
    in.mode = mode;
    in.body = body.data();
    in.bodyLength = body.size();
    CDownReports out;
    Got g;
    g.ok = fn(in, &out);
    for (const DownReport& r : out.List()) {
        g.kinds.push_back(r.kind);
        g.lengths.push_back(r.length);
        // Length 0 means the report does not carry its record's size. With the default recordSize
        // of 0 the copy is then empty, and only kinds and lengths are worth checking.
        const size_t n = r.length ? static_cast<size_t>(r.length) : recordSize;
        g.data.emplace_back(r.data, r.data + n);
    }
    return g;
}

// Request side of a state query: the count, a second word, then 32 zero bytes per device. Two
// devices give 8 + 64 = 72 bytes. The analyser needs the count because short-form replies do not
// carry one.
Bytes StateRequestBody(uint32_t count) {
    Bytes b;
    sim::PutU32(b, count);
    sim::PutU32(b, 2);
    b.resize(8 + 32 * count, 0);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

TEST(DownAnalysis, AppInfoIsOneRecordOf324Bytes) {
    // The ten extra bytes behind the record must be neither reported nor counted in its length.
    const Bytes reply = Cat({sim::AppInfoRecord(), Bytes(10, 0xee)});
    Got g = Analyse(AnalyAppInfo, reply);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.kinds, std::vector<int>{1});
    EXPECT_EQ(g.lengths, std::vector<int>{324});
    EXPECT_EQ(g.data[0], sim::AppInfoRecord());
}

TEST(DownAnalysis, OlderDeviceListGivesGroupsThenVehiclesWithLengthZero) {
    const Bytes reply = sim::DevListExBody({sim::GroupRecord("g1"), sim::GroupRecord("g2")}, {sim::VehicleRecord("v1")});
    // Calls the analyser directly instead of through Analyse, because the pointers themselves are
    // compared below.
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    CDownReports out;
    ASSERT_TRUE(AnalyDevListEx(in, &out));
    ASSERT_EQ(out.List().size(), 3u);
    EXPECT_EQ(out.List()[0].kind, 1);
    EXPECT_EQ(out.List()[1].kind, 1);
    EXPECT_EQ(out.List()[2].kind, 0);
    for (const DownReport& r : out.List()) EXPECT_EQ(r.length, 0);
    // Reports point into the reply rather than at copies, so the reply must outlive them. Behind 8
    // bytes of counts come groups of 104 bytes each, which puts the second group at 112 and the
    // first vehicle at 216.
    EXPECT_EQ(out.List()[1].data, reply.data() + 8 + 104);
    EXPECT_EQ(out.List()[2].data, reply.data() + 8 + 208);
}

TEST(DownAnalysis, JT808ListFormsFollowTheCallbacksAndTheMode) {
    const Bytes tail = {9, 8, 7};
    const Bytes reply = sim::DevListJT808Body({sim::GroupRecord("g")}, {sim::VehicleRecord("v")},
                                              {sim::RelationRecord("v", "d"), sim::RelationRecord("v", "e")}, tail);
    // Records, in order, with their trace kinds.
    Got g = Analyse(AnalyDevListJT808, reply, false, 0, Bytes(), 0);
    ASSERT_TRUE(g.ok);
    // Groups are kind 1, vehicles kind 0 and relations kind 4, in the order the reply stores them.
    EXPECT_EQ(g.kinds, (std::vector<int>{1, 0, 4, 4}));
    EXPECT_EQ(g.lengths, (std::vector<int>{0, 0, 0, 0}));
    // Length callback: the reply, then what lies behind the counted part.
    g = Analyse(AnalyDevListJT808, reply, true);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.kinds, (std::vector<int>{5, 6}));
    EXPECT_EQ(g.data[0], reply);
    EXPECT_EQ(g.data[1], tail);
    // String mode: the whole reply as kind 7, whatever it holds.
    const Bytes junk = {1, 2, 3};
    // Three bytes are too few for the 12 bytes of counts, yet mode 3 accepts them since it doesn't
    // parse the reply.
    g = Analyse(AnalyDevListJT808, junk, true, 3);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.kinds, std::vector<int>{7});
    EXPECT_EQ(g.data[0], junk);
    // 12 zero bytes: nothing, or one kind 5 of 12 bytes.
    EXPECT_TRUE(Analyse(AnalyDevListJT808, Bytes(12, 0)).kinds.empty());
    // Three zero counts with nothing behind them are a valid empty list, not an error. No kind 6
    // follows, as there is no tail.
    g = Analyse(AnalyDevListJT808, Bytes(12, 0), true);
    EXPECT_EQ(g.kinds, std::vector<int>{5});
    EXPECT_EQ(g.lengths, std::vector<int>{12});
}

TEST(DownAnalysis, ZippedJT808ListGivesTheEntrysRecordsByTheSubHeadersCounts) {
    const Bytes g1 = sim::GroupRecord("zg"), v1 = sim::VehicleRecord("zv1"), v2 = sim::VehicleRecord("zv2");
    const Bytes r1 = sim::RelationRecord("zv1", "zd");
    sim::ZippedListOptions o;
    o.subHeaderLength = 24;  // a longer sub-header is skipped as a whole
    const Bytes reply = sim::DevListJT808Zipped({g1}, {v1, v2}, {r1}, o);
    Got g = Analyse(AnalyDevListJT808, reply, false, 0, Bytes(), 0);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.kinds, (std::vector<int>{1, 0, 0, 4}));
    // With the length callback: the rebuilt list (counts + records).
    g = Analyse(AnalyDevListJT808, reply, true);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.kinds, std::vector<int>{5});
    // The rebuilt list must match, byte for byte, what an unzipped reply with the same records
    // would hold, so a length callback sees one layout for both.
    EXPECT_EQ(g.data[0], sim::DevListJT808Body({g1}, {v1, v2}, {r1}));
}

TEST(DownAnalysis, StateFormsByLengthAndCallbacks) {
    const Bytes a = sim::StateRecordLong("DEV-A"), b = sim::StateRecordLong("DEV-B");
    // 4 + 181 x 2: two long records and two built ones.
    Bytes reply = sim::StateLongBody({a, b}, {0x01020304u, 0x0a0b0c0du}, true);
    ASSERT_EQ(reply.size(), 4u + 181 * 2);
    Got g = Analyse(AnalyDevStatus, reply);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.kinds, (std::vector<int>{1, 1, 12, 12}));
    EXPECT_EQ(g.lengths, (std::vector<int>{176, 176, 104, 104}));
    EXPECT_EQ(g.data[0], a);
    EXPECT_EQ(g.data[1], b);
    // Expected built record: the first 32 bytes of the long record, then the value in
    // little-endian order, so 0x0a0b0c0d becomes 0d 0c 0b 0a, then zeros up to 104.
    Bytes built(104, 0);
    std::memcpy(built.data(), b.data(), 32);
    const uint8_t value[4] = {0x0d, 0x0c, 0x0b, 0x0a};
    std::memcpy(built.data() + 32, value, 4);
    // Index 3 is the second built record, which must pair device B with the second value, not the
    // first.
    EXPECT_EQ(g.data[3], built);
    // 4 + 177 x 2: the long records only.
    reply = sim::StateLongBody({a, b}, {}, false);
    ASSERT_EQ(reply.size(), 4u + 177 * 2);
    g = Analyse(AnalyDevStatus, reply);
    EXPECT_EQ(g.kinds, (std::vector<int>{1, 1}));
    // Not the long form: the length callback gets the reply once ...
    const Bytes shortReply = Cat({sim::StateRecordShort("S1", 5), sim::StateRecordShort("S2", 6)});
    g = Analyse(AnalyDevStatus, shortReply, true, 0, StateRequestBody(2));
    EXPECT_EQ(g.kinds, std::vector<int>{1});
    EXPECT_EQ(g.data[0], shortReply);
    // ... else the short records the request counted.
    g = Analyse(AnalyDevStatus, shortReply, false, 0, StateRequestBody(2));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.kinds, (std::vector<int>{1, 1}));
    EXPECT_EQ(g.data[1], sim::StateRecordShort("S2", 6));
}

TEST(DownAnalysis, PttDataIsTheReplyAndItsTail) {
    const Bytes tail(30, 0x5a);
    const Bytes reply = sim::DevListJT808Body({sim::GroupRecord("p")}, {}, {}, tail);
    Got g = Analyse(AnalyPttData, reply, true);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.kinds, (std::vector<int>{5, 6}));
    EXPECT_EQ(g.data[1], tail);
    // Nothing behind the counted part: kind 5 alone.
    g = Analyse(AnalyPttData, sim::DevListJT808Body({sim::GroupRecord("p")}, {}, {}), true);
    EXPECT_EQ(g.kinds, std::vector<int>{5});
}

// Replies that lie about their size: refused, nothing reported.
TEST(DownAnalysis, LyingRepliesReportNothing) {
    const Bytes grp = sim::GroupRecord("g"), veh = sim::VehicleRecord("v"), rel = sim::RelationRecord("v", "d");
    Bytes exPast = sim::DevListExBody({grp}, {veh});
    // One byte less than the counts promise, so the last record no longer fits whole.
    exPast.resize(exPast.size() - 1);
    Bytes jtPast = sim::DevListJT808Body({grp}, {veh}, {rel});
    jtPast.resize(jtPast.size() - 1);
    Bytes huge = sim::DevListJT808Body({grp}, {}, {});
    // In 32-bit arithmetic this count times the record size would wrap round to minus one record,
    // and the total would seem to fit the reply. The check has to hold without that wrap.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xff;  // 2^32 - 1 vehicles
    sim::ZippedListOptions missing;
    missing.entryName = "Other";
    sim::ZippedListOptions corrupt;
    corrupt.corruptZip = true;
    sim::ZippedListOptions countsPast;
    countsPast.countOverride[2] = 5;  // five relations announced, one sent
    sim::ZippedListOptions zeroCounts;
    // The zip still holds a group record, so counts of zero contradict it; this must not pass for
    // the valid empty list of 12 zero bytes.
    zeroCounts.countOverride[0] = zeroCounts.countOverride[1] = zeroCounts.countOverride[2] = 0;
    Bytes shortSub = sim::DevListJT808Zipped({grp}, {}, {});
    // L is a little-endian 16-bit value right behind the 12 zero bytes of the counts; 15 is one
    // below the smallest length accepted.
    shortSub[12] = 15;  // L below 16
    shortSub[13] = 0;
    Bytes subPast = sim::DevListJT808Zipped({grp}, {}, {});
    subPast[12] = 0xff;  // L past the reply
    subPast[13] = 0xff;
    Bytes pttPast = sim::DevListJT808Body({grp}, {}, {});
    // Announces two groups where one was sent.
    pttPast[0] = 2;
    const Bytes oneShort = sim::StateRecordShort("S1");

    struct Case {
        const char* what;
        DownAnalyser fn;
        Bytes reply;
        bool lengthCB;
        Bytes body;
    };
    // Most cases leave the request body empty. The last one needs it, since only the request tells
    // that two states were due when one came.
    const Case cases[] = {
        {"app info short", AnalyAppInfo, Bytes(323, 1), false, {}},
        {"ex without counts", AnalyDevListEx, Bytes(7, 0), false, {}},
        {"ex counts past the end", AnalyDevListEx, exPast, false, {}},
        {"808 without counts", AnalyDevListJT808, Bytes(11, 0), false, {}},
        {"808 counts past the end", AnalyDevListJT808, jtPast, false, {}},
        {"808 counts past the end, length form", AnalyDevListJT808, jtPast, true, {}},
        {"808 count near 2^32", AnalyDevListJT808, huge, false, {}},
        {"zipped, no Device entry", AnalyDevListJT808, sim::DevListJT808Zipped({grp}, {}, {}, missing), false, {}},
        {"zipped, entry cannot be unpacked", AnalyDevListJT808, sim::DevListJT808Zipped({grp}, {}, {}, corrupt), false,
         {}},
        {"zipped, counts past the entry", AnalyDevListJT808, sim::DevListJT808Zipped({grp}, {}, {rel}, countsPast),
         false, {}},
        {"zipped, zero counts with an entry", AnalyDevListJT808,
         sim::DevListJT808Zipped({grp}, {}, {}, zeroCounts), false, {}},
        {"zipped, zero counts with an entry, length form", AnalyDevListJT808,
         sim::DevListJT808Zipped({grp}, {}, {}, zeroCounts), true, {}},
        {"zipped, L below 16", AnalyDevListJT808, shortSub, false, {}},
        {"zipped, L past the end", AnalyDevListJT808, subPast, false, {}},
        {"zipped, no room for the length", AnalyDevListJT808, Cat({Bytes(12, 0), Bytes(1, 16)}), false, {}},
        {"ptt without counts", AnalyPttData, Bytes(11, 0), true, {}},
        {"ptt counts past the end", AnalyPttData, pttPast, true, {}},
        {"states fewer than asked", AnalyDevStatus, oneShort, false, StateRequestBody(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Got g = Analyse(c.fn, c.reply, c.lengthCB, 0, c.body);
        EXPECT_FALSE(g.ok);
        // Checked apart from ok: an analyser that reported the records that fit and then failed
        // would pass the check above but not this one.
        EXPECT_TRUE(g.kinds.empty());
    }
}
