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
} DralcetTestPlayInfo;

DRALCET_API int DralcetTest_GetPlayInfo(DRALCET_HANDLE play, DralcetTestPlayInfo* info);
// Waits until every queued frame of the handle has been decoded; 0, or
// DRALCET_E_STATE on timeout.
DRALCET_API int DralcetTest_WaitIdle(DRALCET_HANDLE play, uint32_t timeoutMs);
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
