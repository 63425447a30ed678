// An independent zip producer for the tests: local headers, central
// directory and end record written from the zip format with zlib's raw
// deflate, in memory. Options make bad images on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = true;            // method 8, else stored
    int64_t declaredSize = -1;      // uncompressed size written in the headers (-1: the true one)
    bool badCrc = false;
    bool truncateData = false;      // cut the compressed data in half
};

std::vector<uint8_t> MakeZip(const std::vector<ZipEntry>& entries);
// One deflated entry of data.
std::vector<uint8_t> MakeZip1(const std::string& name, const std::vector<uint8_t>& data);

}  // namespace sim
