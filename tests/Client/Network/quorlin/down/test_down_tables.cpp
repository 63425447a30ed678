// The server-table downloads and the command-like group against the
// simulated directory server: the requests each open and setter make, the
// reports of crafted replies as the host receives them, and the command
// group's single request.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "DownFixture.h"
#include "platform/socket.h"

namespace {
using sim::Bytes;

// The login runs before each test body. The tests count entries in TcpRequests() from zero
// afterwards, so they rely on the login itself leaving nothing in that list.
class DownTables : public DownFixture {
protected:
    void SetUp() override { LoginAt(1); }
};

// Builds one 32-bit field with the simulator's own writer, so expected bodies and crafted replies
// share the encoding that sim::GetU32 reads back.
Bytes U32(uint32_t v) {
    Bytes b;
    sim::PutU32(b, v);
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Gives a fixed-width, zero-padded text field: Text("DEV-1", 40) is five characters and 35 zeros.
// Longer text is cut at the width, and text that fills the width has no terminating zero.
Bytes Text(const std::string& s, size_t width) {
    Bytes b(width, 0);
    std::memcpy(b.data(), s.data(), s.size() < width ? s.size() : width);
    return b;
}
// Packs ids into consecutive 32-byte slots, the layout in which the calls take an id array. Two
// ids make 64 bytes, and the count is passed separately.
Bytes Idnos(std::initializer_list<const char*> ids) {
    Bytes out;
    for (const char* id : ids) {
        const Bytes f = Text(id, 32);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}
// Only a view into the vector, so the Bytes object must stay alive and unresized while the pointer
// is in use.
const char* Chars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

// One table entry: run performs the whole client side against the given sink, and main, sub and
// body are what the simulator must then have received.
struct Row {
    const char* name;
    // Opens, sets and starts; the handle.
    std::function<void*(Sink*)> run;
    uint8_t main;
    uint16_t sub;
    Bytes body;
    // Selects the callback whose end report WaitEnds counts. It must match the one that run
    // registers: 'd' for the data callback, 'l' for the length callback. With the wrong letter the
    // wait would miss the end.
    char lastCb = 'd';
};

// Makes the command into a handle it returns.
void* Started(const std::function<int(void**)>& make) {
    // Starts as null so that a failed call leaves null for the caller's ASSERT_NE to catch. The
    // check here is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    void* h = nullptr;
    EXPECT_EQ(make(&h), 0);
    return h;
}
// A list download: opened, the data callback registered, set, started.
std::function<void*(Sink*)> List(std::function<int(void**)> open, std::function<void(void*)> set = nullptr) {
    // Captures by value, because the returned function runs after List has returned and its
    // parameters are gone.
    return [open, set](Sink* sink) {
        void* h = nullptr;
        EXPECT_EQ(open(&h), 0);
        EXPECT_EQ(QUORLIN_SetDataCB(h, &sink->dataUser, &Sink::Data), 0);
        // Setters run between open and start, so their values are in place when the request is
        // made.
        if (set) set(h);
        EXPECT_EQ(QUORLIN_Start(h), 0);
        return h;
    };
}
using CmdFn = std::function<int(void*, FUNDataCB, void**)>;
std::function<void*(Sink*)> Cmd(CmdFn make) {
    // The command is copied into the outer function, which outlives this call. The inner one may
    // capture by reference, as Started calls it at once. No separate start follows: the command
    // call itself sends the request.
    return [make](Sink* sink) {
        return Started([&](void** h) { return make(&sink->dataUser, &Sink::Data, h); });
    };
}
}  // namespace

// Every type's open and setters as the simulator reads the request.
TEST_F(DownTables, EveryTypeSendsItsCodesAndBody) {
    const Bytes ids2 = Idnos({"DEV-1", "DEV-2"});
    const Bytes range = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    // Each buffer gets its own fill byte, so a body built from the wrong argument, or with two
    // fields swapped, fails the comparison. The table's functions capture these buffers by
    // reference, so they must live until the loop below ends.
    const Bytes first16(16, 0xa1), second16(16, 0xb2);
    const Bytes line = sim::TaggedRecord(220672, 5, 0x3c);
    // Array arguments hold whole records back to back, two of 1068 or 1064 bytes here, while plans
    // and fence hold one record each.
    const Bytes oil(2 * 1068, 0x11), oilOld(2 * 1064, 0x12), plans(156, 0x13), fence(604, 0x14);
    const Bytes task(100, 0x15), dload(2 * 688, 0x16);
    const int fenceIds[] = {7, 8}, remindIds[] = {101, 102, 103}, riskIds[] = {5, 6};

    // Five 32-bit values, two 16-byte blocks and an 80-byte text, 132 bytes in all. The text is
    // the first argument after the handle in the setter but the last field in the body.
    Bytes oflBody = Cat({U32(1), U32(2), U32(3), U32(4), U32(5), first16, second16, Text("night", 80)});
    // The first 3 is the value given to the open and the second is the number of ids. With the
    // 16-byte range between them and three ids after, the body is 4 + 16 + 4 + 12 = 36 bytes.
    Bytes remindBody = Cat({U32(3), range, U32(3), U32(101), U32(102), U32(103)});
    // Ten bytes are given and the resize fills the rest with zeros, so the comparison also
    // requires the tail up to 68 bytes to be zero.
    Bytes batchBody = Cat({U32(0x80000007u), Bytes{72, 0, 8, 0, 16, 0}});
    batchBody.resize(68, 0);
    // The call passes the count before the 4 and the 6, but the body carries it after them. The 12
    // bytes are padded to 44, then come 64 bytes of ids and 56 zeros, 164 in total.
    Bytes mulBody = Cat({U32(4), U32(6), U32(2)});
    mulBody.resize(44, 0);
    mulBody = Cat({mulBody, ids2, Bytes(56, 0)});

    std::vector<Row> rows = {
        {"arm shield", List(QUORLIN_DEVOpenArmShieldDown), 6, 3, U32(0)},
        {"map tables", List(QUORLIN_DEVOpenMapTabDown), 6, 21, Bytes{4, 0, 1, 0}},
        {"map format", List(QUORLIN_DEVOpenMapTabDown, [](void* h) { EXPECT_EQ(QUORLIN_DEVSetMapFormat(h, 1), 0); }),
         6, 102, Bytes{4, 0, 1, 0}},
        {"map format off again", List(QUORLIN_DEVOpenMapTabDown, [](void* h) {
             // The last setting wins: after 5 and then 0 the request goes out as 21 again, not as
             // the 102 that a format of 1 gives.
             QUORLIN_DEVSetMapFormat(h, 5);
             QUORLIN_DEVSetMapFormat(h, 0);
         }), 6, 21, Bytes{4, 0, 1, 0}},
        {"user configuration", List(QUORLIN_DEVOpenUserInfoDown, [](void* h) {
             EXPECT_EQ(QUORLIN_DEVSetUserInfoConfigDown(h, 0x1ff), 0);
         }), 6, 49, U32(0x1ff)},
        {"transparent", List(QUORLIN_OpenUserTransparent, [](void* h) {
             // The body is exactly the given length, five bytes, with no terminator or length
             // field added.
             EXPECT_EQ(QUORLIN_SetUserTransData(h, "hello", 5), 0);
         }), 6, 68, Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"sub-users", List([](void** h) { return QUORLIN_USROpenDownUsrList(h, 42, 9); }), 6, 52, U32(42)},
        {"users and companies", List([](void** h) { return QUORLIN_USROpenDownUsrListEx(h, 43, 9); }), 6, 92, U32(43)},
        {"oil resistance", List(QUORLIN_USROpenDevOliResistance), 6, 56, Bytes()},
        {"snapshot plans", List(QUORLIN_USROpenDevSnapshotPlan), 6, 60, Bytes()},
        {"device addresses", [&](Sink* sink) {
             void* h = nullptr;
             // This query does not fit List: it has its own callback setter, and the ids are
             // passed to the start call instead of to a setter. The body has the count, a zero
             // word and then the ids.
             EXPECT_EQ(QUORLIN_DEVOpenGetDevIP(&h), 0);
             EXPECT_EQ(QUORLIN_DEVSetGetDevIPCB(h, &sink->dataUser, &Sink::Data), 0);
             EXPECT_EQ(QUORLIN_DEVStartGetDevIP(h, Chars(ids2), 2), 0);
             return h;
         }, 2, 58, Cat({U32(2), U32(0), ids2})},
        {"fences", List(QUORLIN_USROpenDevFence), 6, 64, Bytes()},
        {"offline files", List(QUORLIN_OFLOpenGetFileInfo, [&](void* h) {
             EXPECT_EQ(QUORLIN_OFLSetGetFileInfo(h, 1, 2, 3, 4, 5), 0);
             EXPECT_EQ(QUORLIN_OFLSetQueryInfo(h, "night", first16.data(), second16.data()), 0);
             EXPECT_EQ(QUORLIN_OFLSetQueryInfo(h, nullptr, nullptr, nullptr), 0);  // leaves the fields
         }), 6, 72, oflBody},
        {"offline tasks", List(QUORLIN_OFLOpenGetDevOflTask, [](void* h) {
             // The id takes 40 bytes here, not the 32-byte slot used in id arrays. With the value
             // and 16 zeros the body is 60 bytes.
             EXPECT_EQ(QUORLIN_OFLSetGetDevTaskInfo(h, "DEV-1", 7), 0);
         }), 6, 74, Cat({Text("DEV-1", 40), U32(7), Bytes(16, 0)})},
        {"driving status", List(QUORLIN_USROpenVehiDirveStatus), 6, 88, Bytes()},
        {"driving status text", List(QUORLIN_USROpenVehiDirveStatus, [](void* h) {
             // The flag shows only in the body's length: four zero bytes when it is set, not a 1,
             // and an empty body when it is not.
             EXPECT_EQ(QUORLIN_USRSetVehiDirveStatusStr(h, 1), 0);
         }), 6, 88, Bytes(4, 0)},
        {"driving status text off", List(QUORLIN_USROpenVehiDirveStatus, [](void* h) {
             QUORLIN_USRSetVehiDirveStatusStr(h, 1);
             QUORLIN_USRSetVehiDirveStatusStr(h, 0);
         }), 6, 88, Bytes()},
        {"reminders", List([&](void** h) { return QUORLIN_RMOpenRemindInfo(h, 3, range.data()); },
                           [&](void* h) { EXPECT_EQ(QUORLIN_RMSetRemindIDs(h, remindIds, 3), 0); }),
         6, 90, remindBody},
        {"online", List([](void** h) { return QUORLIN_CUOpenOnlineStatusQuery(h, "alice", 5); }), 6, 96,
         Cat({Text("alice", 32), U32(5), Bytes(28, 0)})},
        {"809 link", List(QUORLIN_CS809OpenQuery), 2, 106, Bytes()},
        {"driver face", List([](void** h) { return QUORLIN_GetDriverFace(h, 9, "DEV-9"); }), 2, 110,
         Cat({U32(9), Text("DEV-9", 36)})},
        {"alarm names", List([](void** h) { return QUORLIN_OpenGetAlarmCustomName(h, nullptr); }), 6, 110,
         Text("chinese", 64)},
        {"alarm names english", List([](void** h) { return QUORLIN_OpenGetAlarmCustomName(h, "english"); }), 6, 110,
         Text("english", 64)},
        {"risk scores", List([&](void** h) { return QUORLIN_OpenGetVehicleRiskScore(h, riskIds, 2); }), 6, 112,
         Cat({U32(2), Bytes(60, 0), U32(5), U32(6)})},

        {"add map line", Cmd([&](void* u, FUNDataCB f, void** h) { return QUORLIN_CMDAddMapLine(line.data(), u, f, h); }),
         6, 25, line},
        {"add marker", Cmd([](void* u, FUNDataCB f, void** h) {
             // Each string goes out as a 32-bit length and its characters without a terminator. A
             // null string becomes length 0 with nothing after it, so the body is 5 + 6 + 4 = 15
             // bytes.
             return QUORLIN_MCAddMapMarkerByStr("a", "bc", nullptr, u, f, h);
         }), 6, 100, Cat({U32(1), Bytes{'a'}, U32(2), Bytes{'b', 'c'}, U32(0)})},
        {"set oil", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCSetDevOliResistance(oil.data(), 2, u, f, h);
         }), 6, 54, Cat({U32(2), oil})},
        {"set oil older", Cmd([&](void* u, FUNDataCB f, void** h) {
             // Same codes as the newer form, with the 1064-byte records sent as they are and not
             // widened. The body is 4 + 2128 = 2132 bytes against 2140 for the newer one.
             return QUORLIN_MCSetDevOliResistanceOld(oilOld.data(), 2, u, f, h);
         }), 6, 54, Cat({U32(2), oilOld})},
        {"set plans", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCSetDevSnapshotPlan(plans.data(), 1, u, f, h);
         }), 6, 58, Cat({U32(1), plans})},
        {"set fence", Cmd([&](void* u, FUNDataCB f, void** h) {
             // The fixed 604-byte record comes first and the count follows it, directly before the
             // ids it counts. Most other counted bodies here begin with the count.
             return QUORLIN_MCSetDevFence(fence.data(), Chars(ids2), 2, u, f, h);
         }), 6, 62, Cat({fence, U32(2), ids2})},
        {"delete fences", Cmd([&](void* u, FUNDataCB f, void** h) { return QUORLIN_MCDelDevFence(fenceIds, 2, u, f, h); }),
         6, 66, Cat({U32(2), U32(7), U32(8)})},
        {"set offline task", Cmd([&](void* u, FUNDataCB f, void** h) {
             // A single record is sent bare, with no count before it.
             return QUORLIN_MCSetDevOflTask(task.data(), u, f, h);
         }), 6, 76, task},
        {"set offline tasks", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCSetMulDevOflTask(Chars(ids2), 2, 4, 6, u, f, h);
         }), 6, 86, mulBody},
        {"copy offline task", Cmd([&](void* u, FUNDataCB f, void** h) {
             // Of the two numbers, the second is the id count: two 32-byte slots are sent. The 3
             // is a plain value that goes before it in the body, and 32 zeros separate the count
             // from the ids.
             return QUORLIN_MCCopyDevOflTask(Chars(ids2), 3, 2, "task-a", u, f, h);
         }), 6, 78, Cat({Text("task-a", 40), U32(3), U32(2), Bytes(32, 0), ids2})},
        {"delete offline tasks", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCDelDevOflTask(Chars(ids2), 2, u, f, h);
         }), 6, 80, Cat({U32(2), ids2})},
        {"add download tasks", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCAddDevDloadTask(dload.data(), 2, u, f, h);
         }), 6, 82, Cat({U32(2), dload})},
        {"delete download tasks", Cmd([&](void* u, FUNDataCB f, void** h) {
             return QUORLIN_MCDelDevDloadTask(fenceIds, 2, u, f, h);
         }), 6, 84, Cat({U32(2), U32(7), U32(8)})},
        {"batch data", [](Sink* sink) {
             // The one row that reports through the length callback, which is why it ends with
             // 'l'.
             return Started([&](void** h) { return QUORLIN_MCDownBatchData(0, &sink->lengthUser, &Sink::Config, h); });
         }, 2, 98, batchBody, 'l'},
    };
    // 24 zero bytes are a whole, empty answer for every type.
    AnswerWith(Bytes(24, 0));
    // The simulator's request list grows over the whole test, so this index marks the entry that
    // belongs to the current row.
    size_t seen = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_sink.Clear();
        // Set before run, because reports can arrive as soon as the request has started.
        m_sink.m_lastCb = row.lastCb;
        void* h = row.run(&m_sink);
        ASSERT_NE(h, nullptr);
        // The request list is read only after the end report, when the simulator must already have
        // recorded the request.
        ASSERT_TRUE(m_sink.WaitEnds(1));
        const auto reqs = m_dir->TcpRequests();
        // Exactly one new entry per row, so a type that sent a second request or none would fail
        // here and not shift the later rows.
        ASSERT_EQ(reqs.size(), seen + 1);
        const sim::Request& r = reqs[seen++];
        EXPECT_EQ(r.head.main, row.main);
        EXPECT_EQ(r.head.sub, row.sub);
        EXPECT_EQ(r.body, row.body);
        EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
    }
}

