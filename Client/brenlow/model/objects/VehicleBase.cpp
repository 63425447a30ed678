#include "Client/brenlow/model/objects/VehicleBase.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/ModelCounts.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/TimeHelpers.h"
#include "platform/time.h"

namespace {

enum : int {
    kSettingDevLostTime = 433,
    kSettingDiskAlarmTime = 904,
};
// Status word 1 bits 8, 9, 28 and 31: a disk problem is reported at once,
// so the delay timer stops.
constexpr uint32_t kDiskTimerResetBits = 0x90000300u;

using objhelp::FromBool;
using objhelp::Setting;

// The record's IDNO (its 32 bytes, terminated or not) against a device's
// IDNO field (at least 33 bytes), ignoring the case of ASCII letters: equal
// up to and with the record's terminator, or over all 32 bytes with the
// device's IDNO ending there. Bytes from 0x80 compare as they are.
#if defined(__SSE2__)
uint32_t Mask16(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }

// The record's side is worked out once for all devices of the vehicle: its
// bytes with capitals made small, and the case bit (0x20 where it holds a
// letter) that a device's byte may differ in, so a device's sixteen bytes
// take one OR and one compare. The second half is compared only when the
// record's IDNO reaches it, and a device that differs in the first half is
// left there.
class IdnoMatcher {
public:
    explicit IdnoMatcher(const char* recordIdno) {
        static_assert(_GPSVehicleState::kIdnoSize == 32, "two 16-byte halves");
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(recordIdno));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(recordIdno + 16));
        Fold(a0, m_lo, m_caseLo);
        Fold(a1, m_hi, m_caseHi);
        const __m128i zero = _mm_setzero_si128();
        const uint32_t ends = Mask16(_mm_cmpeq_epi8(a0, zero)) | Mask16(_mm_cmpeq_epi8(a1, zero)) << 16;
        // Through the first zero; all 32 bytes when there is none.
        const uint64_t upTo = ends ? (static_cast<uint64_t>(ends & (0u - ends)) << 1) - 1 : 0xFFFFFFFFull;
        m_upToLo = static_cast<uint32_t>(upTo & 0xFFFF);
        m_upToHi = static_cast<uint32_t>(upTo >> 16);
        m_terminated = ends != 0;
    }
    bool Matches(const char* devIdno) const {
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(devIdno));
        if (~Mask16(_mm_cmpeq_epi8(_mm_or_si128(b0, m_caseLo), m_lo)) & m_upToLo) return false;
        if (m_upToHi) {
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(devIdno + 16));
            if (~Mask16(_mm_cmpeq_epi8(_mm_or_si128(b1, m_caseHi), m_hi)) & m_upToHi) return false;
        }
        return m_terminated || devIdno[_GPSVehicleState::kIdnoSize] == 0;
    }

private:
    // A letter's byte of the other side matches in either case (b | 0x20 is
    // the small letter only for its two cases); any other byte only itself.
    // Bytes from 0x80 are below 'a' in signed compares.
    static void Fold(__m128i a, __m128i& folded, __m128i& caseBit) {
        const __m128i small = _mm_or_si128(a, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(small, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(small, _mm_set1_epi8('z' + 1)));
        caseBit = _mm_and_si128(letter, _mm_set1_epi8(0x20));
        folded = _mm_or_si128(a, caseBit);
    }

    __m128i m_lo, m_hi, m_caseLo, m_caseHi;
    uint32_t m_upToLo, m_upToHi;
    bool m_terminated;
};
#else
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

uint64_t LoadWord(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Eight bytes at once with ASCII capitals made small.
uint64_t LowerAscii(uint64_t w) {
    const uint64_t low7 = w & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = atLeastA & ~aboveZ & ~w & kHigh;
    return w | (upper >> 2);
}

class IdnoMatcher {
public:
    explicit IdnoMatcher(const char* recordIdno) : m_record(recordIdno) {}
    bool Matches(const char* devIdno) const {
        const char* recordIdno = m_record;
        for (size_t i = 0; i < _GPSVehicleState::kIdnoSize; i += 8) {
            const uint64_t a = LoadWord(recordIdno + i);
            const uint64_t diff = LowerAscii(a) ^ LowerAscii(LoadWord(devIdno + i));
            // The lowest flagged byte is the first zero byte of a (higher
            // flags may be false).
            const uint64_t zero = (a - kOnes) & ~a & kHigh;
            if (zero) {
                const unsigned bits = static_cast<unsigned>(__builtin_ctzll(zero)) + 1;  // through the zero byte
                const uint64_t upTo = bits >= 64 ? ~0ull : (1ull << bits) - 1;
                return (diff & upTo) == 0;
            }
            if (diff) return false;
        }
        return devIdno[_GPSVehicleState::kIdnoSize] == 0;
    }

private:
    const char* m_record;
};
#endif

// The datum conversion of map positions is not there yet: positions pass
// unchanged.
void ConvertMapPosition(_tagGPSVehicleGps*, int /*mode*/) {}

bool ValidPosition(const _GPSVehicleState& st) { return IsValidGPSData(&st.GetGps()) != 0; }

}  // namespace

