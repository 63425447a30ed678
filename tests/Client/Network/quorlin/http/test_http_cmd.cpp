// HTTP commands against the simulated directory server: the request bytes
// as it reads them, answers in any pieces, the result codes, retries, stops.
#include <regex>
#include <string>

#include "HttpCmdFixture.h"
#include "support/DebugLines.h"
#include "support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"

namespace {
using sim::Bytes;
using sim::TcpAction;

// The pattern takes in the line end, so cutting out the match removes the whole line and leaves
// its neighbours joined correctly.
const std::regex kDateLine(
    "Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] [0-9]{4} "
    "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT\r\n");

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The bytes must hold the status line and header too; fields not set here keep the defaults of
// TcpAction.
TcpAction Reply(const std::string& bytes) {
    TcpAction a;
    a.bytes.assign(bytes.begin(), bytes.end());
    return a;
}

class HttpCmd : public HttpCmdFixture {
protected:
    void SetUp() override {
        HttpCmdFixture::SetUp();
        ASSERT_TRUE(dir.ok());
        ServerAt(dir.tcpPort());
    }
    void TearDown() override {
        dir.Stop();
        HttpCmdFixture::TearDown();
    }
    // The action is captured by value, so the caller's local may go away, and every request gets
    // the same answer, a retry included, until the next call.
    void Answer(TcpAction a) {
        dir.SetHttpScript([a](const sim::HttpRequest&) { return a; });
    }
    // The Host header is expected to carry the name given at login, not the address it resolves
    // to.
    std::string Host() const { return std::string(kServerName) + ":" + std::to_string(dir.tcpPort()); }
    // The request as received, with its Date line checked and taken out.
    std::string WithoutDate(const std::string& raw) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(raw, m, kDateLine)) << raw;
        // Without a match the raw text goes back, so the caller's comparison fails too and shows
        // the whole request.
        if (m.empty()) return raw;
        return raw.substr(0, size_t(m.position(0))) + raw.substr(size_t(m.position(0) + m.length(0)));
    }

    // Stop, callback again, start: the second delivery is 1 without content
    // and no request; then the close.
    void RestartDeliversOneAtOnce(void* h, Deliveries* d) {
        // Expects exactly one delivery in the recorder, since it waits for the second and reads
        // index 1. It also closes the handle, so the caller must not use it afterwards.
        const size_t requests = dir.HttpRequests().size();
        EXPECT_EQ(QUORLIN_MNStopNormalCmd(h), 0);
        // The stop has cleared the callback; without setting it again the new run would have
        // nobody to deliver to.
        ASSERT_EQ(QUORLIN_MNSetNormalCmdCB(h, d, &Deliveries::Callback), 0);
        ASSERT_EQ(QUORLIN_MNStartNormalCmd(h), 0);
        ASSERT_TRUE(d->WaitFor(2));
        EXPECT_EQ(d->Get()[1].msg, 1);
        EXPECT_FALSE(d->Get()[1].hasContent);
        EXPECT_EQ(dir.HttpRequests().size(), requests);
        EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
    }

    sim::DirServer dir;
};
}  // namespace

