// The answer reader over whole answers and over every split into two
// pieces: completeness, framing, status and the content handed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/HttpAnswer.h"

namespace {
// Every row is checked for its state and for being read as HTTP; behindHeader and content count
// only in kComplete rows. In rows without a header end the status of 0 is a filler, compared only
// if headerEnd is set.
struct Case {
    const char* name;
    std::string answer;
    HttpAnswerInfo::State state;
    int status;
    std::string content;  // for complete HTTP answers
    int behindHeader;     // the answer ends this far behind the header end; -1: its end
};

// Takes the answer by value because TakeHttpContent works in place: the content ends up contiguous
// from headerEnd, chunk framing gone, with a terminator behind it. The extra byte gives that
// terminator room when the content reaches the very end of the answer.
std::string Content(std::string answer, const HttpAnswerInfo& info) {
    answer.push_back('\0');
    const size_t n = TakeHttpContent(&answer[0], info);
    EXPECT_EQ(answer[info.headerEnd + n], '\0');
    return answer.substr(info.headerEnd, n);
}

// Ends after the status line, so a row goes on with header lines, or with a bare line end that
// closes the header block at once.
const std::string kOk = "HTTP/1.1 200 OK\r\n";
}  // namespace

TEST(HttpAnswer, TableOfAnswers) {
    // The size rows sit one past the cap of 67108864: 67108865 in decimal, and 4000001 as a chunk
    // size, which is the same number in hexadecimal. In "chunk without its line end" the size 2
    // covers "ab", and the "c" stands where the line end must be, so the answer is refused rather
    // than waited for.
    const std::vector<Case> cases = {
        {"length 5", kOk + "Content-Length: 5\r\n\r\nhello", HttpAnswerInfo::kComplete, 200, "hello", -1},
        {"blanks around", kOk + "Content-Length:  5 \t\r\n\r\nhello", HttpAnswerInfo::kComplete, 200, "hello", -1},
        {"name in any case", kOk + "content-LENGTH: 2\r\n\r\nhi", HttpAnswerInfo::kComplete, 200, "hi", -1},
        {"letter after digits", kOk + "Content-Length: 5a\r\n\r\nhello", HttpAnswerInfo::kComplete, 200, "", 0},
        {"empty length", kOk + "Content-Length:\r\n\r\n", HttpAnswerInfo::kComplete, 200, "", 0},
        {"no length", "HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n", HttpAnswerInfo::kComplete, 404, "", 0},
        {"other reason", "HTTP/1.0 200 Success\r\nContent-Length: 2\r\n\r\nok", HttpAnswerInfo::kComplete, 200, "ok",
         -1},
        {"500 with 200 OK inside", "HTTP/1.1 500 Oops\r\nContent-Length: 6\r\n\r\n200 OK", HttpAnswerInfo::kComplete,
         500, "200 OK", -1},
        {"length in the body only", kOk + "\r\nContent-Length: 9", HttpAnswerInfo::kComplete, 200, "", 0},
        {"bytes behind the length", kOk + "Content-Length: 2\r\n\r\nabcdef", HttpAnswerInfo::kComplete, 200, "ab", 2},
        {"short body", kOk + "Content-Length: 10\r\n\r\nabc", HttpAnswerInfo::kIncomplete, 200, "", 0},
        {"no header end", kOk + "Content-Length: 1\r\n", HttpAnswerInfo::kIncomplete, 0, "", 0},
        {"length past the cap", kOk + "Content-Length: 67108865\r\n\r\n", HttpAnswerInfo::kRefused, 200, "", 0},
        {"overflowing length", kOk + "Content-Length: 999999999999999999999999\r\n\r\n", HttpAnswerInfo::kRefused,
         200, "", 0},
        {"header past the cap", kOk + "X: " + std::string(70000, 'a'), HttpAnswerInfo::kRefused, 0, "", 0},
        {"chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n\r\n",
         HttpAnswerInfo::kComplete, 200, "hello world", -1},
        {"chunked beats length", kOk + "Content-Length: 3\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nab\r\n0\r\nT: 1\r\n\r\n",
         HttpAnswerInfo::kComplete, 200, "ab", -1},
        {"chunked without end", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", HttpAnswerInfo::kIncomplete,
         200, "", 0},
        {"bad chunk size", kOk + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", HttpAnswerInfo::kRefused, 200, "", 0},
        {"chunk without its line end", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", HttpAnswerInfo::kRefused,
         200, "", 0},
        {"chunk past the cap", kOk + "Transfer-Encoding: chunked\r\n\r\n4000001\r\n", HttpAnswerInfo::kRefused, 200,
         "", 0},
        {"chunk line past its limit", kOk + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(2000, 'e'),
         HttpAnswerInfo::kRefused, 200, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswerInfo info = InspectHttpAnswer(c.answer.data(), c.answer.size());
        EXPECT_EQ(info.state, c.state);
        EXPECT_TRUE(info.isHttp);
        // A headerEnd of 0 means that no end of the header was found, so there is no status to
        // compare.
        if (info.headerEnd) {
            EXPECT_EQ(info.statusCode, c.status);
        }
        if (c.state != HttpAnswerInfo::kComplete) continue;
        // For "bytes behind the length" the blank line is found at 34, so the header ends at 38
        // and the answer at 40, although 44 bytes were given; the last four must not be counted.
        const size_t end = c.behindHeader < 0 ? c.answer.size() : c.answer.find("\r\n\r\n") + 4 + size_t(c.behindHeader);
        EXPECT_EQ(info.total, end);
        EXPECT_EQ(Content(c.answer, info), c.content);
    }
}

TEST(HttpAnswer, NoHttpIsCompleteAtTheHeaderEnd) {
    // The first text shows that a length behind the header end is not looked at; the third is HTTP
    // without a length and so ends at the same place.
    for (const std::string a : {"garbage\r\n\r\nContent-Length: 4", "HTTX/1.1 200 OK\r\n\r\n", "http/1.1 200 OK\r\n\r\n"}) {
        SCOPED_TRACE(a);
        const HttpAnswerInfo info = InspectHttpAnswer(a.data(), a.size());
        EXPECT_EQ(info.state, HttpAnswerInfo::kComplete);
        EXPECT_EQ(info.isHttp, a[0] == 'h');  // "HTTP/" in any case
        EXPECT_EQ(info.total, a.find("\r\n\r\n") + 4);
    }
}

// Every prefix of a complete answer is incomplete; the whole one reads the
// same whatever came before.
TEST(HttpAnswer, EveryPrefixIsIncomplete) {
    // No answer here has bytes behind its end; with such bytes a shorter prefix would already be
    // complete and the loop below would fail.
    const std::vector<std::string> answers = {
        kOk + "Content-Length: 5\r\n\r\nhello",
        kOk + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n",
    };
    for (const std::string& a : answers) {
        SCOPED_TRACE(a);
        for (size_t n = 0; n < a.size(); ++n) {
            // The copy holds exactly n bytes, so a read beyond the given length leaves the
            // allocation, where a memory checker can see it, instead of finding the rest of the
            // answer.
            const std::vector<char> copy(a.begin(), a.begin() + static_cast<long>(n));  // nothing past n
            EXPECT_EQ(InspectHttpAnswer(copy.data(), n).state, HttpAnswerInfo::kIncomplete) << n;
        }
        EXPECT_EQ(InspectHttpAnswer(a.data(), a.size()).state, HttpAnswerInfo::kComplete);
    }
}

TEST(HttpAnswer, ContentLengthText) {
    struct Row {
        const char* text;
        bool ok;
        size_t value;
    };
    // A text that is no plain number counts as length 0 and is accepted; only a real number above
    // the cap is refused. The last two rows differ by one letter: the digits alone are refused,
    // with the "x" behind them they give 0, so overflow may not decide before the whole text is
    // read.
    const Row rows[] = {{" 5 ", true, 5},   {"5a", true, 0},         {"", true, 0},      {"-1", true, 0},
                        {"0012", true, 12}, {"67108864", true, 67108864}, {"67108865", false, 0},
                        {"99999999999999999999999", false, 0}, {"99999999999999999999999x", true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // 77 is no row's value, so an accepted text that leaves the output unwritten fails, also
        // where 0 is expected.
        size_t v = 77;
        EXPECT_EQ(ParseHttpContentLength(r.text, std::string(r.text).size(), &v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}
