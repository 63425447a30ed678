// One vehicle: its server record in client form, its own newest running
// state and fee state, the devices mounted in it (usually one, sometimes a
// video recorder and a locator), and what the host learns about it later.
// Most questions are answered from the main device (the first flagged
// main, else the first) or from the first device that has a capability.
//
// Made only by CFactory::CreateVehicleObject; reached through CVehicleFunc
// or as a raw pointer from the registry. The device-list lock guards the
// list during searches, routing, AddDevice, ClearDevice and list copies;
// searches return raw pointers and take no reference. Routing holds the
// device-list lock while it calls into the device and the registry, so the
// lock order is: a vehicle's device-list lock, then the registry's
// statistics and device-index locks. The vehicle's own record is guarded by
// the device-list lock too, so routing takes one lock for the vehicle and
// one for the device's record. The client record (m_info) has a lock of its
// own, innermost of all: a merge copies a new record over it while other
// threads read its texts, so every field is copied in or out under it, and
// nothing else is locked or called while it is held (group and company
// names read the group id, let go, then ask the registry). Texts and
// numbers outside the list and the record have no lock; counters the
// routing thread writes are atomics. No I/O, no thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevStatus.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/records/DevRecords.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "base/MutexLock.h"
#include "base/RefCount.h"
#include "base/SpinLock.h"
#include "platform/cstring.h"
#include "platform/object.h"

class BRENLOW_API CVehicleBase : public CObject, public CRefCount {
    DECLARE_DYNAMIC(CVehicleBase);

public:
    typedef std::vector<CDevBase*> DevList;

