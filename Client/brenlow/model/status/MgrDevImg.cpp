/*
 * Turns the latest record of a vehicle or device into a state number, and that number into an
 * image index for the fleet tree, the push-to-talk tree or the map. The image list builders append
 * files in a fixed order and the index methods compute positions from the same layout, so tables,
 * constants and formulas must change together. Both sides share m_typeCount, the number of device
 * types, which is read from the settings and kept once it is nonzero. Records are parsed by
 * CGPSStatusParse from a local copy.
 */
#include "Client/brenlow/model/status/MgrDevImg.h"

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/PathManager.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"

namespace {

enum : int {
    kCfgTypeCount = 909,
    kCfgNoGpsKeepsState = 915,
    kCfgStopIsAccOff = 1101,
};
constexpr int kEditionKeepState = 18;
constexpr int kDevIntLoginType = 111;
constexpr int kVehIntIconType = 5;

// The numbers double as offsets within a fleet tree set, so they must match the order of
// kTypeSetSuffix and kPttSetSuffix.
enum : int {
    kStateAlarm = 0,
    kStateOffline = 1,
    kStateOnline = 2,
    kStateNoPosition = 3,
    kStateStopAccOff = 4,
    kStateStopAccOn = 5,
    kStateIO = 6,
};
constexpr int kFirstStateSet = 15;  // fleet tree: index of set 0's first image
constexpr int kSetSize = 10;
constexpr int kPttSets = 4;
constexpr int kDispatchTypeBase = 14;  // dispatch tree: type i's set at 7 i + 14
constexpr int kDispatchSetSize = 7;
constexpr uint32_t kTransparent = 0xFFFFFFu;  // white

struct BmpName {
    const WCHAR* name;
    const WCHAR* fallback;  // null: none
};

// Fleet tree, indexes 0 to 14: root and groups, then the channel images.
const BmpName kTreeHead[] = {
    {u"root.bmp", nullptr},           {u"group.bmp", nullptr},           {u"team.bmp", u"group.bmp"},
    {u"group.bmp", nullptr},          {u"group.bmp", nullptr},           {u"chn_normal.bmp", nullptr},
    {u"chn_alarm.bmp", nullptr},      {u"chn_recording.bmp", nullptr},   {u"chn_videoing.bmp", nullptr},
    {u"chn_record_faild.bmp", nullptr}, {u"chn_record_faild.bmp", nullptr}, {u"chn_record_faild.bmp", nullptr},
    {u"chn_record_faild.bmp", nullptr}, {u"chn_record_faild.bmp", nullptr}, {u"chn_record_faild.bmp", nullptr},
};

// A device type's set: states 0 to 6, then three spare images.
const WCHAR* const kTypeSetSuffix[kSetSize] = {
    u"_alarm.bmp",    u"_offline.bmp",  u"_online.bmp",   u"_parkaccon.bmp", u"_stopaccoff.bmp",
    u"_stopaccon.bmp", u"_IOName.bmp",  u"_stopaccon.bmp", u"_stopaccon.bmp", u"_stopaccon.bmp",
};
// A push-to-talk set: states 0 to 4, then five spare images.
const WCHAR* const kPttSetSuffix[kSetSize] = {
    u"_alarm.bmp",     u"_offline.bmp",   u"_online.bmp",    u"_parkaccon.bmp",  u"_stopaccoff.bmp",
    u"_stopaccoff.bmp", u"_stopaccoff.bmp", u"_stopaccoff.bmp", u"_stopaccoff.bmp", u"_stopaccoff.bmp",
};
// Sets type count to type count + 3, by login type 0 to 3 (1 to 4: L - 1).
const WCHAR* const kPttSetName[kPttSets] = {u"ptt_pc", u"ptt_web", u"ptt_android", u"ptt_ios"};
// Type sets and push-to-talk sets fall back to type 1's image of the state.
const WCHAR kFallbackType[] = u"1";

// Dispatch tree: root and the four group images, then the terminal sets at
// 5, 9, 13 and 17 (online, in group, offline, talking).
const WCHAR* const kDispatchHead[] = {
    u"root.bmp",          u"group.bmp",           u"group.bmp",         u"group.bmp",
    u"group.bmp",         u"PC_online.bmp",       u"PC_in_group.bmp",   u"PC_offline.bmp",
    u"PC_talking.bmp",    u"WEB_online.bmp",      u"WEB_in_group.bmp",  u"WEB_offline.bmp",
    u"WEB_talking.bmp",   u"Android_online.bmp",  u"Android_in_group.bmp", u"Android_offline.bmp",
    u"Android_talking.bmp", u"IOS_online.bmp",    u"IOS_in_group.bmp",  u"IOS_offline.bmp",
    u"IOS_talking.bmp",
};
// A device type's dispatch set, in the order GetDispatchImg2 places states.
const WCHAR* const kDispatchTypeSuffix[kDispatchSetSize] = {
    u"_online.bmp", u"_alarm.bmp", u"_stopaccon.bmp", u"_stopaccoff.bmp", u"_parkaccon.bmp", u"_offline.bmp",
    u"_IOName.bmp",
};
// Channel images behind the last type set, reached by kinds 200 to 203. With T types the first of
// them is at 7 T + 21.
const WCHAR* const kDispatchTail[] = {u"chn_normal.bmp", u"chn_alarm.bmp", u"chn_recording.bmp", u"chn_videoing.bmp"};

// GetChuanUserImg returns 2 and 3 according to this order.
const WCHAR* const kChuanTree[] = {u"root.bmp", u"group.bmp", u"chuan_user.bmp", u"chuan_user_online.bmp"};

// Dispatch kinds of GetDispatchImg.
enum : int {
    kKindAndroid = 10,
    kKindPc = 11,
    kKindVehicle = 12,
    kKindWeb = 13,
    kKindIos = 14,
    kKindChannelFirst = 200,
    kKindChannelLast = 203,
};

CString Number(int v) {
    CString s;
    s.Format(u"%d", v);
    return s;
}

// The stop rule: 4 or 5 for a stopped record, -1 when it is not stopped or
// when bit 7 of its satellite and sub-type word keeps it online.
int StopState(const _tagGPSVehicleGps& gps) {
    if (!gps.IsStopped()) return -1;
    // Tested before bit 7, so a stop with ACC off gives 4 even when that bit is set; the bit
    // matters just for a stop with ACC on.
    if (IsOnlySupportSvrPeople() || objhelp::Setting(kCfgStopIsAccOff) || !gps.IsAccOn()) return kStateStopAccOff;
    return gps.IsStopDurationForm() ? -1 : kStateStopAccOn;
}

// The rules after the online test, first that holds. The alarm question
// builds the alarm lists, so it is asked only when reached.
template <class Alarm>
int RecordState(CGPSStatusParse& parser, const _tagGPSVehicleGps& gps, Alarm alarm) {
    // IO outranks a missing position, which outranks an alarm, which outranks a stop: a stopped
    // record with an alarm but no valid position gives 3.
    if (parser.IsStateIOStatus()) return kStateIO;
    if (!parser.RegetValidStatus()) return kStateNoPosition;
    if (alarm()) return kStateAlarm;
    const int stop = StopState(gps);
    return stop < 0 ? kStateOnline : stop;
}

// Every state that applies: at most four entries (online, IO, alarm, stop;
// or online, IO, no position).
template <class Alarm>
void RecordStates(int* states, bool online, CGPSStatusParse& parser, const _tagGPSVehicleGps& gps, Alarm alarm) {
    // Slots after the last state are not written and no count is returned, so the caller must
    // provide at least four entries and preset them. Zero is itself the alarm state and cannot
    // mark the end. Online with IO, an alarm and a stop with ACC off gives 2, 6, 0, 4.
    states[0] = online ? kStateOnline : kStateOffline;
    int at = 1;
    if (parser.IsStateIOStatus()) states[at++] = kStateIO;
    // Without a valid position, neither the alarm nor the stop is looked at.
    if (!parser.RegetValidStatus()) {
        states[at] = kStateNoPosition;
        return;
    }
    if (alarm()) states[at++] = kStateAlarm;
    const int stop = StopState(gps);
    if (stop >= 0) states[at] = stop;
}

bool VehicleAlarm(CGPSStatusParse& parser, CVehicleBase* vehicle) {
    // A vehicle without a main device can still be in alarm through its IO alarm.
    CDevBase* main = vehicle->FindMainDevice();
    return (main && parser.IsAlarmStatus(main)) || vehicle->GetIOStatusAlarm() != 0;
}

}  // namespace

