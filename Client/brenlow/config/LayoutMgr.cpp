#include "Client/brenlow/config/LayoutMgr.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"

namespace {

typedef _tagClientFunction CF;

int Edition(int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit); }
int Privilege(int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilege(id); }
int Shielded(int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(id); }
int Flip(int v) { return v ? 0 : 1; }

// Bytes 6 to 10 and 13 go with the live-video panes.
constexpr size_t kLiveVideoBytes[] = {CF::kPTZ,       CF::kColor,     CF::kTalkback,
                                      CF::kAudioMonitor, CF::kBroadcast, CF::kDevStatus};

// Setting 1200 as first read; INT_MIN until then.
std::atomic<int> g_safetyMonitorEnable{INT_MIN};

}  // namespace

CLayoutMgr::CLayoutMgr() {
    std::memset(m_functions.raw, 1, sizeof m_functions.raw);
    m_functions.raw[CF::kReport] = 0;
    m_functions.raw[12] = 0;
}

CLayoutMgr::~CLayoutMgr() = default;

void CLayoutMgr::Init() {
    m_layout = CConfigPlenvoINI::GetInstance()->ReadIniInt(621);
    if (Edition(27) && (m_layout == 1 || m_layout == 3)) return;
    const bool withMap = m_layout >= 1 && m_layout <= 3;
    const bool withVideo = m_layout == 0 || m_layout == 2 || m_layout == 3;
    if (withMap && !IsShowMapButton())
        m_layout = 0;
    else if (withVideo && !IsShowRealVideo())
        m_layout = 1;
    if (Edition(11)) {
        m_layout = 1;
        for (size_t b : kLiveVideoBytes) m_functions.raw[b] = 0;
    }
}

void CLayoutMgr::SetClientFunction(_tagClientFunction* functions) {
    if (functions == nullptr) return;
    std::memcpy(m_functions.raw, functions->raw, sizeof m_functions.raw);
    Init();
}

void CLayoutMgr::GetClientFunction(_tagClientFunction** functions) {
    if (functions) *functions = &m_functions;
}

void CLayoutMgr::SetCurLayoutType(int type, int subType) {
    m_layout = type;
    m_layoutSubType = subType;
}
int CLayoutMgr::GetCurLayoutType() { return m_layout; }
int CLayoutMgr::GetCurLayoutSubType() { return m_layoutSubType; }

void CLayoutMgr::SetShowRealRun() { m_showRealRun = Flip(m_showRealRun); }
int CLayoutMgr::IsShowRealRun() { return m_showRealRun; }
void CLayoutMgr::FullScreen() { m_fullScreen = Flip(m_fullScreen); }
int CLayoutMgr::IsFullScreen() { return m_fullScreen; }
void CLayoutMgr::SetShowTrackInfo() { m_showTrackInfo = Flip(m_showTrackInfo); }
int CLayoutMgr::IsShowTrackInfo() { return m_showTrackInfo; }
void CLayoutMgr::SetShowTrackLostAndFound() { m_showTrackLostAndFound = Flip(m_showTrackLostAndFound); }
int CLayoutMgr::IsShowTrackLostAndFound() { return m_showTrackLostAndFound; }
void CLayoutMgr::SetShowTrackValidityAnalysis() { m_showTrackValidityAnalysis = Flip(m_showTrackValidityAnalysis); }
int CLayoutMgr::IsShowTrackValidityAnalysis() { return m_showTrackValidityAnalysis; }
int CLayoutMgr::IsShowRealList() { return m_showRealList; }

void CLayoutMgr::SetShowPaneNav() {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    cfg->WriteIniInt(626, cfg->ReadIniInt(626) == 0 ? 1 : 0);
}

void CLayoutMgr::SetCurSafetyType(int type) { m_safetyType = type; }
int CLayoutMgr::GetCurSafetyType() { return m_safetyType; }
void CLayoutMgr::UnInit() {}

int CLayoutMgr::IsShowRealMap() {
    if (Edition(3)) return 0;
    return m_functions.At(CF::kRealMap) && Privilege(613) ? 1 : 0;
}

int CLayoutMgr::IsShowRealVideo() { return Edition(11) ? 0 : Privilege(621); }

int CLayoutMgr::IsShowTrack() {
    if (Edition(3)) return 0;
    return m_functions.At(CF::kTrack) && Privilege(631) ? 1 : 0;
}

int CLayoutMgr::IsShowReport() { return Edition(27) ? 0 : m_functions.At(CF::kReport); }

int CLayoutMgr::IsShowPlayback() { return Edition(11) || Edition(18) ? 0 : Privilege(641); }

int CLayoutMgr::IsShowPlaybackMap() { return m_functions.At(CF::kRealMap) && Privilege(613) ? 1 : 0; }

int CLayoutMgr::IsShowTrackMap() { return IsShowPlaybackMap(); }

int CLayoutMgr::IsShowPaneNav() {
    if (Edition(17) || CConfigPlenvoINI::GetInstance()->ReadIniInt(626) == 0) return 0;
    return IsShowPTZ() || IsShowColor() || IsShowVoipDlg() || IsShowDevStatus() ? 1 : 0;
}

int CLayoutMgr::IsShowDevStatus() {
    if (Edition(5)) return 1;
    return m_functions.At(CF::kDevStatus) && !Shielded(500) ? 1 : 0;
}

