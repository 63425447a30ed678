// The gateway answer's body framing: a chunked body comes out whole across
// any split of the receives, a Content-Length cuts the body, and a broken
// chunk line is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "jtt1078/HttpBodyReader.h"

namespace {

// Feeds `wire` in pieces of `step` bytes; returns false at the first refusal.
bool FeedAll(CHttpBodyReader* r, const std::string& wire, size_t step, std::string* out, const char** why) {
    // `step` must be at least 1, or the loop never moves on. The last piece is cut to what is
    // left: 10 bytes in steps of 7 go in as 7 and 3. An empty `wire` returns true without one Feed
    // call.
    for (size_t at = 0; at < wire.size(); at += step) {
        const size_t n = std::min(step, wire.size() - at);
        if (!r->Feed(wire.data() + at, n, [&](const char* d, size_t k) { out->append(d, k); }, why)) return false;
    }
    return true;
}

TEST(HttpBody, ChunkedBodyComesOutWholeAtEverySplit) {
    // The explicit length 6 keeps the NUL byte, which a plain literal would end at. The tail looks
    // like chunk framing but is body data, so a reader that searches for line ends instead of
    // counting bytes would fail here. In all 6 + 300 + 5 = 311 bytes.
    const std::string body = std::string("01cd\0\x01", 6) + std::string(300, 'x') + "\r\n7\r\n";
    // Sizes are hex: 12C is 1 * 256 + 2 * 16 + 12 = 300. The three chunks vary the size line with
    // an extension, a trailing space and a bare LF. The bytes behind the trailer must be taken
    // without an error and must not reach `out`.
    const std::string wire = "6;name=value\r\n" + body.substr(0, 6) + "\r\n" + "12C \r\n" + body.substr(6, 300) +
                             "\r\n" + "5\n" + body.substr(306) + "\n" + "0\r\nX-Trailer: 1\r\n\r\n" + "junk after";
    for (size_t step : {size_t(1), size_t(2), size_t(7), wire.size()}) {
        SCOPED_TRACE(step);
        CHttpBodyReader r;
        const char* why = nullptr;
        // Chunked stands last in a list and in mixed case, and it has to win over the
        // Content-Length of 3, which would otherwise cut the body to "01c".
        ASSERT_TRUE(r.SetHeaders("Server: x\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n", &why));
        EXPECT_EQ(CHttpBodyReader::kChunked, r.GetMode());
        std::string out;
        ASSERT_TRUE(FeedAll(&r, wire, step, &out, &why)) << why;
        EXPECT_EQ(body, out);
        EXPECT_TRUE(r.IsDone());
    }
}

TEST(HttpBody, ContentLengthEndsTheBodyAndNoHeadersPassEverything) {
    CHttpBodyReader r;
    const char* why = nullptr;
    ASSERT_TRUE(r.SetHeaders("content-length:  5 \r\n", &why));
    std::string out;
    // The pieces are "abc", "def" and "gh": the limit of 5 falls inside the second one, and the
    // third is accepted but delivers nothing.
    ASSERT_TRUE(FeedAll(&r, "abcdefgh", 3, &out, &why));
    EXPECT_EQ("abcde", out);
    EXPECT_TRUE(r.IsDone());

    // The same reader takes new headers after a finished body, so SetHeaders has to clear the old
    // mode and count. With neither length nor chunking, text that looks like a last chunk passes
    // through unchanged.
    ASSERT_TRUE(r.SetHeaders("Content-Type: application/octet-stream\r\n", &why));
    EXPECT_EQ(CHttpBodyReader::kRaw, r.GetMode());
    out.clear();
    ASSERT_TRUE(FeedAll(&r, "0\r\nabc", 2, &out, &why));
    EXPECT_EQ("0\r\nabc", out);

    EXPECT_FALSE(r.SetHeaders("Content-Length: 12x\r\n", &why));
}

TEST(HttpBody, BrokenChunkFramingIsRefused) {
    // One broken rule for each wire. The two endless cases hold one byte more than kLineMax and no
    // line end, so the reader has to give up on length alone instead of buffering on.
    const struct {
        const char* name;
        std::string wire;
    } cases[] = {
        {"not hex", "zz\r\nab"},
        {"empty size", "\r\nab"},
        {"text behind the size", "4 x\r\nabcd\r\n"},
        {"size past the bound", "80000000\r\n"},
        {"data not followed by its line end", "2\r\nabc\r\n"},
        {"endless size line", std::string(CHttpBodyReader::kLineMax + 1, '1')},
        {"endless trailer", "0\r\n" + std::string(CHttpBodyReader::kLineMax + 1, 't')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpBodyReader r;
        const char* why = nullptr;
        ASSERT_TRUE(r.SetHeaders("Transfer-Encoding: chunked\r\n", &why));
        std::string out;
        // One byte at a time, so the refusal has to come from state kept between calls. What was
        // delivered before it is not compared.
        EXPECT_FALSE(FeedAll(&r, c.wire, 1, &out, &why));
        ASSERT_NE(nullptr, why);
    }
}

}  // namespace
