// The language string table of the wide build.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Language.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"

namespace {

std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

// Texts are stored in the section "STRING" under the id written as a decimal number. A failed
// assertion leaves only this helper, not the test that called it.
void Put(const std::string& file, const std::string& key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringA("STRING", key.c_str(), value.c_str(), file.c_str()));
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = tmp.file("a.ini");
        b = tmp.file("b.ini");
        // The files cover three cases: id 1 has a different text in each, id 2 is present but
        // empty in the first file, and id 3 has no key in either.
        Put(a, "1", "one");
        Put(a, "2", "");
        Put(b, "1", "eins");
    }
    TempDir tmp;
    std::string a, b;
    CLanguage lang;
};

TEST_F(LanguageTest, NewTableHasNoTexts) {
    CString out = W("untouched");
    EXPECT_FALSE(lang.ReadString(1, out));
    // A failed read leaves the caller's string alone, while GetString answers with an empty one.
    EXPECT_EQ(U8(out), "untouched");
    EXPECT_EQ(U8(lang.GetString(1)), "");
}

TEST_F(LanguageTest, SwitchingFilesEmptiesTheCache) {
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    EXPECT_EQ(U8(lang.GetString(1)), "one");
    // The file changes on disk behind the table, so the answer tells whether a text came from the
    // cache or from the file.
    Put(a, "1", "uno");
    EXPECT_EQ(U8(lang.GetString(1)), "one") << "read once per file switch";
    // A result of 0 covers both an unchanged path and a refused file; 1 means that the table
    // really switched.
    EXPECT_EQ(lang.SetFile(W(a).GetString()), 0) << "the present path";
    EXPECT_EQ(U8(lang.GetString(1)), "one") << "the cache is kept";

    // The detour over the second file is needed because setting the present path again does not
    // empty the cache.
    ASSERT_EQ(lang.SetFile(W(b).GetString()), 1);
    EXPECT_EQ(U8(lang.GetString(1)), "eins");
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    EXPECT_EQ(U8(lang.GetString(1)), "uno") << "switching back reads again";
}

TEST_F(LanguageTest, AFileThatCannotBeOpenedKeepsTheOldOne) {
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    EXPECT_EQ(lang.SetFile(W(tmp.file("missing.ini")).GetString()), 0);
    EXPECT_EQ(lang.SetFile(W(tmp.path()).GetString()), 0) << "a folder is no language file";
    EXPECT_EQ(lang.SetFile(nullptr), 0);
    EXPECT_EQ(U8(lang.GetString(1)), "one");
}

TEST_F(LanguageTest, MissingAndEmptyTextsAreEmptyAndAskedForAgain) {
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    CString out = W("kept");
    EXPECT_FALSE(lang.ReadString(2, out)) << "empty value";
    EXPECT_FALSE(lang.ReadString(3, out)) << "no key";
    EXPECT_EQ(U8(out), "kept");
    EXPECT_EQ(U8(lang.GetString(-5)), "");
    // Only texts that were found are cached. These ids failed before, so the new entries are seen
    // without a switch of files, unlike the changed text of id 1 in the test above.
    Put(a, "2", "two");
    Put(a, "3", "three");
    Put(a, "-5", "minus five");
    EXPECT_EQ(U8(lang.GetString(2)), "two");
    EXPECT_TRUE(lang.ReadString(3, out));
    EXPECT_EQ(U8(out), "three");
    EXPECT_EQ(U8(lang.GetString(-5)), "minus five");
}

TEST_F(LanguageTest, LongTextsAreCutTo258Characters) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    Put(a, "9", text);
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    // The letters repeat every 26, so the last one kept, at index 257, is 'x' (257 % 26 is 23).
    EXPECT_EQ(U8(lang.GetString(9)), text.substr(0, 258));
}

TEST_F(LanguageTest, ReadersInParallelWithFileSwitchesSeeOneFileOrTheOther) {
    ASSERT_EQ(lang.SetFile(W(a).GetString()), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                // Thread 0 switches, to the first file on even rounds and the second on odd ones,
                // while the other three read.
                if (t == 0) {
                    lang.SetFile(W(i % 2 ? b : a).GetString());
                } else {
                    const std::string v = U8(lang.GetString(1));
                    // An empty text here would mean that a reader had caught the table between two
                    // files. Id 2 is empty in one file and missing in the other, so it reads as
                    // empty under both.
                    EXPECT_TRUE(v == "one" || v == "eins") << v;
                    EXPECT_EQ(U8(lang.GetString(2)), "");
                }
            }
        });
    for (auto& th : threads) th.join();
}

TEST(LanguageInstance, OneInstanceUnderConcurrentFirstUseAndAFreshOneAfterDelete) {
    // An instance left by earlier code would make the race below pointless, so the threads must
    // start with none.
    DeleteLanguageInstance();
    std::vector<CLanguage*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector has its full size beforehand and each thread writes only its own slot, so no lock
    // is needed.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = GetLanguageInstance(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(std::set<CLanguage*>(seen.begin(), seen.end()).size(), 1u);

    TempDir tmp;
    Put(tmp.file("l.ini"), "1", "x");
    ASSERT_EQ(GetLanguageInstance()->SetFile(W(tmp.file("l.ini")).GetString()), 1);
    EXPECT_EQ(U8(GetLanguageInstance()->GetString(1)), "x");
    DeleteLanguageInstance();
    DeleteLanguageInstance();  // harmless twice
    ASSERT_NE(GetLanguageInstance(), nullptr);
    EXPECT_EQ(U8(GetLanguageInstance()->GetString(1)), "") << "a fresh table starts with no file";
    // Later tests in this process start without the instance made here.
    DeleteLanguageInstance();
}

}  // namespace
