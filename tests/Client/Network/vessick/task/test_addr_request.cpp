// The media-server address request against the simulated directory over
// loopback: request bytes, answer codes with their 5000 ms spacing, both
// answer forms, bad and late answers, and the task's own server.
#include "TaskTestUtil.h"

using namespace tasktest;

namespace {

// Checks how a started ProbeTask asks for its media server over UDP and what it makes of the
// answer. A test scripts the simulated directory, starts the task and waits in real time for the
// request to arrive; it then moves the tick offset to end the 5000 ms waits without sitting
// through them. A good answer fills the task's server record, while a refusal or a wait that runs
// out reaches OnMessage as a negative code. The directory keeps its request list for a whole test,
// so tests with several cases count from the size before each start.
class AddrRequest : public TaskTest {};

// Reads a fixed-size text field up to its first zero byte. A field filled to the end has no zero
// and gives all its characters, and a body that ends early gives what is there.
std::string FieldText(const sim::Bytes& b, size_t off, size_t size) {
    std::string s;
    for (size_t i = 0; i < size && off + i < b.size() && b[off + i]; ++i) s += static_cast<char>(b[off + i]);
    return s;
}

TEST_F(AddrRequest, FirstRunSendsTheRequestAtOnce) {
    // Without an answer the task just keeps waiting, so the request can be examined with nothing
    // else going on.
    m_dir.SetUdpScript([](const sim::Request&) {
        sim::UdpAction a;
        a.drop = true;
        return a;
    });
    ProbeTask idle;
    EXPECT_EQ(idle.Stop(), 1);  // never started
    int io = 0;
    // The time can be set and read back before any start, while the traffic total below needs a
    // session.
    EXPECT_EQ(idle.SetIOTime(1234), 0);
    EXPECT_EQ(idle.GetIOTime(&io), 0);
    EXPECT_EQ(io, 1234);
    EXPECT_EQ(idle.GetFolwTotal(&io, &io), 1);  // no session

    ProbeTask task;
    task.SetRealServer("", 0, "OWN-SESSION");  // the address request keeps the global session
    ASSERT_EQ(task.Start(65536), 0);
    EXPECT_EQ(task.Start(65536), 1);  // a second start creates nothing
    ASSERT_TRUE(WaitFor([&] { return AddrRequests() >= 1; }));
    sim::Request r = m_dir.UdpRequests()[0];
    // 48 bytes of header and 628 of body; the total in the header counts both.
    EXPECT_EQ(r.raw.size(), 676u);
    EXPECT_EQ(r.head.main, 3);
    EXPECT_EQ(r.head.sub, 1);
    EXPECT_EQ(r.head.total, 676u);
    EXPECT_EQ(r.head.seq, 1);
    EXPECT_EQ(r.head.status, 0);
    EXPECT_EQ(r.head.session, "GLOBAL-SESSION-TEXT");
    ASSERT_EQ(r.body.size(), 628u);
    const uint8_t* b = r.body.data();
    EXPECT_EQ(sim::GetU32(b), 1u);            // media server
    EXPECT_EQ(sim::GetU32(b + 4), 1u);        // live video
    // From offset 4 the body has the layout WriteStreamDescriptor produces, so its text field at 4
    // is at 8 here.
    EXPECT_EQ(FieldText(r.body, 8, 32), "DEV-0001");
    // The 8 characters end at offset 16, and the loop checks the padding from there through 38.
    // Byte 39 is left out: it matches byte 35 of the descriptor, which the writer does not touch.
    for (size_t i = 8 + 8; i < 8 + 31; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(b + 40)), 2);   // channel
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(b + 44)), -1);  // low byte 0xFF, sign-extended
    // ProbeTask sets 0x12345, and only the low 16 bits fit the field.
    EXPECT_EQ(sim::GetU16(b + 48), 0x2345);
    // The second flag has the value 2, so it can share the field with the first, which is 1.
    EXPECT_EQ(sim::GetU16(b + 50), 2);                          // second request flag
    // The 576 bytes after the last field must go out as zeros.
    EXPECT_TRUE(std::all_of(r.body.begin() + 52, r.body.end(), [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(task.Stop(), 0);
    EXPECT_EQ(task.Stop(), 1);
}

// One answer and the code the task should report for it. The status travels in the answer's header
// and has no effect when drop is set.
struct CodeCase {
    const char* name;
    bool drop;
    uint8_t status;
    int code;
};

TEST_F(AddrRequest, AnswerCodesAndTheSpacingOfRequests) {
    const CodeCase cases[] = {
        {"result 2", false, 2, -2},
        {"result 45", false, 45, -17},
        {"other result", false, 7, -1},
        {"no answer", true, 0, -1},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetTickTestOffset(0);
        m_dir.SetUdpScript([c](const sim::Request&) {
            sim::UdpAction a;
            a.drop = c.drop;
            a.status = c.status;
            return a;
        });
        // Requests from earlier cases are still in the list, so this case counts from here.
        size_t before = AddrRequests();
        ProbeTask task;
        ASSERT_EQ(task.Start(65536), 0);
        ASSERT_TRUE(WaitFor([&] { return AddrRequests() == before + 1; }));
        // A refusal is reported as soon as it arrives. A missing answer must stay unreported until
        // 5000 ms of tick time have gone by, which the offset supplies.
        if (c.drop) {
            usleep(100 * 1000);
            EXPECT_EQ(task.MsgCount(), 0u);
            AddTickTestOffset(5000);
        }
        ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
        EXPECT_EQ(task.Msgs()[0], c.code);
        // 99 is none of the expected codes, so finding the right one shows that GetPlayMsg wrote
        // it.
        int got = 99;
        EXPECT_EQ(task.GetPlayMsg(&got), 0);
        EXPECT_EQ(got, c.code);
        // Reading the message takes it away, so a second call has nothing to give and returns 1.
        EXPECT_EQ(task.GetPlayMsg(&got), 1);
        // The next request waits 5000 ms from the failure.
        usleep(100 * 1000);
        EXPECT_EQ(AddrRequests(), before + 1);
        AddTickTestOffset(4000);  // well under 5000 ms since the failure
        usleep(100 * 1000);
        EXPECT_EQ(AddrRequests(), before + 1);
        // 4000 + 1000 completes the 5000 ms since the failure, and the same task asks again by
        // itself.
        AddTickTestOffset(1000);
        ASSERT_TRUE(WaitFor([&] { return AddrRequests() == before + 2; }));
        // A repeat from the same task goes on counting, where a new start begins again at 1.
        EXPECT_EQ(m_dir.UdpRequests().back().head.seq, 2);
        task.Stop();
    }
}

// One answer and how its size is falsified. The total changes what the header claims and the
// truncation changes what really arrives, so the two can disagree.
struct FormCase {
    const char* name;
    bool longForm;
    int64_t totalOverride;  // -1: as built
    int truncateTo;         // -1: whole datagram
    bool gateway;           // SetGateway expected
    sim::Sender from = sim::Sender::Self;
};

TEST_F(AddrRequest, AnswerFormsAreReadAsFarAsTheirLengthGoes) {
    const std::string first32(32, 'F');  // fills the first path up to the path number
    // The gateway fields are taken only when the total claims the 480-byte body and all of it has
    // arrived. A total of 48 + 440, or a datagram cut to 300 body bytes, still gives a usable
    // server record but no gateway. The last case shows that an answer may come from another port
    // of the same server.
    const FormCase cases[] = {
        {"short form", false, -1, -1, false},
        {"long form", true, -1, -1, true},
        {"long body, other total", true, 48 + 440, -1, false},
        {"claims 480, datagram cut", true, -1, 48 + 300, false},
        {"short form from another port of the server", false, -1, -1, false, sim::Sender::OtherPort},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::AddrRecord rec = MediaRecord(m_media.port());
        rec.client2 = "second.test";
        rec.further = "further.test";
        sim::Bytes body = c.longForm ? sim::AddrAnswerLongBody(rec, 9, "/last/path", first32, 5, 1)
                                     : sim::AddrAnswerBody(rec, 9);
        // By value: the directory's thread may run the script after this
        // pass's locals are gone.
        m_dir.SetUdpScript([body, c](const sim::Request&) {
            sim::UdpAction a;
            a.body = body;
            a.totalOverride = c.totalOverride;
            a.truncateTo = c.truncateTo;
            a.from = c.from;
            return a;
        });
        // After a good answer the task goes on to the media server. A silent one reports nothing
        // back, which is what lets the message count below stay at 0.
        m_media.SetScript([](const sim::Request&) {
            sim::MediaAction a;
            a.kind = sim::MediaAction::Silent;
            return a;
        });
        ProbeTask task;
        ASSERT_EQ(task.Start(65536), 0);
        // The port in the record is 0 until an answer has been accepted, so its change marks the
        // moment the whole record can be read.
        ASSERT_TRUE(WaitFor([&] { return GetRecordPort(task.GetMediaServerRecord()) == m_media.port(); }));
        MediaServerRecord got = task.GetMediaServerRecord();
        EXPECT_EQ(GetRecordClientIP(got), "media.test");
        EXPECT_EQ(GetRecordLanIP(got), "127.0.0.1");
        EXPECT_EQ(task.GetAudioCodec(), 9u);
        if (c.gateway) {
            // The long form also moves the task from the platform mode ProbeTask chose to the
            // gateway mode.
            EXPECT_EQ(task.GetTransMode(), CIOBase::kTransHttp1078);
            EXPECT_EQ(task.GetFirstPath(), first32);
            EXPECT_EQ(task.GetLastPath(), "/last/path");
            EXPECT_EQ(task.GetPathNumber(), 5);
        } else {
            EXPECT_EQ(task.GetTransMode(), CIOBase::kTransPlatform);
            EXPECT_EQ(task.GetFirstPath(), "");
            EXPECT_EQ(task.GetPathNumber(), 2);
        }
        EXPECT_EQ(task.MsgCount(), 0u);
        task.Stop();
    }
}

// An answer the task must ignore. It is kept as a finished action because each case spoils a
// different part of it.
struct BadCase {
    const char* name;
    sim::UdpAction action;
};

TEST_F(AddrRequest, BadAnswersAreDroppedAndTheWaitRunsOut) {
    std::vector<BadCase> cases;
    {
        sim::UdpAction a;
        a.body = sim::Bytes(100, 0);  // result 0 without a whole record
        cases.push_back({"record cut", a});
    }
    {
        sim::UdpAction a;
        a.body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 1);
        a.totalOverride = 30;  // total below the header
        cases.push_back({"total below header", a});
    }
    {
        sim::UdpAction a;
        a.body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 1);
        // The datagram holds the whole record here, but the bytes after the claimed total must not
        // be used.
        a.totalOverride = 48 + 100;  // total proves only part of the record
        cases.push_back({"total cuts the record", a});
    }
    {
        sim::UdpAction a;
        a.body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 1);
        // The answer's sub command no longer matches the request, though its body is good.
        a.subDelta = 5;
        cases.push_back({"other sub command", a});
    }
    {
        sim::UdpAction a;
        a.body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 1);
        a.truncateTo = 20;
        cases.push_back({"shorter than a header", a});
    }
    {
        sim::UdpAction a;
        a.body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 1);
        // The sender's address has to match, unlike its port, which may differ as the answer form
        // cases show.
        a.from = sim::Sender::OtherAddress;
        cases.push_back({"from another address", a});
    }
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetTickTestOffset(0);
        sim::UdpAction action = c.action;
        m_dir.SetUdpScript([action](const sim::Request&) { return action; });
        size_t before = AddrRequests();
        ProbeTask task;
        ASSERT_EQ(task.Start(65536), 0);
        ASSERT_TRUE(WaitFor([&] { return AddrRequests() == before + 1; }));
        // Real time for the bad answer to arrive, so the checks below look at a task that has
        // already seen it.
        usleep(150 * 1000);
        ASSERT_NE(task.GetAddrRequest(), nullptr);
        // Not got and still waiting: a bad answer neither fills the record nor cuts the wait
        // short, so a good one could still be accepted.
        EXPECT_EQ(task.GetAddrRequest()->IsGotAddr(), 0);
        EXPECT_EQ(task.GetAddrRequest()->IsWaiting(), 1);
        EXPECT_EQ(task.MsgCount(), 0u);
        // From here the case ends like one without an answer, with -1 and an empty record.
        AddTickTestOffset(5000);
        ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
        EXPECT_EQ(task.Msgs()[0], -1);
        EXPECT_EQ(GetRecordPort(task.GetMediaServerRecord()), 0);
        task.Stop();
    }
}

