/*
 * Holds a counted reference on one vehicle and passes calls on to it; with no vehicle, the plain
 * getters give zero, null, an empty text or a zeroed record, and the setters do nothing. Single
 * devices are handed out as CDevFunc through TakeDevice, which picks them and wraps them inside
 * the vehicle's device-list lock, while the list getters fill arrays for the caller. Three lookups
 * by numeric code (text, number, device) are switches whose cases come from included tables. The
 * text searches run on the text lookup and the two parameter checks on the number lookup, so a new
 * table row is at once open to them.
 */
#include "Client/brenlow/model/objects/VehicleFunc.h"

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

namespace vehiclefunc {

// Every test below runs inside the vehicle's device-list lock.
template <class Pred>
int AnyDevice(CVehicleBase* v, Pred pred) {
    return v->FindFirst(pred) ? 1 : 0;
}

// The pointer comes back after FindFirst has let the lock go and carries no reference, so a caller
// that keeps the device has to hold the device-list lock around this call, as TakeDevice does.
template <class Pred>
CDevBase* FirstDevice(CVehicleBase* v, Pred pred) {
    return v->FindFirst(pred);
}

// The first device with ability 0 decides alone, since the search stops there whatever its byte
// is. Two such devices with bytes 2 and 1 give 0; with bytes 1 and 2 they give 1. A vehicle
// without such a device gives 0.
int VideoDeviceByteB1(CVehicleBase* v) {
    int result = 0;
    v->FindFirst([&result](CDevBase* d) {
        if (!d->IsAbility0()) return false;
        result = d->GetDeviceClient()->cDevByteB == 1 ? 1 : 0;
        return true;
    });
    return result;
}

// arg names a device only when it is one of the vehicle's own (compared by
// address under the lock); 0 names the main device; anything else gives
// an empty text and is never dereferenced.
CString ShowNameByOwnDev(CVehicleBase* v, long arg) {
    if (arg == 0) return v->GetShowNameByDev(nullptr);
    const CDevBase* want = reinterpret_cast<const CDevBase*>(static_cast<intptr_t>(arg));
    CString out;
    // The name is built inside the predicate, while the lock still keeps the matched device in the
    // list. The lock is recursive, so the name code may search the same list again.
    v->FindFirst([&](CDevBase* d) {
        if (d != want) return false;
        out = v->GetShowNameByDev(d);
        return true;
    });
    return out;
}

CString WithLinesOperation(CVehicleFunc* h, CVehicleBase* v, long arg) {
    if (arg == 0) return v->GetLinesOperation();
    // The arg is itself a text code here, narrowed to int. The nested lookup passes 0 as its own
    // arg, so a code that leads back to this function with that arg ends at the test above instead
    // of recursing on.
    CString out = h->GetDevStr(static_cast<int>(arg), 0);
    AddStringStatus(out, v->GetLinesOperation(), u" ");
    return out;
}

}  // namespace vehiclefunc

namespace {
// Static storage, so the GPS getters of a handle without a vehicle can return a pointer into it
// that stays valid; const, because all handles share it.
const _tagGPSVehicleLongGps kZeroRecord = {};

// Filters a copy of the list, so the lock is not held during the tests or the allocation. The
// count is set first, which lets a null out ask for the number alone. The caller's pointer is
// written only once the array is full and otherwise keeps its old value, so it should start as
// null. The entries are raw pointers without references.
template <class Pred>
void DeviceArray(CVehicleBase* v, CDevBase*** out, int& count, Pred pred) {
    const CVehicleBase::DevList all = v ? v->CopyDevList() : CVehicleBase::DevList();
    CVehicleBase::DevList list;
    for (CDevBase* d : all)
        if (d && pred(d)) list.push_back(d);
    count = static_cast<int>(list.size());
    if (count <= 0 || !out) return;
    CDevBase** array = BrenlowAllocArray<CDevBase*>(list.size());
    if (!array) return;
    for (size_t i = 0; i < list.size(); ++i) array[i] = list[i];
    *out = array;
}
}  // namespace

