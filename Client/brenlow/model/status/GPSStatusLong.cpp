// Video (JT/T 1078), active-safety and long-record extension lists of the
// status parser; their alarms go through the parser's insertion rule.
// Everything past byte 71 is read through LongRecord(), so a short record,
// or a long one the parser may only view as short, gives nothing of the
// extension whatever its form bits say.
#include <cstdint>

#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/status/SafetyTables.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/MgrJTT.h"

using objhelp::Text;
using safetytables::Table;

namespace {

enum : int {
    kTxtNoPosition = 20085,
    kTxtAdasValue = 32401,
    kTxtAdasSpeed = 32402,
    kTxtAdasDuration = 32403,
    kTxtLaneFirst = 32414,
    kTxtLaneSecond = 32415,
    kTxtAdasState0 = 35220,
    kTxtStorageFault = 63043,
    kTxtDsmValue = 63181,
    kTxtValueA = 62058,
    kTxtTwoFlags = 62059,
    kTxtFlags15 = 62061,
    kTxtTyres = 62076,
    kTxtExtSpeed = 62200,
    kTxtSpeedLimit = 62202,
};
enum : int {
    kCodeVideoLost = 4,
    kCodeVideoMasking = 5,
    kCodeOtherVideo = 244,
    kCodeVideo245 = 245,
    kCodeAbnormalDrive = 248,
    kCodeStorageFault = 335,
    kCodeDsmExtra = 637,
    kCodeSafety2High = 727,
    kCodeSafety1High = 744,
};
// A channel-name text longer than this is broken in its middle.
constexpr int kChannelTextBreak = 40;
constexpr uint16_t kNoTyreWord = 0xFFFF;
constexpr uint8_t kNoTyreByte = 0xFF;

bool Stopped(int stopAtFirst, const CString& alarms) { return stopAtFirst && !alarms.IsEmpty(); }

// A code the user has not masked is added; a masked one only when its status
// item is not shielded, so it can still show as status.
bool MayAdd(int code) {
    if (!CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(code)) return true;
    const int item = GetGPSStatusType(code);
    return item == 0 || !CGPSStatusShieldMgr::GetInstance()->IsShield(item);
}

// One code per row: a row's level-1 bit wins over its level-2 bit; `add`
// takes the codes that pass the mask and shield test. Bit r of `hit` is set
// for each row r added. False when stop-at-first ended the run.
template <class AddFn>
bool RunTable(Table table, uint32_t level1, uint32_t level2, const CString& alarms, int stopAtFirst, AddFn add,
              uint32_t* hit = nullptr) {
    unsigned index = 0;
    for (const safetytables::Row& row : safetytables::RowsOf(table)) {
        int code = 0;
        if (level1 >> row.bit & 1u)
            code = row.codeA;
        else if (level2 >> row.bit & 1u)
            code = row.Level2Code();
        if (code && MayAdd(code)) {
            add(code);
            if (hit) *hit |= 1u << index;
        }
        ++index;
        if (Stopped(stopAtFirst, alarms)) return false;
    }
    return true;
}

// "(names)" of a channel list, broken in its middle when long; empty for none.
CString ChannelDetail(CString names) {
    if (names.IsEmpty()) return names;
    if (names.GetLength() > kChannelTextBreak) names.Insert(names.GetLength() / 2, u"</br>");
    CString detail;
    detail.Format(u"(%s)", names);
    return detail;
}

bool HasVideoBlock(uint32_t subType) { return subType == 1 || subType == 3; }

// --- long-record extension items (LongStatusItems.inc) ----------------------

bool Shielded(int item) { return CGPSStatusShieldMgr::GetInstance()->IsShield(item) != 0; }

// Bit k of `bits` set and its item firstShield + k not shielded: the text of
// language firstText + k.
void FlagItems(uint32_t bits, int count, int firstShield, int firstText, CString& status) {
    for (int k = 0; k < count; ++k)
        if ((bits >> k & 1u) && !Shielded(firstShield + k)) AddStringStatus(status, Text(firstText + k), u",");
}

void ValueA(const _tagGPSVehicleLongGps& r, int, CString& status) {
    CString item;
    item.Format(u"%s: %d", Text(kTxtValueA), static_cast<int>(r.GetValueA()));
    AddStringStatus(status, item, u",");
}
void TwoFlags(const _tagGPSVehicleLongGps& r, int firstShield, CString& status) {
    FlagItems(r.GetTwoFlags(), 2, firstShield, kTxtTwoFlags, status);
}
void Flags15(const _tagGPSVehicleLongGps& r, int firstShield, CString& status) {
    FlagItems(r.GetFlags15(), 15, firstShield, kTxtFlags15, status);
}
void AnalogInputs(const _tagGPSVehicleLongGps& r, int, CString& status) {
    if (!IsCheckMode()) return;
    CString item;
    item.Format(u"AD0:%d AD1:%d", static_cast<int>(r.GetAd0()), static_cast<int>(r.GetAd1()));
    AddStringStatus(status, item, u",");
}

// The tyre block group by group with a running cursor. A group shows its
// present values numbered among themselves (1, 2, ... which is the tyre's own
// number when all are present), and a lone value without a number.
void Tyres(const _tagGPSVehicleLongGps& r, int, CString& status) {
    const bool words = IsTmpsParseWord() != 0;
    const safetytables::TyreForm form = words ? safetytables::TyreForm::Word : safetytables::TyreForm::Byte;
    const WCHAR* unit = words ? u" kPa" : u" Pa";
    auto value = [&](int i, int* v) {
        if (words) {
            const uint16_t w = r.GetTyreWord(i);
            *v = w;
            return w != kNoTyreWord;
        }
        const uint8_t b = r.GetTyreByte(i);
        *v = b;
        return b != kNoTyreByte;
    };
    CString list;
    int cursor = 0;
    for (const safetytables::TyreGroup& g : safetytables::kTyreGroups) {
        if (g.form != form) continue;
        const int first = cursor;
        cursor += g.count;
        int v = 0;
        int present = 0;
        for (int i = first; i < cursor; ++i) present += value(i, &v) ? 1 : 0;
        if (!present) continue;
        const CString label = Text(g.label);
        int number = 0;
        for (int i = first; i < cursor; ++i) {
            if (!value(i, &v)) continue;
            ++number;
            CString entry;
            if (present == 1)
                entry.Format(u"%s:%d%s", label, v, unit);
            else
                entry.Format(u"%s%d:%d%s", label, number, v, unit);
            AddStringStatus(list, entry, u",");
        }
    }
    if (list.IsEmpty()) list = Text(kTxtNoPosition);
    CString item;
    item.Format(u"%s: %s", Text(kTxtTyres), list);
    AddStringStatus(status, item, u",");
}

// Kilometres per hour as they stand: the extension carries whole km/h.
void ExtendedSpeed(const _tagGPSVehicleLongGps& r, int, CString& status) {
    CString item;
    item.Format(u"%s:%s", Text(kTxtExtSpeed), FormatSpeedToString(static_cast<float>(r.GetExtSpeed())));
    AddStringStatus(status, item, u",");
}
void Road(const _tagGPSVehicleLongGps& r, int, CString& status) {
    AddStringStatus(status, FormatStringMgr::FormatRoadType(r.GetRoadType()), u",");
    CString item;
    item.Format(u"%s:%s", Text(kTxtSpeedLimit), FormatSpeedToString(static_cast<float>(r.GetRoadSpeedLimit())));
    AddStringStatus(status, item, u",");
}

struct LongItem {
    unsigned maskBit;
    int firstShield;
    int lastShield;
    void (*build)(const _tagGPSVehicleLongGps&, int firstShield, CString& status);
};
constexpr LongItem kLongItems[] = {
#define LONG_ITEM(bit, first, last, fn) {bit, first, last, &fn},
#include "Client/brenlow/model/status/LongStatusItems.inc"
#undef LONG_ITEM
};

}  // namespace