IMPLEMENT_DYNAMIC(CVehicleBase);

CVehicleBase::CVehicleBase() {
    InitDevInfoClient(&m_info);
    // Routing takes the vehicle's own record under the device-list lock it
    // holds anyway: one lock for both.
    m_status.ShareRecordLock(&m_devLock);
    modelcounts::Add(modelcounts::kVehicle, 1);
}

CVehicleBase::~CVehicleBase() {
    ClearDevice();
    modelcounts::Add(modelcounts::kVehicle, -1);
}


// --- the list -----------------------------------------------------------

void CVehicleBase::AddDevice(CDevBase* dev) {
    if (!dev) return;
    dev->AddRef();
    {
        std::lock_guard<std::mutex> info(m_infoLock);
        dev->GetStatus().UpdateConstsStatus(&m_info);
    }
    CAutoSpinLock hold(&m_devLock);
    m_devices.push_back(dev);
}

void CVehicleBase::ClearDevice() {
    CAutoSpinLock hold(&m_devLock);
    for (CDevBase* d : m_devices) {
        if (!d) continue;
        // The vehicle's reference and the creator's, handed over by AddDevice.
        d->Release();
        CFactory::GetInstance()->DeleteDeviceObject(d);
    }
    m_devices.clear();
}

void CVehicleBase::SetDevList(const DevList& list) {
    CAutoSpinLock hold(&m_devLock);
    m_devices = list;
}

CVehicleBase::DevList CVehicleBase::CopyDevList() {
    CAutoSpinLock hold(&m_devLock);
    return m_devices;
}

bool CVehicleBase::HoldsDevice(const CDevBase* dev) {
    if (!dev) return false;
    return FindFirst([dev](CDevBase* d) { return d == dev; }) != nullptr;
}

// --- choices and searches -------------------------------------------------

CDevBase* CVehicleBase::FindMainDevice() {
    CAutoSpinLock hold(&m_devLock);
    for (CDevBase* d : m_devices)
        if (d && d->IsMainDevice()) return d;
    return m_devices.empty() ? nullptr : m_devices.front();
}

CDevBase* CVehicleBase::FindVideoDevice() { return FindFirst([](CDevBase* d) { return d->IsAbility0(); }); }
CDevBase* CVehicleBase::FindNonVideoDevice() { return FindFirst([](CDevBase* d) { return !d->IsAbility0(); }); }

CDevBase* CVehicleBase::FindNonVideoDeviceOrFirst() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindNonVideoDevice();
    if (!d && !m_devices.empty()) d = m_devices.front();
    return d;
}

CDevBase* CVehicleBase::FindChnDevice(int ch) {
    const unsigned n = static_cast<unsigned>(ch) + 1u;
    return FindFirst([n](CDevBase* d) { return d->IsExistMoudleChn(n); });
}
CDevBase* CVehicleBase::FindIOInDevice(int n) {
    return FindFirst([n](CDevBase* d) { return d->IsExistMoudleIOIn(static_cast<unsigned>(n)); });
}
CDevBase* CVehicleBase::FindIOOutDevice(int n) {
    return FindFirst([n](CDevBase* d) { return d->IsExistMoudleIOOut(static_cast<unsigned>(n)); });
}
CDevBase* CVehicleBase::FindDeviceByID(int id) { return FindFirst([id](CDevBase* d) { return d->GetID() == id; }); }

CDevBase* CVehicleBase::FindDeviceByIDNO(const char* idno) {
    if (!idno) return nullptr;
    return FindFirst([idno](CDevBase* d) { return std::strcmp(d->GetDevIDNOForChar(), idno) == 0; });
}