TEST_F(AddrRequest, LateAnswerAfterTheTaskGaveUpIsDropped) {
    sim::Bytes body = sim::AddrAnswerBody(MediaRecord(m_media.port()), 3);
    // By value: the directory outlives this test's locals.
    m_dir.SetUdpScript([body](const sim::Request&) {
        sim::UdpAction a;
        a.body = body;
        // This delay is real time, while the task's wait follows the tick offset, so the wait can
        // be ended first.
        a.delayMs = 400;
        return a;
    });
    ProbeTask task;
    ASSERT_EQ(task.Start(65536), 0);
    ASSERT_TRUE(WaitFor([&] { return AddrRequests() == 1; }));
    AddTickTestOffset(5000);  // the wait ends before the answer comes
    ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
    EXPECT_EQ(task.Msgs()[0], -1);
    usleep(700 * 1000);  // the answer has come by now
    EXPECT_EQ(task.GetAddrRequest()->IsGotAddr(), 0);
    EXPECT_EQ(GetRecordPort(task.GetMediaServerRecord()), 0);
    // The count is still the one from the timeout: the late answer brings no second message and,
    // as checked next, no connection to the media server.
    EXPECT_EQ(task.MsgCount(), 1u);
    EXPECT_EQ(m_media.Connections(), 0);
    task.Stop();
}