CVehicleFunc& CVehicleFunc::operator=(CVehicleBase* vehicle) {
    // The new reference is taken before the old one is given up. If the handle is assigned the
    // vehicle it already holds as last owner, the count goes 1, 2, 1; the other order would reach
    // 0 and destroy the vehicle still in use.
    if (vehicle) vehicle->AddRef();
    ReleaseData();
    m_vehi = vehicle;
    return *this;
}

CVehicleFunc& CVehicleFunc::operator=(const CVehicleFunc& other) { return *this = other.m_vehi; }

// At a count of 0 the factory destroys at once.
void CVehicleFunc::Destroy(CVehicleBase* vehicle) { CFactory::GetInstance()->DeleteVehicleObject(vehicle); }

template <class Choose>
CDevFunc CVehicleFunc::TakeDevice(Choose choose) {
    if (!m_vehi) return CDevFunc();
    CAutoSpinLock hold(&m_vehi->m_devLock);
    // The returned CDevFunc is constructed before the lock object is destroyed, so no ClearDevice
    // can slip in between choosing the device and taking it. The searches in choose lock again,
    // which works because the lock is recursive.
    return CDevFunc(choose());
}

int CVehicleFunc::GetConstsStatus(int& status, int& days) {
    return m_vehi ? m_vehi->GetConstsStatus(status, days) : 0;
}

// VEHI_CALL contains the return and evaluates expr only when there is a vehicle. VEHI_DO is a bare
// if, so use it only as a whole statement: an else written after it would bind to the hidden if.
#define VEHI_CALL(expr, none) return m_vehi ? m_vehi->expr : none
#define VEHI_DO(expr) \
    if (m_vehi) m_vehi->expr

