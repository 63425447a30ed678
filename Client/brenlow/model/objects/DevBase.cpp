/*
 * Answers questions about one device from the client record in m_client, the newest state held by
 * m_status, and settings or language texts looked up on demand. SetDeviceClient replaces the
 * record and rebuilds the channel and IO sets that the counts and IsExistMoudle tests read. State
 * enters through UpdateVehiRunning; methods here that judge it take a whole copy with
 * CopyVehiRunning first and read their fields from that. Capability tests, apart from the video
 * one, pick a bit from a table by server version. Channel, IO and sensor names ask the registry
 * first and otherwise fall back to a numbered text.
 */
#include "Client/brenlow/model/objects/DevBase.h"

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/objects/ModelCounts.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/Language.h"
#include "base/TimeHelpers.h"
#include "platform/string.h"
#include "platform/time.h"

namespace {

// Ids for Setting(). The lost time is in hours, and zero or less turns IsDevLost off; a non-zero
// network setting turns on the refusal with reason 2 in IsEnableOpenVedio.
enum : int {
    kSettingDevLostTime = 433,
    kSetting3GNetworkJudge = 653,
};

using objhelp::FromBool;
using objhelp::Setting;
using objhelp::Text;

// The capability tests: the bit a V7 server fills, and what older servers
// answer (a bit of the mask, or kAlways for 1 whatever the mask holds).
constexpr int kAlways = -1;
struct AbilityRow {
    int v7Bit;
    int olderBit;
};
// The values are row indexes into kAbilities, so both orders must change together. The number in a
// name is not its index: kAbility3 is row 4.
enum AbilityIndex : int {
    kAbility0, kAbility5, kAbility6, kAbility8, kAbility3, kAbility1, kAbility2, kAbility4,
    kAbility7, kAbility15, kAbility9, kAbility10, kOilExpand100,
};
constexpr AbilityRow kAbilities[] = {
    {0, kAlways},  // kAbility0: the device can open video
    {5, kAlways},  // kAbility5
    {6, kAlways},  // kAbility6
    {8, kAlways},  // kAbility8
    {3, 3},        // kAbility3
    {1, 1},        // kAbility1
    {2, 2},        // kAbility2
    {4, 4},        // kAbility4
    {7, 0},        // kAbility7: a fuel sensor
    {15, 15},      // kAbility15
    {9, 9},        // kAbility9
    {10, 10},      // kAbility10: a people counter
    {14, 14},      // kOilExpand100
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof kAbilities / sizeof kAbilities[0] == kOilExpand100 + 1, "one row per capability test");

// A channel outside 0 to 15 has no bit and gives false, which also keeps the shift in range. The
// channel tests negate the result, so channel 16 counts as not closed.
bool MaskBit16(uint16_t mask, int ch) { return ch >= 0 && ch < 16 && ((mask >> ch) & 1u) != 0; }

// i + 1 for the name forms, wrapping instead of overflowing.
int OneBased(int i) { return static_cast<int>(static_cast<unsigned>(i) + 1u); }

}  // namespace

int IsSupportDispatch() { return 1; }

namespace devbase {
// Empty pieces are skipped and duplicates collapse. For "1,,3" the pieces start at 0, 2 and 3; the
// middle one is empty, so the set is {1, 3}. An empty list gives an empty set.
std::set<int> ParseNumberList(const CString& list) {
    std::set<int> out;
    const std::u16string& s = list.Str();
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(u',', start);
        if (comma == std::u16string::npos) comma = s.size();
        if (comma > start) {
            const std::u16string piece = s.substr(start, comma - start);
            out.insert(Wtoi(piece.c_str()));
        }
        // For the last piece comma is the length, so start becomes length + 1 and the loop ends.
        start = comma + 1;
    }
    return out;
}
}  // namespace devbase

IMPLEMENT_DYNAMIC(CDevBase);
IMPLEMENT_DYNAMIC(CDevMDVR);
IMPLEMENT_DYNAMIC(CDevDvs);