    CVehicleBase();
    // Clears the device list as ClearDevice does.
    ~CVehicleBase() override;
    CVehicleBase(const CVehicleBase&) = delete;
    CVehicleBase& operator=(const CVehicleBase&) = delete;
    // Vehicles come from a pool of huge pages (VehicleAlloc.cpp): a lookup's
    // reference on one of 100,000 vehicles misses the cache, not the TLB.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // Any device / the main device.
    virtual int GetOnline();
    virtual int IsGPSToday();
    virtual void SetOnline(int online);
    virtual CString GetMainDevIDNOStr();
    virtual char* GetVehicleIDNOForChar();
    virtual int GetID();
    virtual int GetChnCount();
    virtual CString GetRelationText1();
    virtual int GetDevType();
    virtual int GetReservedInt();
    virtual int GetVehiByteA();
    virtual int GetLoginType();
    virtual int GetGroup();
    virtual void SetGroup(int groupId);
    virtual int GetProtocol();
    virtual char GetFactoryType();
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
    virtual int IsProtocol6FactorySet();
    // Routes a state to the device with its IDNO (see the .cpp).
    virtual int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    // The combined state: the record of the device whose position counts,
    // or the vehicle's own.
    virtual _GPSVehicleState* GetVehiRunning();
    virtual _tagGPSVehicleGps* GetVehiGps();
    virtual _tagGPSVehicleGpsNew* GetVehiGpsNew();
    virtual _tagGPSVehicleLongGps* GetVehiLongGps();
    virtual int GetVehiMapRunning(_GPSVehicleState* out);
    virtual _tagGPSTime GetVehiTime();
    virtual CString GetVehiTimeStr();
    virtual int IsVehiTimeValid();
    virtual int IsUpdateVehiRunning();
    virtual void SetUpdateVehiRunning(int unused);
    virtual int IsVehiRunningValid();
    virtual _GPSVehicleState* GetVehiInitialStatus();
    virtual void SetAlarm(int alarm);
    virtual int GetAlarm();
    virtual int IsDevLost();
    virtual int IsAllDevLost();
    virtual int GetLostInfo(_tagGPSTime& time, int& seconds);
    virtual int GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes);
    virtual int GetConstsStatus();
    virtual int GetConstsStatus(int& status, int& days);
    virtual int IsConstsExpired();
    // Replaces the list by a copy; no count changes.
    virtual void SetDevList(const DevList& list);
    virtual int IsExistVideoDevice();
    virtual int IsExistChn();
    virtual int IsExistAbility6();
    virtual int IsExistAbility8();
    virtual int IsExistAbility3();
    virtual int IsExistAbility1();
    virtual int IsExistAbility2();
    virtual int IsExistAbility4();
    virtual int IsExistAbility7();
    // 1 when the vehicle has at least n devices.
    virtual int IsExistMoudleChn(unsigned n);
    virtual int IsExistMoudleIOIn(unsigned n);
    virtual int IsExistMoudleIOOut(unsigned n);
    virtual int IsExistAbility9();
    virtual int IsExistAbility10();
    virtual int IsExistMoudleOilExpand100();
    virtual CDevBase* GetAbility0Dev();
    virtual CDevBase* GetAbility5Dev();
    virtual CDevBase* GetAbility6Dev();
    virtual CDevBase* GetAbility8Dev();
    virtual CDevBase* GetAbility3Dev();
    virtual CDevBase* GetAbility1Dev();
    virtual CDevBase* GetAbility2Dev();
    virtual CDevBase* GetAbility4Dev();
    virtual CDevBase* GetAbility7Dev();
    virtual CDevBase* GetAbility9Dev();
    virtual CDevBase* GetAbility10Dev();
    virtual CDevBase* GetOilExpand100Dev();
    virtual int IsEnableOpenVedio(int& reason);

    // Texts and questions of the vehicle (VehicleTexts.cpp).
    virtual CString GetOnlineStr();
    virtual CString GetStatusStr();
    virtual CString GetShowName();
    virtual CString GetVehiName();
    // Channel name i below the channel count (and 16); else its fallback.
    virtual CString GetChnName(unsigned i);
    virtual CString GetExtStr1();
    virtual CString GetIOInName(unsigned i);
    virtual int GetIOInCount();
    // Sensor name i below the sensor count (and 6); else its fallback.
    virtual CString GetSensorName(unsigned i);
    virtual CString GetVehiText6();
    virtual CString GetVehiText7();
    virtual void SetGPSAddress(const CString& address);
    virtual void SetGPSCity(const CString& city);
    virtual CString GetGPSAddress();
    virtual CString GetGPSCity();
    virtual int GetParseAddressState();
    virtual void SetParseAddressState(int state);
    virtual void SetParseAddressSuc(int ok);
    virtual int IsDiskAlarm(CString& text);
    virtual int IsNoRecord(CString& text);
    virtual CString GetVehiText1();
    virtual CString GetVehiText2();
    virtual CString GetVehiText3();
    virtual CString GetVehiText4();
    virtual CString GetExtStr2();
    virtual CString GetEleDeclaration();
    virtual void SetEleDeclaration(const CString& text);
    virtual void SetEleDeclarationAnsi(const char* text, int more);
    virtual CString GetDriverName();
    virtual CString GetDriverID();
    virtual CString GetLicense();
    virtual CString GetOrgName();
    virtual void SetDriverNameEx(const CString& text);
    virtual void SetDriverID(const CString& text);
    virtual void SetLicense(const CString& text);
    virtual void SetOrgName(const CString& text);
    virtual void GetGPSVehicleStateExData(_tagGPSVehicleStateExDataAlarm* out);
    virtual void SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm* in);
    virtual CString GetColorStr();
    virtual CString GetShowNameColor();
    // Asks the cache for the lines a tree fill reads (name, channels, locks,
    // device list, state): a fill does this a few vehicles ahead. Reads nothing.
    void PrefetchFillReads() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&m_infoLock);
        __builtin_prefetch(&m_info.strVehiName);
        __builtin_prefetch(&m_info.cChnCount);
        __builtin_prefetch(&m_id);
        __builtin_prefetch(&m_devLock);
        __builtin_prefetch(&m_devices);
        __builtin_prefetch(&m_vehiState);
    }
    // Its second step, once those lines are in: the device array and the
    // name's text, their pointers read under their locks. Reads nothing else.
    void PrefetchFillPointers() {
        {
            CAutoSpinLock hold(&m_devLock);
            if (!m_devices.empty()) __builtin_prefetch(m_devices.data());
        }
        std::lock_guard<std::mutex> hold(m_infoLock);
        __builtin_prefetch(m_info.strVehiName.GetString());
    }
    virtual CString GetShowNameDevs();
    virtual CString GetShowNameByDev(CDevBase* dev);

    // The routing form with the record's length: a buffer shorter than its
    // form bits claim is refused by the vehicle's status and by the device.
    int UpdateVehiRunning(const void* state, size_t len, int checkTime);
    // A whole copy of the combined state, safe against routing on another
    // thread.
    void CopyVehiRunning(_GPSVehicleState* out);

    // Device choices and searches (raw pointers, no reference).
    CDevBase* FindMainDevice();
    CDevBase* FindVideoDevice();
    CDevBase* FindNonVideoDevice();
    CDevBase* FindNonVideoDeviceOrFirst();
    // The first device whose channel set holds ch + 1.
    CDevBase* FindChnDevice(int ch);
    CDevBase* FindIOInDevice(int n);
    CDevBase* FindIOOutDevice(int n);
    CDevBase* FindDeviceByID(int id);
    // Byte-exact.
    CDevBase* FindDeviceByIDNO(const char* idno);
    // Counted from 1.
    CDevBase* FindDeviceByIndex(int n);
    CDevBase* FindProtocol6Device();
    CDevBase* FindNonProtocol6Device();
    CDevBase* GetOtherInTwoDev(const CDevBase* dev);
    int GetDevCount();
    int IsSameVideoCapability();
    int GetMainDevID();
    char* GetMainDevIDNO();
    CString GetDevIDNOList();
    int IsChannelStatus(int ch);
    int IsChannelPTZStatus(int ch);

    // The list and its references: AddDevice takes over one reference (the
    // creator's), ClearDevice gives up two per device.
    void AddDevice(CDevBase* dev);
    void ClearDevice();
    // A copy of the list taken under the lock (no references taken).
    DevList CopyDevList();
    // Is dev one of this vehicle's devices (compared by address)?
    bool HoldsDevice(const CDevBase* dev);
    // Only a cache hint towards the device-list lock and the list, for
    // sweeps that fetch the vehicles ahead of the one they work on.
    void PrefetchDevList() const {
        __builtin_prefetch(&m_devLock, 1);
        __builtin_prefetch(&m_devices);
    }

    // Copies every field of the client record, then recomputes the fee
    // state. Null does nothing.
    void SetDevInfoClient(const _tagGPSDevInfoClient* info);
    // The same from another vehicle's record, read under that vehicle's
    // record lock.
    void SetDevInfoClientFrom(CVehicleBase* src);
    // The record itself, for the host; the library's own readers copy
    // fields under the record lock instead.
    _tagGPSDevInfoClient* GetDevInfoClient() { return &m_info; }
    // The vehicle IDNO (the record's UTF-8 field), copied under the lock.
    std::string CopyVehiIDNO() const;
    CDevStatus& GetStatus() { return m_status; }

    void CopyVehicleState(const CVehicleBase* src);
    int IsDiskAlarmTimeUp();

    int GetUseStatus() { return InfoField(m_info.cUseStatus); }
    // Stores the byte and recomputes the fee state.
    void SetUseStatus(int status);
    CString GetUseStatusStr();
    void FormatCostsStatus(CString& out);
    int IsServiceExpired();
    CString GetCompanyName();
    CString GetGroupName();
    CString GetSpeedDirectionStr();
    int MatchStatusFilter(int flags, int mask);
    CString GetPeopleName() { return InfoField(m_info.strPeopleName); }
    CString GetLinesOperation() { return InfoField(m_info.strLinesOperation); }
    CString GetCompressData() { return m_compressData; }
    CString GetDriverPhone() { return m_driverPhone; }
    void SetDriverPhone(const CString& phone) { m_driverPhone = phone; }
    void SetCompressDataAnsi(const char* text, int more);
    void SetVehicleLongStr(int index, const char* utf8);
    int GetInstallFlag() { return InfoField(m_info.nInstallFlag); }
    void SetInstallFlag(int flag) {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_info.nInstallFlag = flag;
    }
    // Pair 0 to 4, its first (second 0) or second text, when its flag bit
    // is set.
    CString GetInstallText(int pair, int second);
    CString GetInstallTextList(int second);
    void SetVehicleType(int type) { m_vehicleType = type; }
    int GetVehicleType() { return m_vehicleType; }
    void SetMonthOnlineStatus(int status) { m_monthOnlineStatus = status; }
    int IsMonthOnline();
    void SetSwipeTime(_tagGPSTime time) { m_swipeTime = time; }
    _tagGPSTime GetSwipeTime() { return m_swipeTime; }
    CString FormatSwipeTime();
    CString FormatSwipeDuration();
    int GetSensorCount() { return InfoField(m_info.cSensorCount); }
    int GetShortA() { return InfoField(m_info.sShortA); }
    CString GetSensorUnit(int i);
    CString FormatTemperature(int i, int tenths);
    int GetRecorderSpeed();
    int IsPeopleSpeedFlag();
    int IsPeopleKind4Or5();
    int IsPeopleKind5();
    CString GetDriverNameStr();
    CString GetDriverNameStrEx();
    CString GetVehiTextPair();
    void SetVehiState(int state) { m_vehiState.store(state, std::memory_order_relaxed); }
    int GetVehiState() { return m_vehiState.load(std::memory_order_relaxed); }
    // Plain loads of the device lock's word, the id and the state word
    // (atomics: no lock, no race), for a walk that brings a batch's lines in
    // at once.
    uintptr_t TouchFillWords() const {
        return m_devLock.PeekOwner() + static_cast<uintptr_t>(m_id.load(std::memory_order_relaxed)) +
               static_cast<uintptr_t>(m_vehiState.load(std::memory_order_relaxed));
    }
    void SetIOStatusAlarm(int alarm) { m_ioStatusAlarm = alarm; }
    int GetIOStatusAlarm() { return m_ioStatusAlarm; }
    void SetParseAddressGps(int lng, int lat) {
        m_parseLng = lng;
        m_parseLat = lat;
    }
    int IsParseAddressGpsSame(int lng, int lat) { return m_parseLng == lng && m_parseLat == lat ? 1 : 0; }
    int GetParseFailures() { return m_parseFailures; }
    DWORD GetDiskTimerStart() const { return m_diskTimerStart.load(std::memory_order_relaxed); }
    int GetDiskTimerCount() const { return m_diskTimerCount.load(std::memory_order_relaxed); }
    // The registry calls this before it works out the vehicle's first
    // status mask (never undone). Only such a vehicle can have a mask entry
    // to reclassify, so routing asks the registry for no other vehicle:
    // a state routed before the registry's locked read of the record is
    // seen by that read, one routed after it sees this flag.
    void SetClassifiedByRegistry() { m_classified.store(true, std::memory_order_release); }

    // The first device, in list order under the lock, for which pred holds.
    template <class Pred>
    CDevBase* FindFirst(Pred pred);

