/*
 * Writes a recording to disk: a length-prefixed head, then a 16-byte record and the data for each
 * frame. Open clears the state of the recording before it. WriteHead has to come once, ahead of
 * the first WriteFrame, since bytes go out in call order. Every write goes through Put, where the
 * first failure sticks until the next Open: nothing is added behind a torn record, and Close
 * reports the failure. No lock is taken here, so the caller keeps calls apart.
 */
#include "outside/dralcet/record_file.h"

#include <algorithm>

#include "outside/dralcet/dralcet.h"

namespace dralcet {
namespace {

void PutLe(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

RecordFile::~RecordFile() {
    if (f_) fclose(f_);
}

bool RecordFile::Open(const std::string& path) {
    Close();
    failed_ = false;
    frames_ = 0;
    haveStamp_ = false;
    firstStamp_ = lastStamp_ = 0;
    if (path.empty()) return false;
    f_ = fopen(path.c_str(), "wb");
    return f_ != nullptr;
}

bool RecordFile::Put(const void* data, size_t length) {
    if (!f_ || failed_) return false;
    if (fwrite(data, 1, length, f_) != length) failed_ = true;
    return !failed_;
}

bool RecordFile::WriteHead(const uint8_t* head, size_t length) {
    if (length > 0xFFFFFFFFu) return false;
    uint8_t len[4];
    PutLe(len, length, 4);
    return Put(len, 4) && (length == 0 || Put(head, length));
}

bool RecordFile::WriteFrame(uint32_t frameType, const uint8_t* data, size_t length, uint64_t stamp) {
    if (length > 0xFFFFFFFFu) return false;
    uint8_t rec[16];
    PutLe(rec, frameType, 4);
    PutLe(rec + 4, length, 4);
    PutLe(rec + 8, stamp, 8);
    if (!Put(rec, sizeof rec) || !Put(data, length)) return false;
    ++frames_;
    // A zero stamp is written but left out of the span; least and greatest are kept, so stamps may
    // arrive out of order.
    if (stamp) {
        if (!haveStamp_ || stamp < firstStamp_) firstStamp_ = stamp;
        lastStamp_ = std::max(lastStamp_, stamp);
        haveStamp_ = true;
    }
    return true;
}

bool RecordFile::Close() {
    if (!f_) return !failed_;
    bool ok = !failed_ && fflush(f_) == 0 && !ferror(f_);
    if (fclose(f_) != 0) ok = false;
    f_ = nullptr;
    return ok;
}

int RecordFile::SpanMs() const {
    if (!haveStamp_) return 0;
    // Stamps 5000000 and 5040000 give 40; longer spans stop at the largest int.
    return int(std::min<uint64_t>((lastStamp_ - firstStamp_) / 1000, 0x7FFFFFFF));
}

uint32_t MediaFrameType(int decoderType) {
    switch (decoderType) {
        case DRALCET_DEC_VIDEO_I: return DRALCET_FRAME_VIDEO_KEY;
        case DRALCET_DEC_VIDEO_P: return DRALCET_FRAME_VIDEO_OTHER;
        case DRALCET_DEC_AUDIO: return DRALCET_FRAME_AUDIO;
        case DRALCET_DEC_USERDATA: return DRALCET_FRAME_USERDATA_EX;
        default: return 0;
    }
}

}  // namespace dralcet