// The counter goes up here and down in the destructor; as copying is deleted, it stays equal to
// the number of live devices.
CDevBase::CDevBase() {
    InitDeviceClient(&m_client);
    modelcounts::Add(modelcounts::kDevice, 1);
}
CDevBase::~CDevBase() { modelcounts::Add(modelcounts::kDevice, -1); }

// The registry gets the zero-based i unchanged; only the fallback texts add one.
CString CDevBase::VehicleChnName(int i) { return registrylookup::ChnName(GetID(), i); }
CString CDevBase::VehicleIOInName(int i) { return registrylookup::IOInName(GetID(), i); }
CString CDevBase::VehicleSensorName(int i) { return registrylookup::SensorName(GetID(), i); }

// Index 0 gives text 39600 followed by 1. It does not ask the registry, which lets CDevDvs use it
// directly.
CString CDevBase::SensorNameFallback(int i) {
    CString s;
    s.Format(u"%s%d", Text(39600).GetString(), OneBased(i));
    return s;
}

CString CDevBase::GetVehiShowName() { return registrylookup::ShowName(GetIDNOForChar()); }
CString CDevBase::GetDevIDNO() { return CString(AnsiToUtf16(m_client.GetDevIDNO())); }
// Hands out the record's own text, not a copy, so it does not outlive the device and changes when
// SetDeviceClient stores another record.
char* CDevBase::GetDevIDNOForChar() { return m_client.szDevIDNO; }
int CDevBase::GetID() { return m_client.nID; }
// Counts distinct numbers, not the highest one: the list "1,1,5" gives 2.
int CDevBase::GetChnCount() { return static_cast<int>(m_chn.size()); }

CString CDevBase::GetChnName(int i) {
    CString name = VehicleChnName(i);
    if (name.IsEmpty()) name.Format(u"%s%d", Text(10004).GetString(), OneBased(i));
    return name;
}

CString CDevBase::GetRelationText1() { return m_client.strTextR1; }
// In dispatch mode the record's type is ignored, so the tests for types 2, 3 and 4 that go through
// here fail and IsDevType10Or11 holds.
int CDevBase::GetDevType() { return QUORLIN_IsDispatch() == 1 ? 11 : m_client.nDevType; }
int CDevBase::GetDevIntA() { return m_client.nDevIntA; }

// The fallback has a space before the number: index 0 gives "IO_ 1", while CDevDvs::GetIOName
// gives "IO_1".
CString CDevBase::GetIOInName(int i) {
    CString name = VehicleIOInName(i);
    if (name.IsEmpty()) name.Format(u"%s %d", u"IO_", OneBased(i));
    return name;
}

int CDevBase::GetIOInCount() { return static_cast<int>(m_ioIn.size()); }
// Inputs only; the numbers in m_ioOut are not counted.
int CDevBase::GetIOCount() { return GetIOInCount(); }
CString CDevBase::GetIOName(int i) { return GetIOInName(i); }

CString CDevBase::GetSensorName(int i) {
    CString name = VehicleSensorName(i);
    if (name.IsEmpty()) name = SensorNameFallback(i);
    return name;
}

CString CDevBase::GetExtStr1() { return CString(); }
CString CDevBase::GetExtStr2() { return CString(); }
CString CDevBase::GetExtStr3() { return CString(); }
CString CDevBase::GetExtStr4() { return CString(); }
CString CDevBase::GetExtStr5() { return CString(); }
CString CDevBase::GetExtStr6() { return CString(); }

int CDevBase::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    return m_status.UpdateVehiRunning(state, checkTime);
}
int CDevBase::UpdateVehiRunning(const void* state, size_t len, int checkTime) {
    return m_status.UpdateVehiRunning(state, len, checkTime);
}
_GPSVehicleState* CDevBase::GetVehiRunning() { return m_status.GetVehiRunning(); }
int CDevBase::IsUpdateVehiRunning() { return m_status.IsUpdateVehiRunning(); }
// The argument has no effect.
void CDevBase::SetUpdateVehiRunning(int) { m_status.SetUpdateVehiRunning(); }
int CDevBase::IsVehiRunningValid() { return m_status.IsVehiRunningValid(); }
// The same stored record that GetVehiRunning returns, so it changes with later updates.
_GPSVehicleState* CDevBase::GetVehiInitialStatus() { return m_status.GetVehiRunning(); }