CDevBase* CVehicleBase::FindDeviceByIndex(int n) {
    CAutoSpinLock hold(&m_devLock);
    if (n < 1 || static_cast<size_t>(n) > m_devices.size()) return nullptr;
    return m_devices[static_cast<size_t>(n) - 1];
}

CDevBase* CVehicleBase::FindProtocol6Device() { return FindFirst([](CDevBase* d) { return d->IsProtocol6() != 0; }); }
CDevBase* CVehicleBase::FindNonProtocol6Device() {
    return FindFirst([](CDevBase* d) { return d->IsProtocol6() == 0; });
}
CDevBase* CVehicleBase::GetOtherInTwoDev(const CDevBase* dev) {
    return FindFirst([dev](CDevBase* d) { return d != dev; });
}

int CVehicleBase::GetDevCount() {
    CAutoSpinLock hold(&m_devLock);
    return static_cast<int>(m_devices.size());
}

int CVehicleBase::IsSameVideoCapability() {
    CAutoSpinLock hold(&m_devLock);
    if (m_devices.size() <= 1) return 1;
    const bool first = m_devices.front() && m_devices.front()->IsAbility0();
    for (CDevBase* d : m_devices)
        if ((d && d->IsAbility0()) != first) return 0;
    return 1;
}

int CVehicleBase::GetMainDevID() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindMainDevice();
    return d ? d->GetID() : 0;
}

char* CVehicleBase::GetMainDevIDNO() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindMainDevice();
    return d ? d->GetDevIDNOForChar() : nullptr;
}

CString CVehicleBase::GetDevIDNOList() {
    CAutoSpinLock hold(&m_devLock);
    CString out;
    for (CDevBase* d : m_devices)
        if (d) AddStringStatus(out, d->GetDevIDNO(), u",");
    return out;
}

int CVehicleBase::IsChannelStatus(int ch) {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindChnDevice(ch);
    return d ? d->IsChannelStatus(ch) : 1;
}

int CVehicleBase::IsChannelPTZStatus(int ch) {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindChnDevice(ch);
    return d ? d->IsChannelPTZStatus(ch) : 1;
}

// --- any device, main device --------------------------------------------

int CVehicleBase::GetOnline() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindFirst([](CDevBase* x) { return x->GetOnline() != 0; });
    return d ? d->GetOnline() : 0;
}

int CVehicleBase::IsGPSToday() {
    return FindFirst([](CDevBase* d) { return d->IsGPSToday() != 0; }) ? 1 : 0;
}

void CVehicleBase::SetOnline(int online) {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindMainDevice();
    if (!d) return;
    CDevFunc(d).SetOnline(online);
}

CString CVehicleBase::GetMainDevIDNOStr() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindMainDevice();
    return d ? CDevFunc(d).GetDevStr(2, 0) : CString();
}

char* CVehicleBase::GetVehicleIDNOForChar() { return m_info.szVehiName; }
int CVehicleBase::GetID() { return m_id.load(std::memory_order_relaxed); }
int CVehicleBase::GetChnCount() { return InfoField(m_info.cChnCount); }

#define VEHICLE_MAIN_DEVICE(type, name, none) \
    type CVehicleBase::name() {               \
        CAutoSpinLock hold(&m_devLock);           \
        CDevBase* d = FindMainDevice();       \
        return d ? d->name() : none;          \
    }
VEHICLE_MAIN_DEVICE(CString, GetRelationText1, CString())
VEHICLE_MAIN_DEVICE(int, GetDevType, 0)
VEHICLE_MAIN_DEVICE(int, GetProtocol, 0)
VEHICLE_MAIN_DEVICE(char, GetFactoryType, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory1, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory2, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory3, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory4, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory5, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory6, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory7, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory8, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory9, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory10, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory11, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory12, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory13, 0)
VEHICLE_MAIN_DEVICE(int, IsFactory14, 0)
VEHICLE_MAIN_DEVICE(int, IsProtocol6FactorySet, 0)
#undef VEHICLE_MAIN_DEVICE

int CVehicleBase::GetReservedInt() { return 0; }
int CVehicleBase::GetVehiByteA() { return InfoField(m_info.cIconType); }

int CVehicleBase::GetLoginType() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = FindMainDevice();
    return d ? d->GetDeviceClient()->cLoginType : 0;
}

int CVehicleBase::GetGroup() { return InfoField(m_info.nGroupID); }
void CVehicleBase::SetGroup(int groupId) {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_info.nGroupID = groupId;
}

