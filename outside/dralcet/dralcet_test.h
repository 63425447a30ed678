// Test access to the dralcet stand-in: what would be on screen, and the calls
// that only record their arguments. Not part of the outside library's API.
#pragma once
#include "outside/dralcet/dralcet.h"

// State of one play handle.
typedef struct DralcetTestPlayInfo {
    HWND window;
    int32_t streamOpen;        // 1 between OpenStream and CloseStream
    int32_t streamMode;        // from OpenStream, then SetStreamMode
    uint32_t bufferSize;       // input buffer in bytes
    int32_t delayA, delayB;    // SetDelayTime
    int32_t adjustCount;       // AdjustedWndRect calls
    int32_t soundOn;           // PlaySound / StopSound
    uint16_t volume;
    int32_t flashCount;        // FlashWnd calls
    int32_t osdCount;          // ShowOSDText calls
    intptr_t osd[6];           // their last values
    int32_t resetCount;        // ResetStream calls
    int32_t videoCodec;        // 0 none yet, 264 or 265
    int32_t width, height;     // of the last decoded picture
    uint32_t lastStampLow, lastStampHigh;
    int64_t framesQueued;      // frames accepted by InputFrameData
    int64_t framesRefused;     // InputFrameData calls that failed
    int64_t pictures;          // pictures decoded (shown)
    int64_t decodeErrors;      // frames the decoder rejected
    int64_t audioFrames;
    int64_t userDataFrames;
    int64_t displayCalls, decCalls, userDataCalls;
    uintptr_t callbackThread;  // pthread id the last callback ran on (0 none)
    uintptr_t decodeThread;    // pthread id of the handle's decode thread
    int64_t framesSkipped;     // frames the player dropped (I-frame modes)
    int64_t keyPictures;       // pictures decoded from key frames
} DralcetTestPlayInfo;

DRALCET_API int DralcetTest_GetPlayInfo(DRALCET_HANDLE play, DralcetTestPlayInfo* info);
// The same for one channel of a multi-channel player.
DRALCET_API int DralcetTest_GetChannelInfo(DRALCET_HANDLE player, int channel, DralcetTestPlayInfo* info);
// Waits until every queued frame of the handle (every channel of a
// multi-channel player) has been decoded, or, in stream mode 1, until what
// is left is not due by the clock; 0, or DRALCET_E_STATE on timeout.
DRALCET_API int DralcetTest_WaitIdle(DRALCET_HANDLE play, uint32_t timeoutMs);
// The clock of a player in stream mode 1 (a play handle, or all channels of a
// multi-channel player): manual 1 stops it until it is stepped, 0 runs it in
// real time again. Stepping: DRALCET_E_STATE unless manual.
DRALCET_API int DralcetTest_SetManualClock(DRALCET_HANDLE play, int manual);
#define DRALCET_TEST_STEP_FRAMES 0  // value more video frames may play (each channel)
#define DRALCET_TEST_STEP_TO 1      // frames stamped up to value are due
#define DRALCET_TEST_STEP_ALL 2     // every frame is due
DRALCET_API int DralcetTest_StepClock(DRALCET_HANDLE play, int how, uint64_t value);
// Waits until at most maxBytes of input are queued (for feeding at speed).
DRALCET_API int DralcetTest_WaitQueued(DRALCET_HANDLE play, uint32_t maxBytes, uint32_t timeoutMs);
// The last picture as top-down 24-bit BGR rows of width*3 bytes; size is the
// buffer's size. DRALCET_E_STATE without a picture, DRALCET_E_PARAM when small.
DRALCET_API int DralcetTest_GetLastPicture(DRALCET_HANDLE play, uint8_t* bgr, int size, int* width, int* height);
// Number of open handles of every kind.
DRALCET_API int DralcetTest_OpenHandleCount(void);
// Frames (or blocks) a handle of any kind has taken in; -1 for an unknown handle.
DRALCET_API int64_t DralcetTest_GetInputCount(DRALCET_HANDLE handle);

// Audio capture: whether a capture device exists (default yes), and a block
// of PCM the capture delivers to its callback on the capture's thread.
DRALCET_API void DralcetTest_SetCaptureDevice(int present);
DRALCET_API int DralcetTest_FeedCapture(DRALCET_HANDLE capture, const void* pcm, int length);
// What captures opened from now on record, beside the fed blocks: nothing
// (the default), a sine tone of frequency Hz at full scale / 4, or a 16-bit
// PCM WAV file (its first channel, looped, taken at the capture's rate
// sample by nearest sample). They deliver 20 ms blocks of 16-bit mono PCM
// every 20 ms, on the capture's thread.
#define DRALCET_TEST_SOURCE_NONE 0
#define DRALCET_TEST_SOURCE_TONE 1
#define DRALCET_TEST_SOURCE_WAV 2
DRALCET_API int DralcetTest_SetCaptureSource(int source, int frequency, const char* wavPath);
// Rate and blocks delivered of a capture; -1 for an unknown handle.
DRALCET_API int DralcetTest_GetCaptureRate(DRALCET_HANDLE capture);

// Record writer: what SetFileBeginTime gave, and the frames written. Kept
// after the close for the last 64 writers closed.
typedef struct DralcetTestWriterInfo {
    int32_t beginTimeSet;
    int32_t flag, year, month, day, hour, minute, second;
    int64_t frames;
    int32_t spanMs;
    int32_t open;
} DralcetTestWriterInfo;
DRALCET_API int DralcetTest_GetWriterInfo(DRALCET_HANDLE writer, DralcetTestWriterInfo* info);

// Audio player: no sound device; what it decoded waits in a sink, with the
// stamp of each input frame.
typedef struct DralcetTestAudioInfo {
    uint32_t codec;          // from the head (0 before one), as the player reads it
    int32_t alaw;            // 1 A-law, 0 mu-law
    int32_t sampleRate;
    int32_t headLength;      // of the last head
    int32_t sound, delay;
    uint16_t volume;
    double gain;
    int64_t frames;          // input frames decoded
    int64_t refused;         // input calls that failed
    int64_t samples;         // samples decoded in all
    int64_t sinkSamples;     // samples waiting in the sink
    int64_t resets;
    uint32_t lastStampLow, lastStampHigh;
} DralcetTestAudioInfo;
DRALCET_API int DralcetTest_GetAudioInfo(DRALCET_HANDLE player, DralcetTestAudioInfo* info);
// Takes the oldest block out of the sink: its PCM (length bytes) and stamp.
// DRALCET_E_STATE when empty, DRALCET_E_PARAM when it does not fit (kept).
DRALCET_API int DralcetTest_ReadAudioBlock(DRALCET_HANDLE player, void* pcm, int size, int* length,
                                           uint64_t* stamp);

// Call log: one line ("\n"-ended) per call, except the per-frame calls
// (GetFrmType, InputFrameData, MPBInputFrameData, WriteFrame,
// InputAudioData, AudioEncoderFrame), which the counters above cover. A line
// is the call's name without the prefix and its arguments, space separated:
// integers in decimal, handles and pointers as 0x-hex (null: 0x0), doubles
// with %g, texts as they are (wide texts as UTF-8); an out-pointer appears as
// the value it was given; then "=" and the result:
//   "OpenStream 0x2 0x0 0 2097152 1 =0"
// Returns the length of the whole log; copies what fits (zero-terminated).
// The log keeps the last 4096 lines.
DRALCET_API int DralcetTest_GetCallLog(char* buffer, int size);
DRALCET_API void DralcetTest_ClearCallLog(void);