// Never waits for an address: when the lookup has none, the position is handed over for parsing
// and the caller gets the coordinates as text.
CString CDevBase::GetGPSAddress() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    const int lng = st.GetGps().GetLongitude(), lat = st.GetGps().GetLatitude();
    CString text;
    CGPSAddreeParseManager* geo = CGPSAddreeParseManager::GetInstance();
    if (geo->GetGPSAddressEx(lng, lat, text, 1, 0, 1)) return text;
    geo->AddGPSAddressParseEx(lng, lat, 0, 1);
    return FormatGPSToStrEx(lng, lat);
}

int CDevBase::GetOnline() { return m_client.nOnline; }
CString CDevBase::GetOnlineStr() { return Text(GetOnline() ? 20012 : 19994); }

// The year is compared too, so the same month of last year does not count. A record of 3 May read
// on 20 May of that year passes the month test but not the day test.
int CDevBase::IsRecordOfThisMonth(bool sameDay) {
    if (GetOnline()) return 1;
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    const _tagGPSTime& t = st.GetGps().Time;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FromBool(t.GetYear() == now.wYear && t.GetMonth() == now.wMonth && (!sameDay || t.GetDay() == now.wDay));
}

int CDevBase::IsGPSToday() { return IsRecordOfThisMonth(true); }
int CDevBase::IsGPSMonth() { return IsRecordOfThisMonth(false); }

void CDevBase::SetOnline(int online) { m_client.nOnline = online; }
int CDevBase::IsDiskAlarm(CString&) { return 0; }

int CDevBase::IsDevLost() {
    if (GetOnline()) return 0;
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    if (!devstatus::IsRecordValid(st)) return 0;
    const int hours = Setting(kSettingDevLostTime);
    if (hours <= 0) return 0;
    const int64_t at = GPSTimeToTime64(st.GetGps().Time);
    if (at < 0) return 0;  // fields that name no local time: never lost
    // The comparison is strict: with 24 hours, a record exactly 86400 seconds old is not lost yet.
    // Widening before the multiplication matters, since 600000 hours is 2160000000 seconds, more
    // than an int holds.
    return FromBool(Time64Now() - at > static_cast<int64_t>(hours) * 3600);
}

// The setting is in hours and GetLostInfoEx takes minutes, so 24 becomes 1440.
int CDevBase::GetLostInfo(_tagGPSTime& time, int& seconds) {
    return GetLostInfoEx(time, seconds, Setting(kSettingDevLostTime) * 60);
}

int CDevBase::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    if (!devstatus::IsRecordValid(st) || GetOnline()) return 0;
    // Written before the limit is tested, so time may be filled although the result is 0. For an
    // online device or an invalid record it stays untouched.
    time = st.GetGps().Time;
    return objhelp::LostSeconds(time, seconds, minutes);
}

int CDevBase::GetConstsStatus() { return m_status.GetConstsStatus(); }
int CDevBase::GetConstsStatus(int& status, int& days) { return m_status.GetConstsStatus(status, days); }
int CDevBase::IsConstsExpired() { return m_status.IsConstsExpired(); }
// Relaxed order keeps the value itself whole between threads, but a reader must not conclude from
// it that other fields are up to date.
void CDevBase::SetAlarm(int alarm) { m_alarm.store(alarm, std::memory_order_relaxed); }
int CDevBase::GetAlarm() { return m_alarm.load(std::memory_order_relaxed); }
int CDevBase::GetProtocol() { return m_client.cProtocol; }
int CDevBase::IsProtocol1() { return FromBool(m_client.cProtocol == 1); }
int CDevBase::IsProtocol6() { return FromBool(m_client.cProtocol == 6); }
// The field is unsigned; where char is signed, a type above 127 comes out negative here, while
// IsFactory compares the unsigned value.
char CDevBase::GetFactoryType() { return static_cast<char>(m_client.cFactoryType); }
void CDevBase::SetFactoryType(char type) { m_client.cFactoryType = static_cast<uint8_t>(type); }
char CDevBase::GetFactoryDevType() { return static_cast<char>(m_client.cFactoryDevType); }
void CDevBase::SetFactoryDevType(char type) { m_client.cFactoryDevType = static_cast<uint8_t>(type); }

