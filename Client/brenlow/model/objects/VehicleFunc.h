// The value handle through which the host and the plug-ins use a vehicle:
// one reference for as long as it lives (the rule of CDevFunc), every call
// forwarded, and 0, null or an empty text when it is empty. No lock of its
// own: the vehicle's device-list lock guards the list copies, and device
// handles it hands out take their reference under that lock.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/VehicleBase.h"

class BRENLOW_API CVehicleFunc {
public:
    // Inline, with the release: every lookup hands one out.
    CVehicleFunc(CVehicleBase* vehicle = nullptr) : m_vehi(vehicle) {
        if (vehicle) vehicle->AddRef();
    }
    CVehicleFunc(const CVehicleFunc& other) : CVehicleFunc(other.m_vehi) {}
    ~CVehicleFunc() { ReleaseData(); }
    CVehicleFunc& operator=(CVehicleBase* vehicle);
    CVehicleFunc& operator=(const CVehicleFunc& other);

    // Both values from the vehicle; untouched for an empty handle.
    virtual int GetConstsStatus(int& status, int& days);

    void ReleaseData() {
        CVehicleBase* v = m_vehi;
        if (!v) return;
        m_vehi = nullptr;
        if (!v->ReleaseKeeps()) Destroy(v);
    }
    CVehicleBase* GetData() const { return m_vehi; }
    int IsValid() const { return m_vehi ? 1 : 0; }

    int GetID();
    _tagGPSDevInfoClient* GetDevInfoClient();
    // The server's vehicle record, converted, then as SetDevInfoClient.
    void SetDevInfo(const _tagGPSDevInfo* info);
    void SetDevInfoClient(const _tagGPSDevInfoClient* info);
    void SetOnline(int online);
    char* GetVehiIDNO();
    char* GetVehicleIDNOForChar();
    void SetGroup(int groupId);
    int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    _GPSVehicleState* GetVehiRunning();
    const _tagGPSVehicleGps* GetVehiGps();
    const _tagGPSVehicleGpsNew* GetVehiGpsNew();
    const _tagGPSVehicleLongGps* GetVehiLongGps();
    int GetVehiMapRunning(_GPSVehicleState* out);
    _tagGPSTime GetVehiTime();
    void SetUpdateVehiRunning(int unused);
    _GPSVehicleState* GetVehiInitialStatus();
    void SetAlarm(int alarm);
    void SetGPSAddress(const CString& address);
    void SetGPSCity(const CString& city);
    void SetParseAddressState(int state);
    void SetParseAddressSuc(int ok);
    void SetParseAddressGps(int lng, int lat);
    int IsParseAddressGpsSame(int lng, int lat);
    int IsDiskAlarm(CString& text);
    int IsNoRecord(CString& text);
    int GetLostInfo(_tagGPSTime& time, int& seconds);
    int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes);
    void SetEleDeclaration(const CString& text);
    void SetEleDeclarationAnsi(const char* text, int more);
    void SetCompressDataAnsi(const char* text, int more);
    void SetDriverNameEx(const CString& text);
    void SetDriverID(const CString& text);
    void SetLicense(const CString& text);
    void SetOrgName(const CString& text);
    void SetDriverPhone(const CString& text);
    _tagGPSVehicleStateExDataAlarm GetGPSVehicleStateExData();
    void SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data);
    void AddDevice(CDevBase* dev);
    void ClearDevice();
    // count is always written; the array (from BrenlowAllocArray, freed
    // with BRENLOW_Release) only for a count above 0 and a given out. No
    // references are taken.
    void GetDevList(CDevBase*** out, int& count);
    void GetDevTTS(CDevBase*** out, int& count);
    void GetAllDevIDNO(_tagGPSDeviceIDNO** out, int& count);
    CDevFunc GetDevice(const char* devIdno);
    char* GetMainDevIDNO();
    int IsEnableGPS(const _GPSVehicleState& state);
    void SetVehiState(int state);
    void SetIOStatusAlarm(int alarm);
    CDevFunc GetOtherInTwoDev(CDevBase* dev);
    int IsExistMoudleChn(unsigned n);
    int IsExistMoudleIOIn(unsigned n);
    int IsExistMoudleIOOut(unsigned n);
    int IsEnableOpenVedio(int& reason);
    int IsChannelStatus(int ch);
    int IsChannelPTZStatus(int ch);
    void FormatCostsStatus(CString& out);
    CString GetLinesOperation();
    void SetMonthOnlineStatus(int status);
    void SetVehicleLongStr(int index, const char* utf8);
    int GetInstallFlag();
    void SetInstallFlag(int flag);
    void SetVehicleType(int type);
    int GetVehicleType();
    _tagGPSTime GetSwipeTime();
    void SetSwipeTime(_tagGPSTime time);
    // The vehicle's use status, then the registry's use-status statistics.
    void SetUseStatus(int status);

    // 1 for a null or empty text; else 1 when the code's text holds it.
    int IsExistStr(const WCHAR* text, int code, long arg);
    int IsExistLowerStr(const WCHAR* text, int code, long arg);
    int IsExistUpperStr(const WCHAR* text, int code, long arg);
    // 1 when a non-zero code of the array has GetDevInt 0 (respectively
    // not 0); zero codes are skipped.
    int CheckMutliParamExistZero(const int* codes, int count);
    int CheckMutliParamExistNonZero(const int* codes, int count);

    // Properties and devices by code; an unknown code or an empty handle
    // gives an empty text, 0 or an empty device handle.
    CString GetDevStr(int code, long arg);
    int GetDevInt(int code);
    CDevFunc GetDevInfo(int code, long arg);

private:
    // The last reference gone: the factory frees the vehicle.
    static void Destroy(CVehicleBase* vehicle);
    // A device handle taken under the vehicle's device-list lock.
    template <class Choose>
    CDevFunc TakeDevice(Choose choose);

    CVehicleBase* m_vehi = nullptr;
};
