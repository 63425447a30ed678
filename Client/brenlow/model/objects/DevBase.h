// One terminal mounted in a vehicle: what the server said about it (its
// client record and the three number sets of its lists), its newest record
// with the fee state, its online, alarm and PTZ flags, and its address. It
// answers the questions the status decoder, the tree, the plug-ins and the
// host ask of one device.
//
// Made only by CFactory::CreateDeviceObject, with one reference; reached as
// a raw pointer from the registry or through a CDevFunc handle. The device
// has no lock: its writers are the host's thread and the routing thread,
// which holds the owning vehicle's device-list lock. Its stored record is
// read whole through CopyVehiRunning (see CDevStatus). It does no I/O and
// starts no thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <set>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevStatus.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "base/RefCount.h"
#include "platform/cstring.h"
#include "platform/object.h"

class CVehicleBase;

// Always 1: this client is built with dispatch support.
BRENLOW_API int IsSupportDispatch();

class BRENLOW_API CDevBase : public CObject, public CRefCount {
    DECLARE_DYNAMIC(CDevBase);

public:
    CDevBase();
    ~CDevBase() override;
    CDevBase(const CDevBase&) = delete;
    CDevBase& operator=(const CDevBase&) = delete;

    virtual CString GetVehiShowName();
    virtual CString GetDevIDNO();
    virtual char* GetDevIDNOForChar();
    virtual int GetID();
    virtual int GetChnCount();
    virtual CString GetChnName(int i);
    virtual CString GetRelationText1();
    virtual int GetDevType();
    virtual int GetDevIntA();
    virtual CString GetIOInName(int i);
    virtual int GetIOInCount();
    virtual int GetIOCount();
    virtual CString GetIOName(int i);
    virtual CString GetSensorName(int i);
    virtual CString GetExtStr1();
    virtual CString GetExtStr2();
    virtual CString GetExtStr3();
    virtual CString GetExtStr4();
    virtual CString GetExtStr5();
    virtual CString GetExtStr6();
    virtual int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    virtual _GPSVehicleState* GetVehiRunning();
    virtual int IsUpdateVehiRunning();
    virtual void SetUpdateVehiRunning(int unused);
    virtual int IsVehiRunningValid();
    virtual _GPSVehicleState* GetVehiInitialStatus();
    virtual CString GetGPSAddress();
    virtual int GetOnline();
    virtual CString GetOnlineStr();
    virtual int IsGPSToday();
    virtual int IsGPSMonth();
    virtual void SetOnline(int online);
    virtual int IsDiskAlarm(CString& text);
    virtual int IsDevLost();
    virtual int GetLostInfo(_tagGPSTime& time, int& seconds);
    virtual int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes);
    virtual int GetConstsStatus();
    virtual int GetConstsStatus(int& status, int& days);
    virtual int IsConstsExpired();
    virtual void SetAlarm(int alarm);
    virtual int GetAlarm();
    virtual int GetProtocol();
    virtual int IsProtocol1();
    virtual int IsProtocol6();
    virtual char GetFactoryType();
    virtual void SetFactoryType(char type);
    virtual char GetFactoryDevType();
    virtual void SetFactoryDevType(char type);
    virtual int IsFactory1();
    virtual int IsFactory2();
    virtual int IsFactory3();
    virtual int IsFactory4();
    virtual int IsFactory5();
    virtual int IsFactory6();
    virtual int IsFactory7();
    virtual int IsFactory8();
    virtual int IsFactory9();
    virtual int IsFactory10();
    virtual int IsFactory11();
    virtual int IsFactory12();
    virtual int IsFactory13();
    virtual int IsFactory14();
    virtual int IsFactory16();
    virtual int IsFactory17();
    virtual int IsFactory18();
    virtual int IsFactory20();
    virtual int IsFactory21();
    virtual int IsFactory22();
    virtual int IsFactory24();
    virtual int IsProtocol6FactorySet();
    virtual int IsProtocol6FactoryDev3();
    virtual int IsProtocol6Factory23();
    virtual int IsFactoryGroupB();
    virtual int IsPeopleKind5();
    virtual int IsFactoryGroupC();
    virtual void SetProtocol(int protocol);
    virtual char* GetIDNOForChar();
    virtual bool IsMainDevice();
    virtual bool IsAbility0();
    virtual bool IsAbility5();
    virtual bool IsAbility6();
    virtual bool IsAbility8();
    virtual bool IsAbility3();
    virtual bool IsAbility1();
    virtual bool IsAbility2();
    virtual bool IsAbility4();
    virtual bool IsAbility7();
    virtual bool IsAbility15();
    virtual bool IsExistMoudleChn(unsigned n);
    virtual bool IsExistMoudleIOIn(unsigned n);
    virtual bool IsExistMoudleIOOut(unsigned n);
    virtual bool IsAbility9();
    virtual bool IsAbility10();
    virtual bool IsExistMoudleOilExpand100();

    // The record with its length: one whose form bits claim more than len
    // bytes is refused (0, nothing stored). The library's callers use this.
    int UpdateVehiRunning(const void* state, size_t len, int checkTime);
    // A whole copy of the stored record, safe against a running state
    // taken on another thread.
    void CopyVehiRunning(_GPSVehicleState* out) const { m_status.CopyVehiRunning(out); }
    CDevStatus& GetStatus() { return m_status; }
    const CDevStatus& GetStatus() const { return m_status; }
    // IsAbility0's answer, without the virtual call for a device of a kind
    // the factory made (their IsAbility0 is this class's): routing asks it
    // of a two-device vehicle's device with every state.
    bool IsAbility0Direct() { return m_baseAbility0 ? VideoAbility() : IsAbility0(); }

    // Copies every field of the client record and rebuilds the three
    // number sets from its lists. Null does nothing.
    void SetDeviceClient(const _tagGPSDeviceClient* client);
    _tagGPSDeviceClient* GetDeviceClient() { return &m_client; }
    const _tagGPSDeviceClient* GetDeviceClient() const { return &m_client; }

    void SetIPPort(unsigned ip, int port);
    CString GetIP() const { return m_ip; }
    int GetPort() const { return m_port; }
    void SetPTZStatus(int type, int bit);
    int GetPTZStatus(int type, int bit) const;
    void SetDiskType(char type) { m_client.cDiskType = static_cast<uint8_t>(type); }
    void SetLoginType(char type) { m_client.cLoginType = static_cast<uint8_t>(type); }
    void SetProtocolVersion(char v) { m_client.cProtocolVersion = static_cast<uint8_t>(v); }
    void SetExtendedProtocol(char v) { m_client.cExtProtocol = static_cast<uint8_t>(v); }
    int GetExtendedProtocol() const { return m_client.cExtProtocol; }
    void SetFlowStatus(int status) { m_flowStatus.store(status, std::memory_order_relaxed); }
    int GetFlowStatus() const { return m_flowStatus.load(std::memory_order_relaxed); }
    void SetDevVehicleHandle(CVehicleBase* vehicle) { m_vehicle = vehicle; }
    CVehicleBase* GetDevVehicleHandle() const { return m_vehicle; }
    int IsChannelStatus(int ch);
    int IsChannelPTZStatus(int ch);
    int GetRealChn(int ch);
    int IsEnableOpenVedio(int& reason);
    int IsDvsDevice();
    int IsMobileDevice();
    int IsMDVRDevice();
    int IsDevType4();
    int IsDevType10Or11();
    int IsStatusBit9Or11();
    int MatchStatusFilter(int flags, int mask);
    CString GetDevTypeText();
    uint32_t GetPTZMaskA() const { return m_ptzA.load(std::memory_order_relaxed); }
    uint32_t GetPTZMaskB() const { return m_ptzB.load(std::memory_order_relaxed); }
    const std::set<int>& GetChnSet() const { return m_chn; }
    const std::set<int>& GetIOInSet() const { return m_ioIn; }
    const std::set<int>& GetIOOutSet() const { return m_ioOut; }

