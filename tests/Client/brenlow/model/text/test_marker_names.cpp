// The marker-type names, in a process of their own: they are read once, on
// the first call, and only that call sees the settings and language.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "model_support/TestLanguage.h"
#include "support/U16Printers.h"

namespace {

using FormatStringMgr::GetMarkerTypeName;

void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

TEST(MarkerNames, FirstCallFixesTheTableForEveryThread) {
    CConfigPlenvoINI::GetInstance()->Init();
    SetSetting(1103, 1);
    TestLanguage lang{{69419, 69420, 69421, 69422, 69423, 69424, 69425, 69426, 69427, 69428, 69434, 69435}};

    const std::vector<CString> want = {
        u"",       TestLanguage::L(69419), u"一级区域", u"二级区域",          u"三级区域",
        u"绿色围栏", TestLanguage::L(69424), TestLanguage::L(69425), TestLanguage::L(69426), TestLanguage::L(69427),
        TestLanguage::L(69434), TestLanguage::L(69435), TestLanguage::L(69428), u""};

    // Eight threads race to make the first call.
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < 8) std::this_thread::yield();
            for (int type = 0; type <= 13; ++type)
                if (GetMarkerTypeName(type) != want[static_cast<size_t>(type)]) wrong.fetch_add(1);
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);

    // Later changes of the setting or the language are not seen.
    SetSetting(1103, 0);
    TestLanguage other{{}, {{69419, u"other"}, {69420, u"other"}, {69428, u"other"}}};
    for (int type = 0; type <= 13; ++type) EXPECT_EQ(GetMarkerTypeName(type), want[static_cast<size_t>(type)]) << type;
    EXPECT_EQ(GetMarkerTypeName(-1), u"");
    EXPECT_EQ(GetMarkerTypeName(1000), u"");
}

}  // namespace