// A factory number counts only under protocol 1: a protocol 6 device with type 9 is not
// IsFactory9.
bool CDevBase::IsFactory(int type) { return m_client.cProtocol == 1 && m_client.cFactoryType == type; }

#define DEV_IS_FACTORY(n) \
    int CDevBase::IsFactory##n() { return FromBool(IsFactory(n)); }
// There is no test for 15, 19 or 23. A new number needs a declaration in the header as well as a
// line here.
DEV_IS_FACTORY(1)
DEV_IS_FACTORY(2)
DEV_IS_FACTORY(3)
DEV_IS_FACTORY(4)
DEV_IS_FACTORY(5)
DEV_IS_FACTORY(6)
DEV_IS_FACTORY(7)
DEV_IS_FACTORY(8)
DEV_IS_FACTORY(9)
DEV_IS_FACTORY(10)
DEV_IS_FACTORY(11)
DEV_IS_FACTORY(12)
DEV_IS_FACTORY(13)
DEV_IS_FACTORY(14)
DEV_IS_FACTORY(16)
DEV_IS_FACTORY(17)
DEV_IS_FACTORY(18)
DEV_IS_FACTORY(20)
DEV_IS_FACTORY(21)
DEV_IS_FACTORY(22)
DEV_IS_FACTORY(24)
#undef DEV_IS_FACTORY

int CDevBase::IsProtocol6FactorySet() {
    if (m_client.cProtocol != 6) return 0;
    // Differs from the set in IsFactoryGroupC: 27 is only here, 20 and 24 are only there.
    switch (m_client.cFactoryType) {
    case 6: case 21: case 23: case 26: case 27: return 1;
    default: return 0;
    }
}
int CDevBase::IsProtocol6FactoryDev3() { return FromBool(m_client.cProtocol == 6 && m_client.cFactoryDevType == 3); }
int CDevBase::IsProtocol6Factory23() { return FromBool(m_client.cProtocol == 6 && m_client.cFactoryType == 23); }

// Protocol 6 passes with any factory type, and type 27 passes under any protocol; the other types
// need protocol 1, through IsFactory.
int CDevBase::IsFactoryGroupB() {
    return FromBool(m_client.cProtocol == 6 || IsFactory17() || IsFactory16() || IsFactory22() || IsFactory21() ||
                    IsFactory24() || IsFactory9() || m_client.cFactoryType == 27);
}

int CDevBase::IsPeopleKind5() { return registrylookup::IsPeopleKind5(GetIDNOForChar()) ? 1 : 0; }

// Protocol 1 passes at once; protocol 6 needs both the video capability and a listed factory type.
int CDevBase::IsFactoryGroupC() {
    if (m_client.cProtocol == 1) return 1;
    if (m_client.cProtocol == 6 && IsAbility0()) {
        switch (m_client.cFactoryType) {
        case 6: case 20: case 21: case 23: case 24: case 26: return 1;
        default: return 0;
        }
    }
    return 0;
}

// Only the low 8 bits are kept, so 262 would be stored as 6.
void CDevBase::SetProtocol(int protocol) { m_client.cProtocol = static_cast<uint8_t>(protocol); }
char* CDevBase::GetIDNOForChar() { return GetDevIDNOForChar(); }
bool CDevBase::IsMainDevice() { return m_client.cMainDev != 0; }

// Routing asks a two-device vehicle's device for its video capability with
// every state, so the server version is read straight from the singleton.
inline bool CDevBase::Ability(int row) {
    // The row is not range checked, so pass an AbilityIndex value. For kAbility7 a mask of 0x80
    // gives true on a V7 server, which reads bit 7, and false on an older one, which reads bit 0.
    const AbilityRow& r = kAbilities[row];
    const int bit = CStaticObject<CSvrVer>::m_Instance.IsSvrVerV7() ? r.v7Bit : r.olderBit;
    // Must come before the shift, because shifting by -1 is undefined.
    if (bit == kAlways) return true;
    return ((static_cast<uint32_t>(m_client.nCapability) >> bit) & 1u) != 0;
}

