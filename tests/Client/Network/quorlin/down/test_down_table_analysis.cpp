// The server-table and command-like analyses as pure functions: crafted
// replies and the reports they give (kind, extra, length, data as the host
// receives it), lying replies, and walks that must end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "down/DownTableAnalysis.h"
#include "tools/sim/SimDownload.h"

namespace {
using sim::Bytes;

// A copy of one report that owns its bytes, so it can still be compared after the report list and
// the scratch buffer are gone.
struct Rep {
    int kind;
    int extra;
    int length;
    Bytes data;            // as delivered (padded records included)
    uintptr_t value = 0;   // the data argument of a by-value report
    // All five fields count, so a record with the right bytes but the wrong extra or length is a
    // mismatch.
    bool operator==(const Rep& o) const {
        return kind == o.kind && extra == o.extra && length == o.length && data == o.data && value == o.value;
    }
};
// Lets a failed comparison print readable reports. It gives the size of the data and not the
// bytes, so two reports that print alike can still differ in content.
std::ostream& operator<<(std::ostream& os, const Rep& r) {
    return os << "{kind " << r.kind << ", extra " << r.extra << ", length " << r.length << ", " << r.data.size()
              << " bytes, value " << r.value << "}";
}

// The defaults describe a host with all callbacks and user values set, in mode 0 and with an empty
// request body. A case changes just the setting it is about.
struct In {
    bool dataCB = true, dataUser = true, extraCB = true, extraUser = true, lengthCB = true;
    int mode = 0;
    Bytes body;
};

// ok false means the reply was refused. ok true with no reports means it was accepted but had
// nothing to tell, and the tests keep the two apart.
struct Out {
    bool ok;
    std::vector<Rep> reps;
};

// Builds the analyser's input from a reply and the host's settings, runs it, and turns its reports
// into Rep values. The input holds pointers into reply and opt.body without copying them, so both
// must outlive the call.
Out Analyse(DownAnalyser fn, const Bytes& reply, const In& opt = In()) {
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    in.dataCB = opt.dataCB;
    in.dataUser = opt.dataUser;
    in.extraCB = opt.extraCB;
    in.extraUser = opt.extraUser;
    in.lengthCB = opt.lengthCB;
    in.mode = opt.mode;
    in.body = opt.body.data();
    in.bodyLength = opt.body.size();
    CDownReports reports;
    Out o;
    o.ok = fn(in, &reports);
    std::vector<uint8_t> scratch;
    for (const DownReport& r : reports.List()) {
        Rep rep{r.kind, r.extra, r.length, Bytes(), 0};
        if (r.byValue) {
            // In a by-value report the pointer is itself the number: the value 77 arrives as
            // address 77 and must not be followed.
            rep.value = reinterpret_cast<uintptr_t>(r.data);
        } else {
            // Scratch gives DownReportData room to build data that does not lie ready in the
            // reply, such as a padded record. The buffer is shared by all reports of the loop, so
            // the bytes are copied out before the next turn.
            const uint8_t* p = static_cast<const uint8_t*>(DownReportData(r, &scratch));
            // Some reports give length 0 although they carry a record, as the offline files do
            // with 256 bytes. The report's own size is used then, so the content is still
            // compared.
            const size_t n = r.length > 0 ? static_cast<size_t>(r.length) : r.size;
            // A report without data, such as a plain confirmation, leaves the bytes empty.
            if (p) rep.data.assign(p, p + n);
        }
        o.reps.push_back(rep);
    }
    return o;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// There is no range check: from + n must not exceed the size of b.
Bytes Sub(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }
Bytes U32(uint32_t v) {
    Bytes b;
    sim::PutU32(b, v);
    return b;
}
// The record is taken by value, so the caller's copy keeps its size. A target below that size
// would cut the record instead.
Bytes Padded(Bytes b, size_t to) {
    b.resize(to, 0);
    return b;
}
// The common report, whose length equals its data size. An extra of -1 is what a report without an
// extra value carries.
Rep R(int kind, const Bytes& data, int extra = -1) { return Rep{kind, extra, static_cast<int>(data.size()), data, 0}; }

// The reports in want are compared in order, so their sequence is part of what a case demands.
struct Case {
    const char* name;
    DownAnalyser fn;
    Bytes reply;
    In in;
    std::vector<Rep> want;
};

In Mode(int mode) {
    In in;
    in.mode = mode;
    return in;
}
In Body(const Bytes& body) {
    In in;
    in.body = body;
    return in;
}

// Two tests use this table. The first expects ok for each reply, so a reply that must be refused
// belongs in the list of bad replies further down. The second cuts the same replies short, so a
// new case is also tried at its shorter lengths, up to that test's size limit.
std::vector<Case> Cases() {
    std::vector<Case> c;
    {  // Older oil-resistance form: padded to 1068 with four zeros.
        // The number and fill arguments of TaggedRecord vary between records, here and below, so
        // that swapped or repeated records don't compare equal.
        const Bytes rec = sim::TaggedRecord(kDownOilOldSize, 5, 0x61);
        c.push_back({"oil old form", AnalyOilResistance, Cat({U32(1), rec}), In(), {R(1, Padded(rec, 1068))}});
        const Bytes a = sim::TaggedRecord(1068, 1, 0x62), b = sim::TaggedRecord(1068, 2, 0x63);
        c.push_back({"oil records", AnalyOilResistance, sim::CountedBody({a, b}), In(), {R(1, a), R(1, b)}});
    }
    {  // Online: a 160-byte record, then 300-byte items padded to 352; a 400-byte one in place.
        const Bytes rec = sim::TaggedRecord(160, 9, 0x71);
        const Bytes i1 = sim::TaggedRecord(300, 1, 0x72), i2 = sim::TaggedRecord(300, 2, 0x73);
        // The last argument is the item size in the reply, by which the walk must step. The host
        // gets 352 bytes whatever that size is: a 300-byte item gains 52 zeros.
        c.push_back({"online short items", AnalyUserOnline, sim::OnlineBody({rec}, {i1, i2}, 300), In(),
                     {R(1, rec), Rep{9, -1, 352, Padded(i1, 352)}, Rep{9, -1, 352, Padded(i2, 352)}}});
        const Bytes big = sim::TaggedRecord(400, 3, 0x74);
        // The larger item is not refused; its first 352 bytes are reported and the other 48 are
        // left out.
        c.push_back({"online long item", AnalyUserOnline, sim::OnlineBody({}, {big}, 400), In(),
                     {Rep{9, -1, 352, Sub(big, 0, 352)}}});
        // Two bytes can't hold the leading count. That is accepted with no report, not refused.
        c.push_back({"online under 4 bytes", AnalyUserOnline, Bytes{1, 0}, In(), {}});
    }
    {
        // The same five bytes go through three analyses, so the kinds 3, 1 and 11 are all that
        // sets the results apart. With an empty reply AnalyWhole still sends one empty report,
        // while AnalyWholeIfAny sends none.
        const Bytes reply = {1, 2, 3, 4, 5};
        c.push_back({"transparent", AnalyTransparent, reply, In(), {R(3, reply)}});
        c.push_back({"whole", AnalyWhole, reply, In(), {R(1, reply)}});
        c.push_back({"whole empty", AnalyWhole, Bytes(), In(), {R(1, Bytes())}});
        c.push_back({"whole if any, empty", AnalyWholeIfAny, Bytes(), In(), {}});
        c.push_back({"whole text", AnalyWholeText, reply, In(), {R(11, reply)}});
    }
    // The first word is the value, and the word after it is not reported. Length 4 describes the
    // number although no bytes are delivered.
    c.push_back({"added value 77", AnalyAddedValue, Cat({U32(77), U32(1)}), In(), {Rep{1, -1, 4, Bytes(), 77}}});
    c.push_back({"added value short", AnalyAddedValue, Bytes{77, 0, 0}, In(), {}});
    // The reply's content plays no part: the report has no data and length 0.
    c.push_back({"confirm", AnalyConfirm, Bytes{9}, In(), {Rep{1, -1, 0, Bytes(), 0}}});
    {
        In noUser;
        // A missing user value suppresses the report although the data callback is set, and the
        // analysis still counts as successful.
        noUser.dataUser = false;
        c.push_back({"set plans", AnalySetSnapshotPlans, Bytes(), In(), {Rep{1, -1, 0, Bytes(), 0}}});
        c.push_back({"set plans without user value", AnalySetSnapshotPlans, Bytes(), noUser, {}});
    }
    {  // The four arm-shield lists; the first alone when nothing follows.
        // The empty third list adds no report and does not shift the fourth, whose items keep kind
        // 15.
        const Bytes reply = sim::ArmShieldBody({{11, 12}, {13}, {}, {15, 16}});
        c.push_back({"arm shield four lists", AnalyArmShield, reply, In(),
                     {R(1, U32(11)), R(1, U32(12)), R(13, U32(13)), R(15, U32(15)), R(15, U32(16))}});
        // A reply that stops after the first list is complete, so lists that are absent are no
        // error.
        c.push_back({"arm shield first list", AnalyArmShield, sim::ArmShieldBody({{7}}), In(), {R(1, U32(7))}});
    }
    {  // User configuration, sections 0 to 8.
        std::vector<Bytes> s;
        // The fixed sizes of sections 0 to 5, in bit order.
        const size_t sizes[] = {4, 1028, 144, 552, 4, 28};
        for (int i = 0; i < 6; ++i) s.push_back(sim::TaggedRecord(sizes[i], 100 + i, static_cast<uint8_t>(0x80 + i)));
        // Section 6 starts with its own count: two entries of 284 bytes make the 568. It is
        // reported as one block of 572 bytes with the count included.
        const Bytes list = Cat({U32(2), sim::TaggedRecord(568, 6, 0x86)});
        const std::vector<Bytes> all = {s[0], s[1], s[2], s[3], s[4], s[5], list, sim::TextSection("north"),
                                        sim::TextSection("ab")};
        // 0x1ff sets bits 0 to 8, one for each of the nine sections, which follow in bit order.
        const Bytes reply = sim::UserConfigBody(0x1ff, all);
        std::vector<Rep> want;
        // The kind is 1 for all sections, so the host tells them apart by extra, which is the bit
        // number.
        for (int i = 0; i < 6; ++i) want.push_back(R(1, s[i], i));
        want.push_back(R(1, list, 6));
        // Texts are reported without what precedes them in the section: the length is 5 for north
        // and 2 for ab.
        want.push_back(Rep{1, 7, 5, Bytes{'n', 'o', 'r', 't', 'h'}});
        want.push_back(Rep{1, 8, 2, Bytes{'a', 'b'}});
        c.push_back({"user configuration 0-8", AnalyUserConfig, reply, In(), want});
        // The section number travels through the extra callback, and without that callback's user
        // value nothing is reported.
        In noUser;
        noUser.extraUser = false;
        c.push_back({"user configuration without user value", AnalyUserConfig, reply, noUser, {}});
        // Bit 5 that does not fit is skipped; a text of length 0 ends the walk.
        c.push_back({"user configuration bit 5 short", AnalyUserConfig,
                     sim::UserConfigBody(0x21, {s[0], Bytes(10, 1)}), In(), {R(1, s[0], 0)}});
        // 0x180 sets bits 7 and 8. The empty text of bit 7 stops the walk, so the x of bit 8 is
        // not reported.
        c.push_back({"user configuration empty text", AnalyUserConfig,
                     sim::UserConfigBody(0x180, {sim::TextSection(""), sim::TextSection("x")}), In(), {}});
    }
    {  // Markers and lines, plain and zipped.
        const Bytes m1 = sim::TaggedRecord(672, 1, 0x41), m2 = sim::TaggedRecord(672, 2, 0x42);
        const Bytes l1 = sim::TaggedRecord(kDownMapLineSize, 3, 0x43);
        // Both forms of the reply share this expectation, so unpacking must give the same records
        // in the same order as the plain body.
        const std::vector<Rep> want = {R(4, m1), R(4, m2), R(5, l1)};
        c.push_back({"map plain", AnalyMapTab, sim::MapTabBody({m1, m2}, {l1}), In(), want});
        c.push_back({"map zipped", AnalyMapTab, sim::MapTabZipped({m1, m2}, {l1}), In(), want});
        // Map-format items; the cut third item ends the walk.
        const Bytes i1 = sim::MapFormatItem("a", "bc", ""), i2 = sim::MapFormatItem("", "", "xyz");
        const Bytes cut = Sub(sim::MapFormatItem("long", "er", "text"), 0, 20);
        c.push_back({"map format items", AnalyMapTab, Cat({i1, i2, cut}), Mode(1), {R(10, i1), R(10, i2)}});
        // Twelve zero bytes form an item with nothing in it and end the walk before i2. Partly
        // empty items don't: i2 has two empty texts and is reported in the case above.
        c.push_back({"map format empty item", AnalyMapTab, Cat({i1, Bytes(12, 0), i2}), Mode(1), {R(10, i1)}});
    }
    // Reminders of types 1 to 4: records of the type's size, the block, items.
    for (uint32_t type = 1; type <= 4; ++type) {
        // The size comes from the same helper the download code provides, so these cases check
        // order and extra values and not the sizes themselves.
        const size_t size = DownRemindRecordSize(type);
        const Bytes a = sim::TaggedRecord(size, 1, 0x51), b = sim::TaggedRecord(size, 2, 0x52);
        const Bytes block = sim::TaggedRecord(16, 7, 0x53);
        const Bytes i1 = sim::RemindItem(6, 4, 0x54), i2 = sim::RemindItem(20, 0, 0x55);
        // The reminder type is read from the 24-byte request, not from the reply, so the case has
        // to supply a body. For type 3 the extras are 3 and 3 for the records, 0 for the block,
        // and 103 and 103 for the items.
        Bytes body = U32(type);
        body.resize(24, 0);
        c.push_back({"reminders", AnalyReminders, sim::RemindBody({a, b}, block, {i1, i2}), Body(body),
                     {R(1, a, type), R(1, b, type), R(1, block, 0), R(1, i1, 100 + type), R(1, i2, 100 + type)}});
    }
    {  // An item of length 0 ends the reminder walk.
        Bytes body = U32(2);
        body.resize(24, 0);
        // The item after the eight zero bytes is a good one. Its absence from the reports shows
        // that the walk stopped and did not skip ahead.
        const Bytes block(16, 3), i1 = sim::RemindItem(8, 0, 1);
        c.push_back({"reminder zero item", AnalyReminders, sim::RemindBody({}, block, {i1, Bytes(8, 0), i1}),
                     Body(body), {R(1, block, 0), R(1, i1, 102)}});
    }
    {  // Batch data: bits 0 and 2 and 31; list 2 is not read.
        // One record size for each list. The size 8 goes unused here because bit 1 is not set.
        const uint16_t sizes[3] = {72, 8, 16};
        std::vector<Bytes> lists[3];
        lists[0] = {sim::TaggedRecord(72, 1, 0x91), sim::TaggedRecord(72, 2, 0x92)};
        lists[2] = {sim::TaggedRecord(16, 3, 0x93)};
        const Bytes it1 = sim::BatchItem(20, 4, 0x94), it2 = sim::BatchItem(16, 0, 0x95);
        // 0x80000005 has bits 0, 2 and 31 set. A list's kind is 10001 plus its bit number, so bit
        // 2 gives 10003, and the items announced by bit 31 have kind 10004. The 16 zero bytes end
        // the item walk, so the last it1 is not reported.
        const Bytes reply = sim::BatchBody(0x80000005u, sizes, lists, {it1, it2, Bytes(16, 0), it1});
        c.push_back({"batch per flag bit", AnalyBatchData, reply, In(),
                     {R(10001, lists[0][0]), R(10001, lists[0][1]), R(10003, lists[2][0]), R(10004, it1),
                      R(10004, it2)}});
        // Batch reports need the length callback; without it the reply is accepted but nothing is
        // sent.
        In noLength;
        noLength.lengthCB = false;
        c.push_back({"batch without length callback", AnalyBatchData, reply, noLength, {}});
    }
    {  // JT/T 809 link: 512-byte records, reported with length 160; the partial tail is ignored.
        // The walk steps by 512 bytes but reports the first 160 of each record. These 1324 bytes
        // hold two whole records, and the remaining 300 are too few for a third.
        const Bytes a = sim::TaggedRecord(512, 1, 0xa1), b = sim::TaggedRecord(512, 2, 0xa2);
        c.push_back({"809 records", AnalyLinkStatus, Cat({a, b, Bytes(300, 0xa3)}), In(),
                     {R(1, Sub(a, 0, 160)), R(1, Sub(b, 0, 160))}});
    }
    {
        const Bytes u1 = sim::TaggedRecord(68, 1, 0xb1), u2 = sim::TaggedRecord(68, 2, 0xb2);
        const Bytes co = sim::GroupRecord("company");
        // The second argument is the header size: 20 bytes here and 8 for the device addresses,
        // against 4 where it is left out. Records read from a wrong offset would not match.
        c.push_back({"sub-users", AnalySubUsers, sim::CountedBody({u1, u2}, 20), In(), {R(1, u1), R(1, u2)}});
        // Two counts, one user and one company, open a 20-byte header padded with zeros. The user
        // records come before the company records.
        Bytes ex = U32(1);
        sim::PutU32(ex, 1);
        ex.resize(20, 0);
        ex = Cat({ex, u1, co});
        c.push_back({"users and companies", AnalyUsersEx, ex, In(), {R(7, u1), R(8, co)}});
        c.push_back({"device addresses", AnalyDevIP, sim::CountedBody({u1}, 8), In(), {R(1, u1)}});
    }
    {
        const Bytes f = sim::TaggedRecord(604, 1, 0xc1), p = sim::TaggedRecord(156, 2, 0xc2);
        const Bytes d = sim::TaggedRecord(1088, 3, 0xc3), o = sim::TaggedRecord(256, 4, 0xc4);
        c.push_back({"fences", AnalyFences, sim::CountedBody({f}), In(), {R(1, f)}});
        c.push_back({"snapshot plans", AnalySnapshotPlans, sim::CountedBody({p, p}), In(), {R(1, p), R(1, p)}});
        c.push_back({"driving status records", AnalyDriveStatus, sim::CountedBody({d}), In(), {R(1, d)}});
        // A count of 0 followed by more bytes means text: the rest goes out as kind 11 without the
        // count.
        c.push_back({"driving status text", AnalyDriveStatus, Cat({U32(0), Bytes{'o', 'k'}}), In(),
                     {R(11, Bytes{'o', 'k'})}});
        // The report gives length 0 while its data is the whole 256-byte record, so the Rep is
        // written out instead of built with R.
        c.push_back({"offline files", AnalyOflFiles, sim::CountedBody({o}), In(), {Rep{1, -1, 0, o}}});
        In noData;
        noData.dataCB = false;
        c.push_back({"offline files without data callback", AnalyOflFiles, sim::CountedBody({o}), noData, {}});
    }
    return c;
}
}  // namespace

TEST(DownTableAnalysis, CraftedRepliesGiveTheirReports) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Out o = Analyse(c.fn, c.reply, c.in);
        // Checked on its own because some cases expect no reports, and a refused reply would look
        // the same by its reports alone.
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.reps, c.want);
    }
}

