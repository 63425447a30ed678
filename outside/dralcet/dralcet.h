// Stand-in for the outside library dralcet: the DRALCET_ calls the libraries make.
//
// Every handle is an opaque pointer-sized value filled through an out-pointer
// (null means none). Handles are never reused, so a stale handle is refused
// with DRALCET_E_HANDLE rather than reaching another object. Every call returns
// DRALCET_OK (0) on success unless its comment says otherwise.
//
// No windows exist here: a window is an opaque host value that is recorded.
// Each play handle decodes on its own thread; every callback registered here
// arrives on one of the library's threads and never after the close of its
// handle has returned.
#pragma once
#include <stdint.h>
#include "platform/export.h"
#include "platform/wintypes.h"

#define DRALCET_API extern "C" FLEET_EXPORT

typedef void* DRALCET_HANDLE;

// Results.
#define DRALCET_OK 0
#define DRALCET_E_HANDLE (-1)    // unknown or closed handle
#define DRALCET_E_PARAM (-2)     // null pointer, bad length or value
#define DRALCET_E_STATE (-3)     // not initialised, stream not open, no picture yet
#define DRALCET_E_FILE (-4)      // a file could not be written
#define DRALCET_E_NOMEM (-5)
#define DRALCET_E_TYPE (-6)      // frame of a type the stream cannot take
#define DRALCET_E_RESET (-7)     // the stream must be reset: ResetStream, then a key frame
#define DRALCET_E_UNSUPPORTED (-8)

// Frame types as the media tasks carry them.
#define DRALCET_FRAME_HEAD 1u
#define DRALCET_FRAME_VIDEO_KEY 0x63643000u
#define DRALCET_FRAME_VIDEO_OTHER 0x63643100u
#define DRALCET_FRAME_AUDIO 0x63643230u
#define DRALCET_FRAME_USERDATA 0x63643930u
#define DRALCET_FRAME_USERDATA_EX 0x63643939u

// Decoder frame types, filled by DRALCET_GetFrmType and given to the input calls.
#define DRALCET_DEC_UNKNOWN (-1)
#define DRALCET_DEC_HEAD 1
#define DRALCET_DEC_VIDEO_I 2
#define DRALCET_DEC_VIDEO_P 3
#define DRALCET_DEC_AUDIO 4
#define DRALCET_DEC_USERDATA 5

// Stream head (frame type 1). Little-endian u32 fields; a shorter head or one
// without the magic is accepted and ignored. The video codec is also found from
// the key frames themselves, so the codec word is only a hint.
#define DRALCET_HEAD_SIZE 284
#define DRALCET_HEAD_MAGIC 0x40000001u
#define DRALCET_HEAD_OFF_VCODEC 4      // 3 or 4: H.265, otherwise H.264
#define DRALCET_HEAD_OFF_ACODEC 8      // audio codec (10: G.711 A-law, 18: G.711 mu-law)
#define DRALCET_HEAD_OFF_AUDIO_RATE 16
#define DRALCET_HEAD_OFF_AUDIO_BITS 20
#define DRALCET_HEAD_OFF_AUDIO_CHANNELS 24
#define DRALCET_HEAD_OFF_SIZE_CLASS 100  // byte: picture-size class
#define DRALCET_VCODEC_H265_A 3u
#define DRALCET_VCODEC_H265_B 4u
#define DRALCET_ACODEC_G711A 10u
#define DRALCET_ACODEC_G711U 18u

// A decoded picture (I420 planes) or audio block (16-bit PCM in plane[0]),
// valid only during the callback.
typedef struct DRALCET_FRAME_INFO {
    int32_t type;           // DRALCET_DEC_VIDEO_I / _P or DRALCET_DEC_AUDIO
    int32_t width;          // video: pixels
    int32_t height;
    const uint8_t* plane[3];
    int32_t stride[3];
    int32_t length;         // audio: bytes in plane[0]
    int32_t sampleRate;     // audio
    int32_t channels;       // audio
    uint32_t stampLow;      // stamp of the input frame
    uint32_t stampHigh;
} DRALCET_FRAME_INFO;

