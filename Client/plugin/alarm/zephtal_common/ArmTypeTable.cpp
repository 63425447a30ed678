// The standard alarm types, one row per run of codes; PA_Initialize expands
// the rows into registrations, reading the settings they depend on then.
#include <cstdint>

#include "ArmTypeMgr.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/text/LanguageTexts.h"

namespace {
// How the end code follows from the start code; EndOf does the sum. A type without an end code is
// still registered, under its start code alone.
enum class End : uint8_t { None, Plus50, Plus40, Plus1 };
// Range: ids run in step from ids[0] to ids[1]; List: one of ids per unit;
// Text: names[] per unit (null: empty); Alt: ids[0], or ids[1] while
// setting 1127 is on; Term: the text of term 14 at that moment.
enum class Name : uint8_t { Range, List, Text, Alt, Term };
// What must hold for a row to be used at all. A row that fails is skipped whole, so none of its
// codes enter the catalogue.
enum class Cond : uint8_t { None, S1123, S1103, People };
// Separate bits, so a row can combine them. They reach Register through SetPending in the order A,
// B, C.
enum Flag : uint8_t { A = 1, B = 2, C = 4 };

// A row describes a run of codes that differ only by position. The fields are filled by order in
// the table, so a new or moved field means changing every row.
struct Row {
    // Both ends are included; a single type has the same code twice.
    int16_t first, last;
    // Must not be 0, since the loop adds it and divides by it. With 2, the row 155 to 159 covers
    // 155, 157 and 159, which leaves 156, 158 and 160 free as their end codes.
    uint8_t step;    // between start codes
    // Such a row needs step 1 and an even number of codes, because Register finds the first-level
    // partner of a second-level type at the code just below it.
    bool pairs;      // levels 1, 2 in consecutive pairs; a unit is a pair
    End end;
    Name name;
    // Seven is the most a List row can name, and the row from 600 to 613 uses all of them, one for
    // each pair. A longer run must be split or the array enlarged.
    int32_t ids[7];
    // Read for Text rows only, and it must then hold one string per unit. Null gives an empty
    // name, so unless a custom name exists the type has nothing of its own to show and
    // GetAlarmLinkInfo leaves it out.
    const char16_t* const* names;
    uint8_t flags;
    Cond cond;
};

// Eight names for codes 19 to 26. They have the same padded form as the default that IoName builds
// in AlarmNames.cpp, so the two should stay alike.
const char16_t* const kIo1[] = {u"IO_ 1", u"IO_ 2", u"IO_ 3", u"IO_ 4", u"IO_ 5", u"IO_ 6", u"IO_ 7", u"IO_ 8"};
// The remaining four inputs, under codes 41 to 44.
const char16_t* const kIo9[] = {u"IO_ 9", u"IO_10", u"IO_11", u"IO_12"};
const char16_t* const* const kEmpty = nullptr;

// Short names keep the table columns narrow.
constexpr End N = End::None, P50 = End::Plus50, P40 = End::Plus40, P1 = End::Plus1;
constexpr Name R = Name::Range, L = Name::List, T = Name::Text;

// clang-format off
const Row kRows[] = {
    {-100, -100, 1, false, N,   R, {31283, 31283}, kEmpty, C, Cond::None},
    {1,   1,   1, false, P50, R, {31003, 31003}, kEmpty, 0, Cond::None},
    {2,   2,   1, false, P50, R, {31004, 31004}, kEmpty, A, Cond::None},
    {3,   3,   1, false, P50, R, {31005, 31005}, kEmpty, 0, Cond::None},
    {4,   5,   1, false, P50, R, {31058, 31059}, kEmpty, 0, Cond::None},
    {6,   13,  1, false, P50, R, {31008, 31015}, kEmpty, 0, Cond::None},
    {14,  15,  1, false, P50, R, {31023, 31024}, kEmpty, 0, Cond::None},
    {16,  16,  1, false, P50, R, {31057, 31057}, kEmpty, 0, Cond::None},
    {17,  17,  1, false, N,   R, {31016, 31016}, kEmpty, A, Cond::None},
    {18,  18,  1, false, P50, Name::Alt, {31025, 30054}, kEmpty, 0, Cond::None},
    {19,  26,  1, false, P50, T, {}, kIo1, 0, Cond::None},
    {27,  34,  1, false, P50, R, {31027, 31034}, kEmpty, 0, Cond::None},
    {35,  38,  1, false, N,   R, {31037, 31040}, kEmpty, 0, Cond::None},
    {39,  39,  1, false, N,   R, {30042, 30042}, kEmpty, C, Cond::None},
    {40,  40,  1, false, N,   R, {30041, 30041}, kEmpty, C, Cond::None},
    {41,  44,  1, false, P50, T, {}, kIo9, 0, Cond::None},
    {45,  45,  1, false, P40, Name::Alt, {30052, 30053}, kEmpty, 0, Cond::None},
    {46,  47,  1, false, P40, R, {30046, 30047}, kEmpty, 0, Cond::None},
    {48,  48,  1, false, N,   T, {}, kEmpty, 0, Cond::None},
    {49,  49,  1, false, P50, R, {31072, 31072}, kEmpty, 0, Cond::None},
    {67,  67,  1, false, N,   R, {31017, 31017}, kEmpty, A, Cond::None},
    {101, 108, 1, false, N,   T, {}, kEmpty, B, Cond::None},
    {109, 109, 1, false, N,   R, {31127, 31127}, kEmpty, B, Cond::None},
    {110, 111, 1, false, N,   T, {}, kEmpty, B, Cond::None},
    {114, 115, 1, false, N,   T, {}, kEmpty, B, Cond::None},
    {116, 116, 1, false, N,   R, {84208, 84208}, kEmpty, B, Cond::None},
    {119, 119, 1, false, N,   R, {84218, 84218}, kEmpty, B, Cond::None},
    {125, 125, 1, false, N,   R, {31060, 31060}, kEmpty, 0, Cond::S1123},
    {127, 129, 2, false, N,   T, {}, kEmpty, A, Cond::None},
    {130, 130, 1, false, N,   R, {31122, 31122}, kEmpty, 0, Cond::None},
    {134, 135, 1, false, N,   R, {31203, 31204}, kEmpty, B, Cond::None},
    {136, 137, 1, false, N,   R, {31207, 31208}, kEmpty, B, Cond::None},
    {140, 140, 1, false, N,   R, {31230, 31230}, kEmpty, B, Cond::None},
    {145, 145, 1, false, N,   R, {31238, 31238}, kEmpty, B, Cond::None},
    {150, 150, 1, false, N,   R, {31300, 31300}, kEmpty, A, Cond::People},
    {151, 151, 1, false, P1,  R, {30048, 30048}, kEmpty, 0, Cond::None},
    {153, 153, 1, false, P1,  R, {30049, 30049}, kEmpty, 0, Cond::None},
    {155, 159, 2, false, P1,  R, {31142, 31144}, kEmpty, 0, Cond::None},
    {161, 161, 1, false, N,   R, {31156, 31156}, kEmpty, 0, Cond::None},
    {162, 162, 1, false, P1,  R, {31157, 31157}, kEmpty, 0, Cond::None},
    {164, 164, 1, false, P1,  T, {}, kEmpty, 0, Cond::None},
    {166, 166, 1, false, P1,  R, {31159, 31159}, kEmpty, 0, Cond::None},
    {168, 168, 1, false, P1,  R, {31166, 31166}, kEmpty, 0, Cond::None},
    {170, 176, 2, false, P1,  R, {31091, 31094}, kEmpty, 0, Cond::None},
    {178, 180, 2, false, P1,  R, {31167, 31168}, kEmpty, 0, Cond::None},
    {182, 185, 1, false, N,   R, {31169, 31172}, kEmpty, 0, Cond::None},
    {186, 190, 2, false, P1,  R, {31173, 31175}, kEmpty, 0, Cond::None},
    {192, 192, 1, false, P1,  R, {31202, 31202}, kEmpty, 0, Cond::None},
    {194, 194, 1, false, P1,  R, {31205, 31205}, kEmpty, 0, Cond::None},
    {196, 196, 1, false, P1,  T, {}, kEmpty, B, Cond::None},
    {198, 199, 1, false, N,   R, {31258, 31259}, kEmpty, 0, Cond::None},
    {200, 210, 1, false, P50, R, {84100, 84110}, kEmpty, 0, Cond::None},
    {211, 211, 1, false, P50, R, {84111, 84111}, kEmpty, A, Cond::None},
    {212, 212, 1, false, P50, R, {84112, 84112}, kEmpty, 0, Cond::None},
    {213, 213, 1, false, P50, R, {84154, 84154}, kEmpty, 0, Cond::None},
    {214, 219, 1, false, P50, R, {84114, 84119}, kEmpty, 0, Cond::None},
    {220, 221, 1, false, P50, R, {84160, 84161}, kEmpty, 0, Cond::None},
    {231, 231, 1, false, P50, R, {84170, 84170}, kEmpty, 0, Cond::None},
    {244, 244, 1, false, P50, R, {31197, 31197}, kEmpty, 0, Cond::None},
    {245, 247, 1, false, P50, R, {31199, 31201}, kEmpty, 0, Cond::None},
    {248, 248, 1, false, P50, R, {31198, 31198}, kEmpty, 0, Cond::None},
    {249, 249, 1, false, P50, Name::Term, {}, kEmpty, 0, Cond::None},
    {300, 301, 1, false, P50, R, {31148, 31149}, kEmpty, 0, Cond::None},
    {302, 302, 1, false, P50, R, {31150, 31150}, kEmpty, A, Cond::None},
    {303, 307, 1, false, P50, R, {31151, 31155}, kEmpty, 0, Cond::None},
    {308, 308, 1, false, P50, R, {31164, 31164}, kEmpty, 0, Cond::None},
    {309, 310, 1, false, P50, R, {31162, 31163}, kEmpty, 0, Cond::None},
    {311, 311, 1, false, P50, R, {31165, 31165}, kEmpty, 0, Cond::None},
    {312, 312, 1, false, P50, Name::Alt, {31231, 30055}, kEmpty, 0, Cond::None},
    {313, 314, 1, false, P50, R, {31232, 31233}, kEmpty, 0, Cond::None},
    {326, 328, 1, false, P50, R, {31309, 31311}, kEmpty, 0, Cond::None},
    {331, 331, 1, false, N,   R, {31314, 31314}, kEmpty, 0, Cond::None},
    {332, 333, 1, false, P50, R, {31318, 31319}, kEmpty, 0, Cond::None},
    {335, 335, 1, false, P50, R, {31354, 31354}, kEmpty, 0, Cond::None},
    {384, 384, 1, false, N,   R, {31348, 31348}, kEmpty, 0, Cond::None},
    {400, 403, 1, false, P50, R, {31212, 31215}, kEmpty, 0, Cond::None},
    {404, 413, 1, false, P50, R, {31220, 31229}, kEmpty, 0, Cond::None},
    {415, 427, 1, false, P50, R, {31239, 31251}, kEmpty, 0, Cond::S1103},
    {428, 429, 1, false, P50, R, {31298, 31299}, kEmpty, 0, Cond::None},
    {430, 430, 1, false, P50, R, {31301, 31301}, kEmpty, 0, Cond::None},
    {431, 433, 1, false, P50, R, {31303, 31305}, kEmpty, 0, Cond::None},
    {436, 436, 1, false, P50, R, {31285, 31285}, kEmpty, 0, Cond::None},
    {437, 438, 1, false, N,   R, {31286, 31287}, kEmpty, 0, Cond::None},
    {439, 441, 1, false, P50, R, {84227, 84229}, kEmpty, 0, Cond::None},
    {443, 443, 1, false, N,   R, {84221, 84221}, kEmpty, B, Cond::None},
    {444, 444, 1, false, P50, R, {84230, 84230}, kEmpty, 0, Cond::None},
    {600, 613, 1, true,  P50, L, {31260, 31261, 31263, 31264, 31265, 31266, 31267}, kEmpty, 0, Cond::None},
    {614, 617, 1, true,  N,   L, {31268, 31269}, kEmpty, 0, Cond::None},
    {618, 627, 1, true,  P50, L, {31270, 31271, 31273, 31274, 31275}, kEmpty, 0, Cond::None},
    {628, 631, 1, true,  N,   L, {31276, 31277}, kEmpty, 0, Cond::None},
    {632, 635, 1, false, P50, R, {31278, 31281}, kEmpty, 0, Cond::None},
    {636, 636, 1, false, N,   R, {31341, 31341}, kEmpty, 0, Cond::None},
    {637, 637, 1, false, P50, R, {31284, 31284}, kEmpty, 0, Cond::None},
    {639, 640, 1, true,  P50, R, {31288, 31288}, kEmpty, 0, Cond::None},
    {641, 642, 1, true,  P50, R, {31289, 31289}, kEmpty, 0, Cond::None},
    {643, 643, 1, false, P50, R, {31290, 31290}, kEmpty, 0, Cond::None},
    {644, 645, 1, true,  P50, R, {31317, 31317}, kEmpty, 0, Cond::None},
    {646, 649, 1, false, N,   R, {31350, 31353}, kEmpty, 0, Cond::None},
    {686, 686, 1, false, N,   R, {31345, 31345}, kEmpty, 0, Cond::None},
    {700, 711, 1, true,  P50, L, {31291, 31293, 31294, 31295, 31296, 31297}, kEmpty, 0, Cond::None},
    {712, 714, 1, false, P50, R, {31306, 31308}, kEmpty, 0, Cond::None},
    {715, 716, 1, true,  P50, R, {31320, 31320}, kEmpty, 0, Cond::None},
    {717, 718, 1, true,  P50, R, {31321, 31321}, kEmpty, 0, Cond::None},
    {719, 727, 1, false, P50, R, {31323, 31331}, kEmpty, 0, Cond::None},
    {728, 743, 1, true,  P50, R, {31333, 31340}, kEmpty, 0, Cond::None},
    {744, 744, 1, false, P50, R, {31349, 31349}, kEmpty, 0, Cond::None},
};
// clang-format on

int32_t EndOf(End rule, int32_t start) {
    // Examples: 2 ends at 52, 45 at 85 and 151 at 152. Before giving a row an end rule, check that
    // the sum is not a start code: 17 and 636 have none, and 67 and 686 are types of their own.
    switch (rule) {
    case End::Plus50: return start + 50;
    case End::Plus40: return start + 40;
    case End::Plus1: return start + 1;
    // Register takes -1 as no end code and files the entry once.
    default: return -1;
    }
}
}  // namespace

