/*
 * Stores alarm actions as one row per vehicle and alarm type, and reads them back into the packed
 * record. Each group of parameters becomes one text cell whose parts are joined by "|", with the
 * flag bits written as 0 or 1 among them. InsertData builds those cells and FindData takes them
 * apart in the same order, so a change to one layout has to be made in both. The helpers below
 * split cells, turn times into seconds and fit the sound name into its fixed field.
 */
#include "Client/brenlow/model/localdb/AlarmLinkage.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/string.h"

namespace {

// Reduces a masked bit to 0 or 1, so the Snapshot bit 0x40 is written as "1" and not as "64".
int Flag(uint8_t flags, uint8_t bit) { return (flags & bit) ? 1 : 0; }

// Splits at every bar and keeps empty pieces: "1||3" gives "1", "" and "3". Even an empty text
// gives one piece, which is why FindData may read piece 0 without a size check but must test the
// size for later ones.
std::vector<CString> Pieces(const CString& text) {
    std::vector<CString> out;
    int start = 0;
    for (;;) {
        int bar = text.Find(u'|', start);
        if (bar < 0) {
            out.push_back(text.Mid(start));
            return out;
        }
        out.push_back(text.Mid(start, bar - start));
        start = bar + 1;
    }
}

// Reads two digits at the fixed positions 0, 3 and 6 of "HH:MM:SS": "01:02:03" gives 3600 + 120 +
// 3 = 3723. A part the text is too short for counts as 0.
int SecondsOf(const CString& time) {
    auto part = [&](int pos) { return time.GetLength() > pos ? Wtoi(time.Mid(pos, 2)) : 0; };
    return part(0) * 3600 + part(3) * 60 + part(6);
}

// The name in the ANSI code page, cut to at most 31 bytes between whole
// characters.
void StoreSoundName(char (&dest)[32], const CString& name) {
    std::string out;
    const std::u16string& s = name.Str();
    for (size_t i = 0; i < s.size();) {
        // A surrogate pair is converted as one unit; halves converted separately would not give
        // the character.
        size_t n = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size()) ? 2 : 1;
        std::string ch = Utf16ToAnsi(std::u16string_view(s).substr(i, n));
        if (out.size() + ch.size() > sizeof dest - 1) break;
        out += ch;
        i += n;
    }
    // The whole field is cleared first, so the name ends in a zero and no bytes of a longer
    // earlier name stay behind it.
    std::memset(dest, 0, sizeof dest);
    std::memcpy(dest, out.data(), out.size());
}

}  // namespace

// The UNIQUE key with ON CONFLICT REPLACE lets InsertData serve as an update as well: a second row
// for the same three key columns removes the first and gets a new ID.
int CLocalDatabaseAlarmLinkage::CreateTable() {
    return CreateFrom(
        u"CREATE TABLE %s ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT NOT NULL, [AlarmType] INT(2) NOT NULL, "
        u"[AlarmInfo] INT(2) NOT NULL, [BegTime] TIME NOT NULL, [EndTime] TIME NOT NULL, [Preview_Info] TEXT, "
        u"[AlarmSound_Info] TEXT, [Snapshot_Info] TEXT, [Record_Info] TEXT, [Other_Info] TEXT, "
        u"UNIQUE([VehiID],[AlarmType],[AlarmInfo]) ON CONFLICT REPLACE );");
}