// Counts, record arrays and fixed sections past the end refuse the whole
// reply: nothing is reported.
TEST(DownTableAnalysis, CountsPastTheEndRefuseTheReply) {
    const Bytes rec156 = sim::TaggedRecord(156, 1, 1);
    Bytes remindBody = U32(1);
    remindBody.resize(24, 0);
    // The replies fall short by as little as one byte: 603 of 604 for a fence, 1087 of 1088 for a
    // driving status. The huge arm-shield count tests the multiplication: 0x40000001 items of 4
    // bytes wrap to 4 in 32 bits, which would pass a careless check against the length.
    struct Bad {
        const char* name;
        DownAnalyser fn;
        Bytes reply;
        In in;
    } bad[] = {
        {"plans count", AnalySnapshotPlans, Cat({U32(3), rec156, rec156}), In()},
        {"oil count", AnalyOilResistance, Cat({U32(2), Bytes(1068, 0)}), In()},
        {"arm shield list 3", AnalyArmShield, Cat({sim::ArmShieldBody({{1}, {2}}), U32(9)}), In()},
        {"arm shield huge count", AnalyArmShield, U32(0x40000001u), In()},
        {"map counts", AnalyMapTab, Cat({U32(1), U32(0), U32(0), Bytes(600, 0)}), In()},
        {"map zip without Marker", AnalyMapTab, sim::MapTabZipped({Bytes(672, 1)}, {}, "Device"), In()},
        {"map zip corrupt", AnalyMapTab, sim::MapTabZipped({Bytes(672, 1)}, {}, "Marker", true), In()},
        {"user configuration bit 1", AnalyUserConfig, sim::UserConfigBody(0x3, {Bytes(4, 0), Bytes(1000, 0)}), In()},
        {"user configuration list", AnalyUserConfig, sim::UserConfigBody(0x40, {U32(3), Bytes(284, 0)}), In()},
        {"reminder records", AnalyReminders, Cat({U32(2), Bytes(300 + 16, 0)}), Body(remindBody)},
        {"reminder block", AnalyReminders, Cat({U32(0), Bytes(15, 0)}), Body(remindBody)},
        {"online records", AnalyUserOnline, Cat({U32(2), Bytes(200, 0)}), In()},
        {"batch records", AnalyBatchData, [] {
             const uint16_t sizes[3] = {72, 8, 16};
             std::vector<Bytes> lists[3];
             lists[1] = {Bytes(8, 1), Bytes(8, 2)};
             // Flag value 2 is bit 1, so list 1 with its 8-byte records is the one read. Dropping
             // the last byte leaves the second record incomplete.
             Bytes b = sim::BatchBody(2, sizes, lists, {});
             b.resize(b.size() - 1);
             return b;
         }(), In()},
        {"users and companies", AnalyUsersEx, Cat({U32(1), U32(1), Bytes(12 + 68 + 100, 0)}), In()},
        {"sub-users", AnalySubUsers, Cat({U32(1), Bytes(16 + 67, 0)}), In()},
        {"device addresses", AnalyDevIP, Cat({U32(1), Bytes(4 + 67, 0)}), In()},
        {"fences", AnalyFences, Cat({U32(1), Bytes(603, 0)}), In()},
        {"driving status", AnalyDriveStatus, Cat({U32(1), Bytes(1087, 0)}), In()},
        {"offline files", AnalyOflFiles, Cat({U32(1), Bytes(255, 0)}), In()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const Out o = Analyse(b.fn, b.reply, b.in);
        EXPECT_FALSE(o.ok);
        // Good records ahead of the bad count must not get out either: the arm-shield reply has
        // two complete lists before the count of 9 that nothing follows.
        EXPECT_TRUE(o.reps.empty());
    }
}

// Every crafted reply cut at every length, and filled with zeros or 0xff
// words: each analysis stays within the reply (each run on a copy of
// exactly that size, so ASan sees any over-read) and ends.
TEST(DownTableAnalysis, TruncatedAndHostileRepliesStayWithinTheReply) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.reply.size() > 5000) continue;  // the map line: its cuts are covered by the counts
        // Starts with the empty reply and stops one byte short of the full one, which the first
        // test covers.
        for (size_t n = 0; n < c.reply.size(); ++n) {
            const Bytes cut(c.reply.begin(), c.reply.begin() + n);
            const Out o = Analyse(c.fn, cut, c.in);
            // A cut reply may still be accepted, since several walks simply end at an incomplete
            // item. What must hold is that a refusal comes without reports.
            if (!o.ok) {
                EXPECT_TRUE(o.reps.empty());
            }
        }
    }
    // This list is kept by hand: a new analysis must be added here to be run on the filled
    // replies.
    const DownAnalyser all[] = {AnalyArmShield, AnalyMapTab,      AnalyAddedValue, AnalyUserConfig,    AnalyTransparent,
                                AnalySubUsers,  AnalyUsersEx,     AnalyOilResistance, AnalyConfirm,    AnalySnapshotPlans,
                                AnalySetSnapshotPlans, AnalyDevIP, AnalyFences,   AnalyOflFiles,      AnalyWholeIfAny,
                                AnalyWhole,     AnalyDriveStatus, AnalyReminders,  AnalyUserOnline,    AnalyBatchData,
                                AnalyLinkStatus, AnalyWholeText};
    // As 32-bit words the fills read as 0, 0xffffffff and 0x01010101: no records, the largest
    // count, and a large count without the top bit.
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xff}, uint8_t{1}}) {
        for (size_t n : {size_t{0}, size_t{3}, size_t{12}, size_t{131}, size_t{132}, size_t{200}, size_t{700}}) {
            for (int mode : {0, 1}) {
                In in = Mode(mode);
                // With the same fill the request's type becomes 0, 0xffffffff or 0x01010101, none
                // of which is a reminder type from 1 to 4.
                in.body = Bytes(24, fill);
                for (DownAnalyser fn : all) {
                    const Out o = Analyse(fn, Bytes(n, fill), in);
                    if (!o.ok) {
                        EXPECT_TRUE(o.reps.empty());
                    }
                    // A report should use up at least one byte of the reply, and the extra one
                    // allows for analyses that report once on an empty reply. A walk that reports
                    // without advancing would break this bound.
                    EXPECT_LE(o.reps.size(), n + 1);
                }
            }
        }
    }
}