int CVehicleFunc::GetID() { VEHI_CALL(GetID(), 0); }
_tagGPSDevInfoClient* CVehicleFunc::GetDevInfoClient() { VEHI_CALL(GetDevInfoClient(), nullptr); }
// Converts the server's record into a local client record, which may go out of scope afterwards
// because the vehicle copies every field and recomputes its fee state.
void CVehicleFunc::SetDevInfo(const _tagGPSDevInfo* info) {
    if (!m_vehi || !info) return;
    _tagGPSDevInfoClient client;
    ConvertDevInfo(info, &client);
    m_vehi->SetDevInfoClient(&client);
}
void CVehicleFunc::SetDevInfoClient(const _tagGPSDevInfoClient* info) { VEHI_DO(SetDevInfoClient(info)); }
void CVehicleFunc::SetOnline(int online) { VEHI_DO(SetOnline(online)); }
char* CVehicleFunc::GetVehiIDNO() { VEHI_CALL(GetVehicleIDNOForChar(), nullptr); }
char* CVehicleFunc::GetVehicleIDNOForChar() { VEHI_CALL(GetVehicleIDNOForChar(), nullptr); }
void CVehicleFunc::SetGroup(int groupId) { VEHI_DO(SetGroup(groupId)); }
int CVehicleFunc::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    VEHI_CALL(UpdateVehiRunning(state, checkTime), 0);
}
_GPSVehicleState* CVehicleFunc::GetVehiRunning() { VEHI_CALL(GetVehiRunning(), nullptr); }
// Without a vehicle this points into the shared zero record, whereas GetVehiRunning gives null in
// that case.
const _tagGPSVehicleGps* CVehicleFunc::GetVehiGps() { return &GetVehiLongGps()->Gps; }
const _tagGPSVehicleGpsNew* CVehicleFunc::GetVehiGpsNew() { return GetVehiLongGps(); }
const _tagGPSVehicleLongGps* CVehicleFunc::GetVehiLongGps() {
    return m_vehi ? m_vehi->GetVehiLongGps() : &kZeroRecord;
}
int CVehicleFunc::GetVehiMapRunning(_GPSVehicleState* out) { VEHI_CALL(GetVehiMapRunning(out), 0); }
_tagGPSTime CVehicleFunc::GetVehiTime() { VEHI_CALL(GetVehiTime(), _tagGPSTime{}); }
void CVehicleFunc::SetUpdateVehiRunning(int unused) { VEHI_DO(SetUpdateVehiRunning(unused)); }
_GPSVehicleState* CVehicleFunc::GetVehiInitialStatus() { VEHI_CALL(GetVehiInitialStatus(), nullptr); }
void CVehicleFunc::SetAlarm(int alarm) { VEHI_DO(SetAlarm(alarm)); }
void CVehicleFunc::SetGPSAddress(const CString& address) { VEHI_DO(SetGPSAddress(address)); }
void CVehicleFunc::SetGPSCity(const CString& city) { VEHI_DO(SetGPSCity(city)); }
void CVehicleFunc::SetParseAddressState(int state) { VEHI_DO(SetParseAddressState(state)); }
void CVehicleFunc::SetParseAddressSuc(int ok) { VEHI_DO(SetParseAddressSuc(ok)); }
void CVehicleFunc::SetParseAddressGps(int lng, int lat) { VEHI_DO(SetParseAddressGps(lng, lat)); }
int CVehicleFunc::IsParseAddressGpsSame(int lng, int lat) { VEHI_CALL(IsParseAddressGpsSame(lng, lat), 0); }
int CVehicleFunc::IsDiskAlarm(CString& text) { VEHI_CALL(IsDiskAlarm(text), 0); }
int CVehicleFunc::IsNoRecord(CString& text) { VEHI_CALL(IsNoRecord(text), 0); }
int CVehicleFunc::GetLostInfo(_tagGPSTime& time, int& seconds) { VEHI_CALL(GetLostInfo(time, seconds), 0); }
int CVehicleFunc::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) {
    VEHI_CALL(GetLostInfoEx(time, seconds, minutes), 0);
}
void CVehicleFunc::SetEleDeclaration(const CString& text) { VEHI_DO(SetEleDeclaration(text)); }
void CVehicleFunc::SetEleDeclarationAnsi(const char* text, int more) { VEHI_DO(SetEleDeclarationAnsi(text, more)); }
void CVehicleFunc::SetCompressDataAnsi(const char* text, int more) { VEHI_DO(SetCompressDataAnsi(text, more)); }
void CVehicleFunc::SetDriverNameEx(const CString& text) { VEHI_DO(SetDriverNameEx(text)); }
void CVehicleFunc::SetDriverID(const CString& text) { VEHI_DO(SetDriverID(text)); }
void CVehicleFunc::SetLicense(const CString& text) { VEHI_DO(SetLicense(text)); }
void CVehicleFunc::SetOrgName(const CString& text) { VEHI_DO(SetOrgName(text)); }
void CVehicleFunc::SetDriverPhone(const CString& text) { VEHI_DO(SetDriverPhone(text)); }

_tagGPSVehicleStateExDataAlarm CVehicleFunc::GetGPSVehicleStateExData() {
    _tagGPSVehicleStateExDataAlarm data;
    if (m_vehi) m_vehi->GetGPSVehicleStateExData(&data);
    return data;
}
void CVehicleFunc::SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data) {
    VEHI_DO(SetGPSVehicleStateExData(&data));
}
// Without a vehicle nothing happens, so the creator's reference on dev is not taken over and stays
// with the caller.
void CVehicleFunc::AddDevice(CDevBase* dev) { VEHI_DO(AddDevice(dev)); }
void CVehicleFunc::ClearDevice() { VEHI_DO(ClearDevice()); }

void CVehicleFunc::GetDevList(CDevBase*** out, int& count) {
    DeviceArray(m_vehi, out, count, [](CDevBase*) { return true; });
}
void CVehicleFunc::GetDevTTS(CDevBase*** out, int& count) {
    DeviceArray(m_vehi, out, count, [](CDevBase* d) { return d->IsAbility3(); });
}

