// Reads the elementary-stream fixtures and cuts them into access units at
// their access-unit delimiters (our own small reader, apart from the layer).
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Cuts a raw H.264 or H.265 byte stream into access units: NalStarts finds the start codes,
// NalType reads the type behind each, and SplitAccessUnits opens a unit at each delimiter and
// appends the NAL units with their start codes. Joined in order, the units give back the input
// from its first start code on.
struct AccessUnit {
    std::vector<uint8_t> data;
    bool key = false;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offsets of the start codes (00 00 01, with a leading 00 counted in).
inline std::vector<size_t> NalStarts(const std::vector<uint8_t>& d) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // A four-byte code 00 00 00 01 at offset 10 matches at 11 and is recorded as 10.
            starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    return starts;
}

inline int NalType(const std::vector<uint8_t>& d, size_t start, bool h265) {
    size_t i = start;
    while (d[i] == 0) ++i;
    uint8_t b = d[i + 1];
    return h265 ? (b >> 1) & 0x3F : b & 0x1F;
}

inline std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& d, bool h265) {
    const int aud = h265 ? 35 : 9;
    std::vector<AccessUnit> units;
    std::vector<size_t> starts = NalStarts(d);
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t end = n + 1 < starts.size() ? starts[n + 1] : d.size();
        int type = NalType(d, starts[n], h265);
        // NAL units ahead of the first delimiter still need a unit to go into.
        if (type == aud || units.empty()) units.emplace_back();
        AccessUnit& unit = units.back();
        unit.data.insert(unit.data.end(), d.begin() + long(starts[n]), d.begin() + long(end));
        // H.265 types 16 to 21 are the random-access pictures, H.264 type 5 is the IDR slice.
        if (h265 ? (type >= 16 && type <= 21) : type == 5) unit.key = true;
    }
    return units;
}

inline std::string FixturePath(const std::string& name) { return std::string(DRALCET_FIXTURE_DIR) + "/" + name; }
