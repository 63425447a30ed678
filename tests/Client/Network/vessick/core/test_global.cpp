// CGlobal: session and directory address texts, resolution, the sweep of
// pending links, and the shared live-view table.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/RefCount.h"
#include "core/CIOCRSock.h"
#include "core/Global.h"
#include "core/SharedTaskTable.h"
#include "platform/socket.h"
#include "platform/time.h"

namespace {
// Installed through SetResolverHook so that no test needs a real name lookup. A hit returns 0 and
// writes the address in network byte order; a miss returns 1 and leaves *addr alone. The whole
// name has to match, so dir.test with more characters after it does not resolve.
int FakeResolver(const char* name, uint32_t* addr, void*) {
    if (strcmp(name, "dir.test") == 0) {
        *addr = htonl(0x0A010203);
        return 0;
    }
    if (strcmp(name, "other.test") == 0) {
        *addr = htonl(0x0A040506);
        return 0;
    }
    return 1;
}

// The resolver hook and the tick offset belong to the process, not to the CGlobal under test, so
// TearDown puts both back or they would leak into the next test. The member global is built anew
// for each test, before SetUp installs the hook.
class GlobalTest : public ::testing::Test {
protected:
    void SetUp() override { SetResolverHook(&FakeResolver, nullptr); }
    void TearDown() override {
        SetResolverHook(nullptr, nullptr);
        SetTickTestOffset(0);
    }
    CGlobal global;
};
}  // namespace

// The session field holds 39 characters: 50 are cut to 39, and exactly 39 pass whole. A null
// pointer reads back as an empty text.
TEST_F(GlobalTest, SessionTextIsCutToItsField) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {std::string(50, 's'), std::string(39, 's')},
        {std::string(39, 'x'), std::string(39, 'x')},
        {"ABCDEF0123", "ABCDEF0123"},
        {"", ""},
    };
    for (const Case& c : cases) {
        global.SetSession(c.in.c_str());
        EXPECT_EQ(global.GetSession(), c.want);
    }
    global.SetSession(nullptr);
    EXPECT_EQ(global.GetSession(), "");
}

TEST_F(GlobalTest, DirectoryTextPortAndResolvedAddress) {
    std::string longText = "dir.test" + std::string(100, 'z');
    // The text of 108 characters is cut to 79, and the port keeps its low 16 bits: 0x12345 becomes
    // 0x2345.
    global.SetDirSvr(longText.c_str(), 0x12345);
    EXPECT_EQ(global.GetDirText(), longText.substr(0, 79));
    EXPECT_EQ(global.GetDirPort(), 0x2345);

    global.SetDirSvr("dir.test", 6605);
    sockaddr_in a{};
    global.GetDirAddr(&a);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(ntohs(a.sin_port), 6605);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x0A010203u);

    // An unresolvable text keeps the previous address but takes the new port.
    global.SetDirSvr("nowhere.test", 7000);
    global.GetDirAddr(&a);
    EXPECT_EQ(global.GetDirText(), "nowhere.test");
    EXPECT_EQ(ntohs(a.sin_port), 7000);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x0A010203u);

    // A session change resolves the stored text again.
    global.SetDirSvr("nowhere.test", 7000);
    // From here the name that failed before resolves. SetDirSvr is not called again, so the new
    // address can come only from the lookup that SetSession makes.
    SetResolverHook([](const char* name, uint32_t* addr, void*) {
        if (strcmp(name, "nowhere.test") != 0) return 1;
        *addr = htonl(0x7F000001);
        return 0;
    }, nullptr);
    global.SetSession("S");
    global.GetDirAddr(&a);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x7F000001u);
}

TEST_F(GlobalTest, NeverResolvedAddressIsZero) {
    global.SetDirSvr("nowhere.test", 6605);
    sockaddr_in a{};
    // Filled with ones first, so that the zero checked below must have been written by GetDirAddr.
    a.sin_addr.s_addr = 0xFFFFFFFF;
    global.GetDirAddr(&a);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(a.sin_addr.s_addr, 0u);
}