// VideoAbility does not read the table, so this stops the build when the row changes without it.
static_assert(kAbilities[kAbility0].v7Bit == 0 && kAbilities[kAbility0].olderBit == kAlways,
              "VideoAbility answers this row");
bool CDevBase::IsAbility0() { return VideoAbility(); }
bool CDevBase::IsAbility5() { return Ability(kAbility5); }
bool CDevBase::IsAbility6() { return Ability(kAbility6); }
bool CDevBase::IsAbility8() { return Ability(kAbility8); }
bool CDevBase::IsAbility3() { return Ability(kAbility3); }
bool CDevBase::IsAbility1() { return Ability(kAbility1); }
bool CDevBase::IsAbility2() { return Ability(kAbility2); }
bool CDevBase::IsAbility4() { return Ability(kAbility4); }
bool CDevBase::IsAbility7() { return Ability(kAbility7); }
bool CDevBase::IsAbility15() { return Ability(kAbility15); }
// Larger values would turn negative in the cast, so they are refused first. The number is looked
// up as the list gives it, with nothing added.
bool CDevBase::IsExistMoudleChn(unsigned n) { return n <= INT32_MAX && m_chn.count(static_cast<int>(n)) != 0; }
bool CDevBase::IsExistMoudleIOIn(unsigned n) { return n <= INT32_MAX && m_ioIn.count(static_cast<int>(n)) != 0; }
bool CDevBase::IsExistMoudleIOOut(unsigned n) { return n <= INT32_MAX && m_ioOut.count(static_cast<int>(n)) != 0; }
bool CDevBase::IsAbility9() { return Ability(kAbility9); }
bool CDevBase::IsAbility10() { return Ability(kAbility10); }
bool CDevBase::IsExistMoudleOilExpand100() { return Ability(kOilExpand100); }

void CDevBase::SetDeviceClient(const _tagGPSDeviceClient* client) {
    if (!client) return;
    // The record from GetDeviceClient may be edited in place and passed back: the copy is skipped,
    // but the sets are still rebuilt from its lists.
    if (client != &m_client) m_client = *client;
    m_chn = devbase::ParseNumberList(m_client.strChnList);
    m_ioIn = devbase::ParseNumberList(m_client.strIoInList);
    m_ioOut = devbase::ParseNumberList(m_client.strIoOutList);
}

void CDevBase::SetIPPort(unsigned ip, int port) {
    // The address is in network byte order: its bytes in memory order.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
    m_ip.Format(u"%u.%u.%u.%u", static_cast<unsigned>(b[0]), static_cast<unsigned>(b[1]),
                static_cast<unsigned>(b[2]), static_cast<unsigned>(b[3]));
    m_port = port;
}

// Types 14 and 15 set and clear a bit in mask A, 16 and 17 in mask B; others do nothing. The bit
// number wraps at 32, so 33 means bit 1. The atomic updates let simultaneous changes to different
// bits both survive.
void CDevBase::SetPTZStatus(int type, int bit) {
    const uint32_t mask = 1u << (static_cast<unsigned>(bit) & 31u);
    switch (type) {
    case 14: m_ptzA.fetch_or(mask, std::memory_order_relaxed); break;
    case 15: m_ptzA.fetch_and(~mask, std::memory_order_relaxed); break;
    case 16: m_ptzB.fetch_or(mask, std::memory_order_relaxed); break;
    case 17: m_ptzB.fetch_and(~mask, std::memory_order_relaxed); break;
    default: break;
    }
}

// Here type selects the mask, 0 for A and 1 for B, unlike the codes of SetPTZStatus: after
// SetPTZStatus(14, 3), GetPTZStatus(0, 3) gives 1.
int CDevBase::GetPTZStatus(int type, int bit) const {
    const unsigned shift = static_cast<unsigned>(bit) & 31u;
    if (type == 0) return static_cast<int>((GetPTZMaskA() >> shift) & 1u);
    if (type == 1) return static_cast<int>((GetPTZMaskB() >> shift) & 1u);
    return 0;
}