// A null list entry keeps its slot here, so index i matches position i of the list. For a list of
// A, null, B the count is 3, while GetDevList drops the null and reports 2.
void CVehicleFunc::GetAllDevIDNO(_tagGPSDeviceIDNO** out, int& count) {
    const CVehicleBase::DevList list = m_vehi ? m_vehi->CopyDevList() : CVehicleBase::DevList();
    count = static_cast<int>(list.size());
    if (count <= 0 || !out) return;
    _tagGPSDeviceIDNO* array = BrenlowAllocArray<_tagGPSDeviceIDNO>(list.size());
    if (!array) return;
    for (size_t i = 0; i < list.size(); ++i) array[i].Set(list[i] ? list[i]->GetDevIDNOForChar() : nullptr);
    *out = array;
}

CDevFunc CVehicleFunc::GetDevice(const char* devIdno) {
    // TakeDevice tests m_vehi before it runs the lambda, so the lambda may dereference it
    // unchecked.
    return TakeDevice([&] { return m_vehi->FindDeviceByIDNO(devIdno); });
}
char* CVehicleFunc::GetMainDevIDNO() { VEHI_CALL(GetMainDevIDNO(), nullptr); }
int CVehicleFunc::IsEnableGPS(const _GPSVehicleState&) { return 0; }
void CVehicleFunc::SetVehiState(int state) { VEHI_DO(SetVehiState(state)); }
void CVehicleFunc::SetIOStatusAlarm(int alarm) { VEHI_DO(SetIOStatusAlarm(alarm)); }
CDevFunc CVehicleFunc::GetOtherInTwoDev(CDevBase* dev) {
    return TakeDevice([&] { return m_vehi->GetOtherInTwoDev(dev); });
}
int CVehicleFunc::IsExistMoudleChn(unsigned n) { VEHI_CALL(IsExistMoudleChn(n), 0); }
int CVehicleFunc::IsExistMoudleIOIn(unsigned n) { VEHI_CALL(IsExistMoudleIOIn(n), 0); }
int CVehicleFunc::IsExistMoudleIOOut(unsigned n) { VEHI_CALL(IsExistMoudleIOOut(n), 0); }
int CVehicleFunc::IsEnableOpenVedio(int& reason) { VEHI_CALL(IsEnableOpenVedio(reason), 0); }
int CVehicleFunc::IsChannelStatus(int ch) { VEHI_CALL(IsChannelStatus(ch), 0); }
int CVehicleFunc::IsChannelPTZStatus(int ch) { VEHI_CALL(IsChannelPTZStatus(ch), 0); }
void CVehicleFunc::FormatCostsStatus(CString& out) { VEHI_DO(FormatCostsStatus(out)); }
CString CVehicleFunc::GetLinesOperation() { VEHI_CALL(GetLinesOperation(), CString()); }
void CVehicleFunc::SetMonthOnlineStatus(int status) { VEHI_DO(SetMonthOnlineStatus(status)); }
void CVehicleFunc::SetVehicleLongStr(int index, const char* utf8) { VEHI_DO(SetVehicleLongStr(index, utf8)); }
int CVehicleFunc::GetInstallFlag() { VEHI_CALL(GetInstallFlag(), 0); }
void CVehicleFunc::SetInstallFlag(int flag) { VEHI_DO(SetInstallFlag(flag)); }
void CVehicleFunc::SetVehicleType(int type) { VEHI_DO(SetVehicleType(type)); }
int CVehicleFunc::GetVehicleType() { VEHI_CALL(GetVehicleType(), 0); }
_tagGPSTime CVehicleFunc::GetSwipeTime() { VEHI_CALL(GetSwipeTime(), _tagGPSTime{}); }
void CVehicleFunc::SetSwipeTime(_tagGPSTime time) { VEHI_DO(SetSwipeTime(time)); }

