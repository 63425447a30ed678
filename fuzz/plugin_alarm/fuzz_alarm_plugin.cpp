// Alarm records, device ids and detail lengths of any kind through the
// standard plug-in's name, detail (flag bit 6: a type with a detail row or
// an active-safety type), show, handling and choice calls, after
// initialisation with one fixture vehicle (named IO inputs): no crash, no
// write past the name record or the detail buffer (each allocated to its
// exact size), a category in range, the choice one of the two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/map/MyMapInfomation.h"
#include "Client/plugin/alarm/zephtal_common/AlarmDetails.h"
#include "Client/plugin/alarm/zephtal_common/CommonPlugin.h"
#include "Client/plugin/alarm/zephtal_custom/CustomPlugin.h"
#include "model_support/TestRegistryFleet.h"

// The fixture builders' record initialisers stay inside brenlow's shared
// library; the same value-initialisation here.
void InitDevInfoClient(_tagGPSDevInfoClient* out) {
    if (out) *out = _tagGPSDevInfoClient();
}
void InitDeviceClient(_tagGPSDeviceClient* out) {
    if (out) *out = _tagGPSDeviceClient();
}

namespace {
constexpr int kFixtureDevId = 77;

void Check(bool ok) {
    if (!ok) std::abort();
}

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Every code with a detail row, the active-safety codes and their end
// codes: flag bit 6 takes the alarm type from these.
const std::vector<int16_t>& DetailCodes() {
    static const std::vector<int16_t> codes = [] {
        std::vector<int16_t> c;
        size_t n = 0;
        const zcommon::DetailRow* rows = zcommon::DetailRows(n);
        for (size_t k = 0; k < n; ++k)
            for (int32_t t = rows[k].from; t <= rows[k].to; ++t) {
                c.push_back(static_cast<int16_t>(t));
                c.push_back(static_cast<int16_t>(t + 1));
                c.push_back(static_cast<int16_t>(t + 50));
            }
        for (int16_t t = 600; t <= 794; ++t) c.push_back(t);
        return c;
    }();
    return codes;
}

// The same record as a custom alarm (type 113, the fuzzer's sub-type and
// texts, terminated or not) through the custom plug-in.
void FuzzCustom(_tagGPSAlarmInfo& alarm, _GPSVehicleAlarm& vehicleAlarm, int devId, AlarmNameOut& name,
                WCHAR* detail, int len) {
    static const bool init = [] { return zcustom::Initialize() == 0; }();
    Check(init);
    alarm.SetAlarmType(113);
    vehicleAlarm.Alarm.SetAlarmType(113);
    Check(zcustom::FormatAlarmString(&alarm, devId, &name, detail, len) == 0);
    bool terminated = false;
    for (WCHAR ch : name.name) terminated = terminated || ch == 0;
    Check(terminated && (name.GetIsEnd() == 0 || name.GetIsEnd() == 1));
    bool zero = !detail;
    for (int i = 0; detail && i < len; ++i) zero = zero || detail[i] == 0;
    Check(zero);
    const int shown = zcustom::IsShowAlarm(&alarm);
    Check(shown == 0 || shown == 1);
    const int category = zcustom::GetAlarmHandle(&vehicleAlarm);
    Check(category >= 0 && category <= 19);
    Check(zcustom::FormatAlarmString(nullptr, devId, &name, detail, len) == 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        CConfigPlenvoINI::GetInstance()->Init();
        CVehicleBase* v = MakeRegistryVehicle({1, "V1", 0, {{"D1", 0, 1, u"", 1, 0, kFixtureDevId}}});
        VehicleInfoSpec io;
        io.ioInCount = 12;
        io.ioInNames = {u"Door", u"", u"Boot"};
        ApplyVehicleInfo(v, io);
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
        CFactory::GetInstance()->DeleteVehicleObject(v);
        // Map objects for the area rows: ids a fuzzed area often is, a line,
        // a point and a name filling its field without a terminator.
        CVMgrMyMapInfomation* markers = CVMgrMyMapInfomation::GetInstance();
        markers->SetFormatUtf8(1);
        for (int id : {0, 1, -1, 255, 99999}) {
            _tagGPSMapMarker m{};
            m.SetId(id);
            m.SetType(id == 1 ? 1 : 4);
            if (id == 255) std::memset(m.Name, 0xE7, sizeof m.Name);
            else std::strcpy(m.Name, "\xe7\xba\xbf");
            markers->AddMapMarker(m);
        }
        zcommon::SetModule(reinterpret_cast<HMODULE>(&init));
        return zcommon::Initialize() == 0;
    }();
    Check(init);
    if (size < 9) return 0;
    const uint8_t flags = data[0];
    const int devId = (flags & 1) ? kFixtureDevId : Le32(data + 1);
    // Lengths cover the edge values and a bounded buffer.
    int32_t len = Le32(data + 5);
    if (len > 512 || len < -512) len = (flags & 2) ? -2147483647 - 1 : len % 513;
    data += 9;
    size -= 9;

    auto vehicleAlarm = std::make_unique<_GPSVehicleAlarm>();
    std::memset(vehicleAlarm.get(), 0, sizeof(_GPSVehicleAlarm));
    std::memcpy(vehicleAlarm.get(), data, size < sizeof(_GPSVehicleAlarm) ? size : sizeof(_GPSVehicleAlarm));
    auto alarm = std::make_unique<_tagGPSAlarmInfo>();
    std::memcpy(alarm.get(), vehicleAlarm->DevIDNO, sizeof(_tagGPSAlarmInfo));

    if (flags & 64) {
        const std::vector<int16_t>& codes = DetailCodes();
        const int16_t type = codes[static_cast<uint16_t>(alarm->GetAlarmType()) % codes.size()];
        alarm->SetAlarmType(type);
        vehicleAlarm->Alarm.SetAlarmType(type);
    }

    auto name = std::make_unique<AlarmNameOut>();
    std::memset(name.get(), 0xAB, sizeof(AlarmNameOut));
    const bool withDetail = len > 0 && (flags & 4) == 0;
    std::unique_ptr<WCHAR[]> detail(withDetail ? new WCHAR[len] : nullptr);
    if (withDetail)
        for (int i = 0; i < len; ++i) detail[i] = u'x';

    // Flag bit 5: the custom plug-in.
    if (flags & 32) {
        FuzzCustom(*alarm, *vehicleAlarm, devId, *name, detail.get(), len);
        return 0;
    }
    Check(zcommon::FormatAlarmString(alarm.get(), devId, name.get(), detail.get(), len) == 0);
    // The name is terminated within its field.
    bool terminated = false;
    for (WCHAR ch : name->name) terminated = terminated || ch == 0;
    Check(terminated);
    if (withDetail) {
        bool zero = false;
        for (int i = 0; i < len; ++i) zero = zero || detail[i] == 0;
        Check(zero);
    }
    const int shown = zcommon::IsShowAlarm(alarm.get());
    Check(shown == 0 || shown == 1);
    const int category = zcommon::GetAlarmHandle(vehicleAlarm.get());
    Check(category >= 0 && category <= 28);

    // A second alarm of another type; either may be missing.
    auto other = std::make_unique<_GPSVehicleAlarm>(*vehicleAlarm);
    other->Alarm.SetAlarmType(static_cast<int16_t>(len));
    const _GPSVehicleAlarm* first = (flags & 8) ? nullptr : vehicleAlarm.get();
    const _GPSVehicleAlarm* second = (flags & 16) ? nullptr : other.get();
    const _GPSVehicleAlarm* chosen = nullptr;
    const int picked = zcommon::AnalyMultiAlarm(first, second, &chosen);
    if (!first && !second) Check(picked == 1 && chosen == nullptr);
    else Check(picked == 0 && chosen && (chosen == first || chosen == second));
    Check(zcommon::FormatAlarmString(nullptr, devId, name.get(), detail.get(), len) == 1);
    return 0;
}