// The reminder ids are sent as stored at the start; the setter says 0.
TEST_F(DownTables, ReminderBodyFollowsTheIdsAtEachStart) {
    AnswerWith(Bytes(24, 0));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_RMOpenRemindInfo(&h, 2, nullptr), 0);
    Register(h, true, false, false);
    const int ids[] = {1, 2, 3, 4, 5};
    // A null handle, a negative count and a null array with a positive count are each refused with
    // 1.
    EXPECT_EQ(QUORLIN_RMSetRemindIDs(nullptr, ids, 5), 1);
    EXPECT_EQ(QUORLIN_RMSetRemindIDs(h, ids, -1), 1);
    EXPECT_EQ(QUORLIN_RMSetRemindIDs(h, nullptr, 2), 1);
    // One handle is started three times with changing counts. Going from 5 to 0 to 2 shows that no
    // ids from a longer, earlier list remain in the body.
    for (int k : {5, 0, 2}) {
        SCOPED_TRACE(k);
        m_sink.Clear();
        EXPECT_EQ(QUORLIN_RMSetRemindIDs(h, ids, k), 0);
        ASSERT_EQ(QUORLIN_RMStartRemindInfo(h), 0);
        ASSERT_TRUE(m_sink.WaitEnds(1));
        ASSERT_EQ(QUORLIN_RMStopRemindInfo(h), 0);
        const Bytes body = m_dir->TcpRequests().back().body;
        // The fixed part is 4 bytes of value, 16 of range and 4 of count, so the sizes are 44, 24
        // and 32 bytes for 5, 0 and 2 ids.
        ASSERT_EQ(body.size(), 24u + 4 * k);
        EXPECT_EQ(sim::GetU32(body.data()), 2u);
        // The open was given a null range, which is sent as sixteen zero bytes and not left out.
        EXPECT_EQ(Bytes(body.begin() + 4, body.begin() + 20), Bytes(16, 0));
        EXPECT_EQ(sim::GetU32(body.data() + 20), static_cast<uint32_t>(k));
        for (int i = 0; i < k; ++i) EXPECT_EQ(sim::GetU32(body.data() + 24 + 4 * i), static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(QUORLIN_RMCloseRemindInfo(h), 0);
}

// Crafted replies as the host's callbacks receive them.
TEST_F(DownTables, RepliesReachTheHostAsRecords) {
    // Older oil-resistance form: one 1068-byte record ending in four zeros.
    const Bytes old = sim::TaggedRecord(1064, 3, 0x5a);
    // A count of 1 and then the 1064-byte record. The host still has to receive it at the newer
    // length of 1068.
    AnswerWith(Cat({U32(1), old}));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_USROpenDevOliResistance(&h), 0);
    Register(h, true, false, true);
    ASSERT_EQ(QUORLIN_USRStartDevOliResistance(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    std::vector<Seen> got = m_sink.Of('l');
    // The record and the end report, kind 3, both come through the length callback.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[0].length, 1068);
    Bytes padded = old;
    padded.resize(1068, 0);
    EXPECT_EQ(got[0].data, padded);
    EXPECT_EQ(got[1].kind, 3);
    EXPECT_EQ(QUORLIN_USRCloseDevOliResistance(h), 0);

    // Online items of 300 bytes: 352-byte kind 9 records, the last 52 bytes zero.
    m_sink.Clear();
    const Bytes item = sim::TaggedRecord(300, 1, 0x6b);
    AnswerWith(sim::OnlineBody({}, {item, item}, 300));
    ASSERT_EQ(QUORLIN_CUOpenOnlineStatusQuery(&h, "alice", 1), 0);
    Register(h, true, false, true);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    got = m_sink.Of('l');
    // Two items and the end report. The fatal size check in the loop has to pass before the slices
    // at offset 300 are taken.
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].kind, 9);
        ASSERT_EQ(got[i].data.size(), 352u);
        EXPECT_EQ(Bytes(got[i].data.begin(), got[i].data.begin() + 300), item);
        EXPECT_EQ(Bytes(got[i].data.begin() + 300, got[i].data.end()), Bytes(52, 0));
    }
    EXPECT_EQ(QUORLIN_Close(h), 0);

    // Transparent data: one kind 3 with the reply, no end report after it.
    m_sink.Clear();
    const Bytes echo = {9, 8, 7, 6, 5, 4};
    AnswerWith(echo);
    ASSERT_EQ(QUORLIN_OpenUserTransparent(&h), 0);
    ASSERT_EQ(QUORLIN_RegUserTransparentCB(h, &m_sink.lengthUser, &Sink::Config), 0);
    // The only report, kind 3, both carries the reply and ends the run, so the sink must be
    // watching the length callback before the start.
    m_sink.m_lastCb = 'l';
    ASSERT_EQ(QUORLIN_SetUserTransData(h, "q", 1), 0);
    ASSERT_EQ(QUORLIN_StartUserTransparent(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    ASSERT_EQ(QUORLIN_StopUserTransparent(h), 0);  // the run has ended: nothing else comes
    got = m_sink.All();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 3);
    EXPECT_EQ(got[0].data, echo);
    EXPECT_EQ(QUORLIN_CloseUserTransparent(h), 0);

    // User configuration reaches the extra callback with the bit as extra.
    m_sink.Clear();
    const Bytes map = sim::TaggedRecord(144, 2, 0x7c);
    // 0x84 has bits 2 and 7 set, so the reply carries two sections in that order. The host must
    // see extras 2 and 7, and then the end.
    AnswerWith(sim::UserConfigBody(0x84, {map, sim::TextSection("route")}));
    ASSERT_EQ(QUORLIN_DEVOpenUserInfoDown(&h), 0);
    Register(h, false, true, false);
    ASSERT_EQ(QUORLIN_DEVSetUserInfoConfigDown(h, 0x84), 0);
    ASSERT_EQ(QUORLIN_DEVStartUserInfoDown(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    got = m_sink.Of('x');
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].extra, 2);
    EXPECT_EQ(got[1].extra, 7);
    EXPECT_EQ(got[2].kind, 3);
    EXPECT_EQ(QUORLIN_DEVCloseUserInfoDown(h), 0);
}