// Once nonzero the count is kept, so a later change of the setting cannot move the computed
// positions away from the images already loaded. While it is 0, each call reads the setting again.
void CMgrDevImg::UpdateDeviceTypeCount() {
    if (m_typeCount.load(std::memory_order_acquire) == 0)
        m_typeCount.store(objhelp::Setting(kCfgTypeCount), std::memory_order_release);
}

// --- states --------------------------------------------------------------------

int CMgrDevImg::GetVehiCurState(CVehicleBase* vehicle) {
    if (!vehicle) return kStateOffline;
    int state = kStateOffline;
    // The record of an offline vehicle is neither copied nor parsed here.
    if (vehicle->GetOnline()) {
        _GPSVehicleState st;
        vehicle->CopyVehiRunning(&st);
        CGPSStatusParse parser(st.GetGps());
        state = RecordState(parser, st.GetGps(), [&] { return VehicleAlarm(parser, vehicle); });
    }
    // With this edition and setting, a lost position shows the state stored by the previous call:
    // after 5, a record without a position gives 5 again. The stored state must be read before
    // SetVehiState overwrites it.
    if (state == kStateNoPosition && CVersionsMgr::GetInstance()->IsVersions(kEditionKeepState) &&
        objhelp::Setting(kCfgNoGpsKeepsState))
        state = vehicle->GetVehiState();
    // Asking for the state also changes the vehicle, including through GetVehiIcon and
    // GetVehiMapImg; the rule above relies on this stored value.
    vehicle->SetVehiState(state);
    return state;
}

