// The colour scheme over a temporary theme folder and fixture INI files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/ui/UIManager.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "platform/ui.h"
#include "support/TempDir.h"
#include "SchemeFixture.h"

namespace {

using namespace scheme_test;

// Checks the colour scheme from its INI file through to its getters. Most tests write settings or
// colour keys, call Load, and compare what the manager in m returns with the rows of the shared
// table. The style, the edition and the file are set before Load, because the tests look for their
// effect after that call. Saving is checked the other way round, by loading the written file into
// a second manager. The style names need no Load: a rewritten file or a changed language shows at
// the next call.
class UISchemeTest : public SchemeFixture {
protected:
    void SetStyle(int style) { CConfigPlenvoINI::GetInstance()->UpdateIniInt(432, style); }
    // An empty file name stands for the theme's own colour file. The ASSERT leaves only this
    // helper when it fails, so the calling test runs on.
    void Put(const std::string& key, const std::string& value, const std::string& file = "") {
        ASSERT_TRUE(WritePrivateProfileStringA("COLOR", key.c_str(), value.c_str(),
                                               (file.empty() ? ColorFile() : file).c_str()));
    }
};

const std::vector<Row>& kRows = Rows();

// Four checks together rule out gaps: 68 rows, no index twice, lowest 100 and highest 167, and 167
// - 100 + 1 is 68.
TEST_F(UISchemeTest, TheTableHoldsEachIndexFrom100To167OnceWithDistinctKeys) {
    ASSERT_EQ(kRows.size(), 68u);
    std::set<int> indexes;
    std::set<std::string> keys;
    for (const Row& r : kRows) {
        EXPECT_TRUE(indexes.insert(r.index).second) << r.index;
        EXPECT_TRUE(keys.insert(r.key).second) << r.key;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.key.rfind("m_dw", 0), 0u) << r.key;
        // A colour uses the low 24 bits, one byte per channel; the top byte has to stay clear.
        EXPECT_EQ(r.standard >> 24, 0u);
    }
    EXPECT_EQ(*indexes.begin(), 100);
    EXPECT_EQ(*indexes.rbegin(), 167);
    EXPECT_TRUE(keys.count("m_dwRGBDlgTopTag[0]"));
    EXPECT_TRUE(keys.count("m_dwListItem[3]"));
}

TEST_F(UISchemeTest, EveryGetterIsZeroBeforeTheFirstLoad) {
    // The range takes in the numbers 1 to 20, the indexes 100 to 167 and values outside both.
    for (int i = -1; i <= 200; ++i) EXPECT_EQ(m->GetUIColorEx(i), 0u) << i;
    EXPECT_EQ(m->GetVideoInterval(), 0);
    EXPECT_EQ(m->GetTreeCtrlBK(), 0u);
    EXPECT_EQ(m->GetHeadCtrlTextColor(), 0u);
    // The library's own scheme too, as it loads.
    EXPECT_EQ(CUIManager::GetInstance()->GetUIColorEx(100), 0u);
    // Saving before a load has no file to write.
    m->SavaUIColorToFile(nullptr);
    // The save above must not create the file either.
    EXPECT_FALSE(IsExistingFilePath(ColorFile().c_str()));
}

