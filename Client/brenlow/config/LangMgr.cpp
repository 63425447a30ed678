#include "Client/brenlow/config/LangMgr.h"

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/ui/ComboItems.h"
#include "base/Language.h"
#include "base/PathHelpers.h"
#include "platform/ini.h"
#include "platform/ui.h"

namespace {

constexpr int kValueLimit = 259;
constexpr int kCurrentLangSetting = 431;
const WCHAR kEnglish[] = u"english";
const WCHAR kFileSection[] = u"FILE_NAME";

CString Key(const WCHAR* format, int i) {
    CString s;
    s.Format(format, i);
    return s;
}

}  // namespace

CLangMgr::CLangMgr() = default;
CLangMgr::~CLangMgr() = default;

void CLangMgr::CheckLanguageIni(const WCHAR* /*appDataFolder*/, const WCHAR* installFolder) {
    m_listPath = CString(installFolder ? installFolder : u"");
    m_listPath += u"Lang.ini";
}

CString CLangMgr::AppPath() const {
    if (!m_appPathOverride.IsEmpty()) return m_appPathOverride;
    const WCHAR* p = GetAppInstallPath();
    return CString(p ? p : u"");
}

CString CLangMgr::Read(const WCHAR* section, const WCHAR* key, const WCHAR* def) const {
    WCHAR buf[kValueLimit + 1] = {};
    GetPrivateProfileStringW(section, key, def, buf, kValueLimit + 1, GetAppLangFile().GetString());
    return CString(buf);
}

void CLangMgr::Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) const {
    WritePrivateProfileStringW(section, key, value, GetAppLangFile().GetString());
}

void CLangMgr::Copy(const WCHAR* fromSection, const WCHAR* fromKey, const WCHAR* toSection,
                    const WCHAR* toKey) const {
    const CString v = Read(fromSection, fromKey, u"");
    Write(toSection, toKey, v.IsEmpty() ? nullptr : v.GetString());
}

void CLangMgr::Swap(const WCHAR* sectionA, const WCHAR* keyA, const WCHAR* sectionB, const WCHAR* keyB) const {
    const CString a = Read(sectionA, keyA, u"");
    const CString b = Read(sectionB, keyB, u"");
    Write(sectionA, keyA, b.IsEmpty() ? nullptr : b.GetString());
    Write(sectionB, keyB, a.IsEmpty() ? nullptr : a.GetString());
}

void CLangMgr::Init() {
    CString path;
    ReadLanguage(path);
    GetLanguageInstance()->SetFile(path.GetString());
}

int CLangMgr::GetCurrentLangType() { return CConfigPlenvoINI::GetInstance()->ReadIniInt(kCurrentLangSetting); }

int CLangMgr::IsChinese() { return GetCurrentLangType() == 0 ? 1 : 0; }

void CLangMgr::SaveLang(int type) { CConfigPlenvoINI::GetInstance()->WriteIniInt(kCurrentLangSetting, type); }

CString CLangMgr::GetCurrentLangFile() {
    if (m_currentFile.IsEmpty()) {
        if (GetPrivateProfileIntW(u"CONFIG", u"OnlyEnglish", 0, GetAppLangFile().GetString()) != 0)
            m_currentFile = kEnglish;
        else
            m_currentFile = Read(kFileSection, Key(u"FILE%d", GetCurrentLangType()).GetString(), kEnglish);
    }
    return m_currentFile;
}

void CLangMgr::ReadLanguage(CString& out) {
    out = AppPath();
    out += u"Language/";
    out += GetCurrentLangFile();
}

void CLangMgr::ReadLocalLanguage(CString& out, int type) {
    CString file;
    if (GetPrivateProfileIntW(u"CONFIG", u"OnlyEnglish", 0, GetAppLangFile().GetString()) != 0)
        file = kEnglish;
    else
        file = Read(kFileSection, Key(u"FILE%d", type).GetString(), kEnglish);
    if (out.IsEmpty()) {
        out = AppPath();
        out += u"Language/";
    }
    out += file;
}

CString CLangMgr::GetFullFilePath(CString folder) {
    const int n = folder.GetLength();
    if (n == 0 || (folder.GetAt(n - 1) != u'/' && folder.GetAt(n - 1) != u'\\')) folder += u'/';
    const CString current = folder + GetCurrentLangFile();
    if (IsExistingFile(current.GetString())) return current;
    return folder + CString(kEnglish);
}

CString CLangMgr::GetMDVRConfigLangPath(const CString& name) {
    CString path;
    path.Format(u"%s%s%s/%s", AppPath().GetString(), u"MDVRConfig/", name.GetString(),
                GetCurrentLangFile().GetString());
    if (!IsExistingFile(path.GetString()))
        path.Format(u"%s%s%s/english", AppPath().GetString(), u"MDVRConfig/", name.GetString());
    return path;
}

