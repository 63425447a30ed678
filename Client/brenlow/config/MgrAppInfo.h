// The current login and the server's application information, and what the
// rest of the library asks about the server from them.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class CComboBox;

// The server's application information, 324 bytes as the server sends them;
// the bytes not read here are carried unchanged.
struct _tagGPSAppInfo {
    static constexpr size_t kSize = 324;
    static constexpr size_t kWebPort = 4;          // signed 32-bit, little-endian
    static constexpr size_t kServerAddress = 8;    // zero-terminated, local code page
    static constexpr size_t kServerAddressEnd = 296;
    static constexpr size_t kVersionLevel = 296;   // signed 8-bit
    static constexpr size_t kFeatureLevel = 297;   // signed 8-bit
    static constexpr size_t kHttps = 316;          // signed 8-bit

    uint8_t raw[kSize];

    int32_t WebPort() const {
        return static_cast<int32_t>(uint32_t(raw[kWebPort]) | uint32_t(raw[kWebPort + 1]) << 8 |
                                    uint32_t(raw[kWebPort + 2]) << 16 | uint32_t(raw[kWebPort + 3]) << 24);
    }
    void SetWebPort(int32_t port) {
        const uint32_t u = static_cast<uint32_t>(port);
        for (size_t i = 0; i < 4; ++i) raw[kWebPort + i] = static_cast<uint8_t>(u >> (8 * i));
    }
    // Up to the first zero, never past byte 295.
    std::string_view ServerAddress() const {
        const char* p = reinterpret_cast<const char*>(raw + kServerAddress);
        size_t n = 0;
        while (n < kServerAddressEnd - kServerAddress && p[n]) ++n;
        return std::string_view(p, n);
    }
    int8_t VersionLevel() const { return static_cast<int8_t>(raw[kVersionLevel]); }
    void SetVersionLevel(int8_t v) { raw[kVersionLevel] = static_cast<uint8_t>(v); }
    int8_t FeatureLevel() const { return static_cast<int8_t>(raw[kFeatureLevel]); }
    void SetFeatureLevel(int8_t v) { raw[kFeatureLevel] = static_cast<uint8_t>(v); }
    int8_t Https() const { return static_cast<int8_t>(raw[kHttps]); }
    void SetHttps(int8_t v) { raw[kHttps] = static_cast<uint8_t>(v); }
};
static_assert(sizeof(_tagGPSAppInfo) == 324, "_tagGPSAppInfo is 324 bytes");

class BRENLOW_API CMgrAppInfo : public CStaticObject<CMgrAppInfo> {
public:
    CMgrAppInfo();

    void SetLoginInfo(const WCHAR* connectAddress, uint16_t port, const WCHAR* company, const WCHAR* user,
                      const WCHAR* password, const WCHAR* displayAddress);
    CString GetDirSvrIP(int connect);
    uint16_t GetDirSvrPort();
    CString GetLoginCmp();
    CString GetLoginUsr();
    CString GetLoginPwd();
    void SetAppInfo(const _tagGPSAppInfo& info);
    _tagGPSAppInfo GetAppInfo();
    int GetWebPort();
    int GetWebHttps();
    // Into a buffer of 260 characters, cut to fit.
    void GetWebUrl(WCHAR* buffer);
    CString GetWebUrl();
    int IsAdmin();

    int IsVersionOld();
    int IsVersionOldUtf();
    int IsVersionExOld();
    int IsVersionExTTS1024();
    int IsVersionExServerLoadMap();
    int IsVersionExMapLableUtf8();
    int IsVersionExTTSUtf8();
    int IsVersionExTrans2048();
    int IsVersionExMutliPlayback();
    int IsVersionExOtherParam();
    int IsVersionExMarkerStr();
    int IsVersionEx808Upgrade();
    int IsVersionExVehicleDownStr();
    int IsVersionExAlarmStr();
    int IsVersionExDriverNew();

    CString FalseIP2TrueIP(const WCHAR* text);
    CString TrueIP2False(const WCHAR* text);
    void FillCombobox(CComboBox& box);
    int IsTestIP();

    // Tests only: back to the load-time state, "Deploy.ini" re-read from
    // appFolder (ending in '/'; null: the application path), the IsTestIP
    // answer forgotten.
    FLEET_HIDDEN void TestReload(const WCHAR* appFolder);

protected:
    void InitIPMapping();

private:
    // The deployment's lists, from "Deploy.ini" in the application folder.
    struct FLEET_HIDDEN Deployment {
        std::vector<std::pair<CString, CString>> mapping;  // display, real
        std::vector<std::pair<CString, CString>> aliases;  // name, test server
        CString testNetPrefix;
    };
    FLEET_HIDDEN void Load(const WCHAR* appFolder);
    FLEET_HIDDEN int8_t VersionLevel();
    FLEET_HIDDEN int8_t FeatureLevel();
    FLEET_HIDDEN int FeatureAtLeast(int level);
    FLEET_HIDDEN CString TestNetAddress(const WCHAR* text, int lowest);

    // Login and application information are set on the host's thread and read
    // from the managers' threads: one lock keeps the texts whole.
    std::mutex m_lock;
    CString m_connectAddress;
    CString m_displayAddress;
    uint16_t m_port = 0;
    CString m_company;
    CString m_user;
    CString m_password;  // memory only, for GetLoginPwd
    _tagGPSAppInfo m_appInfo{};
    std::map<CString, CString> m_mapping;  // display -> real
    Deployment m_deploy;
    int m_admin = 0;
    std::atomic<int> m_testIP{-1};  // -1 until settled
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CMgrAppInfo);