// Online items: s = 0 ends the walk whatever m says; an item that runs
// past the end ends it with the items before it reported.
TEST(DownTableAnalysis, OnlineWalkEndsAtEmptyOrCutItems) {
    Bytes zero = sim::OnlineBody({}, {}, 0);
    // Byte 4 belongs to the item count m. With size 0 the position would not advance, so trusting
    // m alone would repeat the same spot.
    zero[4] = 0xff;  // m huge, s 0
    // The 40 bytes behind the header give a faulty walk something to report; without them it could
    // pass for lack of data.
    zero.resize(zero.size() + 40, 7);
    Out o = Analyse(AnalyUserOnline, zero);
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.reps.empty());

    const Bytes item = sim::TaggedRecord(100, 1, 2);
    Bytes cut = sim::OnlineBody({}, {item, item}, 100);
    // Five items are announced, but the walk has 250 bytes: items at 0 and 100 fit, while the
    // third would need to reach 300.
    cut[4] = 5;  // m 5, two whole items and a cut third
    cut.insert(cut.end(), 50, 3);
    o = Analyse(AnalyUserOnline, cut);
    EXPECT_TRUE(o.ok);
    // Stops the test if the count is wrong, as the next line reads the second element.
    ASSERT_EQ(o.reps.size(), 2u);
    EXPECT_EQ(o.reps[1].data, Padded(item, 352));
}
