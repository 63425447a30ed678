/* The exported VESSICK_ entry points of the network media library, as hosts
   include them (installed as fleetcore/vessick_api.h). Plain C99 or C++: it
   includes nothing but fleetcore/types.h. The library's own code includes
   this same file, so a definition that strays from its declaration does not
   compile. Bodies live in api/ (linked into libvessick.so itself, not into
   the static core, whose symbols the shared library keeps hidden). */
#ifndef FLEETCORE_VESSICK_API_H
#define FLEETCORE_VESSICK_API_H

#include "fleetcore/types.h"

#ifdef __cplusplus
#define VESSICK_API extern "C" FLEETCORE_EXPORT
extern "C" {
#else
#define VESSICK_API FLEETCORE_EXPORT
#endif

// An open live view: what the open calls hand out and the others take. An
// opaque id of the library's handle table, never an address to read.
typedef struct LiveHandle LiveHandle;

// Raw frames of a live channel as the host receives them. frameType with
// the channel bits (0x0F) cleared: 0x63643000 key picture, 0x63643100 other
// picture, 0x63643230 audio, 0x63643930 user data, 1 the stream head.
typedef void (*FUNRealDataCB)(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                              void* user);

// Callbacks of the decoder library, passed through to it unchanged. The
// decoded-frame record is the decoder's own (its header describes it).
typedef void* DRALCET_HANDLE;
typedef struct DRALCET_FRAME_INFO DRALCET_FRAME_INFO;
typedef void (*DRALCET_FUNDisplayCB)(DRALCET_HANDLE play, HWND window, int width, int height, uint32_t stampLow,
                                     uint32_t stampHigh, void* user);
typedef void (*DRALCET_FUNDecCB)(DRALCET_HANDLE play, const DRALCET_FRAME_INFO* frame, void* user);
typedef void (*DRALCET_FUNUsrDataCB)(DRALCET_HANDLE play, const void* data, int length, uint32_t stampLow,
                                     uint32_t stampHigh, void* user);

// Global start and stop of the decoder, network pool and thread pool.
VESSICK_API int VESSICK_Initialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads);
VESSICK_API int VESSICK_UnInitialize(void);
// The decoder library handle, passed through.
VESSICK_API void* VESSICK_GetDecHandle(int32_t value);
VESSICK_API int VESSICK_SetSession(const char* session);
VESSICK_API int VESSICK_SetDirSvr(const char* address, int port);
VESSICK_API int VESSICK_SetAudioGain(double gain);

// IO time and flow totals of a media task; the handle is the task's handle
// that the listen, snapshot, talkback, broadcast, playback and transparent-
// data families hand out. 1 for a handle that names no open task (and, for
// the totals, a task without a session).
VESSICK_API int VESSICK_GetIOTime(void* handle, int* out);
VESSICK_API int VESSICK_SetIOTime(void* handle, int value);
VESSICK_API int VESSICK_GetFolwTotal(void* handle, int* seconds, int* kilobytes);

/* Listen, talkback and broadcast. Each family's handles go to its own entry
   points only; every call but the opens returns 1 for a handle that names
   no open task of the family (null, -1, closed, forged). The set-server
   body is one for the listen, broadcast, transparent-query, snapshot and
   talkback families; start and stop of talkback serve broadcast too. */
typedef void (*FUNTalkbackAudioCB)(const void* data, int length, int type, unsigned stampLow, unsigned stampHigh,
                                   void* user);
VESSICK_API int VESSICK_RAOpenRealAudio(const char* devIDNO, int channel, int streamType, int value, int unused,
                                        void** handle);