int CVehicleBase::IsDevLost() { return FindFirst([](CDevBase* d) { return d->IsDevLost() != 0; }) ? 1 : 0; }
int CVehicleBase::IsAllDevLost() { return FindFirst([](CDevBase* d) { return d->IsDevLost() == 0; }) ? 0 : 1; }

// --- capabilities -------------------------------------------------------

#define VEHICLE_ABILITY_DEV(name, test) \
    CDevBase* CVehicleBase::name() { return FindFirst([](CDevBase* d) { return d->test(); }); }
VEHICLE_ABILITY_DEV(GetAbility0Dev, IsAbility0)
VEHICLE_ABILITY_DEV(GetAbility5Dev, IsAbility5)
VEHICLE_ABILITY_DEV(GetAbility6Dev, IsAbility6)
VEHICLE_ABILITY_DEV(GetAbility8Dev, IsAbility8)
VEHICLE_ABILITY_DEV(GetAbility3Dev, IsAbility3)
VEHICLE_ABILITY_DEV(GetAbility1Dev, IsAbility1)
VEHICLE_ABILITY_DEV(GetAbility2Dev, IsAbility2)
VEHICLE_ABILITY_DEV(GetAbility4Dev, IsAbility4)
VEHICLE_ABILITY_DEV(GetAbility7Dev, IsAbility7)
VEHICLE_ABILITY_DEV(GetAbility9Dev, IsAbility9)
VEHICLE_ABILITY_DEV(GetAbility10Dev, IsAbility10)
VEHICLE_ABILITY_DEV(GetOilExpand100Dev, IsExistMoudleOilExpand100)
#undef VEHICLE_ABILITY_DEV

int CVehicleBase::IsExistVideoDevice() { return FromBool(FindVideoDevice() != nullptr); }
int CVehicleBase::IsExistChn() { return FromBool(GetChnCount() > 0); }
int CVehicleBase::IsExistAbility6() { return FromBool(GetAbility6Dev() != nullptr); }
int CVehicleBase::IsExistAbility8() { return FromBool(GetAbility8Dev() != nullptr); }
int CVehicleBase::IsExistAbility3() { return FromBool(GetAbility3Dev() != nullptr); }
int CVehicleBase::IsExistAbility1() { return FromBool(GetAbility1Dev() != nullptr); }
int CVehicleBase::IsExistAbility2() { return FromBool(GetAbility2Dev() != nullptr); }
int CVehicleBase::IsExistAbility4() { return FromBool(GetAbility4Dev() != nullptr); }
int CVehicleBase::IsExistAbility7() { return FromBool(GetAbility7Dev() != nullptr); }
int CVehicleBase::IsExistMoudleChn(unsigned n) {
    return FromBool(n >= 1 && n <= INT32_MAX && FindDeviceByIndex(static_cast<int>(n)) != nullptr);
}
int CVehicleBase::IsExistMoudleIOIn(unsigned n) {
    return FromBool(FindFirst([n](CDevBase* d) { return d->IsExistMoudleIOIn(n); }) != nullptr);
}
int CVehicleBase::IsExistMoudleIOOut(unsigned n) {
    return FromBool(FindFirst([n](CDevBase* d) { return d->IsExistMoudleIOOut(n); }) != nullptr);
}
int CVehicleBase::IsExistAbility9() { return FromBool(GetAbility9Dev() != nullptr); }
int CVehicleBase::IsExistAbility10() { return FromBool(GetAbility10Dev() != nullptr); }
int CVehicleBase::IsExistMoudleOilExpand100() { return FromBool(GetOilExpand100Dev() != nullptr); }

int CVehicleBase::IsEnableOpenVedio(int& reason) {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = GetAbility0Dev();
    if (!d) {
        reason = 1;
        return 0;
    }
    return d->IsEnableOpenVedio(reason);
}

// --- routing and the combined state -------------------------------------

int CVehicleBase::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    if (!state) return 0;
    // The record is as long as its own form bits say.
    return RouteChecked(reinterpret_cast<const uint8_t*>(state), state->IsLongForm(), checkTime);
}

int CVehicleBase::UpdateVehiRunning(const void* data, size_t len, int checkTime) {
    const size_t size = _GPSVehicleState::ClaimedSize(data, len);
    if (size == 0 || len < size) return 0;
    return RouteChecked(static_cast<const uint8_t*>(data), size == _GPSVehicleState::kLongSize, checkTime);
}

