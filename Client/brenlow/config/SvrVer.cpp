/*
 * Answers what the connected server and the installed edition allow. The host's setters fill the
 * server object, and the free functions read it on each call. The edition masks are loaded from
 * the ini when their object is built and then answered from memory; changing a single bit also
 * writes the file. Masks and server values are atomics, so questions about them need no lock.
 */
#include "Client/brenlow/config/SvrVer.h"

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "base/PathHelpers.h"
#include "platform/ini.h"

namespace {

// -1 until the first IsCheckMode call settles it.
std::atomic<int> g_checkMode{-1};

bool MaskBit(int mask, int bit) { return ((static_cast<uint32_t>(mask) >> (static_cast<unsigned>(bit) & 31u)) & 1u) != 0; }

// Works on the unsigned form so that bit 31 can be changed too. Mask 5 with bit 1 on gives 7; mask
// 5 with bit 0 off gives 4.
int WithBit(int mask, int bit, int on) {
    const uint32_t m = 1u << (static_cast<unsigned>(bit) & 31u);
    const uint32_t u = static_cast<uint32_t>(mask);
    return static_cast<int>(on ? (u | m) : (u & ~m));
}

}  // namespace

void CSvrVer::TestReset() {
    SetSvrVer(0);
    SetSvrMode(0);
    SetDriverSwipe(0);
    g_checkMode.store(-1);
}

int IsSvrVerV6() { return CSvrVer::GetInstance()->IsSvrVerV6() ? 1 : 0; }
int IsSvrVerV7() { return CSvrVer::GetInstance()->IsSvrVerV7() ? 1 : 0; }
int IsSupportDriverSwipe() { return CSvrVer::GetInstance()->IsDriverSwipe(); }

// Modes 0 and 1002 give 1; mode 1001 and unknown modes give 0.
int IsSupportSvrNormal() {
    const CSvrVer* v = CSvrVer::GetInstance();
    return v->IsSvrModeVehicle() || v->IsSvrModeVehiAndPoli() ? 1 : 0;
}

int IsSupportSvrPeople() {
    const CSvrVer* v = CSvrVer::GetInstance();
    return v->IsSvrModePolice() || v->IsSvrModeVehiAndPoli() ? 1 : 0;
}

int IsOnlySupportSvrPeople() { return CSvrVer::GetInstance()->IsSvrModePolice() ? 1 : 0; }

// A negative setting is kept as 0, because a negative value here means "not read yet" and would
// cause another read on the next call.
int IsCheckMode() {
    int v = g_checkMode.load(std::memory_order_acquire);
    if (v >= 0) return v;
    const int read = CConfigPlenvoINI::GetInstance()->ReadIniInt(901);
    int expected = -1;
    // A racing first call may have settled it: its answer stands.
    if (!g_checkMode.compare_exchange_strong(expected, read < 0 ? 0 : read, std::memory_order_acq_rel))
        return expected;
    return read < 0 ? 0 : read;
}

CVersionsMgr::CVersionsMgr() { Load(nullptr); }
CVersionsMgr::~CVersionsMgr() = default;

// A missing file or key gives mask 0, which means no edition bit is set.
void CVersionsMgr::Load(const WCHAR* appFolder) {
    m_path = appFolder ? appFolder : GetAppInstallPath();
    m_path += u"Versions.ini";
    m_versions.store(static_cast<int>(GetPrivateProfileIntW(u"VERSIONS", u"Client", 0, m_path)), std::memory_order_relaxed);
    m_subVersions.store(static_cast<int>(GetPrivateProfileIntW(u"VERSIONS_SUB", u"Client", 0, m_path)), std::memory_order_relaxed);
}

void CVersionsMgr::TestReload(const WCHAR* appFolder) { Load(appFolder); }

int CVersionsMgr::IsVersions(int bit) const { return MaskBit(m_versions.load(std::memory_order_relaxed), bit) ? 1 : 0; }

int CVersionsMgr::IsSubVersions(int bit) const {
    return MaskBit(m_subVersions.load(std::memory_order_relaxed), bit) ? 1 : 0;
}

int CVersionsMgr::IsVersions(int bit, int subBit) const { return IsVersions(bit) && IsSubVersions(subBit) ? 1 : 0; }

void CVersionsMgr::WriteMask(const WCHAR* section, int mask) {
    CString text;
    // The mask is written as a signed decimal, so one with bit 31 set appears as a negative
    // number.
    text.Format(u"%d", mask);
    WritePrivateProfileStringW(section, u"Client", text, m_path);  // a failed write is not reported
}

// Memory changes before the file, so the new bit holds for this run even when the write fails.
void CVersionsMgr::SetVersions(int bit, int on) {
    const int mask = WithBit(m_versions.load(std::memory_order_relaxed), bit, on);
    m_versions.store(mask, std::memory_order_relaxed);
    WriteMask(u"VERSIONS", mask);
}

void CVersionsMgr::SetSubVersions(int bit, int on) {
    const int mask = WithBit(m_subVersions.load(std::memory_order_relaxed), bit, on);
    m_subVersions.store(mask, std::memory_order_relaxed);
    WriteMask(u"VERSIONS_SUB", mask);
}

void CVersionsMgr::SaveVersionToFile() {
    WriteMask(u"VERSIONS", m_versions.load(std::memory_order_relaxed));
    WriteMask(u"VERSIONS_SUB", m_subVersions.load(std::memory_order_relaxed));
}
