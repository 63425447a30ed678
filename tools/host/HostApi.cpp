/*
 * Opens two shared libraries from one folder and fills two tables of function pointers by looking
 * each name up, so callers reach the libraries through the tables alone. Load opens both before it
 * binds anything, then fills and checks one table at a time. Unload, which the destructor also
 * runs, clears the tables and gives the handles back.
 */
#include "tools/host/HostApi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/module.h"

namespace host {

namespace {

// Binds one entry point; a missing required name is collected for the error.
template <typename Fn>
void Bind(HMODULE module, const char* name, Fn* slot, bool required, std::vector<std::string>* missing) {
    void* p = GetProcAddress(module, name);
    // A name that isn't found leaves the slot as it was, which is null in a fresh table. Lookup
    // goes on, so one error can list all the names a library lacks.
    if (!p) {
        if (required) missing->push_back(name);
        return;
    }
    static_assert(sizeof(Fn) == sizeof(void*), "function pointers are data-pointer sized");
    // The bytes are copied because C++ does not promise a cast from an object pointer to a
    // function pointer.
    std::memcpy(slot, &p, sizeof p);
}

HMODULE Open(const std::string& path, std::string* error) {
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) {
        // dlerror returns null when it has no error to report, and a null must not be appended to
        // a std::string.
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown reason");
    }
    return m;
}

std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

}  // namespace

Libraries::~Libraries() { Unload(); }

bool Libraries::Load(const std::string& folder, std::string* error) {
    const std::string quorlinPath = folder + "/libquorlin.so";
    const std::string vessickPath = folder + "/libvessick.so";
    m_quorlin = Open(quorlinPath, error);
    if (!m_quorlin) return false;
    m_vessick = Open(vessickPath, error);
    // The first library stays open on this path, as on the later failures; Unload or the
    // destructor releases it.
    if (!m_vessick) return false;

    std::vector<std::string> missing;
    QuorlinApi& q = quorlin;
    Bind(m_quorlin, "QUORLIN_Initialize", &q.Initialize, true, &missing);
    Bind(m_quorlin, "QUORLIN_UnInitialize", &q.UnInitialize, true, &missing);
    Bind(m_quorlin, "QUORLIN_RegLoginMsg", &q.RegLoginMsg, true, &missing);
    Bind(m_quorlin, "QUORLIN_LoginDirSvrMD5", &q.LoginDirSvrMD5, true, &missing);
    Bind(m_quorlin, "QUORLIN_LogoutDirSvr", &q.LogoutDirSvr, true, &missing);
    Bind(m_quorlin, "QUORLIN_Md5Encrypt", &q.Md5Encrypt, true, &missing);
    if (!missing.empty()) {
        *error = quorlinPath + " lacks " + Join(missing);
        return false;
    }

    VessickApi& v = vessick;
    Bind(m_vessick, "VESSICK_OpenRealPlay", &v.OpenRealPlay, true, &missing);
    Bind(m_vessick, "VESSICK_SetUseRtsp", &v.SetUseRtsp, true, &missing);
    Bind(m_vessick, "VESSICK_SetRealMsgCallBack", &v.SetRealMsgCallBack, true, &missing);
    Bind(m_vessick, "VESSICK_SetRealDataCallBack", &v.SetRealDataCallBack, true, &missing);
    Bind(m_vessick, "VESSICK_SetRealDisplayCallBack", &v.SetRealDisplayCallBack, true, &missing);
    Bind(m_vessick, "VESSICK_StartRealPlay", &v.StartRealPlay, true, &missing);
    Bind(m_vessick, "VESSICK_StopRealPlay", &v.StopRealPlay, true, &missing);
    Bind(m_vessick, "VESSICK_CloseRealPlay", &v.CloseRealPlay, true, &missing);
    Bind(m_vessick, "VESSICK_CaptureJPEG", &v.CaptureJPEG, true, &missing);
    Bind(m_vessick, "VESSICK_GetFlowRate", &v.GetFlowRate, true, &missing);
    // The list was empty when this round began, since any name missing from the first library has
    // already returned.
    if (!missing.empty()) {
        *error = vessickPath + " lacks " + Join(missing);
        return false;
    }
    return true;
}

void Libraries::Unload() {
    // Cleared first, so no slot points into code that is about to be unmapped.
    quorlin = QuorlinApi();
    vessick = VessickApi();
    // quorlin links vessick, so it goes first; vessick's own count ends last.
    if (m_quorlin) FreeLibrary(m_quorlin);
    if (m_vessick) FreeLibrary(m_vessick);
    // Nulled so that a second call, such as the destructor's after an explicit Unload, frees
    // nothing.
    m_quorlin = m_vessick = nullptr;
}

std::string ProgramFolder() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the length comes from n.
    std::string path(buf.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace host