int CVehicleBase::RouteChecked(const uint8_t* in, bool isLong, int checkTime) {
    // The vehicle's status and the device take the bytes with the length
    // rule checked once by the caller; the IDNO and status word 1 are read
    // from them directly.
    CAutoSpinLock hold(&m_devLock);
    const char* idno = reinterpret_cast<const char*>(in);
    CDevBase* dev = nullptr;
    // The device's IDNO as GetDevIDNOForChar gives it: its client field.
    static_assert(sizeof(_tagGPSDeviceClient::szDevIDNO) > _GPSVehicleState::kIdnoSize, "room for a terminator");
    const IdnoMatcher match(idno);
    for (CDevBase* d : m_devices)
        if (d && match.Matches(d->GetDeviceClient()->szDevIDNO)) {
            dev = d;
            break;
        }
    // The own status's record lock is the device-list lock, held here; its
    // answer is not used. Taken after the search, whose loads then start
    // as soon as the lock is held.
    m_status.TakeCheckedShared(in, isLong, checkTime);
    if (!dev) return 0;
    if (!dev->GetStatus().TakeChecked(in, isLong, checkTime)) return 1;
    if (m_devices.size() <= 1 || dev->IsAbility0Direct()) {
        const uint32_t status1 = rec::LoadLe32(in + _GPSVehicleState::kIdnoSize + 16);
        if (status1 & kDiskTimerResetBits) {
            m_diskTimerStart.store(0, std::memory_order_relaxed);
            m_diskTimerCount.store(0, std::memory_order_relaxed);
        } else {
            if (m_diskTimerStart.load(std::memory_order_relaxed) == 0) {
                const DWORD now = GetTickCount();
                m_diskTimerStart.store(now ? now : 1, std::memory_order_relaxed);  // 0 means "not running"
            }
            // Only routing writes the count, under the device-list lock.
            m_diskTimerCount.store(m_diskTimerCount.load(std::memory_order_relaxed) + 1,
                                   std::memory_order_relaxed);
        }
    }
    // Classified after the disk timer has taken this state: before it, the
    // first state of a vehicle found no timer running and counted a disk
    // alarm that the delay then held back.
    if (m_classified.load(std::memory_order_acquire)) registrylookup::UpdateVehiStatistics(this);
    return 1;
}

CDevBase* CVehicleBase::SelectRunningDevice() {
    if (m_devices.size() <= 1) return nullptr;
    CDevBase* a = GetAbility0Dev();
    CDevBase* b = a ? GetOtherInTwoDev(a) : nullptr;
    if (!a || !b) return nullptr;
    _GPSVehicleState ra, rb;
    a->CopyVehiRunning(&ra);
    b->CopyVehiRunning(&rb);
    const bool va = ValidPosition(ra), vb = ValidPosition(rb);
    const bool onA = a->GetOnline() != 0, onB = b->GetOnline() != 0;
    if (onA == onB) {
        if (va != vb) return va ? a : b;
        return CompareGPSTimeEx(rb.GetGps().Time, ra.GetGps().Time) >= 0 ? b : a;
    }
    if (onA && va) return a;
    if (onB && vb) return b;
    if (va) return a;
    if (vb) return b;
    return nullptr;
}

_GPSVehicleState* CVehicleBase::GetVehiRunning() {
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = SelectRunningDevice();
    return d ? d->GetVehiRunning() : m_status.GetVehiRunning();
}

void CVehicleBase::CopyVehiRunning(_GPSVehicleState* out) {
    if (!out) return;
    CAutoSpinLock hold(&m_devLock);
    CDevBase* d = SelectRunningDevice();
    if (d)
        d->CopyVehiRunning(out);
    else
        m_status.CopyVehiRunning(out);
}

_tagGPSVehicleGps* CVehicleBase::GetVehiGps() { return &GetVehiRunning()->GetGps(); }
_tagGPSVehicleGpsNew* CVehicleBase::GetVehiGpsNew() { return GetVehiLongGps(); }
_tagGPSVehicleLongGps* CVehicleBase::GetVehiLongGps() { return &GetVehiRunning()->Gps; }

int CVehicleBase::GetVehiMapRunning(_GPSVehicleState* out) {
    if (!out) return 0;
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    std::memcpy(static_cast<void*>(out), &st, _GPSVehicleState::kShortSize);
    ConvertMapPosition(&out->GetGps(), 0);
    return 1;
}

