// A language file for model tests: each listed id n reads "L<n>" (ids left
// out are missing texts), overrides give chosen texts. Making one switches
// the library's language table to it, so expected texts read as id
// sequences whatever the real packs say.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <string>

#include "base/Language.h"
#include "platform/cstring.h"
#include "platform/ini.h"
#include "support/TempDir.h"

class TestLanguage {
public:
    explicit TestLanguage(std::initializer_list<int> ids, const std::map<int, CString>& overrides = {}) {
        static std::atomic<int> serial{0};
        // A fresh name each time: the table ignores a switch to its present file.
        CString path;
        path.Format(u"%s/lang%d.ini", m_dir.path().c_str(), serial.fetch_add(1));
        for (int id : ids) Put(path, id, L(id));
        for (const auto& kv : overrides) Put(path, kv.first, kv.second);
        EXPECT_EQ(GetLanguageInstance()->SetFile(path.GetString()), 1);
    }

    // The text a listed id reads.
    static CString L(int id) {
        CString s;
        s.Format(u"L%d", id);
        return s;
    }

private:
    static void Put(const CString& path, int id, const CString& text) {
        CString key;
        key.Format(u"%d", id);
        EXPECT_TRUE(WritePrivateProfileStringW(u"STRING", key.GetString(), text.GetString(), path.GetString()));
    }

    TempDir m_dir;
};