// Each number keeps its low byte: 300 becomes 300 - 256 = 44 and -1 becomes 255. Empty parts are
// skipped and not counted, so "10,,20" puts 20 in the second channel and ",,5" puts 5 in the
// first. Channels with no number are 0, numbers after the third are dropped, and blanks or
// trailing letters do not spoil a number.
TEST_F(UISchemeTest, ColourValuesParse) {
    const struct {
        // A missing key and an empty value differ: the first gives the default colour, the second
        // gives 0.
        const char* value;  // null: no key
        uint32_t want;
    } cases[] = {
        {"10,20", Rgb(10, 20, 0)},     {"300,20,30", Rgb(44, 20, 30)}, {"10,,20", Rgb(10, 20, 0)},
        {"", 0},                       {nullptr, Rgb(222, 227, 233)},  {"1,2,3,4,5", Rgb(1, 2, 3)},
        {" 7, 8 ,9x", Rgb(7, 8, 9)},   {",,5", Rgb(5, 0, 0)},          {"-1,0,0", Rgb(255, 0, 0)},
        {"99999999999,1,1", Rgb(255, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "<missing>");
        // The whole file is replaced each time, so no key from the previous case remains.
        WriteFile(ColorFile(), c.value ? std::string("[COLOR]\r\nm_dwRGBDlgPaneNav=") + c.value + "\r\n" : "");
        Load();
        EXPECT_EQ(m->GetUIColorEx(106), c.want);
    }
    // The split stops at the array's end: a guard after it stays untouched.
    std::unique_ptr<uint32_t[]> values(new uint32_t[4]{0, 0, 0, 0xDEADBEEF});
    // Seven numbers for three places: the last argument is the capacity, and the fourth element
    // must keep its marker value.
    UIManagerTestPeer::Split(*m, W("1,2,3,4,5,6,7"), values.get(), 3);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[2], 3u);
    EXPECT_EQ(values[3], 0xDEADBEEFu);
    // A text past 1023 characters is cut there.
    std::string longText(1021, ' ');
    // 1021 blanks and five digits make 1026 characters; the cut at 1023 leaves "12" of the digits.
    longText += "12345";
    // A start value other than 12 shows that the call really stored something.
    values[0] = 77;
    UIManagerTestPeer::Split(*m, W(longText), values.get(), 3);
    EXPECT_EQ(values[0], 12u);
}

// Style 2 selects the blue column of the table; 1 and 3 both give the standard one.
TEST_F(UISchemeTest, TheStyleSettingPicksTheSet) {
    for (int style : {1, 2, 3}) {
        SCOPED_TRACE(style);
        SetStyle(style);
        Load();
        for (const Row& r : kRows) EXPECT_EQ(m->GetUIColorEx(r.index), style == 2 ? r.blue : r.standard) << r.key;
        EXPECT_EQ(m->GetVideoInterval(), 8);
    }
    // The six colours the blue set shares with the default set and
    // m_dwListItem[3] come from the file under the blue set too, and never
    // from an earlier load.
    const char* const shared[] = {"m_dwListHead[2]", "m_dwListHead[3]", "m_dwListHead[4]",
                                  "m_dwListItem[0]", "m_dwListItem[1]", "m_dwListItem[2]", "m_dwListItem[3]"};
    // These seven keys are the indexes 156 to 162 read back below.
    for (const char* key : shared) Put(key, "9,9,9");
    // Loading style 1 first gives the manager an earlier set of values, which the style 2 load
    // must not depend on.
    SetStyle(1);
    Load();
    SetStyle(2);
    Load();
    for (int i = 156; i <= 162; ++i) EXPECT_EQ(m->GetUIColorEx(i), Rgb(9, 9, 9)) << i;
    // With the keys gone, a second load under style 2 has to return to the defaults instead of
    // keeping 9,9,9; index 162 then falls to 0.
    WriteFile(ColorFile(), "");
    Load();
    EXPECT_EQ(m->GetUIColorEx(156), Rgb(171, 173, 178));
    EXPECT_EQ(m->GetUIColorEx(161), Rgb(49, 106, 197));
    EXPECT_EQ(m->GetUIColorEx(162), 0u);
}

// Bit 18 wins over bit 12 when both are set, and bit 0 of the sub-edition picks between its two
// colour sets. Bit 12 also replaces the colour at 147, which bit 18 leaves as the file has it.
TEST_F(UISchemeTest, EditionsOverrideTheSliderColoursAfterTheFile) {
    const struct {
        const char* what;
        int mask, sub;
        uint32_t bk, thumb, channel, recSearch;
    } cases[] = {
        {"bit 18, sub-edition bit 0", 1 << 18, 1, Rgb(138, 138, 138), Rgb(255, 255, 255), Rgb(225, 117, 42), Distinct(147)},
        {"bit 18 alone", 1 << 18, 0, Rgb(79, 145, 205), Rgb(255, 255, 255), Rgb(40, 117, 187), Distinct(147)},
        {"bit 12", 1 << 12, 1, Rgb(111, 90, 209), Rgb(89, 92, 107), Rgb(255, 250, 0), Rgb(240, 240, 240)},
        {"bits 18 and 12", (1 << 18) | (1 << 12), 1, Rgb(138, 138, 138), Rgb(255, 255, 255), Rgb(225, 117, 42),
         Distinct(147)},
        {"neither", 1 << 3, 1, Distinct(150), Distinct(151), Distinct(152), Distinct(147)},
    };
    // A different colour for each index makes an override, or a value read from the wrong key,
    // stand out.
    PutAllDistinct();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetEditions(c.mask, c.sub);
        // Each case loads again on the same manager, so the last one also shows that the overrides
        // of earlier cases do not linger.
        Load();
        EXPECT_EQ(m->GetPlaybackSliderCtrlBKColor(), c.bk);
        EXPECT_EQ(m->GetPlaybackSliderCtrlThumbColor(), c.thumb);
        EXPECT_EQ(m->GetPlaybackSliderCtrlChColor(), c.channel);
        EXPECT_EQ(m->GetDlgRecSearchRGB(), c.recSearch);
        EXPECT_EQ(m->GetUIColorEx(149), Distinct(149)) << "the rest comes from the file";
    }
}

