/*
 * Serves display texts from an INI file through a cache, with one table created on demand. Lookups
 * try the cache under a shared lock and go to the file under the exclusive lock. SetFile takes the
 * same exclusive lock, so a text read from the old file cannot land in the cache of the new one.
 */
#include "base/Language.h"
#if BASE_WIDE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "platform/ini.h"
#include "platform/string.h"

namespace {

// Texts are read with a 259-character buffer: at most 258 characters.
constexpr DWORD kTextBuffer = 259;

bool CanOpenForReading(const WCHAR* path) {
    std::string narrow = Utf16ToUtf8(std::u16string_view(path, WcsLen(path)));
    int fd = open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Opening a directory read-only succeeds too, so the file type decides.
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

// Constant-initialised, so usable from any constructor at load.
std::mutex g_instanceMutex;
std::atomic<CLanguage*> g_instance{nullptr};

}  // namespace

CLanguage::CLanguage() = default;
CLanguage::~CLanguage() = default;

int CLanguage::SetFile(const WCHAR* path) {
    if (!path) return 0;
    CExclusiveLock lock(m_lock);
    // Setting the present path again keeps the cache, so texts already cached are not reread after
    // an edit of the file.
    if (m_path == path) return 0;
    if (!CanOpenForReading(path)) return 0;
    m_path = path;
    m_cache.clear();
    return 1;
}

bool CLanguage::ReadString(int id, CString& out) {
    {
        CSharedLock shared(m_lock);
        auto it = m_cache.find(id);
        if (it != m_cache.end()) {
            out = it->second;
            return true;
        }
    }
    CExclusiveLock lock(m_lock);
    // Another thread may have cached it, or switched the file, meanwhile.
    auto it = m_cache.find(id);
    if (it != m_cache.end()) {
        out = it->second;
        return true;
    }
    if (m_path.IsEmpty()) return false;
    CString key;
    key.Format(u"%d", id);
    WCHAR buf[kTextBuffer] = {};
    DWORD n = GetPrivateProfileStringW(u"STRING", key.GetString(), u"", buf, kTextBuffer, m_path.GetString());
    if (n == 0 || buf[0] == 0) return false;
    CString text(buf);
    m_cache[id] = text;
    out = text;
    return true;
}

CString CLanguage::GetString(int id) {
    CString text;
    ReadString(id, text);
    return text;
}

CLanguage* GetLanguageInstance() {
    CLanguage* p = g_instance.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    p = g_instance.load(std::memory_order_relaxed);
    if (!p) {
        p = new (std::nothrow) CLanguage();
        // The release store pairs with the acquire load above, so a thread that sees the pointer
        // sees a finished table. After a failed allocation null is stored and the next call tries
        // again.
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

void DeleteLanguageInstance() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    // Pointers obtained earlier from GetLanguageInstance dangle after this.
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}
#endif