void CMgrDevImg::GetVehiCurState(CVehicleBase* vehicle, int* states) {
    // This form neither stores a state nor applies the keep-state rule. The last record of an
    // offline vehicle is still examined, so offline can be followed by further states.
    if (!vehicle || !states) return;
    _GPSVehicleState st;
    vehicle->CopyVehiRunning(&st);
    CGPSStatusParse parser(st.GetGps());
    RecordStates(states, vehicle->GetOnline() != 0, parser, st.GetGps(),
                 [&] { return VehicleAlarm(parser, vehicle); });
}

// Online is the device's own flag (its handle's code 15).
int CMgrDevImg::GetDevCurState(CDevBase* device) {
    if (!device || !device->GetOnline()) return kStateOffline;
    _GPSVehicleState st;
    device->CopyVehiRunning(&st);
    CGPSStatusParse parser(st.GetGps());
    // Asks for the device's own alarm, without the vehicle's IO alarm, and stores nothing.
    return RecordState(parser, st.GetGps(), [&] { return parser.IsAlarmStatus(device) != 0; });
}

void CMgrDevImg::GetDevCurState(CDevBase* device, int* states) {
    if (!device || !states) return;
    _GPSVehicleState st;
    device->CopyVehiRunning(&st);
    CGPSStatusParse parser(&st.GetGps(), sizeof(_tagGPSVehicleGps));
    RecordStates(states, device->GetOnline() != 0, parser, st.GetGps(),
                 [&] { return parser.IsAlarmStatus(device) != 0; });
}

int CMgrDevImg::ConvertState2MapImg(int state) {
    // Indexed by state: alarm 0 gives 3, online 2 gives 0, IO 6 gives 11. States outside 0 to 6
    // give -1.
    static const int kMapImg[] = {3, 1, 0, 2, 10, 9, 11};
    return state >= 0 && state < static_cast<int>(sizeof kMapImg / sizeof kMapImg[0]) ? kMapImg[state] : -1;
}

int CMgrDevImg::GetVehiMapImg(CVehicleBase* vehicle) { return ConvertState2MapImg(GetVehiCurState(vehicle)); }
int CMgrDevImg::GetDevMapImg(CDevBase* device) { return ConvertState2MapImg(GetDevCurState(device)); }