namespace {
// A separate sink is needed because the data argument of kind 1 is a number in pointer form here.
// Reading memory through it, as for an ordinary record, would access address 77.
struct ValueSink {
    std::mutex lock;
    std::vector<std::pair<int, uintptr_t>> got;
    // Polled by the waiting test without the lock, hence atomic. It is raised after the pair is
    // stored.
    std::atomic<int> ends{0};
    static void Cb(int kind, const void* data, void* user) {
        auto* self = static_cast<ValueSink*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        // Kind 1 carries the server's value itself; ends point at their code.
        self->got.emplace_back(kind, kind == 1 ? reinterpret_cast<uintptr_t>(data)
                                               : static_cast<uintptr_t>(*static_cast<const int32_t*>(data)));
        if (kind == 2 || kind == 3) ++self->ends;
    }
};
}  // namespace

// The added line and marker pass the reply's first 32-bit value as data; a
// reply under 4 bytes gives only the end report.
TEST_F(DownTables, AddedLineAndMarkerPassTheServersValue) {
    const Bytes line(220672, 0);
    // The first reply holds two values, of which only the 77 may reach the host. The second is one
    // byte short of a value.
    for (const Bytes& reply : {Cat({U32(77), U32(5)}), Bytes{77, 0, 0}}) {
        AnswerWith(reply);
        ValueSink v;
        void* h = nullptr;
        ASSERT_EQ(QUORLIN_CMDAddMapLine(line.data(), &v, &ValueSink::Cb, &h), 0);
        // The count adds up over both commands on the same sink: 1 after the line and 2 after the
        // marker.
        ASSERT_TRUE(WaitUntil([&] { return v.ends.load() == 1; }));
        EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
        void* h2 = nullptr;
        ASSERT_EQ(QUORLIN_MCAddMapMarkerByStr("m", "", "x", &v, &ValueSink::Cb, &h2), 0);
        ASSERT_TRUE(WaitUntil([&] { return v.ends.load() == 2; }));
        EXPECT_EQ(QUORLIN_CMDReleaseHandle(h2), 0);
        std::lock_guard<std::mutex> g(v.lock);
        using P = std::pair<int, uintptr_t>;
        if (reply.size() >= 4) {
            // Both commands must give the same pair, so the expected list is that pair twice, in
            // the order the commands were issued.
            EXPECT_EQ(v.got, (std::vector<P>{{1, 77}, {3, 0}, {1, 77}, {3, 0}}));
        } else {
            EXPECT_EQ(v.got, (std::vector<P>{{3, 0}, {3, 0}}));
        }
    }
}

