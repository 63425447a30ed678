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
    void FillAddrRequest(uint8_t* body) override;
    int FillStreamRequest(uint8_t* body, int capacity) override;
    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;
    void OnDisConn() override;

    // Host calls (0 done, 1 refused).
    int StartPlayback(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly, HWND window,
                      int streamParam);
    int StopPlay();
    void SetDecCallBack(void* user, DRALCET_FUNDecCB fn);
    void SetServerMulti(int on) { m_nServerMulti = on; }

    // Read-back (tests and the positions).
    DRALCET_HANDLE GetPlayHandle();
    int GetMinSpanMs() const { return m_nMinSpanMs; }
    int32_t GetBeginMs();
    int IsEndOfData() const { return m_bEndOfData.load() ? 1 : 0; }
    CPlayBuffer& Buffer() { return m_buffer; }

private:
    // Local state of a new start (the caller holds m_lockCtrl).
    void ClearLocalLocked();
    // The request fields and begin offset (resume after a lost session).
    PlaybackRequestFields RequestFields();
    // Swaps the decoders out under m_lockDec and closes them outside it.
    void CloseDecoders();
    void OnVodData(const VodFrame& f, size_t bodyLength);
    void OnRecordInfo(const VodFrame& f);
    void OnMediaFrame(const VodFrame& f);
    void OnEndOfData();
    void OnEndChecked();
    static void UsrDataCB(DRALCET_HANDLE play, int channel, const void* data, int length, uint32_t stampLow,
                          uint32_t stampHigh, void* user);

    CMutexLock m_lockCtrl;
    PlaybackFileSet m_set;
    uint8_t m_info[kRecordInfoSize];
    int m_bHasInfo;
    uint64_t m_nRecBeginTime;   // µs since 1970 of the record's calendar start
    uint64_t m_nRecStartStamp;  // stamp of that start
    uint64_t m_nLastStamp;      // last non-zero media stamp received
    int m_bSeekPending;
    uint64_t m_nSeekStamp;
    int m_bWaiting;
    std::atomic<int> m_bPaused;
    std::atomic<int> m_bDisconnected;
    std::atomic<bool> m_bEndOfData;
    std::atomic<int> m_bDownload;
    std::atomic<int> m_nServerMulti;

    CMutexLock m_lockDec;
    DRALCET_HANDLE m_hPlay;
    DRALCET_HANDLE m_hWriter;
    void* m_pDecUser;
    DRALCET_FUNDecCB m_fnDec;

    int m_nMinSpanMs;
    CPlayBuffer m_buffer;
};
