/*
 * Turns the server's fixed-width records for vehicles, devices and groups into the client's own
 * records. Text fields are read up to their zero byte or width, joined where the server splits
 * them in two, and then decoded. For vehicles and groups a RecordTextMode chooses between ANSI and
 * UTF-8; the shorter overloads take the current mode and pass it on. A null source or target
 * leaves everything as it was. Vehicle and device records are built in a local and moved out at
 * the end, so values left in the target from before do not survive.
 */
#include "Client/brenlow/model/records/ClientRecords.h"

#include "platform/string.h"

namespace {

// The view points into the record and copies nothing, so it must not outlive the field. The length
// is bounded by the width because a full field has no closing zero byte.
std::string_view FieldView(const char* field, size_t width) {
    return std::string_view(field, rec::FieldLen(field, width));
}

CString Decode(std::string_view text, bool ansi) {
    return CString(ansi ? AnsiToUtf16(text) : Utf8ToUtf16(text));
}

// Two pieces, each up to its zero byte or its width, appended in order.
std::string Join(const char* a, size_t aw, const char* b, size_t bw) {
    // The second piece is appended even when the first stops early: "AB" and "CD" give "ABCD".
    // Joining bytes before decoding keeps a character that straddles the two fields whole.
    std::string s(FieldView(a, aw));
    s.append(FieldView(b, bw));
    return s;
}

}  // namespace

void InitDevInfoClient(_tagGPSDevInfoClient* out) {
    if (out) *out = _tagGPSDevInfoClient();
}

void InitDeviceClient(_tagGPSDeviceClient* out) {
    if (out) *out = _tagGPSDeviceClient();
}

void ConvertDevInfo(const _tagGPSDevInfo* src, _tagGPSDevInfoClient* out) {
    ConvertDevInfo(src, out, CurrentRecordTextMode());
}

void ConvertDevInfo(const _tagGPSDevInfo* src, _tagGPSDevInfoClient* out, const RecordTextMode& mode) {
    if (!src || !out) return;
    // Starting from a default record leaves the names beyond the counts empty, which is what makes
    // the vehicle's getters build numbered names.
    _tagGPSDevInfoClient c;

    c.nID = src->GetID();
    c.nGroupID = src->GetGroupID();
    c.cChnCount = src->ChnCount;
    c.cIconType = src->IconType;
    c.cFeeCheck = src->FeeCheck;
    c.cServiceMonths = src->ServiceMonths;
    c.cFeeMonths = src->FeeMonths;
    c.cFeeDays = src->FeeDays;
    c.nPayStartTime = src->GetPayStartTime();
    c.cUseStatus = src->UseStatus;
    c.sShortA = src->GetShortA();
    c.cIoInCount = src->IoInCount;
    c.cSensorCount = src->SensorCount;
    c.cColorIndex = src->ColorIndex;
    for (int i = 0; i < _tagGPSDevInfoClient::kSensors; ++i) c.nSensorType[i] = src->GetSensorType(i);

    const bool ansi = mode.versionOld;
    if (mode.versionOld) {
        // The longer of the full name at 106 and the short name (at 4 on V7
        // servers, else at 36); the short name on a tie.
        const std::string_view full = FieldView(src->NameCont, sizeof src->NameCont);
        const std::string_view shortName =
            mode.svrV7 ? FieldView(src->Name, sizeof src->Name) : FieldView(src->Name2, sizeof src->Name2);
        const std::string_view name = full.size() > shortName.size() ? full : shortName;
        c.strVehiName = Decode(name, true);
        // szVehiName holds UTF-8 in both modes, so an ANSI name is brought there by way of UTF-16.
        SetLongText(c.szVehiName, Utf16ToUtf8(c.strVehiName.View()));
    } else {
        SetLongText(c.szVehiName, Join(src->Name, sizeof src->Name, src->NameCont, sizeof src->NameCont));
        // Decoded from the bytes just stored, not from the source, so both forms of the name hold
        // the same text.
        c.strVehiName = CString(Utf8ToUtf16(FieldView(c.szVehiName, kLongTextSize)));
    }

    for (int i = 0; i < _tagGPSDevInfoClient::kTexts; ++i)
        c.strText[i] = Decode(FieldView(src->Text[i], 16), ansi);
    // Both limits are needed: the count comes from the server and may exceed the name fields the
    // record has.
    for (int i = 0; i < c.cChnCount && i < _tagGPSDevInfo::kMaxChnNames; ++i)
        c.strChnName[i] = Decode(FieldView(src->ChnName[i], 16), ansi);
    for (int i = 0; i < c.cIoInCount && i < _tagGPSDevInfo::kMaxIoInNames; ++i) {
        // Inputs from 8 on have their names in the channel name fields from 12 on: input 8 reads
        // ChnName[12] and input 9 reads ChnName[13].
        const char* f = i < 8 ? src->IoInName[i] : src->ChnName[12 + (i - 8)];
        c.strIoInName[i] = Decode(FieldView(f, 16), ansi);
    }
    for (int i = 0; i < c.cSensorCount && i < _tagGPSDevInfo::kMaxSensorNames; ++i) {
        // The first four names are in SensorName and the rest in a separate array, so sensor 4
        // reads SensorName56[0].
        const char* f = i < 4 ? src->SensorName[i] : src->SensorName56[i - 4];
        c.strSensorName[i] = Decode(FieldView(f, 16), ansi);
    }

    *out = std::move(c);
}