// Called after each picture is shown in the play handle's window.
typedef void (*DRALCET_FUNDisplayCB)(DRALCET_HANDLE play, HWND window, int width, int height, uint32_t stampLow,
                                     uint32_t stampHigh, void* user);
// Called with each decoded picture (and decoded audio block).
typedef void (*DRALCET_FUNDecCB)(DRALCET_HANDLE play, const DRALCET_FRAME_INFO* frame, void* user);
// Called with the data of each user-data frame, in stream order with the video.
typedef void (*DRALCET_FUNUsrDataCB)(DRALCET_HANDLE play, const void* data, int length, uint32_t stampLow,
                                     uint32_t stampHigh, void* user);
// The same with the channel of the frame (0 on a single-channel handle).
typedef void (*DRALCET_FUNUsrDataExCB)(DRALCET_HANDLE play, int channel, const void* data, int length,
                                       uint32_t stampLow, uint32_t stampHigh, void* user);
// Called on the capture thread with each captured block of 16-bit mono PCM.
typedef void (*DRALCET_FUNAudioCaptureCB)(const void* data, int length, void* user);

// ---- Library -------------------------------------------------------------
// Before any other call; the opens fail with DRALCET_E_STATE before it.
// Calls are counted: the one that matches the first Initialize comes last.
DRALCET_API int DRALCET_Initialize(int decFlag);
// The last matching call closes every handle still open (their callbacks end
// first). DRALCET_E_STATE when not initialised.
DRALCET_API int DRALCET_UnInitialize(int reserved);
// The library handle that the capture, encoder and echo-canceller opens take;
// argument is recorded. Null before DRALCET_Initialize.
DRALCET_API DRALCET_HANDLE DRALCET_GetDecHandle(int32_t argument);
// Gain applied to every audio player (1.0 unchanged).
DRALCET_API int DRALCET_SetAudioGain(int reserved, double gain);

// ---- Play handle (one stream, one window) --------------------------------
// reserved is 0 (or a library handle). Starts the handle's decode thread.
DRALCET_API int DRALCET_OpenPlayHandle(DRALCET_HANDLE reserved, DRALCET_HANDLE* play);
// Opens the stream: an optional head (may be null with length 0), the input
// buffer in bytes (0: 2 MiB) and the stream mode.
DRALCET_API int DRALCET_OpenStream(DRALCET_HANDLE play, const void* head, int headLength, uint32_t bufferSize,
                                   int mode);
// Closes the stream: pending frames are dropped, the decoder is freed.
DRALCET_API int DRALCET_CloseStream(DRALCET_HANDLE play);
// The host window pictures are shown in (opaque; null shows nowhere).
DRALCET_API int DRALCET_SetPlayWnd(DRALCET_HANDLE play, HWND window);
// Callback pairs: user value, then function; a null function clears.
DRALCET_API int DRALCET_SetDisplayCallBack(DRALCET_HANDLE play, void* user, DRALCET_FUNDisplayCB fn);
DRALCET_API int DRALCET_SetDecCallBack(DRALCET_HANDLE play, void* user, DRALCET_FUNDecCB fn);
DRALCET_API int DRALCET_SetUsrDataBack(DRALCET_HANDLE play, void* user, DRALCET_FUNUsrDataCB fn);
DRALCET_API int DRALCET_SetUsrDataBackEx(DRALCET_HANDLE play, void* user, DRALCET_FUNUsrDataExCB fn);
// Stops the decode thread (waiting for a callback in progress) and frees the
// handle. From a callback of the same handle it returns at once and the
// handle ends when the callback returns.
DRALCET_API int DRALCET_ClosePlayHandle(DRALCET_HANDLE play);

// ---- Frames ---------------------------------------------------------------
// Maps a media frame type (DRALCET_FRAME_*, channel bits cleared) to a decoder
// type; 0, or DRALCET_E_TYPE with *decoderType = DRALCET_DEC_UNKNOWN.
DRALCET_API int DRALCET_GetFrmType(int reserved, uint32_t frameType, int* decoderType);
// Queues one frame (a whole access unit for video) for the decode thread.
// DRALCET_E_RESET when the stream must be reset: a video frame other than a
// key frame before the first key frame or after a reset, a decoder error on an
// earlier frame, or a full input buffer. The frame is then dropped; after
// DRALCET_ResetStream decoding resumes at the next key frame.
DRALCET_API int DRALCET_InputFrameData(DRALCET_HANDLE play, const void* data, int length, int decoderType,
                                       uint32_t stampLow, uint32_t stampHigh);
