// The library's own INI file and its [CONFIG] keys.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/VessickIni.h"
#include "support/TempDir.h"

namespace {
// Points the module path into a temporary directory, so the INI file is looked up there. The
// library file itself is never created; only its name matters.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override { SetVessickModuleFile(dir.file("libvessick.so").c_str()); }
    void TearDown() override { SetVessickModuleFile(nullptr); }
    void Write(const std::string& text) {
        // Truncating replaces the whole file, so keys from an earlier Write do not linger. The
        // stream closes on return, which makes the text visible to the next read.
        std::ofstream f(dir.file("libvessick.ini"), std::ios::binary | std::ios::trunc);
        f << text;
    }
    TempDir dir;
};
}  // namespace

TEST(IniPath, NamedAfterTheLibraryBesideIt) {
    // The extension is replaced by .ini, or .ini is added where there is none. A name without a
    // directory gets "./" in front.
    struct Case {
        const char* module;
        const char* want;
    } cases[] = {
        {"/opt/app/lib/libvessick.so", "/opt/app/lib/libvessick.ini"},
        {"/opt/app/vessick.dll", "/opt/app/vessick.ini"},
        {"/opt/app/bin/host", "/opt/app/bin/host.ini"},
        {"relative.so", "./relative.ini"},
    };
    for (const Case& c : cases) {
        SetVessickModuleFile(c.module);
        EXPECT_EQ(GetVessickIniPath(), c.want) << c.module;
    }
    SetVessickModuleFile(nullptr);
    // Without a module file the file holding this code names it.
    std::string path = GetVessickIniPath();
    EXPECT_EQ(path.substr(path.size() - 4), ".ini");
    EXPECT_NE(path.find("vessick_core_test_ini"), std::string::npos);
}

TEST_F(IniTest, DefaultsWithoutFileOrKeys) {
    EXPECT_EQ(IniRealPlayStreamEnable(), 0);
    EXPECT_EQ(IniRealPlayStreamType(), 1);
    EXPECT_EQ(IniPlaybackDelayMinSecond(), 10000);
    EXPECT_EQ(IniRecSearchMBSize(), 0);
    // While the switch is off, the caller's stream type comes back unchanged. A missing file and a
    // file without a [CONFIG] section give the same defaults.
    EXPECT_EQ(IniLiveStreamType(0), 0);
    Write("[OTHER]\nRealPlayStreamEnable=1\n");
    EXPECT_EQ(IniRealPlayStreamEnable(), 0);
    EXPECT_EQ(IniLiveStreamType(3), 3);
}

TEST_F(IniTest, KeysReadOnEveryUse) {
    // Written in lower case on purpose: section and key names match regardless of case.
    Write("[config]\nrealplaystreamenable=1\nRealPlayStreamType=0\nPlaybackDelayMinSecond=2500\nRecSearchMBSize=8\n");
    EXPECT_EQ(IniRealPlayStreamEnable(), 1);
    EXPECT_EQ(IniRealPlayStreamType(), 0);
    EXPECT_EQ(IniPlaybackDelayMinSecond(), 2500);
    EXPECT_EQ(IniRecSearchMBSize(), 8);
    // Enabled: the configured type replaces the caller's.
    EXPECT_EQ(IniLiveStreamType(1), 0);

    // A changed file is seen at once; the type alone does nothing.
    Write("[CONFIG]\nRealPlayStreamEnable=0\nRealPlayStreamType=0\n");
    EXPECT_EQ(IniRealPlayStreamEnable(), 0);
    EXPECT_EQ(IniLiveStreamType(1), 1);
    // The new file lacks this key, so the default returns; the 2500 read earlier is not
    // remembered.
    EXPECT_EQ(IniPlaybackDelayMinSecond(), 10000);
}