CString CLangMgr::GetCurrentWebLang() { return Read(u"WEBLANGUAGE", GetCurrentLangFile().GetString(), u"en"); }

int CLangMgr::GetLangCount() {
    return static_cast<int>(GetPrivateProfileIntW(u"LANGUAGE", u"COUNT", 1, GetAppLangFile().GetString()));
}

CString CLangMgr::GetLangFileName(int index) { return Read(kFileSection, Key(u"FILE%d", index).GetString(), u""); }

void CLangMgr::InitLangCmb(CComboBox& box) {
    box.ResetContent();
    const int current = GetCurrentLangType();
    const int count = GetLangCount();
    const CString currentSection = Key(u"LANG%d", current);
    for (int i = 0; i < count; ++i) {
        const CString key = Key(u"NAME%d", i);
        const CString a = Read(currentSection.GetString(), key.GetString(), u"");
        const CString b = Read(Key(u"LANG%d", i).GetString(), key.GetString(), u"");
        CString text;
        if (i == current)
            text = a;
        else
            text.Format(u"%s(%s)", a.GetString(), b.GetString());
        InsertComboItem(&box, i, text.GetString(), static_cast<DWORD_PTR>(i));
    }
    box.SetCurSel(current);
}

void CLangMgr::UpdateLangText(int lang, int nameIndex, CString& text, int mode) {
    const CString section = Key(u"LANG%d", lang);
    const CString key = Key(u"NAME%d", nameIndex);
    switch (mode) {
    case 1:
        Write(section.GetString(), key.GetString(), nullptr);
        break;
    case 2:
        Write(section.GetString(), key.GetString(), text.IsEmpty() ? nullptr : text.GetString());
        break;
    case 3:
        text = Read(section.GetString(), key.GetString(), u"");
        break;
    default:
        break;
    }
}

void CLangMgr::UpdateLangFile(int index, CString& text, int mode) {
    // No negative index names a language: nothing may write "FILE-1".
    if (index < 0) return;
    const CString key = Key(u"FILE%d", index);
    const int count = GetLangCount();
    switch (mode) {
    case 0:
        if (index < count) {
            Write(kFileSection, key.GetString(), text.GetString());
        } else if (index == count) {
            Write(kFileSection, key.GetString(), text.GetString());
            Write(u"LANGUAGE", u"COUNT", Key(u"%d", count + 1).GetString());
        }
        break;
    case 2:
        Write(kFileSection, key.GetString(), text.GetString());
        break;
    case 3:
        text = Read(kFileSection, key.GetString(), u"");
        break;
    case 1: {
        // Only a language of the list can go; an empty list stays as it is.
        if (index >= count) break;
        const int last = count - 1;
        for (int c = index; c < last; ++c)
            Copy(kFileSection, Key(u"FILE%d", c + 1).GetString(), kFileSection, Key(u"FILE%d", c).GetString());
        for (int s = 0; s <= last; ++s) {
            const CString section = Key(u"LANG%d", s);
            for (int f = index; f < last; ++f)
                Copy(section.GetString(), Key(u"NAME%d", f + 1).GetString(), section.GetString(),
                     Key(u"NAME%d", f).GetString());
            Write(section.GetString(), Key(u"NAME%d", last).GetString(), nullptr);
        }
        for (int s = index; s < last; ++s) {
            const CString to = Key(u"LANG%d", s);
            const CString from = Key(u"LANG%d", s + 1);
            for (int k = 0; k < last; ++k) {
                const CString name = Key(u"NAME%d", k);
                Copy(from.GetString(), name.GetString(), to.GetString(), name.GetString());
            }
        }
        Write(Key(u"LANG%d", last).GetString(), nullptr, nullptr);
        Write(kFileSection, Key(u"FILE%d", last).GetString(), nullptr);
        Write(u"LANGUAGE", u"COUNT", Key(u"%d", last).GetString());
        break;
    }
    default:
        break;
    }
}

int CLangMgr::MoveLang(int a, int b) {
    const int count = GetLangCount();
    if (a < 0 || b < 0 || a >= count || b >= count) return 0;
    if (a == b) return 1;
    Swap(kFileSection, Key(u"FILE%d", a).GetString(), kFileSection, Key(u"FILE%d", b).GetString());
    const CString na = Key(u"NAME%d", a);
    const CString nb = Key(u"NAME%d", b);
    for (int i = 0; i < count; ++i) {
        const CString section = Key(u"LANG%d", i);
        Swap(section.GetString(), na.GetString(), section.GetString(), nb.GetString());
    }
    const CString sa = Key(u"LANG%d", a);
    const CString sb = Key(u"LANG%d", b);
    for (int i = 0; i < count; ++i) {
        const CString name = Key(u"NAME%d", i);
        Swap(sa.GetString(), name.GetString(), sb.GetString(), name.GetString());
    }
    return 1;
}
