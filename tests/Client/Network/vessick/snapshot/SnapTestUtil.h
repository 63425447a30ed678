// Shared bits of the snapshot tests: the fixture picture, a JPEG decoder
// apart from the production code, and a media server answering every
// stream request with a script of frames.
#pragma once
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#include "tests/Client/Network/vessick/task/TaskTestUtil.h"
#include "tools/sim/SimTransparent.h"

namespace snaptest {

inline sim::Bytes Fixture() { return sim::ReadFileBytes(SNAPSHOT_FIXTURE); }

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
inline void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Width and height of a decoded JPEG (every scan line read); false when
// libjpeg refuses it.
inline bool DecodeJpeg(const sim::Bytes& data, int* width, int* height) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &OnJpegError;
    err.mgr.output_message = [](j_common_ptr) {};
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Every connection's stream request accepted (result 0) and answered with
// frames; the server then reads on until the client closes.
inline sim::MediaScript ServeFrames(std::vector<sim::Bytes> frames) {
    return [frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    };
}

}  // namespace snaptest