// Drops pending frames, flushes the decoder and waits for a key frame again.
DRALCET_API int DRALCET_ResetStream(DRALCET_HANDLE play);

// ---- Window controls (recorded; 0 on an open handle) ---------------------
// Mode 1 makes the handle a player (playback controls below).
DRALCET_API int DRALCET_SetStreamMode(DRALCET_HANDLE play, int mode);
DRALCET_API int DRALCET_SetDelayTime(DRALCET_HANDLE play, int a, int b);
DRALCET_API int DRALCET_AdjustedWndRect(DRALCET_HANDLE play);
DRALCET_API int DRALCET_PlaySound(DRALCET_HANDLE play);
DRALCET_API int DRALCET_StopSound(DRALCET_HANDLE play);
DRALCET_API int DRALCET_SetVolume(DRALCET_HANDLE play, uint16_t volume);
DRALCET_API int DRALCET_FlashWnd(DRALCET_HANDLE play);
// Six host values, passed through and recorded (they may carry pointers).
DRALCET_API int DRALCET_ShowOSDText(DRALCET_HANDLE play, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4,
                                    intptr_t v5, intptr_t v6);
// Writes the last decoded picture to path: a 24-bit bottom-up BMP, or a JPEG.
// DRALCET_E_STATE before the first picture, DRALCET_E_FILE when the file
// cannot be written.
DRALCET_API int DRALCET_CaptureBMP(DRALCET_HANDLE play, const char* path);
DRALCET_API int DRALCET_CaptureJPEG(DRALCET_HANDLE play, const char* path);

// ---- Playback controls of a play handle ----------------------------------
// In stream mode 1 the handle plays its queue by a clock that runs at real
// time times the rate and stands while paused (docs/decisions.md).
DRALCET_API int DRALCET_Pause(DRALCET_HANDLE play, int pause);
// Rate r plays at 2^(r-1) x real time, within 1/16 .. 16.
DRALCET_API int DRALCET_SetPlayRate(DRALCET_HANDLE play, int rate);
// Key frames only, paced by their stamps.
DRALCET_API int DRALCET_SetPlayIFrame(DRALCET_HANDLE play, int on);
// Key frames only, in arrival order whatever their stamps.
DRALCET_API int DRALCET_SetPlayBackIFrame(DRALCET_HANDLE play, int on);
// 0 when the queue holds a key frame stamped at or before stamp
// (microseconds) and frames up to it: the older frames are dropped and play
// goes on from that key frame. Non-zero otherwise, the queue untouched.
DRALCET_API int DRALCET_SeekIFramStamp(DRALCET_HANDLE play, uint64_t stamp);
// Stamp of the video or audio frame played last (0 before the first).
DRALCET_API int DRALCET_GetPlayStamp(DRALCET_HANDLE play, uint64_t* stamp);
// Number of video frames queued and not yet played. Returns 1 when *count is
// valid, 0 for an unknown handle or null pointer.
DRALCET_API int DRALCET_GetVideoFrameNum(DRALCET_HANDLE play, int64_t* count);
// One more video frame may play, also while paused; the values are recorded.
DRALCET_API int DRALCET_PlayOneFrameData(DRALCET_HANDLE play, int a, int b);
// Local recording of what plays into a record file (the writer's layout);
// DRALCET_E_FILE when the file cannot be made.
DRALCET_API int DRALCET_StartPlayRecord(DRALCET_HANDLE play, const char* path);
DRALCET_API int DRALCET_StopPlayRecord(DRALCET_HANDLE play);
// 0 while recording, 1 otherwise.
DRALCET_API int DRALCET_GetPlayRecordStatus(DRALCET_HANDLE play);