namespace {
// A link that tells when it is deleted.
class CountedLink : public CIOCRSock {
public:
    // CGlobal deletes the links it sweeps, so a test cannot ask the link itself. The count lives
    // outside and has to outlive every link that points to it.
    explicit CountedLink(std::atomic<int>* deleted) : m_deleted(deleted) {}
    ~CountedLink() override { ++*m_deleted; }

private:
    std::atomic<int>* m_deleted;
};

// Gives a non-null owner that is the same on every call. No CIOBase lies behind the address, so it
// may be compared but never followed.
CIOBase* FakeOwner() {
    static char owner;
    return reinterpret_cast<CIOBase*>(&owner);
}
}  // namespace

TEST_F(GlobalTest, SweepDeletesOnlyReleasedLinksEvery5000Ms) {
    std::atomic<int> deleted{0};
    auto* held = new CountedLink(&deleted);
    auto* released = new CountedLink(&deleted);
    // A non-null owner takes a reference on the link, and that reference keeps the sweep from
    // deleting it.
    held->SetOwner(FakeOwner());
    released->SetOwner(FakeOwner());
    global.AddSock(held);
    global.AddSock(released);
    // A null link is ignored, so the count below stays at 2.
    global.AddSock(nullptr);
    EXPECT_EQ(global.PendingSockCount(), 2u);

    released->SetOwner(nullptr);
    EXPECT_EQ(released->GetRefCount(), 0);
    EXPECT_EQ(released->GetConnId(), 0);
    // Before 5000 ms the step sweeps nothing.
    EXPECT_EQ(global.Run(), 1);
    EXPECT_EQ(deleted.load(), 0);

    // Moves the tick forward instead of sleeping, so that the next Run finds the sweep due.
    AddTickTestOffset(CGlobal::kSweepMs);
    EXPECT_EQ(global.Run(), 1);
    EXPECT_EQ(deleted.load(), 1);
    // The link is already deleted here. Its pointer serves only as a value to look up and must not
    // be dereferenced.
    EXPECT_FALSE(global.IsSockPending(released));
    EXPECT_TRUE(global.IsSockPending(held));

    // The sweep starts its 5000 ms again.
    held->SetOwner(nullptr);
    // The link has no owner now, but the last sweep has only just run, so this Run leaves it until
    // another kSweepMs has passed.
    global.Run();
    EXPECT_EQ(deleted.load(), 1);
    AddTickTestOffset(CGlobal::kSweepMs);
    global.Run();
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_EQ(global.PendingSockCount(), 0u);
}

TEST_F(GlobalTest, SweepAcrossTheTickWrap) {
    // Start just before the 32-bit tick wraps.
    SetTickTestOffset(0);
    // Leaves the tick 1000 ms short of the wrap. With a tick of 5000 the offset is 4294967296 -
    // 5000 - 1000 = 4294961296, and the tick then reads 4294966296. The offset needs 64 bits
    // because it can exceed a signed 32-bit value.
    int64_t toWrap = int64_t(0x100000000LL) - GetTickCount() - 1000;
    SetTickTestOffset(toWrap);
    // A CGlobal of its own, because the fixture's was built before the offset moved and would
    // count its sweep time from the earlier tick.
    CGlobal g;
    std::atomic<int> deleted{0};
    auto* link = new CountedLink(&deleted);
    g.AddSock(link);
    // The tick now reads about 2000. Unsigned 32-bit subtraction from 4294966296 still gives 3000
    // ms, which is below 5000, so nothing is swept; the next step makes it 6000.
    AddTickTestOffset(3000);  // wrapped, 3000 ms later
    g.Run();
    EXPECT_EQ(deleted.load(), 0);
    AddTickTestOffset(3000);
    g.Run();
    EXPECT_EQ(deleted.load(), 1);
}

TEST_F(GlobalTest, DestructorDeletesPendingLinks) {
    std::atomic<int> deleted{0};
    {
        CGlobal g;
        auto* a = new CountedLink(&deleted);
        a->SetOwner(FakeOwner());  // still held: deleted all the same at the end
        g.AddSock(a);
        g.AddSock(new CountedLink(&deleted));
    }
    EXPECT_EQ(deleted.load(), 2);
}

