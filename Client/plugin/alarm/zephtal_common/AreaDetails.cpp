// The marker and area rows read the user's map objects and the region names
// of brenlow; the driver rows split the driver's items out of the texts.
#include "AreaDetails.h"

#include <vector>

#include "Client/brenlow/model/map/MyMapInfomation.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/string.h"

namespace zcommon {
namespace {
CVMgrMyMapInfomation* Markers() { return CVMgrMyMapInfomation::GetInstance(); }

CString AreaForm(int lead, const CString& name, const CString& kind) {
    CString s;
    s.Format(u"%s(%s),%s(%s)", Txt(lead), name, Txt(84120), kind);
    return s;
}

CString SpeedText(double kmh) { return FormatSpeedToString(static_cast<float>(kmh)); }

// Mind the order: d.p1 goes in as the area id and d.p0 as the kind.
CString AreaOf(DetailAlarm& d, int label) { return AreaText(d.a, d.a.GetText1(), d.p1, d.p0, label); }

// Pieces between ";"; a trailing empty piece is dropped, so "" has none.
std::vector<CString> Pieces(const CString& text) {
    // Starting with one empty piece lets each ";" simply open the next. Empty pieces in the middle
    // keep their place: "a;;b" gives three pieces, "a;" gives one, and "a;;" gives "a" and an
    // empty one, because a single trailing piece is dropped.
    std::vector<CString> items(1);
    for (int k = 0; k < text.GetLength(); ++k) {
        const WCHAR ch = text.GetString()[k];
        if (ch == u';') items.emplace_back();
        else items.back() += ch;
    }
    if (items.back().IsEmpty()) items.pop_back();
    return items;
}

// Whether the text starts with a decimal number other than 0, as a C reader
// takes the number (blanks, then a sign, then digits).
bool NonZeroNumber(const CString& text) {
    // The walk needs no length, as the terminating zero fails each test. " -07" is true; "0.5" is
    // false, because reading ends at the point.
    const WCHAR* p = text.GetString();
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
    if (*p == u'+' || *p == u'-') ++p;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (*p != u'0') return true;
    return false;
}

void AddLabelled(CString& out, int label, const CString& item) {
    // Without this an absent item would still leave its label in the list.
    if (item.IsEmpty()) return;
    CString part;
    part.Format(u"%s:%s", Txt(label), item);
    AddStringStatus(out, part, u",");
}
}  // namespace

CString AreaText(const _tagGPSAlarmInfo& alarm, const std::string& name, int32_t area, int32_t kind, int label) {
    // Two routes follow. An alarm marked as by id, or one without a name, is looked up in the
    // store; otherwise the name sent with the alarm is used and the area id is ignored.
    CVMgrMyMapInfomation* store = Markers();
    if (alarm.IsAreaById() || name.empty()) {
        // A copy of the head: a download may replace or delete the stored
        // entry on another thread while the text is made.
        _tagGPSMapMarker marker;
        if (store->FindMapMarker(area, marker)) {
            // A nonzero label takes the place of the marker's own kind text.
            const CString kindText = label ? Txt(label) : store->GetMarkerType(marker);
            return AreaForm(marker.GetType() == 4 ? 84153 : 84152, store->GetMarkerName(marker), kindText);
        }
        CString region;
        // An id that matches no marker is tried as an administrative region; if that fails too,
        // the text below shows the bare id.
        if (store->GetAdminRegionAreaName(area, region)) return AreaForm(84152, region, Txt(84155));
        CString s;
        s.Format(u"%s(%d),%s(%s)", Txt(84121), area, Txt(84120), Txt(84123));
        return s;
    }
    CString kindText;
    if (label) {
        kindText = Txt(label);
    } else {
        // GetMarkerType takes a marker, so a zeroed one carries just the type. Kind 1 is turned
        // into type 10 for this call alone; the lead text below still tests the kind as given.
        _tagGPSMapMarker blank{};
        blank.SetType(kind == 1 ? 10 : kind);
        kindText = store->GetMarkerType(blank);
    }
    return AreaForm(kind == 4 ? 84153 : 84152, CString(Utf8ToUtf16(name)), kindText);
}

CString MarkerNamed(DetailAlarm& d) {
    // A missing name yields an empty result, not a lone label.
    const CString name = Markers()->GetMarkerName(d.p0);
    return name.IsEmpty() ? CString() : Txt(31052) + name;
}

CString MarkerSpeeds(DetailAlarm& d) {
    CString s;
    // Each speed is held in tenths, so 605 is passed on as 60.5. The mask keeps the low 14 bits of
    // d.s, which leaves higher bits out of the number.
    s.Format(u"%s%s %s:%s, %s:%s, %s:%s", Txt(31052), Markers()->GetMarkerName(d.p0), Txt(31110),
             SpeedText((d.s & 0x3fff) / 10.0), Txt(31111), SpeedText(d.p1 / 10.0), Txt(31112),
             SpeedText(d.p2 / 10.0));
    return s;
}

CString AreaSpeedPair(DetailAlarm& d) { return SpeedPair(AreaOf(d, 0), d.p2, d.s); }

// The empty name forces the lookup by id in AreaText, whatever the alarm's own flag says.
CString AreaById(DetailAlarm& d) { return AreaText(d.a, std::string(), d.i, 0, 0); }

CString AreaDirection(DetailAlarm& d) {
    // Values other than 0 and 1 have no text here, so the whole detail stays empty.
    if (d.p2 != 0 && d.p2 != 1) return CString();
    CString s;
    s.Format(u"%s, %s(%s)", AreaOf(d, 0), Txt(84130), Txt(d.p2 == 0 ? 84131 : 84132));
    return s;
}

CString AreaInOut(DetailAlarm& d) {
    if (d.p2 != 0 && d.p2 != 1) return CString();
    CString s;
    s.Format(u"%s, %s", AreaOf(d, 84156), Txt(d.p2 == 0 ? 84139 : 84140));
    return s;
}

CString AreaOnly(DetailAlarm& d) { return AreaOf(d, 0); }

CString DriverIdentity(DetailAlarm& d) {
    CString prefix;
    bool listForm = false, secondForm = false;
    // This case may finish early: a nonzero d.p2 returns the prefix and one text, 84241 to 84244
    // for 1 to 4 and 84240 for other values. With zero it goes on to the driver items.
    if (d.p0 == 6 && d.p1 == 2) {
        if (d.p3 == 1) {
            prefix = Txt(84219);
        } else if (d.p3 == 2) {
            prefix = Txt(84220);
            secondForm = true;
        }
        if (!prefix.IsEmpty()) prefix += u";";
        if (d.p2 != 0) return prefix + Txt(d.p2 >= 1 && d.p2 <= 4 ? 84240 + d.p2 : 84240);
    } else if (d.p0 == 1) {
        listForm = true;
        prefix = Txt(d.i != 0 ? 84219 : 84220);
        secondForm = d.i == 0;
    }
    std::vector<CString> items = Pieces(d.Text1());
    // Pads short input with empty pieces and cuts long input, so indexes 0 to 4 below are valid.
    items.resize(5);
    // Stays true when the second text is empty; otherwise its first piece decides.
    bool on = true;
    const CString text2 = d.Text2();
    if (!text2.IsEmpty()) {
        const std::vector<CString> flags = Pieces(text2);
        if (!flags.empty()) {
            on = NonZeroNumber(flags[0]);
            // Joined before the emptiness tests below, so this piece alone makes the first item
            // count as present: "X" with "1;Y" becomes "X(Y)".
            if (flags.size() > 1 && !flags[1].IsEmpty()) items[0] += u"(" + flags[1] + u")";
        }
    }
    const CString state = Txt(on ? 10005 : 10006);
    CString s;
    // The list form leaves out empty items and the on/off state. The other form prints each label,
    // even for an empty item. Both show item 2 ahead of item 1.
    if (listForm) {
        s = prefix;
        AddLabelled(s, 84209, items[0]);
        AddLabelled(s, 84210, items[2]);
        AddLabelled(s, 84212, items[1]);
        AddLabelled(s, 84211, items[3]);
        AddLabelled(s, 84232, items[4]);
    } else if (!secondForm || !items[0].IsEmpty() || !items[1].IsEmpty() || !items[2].IsEmpty() ||
               !items[3].IsEmpty()) {
        s.Format(u"%s%s:%s,%s:%s,%s:%s,%s:%s,%s:%s,%s:%s", prefix, Txt(84209), items[0], Txt(84210), items[2],
                 Txt(84212), items[1], Txt(84211), items[3], Txt(84232), items[4], Txt(84231), state);
    } else {
        // The second form with its first four items empty shrinks to the state alone.
        s.Format(u"%s%s:%s", prefix, Txt(84231), state);
    }
    return s;
}

CString DriverCard(DetailAlarm& d) {
    CString s = d.i == 1 ? Txt(84225) : d.i == 2 ? Txt(84226) : CString();
    if (!s.IsEmpty()) s += u" ";
    const std::vector<CString> items = Pieces(d.Text1());
    // Below four pieces just the lead text is returned. As a trailing empty piece is dropped,
    // "a;b;c;" counts as three and stops here.
    if (items.size() < 4) return s;
    if (!items[0].IsEmpty()) s.AppendFormat(u"%s:%s,", Txt(84222), items[0]);
    if (!items[1].IsEmpty()) s.AppendFormat(u"%s:%s,", Txt(84223), items[1]);
    if (!items[3].IsEmpty()) s.AppendFormat(u"%s:%s", Txt(84224), items[3]);
    return s;
}
}  // namespace zcommon
