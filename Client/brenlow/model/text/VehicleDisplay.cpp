/*
 * Turns file kinds, channel masks and device numbers into display texts, and a file record into a
 * download folder. The lookups by device give empty text or 0 when no vehicle holds it, except
 * GetDownFilePath, which falls back to the device IDNO. That function passes both name parts
 * through FolderNamePart and creates the folder before returning its path.
 */
#include "Client/brenlow/model/text/VehicleDisplay.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/Language.h"
#include "base/PathHelpers.h"
#include "base/TextHelpers.h"

static_assert(sizeof(_tagGPSFile) == 488, "_tagGPSFile is 488 bytes");
// Stops the build if these fields move, since GetDownFilePath reads the device and date straight
// from the record.
static_assert(offsetof(_tagGPSFile, nYear) == 256 && offsetof(_tagGPSFile, nMonth) == 260 &&
                  offsetof(_tagGPSFile, nDay) == 264 && offsetof(_tagGPSFile, szDevIDNO) == 276,
              "download folder fields");

namespace {

CString Lang(int id) { return GetLanguageInstance()->GetString(id); }

// Bits 9 to 16 are left out of the table because GetFileTypeEx takes their names from the vehicle.
struct AlarmKind {
    uint32_t bit;
    int textId;
};
// Output order of the record alarm kinds.
constexpr AlarmKind kAlarmKinds[] = {
    {0x1, 31004},      {0x2, 31013},      {0x4, 31026},      {0x8, 31005},      {0x10, 31011},
    {0x20, 31024},     {0x40, 31142},     {0x80, 84119},     {0x100, 31072},    {0x20000, 31172},
    {0x40000, 31173},  {0x80000, 31174},  {0x100000, 31175}, {0x200000, 31170}, {0x400000, 31171},
};

}  // namespace

// alarm is a bit mask when form is 1 and a single alarm type otherwise. An alarm file for which no
// text was found shows 27002.
CString GetFileTypeEx(CVehicleBase* vehicle, int fileType, int alarm, int form) {
    if (fileType == 0) return Lang(27001);
    if (fileType != 1) return CString();
    CString text;
    CVehicleFunc veh(vehicle);
    if (form == 1) {
        const uint32_t mask = static_cast<uint32_t>(alarm);
        for (const AlarmKind& k : kAlarmKinds)
            if (mask & k.bit) AddStringStatus(text, Lang(k.textId), u"; ");
        if (vehicle)
            for (int bit = 9; bit <= 16; ++bit)
                if (mask & (1u << bit)) AddStringStatus(text, veh.GetDevStr(6, bit - 9), u"; ");
    } else if (alarm != 0) {
        text = FormatAlarmString(vehicle ? veh.GetDevInt(11) : 0, alarm, 0);
    }
    if (text.IsEmpty()) text = Lang(27002);
    return text;
}

CString GetChannelString(int devId, int channelMask) {
    CString text;
    if (channelMask == 0) return text;
    CVehicleFunc veh = registrylookup::FindVehicleFromDevID(devId);
    if (!veh.IsValid()) return text;
    const uint32_t mask = static_cast<uint32_t>(channelMask);
    const int count = veh.GetDevInt(2);
    // Mask bits past the vehicle's channel count are dropped: with 4 channels, 0x21 names channel
    // 0 only. The limit of 32 keeps the shift within the mask.
    for (int i = 0; i < count && i < 32; ++i)
        if (mask & (1u << i)) AddStringStatus(text, veh.GetDevStr(3, i), u",");
    return text;
}

int GetDevAndChnName(const WCHAR* devIdno, int channel, CString& devText, CString& channelName) {
    if (!devIdno) return 0;
    const std::string idno = UnicodeToUTF8(devIdno);
    CVehicleFunc veh = registrylookup::FindVehicleFromDev(idno.c_str());
    // On a 0 result both output texts are left as the caller had them.
    if (!veh.IsValid()) return 0;
    channelName = veh.GetDevStr(3, channel);
    devText = veh.GetDevStr(2, 0);
    return 1;
}

namespace display {
CString FolderNamePart(const CString& text) {
    // As a whole name these would mean the current or parent folder; separators inside a name
    // become "-" so that it stays one level, as in "A/B" to "A-B".
    if (text == u"." || text == u"..") return CString(u"-");
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const WCHAR c = text[i];
        out += (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) ? u'-' : c;
    }
    return out;
}
}  // namespace display

CString GetDownFilePath(const WCHAR* root, const _tagGPSFile* file) {
    if (!file) return CString(root ? root : u"");
    const char* raw = file->szDevIDNO;
    // Bounded by the field size, as an IDNO that fills the field has no closing zero.
    const size_t len = strnlen(raw, sizeof(file->szDevIDNO));
    const std::string idno(raw, len);
    CVehicleFunc veh = registrylookup::FindVehicleFromDev(idno.c_str());
    const CString idnoText(UTF8ToUnicode(idno).c_str());
    const CString shown = veh.IsValid() ? veh.GetDevStr(1, 0) : idnoText;
    CString path(root ? root : u"");
    // root is joined as it stands and must bring its own separator: "D:/rec/", name Bus1 and IDNO
    // 1001 give "D:/rec/Bus1(1001)/2024-03-05/".
    path.AppendFormat(u"%s(%s)/%04d-%02d-%02d/", display::FolderNamePart(shown).GetString(),
                      display::FolderNamePart(idnoText).GetString(), static_cast<int>(file->nYear),
                      static_cast<int>(file->nMonth), static_cast<int>(file->nDay));
    CreateDirectoryRecursive(path.GetString());
    return path;
}