VESSICK_API int VESSICK_RASetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_BCSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_QTSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_SNSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_TBSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_RASetAudioDelay(void* handle, int delay);
/* 0 started, 1 while running. */
VESSICK_API int VESSICK_RAStartRealAudio(void* handle);
/* 0 stopped, 1 when not running. */
VESSICK_API int VESSICK_RAStopRealAudio(void* handle);
/* The audio player's results. */
VESSICK_API int VESSICK_RAPlaySound(void* handle, int on);
VESSICK_API int VESSICK_RASetVolume(void* handle, int volume);
VESSICK_API int VESSICK_RASetGain(void* handle, double gain);
VESSICK_API int VESSICK_TBOpenTalkback(const char* devIDNO, int channel, int value, void** handle);
VESSICK_API int VESSICK_TBOpenTalkbackTran(const char* devIDNO, int channel, int value, void** handle);
/* 0: the codec of the address reply; 13: 16 kHz capture. */
VESSICK_API int VESSICK_TBSetAudioType(void* handle, int type);
VESSICK_API int VESSICK_TBSetAudioDelay(void* handle, int delay);
/* Stored while idle (0); refused while running (1). */
VESSICK_API int VESSICK_TBSetEchoCancellation(void* handle, int on);
/* 0 started; 1 while running or when no capture device opens. */
VESSICK_API int VESSICK_TBStartTalkback(void* handle);
VESSICK_API int VESSICK_BCStartBroadcast(void* handle);
/* 0 stopped, 1 when not running. */
VESSICK_API int VESSICK_TBStopTalkback(void* handle);
VESSICK_API int VESSICK_BCStopBroadcast(void* handle);
VESSICK_API int VESSICK_TBPlaySound(void* handle, int on);
VESSICK_API int VESSICK_TBSetVolume(void* handle, int volume);
VESSICK_API int VESSICK_TBSetGain(void* handle, double gain);
/* Caller-supplied audio only: the device's audio on the network pool's
   threads, a frame with its sub-header's first word as type, a head as
   type 1 with stamp 0. */
VESSICK_API int VESSICK_TBSetAudioDataCB(void* handle, void* user, FUNTalkbackAudioCB fn);
/* Type 1 a head (below 2048 bytes, else the previous one stays),
   0x63643230 a frame (at most 8168 bytes); other types are ignored. 0, or 1
   for data that can never be sent (null, length 0 or below, too long). */
VESSICK_API int VESSICK_TBInputAudioData(void* handle, const void* data, int length, int type, unsigned stampLow,
                                         unsigned stampHigh);
VESSICK_API int VESSICK_BCOpenBroadcast(void** handle);
VESSICK_API int VESSICK_BCSetBroadcastMsgCallBack(void* handle, void* user, FUNMsgCB fn);
/* 0 added, 1 when already in the set. */
VESSICK_API int VESSICK_BCAddDevice(void* handle, const char* devIDNO, int channel);
/* 0 removed, 1 when not in the set. */
VESSICK_API int VESSICK_BCDelDevice(void* handle, const char* devIDNO, int channel);
/* The shared close of search, record download and broadcast. */
VESSICK_API int VESSICK_BCCloseBroadcast(void* handle);

// Live view. Every call but the opens returns 1 for a handle that names no
// open live view (null, -1, closed, forged, another family's).
// Codes reach the message callback on the library's threads, frames the
// data callback on the network pool's threads.
VESSICK_API int VESSICK_OpenRealPlay(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                                     LiveHandle** out);
VESSICK_API int VESSICK_OpenRealPlayEx(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                                       LiveHandle** out);
VESSICK_API int VESSICK_CloseRealPlay(LiveHandle* handle);
VESSICK_API int VESSICK_SetRealServer(LiveHandle* handle, const char* address, unsigned short port,
                                      const char* session);