// A change whose request went out is never sent twice: a lost reply or an
// error status ends it with kind 2 after one request; the batch data, a
// plain fetch, keeps its retries.
TEST_F(DownTables, ACommandWhoseRequestWentOutIsNotRepeated) {
    const int ids[] = {1};
    struct Answer {
        sim::TcpAction::Kind kind;
        uint8_t status;
        int code;
    };
    // A closed connection ends with code 1, while an error status is passed on as the code itself,
    // 5 here.
    for (const Answer& a : {Answer{sim::TcpAction::Close, 0, 1}, Answer{sim::TcpAction::Reply, 5, 5}}) {
        SCOPED_TRACE(a.status);
        // The script keeps its own copy of the answer, so it does not depend on the loop variable
        // when the simulator calls it.
        m_dir->SetTcpScript([a](const sim::Request& r) {
            sim::TcpAction act;
            act.kind = a.kind;
            // A reply carries the request's sub code plus one, so the delete sent as 84 is
            // answered as 85.
            act.bytes = sim::BlockReply(r.head.main, static_cast<uint16_t>(r.head.sub + 1), a.status, 0, Bytes(4, 0));
            return act;
        });
        // Requests from the previous pass are still in the list, so both checks below count from
        // this point.
        const size_t before = m_dir->TcpRequests().size();
        m_sink.Clear();
        m_sink.m_lastCb = 'd';
        void* h = nullptr;
        ASSERT_EQ(QUORLIN_MCDelDevDloadTask(ids, 1, &m_sink.dataUser, &Sink::Data, &h), 0);
        ASSERT_TRUE(m_sink.WaitEnds(1));
        EXPECT_EQ(m_sink.Kinds('d'), std::vector<int>{2});
        EXPECT_EQ(m_sink.LastEndCode(), a.code);
        EXPECT_EQ(m_dir->TcpRequests().size() - before, 1u);
        EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);

        // The batch data is asked for again within the budget.
        m_sink.Clear();
        m_sink.m_lastCb = 'l';
        ASSERT_EQ(QUORLIN_MCDownBatchData(0, &m_sink.lengthUser, &Sink::Config, &h), 0);
        ASSERT_TRUE(m_sink.WaitEnds(1));
        EXPECT_EQ(m_sink.Kinds('l'), std::vector<int>{2});
        // One request from the delete and two from the batch data, so the fetch was tried twice
        // before it gave up with kind 2.
        EXPECT_EQ(m_dir->TcpRequests().size() - before, 3u);
        EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
    }
}