// The numbers 1 to 20 are a second way to reach some of the colours stored at 100 to 167. The test
// ties each number both to its named getter and to its stored index.
TEST_F(UISchemeTest, ColoursByNumber) {
    PutAllDistinct();
    Load();
    CUIManager& u = *m;
    const uint32_t named[20] = {
        u.GetTreeCtrlBK(),           u.GetDlgPaneEventBKRGB(),         u.GetDlgRecSearchRGB(),
        u.GetPaneTrackBackSpeedRGB(), u.GetPaneTrackBackPosRGB(),      u.GetPaneTrackProgressRGB(),
        u.GetPaneTrackProgressBKRGB(), u.GetPaneTrackBackRadioRGB(),   u.GetPlaybackSliderCtrlBKColor(),
        u.GetPlaybackSliderCtrlThumbColor(), u.GetPlaybackSliderCtrlChColor(), u.GetTopTagLogoTextColor(),
        u.GetListHeadColorStart(),   u.GetListHeadColorEnd(),          u.GetListHeadColorStartfFocus(),
        u.GetListHeadColorEndFocus(), u.GetListItemBKColorOdd(),       u.GetListItemBKColorEven(),
        u.GetListItemBKColorFocus(), u.GetHeadCtrlTextColor(),
    };
    // Entry i - 1 is the stored index behind number i. The order is not regular: 147 appears for
    // both 3 and 8, and 158 comes last.
    const int member[20] = {100, 118, 147, 139, 140, 141, 142, 147, 150, 151,
                            152, 153, 154, 155, 156, 157, 159, 160, 161, 158};
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(u.GetUIColorEx(i), named[i - 1]) << i;
        EXPECT_EQ(u.GetUIColorEx(i), Distinct(member[i - 1])) << i;
    }
    EXPECT_EQ(u.GetUIColorEx(3), u.GetUIColorEx(8));
    EXPECT_NE(u.GetUIColorEx(138), u.GetUIColorEx(8));
    EXPECT_EQ(u.GetUIColorEx(138), Distinct(138));
    // Numbers in the gaps between and around the two ranges read as 0.
    for (int i : {0, -1, 21, 99, 168, 1000}) EXPECT_EQ(u.GetUIColorEx(i), 0u) << i;

    std::vector<uint32_t> before;
    for (int i = 100; i <= 167; ++i) before.push_back(u.GetUIColorEx(i));
    u.SetUIColor(99, Rgb(1, 1, 1));
    u.SetUIColor(168, Rgb(1, 1, 1));
    // Number 12 can be read, as 153, but not written through: setting it must change nothing.
    u.SetUIColor(12, Rgb(1, 1, 1));
    for (int i = 100; i <= 167; ++i) EXPECT_EQ(u.GetUIColorEx(i), before[i - 100]) << i;
    u.SetUIColor(138, Rgb(1, 2, 3));
    // Exactly one entry may change, so the whole range is compared again.
    for (int i = 100; i <= 167; ++i) EXPECT_EQ(u.GetUIColorEx(i), i == 138 ? Rgb(1, 2, 3) : before[i - 100]) << i;
    EXPECT_EQ(u.GetUIColorEx(8), before[147 - 100]);
}

