// One channel of a live-view task: its decoder play handle in the host's
// window and the host's callbacks.
#pragma once
#include <atomic>
#include <cstdint>

#include "LiveTypes.h"
#include "base/MutexLock.h"
#include "dralcet/dralcet.h"

class CLiveHeadStore;

class CIRPChannel {
public:
    CIRPChannel();
    // Closes the decoder.
    virtual ~CIRPChannel();
    CIRPChannel(const CIRPChannel&) = delete;
    CIRPChannel& operator=(const CIRPChannel&) = delete;

    void Init(int index, CIRPTransmit* task, CLiveHeadStore* head);
    int GetIndex() const { return m_nIndex; }

    void SetMsgCallBack(void* user, FUNMsgCB fn);
    void SetRealDataCallBack(void* user, FUNRealDataCB fn);
    // Kept, never called.
    void SetRealDataCallBackEx(void* user, void* fn);
    // Given to the decoder when it is next opened.
    void SetDecCallBack(void* user, DRALCET_FUNDecCB fn);
    // Also applied at once to an open decoder.
    void SetDisplayCallBack(void* user, DRALCET_FUNDisplayCB fn);
    void SetUsrDataCallBack(void* user, DRALCET_FUNUsrDataCB fn);

    // With a window: a new play handle drawing in it (an open one is closed
    // first). In every case the channel counts as opened.
    void OpenDecoder(HWND window, int mode);
    void CloseDecoder();
    bool HasDecoder();
    DRALCET_HANDLE GetPlayHandle();

    // Runs fn(play) under the decoder lock; noPlay without a play handle.
    template <class F>
    int WithPlay(int noPlay, F fn) {
        CAutoLock lock(&m_lockDec);
        if (!m_hPlay) return noPlay;
        return fn(m_hPlay);
    }

    // A task code: to the message callback.
    void OnMessage(int code);
    // One frame of this channel (channel bits cleared); network-pool thread.
    void OnFrame(const char* data, int length, uint32_t frameType, uint32_t stampLow, uint32_t stampHigh);
    // A new session: wait for the head and a key frame again.
    void ResetSessionState();

    int IsHeadPending() const { return m_nHeadPending.load(); }
    int IsCallBackKeyWait() const { return m_nCbKeyWait.load(); }
    int IsDecoderKeyWait() const { return m_nDecKeyWait.load(); }
    int IsOpened() const { return m_nOpened.load(); }

private:
    void ToDecoder(const char* data, int length, uint32_t frameType, uint32_t stampLow, uint32_t stampHigh);
    void ToRealData(const char* data, int length, uint32_t frameType, uint32_t stampLow, uint32_t stampHigh);

    int m_nIndex;
    CIRPTransmit* m_pTask;
    CLiveHeadStore* m_pHead;
    std::atomic<int> m_nHeadPending;
    std::atomic<int> m_nCbKeyWait;

    CMutexLock m_lockMsg;
    void* m_pMsgUser;
    FUNMsgCB m_fnMsg;

    CMutexLock m_lockData;
    void* m_pDataUser;
    FUNRealDataCB m_fnData;

    CMutexLock m_lockDataEx;
    void* m_pDataExUser;
    void* m_pDataExFn;

    // Decoder callback pairs; guarded by the decoder lock.
    void* m_pDecUser;
    DRALCET_FUNDecCB m_fnDec;
    void* m_pDispUser;
    DRALCET_FUNDisplayCB m_fnDisp;
    void* m_pUsrDataUser;
    DRALCET_FUNUsrDataCB m_fnUsrData;

    CMutexLock m_lockDec;
    DRALCET_HANDLE m_hPlay;
    std::atomic<int> m_nDecKeyWait;
    std::atomic<int> m_nOpened;
};
