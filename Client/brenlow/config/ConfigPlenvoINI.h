// The configuration registry: every numbered setting of the client, with
// where it is stored (one of fifteen INI files, the host's profile, the
// per-user database, or memory only), its default, range and flags. Code
// reads and writes settings by id only.
#pragma once
#include <cstdint>
#include <map>

#include "Client/brenlow/brenlow_api.h"
#include "base/ReadWriteLock.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

// Flag bits of a setting.
struct ConfigFlag {
    enum : uint32_t {
        Int = 0x1,               // ReadIniInt serves it; ranges apply
        NoCache = 0x2,           // every read goes to the store
        Loaded = 0x4,            // the value field is current
        Ranged = 0x8,            // out of minimum..maximum reads as the default
        LongText = 0x10,         // text reads grow up to 51200 characters
        ReadOnly = 0x20,         // writes refuse it, saving skips it
        IndexInSection = 0x80,   // indexed: the index goes into the section
        HostProfile = 0x100,     // stored through the host's profile callbacks
        NeverDelete = 0x200,     // a write never deletes the stored key
        UserDatabase = 0x400,    // stored in the per-user database
        LangId = 0x800,          // text reads expand [LANGID=n] tags
        LangIdNumber = 0x1000,   // a text that is a number names a language text
        Bool = 0x2000,           // ReadIniInt gives 0 or 1, no range
    };
};

// The registry's fifteen INI files, in the order of its path texts.
enum EConfigIni {
    CONFIG_INI_NONE = -1,
    CONFIG_INI_APP = 0,
    CONFIG_INI_CONFIG,
    CONFIG_INI_LANG,
    CONFIG_INI_VER,
    CONFIG_INI_UISTYLE,
    CONFIG_INI_MAPTYPE,
    CONFIG_INI_MAPMARKER,
    CONFIG_INI_TREEINFO,
    CONFIG_INI_PLATFORM,
    CONFIG_INI_MAP,
    CONFIG_INI_WINPOS,
    CONFIG_INI_CUSTOMSETMENU,
    CONFIG_INI_COMMIMG,
    CONFIG_INI_ALARM,
    CONFIG_INI_GPSSTATUS,
    CONFIG_INI_COUNT
};

// One registered setting (copied into the registry at registration).
struct BRENLOW_API CConfigInfo {
    uint32_t flags = 0;
    CString section;  // or the first part of the database name; may hold %d
    CString key;      // or the second part of the database name; may hold %d
    CString value;    // the default text at registration, then the current value
    int32_t defaultInt = 0;
    // One of the registry's path texts, so a later change of that path
    // applies; null for settings stored elsewhere and memory-only entries.
    const CString* file = nullptr;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

class ConfigRegistryTestPeer;
class CMgrConfig;

class BRENLOW_API CConfigPlenvoINI : public CStaticObject<CConfigPlenvoINI> {
public:
    virtual ~CConfigPlenvoINI();
    CConfigPlenvoINI(const CConfigPlenvoINI&) = delete;
    CConfigPlenvoINI& operator=(const CConfigPlenvoINI&) = delete;

    // Clears both maps and runs every registration group.
    void Init();

    int ReadIniInt(int id);
    CString ReadIniStr(int id);
    int WriteIniInt(int id, int value);
    int WriteIniStr(int id, const CString& value);
    CString ReadIniStrEx(int id, int index);
    int WriteIniStrEx(int id, int index, const CString& value);
    // In memory only; 0 for an unregistered id.
    int UpdateIniInt(int id, int value);
    int UpdateIniStr(int id, const CString& value);

    int IsCheckNumRange(int id);
    int ReadMaxInt(int id);
    int ReadMinInt(int id);
    int ReadDefaultInt(int id);
    // The registry's own record, valid until the next Init.
    int GetConfigInfo(int id, const CConfigInfo*& info);

    // Writes back what was loaded or set in this run (null), or exports every
    // INI setting into one file.
    void SaveINIToFile(const WCHAR* fileName);

private:
    friend class CStaticObject<CConfigPlenvoINI>;
    friend class CMgrConfig;
    friend class ConfigRegistryTestPeer;

    FLEET_HIDDEN CConfigPlenvoINI();

public:
    // Not for general callers: CMgrConfig sets the paths, Init runs the
    // registration groups (left public so set-up code and tests can reach them).
    void CheckKestroClientIni(const WCHAR* appDataFolder, const WCHAR* installFolder);
    void SetTreeAttentionCfg(const CString& folder);
    int CheckPathExist(int id, CString& path);
    void InsertNewConfig(int id, const CConfigInfo& info);
    void InsertNewConfigEx(int id, const CConfigInfo& info);
    void InsertNewConfigPath(int id, const CString& path);

#define CFG_GROUP(name) void name();
#include "Client/brenlow/config/ConfigTable.inc"

private:
    // The helpers below stay inside the library: only the members above are
    // its interface.
    struct FLEET_HIDDEN Entry {
        CConfigInfo info;
        CString defaultText;   // the value text at registration
        bool touched = false;  // read from its store, written or updated in this run
    };
    typedef std::map<int, Entry> EntryMap;

    FLEET_HIDDEN Entry* FindMain(int id);
    FLEET_HIDDEN Entry* FindIndexed(int id);
    FLEET_HIDDEN CConfigInfo MakeInfo(uint32_t flags, const WCHAR* section, const WCHAR* key,
                                      const WCHAR* defaultText, int32_t defaultInt, int32_t minimum,
                                      int32_t maximum, EConfigIni file) const;
    // Fetches the stored text of a main-map entry into it, as a read does.
    FLEET_HIDDEN void LoadEntry(Entry& e, bool textRead, int id);
    // The stored text of a setting; ok is false when the store could not be
    // asked (no database open), so the read must not count as loaded.
    FLEET_HIDDEN CString FetchStored(const CConfigInfo& info, const CString& section, const CString& key,
                                     const CString& defaultValue, bool textRead, bool& ok);
    FLEET_HIDDEN int StoreText(const CConfigInfo& info, const CString& section, const CString& key,
                               const WCHAR* text);
    FLEET_HIDDEN static bool EqualsStoredDefault(const Entry& e, const CString& value);

    // Reads of loaded, cached settings share it; loads, writes, the
    // registration and every call out to a store or the host hold it
    // exclusively (recursively: a registration group reads settings).
    CReadWriteLock m_lock;
    CString m_paths[CONFIG_INI_COUNT];
    EntryMap m_main;
    EntryMap m_indexed;
};

// The registry, built empty when the library loads.
STATIC_OBJECT_DECLARE(BRENLOW_API, CConfigPlenvoINI);

// [LANGID=n] tags replaced by language text n.
BRENLOW_API CString FormatStrLangID(const CString& text);
// A text that is a non-zero number with a language text: that text.
BRENLOW_API CString FormatStrLangIDEx(const CString& text);
// The map type for the geocoder: 3, 9, 12 or 13, else 0.
BRENLOW_API int GetGeocoderMapType();