TEST_F(HttpCmd, GetAndPostBytesAsTheServerReadsThem) {
    Answer(Reply(Text(sim::HttpAnswer("HTTP/1.1 200 OK", "{}"))));
    // The comparison is byte for byte, so the order of the lines and the missing blank after
    // "Connection:" are part of what is checked.
    const std::string tail = "Connection:Keep-Alive\r\nVersion: KESTROWeb6.14.0.1 20130731\r\n\r\n";
    struct Row {
        const char* body;
        bool post;
    };
    // A null body and an empty one both make a GET. The third body has a three-byte character, so
    // its Content-Length must be 14, the bytes, and not 12, the characters.
    const Row rows[] = {{nullptr, false}, {"", false}, {"{\"name\":\"\xe8\xbd\xa6\"}", true}};
    size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body ? r.body : "(null)");
        Deliveries d;
        void* h = Run("jsession=abc&DevIDNO=10001", r.body, &d);
        ASSERT_TRUE(d.WaitFor(1));
        EXPECT_EQ(d.Get()[0].msg, 0);
        EXPECT_EQ(d.Get()[0].content, "{}");
        const auto reqs = dir.HttpRequests();
        // The server keeps the requests of all rows, so the count must grow by exactly one each
        // time; a repeated request would show here.
        ASSERT_EQ(reqs.size(), ++n);
        const sim::HttpRequest& q = reqs.back();
        std::string expected = std::string(r.post ? "POST" : "GET") +
                               " /2/74?jsession=abc&DevIDNO=10001 HTTP/1.1\r\nHost: " + Host() + "\r\n";
        if (r.post) {
            expected += "Content-Length: " + std::to_string(std::strlen(r.body)) +
                        "\r\nContent-Type: text/html;charset=utf-8\r\n" + tail + r.body;
        } else {
            expected += tail;
        }
        EXPECT_EQ(WithoutDate(Text(q.raw)), expected);
        // The simulator's own reading of it.
        EXPECT_TRUE(q.wellFormed);
        EXPECT_EQ(q.Header("Host"), Host());
        EXPECT_EQ(Text(q.body), r.post ? r.body : "");
        // Starts as true so that the lookup itself has to report the missing header of a GET.
        bool found = true;
        q.Header("Content-Type", &found);
        EXPECT_EQ(found, r.post);
        EXPECT_EQ(QUORLIN_MNStopNormalCmd(h), 0);
        EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
    }
}

// A query with blanks or line ends cannot end the request line.
TEST_F(HttpCmd, QueryBytesThatWouldEndTheLineAreEncoded) {
    Deliveries d;
    void* h = Run("a=1 2\r\nX-Evil: 1", nullptr, &d);
    ASSERT_TRUE(d.WaitFor(1));
    const auto reqs = dir.HttpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    // The blanks become %20 and the line end %0D%0A, while "=" and ":" stay as they are. Sent raw,
    // the line end would turn the rest into a header line of its own, which the lookup below rules
    // out.
    EXPECT_EQ(reqs[0].target, "/2/74?a=1%202%0D%0AX-Evil:%201");
    bool found = true;
    reqs[0].Header("X-Evil", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
}

TEST_F(HttpCmd, TwoPiecesCompleteOnlyAfterTheSecond) {
    // Has to exist before the run starts, as the lines counted below are written during it.
    DebugLines lines;
    TcpAction a = Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    // The status line takes 17 bytes, so the first piece holds it and the "Con" of the next line.
    // That is why the line for the unfinished answer can already name the status.
    a.pieces = {20};  // ends inside the header block
    a.pieceDelayMs = 400;
    Answer(a);
    Deliveries d;
    void* h = Run("q=1", nullptr, &d);
    // 250 ms lie inside the 400 ms between the pieces: a callback here would mean that the first
    // piece was taken for a whole answer.
    ASSERT_FALSE(d.WaitFor(1, 250));
    ASSERT_TRUE(d.WaitFor(1));
    const auto got = d.Get();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, 0);
    ASSERT_TRUE(got[0].hasContent);
    EXPECT_EQ(got[0].content, "hello");
    EXPECT_EQ(lines.CountOf("CIHttpCmd::RecvFromSvr [Finished:0, HttpResp:HTTP/1.1 200 OK]"), 1);
    EXPECT_EQ(lines.CountOf("CIHttpCmd::RecvFromSvr [Finished:1, HttpResp:HTTP/1.1 200 OK]"), 1);
    EXPECT_EQ(dir.HttpRequests().size(), 1u);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
}