int ArmTypeRowCount() { return static_cast<int>(sizeof kRows / sizeof kRows[0]); }

void RegisterStandardTypes(CArmTypeMgr& mgr) {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    // The settings are read once, before the loop, so the whole run sees the same values. A later
    // change shows only after the next registration run.
    const bool alt1127 = cfg->ReadIniInt(1127) != 0;
    const bool on1123 = cfg->ReadIniInt(1123) != 0;
    const bool on1103 = cfg->ReadIniInt(1103) != 0;
    // This admits the row for code 150. Register makes its own check for a people-only server,
    // which that row passes because it carries flag A.
    const bool people = IsSupportSvrPeople() != 0;
    // Copied into the entry as literal text with language id 0, so the name stays as it was at
    // registration even if the term changes later.
    const CString term14 = GetLanguageStr(14);

    for (const Row& row : kRows) {
        // A row with no condition passes all three tests.
        if ((row.cond == Cond::S1123 && !on1123) || (row.cond == Cond::S1103 && !on1103) ||
            (row.cond == Cond::People && !people))
            continue;
        // Rows run in table order, and Register refuses a code already filed, so where two rows
        // overlap the earlier one wins.
        for (int32_t code = row.first; code <= row.last; code += row.step) {
            // Counts positions, not codes: in the row 155 to 159 with step 2, code 159 has index
            // 2.
            const int index = (code - row.first) / row.step;
            // Two neighbouring codes share a unit, and so a name, in a paired row. In the row from
            // 600, code 603 has index 3 and unit 1, which gives text 31261, level 2 and end code
            // 653.
            const int unit = row.pairs ? index / 2 : index;
            int32_t lang = 0;
            CString text;
            switch (row.name) {
            // Only the first id is read; the second shows where the run ends, and editing it alone
            // changes nothing. In the row from 728, code 743 has index 15 and unit 7, so 31333 + 7
            // gives 31340.
            case Name::Range: lang = row.ids[0] + unit; break;
            // The unit is not checked against the array, so the row must supply an id for each
            // one; an id left out is 0 and would mean a literal, empty name.
            case Name::List: lang = row.ids[unit]; break;
            // The language id stays 0 here, which tells BaseName to use the stored text.
            case Name::Text: text = row.names ? CString(row.names[unit]) : CString(); break;
            // The same id serves each code of the row, so this suits rows of a single type.
            case Name::Alt: lang = alt1127 ? row.ids[1] : row.ids[0]; break;
            case Name::Term: text = term14; break;
            }
            // Even positions are level 1 and odd ones level 2; 0 means no level text is added to
            // the name.
            const int32_t level = row.pairs ? 1 + index % 2 : 0;
            // Has to come right before Register, which uses up the flags even when it refuses the
            // type.
            mgr.SetPending((row.flags & A) != 0, (row.flags & B) != 0, (row.flags & C) != 0);
            // The text pointer is needed only during the call, as Register copies the characters
            // into the entry.
            mgr.Register(code, EndOf(row.end, code), lang, text.GetString(), level);
        }
    }
}
