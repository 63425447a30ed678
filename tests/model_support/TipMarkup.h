// Reads a tool-tip back: the tags and entities it may hold, and its lines.
// Shared by the tool-tip tests and the status fuzz target (no gtest here).
#pragma once
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace tipmarkup {

inline const char16_t* const kSpanOpen = u"<span class =\"b\">";
inline const char16_t* const kSpanClose = u"</span>";
inline const char16_t* const kBreak = u"<br/>";
inline const char16_t* const kGap = u"&nbsp&nbsp&nbsp&nbsp&nbsp";

inline bool At(const std::u16string& s, size_t i, const char16_t* t) {
    return s.compare(i, std::char_traits<char16_t>::length(t), t) == 0;
}

// Offset of the first tag, entity, '>' or quote that is not the tool-tips'
// own markup or an escape; -1 when there is none.
inline int FirstForeignMarkup(const CString& tip) {
    static const char16_t* const tags[] = {kSpanOpen, kSpanClose, kBreak, u"<font color=#ff0000>", u"</font>"};
    static const char16_t* const entities[] = {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&#39;", u"&nbsp"};
    const std::u16string& s = tip.Str();
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        if (c == u'<' || c == u'&') {
            const char16_t* found = nullptr;
            if (c == u'<') {
                for (const char16_t* t : tags)
                    if (At(s, i, t)) found = t;
            } else {
                for (const char16_t* t : entities)
                    if (At(s, i, t)) found = t;
            }
            if (!found) return static_cast<int>(i);
            i += std::char_traits<char16_t>::length(found);
            continue;
        }
        if (c == u'>' || c == u'"' || c == u'\'') return static_cast<int>(i);
        ++i;
    }
    return -1;
}

enum class Kind { Line, Inline, Label, RowEnd };

struct Item {
    Kind kind;
    std::u16string label, value;
};

// The tool-tip as its items, in order; false when some part of it is not
// one of them.
inline bool Parse(const CString& tip, std::vector<Item>& out) {
    out.clear();
    const std::u16string& s = tip.Str();
    const size_t open = std::char_traits<char16_t>::length(kSpanOpen);
    const size_t close = std::char_traits<char16_t>::length(kSpanClose);
    const size_t brk = std::char_traits<char16_t>::length(kBreak);
    const size_t gap = std::char_traits<char16_t>::length(kGap);
    size_t i = 0;
    while (i < s.size()) {
        if (At(s, i, kBreak)) {
            out.push_back({Kind::RowEnd, {}, {}});
            i += brk;
            continue;
        }
        if (!At(s, i, kSpanOpen)) return false;
        i += open;
        const size_t end = s.find(kSpanClose, i);
        if (end == std::u16string::npos) return false;
        std::u16string label = s.substr(i, end - i);
        i = end + close;
        if (label.empty() || label.back() != u':') {
            if (!At(s, i, kBreak)) return false;
            out.push_back({Kind::Label, label, {}});
            i += brk;
            continue;
        }
        label.pop_back();
        const size_t b = s.find(kBreak, i), g = s.find(kGap, i);
        if (b == std::u16string::npos && g == std::u16string::npos) return false;
        if (g < b) {
            out.push_back({Kind::Inline, label, s.substr(i, g - i)});
            i = g + gap;
        } else {
            out.push_back({Kind::Line, label, s.substr(i, b - i)});
            i = b + brk;
        }
    }
    return true;
}

}  // namespace tipmarkup
