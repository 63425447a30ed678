/*
 * Exercises unpacking one named entry from a zip image held in memory, both into a fresh buffer
 * and onto the end of a vector. Most images come from the sim zip builder, filled with patterned
 * bytes that are compared after the round trip, while damaged or oversized ones must return 0. A
 * malloc wrapper records the largest request while a global flag is up, which lets one test show
 * that a huge declared size is not allocated. The last test trades images with the system's zip
 * and unzip.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dirsvr/ZipEntry.h"
#include "support/TempDir.h"
#include "tools/sim/SimZip.h"

// Linked with --wrap=malloc: the largest single request while watching.
static std::atomic<bool> g_watch{false};
static std::atomic<size_t> g_largest{0};
extern "C" void* __real_malloc(size_t n);
// Visible: shared objects of a sanitized build bind to the wrapper too.
extern "C" __attribute__((visibility("default"))) void* __wrap_malloc(size_t n) {
    if (g_watch) {
        size_t cur = g_largest;
        // A failed exchange reloads cur with the stored value, so the loop ends once n is stored
        // or another thread has stored something at least as large.
        while (n > cur && !g_largest.compare_exchange_weak(cur, n)) {
        }
    }
    return __real_malloc(n);
}

namespace {

using Bytes = std::vector<uint8_t>;

// The i >> 7 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 1, but byte 256
// is 1 + 7936 + 2, which is 3 modulo 256.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 7));
    return b;
}

struct Unzipped {
    int rc;
    Bytes data;
};
Unzipped Unzip(const Bytes& zip, const char* name, size_t max = kMaxDirReplyBytes) {
    // Neither null nor zero to begin with, so the checks in the failure branch show that the call
    // itself reset both outputs.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t len = 99;
    Unzipped u;
    u.rc = UnzipEntryFromMemory(zip.data(), zip.size(), name, &out, &len, max);
    if (u.rc == 1) {
        u.data.assign(out, out + len);
        std::free(out);
    } else {
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0u, len);
    }
    return u;
}

sim::ZipEntry Entry(const std::string& name, Bytes data, bool deflate = true) {
    sim::ZipEntry e;
    e.name = name;
    e.data = std::move(data);
    e.deflate = deflate;
    return e;
}

TEST(UnzipEntry, FindsTheNamedEntry) {
    const Bytes a = Pattern(5000, 1), dev = Pattern(70000, 2);
    const Bytes zip = sim::MakeZip({Entry("Device", dev), Entry("a", a, false), Entry("empty", {})});
    EXPECT_EQ(a, Unzip(zip, "a").data);
    EXPECT_EQ(dev, Unzip(zip, "Device").data);
    // A failed Unzip leaves data empty too, so only rc tells an empty entry from a missing one.
    Unzipped e = Unzip(zip, "empty");
    EXPECT_EQ(1, e.rc);
    EXPECT_TRUE(e.data.empty());
    EXPECT_EQ(0, Unzip(zip, "A").rc);       // names match exactly
    EXPECT_EQ(0, Unzip(zip, "device").rc);
    EXPECT_EQ(0, Unzip(zip, "missing").rc);
}

TEST(UnzipEntry, BadImagesFail) {
    const Bytes a = Pattern(5000, 3);
    const Bytes good = sim::MakeZip1("a", a);
    // Each image starts from a fresh 5000-byte entry and gets one change, so a case fails for its
    // own reason. The declared sizes 1000 and 6000 lie on either side of the real one.
    auto with = [&](auto change) {
        sim::ZipEntry e = Entry("a", a);
        change(e);
        return sim::MakeZip({e});
    };
    Bytes cutTail(good.begin(), good.end() - 10);
    Bytes flipped = good;
    flipped[40] ^= 0xFF;  // inside the deflated data
    const struct {
        const char* name;
        Bytes zip;
    } cases[] = {
        {"bad crc", with([](sim::ZipEntry& e) { e.badCrc = true; })},
        {"truncated data", with([](sim::ZipEntry& e) { e.truncateData = true; })},
        {"declared smaller than inflated", with([](sim::ZipEntry& e) { e.declaredSize = 1000; })},
        {"declared larger than inflated", with([](sim::ZipEntry& e) { e.declaredSize = 6000; })},
        {"stored, declared larger", with([](sim::ZipEntry& e) { e.deflate = false; e.declaredSize = 6000; })},
        {"end record cut", cutTail},
        {"flipped data bytes", flipped},
        {"not a zip", Pattern(300, 9)},
        {"one byte", Bytes{0x50}},
    };
    for (const auto& c : cases) EXPECT_EQ(0, Unzip(c.zip, "a").rc) << c.name;
    EXPECT_EQ(0, UnzipEntryFromMemory(nullptr, 10, "a", nullptr, nullptr));
}

TEST(UnzipEntry, BombIsRefusedWithoutAllocatingItsSize) {
    // A small image that declares 3 GiB for its entry.
    sim::ZipEntry e = Entry("a", Bytes(4096, 0));
    e.declaredSize = 3ll << 30;
    const Bytes bomb = sim::MakeZip({e});
    g_largest = 0;
    // Raised after the image is built and lowered before the first EXPECT, so allocations by the
    // builder and by gtest stay out of the figure.
    g_watch = true;
    const int rc = Unzip(bomb, "a").rc;
    std::vector<uint8_t> vec(10, 7);
    const int rcAppend = UnzipEntryAppend(bomb.data(), bomb.size(), "a", vec);
    g_watch = false;
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, rcAppend);
    EXPECT_EQ(10u, vec.size());
    EXPECT_LT(g_largest.load(), size_t(4) << 20);
    // The watch sees the code's own allocations: a good entry shows its size.
    g_largest = 0;
    g_watch = true;
    const int rcGood = Unzip(sim::MakeZip1("a", Bytes(5000, 1)), "a").rc;
    g_watch = false;
    EXPECT_EQ(1, rcGood);
    // One more than the entry's 5000 bytes, so a request for exactly the size of the test's own
    // input vector does not satisfy it.
    EXPECT_GE(g_largest.load(), 5001u);

    // Under the cap but past a caller's own limit: refused as well.
    EXPECT_EQ(0, Unzip(sim::MakeZip1("a", Bytes(5000, 1)), "a", 4999).rc);
    // The limit is inclusive: 5000 bytes pass at 5000 and are refused at 4999.
    EXPECT_EQ(1, Unzip(sim::MakeZip1("a", Bytes(5000, 1)), "a", 5000).rc);
}

TEST(UnzipEntry, AppendGrowsOrKeepsTheVector) {
    const Bytes track = Pattern(3000, 4);
    const Bytes zip = sim::MakeZip1("Track", track);
    std::vector<uint8_t> vec = {1, 2, 3};
    ASSERT_EQ(1, UnzipEntryAppend(zip.data(), zip.size(), "Track", vec));
    ASSERT_EQ(3003u, vec.size());
    EXPECT_EQ(Bytes(vec.begin() + 3, vec.end()), track);
    sim::ZipEntry bad = Entry("Track", track);
    bad.badCrc = true;
    const Bytes badZip = sim::MakeZip({bad});
    // A bad checksum must leave the vector at its 3 + 3000 bytes, with nothing partly appended.
    EXPECT_EQ(0, UnzipEntryAppend(badZip.data(), badZip.size(), "Track", vec));
    EXPECT_EQ(3003u, vec.size());
    EXPECT_EQ(0, UnzipEntryAppend(zip.data(), zip.size(), "Marker", vec));
    EXPECT_EQ(3003u, vec.size());
}

// Images from the system's zip tool unpack the same, and the sim's images
// pass the system's unzip: neither producer is the code under test.
TEST(UnzipEntry, AgreesWithTheZipTools) {
    if (std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zip tools missing";
    TempDir dir;
    const Bytes a = Pattern(12345, 5);
    {
        std::ofstream f(dir.file("a"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size()));
    }
    // Changing into the directory first stores the entry under the bare name "a", which the lookup
    // below needs because names match exactly.
    const std::string cmd = "cd '" + dir.path() + "' && zip -q -9 tool.zip a";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream z(dir.file("tool.zip"), std::ios::binary);
    Bytes zip((std::istreambuf_iterator<char>(z)), std::istreambuf_iterator<char>());
    EXPECT_EQ(a, Unzip(zip, "a").data);

    const Bytes simZip = sim::MakeZip({Entry("a", a), Entry("b", Pattern(10, 1), false)});
    {
        std::ofstream f(dir.file("sim.zip"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(simZip.data()), static_cast<std::streamsize>(simZip.size()));
    }
    const std::string test = "unzip -tq '" + dir.file("sim.zip") + "' >/dev/null";
    EXPECT_EQ(0, std::system(test.c_str()));
}

}  // namespace
