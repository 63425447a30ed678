// The GET request that opens a gateway stream, as text.
#include <gtest/gtest.h>

#include "jtt1078/Jtt1078Request.h"
#include "net/HttpDate.h"

namespace {

TEST(JttRequest, ExactRequestLineAndHeaders) {
    // 17 January 2019 08:05:09 UTC.
    const std::string date = GetHttpDateLineAt(1547712309);
    // The channel goes out counted from 1: 0 becomes 1 here and 15 becomes 16 below. The date
    // comes as a whole header line, so it is placed in the request as it stands.
    EXPECT_EQ("GET /3FA2.2.1.2.mdvr/013812345678 HTTP/1.1\r\n"
              "Host: 10.1.2.3:6604\r\n"
              "Date: Thu, Jan 17 2019 08:05:09 GMT\r\n"
              "Connection:Keep-Alive\r\n"
              "Version: KESTROWeb6.14.0.1 20130731\r\n"
              "\r\n",
              BuildJttRequest("3FA2", 2, 0, JttStreamKind(1, 1), "mdvr/013812345678", "10.1.2.3:6604", date));
    // An empty date drops its header line, and an empty device or null path leaves its place blank
    // while the dots around it stay, so the number of fields does not change.
    EXPECT_EQ("GET /.7.16.1. HTTP/1.1\r\nHost: gw.example:80\r\nConnection:Keep-Alive\r\n"
              "Version: KESTROWeb6.14.0.1 20130731\r\n\r\n",
              BuildJttRequest("", 7, 15, JttStreamKind(2, 1), nullptr, "gw.example:80", ""));
}

TEST(JttRequest, StreamKindOfEachTask) {
    // The flag matters for media type 1 alone, where it turns 0 into 2. Type 2 gives 1 with either
    // flag, and types 3 and 4 give 0.
    const struct {
        int mediaType, flag, kind;
    } cases[] = {{1, 1, 2}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {3, 1, 0}, {4, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, JttStreamKind(c.mediaType, c.flag)) << c.mediaType << c.flag;
}

TEST(JttRequest, ServerTextsCannotEndTheLineOrAddHeaders) {
    // The two places are treated differently. In the path, blanks and control bytes are escaped,
    // CR LF becoming %0D%0A; in the host they are left out, so "h\r\nX: \x7fy:1" shrinks to
    // "hX:y:1". Either way no line break from the input reaches the request.
    const std::string r = BuildJttRequest("a b\r\nHost: x", 2, 0, 0, "c\x7f\td", "h\r\nX: \x7fy:1", "");
    EXPECT_EQ("GET /a%20b%0D%0AHost:%20x.2.1.0.c%7F%09d HTTP/1.1\r\nHost: hX:y:1\r\nConnection:Keep-Alive\r\n"
              "Version: KESTROWeb6.14.0.1 20130731\r\n\r\n",
              r);
}

}  // namespace
