/*
 * Converts text between the encodings and number forms that records, settings and controls use.
 * ChangeDevInfoFromUTF8ToAsic works on a private copy of a whole record and finds the extra text
 * fields of its layout kind in kBlocks. The other functions parse delimited numbers, hex digits,
 * colours and decimal degrees, or fill a combo box from the marker names. Nothing is kept between
 * calls.
 */
#include "Client/brenlow/model/text/ConvertHelpers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/ui/ComboItems.h"
#include "base/TextHelpers.h"
#include "platform/string.h"

namespace {

// A run of count fields, width bytes apart from offset on. {1, 236, 12, 16} covers bytes 236 to
// 427, so the next run of kind 1 starts at 428. A wrong count or width would convert bytes of a
// neighbouring field.
struct TextBlock {
    int kind;
    size_t offset;
    size_t count;
    size_t width;
};

// The fixed-width texts of each layout kind of the server vehicle record.
constexpr TextBlock kBlocks[] = {
    {1, 236, 12, 16},  {1, 428, 4, 16},  {1, 492, 8, 16},  {1, 620, 4, 16},  {1, 684, 1, 16},
    {1, 700, 1, 16},   {1, 716, 1, 16},  {1, 732, 1, 16},  {1, 748, 1, 16},  {1, 764, 1, 16},
    {1, 780, 1, 16},   {16, 232, 16, 16}, {16, 488, 12, 16}, {16, 680, 4, 16}, {16, 744, 1, 16},
    {16, 760, 1, 16},  {256, 233, 1, 19}, {256, 252, 1, 16}, {256, 268, 1, 64}, {256, 332, 1, 256},
};

// The first name ends at byte 68, where another field begins, so its continuation at 106 is not
// adjacent and the two have to be joined by hand.
constexpr size_t kName = 36, kNameWidth = 32, kCont = 106, kContWidth = 94;

std::string FieldText(const uint8_t* rec, size_t offset, size_t width) {
    const char* f = reinterpret_cast<const char*>(rec + offset);
    return std::string(f, rec::FieldLen(f, width));
}

// The text is taken out as a string first, so c_str() supplies the ending zero that a completely
// filled field lacks.
void ConvertField(const uint8_t* src, uint8_t* dst, size_t offset, size_t width) {
    const std::string text = FieldText(src, offset, width);
    UTF8ToAnsiBuf(text.c_str(), reinterpret_cast<char*>(dst + offset), static_cast<int>(width));
}

// A high surrogate followed by a low one is one character of two units; a lone surrogate counts as
// one unit, so the caller's loop still moves on.
size_t CharUnits(std::u16string_view w, size_t i) {
    return (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
               ? 2
               : 1;
}

// The longest run of whole characters of w whose ANSI form fits room
// bytes; *used gets the UTF-16 units taken.
std::string AnsiPrefix(std::u16string_view w, size_t room, size_t* used) {
    std::string out;
    size_t i = 0;
    while (i < w.size()) {
        const size_t units = CharUnits(w, i);
        const std::string ch = Utf16ToAnsi(w.substr(i, units));
        // Stops at the first character that does not fit and does not try shorter ones after it,
        // so *used marks the exact place where the rest begins. With room 31 and 30 bytes filled,
        // a two-byte character stays out and byte 31 is left free.
        if (out.size() + ch.size() > room) break;
        out += ch;
        i += units;
    }
    *used = i;
    return out;
}

// Clears the whole field first, so no bytes of the old text remain behind a shorter one. Text of
// width bytes or more is cut to width - 1, which keeps the last byte zero.
void PutPadded(uint8_t* dst, size_t width, const std::string& text) {
    std::memset(dst, 0, width);
    std::memcpy(dst, text.data(), text.size() < width ? text.size() : width - 1);
}

// Up to two hex digits; a non-digit ends the number.
unsigned HexByte(char16_t a, char16_t b) {
    auto digit = [](char16_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // "1f" gives 31, "4G" gives 4 and "G4" gives 0.
    const int hi = digit(a);
    if (hi < 0) return 0;
    const int lo = digit(b);
    return lo < 0 ? static_cast<unsigned>(hi) : static_cast<unsigned>(hi * 16 + lo);
}

}  // namespace

void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* dst, const _tagGPSDevInfo* src) {
    if (!dst || !src) return;
    _tagGPSDevInfo copy;
    // The source is read from this copy throughout, because dst may be src and its fields are
    // overwritten while later ones are still needed.
    std::memcpy(&copy, src, _tagGPSDevInfo::kSize);
    const uint8_t* s = copy.Bytes();
    uint8_t* d = dst->Bytes();
    std::memcpy(d, s, _tagGPSDevInfo::kSize);

    ConvertField(s, d, 4, 32);
    // The two name fields are one text: converted together, so a character
    // the server split across them comes out whole.
    const std::string join = FieldText(s, kName, kNameWidth) + FieldText(s, kCont, kContWidth);
    const std::u16string wide = UTF8ToUnicode(join);
    size_t used = 0;
    PutPadded(d + kName, kNameWidth, AnsiPrefix(wide, kNameWidth - 1, &used));
    ConvertField(s, d, 68, 16);
    // A zero within the 32 bytes means the first name ended there, and the second field is
    // converted by itself. Without one the text ran on, and the second field takes what follows
    // the used units of the join.
    if (std::memchr(s + kName, 0, kNameWidth)) {
        ConvertField(s, d, kCont, kContWidth);
    } else {
        size_t rest = 0;
        PutPadded(d + kCont, kContWidth, AnsiPrefix(std::u16string_view(wide).substr(used), kContWidth - 1, &rest));
    }
    const int kind = copy.GetKind();
    // A kind without rows keeps its remaining bytes as copied.
    for (const TextBlock& b : kBlocks) {
        if (b.kind != kind) continue;
        for (size_t i = 0; i < b.count; ++i) ConvertField(s, d, b.offset + i * b.width, b.width);
    }
}

void SplitStringToInt(const WCHAR* text, const WCHAR* delimiters, ULONG* values, int count) {
    if (!text || !values || count <= 0) return;
    const std::u16string buf(text, WcsLen(text) < 1023 ? WcsLen(text) : 1023);
    const std::u16string firstSet = delimiters ? std::u16string(delimiters) : std::u16string();
    size_t pos = 0;
    int filled = 0;
    while (filled < count) {
        // With ":" as delimiters, "3:10-20" gives 3, 10 and 20. A null or empty first set makes
        // the whole text the first token.
        const std::u16string& set = filled == 0 ? firstSet : std::u16string(u"-");
        // Token rule of wcstok: leading delimiters skipped, empty tokens none.
        pos = buf.find_first_not_of(set, pos);
        if (pos == std::u16string::npos) break;
        size_t end = buf.find_first_of(set, pos);
        if (end == std::u16string::npos) end = buf.size();
        const std::u16string token = buf.substr(pos, end - pos);
        values[filled++] = static_cast<ULONG>(Wtoi(token.c_str()));
        // Steps over the delimiter that ended the token. The next search uses "-" alone and would
        // otherwise begin its token with the ":" of the first set.
        pos = end < buf.size() ? end + 1 : end;
    }
}

int HexString2CharArr(const WCHAR* hex, unsigned char** buf, int& len) {
    if (!buf) return 0;
    std::u16string digits;
    for (const WCHAR* p = hex; p && *p; ++p)
        if (*p != ' ' && *p != '\r' && *p != '\n' && *p != '\t') digits += *p;
    // An odd last digit is dropped: "1A2" gives the single byte 0x1A.
    const size_t n = digits.size() / 2;
    if (n > static_cast<size_t>(INT_MAX) - 1) return 0;
    if (*buf) {
        // len is the capacity on entry and the number of bytes written on return.
        if (len < 0 || static_cast<size_t>(len) < n) return 0;
        len = static_cast<int>(n);
    } else {
        // Without digits the call succeeds, but *buf stays null and len is unchanged.
        if (n == 0) return 1;
        unsigned char* out = BrenlowAllocArray<unsigned char>(n + 1);  // zeroed: the last byte ends it
        if (!out) return 0;
        *buf = out;
        len = static_cast<int>(n);
    }
    for (size_t i = 0; i < n; ++i) (*buf)[i] = static_cast<unsigned char>(HexByte(digits[2 * i], digits[2 * i + 1]));
    return 1;
}

COLORREF FormatColorString2Int(const CString& colour) {
    if (colour.GetLength() != 6) return 0;
    const WCHAR* c = colour.GetString();
    // Red goes into the low byte: "FF8000" gives 255 + 128 * 256 + 0 = 33023.
    return HexByte(c[0], c[1]) + HexByte(c[2], c[3]) * 256u + HexByte(c[4], c[5]) * 65536u;
}

int FormatStrToInt(const WCHAR* text) {
    if (!text) return 0;
    // Digits in the C locale whatever the process locale says.
    std::string narrow;
    for (const WCHAR* p = text; *p && *p < 0x80; ++p) narrow += static_cast<char>(*p);
    size_t i = 0;
    while (i < narrow.size() && (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r'))) ++i;
    // from_chars takes a minus sign but no plus sign, so a plus is skipped here.
    if (i < narrow.size() && narrow[i] == '+') ++i;
    double v = 0;
    const auto r = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), v);
    if (r.ec != std::errc()) return 0;
    // "12.5" becomes 12500000. The limits are tested while the value is still a double, since
    // converting one outside the int range is undefined.
    const double scaled = std::trunc(v * 1000000.0);
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (scaled <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(scaled);
}

int IsValidDistance(double distance, long time) {
    if (distance == 0) return 1;
    const double t = time == 0 ? 1.0 : static_cast<double>(time);
    // 300 over a time of 6 is 50 and passes; over 5 it is exactly 60 and fails. fabs makes the
    // sign of either value irrelevant.
    return std::fabs(distance / t) < 60 ? 1 : 0;
}

void FullComboBoxMarkerType(CComboBox& box) {
    // The entry -1 gets an empty caption, because GetMarkerTypeName names 1 to 12. The type is
    // stored as item data, so a selection is read back from there and not from its position.
    static const int kTypes[] = {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int type : kTypes)
        AddComboItem(&box, FormatStringMgr::GetMarkerTypeName(type).GetString(), static_cast<DWORD_PTR>(type));
}