TEST_F(HttpCmd, AnswersToCodesAndContent) {
    struct Row {
        const char* name;
        TcpAction action;
        bool silent;        // jump the tick past the 30 s of silence
        int msg;
        const char* content;  // null: none handed out
        size_t requests;    // with the budget of 2
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Closes right after the last byte, so an answer that is still incomplete ends as a lost
    // connection instead of waiting out the silence limit.
    auto closing = [](const std::string& s) {
        TcpAction a = Reply(s);
        a.closeAfter = s.size();
        return a;
    };
    TcpAction silence;
    silence.kind = TcpAction::Silent;
    TcpAction dribble = Reply(ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    // The answer has 73 bytes, so pieces of 7 cover all of it and cut through header lines, chunk
    // sizes and chunk data alike.
    for (size_t i = 0; i < 12; ++i) dribble.pieces.push_back(7);
    // Status 200 gives 0 and another HTTP status gives 1, both with content, even if empty. An
    // answer that is not HTTP or breaks a cap gives 6 after a single request, as asking again is
    // no use. A lost or missing answer gives 110 once both requests of the budget are spent.
    const Row rows[] = {
        {"blanks around the length", Reply(ok + "Content-Length:  5 \r\n\r\nhello"), false, 0, "hello", 1},
        {"letter after the length", Reply(ok + "Content-Length: 5a\r\n\r\nhello"), false, 0, "", 1},
        {"404 without a length", Reply("HTTP/1.1 404 Not Found\r\n\r\n"), false, 1, "", 1},
        {"no HTTP/", Reply("SOMETHING 200 OK\r\nContent-Length: 2\r\n\r\nok"), false, 6, nullptr, 1},
        {"500 holding 200 OK", Reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\n200 OK"),
         false, 1, "200 OK", 1},
        {"length only in the body", Reply(ok + "\r\nContent-Length: 3"), false, 0, "", 1},
        {"200 with another reason", Reply("HTTP/1.0 200 Fine\r\nContent-Length: 2\r\n\r\nok"), false, 0, "ok", 1},
        {"chunks in pieces", dribble, false, 0, "hello world", 1},
        {"close before the end", closing(ok + "Content-Length: 10\r\n\r\nabc"), false, 110, nullptr, 2},
        {"silence", silence, true, 110, nullptr, 2},
        {"header past the cap", closing(ok + "X-Big: " + std::string(70 * 1024, 'a')), false, 6, nullptr, 1},
        {"length past the cap", Reply(ok + "Content-Length: 99999999999999999999\r\n\r\n"), false, 6, nullptr, 1},
    };
    size_t before = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer(r.action);
        Deliveries d;
        void* h = Run("k=v", nullptr, &d);
        if (r.silent) {
            for (size_t k = 0; k < r.requests; ++k) {
                // Each attempt has its own silence limit, so the tick may jump only once that
                // attempt's request has arrived. The pause after it lets the client get into its
                // wait for the answer; a jump before that could fall outside the wait and not end
                // it.
                ASSERT_TRUE(WaitFor([&] { return dir.HttpRequests().size() >= before + k + 1; }));
                sim::SleepMs(300);
                AddTickTestOffset(30001);
            }
        }
        ASSERT_TRUE(d.WaitFor(1));
        // Leaves time for a wrong second callback before the deliveries are counted.
        sim::SleepMs(50);
        const auto got = d.Get();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg, r.msg);
        EXPECT_EQ(got[0].hasContent, r.content != nullptr);
        if (r.content) {
            EXPECT_EQ(got[0].content, r.content);
        }
        // The server counts over all rows, so only the difference to the count before this row is
        // compared.
        EXPECT_EQ(dir.HttpRequests().size() - before, r.requests);
        before = dir.HttpRequests().size();
        EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
    }
}

// Nothing listens: one callback, 101, after the two attempts of the budget.
TEST_F(HttpCmd, RefusedPortGivesOne101AfterTheBudget) {
    sim::RefusingPort refusing;
    // Replaces the server address from SetUp, so the simulated directory server gets no part of
    // this run.
    ServerAt(refusing.port());
    Deliveries d;
    void* h = Run("k=v", "body", &d);
    ASSERT_TRUE(d.WaitFor(1));
    sim::SleepMs(100);
    const auto got = d.Get();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, 101);
    EXPECT_FALSE(got[0].hasContent);
    // The POST is tried twice here, unlike one whose answer is lost: no connection came up, so no
    // server can have acted on it.
    EXPECT_EQ(Attempts(), 2);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
}