// --- JT/T 1078 video alarms ------------------------------------------------

void CGPSStatusParse::GetVideo1078Status(CString& status, CString& alarms, int channelCount, int stopAtFirst) {
    const _tagGPSVehicleGps& g = *m_pGps;
    const uint32_t sub = g.GetSubType();
    // No channels (or a count that makes no sense) name none.
    const uint32_t channels =
        channelCount >= 32 ? 0xFFFFFFFFu : channelCount <= 0 ? 0u : (1u << channelCount) - 1u;
    CMgrJTT* jtt = CMgrJTT::GetInstance();

    if (IsVideo1078Lost()) {
        CString detail;
        if (HasVideoBlock(sub))
            detail = ChannelDetail(
                jtt->GetVideoLostString((sub == 1 ? g.GetVideoLostMask1() : g.GetVideoLostMask3()) & channels));
        AddAlarmStatus(status, alarms, kCodeVideoLost, detail.GetString(), 0);
    }
    if (Stopped(stopAtFirst, alarms)) return;

    if (IsVideo1078Mask()) {
        CString detail;
        if (HasVideoBlock(sub))
            detail = ChannelDetail(jtt->GetVideoMaskString(
                (sub == 1 ? g.GetVideoMaskingMask1() : g.GetVideoMaskingMask3()) & channels));
        AddAlarmStatus(status, alarms, kCodeVideoMasking, detail.GetString(), 0);
    }
    if (Stopped(stopAtFirst, alarms)) return;

    const CString storage = GetVideo1078DiskError();
    if (!storage.IsEmpty()) InsertAlarmStatusEx(kCodeStorageFault, status, alarms, storage, 0, 0);
    if (Stopped(stopAtFirst, alarms)) return;

    if (IsVideo1078OtherAlarm()) AddAlarmStatus(status, alarms, kCodeOtherVideo, 0);
    if (Stopped(stopAtFirst, alarms)) return;

    if (m_pGps->StatusBit(2, gpsbits::S2_ABNORMAL_DRIVING)) {
        CString detail;
        if (sub == 1) {
            const CString drive = jtt->GetAbnormalDrive(static_cast<uint16_t>(g.GetAbnormalDriveType1()),
                                                        g.GetAbnormalDriveValue1());
            if (!drive.IsEmpty()) detail.Format(u"(%s)", drive);
        }
        AddAlarmStatus(status, alarms, kCodeAbnormalDrive, detail.GetString(), 0);
    }
    if (Stopped(stopAtFirst, alarms)) return;

    if (m_pGps->StatusBit(2, gpsbits::S2_ALARM_245)) AddAlarmStatus(status, alarms, kCodeVideo245, 0);
}

