// Names and detail texts of the custom alarms, by sub-type.
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "CustomAlarmTables.h"
#include "CustomArmTypeMgr.h"
#include "CustomPlugin.h"
#include "base/Language.h"
#include "platform/string.h"

namespace {
// Keys of the user's own texts, each read with an index taken from the alarm's parameters.
enum { kEventSetting = 709, kInfoSetting = 710, kAnswerSetting = 711 };

// Empty when there is no language instance, so callers need no null check of their own.
CString T(int id) {
    CLanguage* lang = GetLanguageInstance();
    return lang ? lang->GetString(id) : CString();
}

CString CodeText(const CustomCodeText& row) { return row.textId ? T(row.textId) : CString(row.text); }

// The text of the code, or fallback when the table lacks it.
CString CodeOr(const CustomTable<CustomCodeText>& table, int32_t code, const CString& fallback) {
    // The caller builds the fallback before the search, so it costs a lookup even when the code is
    // found.
    const CustomCodeText* row = FindCustomCode(table, code);
    return row ? CodeText(*row) : fallback;
}

// Only the low 16 bits are shown, in hex: 0x1002A gives Unknown[2A] and -1 gives Unknown[FFFF].
CString Unknown16(int32_t v) {
    CString s;
    s.Format(u"Unknown[%X]", static_cast<unsigned>(static_cast<uint16_t>(v)));
    return s;
}

// The user's text of an indexed setting, or the language text when empty.
CString SettingOr(int id, int index, int fallbackId) {
    CString s = CConfigPlenvoINI::GetInstance()->ReadIniStrEx(id, index);
    return s.IsEmpty() ? T(fallbackId) : s;
}

CString Ansi(const std::string& bytes) { return CString(AnsiToUtf16(bytes)); }

// Parameter 0 is the media id; the four bytes of parameter 1 are type, format, event and channel,
// in that order.
CString MultimediaEvent(const _tagGPSAlarmInfo& a) {
    const int32_t id = a.GetParam(0);
    const uint8_t type = a.GetParamByte(1, 0), format = a.GetParamByte(1, 1);
    const uint8_t event = a.GetParamByte(1, 2), channel = a.GetParamByte(1, 3);
    CString part1, part2, part3, part4, part5;
    part1.Format(u"%s(%d)", T(84250), id);
    part2.Format(u"%s(%s)", T(84251), CodeOr(CustomMediaTypes(), type, T(84263)));
    part3.Format(u"%s(%s)", T(84252), CodeOr(CustomMediaFormats(), format, T(84263)));
    // An unlisted event keeps its number in the text, while an unlisted type or format shows only
    // the fallback text.
    if (const CustomCodeText* row = FindCustomCode(CustomMediaEvents(), event))
        part4.Format(u"%s(%s)", T(84255), CodeText(*row));
    else
        part4.Format(u"%s(%d%s)", T(84255), static_cast<int>(event), T(84263));
    // The channel byte counts from 0, so 0 is shown as 1.
    part5.Format(u"%s(%d)", T(84254), channel + 1);
    CString s;
    s.Format(u"%s, %s, %s, %s, %s", part1, part2, part3, part4, part5);
    return s;
}
}  // namespace

// Names are resolved here once and stored with the catalogue, so a language loaded later does not
// change them until the registry is initialised again. Without a language instance the names are
// empty, and the sub-types are registered without catalogue records.
void RegisterCustomSubTypes(CCustomArmTypeMgr& mgr) {
    const bool vehicles = IsSupportSvrNormal() != 0;
    for (const CustomSubTypeRow& row : CustomSubTypes()) {
        const CString name = row.nameId ? T(row.nameId) : CString();
        for (int32_t sub = row.from; sub <= row.to; ++sub) mgr.Register(sub, name, vehicles);
        for (int16_t sub : row.more)
            if (sub) mgr.Register(sub, name, vehicles);
    }
}

