/*
 * Builds the text of one alarm record by matching its sub-type to a formatter. GetJT809AlarmDesc
 * turns away a null alarm and other alarm types, wraps the record and its device IDNO in a
 * Message, then tries kStateRows, whose sub-types share StateLine, before a switch picks the
 * formatter for the rest. The formatters take numbers from the record's parameters and strings
 * from its two text fields, which Split and Piece cut by position so that a missing field reads as
 * empty. Text ids are resolved on each call; the code itself keeps only constant tables.
 */
#include "Client/brenlow/model/text/JT809AlarmDesc.h"

#include <string>
#include <vector>

#include "Client/brenlow/model/objects/DevGroup.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "base/TextHelpers.h"
#include "platform/string.h"

namespace {

using objhelp::Text;

constexpr int kAlarmType = 113;
constexpr int kNoStateText = 33211;
constexpr int kPlateColour = 33225;
constexpr int kExtraLabel = 33239;
constexpr int kSourceLabel = 33233, kTypeLabel = 27097, kTimeLabel = 31083;
constexpr int kItemLabel = 10094, kParam1Label = 33229;

// Text 1 of a group message stops where its continuation of text 2 begins.
constexpr size_t kText1Offset = 132, kShortText1 = 100;
// The offset is kText1Offset plus kShortText1, 132 + 100 = 232, so the short read of text 1 and
// the continuation of text 2 meet without overlap. Change these values together.
constexpr size_t kContinuationOffset = 232, kContinuationWidth = 156;

// A state's text id is the row's first state id plus the state; states
// past the row's count share one text.
struct StateRow {
    int subType, title, label, firstState, count;
};
// The count guards against running into a neighbour's ids: sub-type 25 owns 33219 and 33220, and a
// count of 3 would show 33221, the first state of sub-type 26.
constexpr StateRow kStateRows[] = {
    {22, 33200, 33207, 33208, 3}, {23, 33201, 33212, 33213, 3}, {24, 33202, 33226, 33216, 3},
    {25, 33203, 33226, 33219, 2}, {26, 33204, 33226, 33221, 4},
};

CString Ansi(const std::string& s) { return CString(AnsiToUnicode(s.data(), static_cast<int>(s.size()))); }

// Takes the text as a C string, so whatever follows an embedded zero byte is not split.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    SplitToStringVector(text.c_str(), separator, out);
    return out;
}

// Returns an empty string past the end, which lets the formatters name a field by position without
// checking how many arrived: with two pieces, index 2 gives "".
std::string Piece(const std::vector<std::string>& pieces, size_t i) {
    return i < pieces.size() ? pieces[i] : std::string();
}

// F[i]/G[j]: item j of field i.
std::string Item(const std::vector<std::string>& fields, size_t i, size_t j) {
    return Piece(Split(Piece(fields, i), ';'), j);
}

// What every sub-type reads of one record.
struct Message {
    // Borrowed from the alarm, so a Message must not outlive it; devIdno is a copy of its own.
    const _tagGPSAlarmInfo& info;
    std::string devIdno;
    CString Name() const { return GetShowNameByDevIDNO(devIdno.c_str()); }
    CString Colour() const { return FormatStringMgr::GetColorByDevIDNO(devIdno.c_str()); }
    int Param(int n) const { return info.GetParam(n); }
};

CString StateLine(const Message& m, const StateRow& row) {
    const int state = m.Param(2);
    // Negative states take the shared text too. For sub-type 22, state 2 gives 33208 + 2 = 33210,
    // while state 3 is past the count and gives 33211.
    const int stateText = state >= 0 && state < row.count ? row.firstState + state : kNoStateText;
    CString s;
    s.Format(u"%s: %s=%s, %s=%s, %s: %s", Text(row.title).GetString(), GetLanguageStr(1).GetString(),
             m.Name().GetString(), Text(kPlateColour).GetString(), m.Colour().GetString(), Text(row.label).GetString(),
             Text(stateText).GetString());
    return s;
}

// Same layout as StateLine, but the last value is text 2 as it came instead of a state text.
CString Desc27(const Message& m) {
    CString s;
    s.Format(u"%s: %s=%s, %s=%s, %s: %s", Text(33205).GetString(), GetLanguageStr(1).GetString(),
             m.Name().GetString(), Text(kPlateColour).GetString(), m.Colour().GetString(), Text(33227).GetString(),
             Ansi(m.info.GetText2()).GetString());
    return s;
}