// No text mode is taken here: the texts of this record are decoded as UTF-8 whatever the server
// version.
void ConvertDevRelation(const _tagGPSVehiDevRelation* src, _tagGPSDeviceClient* out) {
    if (!src || !out) return;
    _tagGPSDeviceClient c;
    c.nID = src->GetDevID();
    SetLongText(c.szVehiIDNO, Join(src->VehiIDNO, sizeof src->VehiIDNO, src->VehiIDNOCont, sizeof src->VehiIDNOCont));
    // The device IDNO field holds 32 bytes; nothing beyond it is read.
    SetLongText(c.szDevIDNO, FieldView(src->DevIDNO, sizeof src->DevIDNO));
    c.strTextR1 = Decode(FieldView(src->TextR1, sizeof src->TextR1), false);
    c.strChnList = Decode(FieldView(src->ChnList, sizeof src->ChnList), false);
    c.strIoInList = Decode(FieldView(src->IoInList, sizeof src->IoInList), false);
    c.strIoOutList = Decode(FieldView(src->IoOutList, sizeof src->IoOutList), false);
    c.strTextR5 = Decode(FieldView(src->TextR5, sizeof src->TextR5), false);
    c.nCapability = src->GetCapability();
    c.nDevType = src->GetDevType();
    c.nDevIntA = src->GetDevIntA();
    c.cMainDev = src->MainDev;
    c.cProtocol = src->Protocol;
    c.cDevByteA = src->DevByteA;
    c.cDiskType = src->DiskType;
    c.cFactoryType = src->FactoryType;
    c.cFactoryDevType = src->FactoryDevType;
    c.nOnline = src->GetOnline();
    c.cProtocolVersion = src->ProtocolVersion;
    c.cExtProtocol = src->ExtProtocol;
    c.cLoginType = src->LoginType;
    c.cDevByteB = src->DevByteB;
    c.usChnClosedMask = src->GetChnClosedMask();
    c.usChnPtzClosedMask = src->GetChnPtzClosedMask();
    *out = std::move(c);
}

void ConvertGroupInfo(const _tagGPSDEVGroup* src, _tagGPSDEVGroupClient* out) {
    ConvertGroupInfo(src, out, CurrentRecordTextMode());
}

// Unlike the other converters, this one writes straight into out, so a field it does not set keeps
// its earlier value.
void ConvertGroupInfo(const _tagGPSDEVGroup* src, _tagGPSDEVGroupClient* out, const RecordTextMode& mode) {
    if (!src || !out) return;
    out->nID = src->GetID();
    out->nParentID = src->GetParentID();
    out->nLevel = src->GetLevel();
    // In ANSI mode the name ends with the first field and NameCont is not read; otherwise both
    // fields make up one UTF-8 name.
    if (mode.versionOld || mode.groupNameAnsi)
        out->strName = Decode(FieldView(src->Name, sizeof src->Name), true);
    else
        out->strName = Decode(Join(src->Name, sizeof src->Name, src->NameCont, sizeof src->NameCont), false);
}