namespace zcustom {

// Returns the name and reports through isEnd whether the alarm ends an earlier one. The flag is
// reset first, so the caller gets a definite value even when no row matches.
CString FormatAlarmName(const _tagGPSAlarmInfo& alarm, bool& isEnd) {
    isEnd = false;
    const int16_t sub = alarm.GetInfo();
    CString name;
    for (const CustomNameRow& row : CustomNames()) {
        if (row.subType != sub) continue;
        switch (row.kind) {
        case CustomNameKind::One:
            name = T(row.first);
            break;
        case CustomNameKind::TwoEnd:
            isEnd = true;
            [[fallthrough]];
        case CustomNameKind::Two: {
            const CString a = T(row.first), b = T(row.second);
            // Two missing texts are no name, not a blank.
            if (!a.IsEmpty() || !b.IsEmpty()) name.Format(u"%s %s", a, b);
            break;
        }
        // Values of parameter 0 other than 1 and 2 leave the name empty, which leads to
        // "Unknow(19)" below.
        case CustomNameKind::ByP0: {
            const int32_t p0 = alarm.GetParam(0);
            if (p0 == 1) name = T(row.first);
            if (p0 == 2) name = T(row.second);
            break;
        }
        }
        break;
    }
    // Catches both a sub-type without a row and a row whose text is missing, so the name is never
    // empty.
    if (name.IsEmpty()) name.Format(u"Unknow(%d)", static_cast<int>(sub));
    return name;
}

// What the parameters mean depends on the sub-type, so each case reads them its own way. A
// sub-type without a case returns an empty detail.
CString FormatAlarmDetail(const _tagGPSAlarmInfo& a, CDevFunc& dev) {
    const int32_t p0 = a.GetParam(0), p1 = a.GetParam(1);
    CString s;
    switch (a.GetInfo()) {
    case 15: {
        CString first;
        first.Format(u"%sID(%d)", T(10011), p0);
        s.Format(u"%s, %s(%s)", first, T(84216), SettingOr(kEventSetting, p0, 84218));
        break;
    }
    case 16: {
        CString first, second;
        first.Format(u"%s(%d)", T(84215), p0);
        if (p1 == 0) second.Format(u"%s(%s)", T(84217), T(10000));
        if (p1 == 1) second.Format(u"%s(%s)", T(84217), T(84206));
        s.Format(u"%s, %s, %s(%s)", first, second, T(84216), SettingOr(kInfoSetting, p0, 84218));
        break;
    }
    case 17:
        // The bytes are joined before conversion, so a character split between the two texts is
        // still converted whole.
        s = Ansi(a.GetText1() + a.GetText2());
        break;
    case 18:
        s.Format(u"%s(%s)", T(84207), Ansi(a.GetText2()));
        break;
    case 19:
        // The range check keeps p1 - 1 inside the three texts of a row. Parameters 2 and 3 give
        // text 1013; a pair without a text leaves the detail empty.
        for (const CustomVisitRow& row : CustomVisitTexts())
            if (row.p0 == p0 && p1 >= 1 && p1 <= 3) s = T(row.byP1[p1 - 1]);
        break;
    case 20:
        s = MultimediaEvent(a);
        break;
    case 41:
        // Parameter 1 is both the number shown and the index of the user's answer text.
        s.Format(u"%s(%d),%s(%s)", T(1024), p1, T(1026), SettingOr(kAnswerSetting, p1, 1025));
        break;
    case 42:
        s.Format(u"(%s)", Ansi(a.GetText1()));
        break;
    case 44:
    case 45: {
        CString state;
        if (p1 == 0) state = T(1204);
        else if (p1 == 1) state = T(1205);
        else state.Format(u"Unknown[%d]", p1);
        s.Format(u"%s:%s %s:%s", T(1206), dev.GetDevStr(3, p0), T(1203), state);
        break;
    }
    case 54: {
        CString text;
        text.Format(u"%s:%s", T(1202), Ansi(a.GetText1()));
        // Only 0 and 1 have a leading text; other values show the text part alone.
        if (p0 == 0 || p0 == 1)
            s = T(p0 == 0 ? 1200 : 1201) + u" " + text;
        else
            s = text;
        break;
    }
    case 59:
        // Result 52 gives text 1303, while an unlisted result 5 gives Unknown[5].
        s.Format(u"%s:%s,%s:%s", T(1300), CodeOr(CustomUpgradeResults(), p0, Unknown16(p0)), T(1350),
                 CodeOr(CustomUpgradeStates(), p1, Unknown16(p1)));
        break;
    case 62:
        // Any non-zero parameter 1 counts as 1352. Byte 1 of parameter 2 is printed before byte 0.
        s.Format(u"%s:%d,%s:%s,%s:%d,%s:%d,%s:%s", T(1401), p0, T(1402), T(p1 != 0 ? 1352 : 1351), T(1403),
                 static_cast<int>(a.GetParamByte(2, 1)), T(1404), static_cast<int>(a.GetParamByte(2, 0)), T(1405),
                 Ansi(a.GetText1()));
        break;
    case 99: {
        // Parameter 0 names the encoding of the text: 0 for ANSI, 1 for UTF-8. With other values
        // the brackets stay empty.
        CString text;
        if (p0 == 0) text = Ansi(a.GetText1());
        if (p0 == 1) text = CString(Utf8ToUtf16(a.GetText1()));
        s.Format(u"%s(%s)", T(84216), text);
        break;
    }
    default:
        break;
    }
    return s;
}

}  // namespace zcustom
