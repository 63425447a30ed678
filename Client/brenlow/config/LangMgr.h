// The list of interface languages ("Lang.ini" in the install folder) and
// which language file is current.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class CComboBox;
class LangMgrTestPeer;

class BRENLOW_API CLangMgr : public CStaticObject<CLangMgr> {
public:
    virtual ~CLangMgr();

    // The list is installFolder + "Lang.ini"; the first folder is not used.
    void CheckLanguageIni(const WCHAR* appDataFolder, const WCHAR* installFolder);
    // Points the process's language table at the current language file.
    void Init();
    int GetCurrentLangType();
    int IsChinese();
    // Takes effect at the next start: the current file is kept for the process.
    void SaveLang(int type);
    CString GetCurrentLangFile();
    void ReadLanguage(CString& out);
    void ReadLocalLanguage(CString& out, int type);
    CString GetFullFilePath(CString folder);
    CString GetMDVRConfigLangPath(const CString& name);
    CString GetCurrentWebLang();
    int GetLangCount();
    CString GetLangFileName(int index);
    void InitLangCmb(CComboBox& box);
    // Modes: 0 add or replace, 1 delete the language, 2 write, 3 read.
    void UpdateLangFile(int index, CString& text, int mode);
    // Modes: 1 delete, 2 write (empty deletes), 3 read.
    void UpdateLangText(int lang, int nameIndex, CString& text, int mode);
    // 1 when swapped, 0 when an index is out of the list.
    int MoveLang(int a, int b);

private:
    friend class CStaticObject<CLangMgr>;
    friend class LangMgrTestPeer;
    FLEET_HIDDEN CLangMgr();

    FLEET_HIDDEN const CString& GetAppLangFile() const { return m_listPath; }
    FLEET_HIDDEN CString AppPath() const;
    FLEET_HIDDEN CString Read(const WCHAR* section, const WCHAR* key, const WCHAR* def) const;
    FLEET_HIDDEN void Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) const;
    // Reads from one place and writes to another; empty deletes the target.
    FLEET_HIDDEN void Copy(const WCHAR* fromSection, const WCHAR* fromKey, const WCHAR* toSection,
                           const WCHAR* toKey) const;
    FLEET_HIDDEN void Swap(const WCHAR* sectionA, const WCHAR* keyA, const WCHAR* sectionB,
                           const WCHAR* keyB) const;

    CString m_currentFile;
    CString m_listPath;
    CString m_appPathOverride;  // tests only; empty: the application path
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CLangMgr);
