// One code family of the display texts: each row pairs a record's code with
// the language id of its text. The formatters keep their rows as data so that
// every family can be checked for repeats.
#pragma once
#include <cstddef>

struct CodeText {
    int code;
    int textId;
};

// The language id of code; 0 when the family has no row for it.
template <size_t N>
constexpr int FindCodeText(const CodeText (&rows)[N], int code) {
    for (const CodeText& r : rows)
        if (r.code == code) return r.textId;
    return 0;
}

// A family by name, for the checks that look at every family at once.
struct CodeTextFamily {
    const char* name;
    const CodeText* rows;
    size_t count;
};