_tagGPSTime CVehicleBase::GetVehiTime() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    return st.GetGps().Time;
}

int CVehicleBase::IsVehiTimeValid() {
    const _tagGPSTime t = GetVehiTime();
    return FromBool(t.GetYearField() != 0 || t.GetDay() != 0);
}

CString CVehicleBase::GetVehiTimeStr() {
    const _tagGPSTime t = GetVehiTime();
    if (t.GetYearField() == 0 && t.GetDay() == 0) return CString();
    return FormatGpsTime(t);
}

// --- own status and fee -------------------------------------------------

int CVehicleBase::IsUpdateVehiRunning() { return m_status.IsUpdateVehiRunning(); }
void CVehicleBase::SetUpdateVehiRunning(int) { m_status.SetUpdateVehiRunning(); }
int CVehicleBase::IsVehiRunningValid() { return m_status.IsVehiRunningValid(); }
_GPSVehicleState* CVehicleBase::GetVehiInitialStatus() { return m_status.GetVehiRunning(); }
void CVehicleBase::SetAlarm(int alarm) { m_alarm.store(alarm, std::memory_order_relaxed); }
int CVehicleBase::GetAlarm() { return m_alarm.load(std::memory_order_relaxed); }

int CVehicleBase::GetLostInfo(_tagGPSTime& time, int& seconds) {
    return GetLostInfoEx(time, seconds, Setting(kSettingDevLostTime) * 60);
}

int CVehicleBase::GetLostInfoEx(_tagGPSTime& time, int& seconds, int minutes) {
    if (!IsVehiRunningValid() || GetOnline()) return 0;
    time = GetVehiTime();
    return objhelp::LostSeconds(time, seconds, minutes);
}

int CVehicleBase::GetConstsStatus() { return m_status.GetConstsStatus(); }
int CVehicleBase::GetConstsStatus(int& status, int& days) { return m_status.GetConstsStatus(status, days); }
int CVehicleBase::IsConstsExpired() { return m_status.IsConstsExpired(); }

void CVehicleBase::StoreInfoLocked(const _tagGPSDevInfoClient& info) {
    if (&info != &m_info) m_info = info;
    m_id.store(m_info.nID, std::memory_order_relaxed);
    // Reads the record and the server level only: no lock of the model.
    m_status.UpdateConstsStatus(&m_info);
}

void CVehicleBase::SetDevInfoClient(const _tagGPSDevInfoClient* info) {
    if (!info) return;
    std::lock_guard<std::mutex> hold(m_infoLock);
    StoreInfoLocked(*info);
}

void CVehicleBase::SetDevInfoClientFrom(CVehicleBase* src) {
    if (!src) return;
    if (src == this) {
        std::lock_guard<std::mutex> hold(m_infoLock);
        StoreInfoLocked(m_info);
        return;
    }
    // Both records' locks, taken together in whichever order avoids a wait
    // cycle with a copy the other way.
    std::scoped_lock hold(m_infoLock, src->m_infoLock);
    StoreInfoLocked(src->m_info);
}

std::string CVehicleBase::CopyVehiIDNO() const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    return m_info.GetVehiName();
}

void CVehicleBase::CopyVehicleState(const CVehicleBase* src) {
    if (!src || src == this) return;
    // The source is only read; its searches take its own lock.
    CVehicleBase* s = const_cast<CVehicleBase*>(src);
    SetDevInfoClientFrom(s);
    SetOnline(s->GetOnline());
    _GPSVehicleState st;
    s->CopyVehiRunning(&st);
    UpdateVehiRunning(&st, 1);
    CAutoSpinLock hold(&m_devLock);  // the routing thread's counters
    m_diskTimerStart.store(s->GetDiskTimerStart(), std::memory_order_relaxed);
    m_diskTimerCount.store(s->GetDiskTimerCount(), std::memory_order_relaxed);
}

int CVehicleBase::IsDiskAlarmTimeUp() {
    const DWORD start = m_diskTimerStart.load(std::memory_order_relaxed);
    if (start == 0) return 1;
    const int64_t setting = Setting(kSettingDiskAlarmTime);
    const int64_t count = m_diskTimerCount.load(std::memory_order_relaxed);
    if (count * 60 < setting + 59) return 0;
    if (!IsTickElapsed(start, static_cast<DWORD>(setting * 1000))) return 0;
    return 1;
}
