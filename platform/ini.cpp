/*
 * Reads and changes INI files for the private-profile calls. The exported functions turn their
 * arguments into UTF-16 and pass them to one shared read path or one shared write path. Both paths
 * take the process-wide lock, load the whole file into lines and classify each line before
 * searching by section and key. A read copies its answer into the caller's buffer under the size
 * rules. A write edits the line list in memory and then replaces the file, unless nothing would
 * change.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/string.h"

namespace {

// Reads and writes of one process never interleave.
std::mutex g_iniLock;

// Utf8 and Utf8Bom decode and encode alike; they are kept apart so that Save can put the mark
// back.
enum class Enc { Utf8, Utf8Bom, Utf16, Ansi };

// Save writes body and eol, while parsing looks at text. Code that changes text must therefore
// re-encode body as well, or the change never reaches the file.
struct Line {
    std::string body;  // bytes in the file's encoding, without the line end
    std::string eol;   // the line end as it stands ("" on an unterminated last line)
    std::u16string text;
};

// The defaults describe a file that does not exist yet: a first write creates it as UTF-8 without
// a mark and with CRLF line ends.
struct IniFile {
    bool exists = false;
    Enc enc = Enc::Utf8;
    std::string eol = "\r\n";  // encoded line end for new lines
    std::vector<Line> lines;
    // The odd last byte of a UTF-16 file, which no character holds; kept at
    // the very end so that lines written after the last one stay aligned.
    std::string tail;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::u16string Trim(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

// Simple case folding: ASCII, Latin-1, Greek and Cyrillic capitals.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c < 0xC0) return c;
    // These capitals sit 32 below their small letters, so U+0410 becomes U+0430. U+00D7 is the
    // multiplication sign and U+03A2 is unassigned, so both are left out.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 32);
    // This Cyrillic row has its small letters 80 further on: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    // Folding maps one unit to one unit, so names of different length can never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// A strict check, because Load takes a failure to mean the ANSI code page. Plain ASCII and empty
// input pass and so count as UTF-8.
bool ValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        // These limits apply to the second byte alone; later bytes need only be continuation
        // bytes.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would encode a surrogate.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            // F0 followed by less than 90 is overlong, and F4 followed by more than 8F lies beyond
            // U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The bytes left include the lead byte, so a three-byte form (need 2) with two bytes left
        // is refused here, before the reads below could pass the end.
        if (n - i <= need) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k <= need; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += need + 1;
    }
    return true;
}

std::u16string Decode(Enc enc, std::string_view body) {
    switch (enc) {
        case Enc::Utf16: {
            std::u16string out;
            out.reserve(body.size() / 2);
            // Low byte first. The casts to unsigned char keep a byte such as 0xE9 from being
            // sign-extended over the high half.
            for (size_t i = 0; i + 1 < body.size(); i += 2)
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                                    (static_cast<unsigned char>(body[i + 1]) << 8)));
            return out;
        }
        case Enc::Ansi:
            return AnsiToUtf16(body);
        default:
            return Utf8ToUtf16(body);
    }
}

std::string Encode(Enc enc, std::u16string_view text) {
    switch (enc) {
        case Enc::Utf16: {
            std::string out;
            out.reserve(text.size() * 2);
            for (char16_t c : text) {
                out.push_back(static_cast<char>(c & 0xFF));
                out.push_back(static_cast<char>(c >> 8));
            }
            return out;
        }
        case Enc::Ansi:
            return Utf16ToAnsi(text);
        default:
            return Utf16ToUtf8(text);
    }
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";
const char kUtf16Bom[] = "\xFF\xFE";

// False when the file is missing or cannot be read (a folder reads as missing).
bool ReadFileBytes(const std::string& path, std::string* data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    data->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A signal that interrupts the read is not an error, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        data->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

IniFile Load(const std::string& path) {
    IniFile f;
    std::string data;
    if (!ReadFileBytes(path, &data)) return f;
    f.exists = true;
    size_t start = 0;
    // The marks are tested before the content. Data shorter than a mark simply compares unequal,
    // so an empty file falls through to UTF-8.
    if (data.compare(0, 2, kUtf16Bom, 2) == 0) {
        f.enc = Enc::Utf16;
        start = 2;
    } else if (data.compare(0, 3, kUtf8Bom, 3) == 0) {
        f.enc = Enc::Utf8Bom;
        start = 3;
    } else {
        f.enc = ValidUtf8(data) ? Enc::Utf8 : Enc::Ansi;
    }
    // For the bytes FF FE 41 00 42 three bytes follow the mark, so 42 moves to tail and the
    // splitting below sees whole units only.
    if (f.enc == Enc::Utf16 && (data.size() - start) % 2 != 0) {
        f.tail = data.substr(data.size() - 1);
        data.pop_back();
    }
    const size_t unit = f.enc == Enc::Utf16 ? 2 : 1;
    bool eolSeen = false;
    size_t i = start;
    while (i < data.size()) {
        // Find the next '\n' unit.
        size_t j = i;
        bool found = false;
        // Stepping by whole units from the line start keeps half of a character from passing for a
        // line end: U+0A41 is stored as 41 0A and U+010A as 0A 01, and neither matches.
        for (; j + unit <= data.size(); j += unit) {
            if (data[j] == '\n' && (unit == 1 || data[j + 1] == 0)) {
                found = true;
                break;
            }
        }
        Line ln;
        if (!found) {
            ln.body = data.substr(i);
            i = data.size();
        } else {
            size_t bodyEnd = j;
            // The first test keeps the look-back inside this line. For "a=1\r\n" j is 4 and
            // bodyEnd drops to 3, so the body is "a=1" and eol takes both end bytes.
            if (bodyEnd >= i + unit && data[bodyEnd - unit] == '\r' && (unit == 1 || data[bodyEnd - 1] == 0))
                bodyEnd -= unit;
            ln.body = data.substr(i, bodyEnd - i);
            ln.eol = data.substr(bodyEnd, j + unit - bodyEnd);
            i = j + unit;
            if (!eolSeen) {
                // The first line end found sets the style for added lines; existing lines keep
                // their own, even in a mixed file.
                f.eol = ln.eol;
                eolSeen = true;
            }
        }
        ln.text = Decode(f.enc, ln.body);
        f.lines.push_back(std::move(ln));
    }
    // Without any line end to copy, CRLF must be encoded for this file: in UTF-16 it takes four
    // bytes, not the two of the default.
    if (!eolSeen) f.eol = Encode(f.enc, u"\r\n");
    return f;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write just advances done. A result of zero counts as failure, since retrying it
        // could loop forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file as a whole: the new content goes to a temporary file
// beside it (with the file's mode), is flushed, and is renamed over it, so a
// write that fails part-way (a full disk) leaves the file as it was.
bool Save(const std::string& path, const IniFile& f) {
    // The output is built from the stored bytes, not from the decoded text, so an untouched line
    // survives even if its characters would not convert back exactly.
    std::string out;
    if (f.enc == Enc::Utf16) out.append(kUtf16Bom, 2);
    if (f.enc == Enc::Utf8Bom) out.append(kUtf8Bom, 3);
    for (const auto& ln : f.lines) {
        out += ln.body;
        out += ln.eol;
    }
    out += f.tail;
    // A link is followed: the file it names is the one replaced.
    std::string target = path;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists) {
        // A read-only file stays unwritable, as an in-place write would find it.
        if (!S_ISREG(st.st_mode) || access(path.c_str(), W_OK) != 0) return false;
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) target = real;
    }
    // The process id and the counter keep names apart between processes and threads, and O_EXCL
    // below refuses a name already taken. The file must sit in the target's own folder because
    // rename cannot cross file systems.
    static std::atomic<unsigned> serial{0};
    const size_t slash = target.rfind('/');
    const std::string tmp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~ini." +
                            std::to_string(getpid()) + "." + std::to_string(serial.fetch_add(1));
    // A new file gets the mode a plain create would give it (0666 less the umask).
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Ownership is set before the mode, since changing the owner can clear the set-user-ID and
    // set-group-ID bits that fchmod then restores.
    if (exists) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process can keep another owner; the file is still ours to replace.
        }
    }
    // fchmod is not subject to the umask, so the old mode is carried over exactly. The flush comes
    // before the rename so that the name does not move to data still waiting to be written.
    bool ok = (!exists || fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, out) && fsync(fd) == 0;
    // close stands first in the expression so that it runs even after an earlier failure; its own
    // error also stops the rename.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// Other covers blank lines, lines without '=' and lines with nothing before it. No search matches
// them, but they stay in the file.
enum class Kind { Other, Comment, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::u16string name;
    std::u16string value;
};

Parsed Classify(const std::u16string& text) {
    Parsed p;
    const std::u16string t = Trim(text);
    if (t.empty()) return p;
    if (t[0] == u';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (t[0] == u'[') {
        const size_t close = t.find(u']');
        p.kind = Kind::Section;
        // "[ net ] x" gives "net": text after the bracket is ignored. Without a closing bracket
        // the rest of the line is the name.
        p.name = Trim(std::u16string_view(t).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
        return p;
    }
    // The first '=' splits the line, so "a=b=c" is the key "a" with the value "b=c".
    const size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) return p;
    p.name = Trim(std::u16string_view(t).substr(0, eq));
    if (p.name.empty()) return p;
    p.kind = Kind::Key;
    std::u16string v = Trim(std::u16string_view(t).substr(eq + 1));
    // The quotes must be the same at both ends, and a lone quote stays. There is no second trim,
    // so blanks inside the quotes survive: k=" a " reads as a value with both its blanks.
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    p.value = std::move(v);
    return p;
}

// Entry i describes line i of the IniFile it came from. WriteCore uses the indexes on both, so
// while it goes on searching it must erase from both.
struct View {
    std::vector<Parsed> parsed;
};

View ParseAll(const IniFile& f) {
    View v;
    v.parsed.reserve(f.lines.size());
    for (const auto& ln : f.lines) v.parsed.push_back(Classify(ln.text));
    return v;
}

// Index of the first header of the section, or -1.
long FindSection(const View& v, std::u16string_view name) {
    for (size_t i = 0; i < v.parsed.size(); ++i)
        if (v.parsed[i].kind == Kind::Section && SameName(v.parsed[i].name, name)) return static_cast<long>(i);
    return -1;
}

// Gives the index one past the section's last line, which is the next header or the end of the
// file. The header index must be valid; callers test for -1 first.
size_t SectionEnd(const View& v, long header) {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < v.parsed.size() && v.parsed[i].kind != Kind::Section) ++i;
    return i;
}

// Looks in this one copy of the section only; a key that stands under a later header of the same
// name is not found.
long FindKey(const View& v, long header, std::u16string_view key) {
    const size_t end = SectionEnd(v, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (v.parsed[i].kind == Kind::Key && SameName(v.parsed[i].name, key)) return static_cast<long>(i);
    return -1;
}

// What a read produces: one text, or a list of names.
struct ReadResult {
    bool list = false;
    std::u16string text;
    std::vector<std::u16string> names;
};

ReadResult ReadCore(const std::u16string* section, const std::u16string* key, std::u16string_view def,
                    const std::string& path) {
    ReadResult r;
    std::lock_guard<std::mutex> g(g_iniLock);
    const IniFile f = Load(path);
    const View v = ParseAll(f);
    if (!section) {
        r.list = true;
        for (const auto& p : v.parsed) {
            if (p.kind != Kind::Section) continue;
            bool dup = false;
            // The first spelling is the one listed: "[Net]" followed by "[NET]" gives just "Net".
            for (const auto& n : r.names) dup = dup || SameName(n, p.name);
            if (!dup) r.names.push_back(p.name);
        }
        return r;
    }
    const long h = FindSection(v, *section);
    if (!key) {
        r.list = true;
        // A missing section gives an empty list here; the default text plays no part in lists.
        if (h < 0) return r;
        const size_t end = SectionEnd(v, h);
        for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
            if (v.parsed[i].kind != Kind::Key) continue;
            bool dup = false;
            for (const auto& n : r.names) dup = dup || SameName(n, v.parsed[i].name);
            if (!dup) r.names.push_back(v.parsed[i].name);
        }
        return r;
    }
    const long k = h < 0 ? -1 : FindKey(v, h, *key);
    if (k < 0) {
        // Only spaces are dropped, not tabs, and only from the default; values from the file were
        // trimmed by Classify.
        size_t e = def.size();
        while (e > 0 && def[e - 1] == u' ') --e;
        r.text = std::u16string(def.substr(0, e));
    } else {
        r.text = v.parsed[static_cast<size_t>(k)].value;
    }
    return r;
}

// A null pointer holds no break, so the nulls that ask for a deletion pass this check.
bool HasBreak(const std::u16string* s) { return s && s->find_first_of(u"\r\n") != std::u16string::npos; }

// The value goes in as given, without added quotes, so blanks around it or one surrounding pair of
// quotes are gone when Classify reads it back.
std::u16string KeyLine(std::u16string_view key, std::u16string_view value) {
    std::u16string s(key);
    s += u'=';
    s += value;
    return s;
}

BOOL WriteCore(const std::u16string* section, const std::u16string* key, const std::u16string* value,
               const std::string& path) {
    if (!section || path.empty() || HasBreak(section) || HasBreak(key) || HasBreak(value)) return FALSE;
    // Held from the load until the save is done; otherwise two threads could start from the same
    // content and the later save would undo the earlier one.
    std::lock_guard<std::mutex> g(g_iniLock);
    IniFile f = Load(path);
    View v = ParseAll(f);
    const bool deleting = !key || !value;
    if (!f.exists && deleting) {
        // Nothing to delete; still say no for a folder that is missing.
        const size_t slash = path.rfind('/');
        // A bare name lies in the current folder and a slash at index 0 means the root, so there
        // is no folder name to check.
        if (slash == std::string::npos || slash == 0) return TRUE;
        struct stat st;
        return stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Sets text and body together and gives the line the file's own line end.
    auto newLine = [&](const std::u16string& text) {
        Line ln;
        ln.text = text;
        ln.body = Encode(f.enc, text);
        ln.eol = f.eol;
        return ln;
    };
    if (!key) {
        // Every copy of the section goes, with everything in it.
        bool changed = false;
        for (long h; (h = FindSection(v, *section)) >= 0;) {
            const size_t end = SectionEnd(v, h);
            f.lines.erase(f.lines.begin() + h, f.lines.begin() + static_cast<long>(end));
            v.parsed.erase(v.parsed.begin() + h, v.parsed.begin() + static_cast<long>(end));
            changed = true;
        }
        // When nothing matched, the call succeeds without rewriting the file.
        return changed ? Save(path, f) : TRUE;
    }
    const long h = FindSection(v, *section);
    if (!value) {
        if (h < 0) return TRUE;
        bool changed = false;
        // Every duplicate of the key must go, or the next one would become the value that reads
        // find. The erased lines lie below the header, so h stays valid.
        for (long k; (k = FindKey(v, h, *key)) >= 0;) {
            f.lines.erase(f.lines.begin() + k);
            v.parsed.erase(v.parsed.begin() + k);
            changed = true;
        }
        return changed ? Save(path, f) : TRUE;
    }
    if (h < 0) {
        // An unterminated last line gets a line end first, or the new header would be joined onto
        // it.
        if (!f.lines.empty() && f.lines.back().eol.empty()) f.lines.back().eol = f.eol;
        f.lines.push_back(newLine(u"[" + *section + u"]"));
        f.lines.push_back(newLine(KeyLine(*key, *value)));
        return Save(path, f);
    }
    const long k = FindKey(v, h, *key);
    if (k >= 0) {
        Line& ln = f.lines[static_cast<size_t>(k)];
        // The spelling already in the file is kept, as is the line's own ending. Only the first
        // duplicate changes, which is the one reads return.
        const std::u16string text = KeyLine(v.parsed[static_cast<size_t>(k)].name, *value);
        // The whole line is compared, not just the value: "Port = 80" set to 80 is still
        // rewritten, as "Port=80".
        if (text == ln.text) return TRUE;
        ln.text = text;
        ln.body = Encode(f.enc, text);
        return Save(path, f);
    }
    // After the last line of the section that is not blank.
    size_t at = static_cast<size_t>(h);
    const size_t end = SectionEnd(v, h);
    // With the header at 3, a key at 4, a blank line at 5 and the next header at 6, at becomes 4
    // and the new key goes in at 5, leaving the blank line before the next header. In an empty
    // section at stays on the header.
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (!Trim(f.lines[i].text).empty()) at = i;
    if (f.lines[at].eol.empty()) f.lines[at].eol = f.eol;
    f.lines.insert(f.lines.begin() + static_cast<long>(at) + 1, newLine(KeyLine(*key, *value)));
    return Save(path, f);
}

// Keeps null apart from an empty string, because null asks for a list or a deletion while "" is an
// ordinary name or value.
std::optional<std::u16string> Wide(const WCHAR* s) {
    if (!s) return std::nullopt;
    return std::u16string(s, WcsLen(s));
}
std::optional<std::u16string> FromUtf8(const char* s) {
    if (!s) return std::nullopt;
    return Utf8ToUtf16(s);
}
// The pointer leads into the optional, which must outlive its use; the exported functions hold
// theirs in locals for the whole call.
const std::u16string* Ptr(const std::optional<std::u16string>& o) { return o ? &*o : nullptr; }

// Joined names, each zero-terminated (without the closing extra zero).
template <class S>
S JoinNames(const std::vector<S>& names) {
    // The names "a" and "bc" give five units: a, 0, b, c, 0.
    S s;
    for (const auto& n : names) {
        s += n;
        s.push_back(0);
    }
    return s;
}

// Largest cut of s at or below n that does not split a character.
size_t CutPoint(const std::u16string& s, size_t n) {
    if (n >= s.size()) return s.size();
    // s[n] is the first unit left out. If it is the second half of a surrogate pair, the first
    // half is left out too.
    if (n > 0 && s[n] >= 0xDC00 && s[n] <= 0xDFFF && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    return n;
}
size_t CutPoint(const std::string& s, size_t n) {
    // Backs up while the first byte left out is a continuation byte: for 61 C3 A9 cut at 2, A9
    // moves the cut to 1 and the whole character is dropped.
    if (n >= s.size()) return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

template <class Ch>
DWORD CopyResult(const std::basic_string<Ch>& text, bool list, Ch* out, DWORD size) {
    if (!out || size == 0) return 0;
    if (!list) {
        // One place is kept for the zero, so "hello" with size 4 gives "hel" and returns 3. The
        // count can be lower still when the cut steps back.
        const size_t n = CutPoint(text, size - 1);
        std::memcpy(out, text.data(), n * sizeof(Ch));
        out[n] = 0;
        return static_cast<DWORD>(n);
    }
    // text holds the names, each with its zero; one more zero closes the list.
    if (text.size() + 1 <= size) {
        // A list of five units needs size 6 and returns 5. With size 5 it takes the cut below:
        // three units, two zeros, and 3 returned.
        std::memcpy(out, text.data(), text.size() * sizeof(Ch));
        out[text.size()] = 0;
        // An empty list has no name to supply the first of the two closing zeros, so it is added
        // when there is room.
        if (text.empty() && size >= 2) out[1] = 0;
        return static_cast<DWORD>(text.size());
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    // A cut that steps back over a character still ends the buffer in the
    // two zeros the returned size-2 promises.
    const size_t n = CutPoint(text, size - 2);
    std::memcpy(out, text.data(), n * sizeof(Ch));
    std::fill(out + n, out + size, Ch(0));
    return size - 2;
}

UINT ParseInt(const std::u16string& s, INT def) {
    // The integer calls read with an empty default, so a missing key and an empty value both
    // arrive here as empty text.
    if (s.empty()) return static_cast<UINT>(def);
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        // Clamping at every digit keeps v from overflowing however long the number is. The limit
        // is one above INT_MAX so that -2147483648 can still be reached; a positive value is cut
        // to 2147483647 below.
        if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    // A negative number comes back as its unsigned pattern, so "-1" returns 4294967295.
    return static_cast<UINT>(static_cast<INT>(v));
}

// A null file name becomes an empty path: opening it fails, so reads act as on a missing file, and
// WriteCore refuses it.
std::string PathOf(const WCHAR* file) { return file ? Utf16ToUtf8(std::u16string_view(file, WcsLen(file))) : std::string(); }

}  // namespace

DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size,
                               const WCHAR* file) {
    const auto sec = Wide(section), k = Wide(key);
    const std::u16string d = def ? std::u16string(def, WcsLen(def)) : std::u16string();
    const ReadResult r = ReadCore(Ptr(sec), Ptr(k), d, PathOf(file));
    return CopyResult(r.list ? JoinNames(r.names) : r.text, r.list, out, size);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out, DWORD size,
                               const char* file) {
    const auto sec = FromUtf8(section), k = FromUtf8(key);
    const std::u16string d = def ? Utf8ToUtf16(def) : std::u16string();
    const ReadResult r = ReadCore(Ptr(sec), Ptr(k), d, file ? file : "");
    if (r.list) {
        std::vector<std::string> names;
        // Converted before the cut, so that the size limit and the returned count are in UTF-8
        // bytes.
        for (const auto& n : r.names) names.push_back(Utf16ToUtf8(n));
        return CopyResult(JoinNames(names), true, out, size);
    }
    return CopyResult(Utf16ToUtf8(r.text), false, out, size);
}

UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
    // A null here would make ReadCore build a list and leave the text empty, so the default is
    // returned without opening the file.
    if (!section || !key) return static_cast<UINT>(def);
    const auto sec = Wide(section), k = Wide(key);
    const ReadResult r = ReadCore(Ptr(sec), Ptr(k), u"", PathOf(file));
    return ParseInt(r.text, def);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT def, const char* file) {
    if (!section || !key) return static_cast<UINT>(def);
    const auto sec = FromUtf8(section), k = FromUtf8(key);
    const ReadResult r = ReadCore(Ptr(sec), Ptr(k), u"", file ? file : "");
    return ParseInt(r.text, def);
}

BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
    const auto sec = Wide(section), k = Wide(key), val = Wide(value);
    return WriteCore(Ptr(sec), Ptr(k), Ptr(val), PathOf(file));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    const auto sec = FromUtf8(section), k = FromUtf8(key), val = FromUtf8(value);
    // The narrow path is used byte for byte, while the wide form converts its path to UTF-8 first.
    return WriteCore(Ptr(sec), Ptr(k), Ptr(val), file ? file : "");
}