int CLayoutMgr::IsShowPTZ() { return m_functions.At(CF::kPTZ) && Privilege(626) ? 1 : 0; }

int CLayoutMgr::IsShowColor() { return m_functions.At(CF::kColor) && !Shielded(502) ? 1 : 0; }

int CLayoutMgr::IsShowVoipDlg() {
    if (Edition(17) || Edition(3)) return 0;
    return IsShowTalkback() || IsShowAudioMonitor() || IsShowBroadcast() || IsShowCallStatus() ? 1 : 0;
}

int CLayoutMgr::IsShowTalkback() { return m_functions.At(CF::kTalkback) && Privilege(623) ? 1 : 0; }

int CLayoutMgr::IsShowAudioMonitor() { return m_functions.At(CF::kAudioMonitor) && Privilege(624) ? 1 : 0; }

int CLayoutMgr::IsShowBroadcast() {
    if (Edition(3) || Edition(27)) return 0;
    return m_functions.At(CF::kBroadcast) && Privilege(623) ? 1 : 0;
}

int CLayoutMgr::IsShowCallStatus() { return Edition(11); }

int CLayoutMgr::IsMDVRDevValid() { return m_functions.At(CF::kMDVR); }
int CLayoutMgr::IsDVSDevValid() { return Edition(17) ? 0 : m_functions.At(CF::kDVS); }
int CLayoutMgr::IsMoblieDevValid() { return Edition(17) ? 0 : m_functions.At(CF::kMobile); }
int CLayoutMgr::IsWifiSvrValid() { return Edition(17) ? 0 : m_functions.At(CF::kWifiSvr); }

int CLayoutMgr::IsShowAlarmShield() { return Edition(16) ? 0 : Privilege(662); }

int CLayoutMgr::IsShowMapButton() {
    if (Edition(27)) return 0;
    return IsShowRealMap() || IsShowMultiPicture() ? 1 : 0;
}

int CLayoutMgr::IsShowMultiPicture() { return Edition(3) && !Shielded(508) ? 1 : 0; }

int CLayoutMgr::IsEnableChildUser() { return m_functions.Has(CF::kFeatureBits, CF::kChildUser); }
int CLayoutMgr::IsEnableCheckPost() { return m_functions.Has(CF::kFeatureBits, CF::kCheckPost); }

int CLayoutMgr::IsEnableGSensor() {
    if (CMgrAppInfo::GetInstance()->IsTestIP()) return 1;
    return m_functions.Has(CF::kFeatureBits, CF::kGSensor);
}

int CLayoutMgr::IsEnableSafety() { return m_functions.Has(CF::kFeatureBits, CF::kActiveSafety); }

int CLayoutMgr::SafetyFunction(uint8_t mask, int privilege) {
    if (IsTRASKELCustom()) return 0;
    if (CMgrAppInfo::GetInstance()->IsVersionExDriverNew() && !m_functions.Has(CF::kFeatureBits, mask)) return 0;
    return Privilege(privilege);
}

int CLayoutMgr::IsEnableSafetyBoard() { return SafetyFunction(CF::kSafetyBoard, 16); }
int CLayoutMgr::IsEnableSafetyMonitor() { return SafetyFunction(CF::kSafetyMonitor, 18); }
int CLayoutMgr::IsEnableSmartCloudScreen() { return SafetyFunction(CF::kSmartCloudScreen, 19); }

int CLayoutMgr::IsFtpUploadFunction() { return m_functions.Has(CF::kFeatureBits, CF::kFtpUpload); }
int CLayoutMgr::IsDriverImageReportFunction() { return m_functions.Has(CF::kReportBits, CF::kDriverImageReport); }
int CLayoutMgr::IsEnableSafetyRisk() { return m_functions.Has(CF::kReportBits, CF::kSafetyRisk); }
int CLayoutMgr::IsEnableAiEnableMode() { return m_functions.Has(CF::kReportBits, CF::kAiEnableMode); }
int CLayoutMgr::IsEnableOBDHtml() { return m_functions.Has(CF::kReportBits, CF::kOBDPage); }

int IsSupportSafety() {
    if (IsSupportSvrPeople()) return 0;
    if (!CLayoutMgr::GetInstance()->IsEnableSafety()) return 0;
    int known = g_safetyMonitorEnable.load(std::memory_order_acquire);
    if (known != INT_MIN) return known;
    const int read = CConfigPlenvoINI::GetInstance()->ReadIniInt(1200);
    // The first answer stays, also when two threads read at once.
    if (!g_safetyMonitorEnable.compare_exchange_strong(known, read, std::memory_order_acq_rel)) return known;
    return read;
}

int IsSupportSafetyBoard() { return IsSupportSafety() && CLayoutMgr::GetInstance()->IsEnableSafetyBoard() ? 1 : 0; }
int IsSupportSafetyMonitor() {
    return IsSupportSafety() && CLayoutMgr::GetInstance()->IsEnableSafetyMonitor() ? 1 : 0;
}
int IsSupportSmartCloudScreen() {
    return IsSupportSafety() && CLayoutMgr::GetInstance()->IsEnableSmartCloudScreen() ? 1 : 0;
}

void TestForgetSupportSafety() { g_safetyMonitorEnable.store(INT_MIN, std::memory_order_release); }