TEST_F(AddrRequest, OwnServerGetsTheRequestInsteadOfTheDirectory) {
    sim::DirServer own;
    ASSERT_TRUE(own.ok());
    // Status 2 makes the own server recognisable, as the task must report -2 from it.
    own.SetUdpScript([](const sim::Request&) {
        sim::UdpAction a;
        a.status = 2;
        return a;
    });
    ProbeTask task;
    task.SetRealServer("127.0.0.1", own.udpPort(), nullptr);
    ASSERT_EQ(task.Start(65536), 0);
    ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
    EXPECT_EQ(task.Msgs()[0], -2);
    EXPECT_EQ(own.UdpRequests().size(), 1u);
    // The directory set for the whole library must not be asked as well.
    EXPECT_EQ(AddrRequests(), 0u);
    task.Stop();
}

TEST_F(AddrRequest, ReleasedRequestIsDeletedOnlyAfterThePoolFreedIt) {
    m_dir.SetUdpScript([](const sim::Request&) {
        sim::UdpAction a;
        a.drop = true;
        return a;
    });
    ProbeTask task;
    ASSERT_EQ(task.Start(65536), 0);
    // Kept to recognise the request after the stop. From then on it may be deleted at any sweep,
    // so it is only passed to IsSockPending and never used to reach the object.
    CReqSvrAddr* req = task.GetAddrRequest();
    ASSERT_NE(req, nullptr);
    EXPECT_TRUE(CGlobal::GetInstance()->IsSockPending(req));
    EXPECT_EQ(req->GetRefCount(), 1);
    // A null output pointer is accepted here.
    EXPECT_EQ(task.GetIOTime(nullptr), 0);
    // The first request has reached the directory before the stop, so the
    // count below is the new start's alone.
    ASSERT_TRUE(WaitFor([&] { return AddrRequests() >= 1; }));
    task.Stop();
    // The task lets go of the request at once, even though the object itself may live on until a
    // sweep.
    EXPECT_EQ(task.GetAddrRequest(), nullptr);
    // Only the sweep deletes it, once the pool freed it.
    ASSERT_TRUE(WaitFor([&] {
        // The test sweeps on each look, because one sweep may come before the pool has freed the
        // request.
        CGlobal::GetInstance()->SweepSocks();
        return !CGlobal::GetInstance()->IsSockPending(req);
    }));
    // A new start makes a new request with its own sequence.
    const size_t before = AddrRequests();
    ASSERT_EQ(task.Start(65536), 0);
    // >=: a slow poll may first look after a resend of the dropped request.
    ASSERT_TRUE(WaitFor([&] { return AddrRequests() >= before + 1; }));
    EXPECT_EQ(m_dir.UdpRequests()[before].head.seq, 1);
    task.Stop();
}

}  // namespace
