// Every query's request as the simulated directory server receives it, at
// server versions 1 and 2.
#include "QueryFixture.h"

namespace {

// The third member is the day of the week and the fourth the day of the month. The milliseconds
// are not zero, so a sender that dropped them would fail the comparison.
const SYSTEMTIME kBegin{2026, 12, 0, 27, 8, 30, 15, 250};
const SYSTEMTIME kEnd{2026, 12, 0, 27, 9, 0, 0, 0};
const std::string kFull32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 characters, no terminator
// Two slots of 32 bytes, 64 in all. The second is filled to its last byte, which shows whether a
// request keeps the 32nd character or puts a terminator there.
const std::string kIdnos = Slots({"DEV-A", kFull32});
// The same slots as sent where an IDNO holds at most 31 characters.
const std::string kIdnos31 = Slots({"DEV-A", kFull32.substr(0, 31)});

sim::Bytes B(const std::string& s) { return sim::Bytes(s.begin(), s.end()); }
// Adds the terminator, so a field check also proves that the text ends where it should.
sim::Bytes Text(const std::string& s) {
    sim::Bytes b = B(s);
    b.push_back(0);
    return b;
}

// An offset from the start of the whole request, head included, and the bytes expected there.
// Bytes not covered by a field are not compared.
struct Field {
    size_t at;
    sim::Bytes bytes;
};
struct RequestCase {
    const char* name;
    std::function<int(void** h)> open;
    std::function<int(void* h)> start;
    int sub1, sub2;  // at server versions 1 and 2
    // The length of the whole request, with the 48 bytes of head counted in.
    uint32_t total;
    std::vector<Field> fields;
};

// Times, then the two open values, at 56 (a "QueryBlock" head at 48).
std::vector<Field> Block(uint32_t first, uint32_t second, uint32_t open1, uint32_t open2) {
    // Two words at 48 and 52, two times of 16 bytes at 56 and 72, then the open values at 88 and
    // 92. The block ends at 96, where the variable part of a request begins.
    return {{48, U32Bytes(first)}, {52, U32Bytes(second)}, {56, TimeBytes(kBegin)},
            {72, TimeBytes(kEnd)}, {88, U32Bytes(open1)},  {92, U32Bytes(open2)}};
}
// Takes its first list by value, so the copy can be extended and the caller's list stays as it
// was.
std::vector<Field> Plus(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using AlarmStart = int (*)(void*, const char*, int, const void*, int, const SYSTEMTIME*, const SYSTEMTIME*);
// The four alarm starts differ in sub-command and filter size but share this layout: block, three
// filters, then the IDNO slots. With 4-byte filters the total is 96 + 12 + 64 = 172.
RequestCase Alarm(const char* name, AlarmStart fn, int sub, size_t filterSize) {
    sim::Bytes filters(filterSize * 3);
    // The largest set is 84 bytes and ends at 0xF3, so no value repeats and a shifted or reordered
    // filter shows up. The lambda below keeps its own copy of them.
    for (size_t i = 0; i < filters.size(); ++i) filters[i] = static_cast<uint8_t>(0xA0 + i);
    const uint32_t total = static_cast<uint32_t>(96 + filters.size() + 64);
    return {name,
            [](void** h) { return QUORLIN_OpenAlarmQuery(h, 7, 9); },
            [fn, filters](void* h) { return fn(h, kIdnos.data(), 2, filters.data(), 3, &kBegin, &kEnd); },
            sub,
            sub,
            total,
            Plus(Block(2, 3, 7, 9), {{96, filters}, {96 + filters.size(), B(kIdnos)}})};
}

std::vector<RequestCase> Cases() {
    // Static, since the start lambdas use the array after this function has returned.
    static const unsigned kIds[] = {11, 22, 33};
    std::vector<RequestCase> c;
    c.push_back(Alarm("alarm", &QUORLIN_StartAlarmQuery, 3, 4));
    c.push_back(Alarm("alarm Ex", &QUORLIN_StartAlarmQueryEx, 30, 8));
    c.push_back(Alarm("alarm More", &QUORLIN_StartAlarmQueryMore, 32, 28));
    c.push_back(Alarm("alarm Str", &QUORLIN_StartAlarmQueryStr, 46, 28));
    // The three ids as they should appear in a request, four bytes each. Rows that send fewer take
    // the front part.
    sim::Bytes ids;
    for (unsigned id : kIds) {
        sim::Bytes v = U32Bytes(id);
        ids.insert(ids.end(), v.begin(), v.end());
    }
    c.push_back({"user log",
                 [](void** h) { return QUORLIN_OpenUsrLogQueryEx(h, 5, 6); },
                 [](void* h) { return QUORLIN_StartUsrLogQuery(h, kIds, 3, &kBegin, &kEnd); },
                 14, 14, 96 + 12, Plus(Block(3, 0, 5, 6), {{96, ids}})});
    // The plain open must leave both open values at zero. One id makes the total 100.
    c.push_back({"user log, no open values",
                 [](void** h) { return QUORLIN_OpenUsrLogQuery(h); },
                 [](void* h) { return QUORLIN_StartUsrLogQuery(h, kIds, 1, &kBegin, &kEnd); },
                 14, 14, 96 + 4, Block(1, 0, 0, 0)});
    // The text at 48 has four bytes before the number at 52, so "abcd" must arrive as "abc" and a
    // terminator. The query text has the 1024 bytes from 56 up to the id count at 1080.
    c.push_back({"custom",
                 [](void** h) { return QUORLIN_OpenQueryCustom(h); },
                 [](void* h) { return QUORLIN_StartCustomQuery(h, kIds, 2, 42, "select", "abcd"); },
                 20, 20, 1084 + 8,
                 {{48, Text("abc")}, {52, U32Bytes(42)}, {56, Text("select")}, {1080, U32Bytes(2)},
                  {1084, sim::Bytes(ids.begin(), ids.begin() + 8)}}});
    // Here an IDNO is cut to 31 characters, so the full slot must arrive with a zero as its last
    // byte.
    c.push_back({"download task",
                 [](void** h) { return QUORLIN_OpenDloadTaskQuery(h, 3, 4); },
                 [](void* h) { return QUORLIN_StartDloadTaskQuery(h, kIdnos.data(), 2, 5, "task", &kBegin, &kEnd); },
                 26, 26, 352 + 64,
                 {{48, U32Bytes(2)}, {52, U32Bytes(5)}, {56, Text("task")}, {312, TimeBytes(kBegin)},
                  {328, TimeBytes(kEnd)}, {344, U32Bytes(3)}, {348, U32Bytes(4)}, {352, B(kIdnos31)}}});
    c.push_back({"check post",
                 [](void** h) { return QUORLIN_CPOpenCheckPostQuery(h, 1, 2); },
                 [](void* h) { return QUORLIN_CPStartCheckPostQuery(h, 77, &kBegin, &kEnd); },
                 34, 34, 96, Block(77, 0, 1, 2)});
    // Unlike the download task, this request carries all 32 characters of a full slot. The count
    // of slots is the second word here, after the 8 passed to the start.
    c.push_back({"FTP task",
                 [](void** h) { return QUORLIN_FTPOpenFtpTaskQuery(h, 1, 2); },
                 [](void* h) { return QUORLIN_FTPStartFtpTaskQuery(h, 8, kIdnos.data(), 2, &kBegin, &kEnd); },
                 36, 36, 96 + 64, Plus(Block(8, 2, 1, 2), {{96, B(kIdnos)}})});
    // The count of slots comes first here and the value 6 second, the reverse of the FTP task.
    c.push_back({"transparent port",
                 [](void** h) { return QUORLIN_TPOpenTransPortData(h, 1, 2); },
                 [](void* h) { return QUORLIN_TPStartTransPort(h, kIdnos.data(), 2, 6, &kBegin, &kEnd); },
                 11, 11, 96 + 64, Plus(Block(2, 6, 1, 2), {{96, B(kIdnos31)}})});
    c.push_back({"track",
                 [](void** h) {
                     // The vehicle id is set between open and start, and must turn up at 128. A
                     // failed open is returned before its handle is used.
                     int r = QUORLIN_VTOpenVehiTrack(h);
                     return r ? r : QUORLIN_VTSetVehiID(*h, 1234);
                 },
                 [](void* h) { return QUORLIN_VTStartVehiTrack(h, kFull32.c_str(), &kBegin, &kEnd, 1, 2, 3); },
                 1, 22, 132,
                 {{48, Text(kFull32.substr(0, 31))}, {80, TimeBytes(kBegin)}, {96, TimeBytes(kEnd)},
                  {112, U32Bytes(1)}, {116, U32Bytes(2)}, {120, U32Bytes(3)}, {124, {4, 0, 3, 0}},
                  {128, U32Bytes(1234)}}});
    // One of two rows whose sub-command depends on the server version, 18 or 24. The two texts
    // have 256 bytes each, from 96 and 352, and the 32 bytes before the ids at 640 must be zero.
    c.push_back({"track in fence",
                 [](void** h) { return QUORLIN_VTOpenVehiTrackInFence(h); },
                 [](void* h) {
                     return QUORLIN_VTStartVehiTrackInFence(h, kIds, 3, &kBegin, &kEnd, 1, 2, "fence", "area", 3);
                 },
                 18, 24, 640 + 12,
                 {{48, U32Bytes(3)}, {52, TimeBytes(kBegin)}, {68, TimeBytes(kEnd)}, {84, U32Bytes(1)},
                  {88, U32Bytes(2)}, {92, U32Bytes(3)}, {96, Text("fence")}, {352, Text("area")},
                  {608, sim::Bytes(32, 0)}, {640, ids}}});
    return c;
}

class QueryRequests : public QueryFixture, public ::testing::WithParamInterface<int> {};

// Runs the whole table once for each server version. The answer is only an end frame, because what
// matters is the request the server recorded.
TEST_P(QueryRequests, EveryQuerySendsItsSubCommandLengthAndBody) {
    LoginAt(static_cast<uint16_t>(GetParam()));
    Answer({0, 1, {sim::EndFrame()}});
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        m_rec.Clear();
        const size_t before = m_dir->TcpRequests().size();
        void* h = nullptr;
        ASSERT_EQ(0, c.open(&h));
        ASSERT_NE(nullptr, h);
        // The alarm's setter is used for every query type's handle, to keep the loop free of
        // special cases.
        ASSERT_EQ(0, QUORLIN_SetAlarmQueryMsgCB(h, &m_rec, &Recorder::Msg));
        ASSERT_EQ(0, c.start(h));
        ASSERT_TRUE(m_rec.WaitMsgs(1));
        EXPECT_EQ(m_rec.Msgs(), (std::vector<std::pair<int, int>>{{3, 0}}));
        const std::vector<sim::Request> reqs = m_dir->TcpRequests();
        // A single new request for this query. Fatal, because back() must be the one just sent.
        ASSERT_EQ(before + 1, reqs.size());
        const sim::Request& r = reqs.back();
        EXPECT_EQ(4, r.head.main);
        EXPECT_EQ(GetParam() == 2 ? c.sub2 : c.sub1, r.head.sub);
        EXPECT_EQ(c.total, r.head.total);
        // The length written in the head must match the bytes that really arrived. It guards the
        // field checks as well.
        ASSERT_EQ(c.total, r.raw.size());
        char session[64] = {};
        ASSERT_EQ(0, QUORLIN_GetSession(session, sizeof session));
        EXPECT_EQ(std::string(session), r.head.session);
        // Without this, two empty sessions would pass the comparison above.
        EXPECT_FALSE(r.head.session.empty());
        for (const Field& f : c.fields) {
            // Must come before the next line, which would otherwise build iterators past the end
            // of the request.
            ASSERT_LE(f.at + f.bytes.size(), r.raw.size()) << f.at;
            EXPECT_EQ(f.bytes, sim::Bytes(r.raw.begin() + f.at, r.raw.begin() + f.at + f.bytes.size()))
                << "field at " << f.at;
        }
        EXPECT_EQ(0, QUORLIN_Close(h));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, QueryRequests, ::testing::Values(1, 2));

TEST_F(QueryFixture, CustomTextOf1023CharactersGoesOutWithItsTerminatorAnd1024IsRefused) {
    LoginAt(1);
    Answer({0, 1, {sim::EndFrame()}});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_OpenQueryCustom(&h));
    QUORLIN_SetCustomMsgCB(h, &m_rec, &Recorder::Msg);
    const std::string longest(1023, 'q');
    // 1024 characters would leave no room for the terminator in the 1024-byte field. Neither this
    // refusal nor the one for null text may spoil the handle, which is started properly right
    // after.
    EXPECT_EQ(1, QUORLIN_StartCustomQuery(h, nullptr, 0, 1, std::string(1024, 'q').c_str(), "t"));
    EXPECT_EQ(1, QUORLIN_StartCustomQuery(h, nullptr, 0, 1, nullptr, "t"));
    ASSERT_EQ(0, QUORLIN_StartCustomQuery(h, nullptr, 0, 1, longest.c_str(), "t"));
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    const std::vector<sim::Request> reqs = m_dir->TcpRequests();
    ASSERT_EQ(1u, reqs.size());  // the refused starts sent nothing
    ASSERT_EQ(1084u, reqs[0].raw.size());
    EXPECT_EQ(longest, std::string(reqs[0].raw.begin() + 56, reqs[0].raw.begin() + 56 + 1023));
    // The text fills 56 to 1078 and its terminator is byte 1079, the last one before the id count.
    EXPECT_EQ(0, reqs[0].raw[56 + 1023]);
    EXPECT_EQ(0, QUORLIN_CloseCustomQuery(h));
}

TEST_F(QueryFixture, RefusedParametersSendNothing) {
    LoginAt(1);
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_VTOpenVehiTrackInFence(&h));
    const unsigned ids[] = {1};
    // A null list with a count and a list with a count of zero are both refused.
    EXPECT_EQ(1, QUORLIN_VTStartVehiTrackInFence(h, nullptr, 1, nullptr, nullptr, 0, 0, "", "", 0));
    EXPECT_EQ(1, QUORLIN_VTStartVehiTrackInFence(h, ids, 0, nullptr, nullptr, 0, 0, "", "", 0));
    EXPECT_EQ(0, QUORLIN_Close(h));
    ASSERT_EQ(0, QUORLIN_OpenAlarmQuery(&h, 0, 0));
    EXPECT_EQ(1, QUORLIN_StartAlarmQuery(h, nullptr, 2, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1, QUORLIN_StartAlarmQuery(h, "x", -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0, QUORLIN_CloseAlarmQuery(h));
    // The refusals come before any connection is made, not merely before the request is sent.
    EXPECT_EQ(0, m_dir->TcpConnections());
    // Bad handles.
    EXPECT_EQ(1, QUORLIN_OpenAlarmQuery(nullptr, 0, 0));
    EXPECT_EQ(1, QUORLIN_StartUsrLogQuery(nullptr, ids, 1, nullptr, nullptr));
    EXPECT_EQ(1, QUORLIN_VTSetVehiID(reinterpret_cast<void*>(-1), 3));
    EXPECT_EQ(1, QUORLIN_StopUsrLogQuery(nullptr));
    // h was passed by value to the first close, so it still holds the old handle; closing that
    // again must give 1.
    EXPECT_EQ(1, QUORLIN_CloseAlarmQuery(h));  // closed already
}

}  // namespace