CString CGPSStatusParse::GetVideo1078DiskError() {
    if (!IsVideo1078DiskError()) return CString();
    CString text = Text(kTxtStorageFault);
    const uint32_t sub = m_pGps->GetSubType();
    if (!HasVideoBlock(sub)) return text;
    // The same 16 bits in both sub-types: main storage low, backup high.
    const uint16_t bits = sub == 1 ? static_cast<uint16_t>(m_pGps->GetStorageFault1()) : m_pGps->GetStorageFault3();
    CMgrJTT* jtt = CMgrJTT::GetInstance();
    CString names = jtt->GetMainStorage(bits);
    AddStringStatus(names, jtt->GetDisasterRecoveryStorage(bits), u",");
    if (names.IsEmpty()) return text;
    CString out;
    out.Format(u"%s(%s)", text, names);
    return out;
}

// --- active safety -----------------------------------------------------------

void CGPSStatusParse::GetSB1078Status(CString& status, CString& alarms, int stopAtFirst) {
    const _tagGPSVehicleGps& g = *m_pGps;
    if (g.GetSubType() != 3) {
        GetSB1078StatusLong(status, alarms, stopAtFirst);
        return;
    }

    auto add = [&](int code) { AddAlarmStatus(status, alarms, code, 0); };
    uint32_t adasHit = 0;
    if (!RunTable(Table::ShortAdas, g.GetAdasLevel1Bits(), g.GetAdasLevel2Bits(), alarms, stopAtFirst, add, &adasHit))
        return;
    auto hit = [&](unsigned row) { return (adasHit >> row & 1u) != 0; };
    if (!stopAtFirst && adasHit) {
        CString item;
        item.Format(u"%s:%d", Text(kTxtAdasValue), static_cast<int>(g.GetAdasEventValue()));
        AddStringStatus(status, item, u",");
        if (hit(0) || hit(1)) {
            item.Format(u"%s:%s", Text(kTxtAdasSpeed), FormatSpeedToString(static_cast<float>(g.GetAdasEventSpeed())));
            AddStringStatus(status, item, u",");
        }
        if (hit(0) || hit(1) || hit(3)) {
            item.Format(u"%s:%d (ms)", Text(kTxtAdasDuration), static_cast<int>(g.GetAdasEventDuration() * 100));
            AddStringStatus(status, item, u",");
        }
        if (hit(1)) AddStringStatus(status, Text(g.GetLaneEventSecondState() ? kTxtLaneSecond : kTxtLaneFirst), u",");
        if (hit(5) && g.GetAdasState() < 3)
            AddStringStatus(status, Text(kTxtAdasState0 + static_cast<int>(g.GetAdasState())), u",");
    }

    uint32_t dsmHit = 0;
    if (!RunTable(Table::ShortDsm, g.GetDsmLevel1Bits(), g.GetDsmLevel2Bits(), alarms, stopAtFirst, add, &dsmHit))
        return;
    if (!stopAtFirst && (dsmHit & 1u)) {
        CString item;
        item.Format(u"%s:%d", Text(kTxtDsmValue), static_cast<int>(g.GetDsmValue()));
        AddStringStatus(status, item, u",");
    }

    // These go through the insertion rule alone.
    const struct {
        bool on;
        int code;
    } extra[] = {
        {g.IsDsmAlarm637(), kCodeDsmExtra}, {g.IsSubAlarm63x(633), 633}, {g.IsSubAlarm63x(634), 634},
        {g.IsSubAlarm63x(635), 635},        {g.IsSubAlarm641(), 641},    {g.IsSubAlarm642(), 642},
    };
    for (const auto& e : extra) {
        if (e.on) add(e.code);
        if (Stopped(stopAtFirst, alarms)) return;
    }
}

