/*
 * Compares the HTTP date line made for fixed UTC times with its exact text, and checks the line
 * for the present time only by prefix, length and ending, as its value changes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

#include "net/HttpDate.h"

namespace {

// Uses timegm so that the machine's time zone cannot shift the expected clock; tm counts years
// from 1900 and months from 0.
std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return timegm(&tm);
}

TEST(HttpDate, FixedClocks) {
    const struct {
        std::time_t t;
        const char* want;
    } cases[] = {
        {Utc(2019, 1, 17, 8, 5, 9), "Date: Thu, Jan 17 2019 08:05:09 GMT\r\n"},
        {Utc(2024, 2, 29, 23, 59, 59), "Date: Thu, Feb 29 2024 23:59:59 GMT\r\n"},
        {Utc(2000, 12, 3, 0, 0, 0), "Date: Sun, Dec 03 2000 00:00:00 GMT\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, GetHttpDateLineAt(c.t));
    // The present time has the same shape.
    const std::string now = GetHttpDateLine();
    EXPECT_EQ(0u, now.find("Date: "));
    EXPECT_EQ(37u, now.size());
    EXPECT_EQ("GMT\r\n", now.substr(now.size() - 5));
}

}  // namespace
