// CPlayback: the media task that plays a recorded file from the storage
// server that holds it (or downloads it). The task base asks for the
// server, opens the "@@@" session and sends the playback request; this task
// writes the requests, takes the VOD frames apart, feeds the decoder (or
// the playback buffer without one), reports the end of the file and, after
// the decoder has played out what it holds, closes the session.
//
// Threads: host threads call the starts, stops and setters; the network
// pool calls OnRecvPack, Reset and OnDisConn (under the session's owner
// lock); the thread pool calls DoWork; the decoder calls the user-data
// callback on its own threads.
// Locks: m_lockCtrl (play control: the stamps, seek and control state, the
// record information and the play set) before m_lockDec (the decoder
// handles: opening, closing, feeding, the drain check). A decoder is closed
// outside m_lockDec (its close waits for its callbacks), and frames go to
// the decoder outside m_lockCtrl.
#pragma once
#include <atomic>
#include <cstdint>

#include "PlayBuffer.h"
#include "StreamGps.h"
#include "PlaybackRecords.h"
#include "base/MutexLock.h"
#include "dralcet/dralcet.h"
#include "task/IOBase.h"

class CPlayback : public CIOBase {
public:
    // Messages this task adds.
    enum { kMsgEndEarly = -11, kMsgEndOfFile = -12, kMsgPlayedOut = -16 };
    static constexpr int kParserBufferSize = 307200;
    static constexpr uint32_t kStreamBufferSize = 2097152;
    static constexpr uint16_t kSubSingle = 5;
    static constexpr uint16_t kSubMultiFile = 36;

    CPlayback();
    ~CPlayback() override;

    // The task base's slots.
    CSessConn* CreateSession() override;
    void FillAddrRequest(uint8_t* body) override;
    int FillStreamRequest(uint8_t* body, int capacity) override;
    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;
    void OnDisConn() override;

    // Host calls (0 done, 1 refused).
    int StartPlayback(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly, HWND window,
                      int streamParam);
    // One file for the channels of the mask's bits 0-15 (lowest first).
    int StartPlaybackMul(const _tagGPSFile* file, int mask, int begMs, int endMs, int iFramesOnly, HWND window,
                         int streamParam);
    // 1 to 16 files whose names joined with ';' fit 1279 characters.
    int StartPlaybackEx(const PlaybackFileSet* set, HWND window, int streamParam);
    // Download into a record file (narrow or wide path; the other null).
    int StartDown(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly, const char* path,
                  const WCHAR* widePath);
    int StopPlay();
    int StopDown();
    void SetDecCallBack(void* user, DRALCET_FUNDecCB fn);
    void SetServerMulti(int on) { m_nServerMulti = on; }
    void SetGpsCallBack(void* user, FUNPlaybackGPSCB fn);

    // Play controls; the decoder's result (1 without a decoder).
    int Pause(int pause);
    int SetPlayRate(int value);
    int SetPlayIFrame(int on);
    int SetPlayBackIFrame(int on);
    // 1 in every case.
    int SetPlayTime(int offsetMs);
    // Positions of channel 0: 0, or 1 without a decoder or writer.
    int GetPlayTime(int* ms);
    int GetDownTime(int* ms);

    // Forwarded to the decoder: 1 without one.
    int PlaySound(int on);
    int PlaySoundEx(int channel, int on);
    int SetVolume(int volume);
    int AdjustedWndRect();
    int CaptureBMP(const char* path);
    int CaptureBMPEx(int channel, const char* path);
    int PlayOneFrame(int a, int b);
    int StartPlayRecord(int channel, const char* path);
    int StopPlayRecord(int channel);
    int IsPlayRecord(int channel);

    // Read-back (tests and the positions).
    DRALCET_HANDLE GetPlayHandle();
    DRALCET_HANDLE GetMultiHandle();
    DRALCET_HANDLE GetWriter();
    int GetMinSpanMs() const { return m_nMinSpanMs; }
    int32_t GetBeginMs();
    int IsEndOfData() const { return m_bEndOfData.load() ? 1 : 0; }
    CPlayBuffer& Buffer() { return m_buffer; }
    struct ControlState {
        uint32_t code, param, prevCode, prevParam;
        int pending, seekPending;
        uint64_t lastStamp, seekStamp;
    };
    ControlState GetControlState();

private:
    // Local state of a new start (the caller holds m_lockCtrl).
    void ClearLocalLocked();
    // The common steps of every start after the play set is filled; a
    // multi-channel decoder of that many channels when not 0.
    int StartCommon(HWND window, int streamParam, int multiChannels);
    // The request fields and begin offset (resume after a lost session).
    PlaybackRequestFields RequestFields();
    // Swaps the decoders out under m_lockDec and closes them outside it.
    void CloseDecoders();
    void CloseWriter();
    void OnVodData(const VodFrame& f);
    void OnRecordInfo(const VodFrame& f);
    void OnMediaFrame(const VodFrame& f);
    void OnEndOfData();
    void OnEndChecked();
    // The control change every control goes through.
    void SetControl(uint32_t code, uint32_t param);
    // An I-frame mode: code (or 0 when off), then the decoder's setting.
    int SetFrameMode(uint32_t code, int on, int (*multi)(DRALCET_HANDLE, int, int),
                     int (*single)(DRALCET_HANDLE, int));
    // Stamp of the decoder's current play position (0 none); under m_lockDec.
    uint64_t DecoderPlayStampLocked(uint32_t firstChannel);
    // Decoder channel of the first file ("channel 0" of the positions).
    uint32_t FirstChannel();
    int32_t PlayTimeOfStamp(uint64_t stamp);
    void OnUserData(const uint8_t* data, int length, uint64_t stamp);
    static void UsrDataCB(DRALCET_HANDLE play, int channel, const void* data, int length, uint32_t stampLow,
                          uint32_t stampHigh, void* user);

    CMutexLock m_lockCtrl;
    PlaybackFileSet m_set;
    uint32_t m_nChannelMask16;  // multi-channel start: the mask << 16
    uint8_t m_info[kRecordInfoSize];
    int m_bHasInfo;
    uint64_t m_nRecBeginTime;   // µs since 1970 of the record's calendar start
    uint64_t m_nRecStartStamp;  // stamp of that start
    uint64_t m_nLastStamp;      // last non-zero media stamp received
    int m_bSeekPending;
    uint64_t m_nSeekStamp;
    uint32_t m_nCtrlCode, m_nCtrlParam, m_nPrevCode, m_nPrevParam;
    int m_bCtrlPending;
    int m_bResetPending;
    uint32_t m_dwReportTick;
    int m_bReportNow;
    int m_bWaiting;
    std::atomic<int> m_bPaused;
    std::atomic<int> m_bDisconnected;
    std::atomic<bool> m_bEndOfData;
    std::atomic<int> m_bDownload;
    std::atomic<int> m_nServerMulti;

    CMutexLock m_lockDec;
    DRALCET_HANDLE m_hPlay;
    DRALCET_HANDLE m_hMulti;
    DRALCET_HANDLE m_hWriter;
    void* m_pDecUser;
    DRALCET_FUNDecCB m_fnDec;

    CMutexLock m_lockGps;
    void* m_pGpsUser;
    FUNPlaybackGPSCB m_fnGps;

    int m_nMinSpanMs;
    CPlayBuffer m_buffer;
};