void CGPSStatusParse::GetSB1078StatusLong(CString& status, CString& alarms, int stopAtFirst) {
    const _tagGPSVehicleLongGps* r = LongRecord();
    if (!r) return;
    using L = _tagGPSVehicleLongGps;
    auto add = [&](int code) { AddAlarmStatus(status, alarms, code, 0); };
    const struct {
        unsigned maskBit;
        Table table;
        uint32_t level1, level2;
    } tables[] = {
        {L::EXT_ADAS, Table::LongAdas, r->GetAdasLevel1(), r->GetAdasLevel2()},
        {L::EXT_DSM, Table::LongDsm, r->GetDsmLevel1(), r->GetDsmLevel2()},
        {L::EXT_SAFETY1, Table::Byte1, r->GetSafety1Low(), 0},
        {L::EXT_SAFETY2, Table::Byte2, r->GetSafety2Low(), 0},
        {L::EXT_SAFETY3, Table::Byte3, r->GetSafety3Bits45(), r->GetSafety3Bits67()},
    };
    for (const auto& t : tables) {
        if (r->HasExt(t.maskBit) && !RunTable(t.table, t.level1, t.level2, alarms, stopAtFirst, add)) return;
        // Alarm 637 of byte 105 comes after the DSM table, whatever the mask.
        if (t.table == Table::LongDsm) {
            if (r->IsSafety3Alarm637()) add(kCodeDsmExtra);
            if (Stopped(stopAtFirst, alarms)) return;
        }
    }
    if (r->HasExt(L::EXT_SAFETY_HIGH_BITS)) {
        if (r->GetSafety2Bit7() && MayAdd(kCodeSafety2High)) add(kCodeSafety2High);
        if (Stopped(stopAtFirst, alarms)) return;
        if (r->GetSafety1Bit3() && MayAdd(kCodeSafety1High)) add(kCodeSafety1High);
    }
}

// --- long-record extension ---------------------------------------------------

void CGPSStatusParse::GetLongGPSStatus(CString& status) {
    const _tagGPSVehicleLongGps* r = LongRecord();
    if (!r) return;
    for (const LongItem& item : kLongItems) {
        if (!r->HasExt(item.maskBit)) continue;
        if (item.firstShield && item.firstShield == item.lastShield && Shielded(item.firstShield)) continue;
        item.build(*r, item.firstShield, status);
    }
}