namespace {
// The first lookup of the server's name gives an address nothing listens
// on (127.0.0.2: the simulator is bound to 127.0.0.1 only), later ones
// the server.
int RefuseFirst(const char*, uint32_t* addr, void* user) {
    auto* calls = static_cast<std::atomic<int>*>(user);
    // The octets are copied in written order, which puts the address in memory in network byte
    // order.
    const uint8_t first[4] = {127, 0, 0, 2}, later[4] = {127, 0, 0, 1};
    // The post-increment makes only the first caller see 0. The counter is atomic because lookups
    // need not come from the test's thread.
    std::memcpy(addr, (*calls)++ == 0 ? first : later, 4);
    return 0;
}
}  // namespace

// A connect that fails before anything went out is tried again.
TEST_F(DownTables, ARefusedFirstConnectOfACommandIsRetried) {
    AnswerWith(Bytes(4, 0));
    std::atomic<int> calls{0};
    SetResolverHook(&RefuseFirst, &calls);
    const int ids[] = {3, 4};
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCDelDevFence(ids, 2, &m_sink.dataUser, &Sink::Data, &h), 0);
    // The result is kept and the hook removed before any ASSERT. A failed ASSERT returns at once,
    // and the hook would then keep a pointer to the counter in a stack frame that is gone.
    const bool ended = m_sink.WaitEnds(1);
    SetResolverHook(nullptr, nullptr);
    ASSERT_TRUE(ended);
    EXPECT_GE(calls.load(), 2);  // the login's own lookups may come between
    EXPECT_EQ(m_sink.Kinds('d'), (std::vector<int>{1, 3}));
    // The refused connect never delivered a request, so the simulator has seen only the second
    // attempt.
    EXPECT_EQ(m_dir->TcpRequests().size(), 1u);
    EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
}