// The vehicle stores the byte and recomputes its fee state first, so the registry's statistics are
// updated with the new state already in place.
void CVehicleFunc::SetUseStatus(int status) {
    if (!m_vehi) return;
    m_vehi->SetUseStatus(status);
    registrylookup::UpdateUseStatusStatistics(m_vehi);
}

#undef VEHI_CALL
#undef VEHI_DO

// --- searches over the codes ---------------------------------------------

int CVehicleFunc::IsExistStr(const WCHAR* text, int code, long arg) {
    if (!text || !*text) return 1;
    return GetDevStr(code, arg).Find(text) >= 0 ? 1 : 0;
}

// Only the field's text is lowered, so the caller must pass text already in lower case: "abc" is
// found in "xABC", but "ABC" never is.
int CVehicleFunc::IsExistLowerStr(const WCHAR* text, int code, long arg) {
    if (!text || !*text) return 1;
    return GetDevStr(code, arg).MakeLower().Find(text) >= 0 ? 1 : 0;
}

// The mirror case: text must already be in upper case, and "abc" is never found.
int CVehicleFunc::IsExistUpperStr(const WCHAR* text, int code, long arg) {
    if (!text || !*text) return 1;
    return GetDevStr(code, arg).MakeUpper().Find(text) >= 0 ? 1 : 0;
}

// Entries of 0 are skipped as unused places. Codes 5, 0, 7 with values 3 for 5 and 0 for 7 give 1
// because of the last. An unknown code reads as 0 and so counts as a zero, as does every nonzero
// code when there is no vehicle.
int CVehicleFunc::CheckMutliParamExistZero(const int* codes, int count) {
    if (!codes) return 0;
    for (int i = 0; i < count; ++i)
        if (codes[i] != 0 && GetDevInt(codes[i]) == 0) return 1;
    return 0;
}

// Not the opposite of the check above: values 3 and 0 make both return 1. Without a vehicle this
// one gives 0.
int CVehicleFunc::CheckMutliParamExistNonZero(const int* codes, int count) {
    if (!codes) return 0;
    for (int i = 0; i < count; ++i)
        if (codes[i] != 0 && GetDevInt(codes[i]) != 0) return 1;
    return 0;
}

// --- the code tables ------------------------------------------------------

CString CVehicleFunc::GetDevStr(int code, long arg) {
    CVehicleBase* v = m_vehi;
    if (!v) return CString();
    switch (code) {
// Each table row becomes a case that returns, so only the chosen row's expression is evaluated and
// a code listed twice does not compile. Rows can use v, arg and this, so renaming those breaks the
// tables.
#define VEH_STR(c, expr) \
    case c:              \
        return expr;
#include "Client/brenlow/model/objects/VehicleFuncStr.inc"
#undef VEH_STR
    default:
        return CString();
    }
}

// A result of 0 can be the real value, an unknown code or a missing vehicle; callers can't tell
// these apart.
int CVehicleFunc::GetDevInt(int code) {
    CVehicleBase* v = m_vehi;
    if (!v) return 0;
    switch (code) {
#define VEH_INT(c, expr) \
    case c:              \
        return static_cast<int>(expr);
#include "Client/brenlow/model/objects/VehicleFuncInt.inc"
#undef VEH_INT
    default:
        return 0;
    }
}

CDevFunc CVehicleFunc::GetDevInfo(int code, long arg) {
    CVehicleBase* v = m_vehi;
    if (!v) return CDevFunc();
    switch (code) {
// The row's expression is wrapped in a lambda so that it runs inside TakeDevice, under the
// device-list lock, and not before the call.
#define VEH_INFO(c, expr) \
    case c:               \
        return TakeDevice([&] { return expr; });
#include "Client/brenlow/model/objects/VehicleFuncInfo.inc"
#undef VEH_INFO
    default:
        return CDevFunc();
    }
}