// Closed only if a V7 server set the channel's bit: a mask of 0x0005 closes channels 0 and 2.
// Older servers leave every channel open.
int CDevBase::IsChannelStatus(int ch) {
    return FromBool(!(IsSvrVerV7() && MaskBit16(m_client.usChnClosedMask, ch)));
}

int CDevBase::IsChannelPTZStatus(int ch) {
    return FromBool(!(IsSvrVerV7() && MaskBit16(m_client.usChnPtzClosedMask, ch)));
}

// Returns the channel number itself, not its position in the set, or -1 when it is negative or not
// listed.
int CDevBase::GetRealChn(int ch) { return ch >= 0 && IsExistMoudleChn(static_cast<unsigned>(ch)) ? ch : -1; }

// The reason is written only on refusal, 1 for no video capability and 2 for the network, so
// callers must test the result first.
int CDevBase::IsEnableOpenVedio(int& reason) {
    if (!IsAbility0()) {
        reason = 1;
        return 0;
    }
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    const uint32_t network = st.GetGps().GetNetworkType();
    const bool metered = network == 0 || network == 3;
    // The status bits come last because that test copies the stored record again.
    if (metered && Setting(kSetting3GNetworkJudge) != 0 && IsStatusBit9Or11()) {
        reason = 2;
        return 0;
    }
    return 1;
}

int CDevBase::IsDvsDevice() { return FromBool(GetDevType() == 3); }

int CDevBase::IsMobileDevice() {
    if (CVersionsMgr::GetInstance()->IsVersions(11)) return 1;
    return FromBool(GetDevType() == 2 && m_client.cProtocol == 2);
}

int CDevBase::IsMDVRDevice() {
    if (CVersionsMgr::GetInstance()->IsVersions(11)) return 0;
    // IsSupportDispatch gives 1 in this library, so outside version 11 the device type does not
    // change the answer.
    return FromBool((GetDevType() == 2 && m_client.cProtocol != 2) || IsSupportDispatch() == 1);
}

int CDevBase::IsDevType4() { return FromBool(GetDevType() == 4); }
int CDevBase::IsDevType10Or11() {
    const int t = GetDevType();
    return FromBool(t == 10 || t == 11);
}

int CDevBase::IsStatusBit9Or11() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    // Either bit is enough; the mask is 0xA00.
    const uint32_t s2 = st.GetGps().GetStatus2();
    return FromBool((s2 & ((1u << 9) | (1u << 11))) != 0);
}

int CDevBase::MatchStatusFilter(int flags, int mask) {
    // Flag 0x1 admits online devices and 0x10 offline ones, so 0x11 admits both. An online device
    // with flags 0x10 fails whatever the mask; otherwise the mask must share a bit with the fee
    // status.
    const int want = GetOnline() ? (flags & 0x1) : (flags & 0x10);
    return FromBool(want != 0 && IsSupportDispatch() == 1 && (mask & GetConstsStatus()) != 0);
}

CString CDevBase::GetDevTypeText() {
    const int type = GetDevType();
    // Types other than 9, 10 and 11 share this text, and the number in front tells them apart:
    // type 3 gives "(3)" and text 31001.
    int id = 31001;
    if (type == 9) id = 11017;
    else if (type == 10) id = 11018;
    else if (type == 11) id = 11019;
    CString s;
    s.Format(u"(%d)%s", type, Text(id).GetString());
    return s;
}

CDevMDVR::CDevMDVR() = default;
CDevMDVR::~CDevMDVR() = default;

CDevDvs::CDevDvs() = default;
CDevDvs::~CDevDvs() = default;

// Does not ask the registry, but GetIOInName is not overridden and still does.
CString CDevDvs::GetIOName(int i) {
    CString s;
    s.Format(u"%s_%d", u"IO", OneBased(i));
    return s;
}

// Skips the vehicle's own sensor name even where one is set.
CString CDevDvs::GetSensorName(int i) { return SensorNameFallback(i); }