// Field 0 of text 1 is shown whole, and field 1 only up to its first ";": "abc|X;Y" puts abc under
// 33230 and X on the item line.
CString Desc28(const Message& m) {
    const std::vector<std::string> f = Split(m.info.GetText1(), '|');
    CString s;
    s.Format(u"%s\r\n%s=%s\r\n%s=%d\r\n%s=%d\r\n%s=%s\r\n%s=%s\r\n", Text(33206).GetString(),
             Text(kItemLabel).GetString(), Ansi(Item(f, 1, 0)).GetString(), Text(33228).GetString(), m.Param(0),
             Text(kParam1Label).GetString(), m.Param(1), Text(33230).GetString(), Ansi(Piece(f, 0)).GetString(),
             Text(33231).GetString(), Ansi(m.info.GetText2()).GetString());
    return s;
}

CString Desc29(const Message& m) {
    const std::vector<std::string> f = Split(m.info.GetText1(), '|');
    // Unsigned so that the shift for the high half brings in zeros. 0x00020001 gives source 1 and
    // type 2.
    const uint32_t p2 = static_cast<uint32_t>(m.Param(2));
    CString p1;
    p1.Format(u"%d", m.Param(1));
    const std::pair<int, CString> lines[] = {
        {kItemLabel, Ansi(Item(f, 1, 0))},
        {0, m.Name()},  // the object label
        {10088, m.Colour()},
        {kParam1Label, p1},
        {kSourceLabel, FormatStringMgr::GetWarnSrc(static_cast<int>(p2 & 0xFFFF))},
        {33234, FormatStringMgr::GetWarnClass(m.Param(3))},
        {kTypeLabel, FormatStringMgr::GetWarnType(static_cast<int>(p2 >> 16))},
        {kTimeLabel, FormatGpsTime(m.info.SecondTime)},
        {33235, FormatGpsTime(m.info.Gps.Time)},
        {33236, Ansi(Item(f, 0, 0))},
        {33237, Ansi(Item(f, 0, 1))},
        {33238, Ansi(Item(f, 0, 2))},
    };
    CString s = Text(33232);
    s += u"\r\n";
    for (const auto& line : lines) {
        // An id of 0 marks the tracked object's label, whose wording GetLanguageStr picks by
        // server mode and which therefore has no fixed text id.
        const CString label = line.first ? Text(line.first) : GetLanguageStr(1);
        s.AppendFormat(u"%s: %s\r\n", label.GetString(), line.second.GetString());
    }
    return s;
}

// Warnings that may concern no device of the registry (sub-types 30, 31).
CString DescWarning(const Message& m, int subType) {
    CString name, colour, extra;
    if (IsNotifyEventText(m.devIdno.c_str())) {
        const std::vector<std::string> items = Split(m.info.GetText2(), ';');
        // Items 0 to 6 are all read below, so a shorter list leaves name, colour and extra empty.
        // "A;2;p;q;r;s;t" gives name A, the colour of index 2 and the extra text p-q-r-s-t.
        if (items.size() >= 7) {
            name = Ansi(items[0]);
            colour = FormatStringMgr::GetColorByIndex(Atoi(items[1].c_str()));
            std::string joined = items[2];
            for (size_t i = 3; i <= 6; ++i) joined += "-" + items[i];
            extra = Ansi(joined);
        }
    } else {
        name = m.Name();
        colour = m.Colour();
    }
    const _tagGPSTime& t = m.info.SecondTime;
    CString time;
    if (subType == 31) {
        time = FormatGpsTime(t);
    } else {
        // The stored year field, years since 2000, unpadded.
        time.Format(u"%d-%02d-%02d %02d:%02d:%02d", t.GetYearField(), t.GetMonth(), t.GetDay(), t.GetHour(),
                    t.GetMinute(), t.GetSecond());
    }
    CString s;
    // Here parameter 1 carries both codes, source low and type high, whereas Desc29 unpacks them
    // from parameter 2. The high half is passed on as a signed number, so 0xFFFF arrives as -1.
    s.Format(u"%s: %s=%s, %s=%s, %s=%s, %s=%s, %s=%s", Text(subType == 30 ? 33240 : 33241).GetString(),
             GetLanguageStr(1).GetString(), name.GetString(), Text(kPlateColour).GetString(), colour.GetString(),
             Text(kSourceLabel).GetString(), FormatStringMgr::GetWarnSrc(m.info.GetParam1Low16()).GetString(),
             Text(kTypeLabel).GetString(),
             FormatStringMgr::GetWarnType(static_cast<int16_t>(m.info.GetParam1High16())).GetString(),
             Text(kTimeLabel).GetString(), time.GetString());
    const CString text1 = Ansi(m.info.GetText1());
    // Text 1 and the joined items use the same label, so it can appear twice in one line.
    if (!text1.IsEmpty()) s.AppendFormat(u" ,%s=%s", Text(kExtraLabel).GetString(), text1.GetString());
    if (!extra.IsEmpty()) s.AppendFormat(u" ,%s=%s", Text(kExtraLabel).GetString(), extra.GetString());
    return s;
}

