// The language list over temporary install and application-data folders.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LangMgr.h"
#include "base/Language.h"
#include "platform/file.h"
#include "platform/string.h"
#include "platform/ui.h"
#include "support/TempDir.h"

// Builds a separate manager for each case and points it at the test's install folder. It stands
// outside the unnamed namespace because a class declared in there would be a different type, which
// a friend declaration for the global name would not cover.
class LangMgrTestPeer {
public:
    static std::unique_ptr<CLangMgr> Make(const CString& appPath) {
        std::unique_ptr<CLangMgr> m(new CLangMgr());
        m->m_appPathOverride = appPath;
        return m;
    }
};

namespace {

std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

// Binary mode keeps line endings as stored, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces any earlier content. The folder must exist already, since the stream does not create it
// and a failed open goes unreported.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Sections and their keys as the file holds them.
typedef std::map<std::string, std::map<std::string, std::string>> IniMap;
// Turns the text into nested maps so that tests can compare content regardless of key order, blank
// lines or CRLF endings. A repeated key keeps its last value, and a value may itself contain '='.
IniMap Parse(const std::string& text) {
    IniMap m;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            // For "[LANG0]" the bracket is found at 6, so five characters from position 1 give
            // "LANG0".
            section = line.substr(1, line.find(']') - 1);
            // Indexing creates the section even if no key follows, so an emptied section left in
            // the file still makes a comparison fail.
            m[section];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) m[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// LANGi holds the names as written in language i, and NAMEj is the name of language j. Each value
// spells out both, so "fr1" is language 1 named in French, and any moved entry can be traced to
// its origin. Chinese has no web code on purpose.
const char kThree[] =
    "[LANGUAGE]\nCOUNT=3\n"
    "[FILE_NAME]\nFILE0=chinese\nFILE1=english\nFILE2=french\n"
    "[LANG0]\nNAME0=zh0\nNAME1=zh1\nNAME2=zh2\n"
    "[LANG1]\nNAME0=en0\nNAME1=en1\nNAME2=en2\n"
    "[LANG2]\nNAME0=fr0\nNAME1=fr1\nNAME2=fr2\n"
    "[WEBLANGUAGE]\nenglish=en-us\nfrench=fr\n";

class LangList : public ::testing::Test {
protected:
    // The install path ends in a slash and the data path does not; the tests append file names
    // directly to install. The shared settings object is given its paths before Init, so that it
    // works on this test's folders.
    void SetUp() override {
        install = tmp.path() + "/install/";
        appData = tmp.path() + "/data";
        CreateDirectoryA(install.c_str(), nullptr);
        CreateDirectoryA(appData.c_str(), nullptr);
        CConfigPlenvoINI* reg = CConfigPlenvoINI::GetInstance();
        reg->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
        reg->Init();
    }
    // Stores the language number in setting 431 before the manager is made, so the manager starts
    // with that language. The tests write Lang.ini before calling this.
    std::unique_ptr<CLangMgr> Mgr(int currentType) {
        CConfigPlenvoINI::GetInstance()->WriteIniInt(431, currentType);
        auto m = LangMgrTestPeer::Make(W(install));
        m->CheckLanguageIni(u"unused", W(install).GetString());
        return m;
    }
    std::string List() const { return install + "Lang.ini"; }

    TempDir tmp;
    std::string install, appData;
};

TEST_F(LangList, CurrentFileAndWebLanguage) {
    // In the first row type 2 would select french, but OnlyEnglish wins. The second asks for
    // FILE1, which is absent, and falls back to english. A language without a WEBLANGUAGE entry,
    // such as chinese, gets "en".
    struct Case {
        const char* name;
        const char* file;  // null: no list file
        int type;
        const char* currentFile;
        const char* web;
    } cases[] = {
        {"only english", "[CONFIG]\nOnlyEnglish=1\n[FILE_NAME]\nFILE2=french\n[WEBLANGUAGE]\nenglish=en-gb\n", 2,
         "english", "en-gb"},
        {"no file entry", "[FILE_NAME]\nFILE0=chinese\n", 1, "english", "en"},
        {"ordinary", kThree, 2, "french", "fr"},
        {"ordinary, no web code", kThree, 0, "chinese", "en"},
        {"missing list", nullptr, 1, "english", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of the previous case must go, or the missing-list row would still find kThree.
        DeleteFileA(List().c_str());
        if (c.file) WriteAll(List(), c.file);
        auto m = Mgr(c.type);
        EXPECT_EQ(U8(m->GetCurrentLangFile()), c.currentFile);
        EXPECT_EQ(U8(m->GetCurrentWebLang()), c.web);
        EXPECT_EQ(m->IsChinese(), c.type == 0 ? 1 : 0);
        if (!c.file) {
            // Without a list the count is still 1, yet entry 0 has no file name.
            EXPECT_EQ(m->GetLangCount(), 1);
            EXPECT_EQ(U8(m->GetLangFileName(0)), "");
        }
        // A new choice waits for the next start.
        m->SaveLang(c.type == 2 ? 0 : 2);
        EXPECT_EQ(U8(m->GetCurrentLangFile()), c.currentFile);
        EXPECT_EQ(m->GetCurrentLangType(), c.type == 2 ? 0 : 2);
    }
}

TEST_F(LangList, InitPointsTheTableAtTheCurrentFile) {
    WriteAll(List(), kThree);
    CreateDirectoryA((install + "Language").c_str(), nullptr);
    WriteAll(install + "Language/french", "[STRING]\n7001=Bonjour\n");
    auto m = Mgr(2);
    CString path;
    m->ReadLanguage(path);
    EXPECT_EQ(U8(path), install + "Language/french");
    m->Init();
    EXPECT_EQ(U8(GetLanguageInstance()->GetString(7001)), "Bonjour");
    CString local;
    // An empty string is filled with the install folder's Language path, while a non-empty one is
    // kept as the prefix. Index 7 has no entry and gives english. The file itself need not exist:
    // Language/chinese is never created here.
    m->ReadLocalLanguage(local, 0);
    EXPECT_EQ(U8(local), install + "Language/chinese");
    CString prefixed = u"x/";
    m->ReadLocalLanguage(prefixed, 7);
    EXPECT_EQ(U8(prefixed), "x/english");
}

TEST_F(LangList, ComboShowsEachNameInTheCurrentLanguage) {
    WriteAll(List(), kThree);
    auto m = Mgr(1);
    CComboBox box;
    // This stale entry must be gone after the fill, otherwise the count would be 4.
    box.AddString(u"old");
    m->InitLangCmb(box);
    ASSERT_EQ(box.GetCount(), 3);
    // With language 1 current, row i shows NAMEi of LANG1, followed in brackets by NAMEi of LANGi,
    // the language's name for itself. Row 1 would repeat "en1", so the brackets are dropped.
    const char* texts[] = {"en0(zh0)", "en1", "en2(fr2)"};
    for (int i = 0; i < 3; ++i) {
        CString t;
        box.GetLBText(i, t);
        EXPECT_EQ(U8(t), texts[i]);
        EXPECT_EQ(box.GetItemData(i), static_cast<DWORD_PTR>(i));
    }
    EXPECT_EQ(box.GetCurSel(), 1);
}

// Removing index 1 closes the gap in both directions: FILE2 becomes FILE1, LANG2 becomes LANG1,
// and inside each remaining section NAME2 becomes NAME1. LANG1 therefore ends up with fr0 and fr2.
// Removing the last index only drops entries. Web codes are keyed by file name and stay.
TEST_F(LangList, DeletingALanguageShiftsTheRest) {
    const std::map<std::string, std::string> web = {{"english", "en-us"}, {"french", "fr"}};
    struct Case {
        int index;
        IniMap want;
    } cases[] = {
        {1,
         {{"LANGUAGE", {{"COUNT", "2"}}},
          {"FILE_NAME", {{"FILE0", "chinese"}, {"FILE1", "french"}}},
          {"LANG0", {{"NAME0", "zh0"}, {"NAME1", "zh2"}}},
          {"LANG1", {{"NAME0", "fr0"}, {"NAME1", "fr2"}}},
          {"WEBLANGUAGE", web}}},
        {2,
         {{"LANGUAGE", {{"COUNT", "2"}}},
          {"FILE_NAME", {{"FILE0", "chinese"}, {"FILE1", "english"}}},
          {"LANG0", {{"NAME0", "zh0"}, {"NAME1", "zh1"}}},
          {"LANG1", {{"NAME0", "en0"}, {"NAME1", "en1"}}},
          {"WEBLANGUAGE", web}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        WriteAll(List(), kThree);
        auto m = Mgr(0);
        CString unused;
        // Mode 1 deletes; the text argument plays no part in it.
        m->UpdateLangFile(c.index, unused, 1);
        EXPECT_EQ(Parse(ReadAll(List())), c.want);
    }
}

// With three languages, deleting accepts 0 to 2, and writing in mode 0 also accepts 3, which
// appends; 4 would leave a gap. COUNT=0 blocks a deletion even though FILE0 exists. Mode 9 is
// unknown. The raw text is compared, so even a harmless rewrite would fail.
TEST_F(LangList, GuardedEditsLeaveTheFileAlone) {
    const std::string empty = "[LANGUAGE]\nCOUNT=0\n[FILE_NAME]\nFILE0=chinese\n";
    struct Case {
        const char* fixture;
        int index;
        int mode;
    } cases[] = {
        {kThree, 3, 1}, {kThree, -1, 1}, {empty.c_str(), 0, 1}, {kThree, -1, 0},
        {kThree, -1, 2}, {kThree, 4, 0},  {kThree, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " mode " + std::to_string(c.mode));
        WriteAll(List(), c.fixture);
        auto m = Mgr(0);
        CString text = u"german";
        m->UpdateLangFile(c.index, text, c.mode);
        EXPECT_EQ(ReadAll(List()), c.fixture);
    }
    WriteAll(List(), kThree);
    auto m = Mgr(0);
    EXPECT_EQ(m->MoveLang(0, 3), 0);
    EXPECT_EQ(m->MoveLang(-1, 0), 0);
    // Moving a language onto itself counts as success but must not touch the file, unlike an index
    // out of range, which returns 0.
    EXPECT_EQ(m->MoveLang(1, 1), 1);
    EXPECT_EQ(ReadAll(List()), kThree);
}

// A move is a swap, not a shift: english stays at 1. Sections and names are both exchanged, so the
// new LANG0 NAME2 is the old LANG2 NAME0, "fr0".
TEST_F(LangList, MoveSwapsFilesNamesAndSections) {
    WriteAll(List(), kThree);
    auto m = Mgr(0);
    EXPECT_EQ(m->MoveLang(0, 2), 1);
    IniMap want = {
        {"LANGUAGE", {{"COUNT", "3"}}},
        {"FILE_NAME", {{"FILE0", "french"}, {"FILE1", "english"}, {"FILE2", "chinese"}}},
        {"LANG0", {{"NAME0", "fr2"}, {"NAME1", "fr1"}, {"NAME2", "fr0"}}},
        {"LANG1", {{"NAME0", "en2"}, {"NAME1", "en1"}, {"NAME2", "en0"}}},
        {"LANG2", {{"NAME0", "zh2"}, {"NAME1", "zh1"}, {"NAME2", "zh0"}}},
        {"WEBLANGUAGE", {{"english", "en-us"}, {"french", "fr"}}},
    };
    EXPECT_EQ(Parse(ReadAll(List())), want);
}

TEST_F(LangList, FileAndTextModes) {
    WriteAll(List(), kThree);
    auto m = Mgr(0);
    CString text = u"german";
    // Index 3 equals the count, so this write appends and raises COUNT to 4. At index 1 the same
    // mode only replaces.
    m->UpdateLangFile(3, text, 0);
    EXPECT_EQ(m->GetLangCount(), 4);
    EXPECT_EQ(U8(m->GetLangFileName(3)), "german");
    m->UpdateLangFile(1, text, 0);
    EXPECT_EQ(U8(m->GetLangFileName(1)), "german");
    EXPECT_EQ(m->GetLangCount(), 4);
    text = u"dutch";
    // Mode 2 writes the entry at any index from 0 without touching COUNT, so FILE9 exists beyond
    // the four counted languages.
    m->UpdateLangFile(9, text, 2);
    EXPECT_EQ(U8(m->GetLangFileName(9)), "dutch");
    EXPECT_EQ(m->GetLangCount(), 4);
    CString read;
    m->UpdateLangFile(2, read, 3);
    EXPECT_EQ(U8(read), "french");

    CString name = u"Deutsch";
    m->UpdateLangText(3, 3, name, 2);
    CString back;
    m->UpdateLangText(3, 3, back, 3);
    EXPECT_EQ(U8(back), "Deutsch");
    CString none;
    // Writing an empty text removes the key instead of storing an empty value, the same outcome as
    // mode 1 below. The first argument selects the section, the second the name in it.
    m->UpdateLangText(0, 1, none, 2);
    EXPECT_FALSE(Parse(ReadAll(List()))["LANG0"].count("NAME1"));
    m->UpdateLangText(0, 2, none, 1);
    EXPECT_FALSE(Parse(ReadAll(List()))["LANG0"].count("NAME2"));
    EXPECT_EQ(Parse(ReadAll(List()))["LANG0"]["NAME0"], "zh0");
}

TEST_F(LangList, LanguageSpecificPaths) {
    WriteAll(List(), kThree);
    auto m = Mgr(2);  // french
    const std::string dir = tmp.path() + "/help";
    CreateDirectoryA(dir.c_str(), nullptr);
    // The english path is a fallback that is not checked for existence: no such file is ever made.
    EXPECT_EQ(U8(m->GetFullFilePath(W(dir))), dir + "/english");  // missing
    CreateDirectoryA((dir + "/french").c_str(), nullptr);
    EXPECT_EQ(U8(m->GetFullFilePath(W(dir + "/"))), dir + "/english");  // a folder
    const std::string other = tmp.path() + "/other";
    CreateDirectoryA(other.c_str(), nullptr);
    WriteAll(other + "/french", "x");
    EXPECT_EQ(U8(m->GetFullFilePath(W(other))), other + "/french");
    // A trailing backslash counts as a separator: nothing is added.
    EXPECT_EQ(U8(m->GetFullFilePath(W(other + "\\"))), other + "\\english");

    EXPECT_EQ(U8(m->GetMDVRConfigLangPath(u"X5")), install + "MDVRConfig/X5/english");
    CreateDirectoryA((install + "MDVRConfig").c_str(), nullptr);
    CreateDirectoryA((install + "MDVRConfig/X5").c_str(), nullptr);
    WriteAll(install + "MDVRConfig/X5/french", "x");
    // The same manager gave english a moment ago, so the file is looked up on each call and not
    // remembered.
    EXPECT_EQ(U8(m->GetMDVRConfigLangPath(u"X5")), install + "MDVRConfig/X5/french");
}

}  // namespace
