/*
 * Forwards calls from a counted handle to the device it holds. Assignment trades one reference for
 * another, while most other methods test the held pointer and either pass the call on or return a
 * neutral value. The GPS getters meet in one method that substitutes a shared zero record, so
 * their callers get a readable pointer even from an empty handle. The two property getters build
 * their switch cases from included tables, whose expressions work on the held device.
 */
#include "Client/brenlow/model/objects/DevFunc.h"

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

namespace devfunc {
// Reads the time from a private copy of the state, so the text is built from one record even if a
// new one arrives meanwhile. The device must not be null, as nothing here tests it.
CString StoredTimeText(CDevBase* d) {
    _GPSVehicleState st;
    d->CopyVehiRunning(&st);
    return FormatGpsTime(st.GetGps().Time);
}
// Gives 0 for the values 0, 2 and 3 and 1 for the rest, so 1 and 4 both give 1. The value is taken
// as unsigned, so a negative char counts as a large number and gives 1. The device must not be
// null.
int ExtProtocolNot023(CDevBase* d) {
    const uint8_t v = d->GetDeviceClient()->cExtProtocol;
    return v != 0 && v != 2 && v != 3 ? 1 : 0;
}
}  // namespace devfunc

namespace {
// What an empty handle hands out for a record: all zero, never written.
const _tagGPSVehicleLongGps kZeroRecord = {};
}  // namespace

// ReleaseData clears m_dev and may destroy the old device, so m_dev is set only afterwards.
// Assigning the device already held, at a count of 1, takes the count to 2 and back to 1;
// releasing first would destroy it. Null simply empties the handle.
CDevFunc& CDevFunc::operator=(CDevBase* dev) {
    if (dev) dev->AddRef();
    ReleaseData();
    m_dev = dev;
    return *this;
}

// Passing the raw pointer selects the other overload, so this does not call itself, and the two
// handles then hold a reference each.
CDevFunc& CDevFunc::operator=(const CDevFunc& other) { return *this = other.m_dev; }

// At a count of 0 the factory destroys at once.
void CDevFunc::Destroy(CDevBase* dev) { CFactory::GetInstance()->DeleteDeviceObject(dev); }

bool CDevFunc::IsExistMoudleChn(unsigned n) { return m_dev && m_dev->IsExistMoudleChn(n); }
bool CDevFunc::IsExistMoudleIOIn(unsigned n) { return m_dev && m_dev->IsExistMoudleIOIn(n); }
bool CDevFunc::IsExistMoudleIOOut(unsigned n) { return m_dev && m_dev->IsExistMoudleIOOut(n); }
bool CDevFunc::IsExistMoudleOilExpand100() { return m_dev && m_dev->IsExistMoudleOilExpand100(); }

int CDevFunc::GetID() { return m_dev ? m_dev->GetID() : 0; }
char* CDevFunc::GetDevIDNOForChar() { return m_dev ? m_dev->GetDevIDNOForChar() : nullptr; }
char* CDevFunc::GetIDNOForChar() { return GetDevIDNOForChar(); }
// The cast keeps the 32 bits of the address: an ip with its top bit set arrives as a negative int,
// and -1 becomes 4294967295.
void CDevFunc::SetIPPort(int ip, int port) {
    if (m_dev) m_dev->SetIPPort(static_cast<unsigned>(ip), port);
}
int CDevFunc::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    return m_dev ? m_dev->UpdateVehiRunning(state, checkTime) : 0;
}
// The handle adds no reference for the returned pointer, so keep a handle to the device for as
// long as the pointer is used.
_GPSVehicleState* CDevFunc::GetVehiRunning() { return m_dev ? m_dev->GetVehiRunning() : nullptr; }
void CDevFunc::SetUpdateVehiRunning(int unused) {
    if (m_dev) m_dev->SetUpdateVehiRunning(unused);
}
_GPSVehicleState* CDevFunc::GetVehiInitialStatus() { return m_dev ? m_dev->GetVehiInitialStatus() : nullptr; }
int CDevFunc::IsDiskAlarm(CString& text) { return m_dev ? m_dev->IsDiskAlarm(text) : 0; }
int CDevFunc::GetLostInfo(_tagGPSTime& time, int& seconds) { return m_dev ? m_dev->GetLostInfo(time, seconds) : 0; }
int CDevFunc::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) {
    return m_dev ? m_dev->GetLostInfoEx(time, seconds, minutes) : 0;
}
int CDevFunc::GetConstsStatus() { return m_dev ? m_dev->GetConstsStatus() : 0; }
void CDevFunc::SetAlarm(int alarm) {
    if (m_dev) m_dev->SetAlarm(alarm);
}
void CDevFunc::SetFactoryType(char type) {
    if (m_dev) m_dev->SetFactoryType(type);
}
void CDevFunc::SetFactoryDevType(char type) {
    if (m_dev) m_dev->SetFactoryDevType(type);
}
void CDevFunc::SetProtocol(int protocol) {
    if (m_dev) m_dev->SetProtocol(protocol);
}
// Only the low byte survives the narrowing to char, so 256 arrives as 0. The login type and
// protocol version setters narrow in the same way.
void CDevFunc::SetExtendedProtocol(int v) {
    if (m_dev) m_dev->SetExtendedProtocol(static_cast<char>(v));
}
void CDevFunc::SetLoginType(int v) {
    if (m_dev) m_dev->SetLoginType(static_cast<char>(v));
}
void CDevFunc::SetProtocolVersion(int v) {
    if (m_dev) m_dev->SetProtocolVersion(static_cast<char>(v));
}
void CDevFunc::SetPTZStatus(int type, int bit) {
    if (m_dev) m_dev->SetPTZStatus(type, bit);
}
int CDevFunc::GetPTZStatus(int type, int bit) { return m_dev ? m_dev->GetPTZStatus(type, bit) : 0; }

