// HTTP commands against a real HTTP/1.1 server: Python's http.server on
// 127.0.0.1 parses our GET and POST, records what it read, and answers with
// the status and body the query asks for.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "HttpCmdFixture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "tools/sim/SimProcess.h"

namespace {
// The requests of the record file, each as its "name value" lines.
std::vector<std::map<std::string, std::string>> Requests(const std::string& file) {
    // A record counts only once its "end" line is read, so one still being written is left out. A
    // file that does not exist yet gives an empty list.
    std::vector<std::map<std::string, std::string>> out;
    std::ifstream in(file);
    std::map<std::string, std::string> cur;
    for (std::string line; std::getline(in, line);) {
        if (line == "end") {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        // Splits at the first blank only, so a value may hold blanks itself; a line without one is
        // a name with an empty value.
        const size_t blank = line.find(' ');
        cur[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return out;
}

std::string Hex(const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: 0xe8 gives the indexes 14 and 8, so "e8", while as a negative
    // char its shift would index before the table.
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

class HttpCmdPython : public HttpCmdFixture {
protected:
    void SetUp() override {
        HttpCmdFixture::SetUp();
        record = tmp.file("requests.txt");
        ASSERT_TRUE(peer.Start({"/usr/bin/python3", std::string(HTTP_FIXTURE_DIR) + "/http_peer.py", "--record",
                                record, "--lifetime", "60"}));
        // The port is known only once the process has started, so the login address has to be set
        // after that.
        ServerAt(peer.Port());
    }
    void TearDown() override {
        peer.Stop();
        HttpCmdFixture::TearDown();
    }
    std::string Host() const { return std::string(kServerName) + ":" + std::to_string(peer.Port()); }

    // Declared before the process, so it is destroyed after it: the directory of the record file
    // outlasts its writer.
    TempDir tmp;
    std::string record;
    sim::PortServerProcess peer;
};

// "车辆" (vehicle) in UTF-8, percent-encoded for the query.
const std::string kVehicle = "\xe8\xbd\xa6\xe8\xbe\x86";
// Already encoded, so it also checks that a "%" in the query is not encoded a second time.
const std::string kVehicleQuery = "%E8%BD%A6%E8%BE%86";
}  // namespace

TEST_F(HttpCmdPython, GetAndPostAreParsedAndAnswered) {
    struct Row {
        const char* name;
        std::string query;
        const char* body;
        int msg;
        std::string content;
    };
    // Holds "&", "=", a blank and multi-byte characters, all of which must arrive in the body
    // unchanged.
    const std::string post = "{\"name\":\"" + kVehicle + " 1\",\"note\":\"a&b=c\"}";
    const Row rows[] = {
        {"GET 200", "jsession=s1&status=200&answer=" + kVehicleQuery + "%7B%7D", nullptr, 0, kVehicle + "{}"},
        {"GET 500", "jsession=s1&status=500&answer=failed", nullptr, 1, "failed"},
        {"POST 200", "jsession=s2&status=200&answer=ok", post.c_str(), 0, "ok"},
        {"POST 500 empty", "status=500", post.c_str(), 1, ""},
    };
    size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Deliveries d;
        void* h = Run(r.query.c_str(), r.body, &d);
        ASSERT_TRUE(d.WaitFor(1, 15000));
        const auto got = d.Get();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg, r.msg);
        ASSERT_TRUE(got[0].hasContent);
        EXPECT_EQ(got[0].content, r.content);
        EXPECT_EQ(QUORLIN_MNCloseNormalCmd(h), 0);

        // Read right after the callback, so this relies on the server writing its record before it
        // answers.
        const auto reqs = Requests(record);
        ASSERT_EQ(reqs.size(), ++n);
        // A copy that is not const, because the map's [] inserts an empty value for a missing
        // name; such a name then fails its comparison instead of ending the test.
        auto q = reqs.back();
        EXPECT_EQ(q.count("error"), 0u) << q["error"];
        EXPECT_EQ(q["method"], r.body ? "POST" : "GET");
        EXPECT_EQ(q["path"], "/2/74");
        EXPECT_EQ(q["query"], r.query);
        EXPECT_EQ(q["host"], Host());
        // "None" stands in the record for a header the request did not have.
        EXPECT_EQ(q["content-type"], r.body ? "text/html;charset=utf-8" : "None");
        // The record keeps the body in hexadecimal, so it is compared in that form.
        EXPECT_EQ(q["body"], r.body ? Hex(r.body) : "");
    }
}
