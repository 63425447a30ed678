// H.264 / H.265 access-unit decoder over libavcodec (single-threaded).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dralcet {

enum VideoCodec { kCodecNone = 0, kCodecH264 = 264, kCodecH265 = 265 };

// The codec an Annex B access unit is coded in, from its first NAL header that
// only one of the two codecs can have; kCodecNone when it tells nothing.
VideoCodec SniffVideoCodec(const uint8_t* data, size_t length);

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens (or reopens) the decoder for codec; false when it cannot.
    bool Open(VideoCodec codec);
    void Close();
    VideoCodec codec() const { return codec_; }
    // Drops the pictures the decoder holds and forgets its references.
    void Flush();

    // Decodes one access unit (packet data padded as libavcodec wants).
    // onPicture(const AVFrame*) runs for each picture that comes out.
    // Returns false when the decoder reported an error.
    template <class F>
    bool Decode(AVPacket* packet, F&& onPicture) {
        if (!ctx_) return false;
        int rc = avcodec_send_packet(ctx_, packet);
        bool ok = rc >= 0 || rc == AVERROR(EAGAIN);
        for (;;) {
            int r = avcodec_receive_frame(ctx_, frame_);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) {
                ok = false;
                break;
            }
            onPicture(static_cast<const AVFrame*>(frame_));
            av_frame_unref(frame_);
        }
        return ok;
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    VideoCodec codec_ = kCodecNone;
};

}  // namespace dralcet