protected:
    // The vehicle's text for this device, or empty while no registry holds
    // its vehicle.
    CString VehicleChnName(int i);
    CString VehicleIOInName(int i);
    CString VehicleSensorName(int i);
    // The language-text forms used without a vehicle's name.
    static CString SensorNameFallback(int i);
    bool Ability(int row);
    // Online, or the stored record's date is this month's (and today's).
    int IsRecordOfThisMonth(bool sameDay);
    bool IsFactory(int type);

private:
    friend class CFactory;
    // This class's IsAbility0: on V7 servers capability bit 0, else always.
    bool VideoAbility() const {
        return !CStaticObject<CSvrVer>::m_Instance.IsSvrVerV7() || (static_cast<uint32_t>(m_client.nCapability) & 1u) != 0;
    }

    std::atomic<int> m_alarm{0};
    std::atomic<uint32_t> m_ptzA{0};
    std::atomic<uint32_t> m_ptzB{0};
    CDevStatus m_status;
    CString m_ip;
    int m_port = 0;
    bool m_baseAbility0 = false;  // set by the factory, before the device is shared
    _tagGPSDeviceClient m_client;
    std::set<int> m_chn;
    std::set<int> m_ioIn;
    std::set<int> m_ioOut;
    std::atomic<int> m_flowStatus{0};
    CVehicleBase* m_vehicle = nullptr;
};

// The ordinary device.
class BRENLOW_API CDevMDVR : public CDevBase {
    DECLARE_DYNAMIC(CDevMDVR);

public:
    CDevMDVR();
    ~CDevMDVR() override;
};

// The DVS kind (device type 3): IO and sensor names of its own form.
class BRENLOW_API CDevDvs : public CDevBase {
    DECLARE_DYNAMIC(CDevDvs);

public:
    CDevDvs();
    ~CDevDvs() override;
    CString GetIOName(int i) override;
    CString GetSensorName(int i) override;

private:
    [[maybe_unused]] uint8_t m_reserved[16] = {};
};

namespace devbase {
// Distinct numbers of a "1,2,3" list: each non-empty piece by its leading
// digits (0 when it has none).
std::set<int> ParseNumberList(const CString& list);
}  // namespace devbase
