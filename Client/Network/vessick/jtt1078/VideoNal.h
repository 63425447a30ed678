// Annex B video frames: NAL units behind start codes, how a frame counts for
// delivery, and the size read from its sequence parameter set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct NalUnit {
    const uint8_t* data = nullptr;  // the NAL header onwards, without start code
    size_t size = 0;
};

// The NAL unit at or after `from` (behind a 00 00 01 start code); returns the
// offset to search from next, or 0 when there is none.
size_t NextNalUnit(const uint8_t* frame, size_t length, size_t from, NalUnit* nal);
int NalType(const NalUnit& nal, bool hevc);

// How a whole frame is delivered, from its first NAL unit that is not an
// access-unit delimiter.
enum class VideoFrameKind {
    kOther,      // other video frame (non-key slice)
    kKeySlice,   // key picture: completes the pending key frame
    kSequence,   // starts with the parameter sets: a key frame of its own
    kAddition,   // parameter set or SEI that goes with the next key picture
    kUnknown,    // nothing to deliver
};
VideoFrameKind ClassifyVideoFrame(const uint8_t* frame, size_t length, bool hevc);
// The first sequence parameter set of the frame, or false.
bool FindSps(const uint8_t* frame, size_t length, bool hevc, NalUnit* sps);

// The NAL unit's payload with the emulation-prevention bytes (00 00 03)
// removed.
std::vector<uint8_t> NalToRbsp(const uint8_t* data, size_t size);

// Coded size of the sequence parameter set (the whole NAL unit, header
// included): H.264 in macroblocks (frame height for field coding), H.265
// in luma samples. False when it cannot be read.
bool ReadH264SpsSize(const uint8_t* nal, size_t size, int* width, int* height);
bool ReadH265SpsSize(const uint8_t* nal, size_t size, int* width, int* height);

// Picture-size class of the stream head: 1 up to 176x144, 2 up to 352x288,
// 3 up to 704x288, 4 up to 704x576, 5 up to 1080x720, 6 above.
int ResolutionCodeFromSize(int width, int height);