TEST(GlobalInstance, OneInstanceAcrossConcurrentFirstCalls) {
    // Any instance left from earlier is removed first, so that the threads really compete to
    // create it.
    CGlobal::DestroyInstance();
    std::vector<std::thread> threads;
    std::vector<CGlobal*> seen(8, nullptr);
    // Each thread writes its own element of a vector that is already full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = CGlobal::GetInstance(); });
    for (auto& t : threads) t.join();
    for (CGlobal* p : seen) EXPECT_EQ(p, seen[0]);
    CGlobal::DestroyInstance();
    // Recreated on the next use.
    EXPECT_NE(CGlobal::GetInstance(), nullptr);
    CGlobal::DestroyInstance();
}

namespace {
// Global because the table creates the tasks itself and passes only the stream number, which
// leaves no way to hand in a counter.
std::atomic<int> g_tasksDeleted{0};

// Offers what the table needs of a task: a constructor taking the stream number, the device id and
// the reference count. Release receives only the task and the stream, so the id part of the key
// comes from GetDevIDNO.
class FakeShared : public CRefCount {
public:
    explicit FakeShared(int shared) : m_shared(shared) {}
    ~FakeShared() { ++g_tasksDeleted; }
    const char* GetDevIDNO() const { return m_idno.c_str(); }
    std::string m_idno;
    int m_shared;
};
}  // namespace

TEST(SharedTaskTable, SameDeviceAndStreamShareOneTask) {
    g_tasksDeleted = 0;
    CSharedTaskTable<FakeShared> table;
    FakeShared* a = table.Get("DEV1", 1);
    ASSERT_NE(a, nullptr);
    // Get does not fill in the id. Without this line Release would look under another key and not
    // find the task.
    a->m_idno = "DEV1";
    EXPECT_EQ(a->m_shared, 1);
    FakeShared* b = table.Get("DEV1", 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);

    FakeShared* other = table.Get("DEV1", 0);
    other->m_idno = "DEV1";
    EXPECT_NE(other, a);
    EXPECT_EQ(table.Size(), 2u);

    // Two Gets made two references. The first Release drops the count to 1 and returns 0; the
    // second takes the last one, deletes the task and returns 1.
    EXPECT_EQ(table.Release(a, 1), 0);
    EXPECT_EQ(table.Find("DEV1", 1), a);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(g_tasksDeleted.load(), 0);
    EXPECT_EQ(table.Release(a, 1), 1);
    EXPECT_EQ(g_tasksDeleted.load(), 1);
    EXPECT_EQ(table.Find("DEV1", 1), nullptr);

    // A release under the wrong key or of a task not stored changes nothing.
    EXPECT_EQ(table.Release(other, 5), 0);
    // Has the same key as other, DEV1-0, but is a different object, so Release must compare the
    // pointer as well as the key. Its count starts at 1 so that a wrong release would show as 0.
    FakeShared stranger(1);
    stranger.m_idno = "DEV1";
    stranger.AddRef();
    EXPECT_EQ(table.Release(&stranger, 0), 0);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(stranger.GetRefCount(), 1);
    EXPECT_EQ(table.Release(other, 0), 1);
    EXPECT_EQ(table.Release(nullptr, 0), 0);
    EXPECT_EQ(g_tasksDeleted.load(), 2);
}

TEST(SharedTaskTable, KeyFormatAndLimit) {
    EXPECT_EQ(CSharedTaskTable<FakeShared>::MakeKey("12345", 1), "12345-1");
    // The first dash separates id and stream, the second is the minus sign. A null id counts as
    // empty.
    EXPECT_EQ(CSharedTaskTable<FakeShared>::MakeKey("A", -1), "A--1");
    EXPECT_EQ(CSharedTaskTable<FakeShared>::MakeKey(nullptr, 0), "-0");
    std::string longId(200, 'd');
    // The full key would have 202 characters. The cut to 127 also drops the stream number, so the
    // result is part of the id alone.
    EXPECT_EQ(CSharedTaskTable<FakeShared>::MakeKey(longId.c_str(), 1), longId.substr(0, 127));
}

TEST(SharedTaskTable, TasksLeftAreNotDeletedWithTheTable) {
    g_tasksDeleted = 0;
    FakeShared* kept;
    {
        CSharedTaskTable<FakeShared> table;
        kept = table.Get("X", 0);
    }
    EXPECT_EQ(g_tasksDeleted.load(), 0);
    // The table is gone and did not delete the task, so whoever still holds it has to.
    delete kept;
}
