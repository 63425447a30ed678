// Detail texts of the standard alarms: one formatter per row of start
// codes, picked from a table; active-safety codes without a row go to the
// safety formatter.
#include "AlarmDetails.h"

#include <ctime>
#include <vector>

#include "ArmTypeMgr.h"
#include "AreaDetails.h"
#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/MgrJTT.h"
#include "CommonPlugin.h"
#include "platform/string.h"

namespace zcommon {

// Takes the alarm's fields once for the formatters. r is the type as received and t the start code
// it maps to, so a formatter can tell a start from its end although both reach the same row. The
// alarm and device are held by reference and must outlive this object.
DetailAlarm::DetailAlarm(const _tagGPSAlarmInfo& alarm, CDevFunc& device, int32_t start, int32_t isEndFlag)
    : a(alarm),
      dev(device),
      r(alarm.GetAlarmType()),
      t(start),
      isEnd(isEndFlag),
      i(alarm.GetInfo()),
      p0(alarm.GetParam(0)),
      p1(alarm.GetParam(1)),
      p2(alarm.GetParam(2)),
      p3(alarm.GetParam(3)),
      s(alarm.Gps.GetSpeedFuelWord()) {
    // An empty handle's id 0 could match a device with id 0.
    if (dev.IsValid()) vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(dev.GetID());
}

CString DetailAlarm::Text1() const { return CString(AnsiToUtf16(a.GetText1())); }
CString DetailAlarm::Text2() const { return CString(AnsiToUtf16(a.GetText2())); }

CString Txt(int id) { return PluginText(id); }

CString SpeedPair(const CString& lead, int32_t limit, uint32_t speedWord) {
    CString pair;
    // The mask drops the bits above the low 14, and the integer division drops the tenths: a speed
    // word of 855 shows as 85 km/h.
    pair.Format(u"%s(%dkm/h), %s(%dkm/h)", Txt(32101), limit, Txt(32100), static_cast<int>((speedWord & 0x3fff) / 10));
    CString out = lead;
    AddStringStatus(out, pair, u", ");
    return out;
}

CString AreaLevelText(int32_t v) {
    static const char16_t* const kZones[] = {u"一级区域", u"二级区域", u"三级区域", u"绿色围栏"};
    // Values 1 to 4 become texts 84124 to 84127; 5 to 8 index the fixed names from 0. The empty
    // result for the rest tells AreaLevel to leave the level out.
    if (v >= 1 && v <= 4) return Txt(84123 + v);
    if (v >= 5 && v <= 8) return CString(kZones[v - 5]);
    return CString();
}

CString IndexText(int32_t v) {
    if (v >= 0 && v <= 10) return Txt(32103 + v);
    CString s;
    s.Format(u"%s%d", Txt(35212), v);
    return s;
}

SYSTEMTIME LocalTimeOf(int32_t seconds) {
    SYSTEMTIME st{};
    const time_t when = static_cast<time_t>(seconds);
    struct tm tm{};
    if (!localtime_r(&when, &tm)) return st;
    // The C library counts years from 1900 and months from 0, while SYSTEMTIME holds them as
    // written, hence the two offsets. The milliseconds stay 0.
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    return st;
}

CString PercentText(int32_t v) {
    // In 64 bits with the sign in front: a negative value must not show
    // "-12.-5%".
    const long long m = v < 0 ? -static_cast<long long>(v) : v;
    // The sign is kept apart because -5 / 100 is 0 and would lose it: -5 gives "-0.05%". The
    // two-digit padding makes 1205 "12.05%" and not "12.5%".
    const char16_t* sign = v < 0 ? u"-" : u"";
    CString s;
    if (m % 100 == 0) s.Format(u"%s%lld%%", sign, m / 100);
    else s.Format(u"%s%lld.%02lld%%", sign, m / 100, m % 100);
    return s;
}

namespace {
CString Empty(DetailAlarm&) { return CString(); }

// A text by value from consecutive ids; empty outside first..last.
CString TextInRange(int32_t v, int32_t first, int32_t last, int firstId) {
    return v >= first && v <= last ? Txt(firstId + static_cast<int>(v - first)) : CString();
}

CString Speed(double kmh) { return FormatSpeedToString(static_cast<float>(kmh)); }
CString Seconds(int32_t v) { return FormatSecondEx(static_cast<unsigned int>(v)); }
CString Sized(int32_t bytes) { return GetFileSize(static_cast<unsigned int>(bytes)); }

// Only the low 16 bits of Info count. Bits 0 to 2 are axis letters that share text 84157, and bits
// 3 to 12 each have a text of their own, held in a table because the ids are not consecutive. Info
// 13 (bits 0, 2 and 3) gives "XZ", text 84157, then text 84158.
CString Axes(DetailAlarm& d) {
    static const int kBitTexts[] = {84158, 84159, 84162, 84163, 84164, 84165, 84166, 84167, 84168, 84169};
    const uint16_t bits = static_cast<uint16_t>(d.i);
    CString out;
    if (bits & 7) {
        if (bits & 1) out += u"X";
        if (bits & 2) out += u"Y";
        if (bits & 4) out += u"Z";
        out += u" ";
        out += Txt(84157);
    }
    for (int b = 3; b <= 12; ++b)
        if (bits & (1u << b)) AddStringStatus(out, Txt(kBitTexts[b - 3]), u",");
    return out;
}

CString Channels(DetailAlarm& d) {
    // A channel is listed when either field has its bit: Info 1 with P0 4 makes mask 5 and names
    // channels 0 and 2. The unsigned type keeps the shift to bit 31 well defined.
    const uint32_t mask = static_cast<uint32_t>(d.i) | static_cast<uint32_t>(d.p0);
    CString out;
    for (int b = 0; b < 32; ++b)
        if (mask & (1u << b)) AddStringStatus(out, d.dev.GetDevStr(3, b), u",");
    return out;
}

CString Sensor(DetailAlarm& d) {
    CString s;
    // P1 is in hundredths, so 2550 prints as 25.50. Info is the index of the name, and P0 selects
    // between two state texts, with everything but 1 taking 63113.
    s.Format(u"%s:%0.2f %s,%s:%s,%s:%s", Txt(63110), d.p1 / 100.0, Txt(69202), Txt(63111), d.vehicle.GetDevStr(7, d.i),
             Txt(63112), Txt(d.p0 == 1 ? 63114 : 63113));
    return s;
}

CString DiskState(int32_t v) {
    switch (v) {
    case 1: return Txt(63033);
    case 2: return Txt(63028);
    case 3: return Txt(63034);
    default: return CString();
    }
}

// Info gives the disk state, and P0 is a bit mask read twice, once for each storage group. An
// unknown state drops the whole state part, P1 included, but the storage texts are still added.
CString Storage(DetailAlarm& d) {
    CString out;
    const CString state = DiskState(d.i);
    if (!state.IsEmpty()) {
        out = Txt(31146);
        if (d.p1 != 0) out.AppendFormat(u"(%s %d)", state, d.p1);
        else out.AppendFormat(u"(%s)", state);
    }
    CMgrJTT* jtt = CMgrJTT::GetInstance();
    const uint32_t mask = static_cast<uint32_t>(d.p0);
    AddStringStatus(out, jtt->GetMainStorage(mask), u"   ");
    AddStringStatus(out, jtt->GetDisasterRecoveryStorage(mask), u"   ");
    return out;
}

CString SpeedOnly(DetailAlarm& d) {
    // The raw type is tested here, not the start code: the end of type 61 carries no speed text.
    // Overspeed reaches this test only for devices whose value 53 is 0.
    if (d.r == 61 && d.isEnd == 1) return CString();
    return Speed(d.p0 / 100.0);
}

CString Overspeed(DetailAlarm& d) {
    // Value 53 of the device chooses the form: 0 gives the bare speed, anything else a labelled
    // speed. The limit is the vehicle's value 73, already in km/h, whereas P0 is in hundredths
    // (8050 is 80.5 km/h).
    if (d.dev.GetDevInt(53) == 0) return SpeedOnly(d);
    CString out;
    out.Format(u"%s: %s", Txt(31110), Speed(d.p0 / 100.0));
    const int limit = d.vehicle.GetDevInt(73);
    if (limit > 0) {
        CString part;
        part.Format(u"%s: %s", Txt(32101), Speed(limit));
        AddStringStatus(out, part, u",");
    }
    return out;
}

CString Counter(DetailAlarm& d) {
    CString s;
    s.Format(u"%s, %s: %d", Txt(d.i != 0 ? 31115 : 31114), Txt(31116), d.p0);
    return s;
}

CString Fatigue(DetailAlarm& d) {
    CString rest;
    if (d.p0 != 0) rest.Format(u"%s(%s)", Txt(63006), Seconds(d.p0));
    CString s;
    // P1 is the duration when it is set, and Info stands in when P1 is 0. A P0 of 0 leaves the
    // second part empty.
    s.Format(u"%s(%s) %s", Txt(63005), Seconds(d.p1 != 0 ? d.p1 : d.i), rest);
    return s;
}

// Both types share the row of start code 16, so only the raw type can tell them apart.
CString StartOrEnd(DetailAlarm& d) { return Txt(d.r == 16 ? 31019 : 31020); }

CString Fuel(DetailAlarm& d) {
    const int whole = d.dev.IsExistMoudleOilExpand100() ? 1 : 0;
    unsigned int now = static_cast<unsigned int>(d.p0), change = static_cast<unsigned int>(d.i);
    const CString nowText = FormatYouliang2String(now, whole);
    const CString changeText = FormatYouliang2String(change, whole);
    CString s;
    // The label follows the start code, so an end alarm keeps the wording of its start: 46 takes
    // text 31068, and 47 takes 31069.
    s.Format(u"%s:%s, %s:%s", Txt(31070), nowText, Txt(d.t == 46 ? 31068 : 31069), changeText);
    return s;
}

CString TermState(DetailAlarm& d) {
    // States 1 to 4 map to texts 31073 to 31076; another state adds nothing, yet a positive P0 is
    // still shown.
    CString out = TextInRange(d.i, 1, 4, 31073);
    if (d.p0 > 0) {
        CString part;
        part.Format(u"%s:%d", Txt(31216), d.p0);
        AddStringStatus(out, part, u", ");
    }
    return out;
}

// Common form of rows 109 and 130, which keep the same facts in different fields. Row 109 has the
// file type in Info, the size in P0 and the channel in P3; row 130 has them in the second code, P1
// and P0. A change to the form affects both.
CString FileDetail(int32_t fileType, int32_t recType, int32_t bytes, const CString& channel, const CString& text) {
    CString s;
    s.Format(u"%s:%s(%s),%s:%s,%s:%s,%s:%s", Txt(27064), FormatStringMgr::GetGpsFileTypeStr(fileType),
             FormatStringMgr::GetRecTypeStr(recType), Txt(27022), Sized(bytes), Txt(10004), channel, Txt(39772), text);
    return s;
}

CString UploadedFile(DetailAlarm& d) { return FileDetail(d.i, d.p1, d.p0, d.dev.GetDevStr(3, d.p3), d.Text1()); }

CString DownloadedFile(DetailAlarm& d) {
    return FileDetail(d.a.GetSecondCode(), d.p2, d.p1, d.dev.GetDevStr(3, d.p0), d.Text2());
}

CString Station(DetailAlarm& d) {
    CString s;
    s.Format(u"%s(%s), %s(%s), BSM(%d), %s, %s(%s), %s(%d)", Txt(31079), d.Text2(), Txt(31098), d.Text1(), d.p1,
             FormatStringMgr::GetRunDir(d.p2), Txt(31081), FormatStringMgr::GetAutoStation(d.p3), Txt(31082), d.i);
    return s;
}

CString ChannelState(DetailAlarm& d) {
    CString s;
    s.Format(u"%s: %s, %s: %s", Txt(10004), d.vehicle.GetDevStr(3, d.p0), Txt(32205), Txt(d.p1 == 1 ? 10005 : 10006));
    return s;
}

CString Kind125(DetailAlarm& d) {
    // Kinds 1 to 3 are texts 31061 to 31063; an unknown kind shows its number so that it is not
    // lost.
    if (d.i >= 1 && d.i <= 3) return Txt(31060 + d.i);
    CString s;
    s.Format(u"%d", d.i);
    return s;
}

// The sense of P1 is the reverse of ChannelState, where a P1 of 1 selects 10005, so the two cannot
// share a helper.
CString OnOff(DetailAlarm& d) { return Txt(d.p1 != 0 ? 10006 : 10005); }

CString Period(DetailAlarm& d) {
    CString s;
    s.Format(u"%s:%d %s:%d %s:%s - %s", Txt(31217), d.p0, Txt(31218), d.p1, Txt(31219), FormatGpsTime(d.a.SecondTime),
             FormatGpsTime(d.a.AlarmTime));
    return s;
}

CString Parking(DetailAlarm& d) {
    CString s;
    s.Format(u"%s:%s,%s:%d m", Txt(32300), Seconds(d.p0), Txt(32301), d.p1);
    return s;
}

CString Disk137(DetailAlarm& d) {
    CString s;
    s.Format(u"%s:%d,%s:%s,%s:%d (MB)", Txt(31209), d.i, Txt(31210), d.Text1(), Txt(31211), d.p0);
    return s;
}

// Whole seconds since 2000 of the time's fields, without the calendar's
// checks: a field out of its range still counts.
long long FieldSeconds(const SYSTEMTIME& st) {
    // Days from the civil date (proleptic Gregorian).
    long long y = st.wYear, m = st.wMonth;
    // The year is taken to begin in March, which puts the leap day at its very end. January and
    // February therefore belong to the year before, as months 10 and 11.
    if (m <= 2) --y;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (m + 9) % 12;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const long long doy = (153 * mp + 2) / 5 + st.wDay - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, always 146097 days. The count starts at 1 March of year 0, so 1 March
    // 2000 is day 730485; the starting point cancels out when Lasting subtracts two results.
    const long long days = era * 146097 + doe;
    return days * 86400 + st.wHour * 3600LL + st.wMinute * 60LL + st.wSecond;
}

CString Lasting(DetailAlarm& d) {
    const SYSTEMTIME first = Vonvert2SystemTime(d.a.AlarmTime), second = Vonvert2SystemTime(d.a.SecondTime);
    long long secs = FieldSeconds(first) - FieldSeconds(second);
    // The sign is dropped, so the two times may come in either order.
    if (secs < 0) secs = -secs;
    // Minutes are cut off, not rounded: 95000 seconds is one day and 8600 seconds, shown as "1(d)
    // 2(h)", and 50 minutes shows as "0(h)".
    const long long days = secs / 86400, hours = secs % 86400 / 3600;
    CString lasting;
    if (days == 0) lasting.Format(u"%lld(h)", hours);
    else if (hours != 0) lasting.Format(u"%lld(d) %lld(h)", days, hours);
    else lasting.Format(u"%lld(d)", days);
    // With P0 1 the state depends on P1, while P0 3 and 4 name the same two states by themselves.
    // Any other pair keeps id 0, which leaves out both the state and its comma.
    int stateId = 0;
    if (d.p0 == 1 && d.p1 == 1) stateId = 39775;
    else if (d.p0 == 1 && d.p1 == 2) stateId = 39776;
    else if (d.p0 == 3) stateId = 39775;
    else if (d.p0 == 4) stateId = 39776;
    CString state = stateId ? Txt(stateId) : CString();
    if (!state.IsEmpty()) state += u",";
    CString s;
    s.Format(u"%s%s:%s,%s:%s", state, Txt(39773), FormatSystemTime(second), Txt(39774), lasting);
    return s;
}

CString Percentages(DetailAlarm& d) {
    CString s;
    s.Format(u"%s:%s %s:%s", Txt(64009), PercentText(d.p0), Txt(64010), PercentText(d.p1));
    return s;
}

CString LimitAndSpeed(DetailAlarm& d) { return SpeedPair(CString(), d.p0, d.s); }

CString Times(DetailAlarm& d) {
    if (d.p0 == 0) return CString();
    CString s;
    // The second count is shown only for raw type 153; another type that maps to this start code
    // gets the first part alone.
    if (d.r == 153) s.Format(u"%s(%d%s),%s(%d)", Txt(31113), d.p0, Txt(64008), Txt(30050), d.p1);
    else s.Format(u"%s(%d%s)", Txt(31113), d.p0, Txt(64008));
    return s;
}

// The disk state of rows 157 and 162 by P0, in its row's form.
CString DiskOf(int32_t p0, const WCHAR* form) {
    // As unsigned, a negative P0 becomes a huge number, so the one test against 3 rejects both
    // sides. Values 0 and 1 share text 63033.
    const uint32_t v = static_cast<uint32_t>(p0);
    if (v > 3) return CString();
    CString s;
    s.Format(form, Txt(31146), Txt(v == 2 ? 63028 : v == 3 ? 63034 : 63033));
    return s;
}

CString Disk157(DetailAlarm& d) {
    CString disk, state, left;
    // Info counts disks from 0 and the text from 1. The comma before the state is part of the form
    // given to DiskOf, so it disappears together with an unknown state.
    disk.Format(u"%s %d", Txt(63028), d.i + 1);
    state = DiskOf(d.p0, u", %s(%s)");
    left.Format(u"%s(%d %s)", Txt(31147), d.p1, Txt(63036));
    CString s;
    s.Format(u"%s %s %s", disk, state, left);
    return s;
}

CString Kind161(DetailAlarm& d) { return TextInRange(d.i, 1, 6, 63100); }

CString Disk162(DetailAlarm& d) {
    CString disk, total, free;
    disk.Format(u"%s%d", Txt(63028), d.i + 1);
    total.Format(u"%s(%dMB)", Txt(39799), d.p1);
    free.Format(u"%s(%dMB)", Txt(39800), d.p2);
    CString s;
    s.Format(u"%s,%s,%s,%s", disk, DiskOf(d.p0, u"%s(%s)"), total, free);
    return s;
}

CString Battery(DetailAlarm& d) {
    CString pos;
    // The tens digit of P3 selects the label and the units digit is the number: 12 gives text
    // 63118 with 2, and 7 gives text 63117 with 7. From 20 up the value is shown as it is.
    if (d.p3 / 10 == 1) pos.Format(u"%s%d", Txt(63118), d.p3 % 10);
    else if (d.p3 / 10 == 0) pos.Format(u"%s%d", Txt(63117), d.p3 % 10);
    else pos.Format(u"%d", d.p3);
    CString s;
    s.Format(u"%s(%.1f %s),%s(%.1f P),%s(%.1f V),%s(%s)", Txt(63110), d.p0 / 10.0, Txt(69202), Txt(63115),
             d.p1 / 10.0, Txt(63116), d.p2 / 10.0, Txt(63111), pos);
    return s;
}

CString Abnormal196(DetailAlarm& d) {
    CString s;
    // Any of the low three bits selects the named form, and higher bits are then not shown: P0 5
    // lists texts 32201 and 32203. Without them the whole value appears in hexadecimal, so 24
    // shows as 18.
    if (d.p0 & 7) {
        CString bits;
        for (int b = 0; b < 3; ++b)
            if (d.p0 & (1 << b)) AddStringStatus(bits, Txt(32201 + b), u",");
        s.Format(u"%s:%s", Txt(32200), bits);
    } else {
        s.Format(u"%s:%s(%X)", Txt(32200), Txt(32204), static_cast<unsigned int>(d.p0));
    }
    return s;
}

CString Cover(DetailAlarm& d) { return FormatStringMgr::FormatTlCoverStatus(d.i); }

CString AreaLevel(DetailAlarm& d) {
    // With no known level, P1 is shown alone, and if it is 0 as well the detail stays empty.
    // AreaLevelDirection relies on that empty result to add no direction.
    const CString level = AreaLevelText(d.p0);
    CString s;
    if (!level.IsEmpty()) s.Format(u"%s(%d),%s(%s)", Txt(84121), d.p1, Txt(84120), level);
    else if (d.p1 != 0) s.Format(u"%s(%d)", Txt(84121), d.p1);
    return s;
}

CString AreaLevelDirection(DetailAlarm& d) {
    CString s = AreaLevel(d);
    if (s.IsEmpty() || (d.p2 != 0 && d.p2 != 1)) return s;
    CString dir;
    dir.Format(u"%s(%s)", Txt(84130), Txt(d.p2 == 0 ? 84131 : 84132));
    AddStringStatus(s, dir, u",");
    return s;
}

CString Area213(DetailAlarm& d) {
    const CString kind = d.p2 == 0 ? Txt(84133) : d.p2 == 1 ? Txt(84113) : CString();
    CString s;
    s.Format(u"%s(%d),%s(%d)%s,%s", Txt(84122), d.p0, Txt(20001), d.p1, Txt(64008), kind);
    return s;
}

CString Abnormal248(DetailAlarm& d) {
    return CMgrJTT::GetInstance()->GetAbnormalDrive(static_cast<uint32_t>(d.p0), d.p1);
}

CString Abnormal249(DetailAlarm& d) { return CMgrJTT::GetInstance()->GetAbnormalDrive(0, d.p1); }

CString IndexedOverspeed(DetailAlarm& d) {
    CString lead;
    // P0 holds the index in this row, so the limit comes from P2 and not from P0 as in
    // LimitAndSpeed.
    lead.Format(u"%s(%s)", Txt(32102), IndexText(d.p0));
    return SpeedPair(lead, d.p2, d.s);
}

// P0 minutes as seconds, in 64 bits against a hostile count.
long long Minutes(int32_t v) { return static_cast<long long>(v) * 60; }

CString Timed326(DetailAlarm& d) {
    CString s;
    // P2 is a time in seconds since 1970, P0 a duration in minutes shown as seconds (5 becomes
    // 300), and P1 the limit in km/h.
    s.Format(u"%s:%s %s:%lld%s %s:%d km/h", Txt(39777), FormatSystemTime(LocalTimeOf(d.p2)), Txt(31113), Minutes(d.p0),
             Txt(64008), Txt(32101), d.p1);
    return s;
}

CString MinutesOf(int label, int32_t v) {
    CString s;
    s.Format(u"%s:%lld%s", Txt(label), Minutes(v), Txt(64008));
    return s;
}

CString Timed327(DetailAlarm& d) { return MinutesOf(31113, d.p0); }
CString Timed328(DetailAlarm& d) { return MinutesOf(32302, d.p0); }

// A leading decimal integer, as a C reader takes it; cut to the int range.
int DecimalOf(const CString& text) {
    const WCHAR* p = text.GetString();
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    // Digits are added only while the value is at most 2147483648, so the last step stays far
    // inside 64 bits; further digits are skipped. "99999999999" stops at 9999999999 and is cut to
    // 2147483647. Text without a leading number gives 0.
    long long v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (v <= 2147483648LL) v = v * 10 + (*p - u'0');
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483648LL) v = -2147483648LL;
    return static_cast<int>(v);
}

CString Split329(DetailAlarm& d) {
    // Split after the conversion: a "|" byte may be the second byte of a
    // double-byte character.
    const CString text = d.Text1();
    // The list starts with one empty item, so back() is valid from the first character.
    // Neighbouring bars keep an empty item: "a||3" has three items and passes the size test below.
    // Items after the third are ignored.
    std::vector<CString> items(1);
    for (int k = 0; k < text.GetLength(); ++k) {
        const WCHAR ch = text.GetString()[k];
        if (ch == u'|') items.emplace_back();
        else items.back() += ch;
    }
    if (items.size() < 3) return CString();
    CString s;
    s.Format(u"%s:%s %s:%d %s:%s_%d", Txt(39803), items[0], Txt(39801), d.p0, Txt(39802), items[1],
             DecimalOf(items[2]));
    return s;
}

CString OnOff331(DetailAlarm& d) { return Txt(d.i != 0 ? 31316 : 31315); }

CString Weight(DetailAlarm& d) {
    CString s;
    // Both weights are in thousandths of T, so 12500 prints as 12.500. P1 comes first in the text,
    // before P0.
    s.Format(u"%s:%.3lf T,%s:%.3lf T", Txt(32114), d.p1 / 1000.0, Txt(32115), d.p0 / 1000.0);
    return s;
}

CString Named335(DetailAlarm& d) {
    CString s;
    // P0 is itself an alarm type here and is shown by its name from the type table; P1 is a time
    // in seconds since 1970.
    s.Format(u"%s,%s:%s", ArmTypes().NameOf(d.p0, 0), Txt(20001), FormatSystemTime(LocalTimeOf(d.p1)));
    return s;
}

CString Counted(int label, int32_t v) {
    CString s;
    if (v != 0) s.Format(u"%s %d", Txt(label), v);
    return s;
}

CString Count436(DetailAlarm& d) { return Counted(32310, d.p0); }
CString Count438(DetailAlarm& d) { return Counted(32311, d.p0); }

CString DriverMatch(DetailAlarm& d) {
    CString s = FormatStringMgr::FormatSBDriverIdentificationType(d.i);
    // Results 3 and -2 are shown without the score in P0. The test for -2 works because Info is
    // sign-extended.
    if (d.i != 3 && d.i != -2) AddStringStatus(s, FormatStringMgr::FormatSBSimilscore(d.p0), u",");
    return s;
}

// Ordered by code; the marker, area and driver-card rows are added here
// one row each.
constexpr DetailRow kRows[] = {
    {3, 3, Axes},
    {4, 5, Channels},
    {9, 9, Sensor},
    {10, 10, Storage},
    {11, 11, Overspeed},
    {12, 12, Counter},
    {13, 13, Empty},
    {14, 14, Fatigue},
    {15, 15, Channels},
    {16, 16, StartOrEnd},
    {27, 28, MarkerNamed},
    {29, 32, MarkerSpeeds},
    {33, 34, MarkerNamed},
    {46, 47, Fuel},
    {49, 49, TermState},
    {109, 109, UploadedFile},
    {110, 110, Station},
    {116, 116, DriverIdentity},
    {119, 119, ChannelState},
    {125, 125, Kind125},
    {130, 130, DownloadedFile},
    {134, 134, OnOff},
    {135, 135, Period},
    {136, 136, Parking},
    {137, 137, Disk137},
    {140, 140, Lasting},
    {145, 145, Empty},
    {150, 150, Percentages},
    {151, 151, LimitAndSpeed},
    {153, 153, Times},
    {157, 157, Disk157},
    {161, 161, Kind161},
    {162, 162, Disk162},
    {168, 168, Battery},
    {178, 178, SpeedOnly},
    {180, 180, SpeedOnly},
    {196, 196, Abnormal196},
    {198, 198, Cover},
    {200, 200, AreaLevel},
    {211, 212, AreaLevelDirection},
    {213, 213, Area213},
    {220, 220, LimitAndSpeed},
    {221, 221, AreaSpeedPair},
    {232, 234, AreaById},
    {248, 248, Abnormal248},
    {249, 249, Abnormal249},
    {300, 301, AreaSpeedPair},
    {302, 303, AreaDirection},
    {304, 305, LimitAndSpeed},
    {308, 308, AreaInOut},
    {309, 310, AreaSpeedPair},
    {311, 311, IndexedOverspeed},
    {314, 314, LimitAndSpeed},
    {326, 326, Timed326},
    {327, 327, Timed327},
    {328, 328, Timed328},
    {329, 329, Split329},
    {331, 331, OnOff331},
    {332, 332, Weight},
    {333, 333, AreaOnly},
    {335, 335, Named335},
    {384, 384, Storage},
    {436, 436, Count436},
    {438, 438, Count438},
    {443, 443, DriverCard},
    {636, 636, DriverMatch},
    {646, 649, DriverMatch},
    {686, 686, DriverMatch},
};

// Checked while compiling, because the binary search in FindDetailRow needs both ends of the rows
// to ascend. Even one shared code fails: a row 5 to 6 after the row 4 to 5 would stop the build.
constexpr bool Ordered() {
    for (size_t k = 0; k < sizeof kRows / sizeof kRows[0]; ++k) {
        if (kRows[k].from > kRows[k].to) return false;
        if (k > 0 && kRows[k - 1].to >= kRows[k].from) return false;
    }
    return true;
}
static_assert(Ordered(), "detail rows ordered by code, none overlapping");
}  // namespace