// --- fleet tree ----------------------------------------------------------------

int CMgrDevImg::IconSet(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    // Icon types count from 1, sets from 0.
    int set = CVehicleFunc(vehicle).GetDevInt(kVehIntIconType) - 1;
    if (vehicle->IsPeopleKind5()) {
        // A vehicle without devices has no login type: its set stays.
        CDevBase* main = vehicle->FindMainDevice();
        if (main) {
            UpdateDeviceTypeCount();
            const int types = m_typeCount.load(std::memory_order_acquire);
            const int login = CDevFunc(main).GetDevInt(kDevIntLoginType);
            // The push-to-talk sets follow the type sets. With 5 types, login types 0 and 1 both
            // give set 5 and login type 4 gives set 8; other values keep the set of the icon type.
            if (login == 0)
                set = types;
            else if (login >= 1 && login <= kPttSets)
                set = types + login - 1;
        }
    }
    return set;
}

int CMgrDevImg::GetVehiIcon(CVehicleBase* vehicle) {
    const int set = IconSet(vehicle);
    // Icon type 3 is set 2, so an online vehicle gets 2 + 10 * 2 + 15 = 37. A null vehicle gets
    // 16, the offline image of the first set.
    return GetVehiCurState(vehicle) + kSetSize * set + kFirstStateSet;
}

int CMgrDevImg::GetDevIcon(CDevBase* device) {
    if (!device) return 0;
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
    if (!vehicle.IsValid()) return 0;
    // The set comes from the vehicle and the state from the device, so devices of one vehicle
    // share a set but can differ in state.
    const int set = IconSet(vehicle.GetData());
    return GetDevCurState(device) + kSetSize * set + kFirstStateSet;
}

int CMgrDevImg::GetChnIcon(int a, int b, int c) {
    // With a nonzero, c plays no part. The results are places in kTreeHead: 7 is chn_recording, 9
    // chn_record_faild, 8 chn_videoing and 5 chn_normal.
    if (a != 0) return b != 0 ? 7 : 9;
    return c != 0 ? 8 : 5;
}

// --- image lists -----------------------------------------------------------------

int CMgrDevImg::AddBmp(CString& file, uint32_t mask, CImageList& list) {
    CBitmap bitmap;
    // A file that cannot be loaded adds nothing and gives 0, which makes AddWithFallback try its
    // second name.
    if (!bitmap.Attach(static_cast<HBITMAP>(LoadImage(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE))))
        return 0;
    const int added = list.Add(&bitmap, mask) >= 0 ? 1 : 0;
    // The image list holds its own copy of the pixels, so the bitmap is released whether or not
    // the add succeeded.
    bitmap.DeleteObject();
    return added;
}

void CMgrDevImg::AddWithFallback(const CString& folder, const WCHAR* name, const WCHAR* fallback,
                                 CImageList& list) {
    CString file = folder + name;
    // Images are found by position. An entry for which no file loads adds nothing and moves every
    // later index down by one, so the folder must hold the file or its fallback.
    if (AddBmp(file, kTransparent, list) || !fallback) return;
    // Type 1's set names itself as its fallback; comparing the names avoids a second try at the
    // same file.
    CString other = folder + fallback;
    if (other != file) AddBmp(other, kTransparent, list);
}

void CMgrDevImg::InitDevStateImgList(CImageList& list, int mode) {
    UpdateDeviceTypeCount();
    // The dispatch tree has a layout of its own, indexed by GetDispatchImg and not by GetVehiIcon.
    if (mode == 1 && IsOnlySupportSvrPeople() && QUORLIN_IsDispatch()) {
        InitDispatchImgList(list);
        return;
    }
    const CString folder = g_PathManager.GetCommonFolder();
    // The list has to be empty on entry, since these images must land on 0 to 14 for set 0 to
    // start at 15.
    for (const BmpName& b : kTreeHead) AddWithFallback(folder, b.name, b.fallback, list);
    const int types = m_typeCount.load(std::memory_order_acquire);
    for (int i = 1; i <= types; ++i) {
        const CString type = Number(i);
        for (const WCHAR* suffix : kTypeSetSuffix)
            AddWithFallback(folder, type + suffix, CString(kFallbackType) + suffix, list);
    }
    // These sets must come right after the last type set, where IconSet expects them.
    for (const WCHAR* name : kPttSetName)
        for (const WCHAR* suffix : kPttSetSuffix)
            AddWithFallback(folder, CString(name) + suffix, CString(kFallbackType) + suffix, list);
}