CString Desc33(const Message& m) {
    CString s;
    s.Format(u"%s: %s=%d, %s=%d, %s=%s, %s=%s", Text(33259).GetString(), Text(kParam1Label).GetString(),
             m.Param(0), Text(33260).GetString(), m.Param(1), Text(84000).GetString(),
             FormatGpsTime(m.info.SecondTime).GetString(), Text(84001).GetString(),
             FormatGpsTime(m.info.AlarmTime).GetString());
    return s;
}

CString Desc21(const Message& m) {
    const std::vector<std::string> f = Split(m.info.GetTextAt(kText1Offset, kShortText1), '|');
    CString groupLine;
    // Parameter 3 is read as a group id only when parameter 0 is 2; otherwise the group line stays
    // empty. A group without a name shows its number, such as "(id)57".
    if (m.Param(0) == 2) {
        CString group = GetGroupNameByID(m.Param(3));
        if (group.IsEmpty()) group.Format(u"(id)%d", m.Param(3));
        groupLine.Format(u"%s:%s\r\n", GetLanguageStr(5).GetString(), group.GetString());
    }
    const std::vector<std::string> items = Split(Piece(f, 1), ';');
    CString itemLines;
    // Five items are needed because index 4 is shown; with fewer, both lines are dropped together.
    if (items.size() >= 5)
        itemLines.Format(u"%s: %s\r\n%s: %s\r\n", Text(11104).GetString(), Ansi(items[2]).GetString(),
                         Text(11105).GetString(), Ansi(items[4]).GetString());
    CString s;
    s.Format(u"%s: %s\r\n%s: %d\r\n%s: %d\r\n%s%s: %s\r\n%s", Text(kItemLabel).GetString(),
             Ansi(Piece(items, 0)).GetString(), Text(11101).GetString(), m.Param(0), Text(11103).GetString(),
             m.Param(1), groupLine.GetString(), Text(11102).GetString(), Ansi(Piece(f, 0)).GetString(),
             itemLines.GetString());
    // Text 2 runs on into the bytes at 232.
    const std::string head = m.info.GetText2();
    const std::string tail = m.info.GetTextAt(kContinuationOffset, kContinuationWidth);
    std::string whole;
    ConcatStrings(&whole, 2, head.c_str(), head.size(), tail.c_str(), tail.size());
    // Converted only after joining, so a multi-byte character split between the two parts can
    // still be decoded whole.
    s.AppendFormat(u"%s:%s", Text(84216).GetString(), Ansi(whole).GetString());
    return s;
}

}  // namespace

CString GetJT809AlarmDesc(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& info = alarm->Alarm;
    if (info.GetAlarmType() != kAlarmType) return CString();
    const Message m{info, alarm->GetDevIDNO()};
    const int subType = info.GetInfo();
    // The table is searched before the switch, so a row added for a sub-type that also has a case
    // would take it over.
    for (const StateRow& row : kStateRows)
        if (row.subType == subType) return StateLine(m, row);
    switch (subType) {
    case 21: return Desc21(m);
    case 27: return Desc27(m);
    case 28: return Desc28(m);
    case 29: return Desc29(m);
    case 30:
    case 31: return DescWarning(m, subType);
    case 32: return Ansi(info.GetText2());
    case 33: return Desc33(m);
    default: return CString();
    }
}