// The server may have acted on a POST it read whole: its lost answer ends
// the run, and a start after the stop sends nothing either. A GET is asked
// again within the budget.
TEST_F(HttpCmd, PostWhoseAnswerIsLostIsNotSentAgain) {
    TcpAction close;
    // The server takes the request and closes without a byte of answer, so the client cannot know
    // whether the command was carried out.
    close.kind = TcpAction::Close;
    Answer(close);
    Deliveries d;
    void* h = Run("op=add", "{\"line\":1}", &d);
    ASSERT_TRUE(d.WaitFor(1));
    sim::SleepMs(100);
    ASSERT_EQ(d.Get().size(), 1u);
    EXPECT_EQ(d.Get()[0].msg, 110);
    EXPECT_EQ(dir.HttpRequests().size(), 1u);
    EXPECT_EQ(Text(dir.HttpRequests()[0].body), "{\"line\":1}");

    // This closes the handle; the variable is then used again for the GET.
    RestartDeliversOneAtOnce(h, &d);

    Deliveries g;
    h = Run("op=get", nullptr, &g);
    ASSERT_TRUE(g.WaitFor(1));
    EXPECT_EQ(g.Get()[0].msg, 110);
    // One request from the POST, none from its restart and two from the GET make 3.
    EXPECT_EQ(dir.HttpRequests().size(), 3u);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
}

// A stop before the delivery: no callback ever, also when the answer comes
// later; the server sees the connection end.
TEST_F(HttpCmd, StopBeforeTheDeliveryMeansNoCallback) {
    TcpAction late = Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // An empty first piece puts the 600 ms delay in front of the first byte of the answer.
    late.pieces = {0};
    late.pieceDelayMs = 600;
    Answer(late);
    Deliveries d;
    void* h = Run("k=v", nullptr, &d);
    // Waiting for the request makes sure that the stop meets a run already waiting for its answer,
    // not one that has yet to connect.
    ASSERT_TRUE(WaitFor([&] { return dir.HttpRequests().size() == 1; }));
    EXPECT_EQ(QUORLIN_MNStopNormalCmd(h), 0);
    // Longer than the 600 ms delay, so the answer would have arrived by now if the run still
    // listened.
    sim::SleepMs(900);
    EXPECT_EQ(d.Count(), 0u);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
    EXPECT_EQ(d.Count(), 0u);
}

// One run per command: a second start while its thread is held gives 1; a
// start after a stop of a run that had its answer gives 1 at once, with no
// request.
TEST_F(HttpCmd, OneRunPerCommand) {
    Answer(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    Deliveries d;
    void* h = Run("k=v", nullptr, &d);
    ASSERT_TRUE(d.WaitFor(1));
    EXPECT_EQ(d.Get()[0].msg, 0);
    // The run has delivered, but it holds the command until a stop; delivery alone does not free
    // it for another start.
    EXPECT_EQ(QUORLIN_MNStartNormalCmd(h), 1);
    EXPECT_EQ(QUORLIN_MNStopNormalCmd(h), 0);
    // The stop cleared the callback: a start without a new one delivers to nobody.
    ASSERT_EQ(QUORLIN_MNStartNormalCmd(h), 0);
    // Gives the run without a callback time to finish; the recorder must still hold only the first
    // delivery, which the helper below also relies on.
    sim::SleepMs(100);
    EXPECT_EQ(d.Count(), 1u);
    RestartDeliversOneAtOnce(h, &d);
}

TEST_F(HttpCmd, BadHandlesGiveOne) {
    Deliveries d;
    void* h = nullptr;
    EXPECT_EQ(QUORLIN_MNOpenNormalCmd(nullptr, "n", "q", nullptr), 1);
    // Null for name, query and body is accepted; only the place for the handle is required.
    ASSERT_EQ(QUORLIN_MNOpenNormalCmd(&h, nullptr, nullptr, nullptr), 0);
    void* download = nullptr;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&download), 0);
    // The third handle is alive but of another kind, so a test for null is not enough to pass: the
    // functions have to tell a command from a download.
    for (void* bad : {static_cast<void*>(nullptr), reinterpret_cast<void*>(-1), download}) {
        EXPECT_EQ(QUORLIN_MNSetNormalCmdCB(bad, &d, &Deliveries::Callback), 1);
        EXPECT_EQ(QUORLIN_MNStartNormalCmd(bad), 1);
        EXPECT_EQ(QUORLIN_MNStopNormalCmd(bad), 1);
        EXPECT_EQ(QUORLIN_MNCloseNormalCmd(bad), 1);
    }
    // The download still closes normally, so the refused calls, a close among them, did not touch
    // it.
    EXPECT_EQ(QUORLIN_DOWNCloseAppInfo(download), 0);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);
    // Once closed, the handle is refused like any other bad one, so a second close does no harm.
    EXPECT_EQ(QUORLIN_MNStartNormalCmd(h), 1);
    EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 1);
}