void CMgrDevImg::InitDispatchImgList(CImageList& list) {
    UpdateDeviceTypeCount();
    const CString folder = g_PathManager.GetCommonFolder();
    // Fills 0 to 20, so that the seven images of type 1 start at 7 * 1 + 14 = 21.
    for (const WCHAR* name : kDispatchHead) AddWithFallback(folder, name, nullptr, list);
    const int types = m_typeCount.load(std::memory_order_acquire);
    for (int i = 1; i <= types; ++i) {
        const CString type = Number(i);
        for (const WCHAR* suffix : kDispatchTypeSuffix) AddWithFallback(folder, type + suffix, nullptr, list);
    }
    for (const WCHAR* name : kDispatchTail) AddWithFallback(folder, name, nullptr, list);
}

void CMgrDevImg::InitChuanTreeImgList(CImageList& list) {
    const CString folder = g_PathManager.GetCommonFolder();
    for (const WCHAR* name : kChuanTree) AddWithFallback(folder, name, nullptr, list);
}

int CMgrDevImg::GetChuanUserImg(int online) { return online != 0 ? 3 : 2; }

// --- push-to-talk tree --------------------------------------------------------------

int CMgrDevImg::GetDispatchImg2(int base, int state) {
    // Adds the state's place within a set to base. Type sets use states 0 to 6, with online
    // falling to the default; terminal sets use 101, 102 and 103 for in group, offline and
    // talking. Base 9 with 102 gives 11, the place of WEB_offline.bmp. Unknown codes show the
    // first image of the set.
    switch (state) {
        case 0: case 101: return base + 1;
        case 5: case 102: return base + 2;
        case 4: case 103: return base + 3;
        case 3: return base + 4;
        case 1: return base + 5;
        case 6: return base + 6;
        default: return base;
    }
}

int CMgrDevImg::GetDispatchImg(int kind, int a, int b) {
    UpdateDeviceTypeCount();
    const int types = m_typeCount.load(std::memory_order_acquire);
    // Kinds 1 to 4 are already the indexes of the group images.
    if (kind >= 1 && kind <= 4) return kind;
    // With 5 types, kind 200 gives 35 + 14 + 7 = 56 and kind 203 gives 59, right behind the last
    // type image at 55.
    if (kind >= kKindChannelFirst && kind <= kKindChannelLast)
        return kDispatchSetSize * types + kDispatchTypeBase + kDispatchSetSize + (kind - kKindChannelFirst);
    switch (kind) {
        case kKindPc: return GetDispatchImg2(5, a);
        case kKindWeb: return GetDispatchImg2(9, a);
        case kKindAndroid: return GetDispatchImg2(13, a);
        case kKindIos: return GetDispatchImg2(17, a);
        // Here b is the device type counted from 1 and a its state: type 2 in alarm gives 7 * 2 +
        // 14 + 1 = 29.
        case kKindVehicle: return GetDispatchImg2(kDispatchSetSize * b + kDispatchTypeBase, a);
        default: return 0;
    }
}

int CMgrDevImg::IsDispatchGroupImg(int index) { return index >= 1 && index <= 4 ? 1 : 0; }

int CMgrDevImg::IsDispatchMemberImg(int index) {
    UpdateDeviceTypeCount();
    const int types = m_typeCount.load(std::memory_order_acquire);
    // Members lie between the group images and the channel images: with 5 types, indexes 5 to 55.
    // The upper bound is the index that kind 200 gets.
    return index > 4 && index < kDispatchSetSize * types + kDispatchTypeBase + kDispatchSetSize ? 1 : 0;
}
