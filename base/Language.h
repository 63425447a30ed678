// The language string table: display texts by numeric id from the current
// language file (section "STRING", key = the id in decimal), cached. Each
// library of the wide build has its own table.
#pragma once
#if BASE_WIDE
#include <cstdint>
#include <map>

#include "base/ReadWriteLock.h"
#include "platform/cstring.h"

class CLanguage {
public:
    CLanguage();
    virtual ~CLanguage();
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // 1 when the file is switched (the cache emptied); 0 for the present
    // path or a file that cannot be opened, which change nothing.
    int SetFile(const WCHAR* path);
    // True with the text in out; false (out untouched) when it is missing or
    // empty. Missing texts are not cached: a text added later is found.
    bool ReadString(int id, CString& out);
    // The text, or empty when missing.
    CString GetString(int id);

private:
    // Found texts are read in parallel; a miss and a switch of file take
    // the lock exclusively.
    CReadWriteLock m_lock;
    CString m_path;
    std::map<int32_t, CString> m_cache;
};

// The library's one table, made on first use (safe when threads race for
// it); null only when it cannot be allocated.
CLanguage* GetLanguageInstance();
// Destroys the table if it exists; the next GetLanguageInstance makes anew.
void DeleteLanguageInstance();
#endif