TEST_F(UISchemeTest, SaveAndReloadGiveEveryColourBack) {
    // A comment line and a foreign section, so the checks below can tell whether saving disturbs
    // text it does not own.
    const std::string head = "; theme\r\n[SIZE]\r\nm_nSizeVideoInterval=5\r\n";
    WriteFile(ColorFile(), head);
    Load();
    EXPECT_EQ(m->GetVideoInterval(), 5);
    // A size name absent from the file gives 8.
    EXPECT_EQ(m->GetUISize(u"Other"), 8);
    // Null and empty names both mean the theme's own file. The cast gives the braced list a single
    // element type.
    for (const WCHAR* name : {static_cast<const WCHAR*>(nullptr), u""}) {
        SCOPED_TRACE(name ? "empty name" : "null name");
        // Flipping the lowest bit of each channel makes the second round's colours differ from the
        // first's, so a save that wrote nothing could not pass on the old file.
        for (const Row& r : kRows) m->SetUIColor(r.index, Distinct(r.index) ^ (name ? 0x010101u : 0u));
        m->SavaUIColorToFile(name);
        EXPECT_EQ(ReadFile(ColorFile()).rfind(head, 0), 0u) << "other lines stay as they were";
        // A new manager has no colours in memory, so what it returns must come from the saved
        // file.
        auto again = UIManagerTestPeer::Make();
        again->InitUIRGB(W(theme));
        for (const Row& r : kRows) EXPECT_EQ(again->GetUIColorEx(r.index), m->GetUIColorEx(r.index)) << r.key;
        EXPECT_EQ(again->GetVideoInterval(), 5);
    }

    // A named file gets all 68 keys and keeps its own lines.
    const std::string other = tmp.path() + "/export.ini";
    const std::string otherHead = "; exported\r\n[OTHER]\r\nx=1\r\n";
    WriteFile(other, otherHead);
    m->SavaUIColorToFile(W(other).GetString());
    EXPECT_EQ(ReadFile(other).rfind(otherHead, 0), 0u);
    for (const Row& r : kRows) {
        char buf[64] = {};
        // The fallback text "missing" differs from any saved colour, so an absent key fails the
        // comparison.
        GetPrivateProfileStringA("COLOR", r.key.c_str(), "missing", buf, sizeof buf, other.c_str());
        EXPECT_EQ(std::string(buf), Text(m->GetUIColorEx(r.index))) << r.key;
    }
}

// Setting 431 selects the key: 0 reads NAME1 and 1 reads NAME2. A style without that key keeps its
// place with an empty name, so positions still match style numbers.
TEST_F(UISchemeTest, StyleNamesInTheCurrentLanguage) {
    const std::string styles = install + "UIStyle.ini";
    WriteFile(styles,
              "[CONFIG]\r\nUI_COUNT=3\r\n[STYLE1]\r\nNAME1=Grey\r\nNAME2=GreyEn\r\n[STYLE2]\r\nNAME9=x\r\n"
              "[STYLE3]\r\nNAME1=Blue\r\nNAME2=BlueEn\r\n");
    CConfigPlenvoINI::GetInstance()->UpdateIniInt(431, 0);
    std::vector<CString> names = UIManagerTestPeer::Styles(*m);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(U8(names[0]), "Grey");
    EXPECT_EQ(U8(names[1]), "");
    EXPECT_EQ(U8(names[2]), "Blue");

    CComboBox box;
    m->InitUICombx(box);
    ASSERT_EQ(box.GetCount(), 3);
    // The item data is the style number, counted from 1, while box positions count from 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box.GetItemData(i), static_cast<DWORD_PTR>(i + 1));
    CString text;
    box.GetLBText(2, text);
    EXPECT_EQ(U8(text), "Blue");

    CConfigPlenvoINI::GetInstance()->UpdateIniInt(431, 1);
    names = UIManagerTestPeer::Styles(*m);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(U8(names[0]), "GreyEn");
    EXPECT_EQ(U8(names[2]), "BlueEn");

    // The count decides, not the sections present: with 0, STYLE1 is ignored.
    WriteFile(styles, "[CONFIG]\r\nUI_COUNT=0\r\n[STYLE1]\r\nNAME2=GreyEn\r\n");
    EXPECT_TRUE(UIManagerTestPeer::Styles(*m).empty());
    CComboBox empty;
    m->InitUICombx(empty);
    EXPECT_EQ(empty.GetCount(), 0);
    // No file: one style without a name.
    DeleteFileA(styles.c_str());
    // Without the file the count falls back to 1, unlike the written 0 above, which gives an empty
    // list.
    names = UIManagerTestPeer::Styles(*m);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(U8(names[0]), "");
}

}  // namespace