// ---- Multi-channel player (channel -1: all channels) ---------------------
// One queue and decoder a channel, all under one clock. The channel argument
// is a channel number of the stream's list; any other gives DRALCET_E_PARAM
// (0 from the frame counts). User-data callbacks name the channel.
DRALCET_API int DRALCET_MPBOpenPlayHandle(int channelCount, DRALCET_HANDLE* player);
// channels: channelCount distinct decoder channel numbers, in the order of
// the files; a new list replaces the channels (and their queues).
DRALCET_API int DRALCET_MPBOpenStream(DRALCET_HANDLE player, const uint32_t* channels, int channelCount,
                                      uint32_t bufferSize, int mode);
DRALCET_API int DRALCET_MPBCloseStream(DRALCET_HANDLE player);
DRALCET_API int DRALCET_MPBClosePlayHandle(DRALCET_HANDLE player);
DRALCET_API int DRALCET_MPBSetPlayWnd(DRALCET_HANDLE player, HWND window);
DRALCET_API int DRALCET_MPBSetUsrDataBack(DRALCET_HANDLE player, void* user, DRALCET_FUNUsrDataExCB fn);
DRALCET_API int DRALCET_MPBInputFrameData(DRALCET_HANDLE player, int channel, const void* data, int length,
                                          int decoderType, uint32_t stampLow, uint32_t stampHigh);
DRALCET_API int DRALCET_MPBSeekIFramStamp(DRALCET_HANDLE player, int channel, uint64_t stamp);
DRALCET_API int DRALCET_MPBGetPlayStamp(DRALCET_HANDLE player, int channel, uint64_t* stamp);
// As DRALCET_GetVideoFrameNum: 1 when *count is valid.
DRALCET_API int DRALCET_MPBGetVideoFrameNum(DRALCET_HANDLE player, int channel, int64_t* count);
// Largest span of queued video over the channels, in seconds.
DRALCET_API int DRALCET_MPBGetVideoFrameMaxSecond(DRALCET_HANDLE player, uint32_t* seconds);
DRALCET_API int DRALCET_MPBResetStream(DRALCET_HANDLE player, int channel);
DRALCET_API int DRALCET_MPBPause(DRALCET_HANDLE player, int channel, int pause);
DRALCET_API int DRALCET_MPBSetPlayRate(DRALCET_HANDLE player, int channel, int rate);
DRALCET_API int DRALCET_MPBSetPlayIFrame(DRALCET_HANDLE player, int channel, int on);
DRALCET_API int DRALCET_MPBSetPlayBackIFrame(DRALCET_HANDLE player, int channel, int on);
DRALCET_API int DRALCET_MPBPlaySound(DRALCET_HANDLE player, int channel);
DRALCET_API int DRALCET_MPBStopSound(DRALCET_HANDLE player, int channel);
DRALCET_API int DRALCET_MPBSetVolume(DRALCET_HANDLE player, int channel, uint16_t volume);
DRALCET_API int DRALCET_MPBCaptureBMP(DRALCET_HANDLE player, int channel, const char* path);
DRALCET_API int DRALCET_MPBAdjustedWndRect(DRALCET_HANDLE player);
DRALCET_API int DRALCET_MPBPlayOneFrame(DRALCET_HANDLE player, int channel, int a, int b);
DRALCET_API int DRALCET_MPBStartPlayRecord(DRALCET_HANDLE player, int channel, const char* path);
DRALCET_API int DRALCET_MPBStopPlayRecord(DRALCET_HANDLE player, int channel);
// 0 while the channel records, 1 otherwise.
DRALCET_API int DRALCET_MPBGetPlayRecordStatus(DRALCET_HANDLE player, int channel);

// ---- Record writer ---------------------------------------------------------
DRALCET_API int DRALCET_OpenWriter(const char* path, DRALCET_HANDLE* writer);
DRALCET_API int DRALCET_OpenWriterW(const WCHAR* path, DRALCET_HANDLE* writer);
// Calendar begin time of the record; flag is passed through (1 from downloads).
DRALCET_API int DRALCET_SetFileBeginTime(DRALCET_HANDLE writer, int flag, int year, int month, int day, int hour,
                                         int minute, int second);
