// Which panes, buttons and functions the host shows: the edition, the
// account's function switches, the user's privileges and shields and a few
// settings, combined. The host calls everything on its own thread: no lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/export.h"

// The account's function switches as the host hands them over: one switch a
// byte (on when not zero), and two bytes of single-bit switches.
struct _tagClientFunction {
    static constexpr size_t kSize = 28;
    enum Byte : size_t {
        kMDVR = 0,
        kDVS = 1,
        kMobile = 2,
        kWifiSvr = 3,
        kTrack = 4,
        kRealMap = 5,
        kPTZ = 6,
        kColor = 7,
        kTalkback = 8,
        kAudioMonitor = 9,
        kBroadcast = 10,
        kReport = 11,
        kDevStatus = 13,
        kReportBits = 26,
        kFeatureBits = 27,
    };
    // Byte 26.
    static constexpr uint8_t kDriverImageReport = 0x01;
    static constexpr uint8_t kSafetyRisk = 0x02;
    static constexpr uint8_t kAiEnableMode = 0x04;
    static constexpr uint8_t kOBDPage = 0x08;
    // Byte 27.
    static constexpr uint8_t kChildUser = 0x01;
    static constexpr uint8_t kCheckPost = 0x02;
    static constexpr uint8_t kGSensor = 0x04;
    static constexpr uint8_t kActiveSafety = 0x08;
    static constexpr uint8_t kSafetyBoard = 0x10;
    static constexpr uint8_t kSafetyMonitor = 0x20;
    static constexpr uint8_t kSmartCloudScreen = 0x40;
    static constexpr uint8_t kFtpUpload = 0x80;

    uint8_t raw[kSize];

    uint8_t At(size_t byte) const { return raw[byte]; }
    int Has(size_t byte, uint8_t mask) const { return (raw[byte] & mask) != 0 ? 1 : 0; }
};
static_assert(sizeof(_tagClientFunction) == 28, "_tagClientFunction is 28 bytes");

class BRENLOW_API CLayoutMgr : public CStaticObject<CLayoutMgr> {
public:
    CLayoutMgr();
    virtual ~CLayoutMgr();

    // The layout from setting 621, the edition and the privileges.
    void Init();
    // Copies the record and runs Init; null changes nothing.
    void SetClientFunction(_tagClientFunction* functions);
    // The held record itself, not a copy.
    void GetClientFunction(_tagClientFunction** functions);
    void SetCurLayoutType(int type, int subType);
    int GetCurLayoutType();
    int GetCurLayoutSubType();

    void SetShowRealRun();
    int IsShowRealRun();
    void FullScreen();
    int IsFullScreen();
    void SetShowTrackInfo();
    int IsShowTrackInfo();
    void SetShowTrackLostAndFound();
    int IsShowTrackLostAndFound();
    void SetShowTrackValidityAnalysis();
    int IsShowTrackValidityAnalysis();
    int IsShowRealList();
    // Flips setting 626 in its file.
    void SetShowPaneNav();
    void SetCurSafetyType(int type);
    int GetCurSafetyType();
    void UnInit();

    int IsShowRealMap();
    int IsShowRealVideo();
    int IsShowTrack();
    int IsShowReport();
    int IsShowPlayback();
    int IsShowPlaybackMap();
    int IsShowTrackMap();
    int IsShowPaneNav();
    int IsShowDevStatus();
    int IsShowPTZ();
    int IsShowColor();
    int IsShowVoipDlg();
    int IsShowTalkback();
    int IsShowAudioMonitor();
    int IsShowBroadcast();
    int IsShowCallStatus();
    int IsMDVRDevValid();
    int IsDVSDevValid();
    int IsMoblieDevValid();
    int IsWifiSvrValid();
    int IsShowAlarmShield();
    int IsShowMapButton();
    int IsShowMultiPicture();
    int IsEnableChildUser();
    int IsEnableCheckPost();
    int IsEnableGSensor();
    int IsEnableSafety();
    int IsEnableSafetyBoard();
    int IsEnableSafetyMonitor();
    int IsEnableSmartCloudScreen();
    int IsFtpUploadFunction();
    int IsDriverImageReportFunction();
    int IsEnableSafetyRisk();
    int IsEnableAiEnableMode();
    int IsEnableOBDHtml();

private:
    FLEET_HIDDEN int SafetyFunction(uint8_t mask, int privilege);

    int m_layout = 3;
    int m_layoutSubType = -1;
    int m_showRealRun = 1;
    int m_showRealList = 1;
    int m_fullScreen = 0;
    int m_showTrackInfo = 1;
    int m_showTrackLostAndFound = 0;
    int m_showTrackValidityAnalysis = 0;
    _tagClientFunction m_functions;
    int m_safetyType = 0;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CLayoutMgr);

// Off on a server that serves people; else the account's active safety and
// setting 1200, read once per process.
BRENLOW_API int IsSupportSafety();
BRENLOW_API int IsSupportSafetyBoard();
BRENLOW_API int IsSupportSafetyMonitor();
BRENLOW_API int IsSupportSmartCloudScreen();

// Tests only: setting 1200 is read again at the next IsSupportSafety.
FLEET_HIDDEN void TestForgetSupportSafety();