const DetailRow* DetailRows(size_t& count) {
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

// Finds the first row that ends at or after t, then checks that it also begins no later. Code 30
// lands on row 29 to 32 and matches; 35 lands on row 46 to 47 and gives null. Above the last row
// lo equals the row count, so it is tested before the table is read.
const DetailRow* FindDetailRow(int32_t t) {
    size_t lo = 0, hi = sizeof kRows / sizeof kRows[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kRows[mid].to < t) lo = mid + 1;
        else hi = mid;
    }
    return lo < sizeof kRows / sizeof kRows[0] && kRows[lo].from <= t ? &kRows[lo] : nullptr;
}

CString FormatDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, int32_t t, int32_t isEnd) {
    // A row takes precedence over the safety formatter, even when its text is empty, as for 13 and
    // 145. Giving a safety code a row here therefore replaces its safety text.
    if (const DetailRow* row = FindDetailRow(t)) {
        DetailAlarm d(alarm, dev, t, isEnd);
        return row->format(d);
    }
    if (IsSubiaoBeginAlarmClient(t)) return SafetyDetail(t, alarm);
    return CString();
}

CString FormatAlarmDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, int32_t isEnd) {
    // The row is chosen by start code, so an end alarm uses the formatter of its start, which can
    // still read the raw type from the alarm.
    return FormatDetail(alarm, dev, ArmTypes().StartCodeOf(alarm.GetAlarmType()), isEnd);
}
}  // namespace zcommon
