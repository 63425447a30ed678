// Pictures out of the decoder: packed BGR / RGB, BMP and JPEG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

namespace dralcet {

// Converts a decoded picture to top-down packed 24-bit rows (BGR or RGB).
bool ConvertPicture(const AVFrame* picture, bool bgr, std::vector<uint8_t>& out);
// Results are DRALCET_ codes.
int WriteBmp(const AVFrame* picture, const std::string& path);
int WriteJpeg(const AVFrame* picture, const std::string& path, int quality);

}  // namespace dralcet
