/*
 * Turns a decoded frame into tightly packed 24-bit rows and writes those rows to disk as a BMP or
 * a JPEG. Both writers convert first and open the file second, so a frame that cannot be converted
 * yields DRALCET_E_STATE before the target path is touched. The open file belongs to a guard
 * object, and a picture stays on disk only once its commit has succeeded. libjpeg reports fatal
 * errors by a jump, which is turned into a plain false before it reaches the writer.
 */
#include "outside/dralcet/capture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "outside/dralcet/dralcet.h"

namespace dralcet {
namespace {

// Stores the low byte first whatever the host's byte order, so 24 becomes 18 00 in hex.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Closes the file and removes it unless committed, so a failed capture
// leaves no half-written picture behind.
class OutFile {
public:
    // An empty path counts as a failed open; callers must check get() before writing or calling
    // Commit.
    explicit OutFile(const std::string& path) : path_(path), f_(path.empty() ? nullptr : fopen(path.c_str(), "wb")) {}
    ~OutFile() {
        if (f_) fclose(f_);
        // A file that never opened is not removed, so whatever already stands at that path
        // survives.
        if (f_ && !committed_) remove(path_.c_str());
    }
    FILE* get() const { return f_; }
    bool Commit() {
        // ferror also catches an earlier failed write that a successful flush would hide.
        bool ok = fflush(f_) == 0 && !ferror(f_);
        int rc = fclose(f_);
        // fclose ends the stream even when it fails, so the pointer is cleared to keep the
        // destructor from closing it twice.
        f_ = nullptr;
        if (ok && rc == 0) return committed_ = true;
        remove(path_.c_str());
        return false;
    }

private:
    std::string path_;
    FILE* f_;
    bool committed_ = false;
};

// mgr must stay the first member: JpegFail casts the manager pointer libjpeg holds back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg requires that error_exit never returns, and its default handler ends the process.
void JpegFail(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// Kept out of WriteJpeg so that no object with a destructor lives in the
// frame longjmp leaves.
bool CompressJpeg(FILE* f, const uint8_t* rgb, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegSilent;
    // Must be armed before the first libjpeg call that can fail. A later error lands here with a
    // non-zero value; the file stays open for the caller to close.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; they also reset the quality
    // tables, so the quality comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row:
        // at width 5, row 2 starts at byte 30.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

// On failure out keeps its former contents, as it is resized only after a complete conversion.
bool ConvertPicture(const AVFrame* picture, bool bgr, std::vector<uint8_t>& out) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return false;
    const int w = picture->width, h = picture->height;
    SwsContext* sws = sws_getContext(w, h, AVPixelFormat(picture->format), w, h,
                                     bgr ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (!sws) return false;
    // swscale may write past the end of a row whose length is not aligned,
    // so it converts into aligned rows that are then packed.
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    if (av_image_alloc(dst, dstStride, w, h, bgr ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24, 64) < 0) {
        sws_freeContext(sws);
        return false;
    }
    int rows = sws_scale(sws, picture->data, picture->linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);
    if (rows == h) {
        out.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            memcpy(out.data() + size_t(y) * size_t(w) * 3, dst[0] + size_t(y) * size_t(dstStride[0]), size_t(w) * 3);
    }
    // av_image_alloc makes one block starting at dst[0], so this single call releases it on both
    // outcomes.
    av_freep(&dst[0]);
    return rows == h;
}

int WriteBmp(const AVFrame* picture, const std::string& path) {
    std::vector<uint8_t> bgr;
    if (!ConvertPicture(picture, true, bgr)) return DRALCET_E_STATE;
    const uint32_t w = uint32_t(picture->width), h = uint32_t(picture->height);
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16, while
    // width 4 stays at 12.
    const uint32_t rowBytes = (w * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * h;
    uint8_t head[54] = {};
    head[0] = 'B';
    head[1] = 'M';
    PutU32(head + 2, 54 + imageBytes);  // file size
    PutU32(head + 10, 54);              // offset of the pixels
    PutU32(head + 14, 40);              // BITMAPINFOHEADER
    PutU32(head + 18, w);
    PutU32(head + 22, h);               // positive: bottom-up rows
    PutU16(head + 26, 1);               // planes
    PutU16(head + 28, 24);              // bits per pixel
    PutU32(head + 34, imageBytes);
    PutU32(head + 38, 2835);            // 72 dpi
    PutU32(head + 42, 2835);
    OutFile file(path);
    if (!file.get()) return DRALCET_E_FILE;
    bool ok = fwrite(head, 1, sizeof head, file.get()) == sizeof head;
    // Zero-filled once; each copy overwrites just the first w * 3 bytes, so the padding stays
    // zero.
    std::vector<uint8_t> row(rowBytes, 0);
    // The test decrements y before the body runs, so h = 2 writes row 1, then row 0, turning the
    // top-down buffer into bottom-up order. A short write ends the loop.
    for (uint32_t y = h; ok && y-- > 0;) {
        std::copy(bgr.begin() + size_t(y) * w * 3, bgr.begin() + size_t(y + 1) * w * 3, row.begin());
        ok = fwrite(row.data(), 1, rowBytes, file.get()) == rowBytes;
    }
    return ok && file.Commit() ? DRALCET_OK : DRALCET_E_FILE;
}

int WriteJpeg(const AVFrame* picture, const std::string& path, int quality) {
    std::vector<uint8_t> rgb;
    if (!ConvertPicture(picture, false, rgb)) return DRALCET_E_STATE;
    OutFile file(path);
    if (!file.get()) return DRALCET_E_FILE;
    // The early return leaves the file uncommitted, so the guard deletes the partial JPEG.
    if (!CompressJpeg(file.get(), rgb.data(), picture->width, picture->height, quality)) return DRALCET_E_FILE;
    return file.Commit() ? DRALCET_OK : DRALCET_E_FILE;
}

}  // namespace dralcet