// The converted record is a local that ends with this call, so the device must not keep its
// address. A null info leaves the device's present record in place.
void CDevFunc::SetDevRelationInfo(const _tagGPSVehiDevRelation* info) {
    if (!m_dev || !info) return;
    _tagGPSDeviceClient client;
    ConvertDevRelation(info, &client);
    m_dev->SetDeviceClient(&client);
}
void CDevFunc::SetDeviceClient(const _tagGPSDeviceClient* client) {
    if (m_dev) m_dev->SetDeviceClient(client);
}
// Returns the client form, not the server form that SetDevRelationInfo takes.
_tagGPSDeviceClient* CDevFunc::GetDevRelationInfo() { return m_dev ? m_dev->GetDeviceClient() : nullptr; }
void CDevFunc::SetDevVehicleHandle(CVehicleBase* vehicle) {
    if (m_dev) m_dev->SetDevVehicleHandle(vehicle);
}
CVehicleBase* CDevFunc::GetDevVehicleHandle() { return m_dev ? m_dev->GetDevVehicleHandle() : nullptr; }
void CDevFunc::SetDiskType(char type) {
    if (m_dev) m_dev->SetDiskType(type);
}
void CDevFunc::SetFlowStatus(int status) {
    if (m_dev) m_dev->SetFlowStatus(status);
}
int CDevFunc::IsEnableOpenVedio(int& reason) { return m_dev ? m_dev->IsEnableOpenVedio(reason) : 0; }
int CDevFunc::GetRealChn(int ch) { return m_dev ? m_dev->GetRealChn(ch) : 0; }
int CDevFunc::IsChannelStatus(int ch) { return m_dev ? m_dev->IsChannelStatus(ch) : 0; }
int CDevFunc::IsChannelPTZStatus(int ch) { return m_dev ? m_dev->IsChannelPTZStatus(ch) : 0; }

void CDevFunc::SetOnline(int online) {
    if (!m_dev) return;
    // The flag goes first because the statistics call receives only the device id, not the new
    // online value.
    m_dev->SetOnline(online);
    registrylookup::UpdateOnlineStatisticsByDevID(m_dev->GetID());
}

// Needs no null test, since GetVehiLongGps returns an address for an empty handle too.
const _tagGPSVehicleGps* CDevFunc::GetVehiGps() { return &GetVehiLongGps()->Gps; }
// For a held device this points into its state and is no copy, so the contents can change under
// the reader when a new record is taken.
const _tagGPSVehicleLongGps* CDevFunc::GetVehiLongGps() {
    return m_dev ? &m_dev->GetVehiRunning()->Gps : &kZeroRecord;
}
const _tagGPSVehicleGpsNew* CDevFunc::GetVehiGpsNew() { return GetVehiLongGps(); }

CString CDevFunc::GetDevStr(int code, long arg) {
    CDevBase* d = m_dev;
    if (!d) return CString();
    switch (code) {
// Each DEV_STR line of the included table becomes one case. Its expression may use d, which is not
// null at this point, and arg. A code listed twice fails to compile as a duplicate case.
#define DEV_STR(c, expr) \
    case c:              \
        return expr;
#include "Client/brenlow/model/objects/DevFuncStr.inc"
#undef DEV_STR
    default:
        return CString();
    }
}

int CDevFunc::GetDevInt(int code) {
    CDevBase* d = m_dev;
    if (!d) return 0;
    switch (code) {
// The cast lets one table mix chars, flags and wider numbers, but a value beyond the range of int
// does not survive it.
#define DEV_INT(c, expr) \
    case c:              \
        return static_cast<int>(expr);
#include "Client/brenlow/model/objects/DevFuncInt.inc"
#undef DEV_INT
    default:
        return 0;
    }
}