VESSICK_API int VESSICK_SetRealParam(LiveHandle* handle, int flag, int unused1, int unused2);
VESSICK_API int VESSICK_SetUseRtsp(LiveHandle* handle, int useRtsp);
VESSICK_API int VESSICK_SetRealMsgCallBack(LiveHandle* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_SetRealDataCallBack(LiveHandle* handle, void* user, FUNRealDataCB fn);
VESSICK_API int VESSICK_SetRealDataCallBackEx(LiveHandle* handle, void* user, void* fn);
VESSICK_API int VESSICK_SetRealDecCallBack(LiveHandle* handle, void* user, DRALCET_FUNDecCB fn);
VESSICK_API int VESSICK_SetRealDisplayCallBack(LiveHandle* handle, void* user, DRALCET_FUNDisplayCB fn);
VESSICK_API int VESSICK_SetRealDecUsrDataCallBack(LiveHandle* handle, void* user, DRALCET_FUNUsrDataCB fn);
VESSICK_API int VESSICK_StartRealPlay(LiveHandle* handle, HWND window, int mode);
VESSICK_API int VESSICK_StopRealPlay(LiveHandle* handle);
VESSICK_API int VESSICK_StartView(LiveHandle* handle, HWND window, int mode);
VESSICK_API int VESSICK_StopView(LiveHandle* handle);
VESSICK_API int VESSICK_SetStreamMode(LiveHandle* handle, int mode);
VESSICK_API int VESSICK_SetDelayTime(LiveHandle* handle, int a, int b);
VESSICK_API int VESSICK_AdjustedWndRect(LiveHandle* handle);
VESSICK_API int VESSICK_PlaySound(LiveHandle* handle, int on);
VESSICK_API int VESSICK_RequireAudio(LiveHandle* handle);
VESSICK_API int VESSICK_SetVolume(LiveHandle* handle, int volume);
VESSICK_API int VESSICK_CaptureBMP(LiveHandle* handle, const char* path);
VESSICK_API int VESSICK_CaptureJPEG(LiveHandle* handle, const char* path);
VESSICK_API int VESSICK_FlashWnd(LiveHandle* handle);
VESSICK_API int VESSICK_GetDivPlay(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
VESSICK_API int VESSICK_GetDivRect(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
VESSICK_API int VESSICK_SetDivPlay(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
VESSICK_API int VESSICK_SetDivRect(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
VESSICK_API int VESSICK_SetDivHwnd(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
VESSICK_API int VESSICK_ShowOSDText(LiveHandle* handle, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4,
                                    intptr_t v5, intptr_t v6);
VESSICK_API int VESSICK_PtzCtrl(LiveHandle* handle, int a, int b, int c);
VESSICK_API int VESSICK_SwitchStream(LiveHandle* handle, int stream);
VESSICK_API int VESSICK_GetFlowRate(LiveHandle* handle, int* kbps);
VESSICK_API int VESSICK_GetRealIOTime(LiveHandle* handle, int* out);
VESSICK_API int VESSICK_SetRealIOTime(LiveHandle* handle, int value);
VESSICK_API int VESSICK_GetRealFolwTotal(LiveHandle* handle, int* seconds, int* kilobytes);


/* Record-file search. One recorded file found, as the result callback gets
   it and playback and download take it back: 488 bytes, little-endian,
   packed; every byte a search does not fill is 0. */
#pragma pack(push, 1)
typedef struct _tagGPSFile {
    char szFile[216];        /* file name, at most 215 characters */
    uint32_t nWord216;
    uint8_t reserved220[3];
    uint8_t bHasExtra;       /* 1 when szExtra was filled */
    uint8_t reserved224;
    uint8_t nByte225;
    int8_t nDownSpeed;       /* 0 normal; set by the host for a download at a rate */
    uint8_t nByte227;
    uint16_t nWord228;
    uint8_t nPlayByte230;    /* date search; sent on with playback requests */
    uint8_t reserved231;
    uint32_t nWord232;       /* date search */
    uint32_t nWord236;       /* date search */
    uint8_t nPlayByte240;    /* date search; sent on with playback requests */
    uint8_t nPlayByte241;
    uint8_t nByte242;
    uint8_t nByte243;
    uint32_t nOffsetBase;    /* directory search; offset base of a download */
    uint32_t nWord248;
    uint32_t nAlarmInfo;
    uint32_t nYear;          /* four digits */
    uint32_t nMonth;
    uint32_t nDay;
    uint32_t nBegTime;       /* seconds of the day */
    uint32_t nEndTime;
    char szDevIDNO[32];      /* at most 31 characters */
    uint32_t nChn;
    uint32_t nFileLen;       /* bytes (KB when the library's RecSearchMBSize is set) */
    uint32_t nFileType;
    uint32_t nLocation;      /* 1 on the device, 2 and 4 on a server */
    uint32_t nSvrWord;       /* sent on with playback and download requests */
    char szExtra[160];       /* at most 127 characters */
} _tagGPSFile;

/* Argument of VESSICK_SFStartSearchFileMoreEx: 92 bytes. */
typedef struct SearchFileMoreParam {
    uint32_t nValueB;
    uint32_t nBegYear, nBegMon, nBegDay, nBegSecond;
    uint32_t nEndYear, nEndMon, nEndDay, nEndSecond;
    int16_t nValueA;
    uint16_t nWord38;        /* date search only */
    uint32_t nWord40;        /* date search only */
    uint32_t nValueC;
    uint32_t nWord48;
    uint32_t nWord52;
    uint8_t nByte56, nByte57, nByte58;
    uint8_t reserved59[33];  /* carried by the date search only */
} SearchFileMoreParam;
#pragma pack(pop)

/* Called once per file on the search's worker thread; the record lives
   only for the call. */
typedef void (*FUNSearchFileCB)(const _tagGPSFile* file, void* user);

/* Search type 1 searches by date through a storage server, 2 and 4 through
   the directory server. A handle of an unknown type is null (result 0).
   Every call but the open returns 1 for a null, closed or -1 handle. */
VESSICK_API int VESSICK_SFOpenSrchFile(void** handle, const char* devIDNO, int searchType, int locationCode);
VESSICK_API int VESSICK_SFSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_SFSetSearchMsgCB(void* handle, void* user, FUNLinkMsgCB fn);
VESSICK_API int VESSICK_SFGetSearchMsg(void* handle, int* kind, int* code);
VESSICK_API int VESSICK_SFSetSearchFileCB(void* handle, void* user, FUNSearchFileCB fn);
/* The starts: 0 started, 1 while a search runs. */
VESSICK_API int VESSICK_SFStartSearchFile(void* handle, int year, int month, int day, int valueA, int valueB,
                                          int begSecond, int endSecond, int valueC);
VESSICK_API int VESSICK_SFStartSearchFileEx(void* handle, int begYear, int begMonth, int begDay, int begSecond,
                                            int endYear, int endMonth, int endDay, int endSecond, int valueA,
                                            int valueB, int valueC);
VESSICK_API int VESSICK_SFStartSearchFileMoreEx(void* handle, const SearchFileMoreParam* param);
/* Directory searches only; a date search returns 1. */
VESSICK_API int VESSICK_SFStartSearchAlarmFile(void* handle, int value1, const char* alarmText, int value3,
                                               int value4, int value5);
VESSICK_API int VESSICK_SFSetSearchParam(void* handle, int value);
VESSICK_API int VESSICK_SFSetSearchLabel(void* handle, const char* label);
VESSICK_API int VESSICK_SFSetSearchCompanyID(void* handle, int id);
/* 0 when no search ran, 1 when one was stopped. */
VESSICK_API int VESSICK_SFStopSearchFile(void* handle);
/* Stops and destroys the search; the handle is dead afterwards. */
VESSICK_API int VESSICK_SFCloseSearchFile(void* handle);

/* Record-file download: one _tagGPSFile of a search into a local file,
   continued from the local file's size. Messages (kind, code) on the
   download's thread: (4, position) progress at most once a second, (1, 102)
   a local write failed (then no progress and no completion), (3, 0) the
   file is complete, other (1, code) link failures. Narrow paths are the
   file system's UTF-8 bytes, wide paths UTF-16. Every call but the open
   returns 1 for a null, closed or -1 handle. */
VESSICK_API int VESSICK_DFOpenDownFile(void** handle, int value);
VESSICK_API int VESSICK_DFSetRealServer(void* handle, const char* address, int port, const char* session);
VESSICK_API int VESSICK_DFSetDFileMsgCB(void* handle, void* user, FUNLinkMsgCB fn);
VESSICK_API int VESSICK_DFGetDFileMsg(void* handle, int* kind, int* code);
VESSICK_API int VESSICK_DFGetFlowRate(void* handle, int* rate);
VESSICK_API int VESSICK_DFStartDownFile(void* handle, const _tagGPSFile* file, const char* path);
VESSICK_API int VESSICK_DFStartDownFileW(void* handle, const _tagGPSFile* file, const WCHAR* path);
VESSICK_API int VESSICK_DFStopDownFile(void* handle);
VESSICK_API int VESSICK_DFCloseDownFile(void* handle);

/* Remote playback and record download. The handle is the playback task's
   (one of the media-task handles). Every call but the open returns 1 for a
   handle that names no open task. Messages on the library's threads: -11
   the file ended early (a reconnect follows), -12 the server sent the whole
   file, -16 everything was played after that. */

/* Parameter of VESSICK_PBStartPlaybackEx: up to 16 files (each the first
   328 bytes of a _tagGPSFile) for the multi-channel player; 5364 bytes. */
#pragma pack(push, 1)
typedef struct PlaybackFileSet {
    uint8_t file[16][328];
    uint32_t nChannel[16];   /* decoder channel of each file */
    uint32_t nFileCount;     /* 1 to 16 */
    int32_t nBegMs;          /* begin offset from the start of the first file */
    int32_t nEndMs;
    uint32_t nPlayMode;      /* 0 normal, 1 rate, 2 backward I-frames, 3 I-frames, 4 */
    uint32_t nRate;
    uint8_t reserved[32];
} PlaybackFileSet;
#pragma pack(pop)

VESSICK_API int VESSICK_PBOpenPlayBack(void** handle);
/* One body for the closes of every media-task family: destroys the task
   (stopped first); 0. Refused (1) from the task's own callbacks. */
VESSICK_API int VESSICK_PBClosePlayback(void* handle);
VESSICK_API int VESSICK_RACloseRealAudio(void* handle);
VESSICK_API int VESSICK_SNCloseSnapshot(void* handle);
VESSICK_API int VESSICK_TBCloseTalkback(void* handle);
VESSICK_API int VESSICK_TBCloseTalkbackTran(void* handle);
VESSICK_API int VESSICK_PBSetRealServer(void* handle, const char* address, int port, const char* session);
/* One body for the message callbacks of every media-task family. */
VESSICK_API int VESSICK_PBSetPlayMsgCallBack(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_RASetRAudioMsgCallBack(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_SNSetSnapMsgCB(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_TBSetTalkbackMsgCallBack(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_PBGetPlayMsg(void* handle, int* message);
/* Record information (type 2) and every media frame as received. */
VESSICK_API int VESSICK_PBSetFrameDataCallBack(void* handle, void* user, FUNRealDataCB fn);
/* Passed to the play handle's decode callback when it is opened. */
VESSICK_API int VESSICK_PBSetRealDecCallBack(void* handle, void* user, DRALCET_FUNDecCB fn);
VESSICK_API int VESSICK_PBSetServerMulti(void* handle, int on);
/* Single-channel playback: 0 started, 1 when already running. A null
   window opens no decoder. */
VESSICK_API int VESSICK_PBStartPlayback(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                        int iFramesOnly, HWND window, int streamParam);
VESSICK_API int VESSICK_PBStopPlayback(void* handle);
VESSICK_API int VESSICK_PBGetFlowRate(void* handle, int* rate);

/* One position record of the stream (44 bytes, packed): u32 valid, i32
   status, u16 direction, u16 speed x 100, double longitude, double
   latitude, 16 reserved bytes. The stamp is microseconds since 1970 of the
   record's clock, put onto the file's day. On the decoder's thread. */
typedef struct StreamGpsRecord StreamGpsRecord;
typedef void (*FUNPlaybackGPSCB)(const StreamGpsRecord* gps, unsigned stampLow, unsigned stampHigh, void* user);
VESSICK_API int VESSICK_PBSetGPSInfoCallBack(void* handle, void* user, FUNPlaybackGPSCB fn);
/* Several channels of one file (mask bits 0-15), or up to 16 files, on the
   multi-channel player. The set start refuses (1) a file count outside
   1-16 and names that joined with ';' pass 1279 characters. */
VESSICK_API int VESSICK_PBStartPlaybackMul(void* handle, const _tagGPSFile* file, int channelMask, int begMs,
                                           int endMs, int iFramesOnly, HWND window, int streamParam);
VESSICK_API int VESSICK_PBStartPlaybackEx(void* handle, const PlaybackFileSet* set, HWND window, int streamParam);
/* Download into a record file: 1 when running, for a null path or a file
   the writer cannot open. */
VESSICK_API int VESSICK_PBStartDown(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                    int iFramesOnly, const char* path, int unused);
VESSICK_API int VESSICK_PBStartDownW(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                     int iFramesOnly, const WCHAR* path, int unused);
VESSICK_API int VESSICK_PBStopDown(void* handle);
/* Play controls: the decoder's result, 1 without a decoder. The rate's
   high 16 bits (signed) are the direction: 0 forward, 1 backward I-frames,
   -1 the decoder alone (rate - 1); the low 16 bits the rate. */
VESSICK_API int VESSICK_PBPause(void* handle, int pause);
VESSICK_API int VESSICK_PBSetPlayRate(void* handle, int rate);
VESSICK_API int VESSICK_PBSetPlayIFrame(void* handle, int on);
VESSICK_API int VESSICK_PBSetPlayBackIFrame(void* handle, int on);
/* Seek to an offset into the file; 1 in every case. */
VESSICK_API int VESSICK_PBSetPlayTime(void* handle, int offsetMs);
/* Play and received positions in ms into the file; 1 without a decoder
   or writer. */
VESSICK_API int VESSICK_PBGetPlayTime(void* handle, int* ms);
VESSICK_API int VESSICK_PBGetDownTime(void* handle, int* ms);
/* Forwarded to the decoder; 1 without one. */
VESSICK_API int VESSICK_PBPlaySound(void* handle, int on);
VESSICK_API int VESSICK_PBPlaySoundEx(void* handle, int channel, int on);
VESSICK_API int VESSICK_PBSetVolume(void* handle, int volume);
VESSICK_API int VESSICK_PBAdjustedWndRect(void* handle);
VESSICK_API int VESSICK_PBCaptureBMP(void* handle, const char* path);
VESSICK_API int VESSICK_PBCaptureBMPEx(void* handle, int channel, const char* path);
VESSICK_API int VESSICK_PBPlayOneFrame(void* handle, int a, int b);
VESSICK_API int VESSICK_PBStartPlayRecord(void* handle, int channel, const char* path);
VESSICK_API int VESSICK_PBStopPlayRecord(void* handle, int channel);
VESSICK_API int VESSICK_PBIsPlayRecord(void* handle, int channel);

/* Snapshots: one picture of a device channel from the storage server. Its
   pieces reach FUNSnapDataCB with their offsets in the picture, on the
   network pool's threads; the message callback gets -12 when the picture
   is complete, -11 when the server failed it, -4 when the link broke (no
   reconnect). Every call but the open returns 1 for a handle that names
   no open snapshot. The close and the message callback are the media
   tasks' shared bodies (with the playback's, above). */
typedef void (*FUNSnapDataCB)(const void* data, int length, int offset, void* user);
VESSICK_API int VESSICK_SNOpenSnapshot(void** handle, const char* devIDNO, int channel);
/* The low byte of type is the snapshot type of the request. */
VESSICK_API int VESSICK_SNOpenSnapshotEx(void** handle, const char* devIDNO, int channel, int type);
VESSICK_API int VESSICK_SNSetSnapDataCB(void* handle, void* user, FUNSnapDataCB fn);
/* 0 started, 1 running. */
VESSICK_API int VESSICK_SNStartSnapshot(void* handle);
/* 0 stopped, 1 not running. */
VESSICK_API int VESSICK_SNStopSnapshot(void* handle);

/* Timed snapshots: whole pictures of the devices set with
   VESSICK_SNSetSnapshotDev reach FUNSnapTimerCB on the manager's delivery
   thread, at most one per 100 ms; the data belong to the library and live
   for the call only. Operations: 0 add, 1 delete, 2 change the schedule
   (seconds between series, seconds between the pictures of a series,
   pictures per series); 0 done, 1 not done (a present key added, an absent
   one changed or deleted, an unknown operation). */
typedef void (*FUNSnapTimerCB)(const char* devIDNO, int channel, const void* data, int length, void* user);
#define VESSICK_SNAPSHOT_TIMER_DEV_ADD 0
#define VESSICK_SNAPSHOT_TIMER_DEV_DEL 1
#define VESSICK_SNAPSHOT_TIMER_DEV_CHANGE 2
VESSICK_API int VESSICK_SNOpenSnapshotTimer(void);
VESSICK_API int VESSICK_SNSetSnapshotTimerInterval(unsigned ms);
VESSICK_API int VESSICK_SNSetSnapshotTimerDataCB(void* user, FUNSnapTimerCB fn);
VESSICK_API int VESSICK_SNSetSnapshotDev(const char* devIDNO, int channel, int operation, int interval, int gap,
                                         int pictures);
/* Releases every job, stops both threads and frees undelivered pictures. */
VESSICK_API int VESSICK_SNStopSnapshotTimer(void);

/* Transparent data queries: one query (a type and a parameter text of at
   most 255 characters) about a device; every answer block reaches
   FUNQueryTransDataCB on the network pool's threads, then the message callback
   gets -12 (answer complete) or -11 (server failure) once, or -4 when the
   link broke (no reconnect). The EX start queues the query in the
   library's query manager, which runs one queued query at a time, the next
   once the host closed the running one. The calls taking a handle return
   1 for a handle that names no open query (null and -1 included). The
   answer callback's type is named apart from quorlin's FUNQueryDataCB,
   which has another signature, so that a host can include both headers. */
typedef void (*FUNQueryTransDataCB)(const void* data, int length, void* user);
VESSICK_API int VESSICK_QTOpenQueryTransparent(void** handle, const char* devIDNO);
VESSICK_API int VESSICK_QTSetQueryTransparentMsgCB(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_QTSetQueryTransparentDataCB(void* handle, void* user, FUNQueryTransDataCB fn);
/* 0 started, 1 running. */
VESSICK_API int VESSICK_QTStartQueryTransparent(void* handle, int type, const char* param);
VESSICK_API int VESSICK_QTStartQueryTransparentEX(void* handle, int type, const char* param);
/* 0 stopped, 1 not running. */
VESSICK_API int VESSICK_QTStopQueryTransparent(void* handle);
/* Takes the query out of the manager's queue and destroys it. */
VESSICK_API int VESSICK_QTCloseQueryTransparent(void* handle);
/* Start and stop the query manager's thread; both return 1. The stop waits
   for the thread and forgets the queue (the queries stay open). */
VESSICK_API int VESSICK_QTStartQueryTransparentMgr(void);
VESSICK_API int VESSICK_QTStopQueryTransparentMgr(void);

/* Transparent port: blocks both ways on a device's port channel. Blocks
   sent are queued for the connected session and leave at the task's next
   run; blocks queued when a session is replaced are dropped. Received
   blocks reach FUNTranPortDataCB with their value on the network pool's
   threads; a server failure is reported as -11 and the port goes on. */
typedef void (*FUNTranPortDataCB)(unsigned value, const void* data, int length, void* user);
VESSICK_API int VESSICK_TPOpenTransparentPort(void** handle, const char* devIDNO);
VESSICK_API int VESSICK_TPSetTranPortMsgCB(void* handle, void* user, FUNMsgCB fn);
VESSICK_API int VESSICK_TPSetTranPortDataCB(void* handle, void* user, FUNTranPortDataCB fn);
/* 0 started, 1 running. */
VESSICK_API int VESSICK_TPStartTran(void* handle, int channel, int unused);
/* 0 queued; 1 without a connected session, or for a block that does not fit
   one network buffer (at most 8176 bytes). */
VESSICK_API int VESSICK_TPSendTranPort(void* handle, unsigned value, const void* data, int length);
VESSICK_API int VESSICK_TPStopTran(void* handle);
VESSICK_API int VESSICK_TPCloseTransparentPort(void* handle);

#ifdef __cplusplus
}
#endif
#endif