protected:
    friend class CVehicleFunc;  // takes its device references under the lock
    // Routing of a state whose length is checked (isLong: 176 bytes, else
    // 104); both UpdateVehiRunning forms end here.
    int RouteChecked(const uint8_t* state, bool isLong, int checkTime);
    // The device whose record the combined state shows; null for the
    // vehicle's own. Under the device-list lock.
    CDevBase* SelectRunningDevice();
    // The stale rule of a stored address or city text: emptied once lookups
    // have failed for 60000 ms.
    bool StaleTextExpired();
    // Both declaration-like texts are assembled the same way.
    void AssembleAnsi(const char* text, int more, CString& target);
    // The two devices' online texts "%s(%s),%s(%s)" (first the online one).
    CString TwoDeviceOnlineText(int onlineTextId);
    // One field of the client record, copied under its lock.
    template <class T>
    T InfoField(const T& field) const {
        std::lock_guard<std::mutex> hold(m_infoLock);
        return field;
    }
    // Runs f on the record under its lock; f only copies fields.
    template <class F>
    void ReadInfo(F f) const {
        std::lock_guard<std::mutex> hold(m_infoLock);
        f(m_info);
    }
    // m_infoLock held: takes the record and recomputes the fee state.
    void StoreInfoLocked(const _tagGPSDevInfoClient& info);
    // The sensor's type below the count (and 6); -1 past that.
    int SensorType(int i) const;

    std::atomic<int> m_alarm{0};
    // Innermost lock of the model, over m_info only (see the top).
    mutable std::mutex m_infoLock;
    _tagGPSDevInfoClient m_info;
    // The id apart from the record: routing threads ask for it while a merge
    // copies a new record over m_info (the id itself stays the same).
    std::atomic<int> m_id{0};
    CString m_address;
    CString m_city;
    int m_parseAddressState = 0;
    int m_parseFailures = 0;
    int m_parseLng = 0;
    int m_parseLat = 0;
    DWORD m_addressStaleTick = 0;
    CDevStatus m_status;
    // Held for searches, list changes and one routed state: short holds on
    // the path of every state, so a spin that yields (recursive: searches
    // run inside other locked calls).
    CRecursiveSpinLock m_devLock;
    DevList m_devices;
    std::atomic<int> m_vehiState{2};
    int m_declarationMore = 0;
    std::string m_declarationBuffer;  // narrow text being assembled
    CString m_declaration;
    CString m_compressData;
    CString m_driverName;
    CString m_driverID;
    CString m_license;
    CString m_orgName;
    CString m_driverPhone;
    _tagGPSVehicleStateExDataAlarm m_stateEx;
    _tagGPSTime m_swipeTime = {};
    int m_ioStatusAlarm = 0;
    std::atomic<DWORD> m_diskTimerStart{0};
    std::atomic<int> m_diskTimerCount{0};
    std::atomic<bool> m_classified{false};
    int m_monthOnlineStatus = -1;
    int m_reserved = 0;
    int m_vehicleType = 0;
};

template <class Pred>
CDevBase* CVehicleBase::FindFirst(Pred pred) {
    CAutoSpinLock hold(&m_devLock);
    for (CDevBase* d : m_devices)
        if (d && pred(d)) return d;
    return nullptr;
}
