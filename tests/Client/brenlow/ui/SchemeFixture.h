// Shared by the scheme and painting tests: a scheme object of the test's
// own, the colour table as the tests read it, and temporary install and
// theme folders with a colour file and editions.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/ui/UIManager.h"
#include "platform/file.h"
#include "platform/string.h"
#include "support/TempDir.h"

// Gives each test a scheme object of its own. Creation and deletion both go through this class, so
// the pointer needs the Deleter instead of the default one.
class UIManagerTestPeer {
public:
    struct Deleter {
        void operator()(CUIManager* m) const { delete m; }
    };
    using Ptr = std::unique_ptr<CUIManager, Deleter>;
    static Ptr Make() { return Ptr(new CUIManager()); }
    // The separator is fixed to a comma here; capacity is the number of elements that values has
    // room for.
    static void Split(CUIManager& m, const CString& text, uint32_t* values, size_t capacity) {
        m.SplitStringToIntEx(text, u",", values, capacity);
    }
    static std::vector<CString> Styles(CUIManager& m) {
        // Starts with an old entry, so a test can see whether InitUIArray clears the list or adds
        // to it.
        std::vector<CString> names{CString(u"left over")};
        m.InitUIArray(names);
        return names;
    }
};

namespace scheme_test {

struct Row {
    int index;
    std::string key;
    uint32_t standard, blue;
};
// Red is in the lowest byte, as in a COLORREF: Rgb(1, 2, 3) is 0x030201. Nothing is masked, so a
// part above 255 would spill into the next one.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
// The table is built from the same include file as the scheme's: UI_COLOR turns each entry into a
// Row, with the member's name as its key in the colour file. It is filled on the first call and
// kept.
inline const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
#define UI_COLOR(member, index, r, g, b, br, bg, bb) {index, #member, Rgb(r, g, b), Rgb(br, bg, bb)},
#include "Client/brenlow/ui/UIColorTable.inc"
    };
    return rows;
}

inline std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
inline CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }
// A file that can't be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
// A colour of its own for each index.
inline uint32_t Distinct(int index) { return Rgb(index, 255 - index, (index * 7) & 0xFF); }
inline std::string Text(uint32_t c) {
    return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF);
}

class SchemeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install = tmp.path() + "/install/";
        theme = tmp.path() + "/theme/";
        CreateDirectoryA(install.c_str(), nullptr);
        CreateDirectoryA(theme.c_str(), nullptr);
        // The folders and the configuration come first, the scheme object last, so that it is
        // created with the test's paths and editions in place.
        CMgrConfig::GetInstance()->TestReload(W(install).GetString());
        SetEditions(0, 0);
        CConfigPlenvoINI* reg = CConfigPlenvoINI::GetInstance();
        reg->CheckKestroClientIni(W(tmp.path()).GetString(), W(install).GetString());
        reg->Init();
        m = UIManagerTestPeer::Make();
    }
    // Both numbers are bit masks, so edition 18 is passed as 1 << 18. The reload is needed because
    // the versions object would otherwise keep what it read before.
    void SetEditions(int mask, int sub) {
        WriteFile(install + "Versions.ini", "[VERSIONS]\r\nClient=" + std::to_string(mask) +
                                                "\r\n[VERSIONS_SUB]\r\nClient=" + std::to_string(sub) + "\r\n");
        CVersionsMgr::GetInstance()->TestReload(W(install).GetString());
    }
    std::string ColorFile() const { return theme + "color_config.ini"; }
    // Every colour of the table in its own colour.
    void PutAllDistinct() {
        std::string s = "[COLOR]\r\n";
        for (const Row& r : Rows()) s += r.key + "=" + Text(Distinct(r.index)) + "\r\n";
        WriteFile(ColorFile(), s);
    }
    // Colours are read from the file at this point, so a colour file written later needs another
    // Load.
    void Load() { m->InitUIRGB(W(theme)); }

    TempDir tmp;
    std::string install, theme;
    UIManagerTestPeer::Ptr m;
};

}  // namespace scheme_test
