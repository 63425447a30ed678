// The value handle through which the host and the plug-ins use a device.
// It holds one reference for as long as it lives, forwards every call, and
// answers 0, null or an empty text when it is empty. No lock: references
// change by interlocked operations, so handles to one device may be copied
// and destroyed on different threads.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/records/DevRecords.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "platform/cstring.h"

class BRENLOW_API CDevFunc {
public:
    // Inline, with the release: every lookup hands one out.
    CDevFunc(CDevBase* dev = nullptr) : m_dev(dev) {
        if (dev) dev->AddRef();
    }
    CDevFunc(const CDevFunc& other) : CDevFunc(other.m_dev) {}
    virtual ~CDevFunc() { ReleaseData(); }
    // The new device gains its reference before the held one is released,
    // so assigning the held device again is safe.
    CDevFunc& operator=(CDevBase* dev);
    CDevFunc& operator=(const CDevFunc& other);

    virtual bool IsExistMoudleChn(unsigned n);
    virtual bool IsExistMoudleIOIn(unsigned n);
    virtual bool IsExistMoudleIOOut(unsigned n);
    virtual bool IsExistMoudleOilExpand100();

    void ReleaseData() {
        CDevBase* d = m_dev;
        if (!d) return;
        m_dev = nullptr;
        if (!d->ReleaseKeeps()) Destroy(d);
    }
    CDevBase* GetData() const { return m_dev; }
    int IsValid() const { return m_dev ? 1 : 0; }

    int GetID();
    char* GetDevIDNOForChar();
    char* GetIDNOForChar();
    void SetIPPort(int ip, int port);
    int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    _GPSVehicleState* GetVehiRunning();
    void SetUpdateVehiRunning(int unused);
    _GPSVehicleState* GetVehiInitialStatus();
    int IsDiskAlarm(CString& text);
    int GetLostInfo(_tagGPSTime& time, int& seconds);
    int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes);
    int GetConstsStatus();
    void SetAlarm(int alarm);
    void SetFactoryType(char type);
    void SetFactoryDevType(char type);
    void SetProtocol(int protocol);
    void SetExtendedProtocol(int v);
    void SetLoginType(int v);
    void SetProtocolVersion(int v);
    void SetPTZStatus(int type, int bit);
    int GetPTZStatus(int type, int bit);
    // The server's relation record, converted, then as SetDeviceClient.
    void SetDevRelationInfo(const _tagGPSVehiDevRelation* info);
    void SetDeviceClient(const _tagGPSDeviceClient* client);
    _tagGPSDeviceClient* GetDevRelationInfo();
    void SetDevVehicleHandle(CVehicleBase* vehicle);
    CVehicleBase* GetDevVehicleHandle();
    void SetDiskType(char type);
    void SetFlowStatus(int status);
    int IsEnableOpenVedio(int& reason);
    int GetRealChn(int ch);
    int IsChannelStatus(int ch);
    int IsChannelPTZStatus(int ch);
    // The device's online flag, then the registry's online statistics of
    // its vehicle.
    void SetOnline(int online);
    // The GPS record of the stored state; a zeroed record for an empty
    // handle.
    const _tagGPSVehicleGps* GetVehiGps();
    const _tagGPSVehicleLongGps* GetVehiLongGps();
    const _tagGPSVehicleGpsNew* GetVehiGpsNew();
    // Properties by code; an unknown code or an empty handle gives an
    // empty text or 0.
    CString GetDevStr(int code, long arg);
    int GetDevInt(int code);

private:
    // The last reference gone: the factory frees the device.
    static void Destroy(CDevBase* dev);

    CDevBase* m_dev = nullptr;
};