// Writes AlarmInfo as a constant 0, so vehicle and alarm type alone decide which row is replaced.
// With Preview and PreviewOption set and the parameters 2, 10 and 5, the preview cell becomes
// "1|2|10|1|5".
int CLocalDatabaseAlarmLinkage::InsertData(const _tagAlarmBaseAction& a) {
    if (!m_db) return 1;
    const uint8_t f = a.ActionFlags;
    CString preview, sound, snapshot, record, other;
    preview.Format(u"%d|%d|%d|%d|%d", Flag(f, AlarmActionFlag::Preview), static_cast<int>(a.PreviewParam1),
                   a.PreviewParam2, Flag(f, AlarmActionFlag::PreviewOption), static_cast<int>(a.PreviewParam3));
    // The length is bounded by the field, so a name filling all 32 bytes without a zero is not
    // read past its end.
    CString soundName(AnsiToUtf16(std::string_view(a.SoundFile, strnlen(a.SoundFile, sizeof a.SoundFile))));
    sound.Format(u"%d|%s|%d", Flag(f, AlarmActionFlag::Sound), soundName.GetString(), a.SoundParam);
    snapshot.Format(u"%d|%d|%d|%d", Flag(f, AlarmActionFlag::Snapshot), a.SnapshotParam1,
                    static_cast<int>(a.SnapshotParam2), static_cast<int>(a.SnapshotParam3));
    record.Format(u"%d|%d|%d", Flag(f, AlarmActionFlag::Record), a.RecordParam1, static_cast<int>(a.RecordParam2));
    other.Format(u"%d|%d|%d", Flag(f, AlarmActionFlag::OtherA), Flag(f, AlarmActionFlag::OtherB),
                 Flag(f, AlarmActionFlag::OtherC));
    SqlStatement s(m_db, u"INSERT INTO " + m_name +
                             u" (VehiID, AlarmType, AlarmInfo, BegTime, EndTime, Preview_Info, AlarmSound_Info, "
                             u"Snapshot_Info, Record_Info, Other_Info) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, a.VehiID);
    s.Bind(2, a.AlarmType);
    // A negative second is its time of day (true modulo), never "-1:00:00".
    s.Bind(3, FormatSecond(a.BeginSecond));
    s.Bind(4, FormatSecond(a.EndSecond));
    s.Bind(5, preview);
    s.Bind(6, sound);
    s.Bind(7, snapshot);
    s.Bind(8, record);
    s.Bind(9, other);
    return s.Run();
}

// VehiID and AlarmType are the input; the rest is filled from the row. Nothing in the record is
// written before the row is known to be the only match, so a caller may preset defaults and keep
// them on failure.
int CLocalDatabaseAlarmLinkage::FindData(_tagAlarmBaseAction& a) {
    if (!m_db) return 1;
    SqlStatement q(m_db, u"SELECT BegTime, EndTime, Preview_Info, AlarmSound_Info, Snapshot_Info, Record_Info, "
                         u"Other_Info FROM " +
                             m_name + u" WHERE VehiID=? AND AlarmType=?");
    q.Bind(1, a.VehiID);
    q.Bind(2, a.AlarmType);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? 1 : rc;
    CString cells[7];
    // The cells are copied out before the second Step, because SQLite's column values do not
    // outlast the next step.
    for (int i = 0; i < 7; ++i) cells[i] = q.ColumnText(i);
    if (q.Step() != SQLITE_DONE) return 1;  // not exactly one row

    a.ActionValid = 1;
    a.BeginSecond = SecondsOf(cells[0]);
    a.EndSecond = SecondsOf(cells[1]);
    uint8_t flags = 0;
    auto n = [](const std::vector<CString>& p, size_t i) { return Wtoi(p[i]); };

    std::vector<CString> p = Pieces(cells[2]);
    if (n(p, 0)) flags |= AlarmActionFlag::Preview;
    if (p.size() > 1) a.PreviewParam1 = static_cast<int8_t>(n(p, 1));
    if (p.size() > 2) a.PreviewParam2 = n(p, 2);
    if (p.size() > 3 && n(p, 3)) flags |= AlarmActionFlag::PreviewOption;
    if (p.size() > 4) a.PreviewParam3 = static_cast<int16_t>(n(p, 4));

    // The flag before the first "|", the parameter after the last, the
    // name everything between, so a name holding "|" survives.
    const CString& s = cells[3];
    // For "1|a|b.wav|3" the first bar is at 1 and the last at 9, which gives flag 1, name
    // "a|b.wav" and parameter 3. With a single bar the rest is the name and SoundParam keeps its
    // value; with none the text is only the flag.
    int first = s.Find(u'|');
    int last = s.ReverseFind(u'|');
    if (Wtoi(first < 0 ? s : s.Left(first))) flags |= AlarmActionFlag::Sound;
    if (first >= 0) {
        if (last > first) {
            StoreSoundName(a.SoundFile, s.Mid(first + 1, last - first - 1));
            a.SoundParam = Wtoi(s.Mid(last + 1));
        } else {
            StoreSoundName(a.SoundFile, s.Mid(first + 1));
        }
    }

    p = Pieces(cells[4]);
    if (n(p, 0)) flags |= AlarmActionFlag::Snapshot;
    if (p.size() > 1) a.SnapshotParam1 = n(p, 1);
    if (p.size() > 2) a.SnapshotParam2 = static_cast<int16_t>(n(p, 2));
    if (p.size() > 3) a.SnapshotParam3 = static_cast<int16_t>(n(p, 3));

    p = Pieces(cells[5]);
    if (n(p, 0)) flags |= AlarmActionFlag::Record;
    if (p.size() > 1) a.RecordParam1 = n(p, 1);
    if (p.size() > 2) a.RecordParam2 = static_cast<int16_t>(n(p, 2));

    p = Pieces(cells[6]);
    if (n(p, 0)) flags |= AlarmActionFlag::OtherA;
    if (p.size() > 1 && n(p, 1)) flags |= AlarmActionFlag::OtherB;
    if (p.size() > 2 && n(p, 2)) flags |= AlarmActionFlag::OtherC;
    // The byte is replaced as a whole from the bits gathered above, so flags the caller had set
    // before the call do not survive.
    a.ActionFlags = flags;
    return 0;
}

// A delete that matches no row still runs to its end and returns 0.
int CLocalDatabaseAlarmLinkage::DeleteData(const _tagAlarmBaseAction& a) {
    if (!m_db) return 1;
    SqlStatement s(m_db, u"DELETE FROM " + m_name + u" WHERE VehiID=? AND AlarmType=?");
    s.Bind(1, a.VehiID);
    s.Bind(2, a.AlarmType);
    return s.Run();
}