// The 284-byte stream head of the record.
DRALCET_API int DRALCET_SetFileHead(DRALCET_HANDLE writer, const void* head, int length);
// One media frame (frameType a DRALCET_FRAME_* value); *spanMs (may be null)
// gets the span written so far in milliseconds.
DRALCET_API int DRALCET_WriteFrame(DRALCET_HANDLE writer, const void* data, int length, uint32_t frameType,
                                   uint32_t stampLow, uint32_t stampHigh, int* spanMs);
DRALCET_API int DRALCET_CloseWriter(DRALCET_HANDLE writer);

// ---- Audio player -----------------------------------------------------------
// No sound device: G.711 (A-law until a head names the codec) is decoded into
// a sink that dralcet_test.h reads.
DRALCET_API int DRALCET_OpenAudioPlayer(DRALCET_HANDLE* player);
DRALCET_API int DRALCET_CloseAudioPlayer(DRALCET_HANDLE player);
DRALCET_API int DRALCET_ResetAudioPlayer(DRALCET_HANDLE player);
DRALCET_API int DRALCET_SetAudioDelay(DRALCET_HANDLE player, int delay);
DRALCET_API int DRALCET_PlayAudioSound(DRALCET_HANDLE player, int on);
DRALCET_API int DRALCET_SetAudioVolume(DRALCET_HANDLE player, uint16_t volume);
DRALCET_API int DRALCET_SetAudioPlayerGain(DRALCET_HANDLE player, double gain);
// The audio head as the stream carries it (names the codec): the encoder's
// 512-byte head or a stream head; DRALCET_E_TYPE for other bytes,
// DRALCET_E_UNSUPPORTED for a codec we do not carry.
DRALCET_API int DRALCET_InputAudioHead(DRALCET_HANDLE player, const void* head, int length);
// One frame, with or without the 4-byte device audio header.
DRALCET_API int DRALCET_InputAudioData(DRALCET_HANDLE player, const void* data, int length, uint32_t stampLow,
                                       uint32_t stampHigh);

// ---- Audio capture (microphone), 16-bit mono PCM ---------------------------
// Default rate 8000 Hz. Non-zero (and *capture null) when no capture device opens.
DRALCET_API int DRALCET_OpenAudioCapture(DRALCET_HANDLE library, void* user, DRALCET_FUNAudioCaptureCB fn,
                                         DRALCET_HANDLE* capture);
DRALCET_API int DRALCET_OpenAudioCaptureEx(DRALCET_HANDLE library, int sampleRate, void* user,
                                           DRALCET_FUNAudioCaptureCB fn, DRALCET_HANDLE* capture);
// No capture callback runs once this returns.
DRALCET_API int DRALCET_CloseAudioCapture(DRALCET_HANDLE capture);

// ---- Audio encoder ---------------------------------------------------------
// The codec codes of the media paths map to G.711 A-law or mu-law by the
// table of docs/decisions.md; others give DRALCET_E_UNSUPPORTED.
DRALCET_API int DRALCET_OpenAudioEncoder(DRALCET_HANDLE library, int codecType, DRALCET_HANDLE* encoder);
// The codec's head into buffer (size bytes); *length gets its length.
DRALCET_API int DRALCET_AudioEncoderHead(DRALCET_HANDLE encoder, void* buffer, int size, int* length);
// Encodes one captured PCM block into buffer (size bytes) behind the device
// audio header; 0 on success, DRALCET_E_PARAM writing nothing when it does
// not fit.
DRALCET_API int DRALCET_AudioEncoderFrame(DRALCET_HANDLE encoder, const void* pcm, int pcmLength, void* buffer,
                                          int size, int* length);
DRALCET_API int DRALCET_CloseAudioEncoder(DRALCET_HANDLE encoder);

// ---- Echo cancellation over a player and a capture --------------------------
DRALCET_API int DRALCET_OpenEchoCancellation(DRALCET_HANDLE library, DRALCET_HANDLE player,
                                             DRALCET_HANDLE capture, DRALCET_HANDLE* echo);
DRALCET_API int DRALCET_CloseEchoCancellation(DRALCET_HANDLE echo);
