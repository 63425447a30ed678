#include "outside/dralcet/video_decoder.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/debug.h"

namespace dralcet {
namespace {

// Pictures above this many pixels are refused: a forged parameter set must
// not make the decoder allocate gigabytes.
const int64_t kMaxPixels = 4096LL * 2304;

void AvLogToDebug(void* avcl, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    int prefix = 1;
    int n = snprintf(line, sizeof line, "dralcet: ");
    if (n < 0) return;
    av_log_format_line2(avcl, level, fmt, args, line + n, int(sizeof line) - n, &prefix);
    OutputDebugStringA(line);
}

struct AvLogSetup {
    AvLogSetup() { av_log_set_callback(AvLogToDebug); }
} g_avLogSetup;

}  // namespace

VideoCodec SniffVideoCodec(const uint8_t* d, size_t n) {
    for (size_t i = 0; i + 4 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
        uint8_t b = d[i + 3];
        uint8_t b2 = i + 4 < n ? d[i + 4] : 0;
        i += 2;
        if (b & 0x80) continue;  // forbidden bit: not a NAL header
        // H.265: VPS, SPS, PPS, AUD, IDR and CRA headers with layer 0,
        // temporal id 0. None of them is a valid H.264 header.
        if (b2 == 0x01 && (b == 0x40 || b == 0x42 || b == 0x44 || b == 0x46 || b == 0x26 || b == 0x28 ||
                           b == 0x2A))
            return kCodecH265;
        // H.264: SPS or IDR slice, which always have a non-zero nal_ref_idc.
        int type = b & 0x1F;
        if ((type == 7 || type == 5) && (b & 0x60)) return kCodecH264;
    }
    return kCodecNone;
}

VideoDecoder::VideoDecoder() : frame_(av_frame_alloc()) {}

VideoDecoder::~VideoDecoder() {
    Close();
    av_frame_free(&frame_);
}

bool VideoDecoder::Open(VideoCodec codec) {
    Close();
    const AVCodec* c = avcodec_find_decoder(codec == kCodecH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!c || !frame_) return false;
    ctx_ = avcodec_alloc_context3(c);
    if (!ctx_) return false;
    // One thread, no frame reordering delay: a live picture leaves the
    // decoder with the access unit that carried it.
    ctx_->thread_count = 1;
    ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx_->max_pixels = kMaxPixels;
    if (avcodec_open2(ctx_, c, nullptr) < 0) {
        avcodec_free_context(&ctx_);
        return false;
    }
    codec_ = codec;
    return true;
}

void VideoDecoder::Close() {
    if (ctx_) avcodec_free_context(&ctx_);
    codec_ = kCodecNone;
}

void VideoDecoder::Flush() {
    if (ctx_) avcodec_flush_buffers(ctx_);
}

}  // namespace dralcet