// Opens and commands refuse bad host input without making an object.
TEST_F(DownTables, BadHostInputIsRefused) {
    // A recognisable non-null value that is never dereferenced. If a refused call wrote even null
    // to the handle, the comparison below would fail.
    void* h = reinterpret_cast<void*>(uintptr_t{0x1234});
    void* const untouched = h;
    const int ids[] = {1};
    const Bytes rec(1068, 0);
    EXPECT_EQ(QUORLIN_OpenGetVehicleRiskScore(&h, ids, -1), 1);
    EXPECT_EQ(QUORLIN_OpenGetVehicleRiskScore(&h, nullptr, 2), 1);
    EXPECT_EQ(QUORLIN_MCSetDevOliResistance(rec.data(), -1, nullptr, nullptr, &h), 1);
    EXPECT_EQ(QUORLIN_MCSetDevOliResistance(nullptr, 1, nullptr, nullptr, &h), 1);
    EXPECT_EQ(QUORLIN_MCDelDevFence(ids, -3, nullptr, nullptr, &h), 1);
    EXPECT_EQ(QUORLIN_MCSetDevFence(rec.data(), nullptr, 1, nullptr, nullptr, &h), 1);
    // At 32 bytes an id this count means about 68 GB, far beyond a 32-bit size and the two bytes
    // of "X". It must be refused before the ids are read.
    EXPECT_EQ(QUORLIN_MCDelDevOflTask("X", 0x7fffffff, nullptr, nullptr, &h), 1);
    EXPECT_EQ(QUORLIN_CMDAddMapLine(nullptr, nullptr, nullptr, &h), 1);
    // Here the arguments are usable and the place for the handle is null, so there is nowhere to
    // return the object.
    EXPECT_EQ(QUORLIN_MCDelDevDloadTask(ids, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(h, untouched);
    EXPECT_TRUE(m_dir->TcpRequests().empty());

    // Setters refuse a download of another type, and the transparent body a negative length.
    void* arm = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenArmShieldDown(&arm), 0);
    EXPECT_EQ(QUORLIN_DEVSetMapFormat(arm, 1), 1);
    EXPECT_EQ(QUORLIN_DEVSetUserInfoConfigDown(arm, 1), 1);
    EXPECT_EQ(QUORLIN_SetUserTransData(arm, "x", 1), 1);
    EXPECT_EQ(QUORLIN_OFLSetGetFileInfo(arm, 1, 2, 3, 4, 5), 1);
    EXPECT_EQ(QUORLIN_RMSetRemindIDs(arm, ids, 1), 1);
    EXPECT_EQ(QUORLIN_DEVStartGetDevIP(arm, "X", 1), 1);
    void* trans = nullptr;
    ASSERT_EQ(QUORLIN_OpenUserTransparent(&trans), 0);
    EXPECT_EQ(QUORLIN_SetUserTransData(trans, "x", -1), 1);
    EXPECT_EQ(QUORLIN_SetUserTransData(trans, nullptr, 3), 1);
    // Null is accepted together with length 0, unlike the null with length 3 above.
    EXPECT_EQ(QUORLIN_SetUserTransData(trans, nullptr, 0), 0);
    void* ip = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenGetDevIP(&ip), 0);
    // The handle is of the right type this time, so the negative count alone causes the refusal.
    EXPECT_EQ(QUORLIN_DEVStartGetDevIP(ip, "X", -1), 1);
    EXPECT_EQ(QUORLIN_DEVCloseGetDevIP(ip), 0);
    EXPECT_EQ(QUORLIN_Close(trans), 0);
    EXPECT_EQ(QUORLIN_Close(arm), 0);
}
