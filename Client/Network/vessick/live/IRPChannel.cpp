/*
 * Passes the frames of one live-view channel to two consumers, the channel's decoder and the
 * host's data callback. OnFrame serves the decoder first; the callback path then applies its own
 * waits for the stream head and for a key frame, so one side can be running while the other still
 * waits. Message and data callbacks are called with their lock held, so a setter on another thread
 * waits for a running call to end. The play handle and the decoder's callback pairs share the
 * decoder lock.
 */
#include "IRPChannel.h"

#include <vector>

#include "LiveHead.h"

// The wait flags start at 1, so the first session needs no ResetSessionState.
CIRPChannel::CIRPChannel()
    : m_nIndex(0),
      m_pTask(nullptr),
      m_pHead(nullptr),
      m_nHeadPending(1),
      m_nCbKeyWait(1),
      m_pMsgUser(nullptr),
      m_fnMsg(nullptr),
      m_pDataUser(nullptr),
      m_fnData(nullptr),
      m_pDataExUser(nullptr),
      m_pDataExFn(nullptr),
      m_pDecUser(nullptr),
      m_fnDec(nullptr),
      m_pDispUser(nullptr),
      m_fnDisp(nullptr),
      m_pUsrDataUser(nullptr),
      m_fnUsrData(nullptr),
      m_hPlay(nullptr),
      m_nDecKeyWait(1),
      m_nOpened(0) {}

CIRPChannel::~CIRPChannel() { CloseDecoder(); }

void CIRPChannel::Init(int index, CIRPTransmit* task, CLiveHeadStore* head) {
    m_nIndex = index;
    m_pTask = task;
    m_pHead = head;
}

void CIRPChannel::SetMsgCallBack(void* user, FUNMsgCB fn) {
    CAutoLock lock(&m_lockMsg);
    m_pMsgUser = user;
    m_fnMsg = fn;
}

void CIRPChannel::SetRealDataCallBack(void* user, FUNRealDataCB fn) {
    CAutoLock lock(&m_lockData);
    m_pDataUser = user;
    m_fnData = fn;
}

void CIRPChannel::SetRealDataCallBackEx(void* user, void* fn) {
    CAutoLock lock(&m_lockDataEx);
    m_pDataExUser = user;
    m_pDataExFn = fn;
}

void CIRPChannel::SetDecCallBack(void* user, DRALCET_FUNDecCB fn) {
    CAutoLock lock(&m_lockDec);
    m_pDecUser = user;
    m_fnDec = fn;
}

void CIRPChannel::SetDisplayCallBack(void* user, DRALCET_FUNDisplayCB fn) {
    CAutoLock lock(&m_lockDec);
    m_pDispUser = user;
    m_fnDisp = fn;
    // CloseDecoder clears m_hPlay under this lock before it closes the handle, so a handle seen
    // here is not yet being closed.
    if (m_hPlay) DRALCET_SetDisplayCallBack(m_hPlay, user, fn);
}

void CIRPChannel::SetUsrDataCallBack(void* user, DRALCET_FUNUsrDataCB fn) {
    CAutoLock lock(&m_lockDec);
    m_pUsrDataUser = user;
    m_fnUsrData = fn;
    if (m_hPlay) DRALCET_SetUsrDataBack(m_hPlay, user, fn);
}

void CIRPChannel::OpenDecoder(HWND window, int mode) {
    DRALCET_HANDLE old = nullptr;
    {
        CAutoLock lock(&m_lockDec);
        if (window) {
            // The old handle is only detached here and is closed after the lock is released, for
            // the reason given in CloseDecoder.
            old = m_hPlay;
            m_hPlay = nullptr;
            DRALCET_HANDLE play = nullptr;
            // If no handle can be opened, m_hPlay stays null: frames then skip the decoder but
            // still reach the data callback, and the channel counts as opened.
            if (DRALCET_OpenPlayHandle(nullptr, &play) == DRALCET_OK && play) {
                DRALCET_OpenStream(play, nullptr, 0, 0x200000, mode);
                DRALCET_SetPlayWnd(play, window);
                DRALCET_SetDisplayCallBack(play, m_pDispUser, m_fnDisp);
                DRALCET_SetDecCallBack(play, m_pDecUser, m_fnDec);
                DRALCET_SetUsrDataBack(play, m_pUsrDataUser, m_fnUsrData);
                m_hPlay = play;
            }
            // A new decoder starts at a key frame.
            m_nDecKeyWait = 1;
        }
        m_nOpened = 1;
    }
    if (old) DRALCET_ClosePlayHandle(old);
}

void CIRPChannel::CloseDecoder() {
    DRALCET_HANDLE old;
    {
        CAutoLock lock(&m_lockDec);
        old = m_hPlay;
        m_hPlay = nullptr;
        m_nOpened = 0;
    }
    // Outside the lock: the close waits for the handle's callbacks, which may
    // call back into this channel.
    if (old) DRALCET_ClosePlayHandle(old);
}

bool CIRPChannel::HasDecoder() {
    CAutoLock lock(&m_lockDec);
    return m_hPlay != nullptr;
}

// The lock ends with the return, so the handle stays valid only while nobody closes or reopens the
// decoder; WithPlay holds the lock during the use.
DRALCET_HANDLE CIRPChannel::GetPlayHandle() {
    CAutoLock lock(&m_lockDec);
    return m_hPlay;
}

void CIRPChannel::OnMessage(int code) {
    CAutoLock lock(&m_lockMsg);
    if (m_fnMsg) m_fnMsg(code, m_pMsgUser);
}

void CIRPChannel::ResetSessionState() {
    m_nDecKeyWait = 1;
    m_nHeadPending = 1;
    m_nCbKeyWait = 1;
}

void CIRPChannel::ToDecoder(const char* data, int length, uint32_t frameType, uint32_t stampLow,
                            uint32_t stampHigh) {
    CAutoLock lock(&m_lockDec);
    if (!m_hPlay) return;
    // Only kLiveFrameOther is dropped while waiting. Head, audio and user frames go through and
    // leave the wait in place.
    if (m_nDecKeyWait) {
        if (frameType == kLiveFrameOther) return;
        if (frameType == kLiveFrameKey) m_nDecKeyWait = 0;
    }
    int decoderType = DRALCET_DEC_UNKNOWN;
    DRALCET_GetFrmType(0, frameType, &decoderType);
    // The frame that caused the reset is not fed again, and the wait is set so that the emptied
    // decoder gets no dependent frames before the next key frame.
    if (DRALCET_InputFrameData(m_hPlay, data, length, decoderType, stampLow, stampHigh) == DRALCET_E_RESET) {
        DRALCET_ResetStream(m_hPlay);
        m_nDecKeyWait = 1;
    }
}

void CIRPChannel::ToRealData(const char* data, int length, uint32_t frameType, uint32_t stampLow,
                             uint32_t stampHigh) {
    CAutoLock lock(&m_lockData);
    if (m_fnData) m_fnData(data, length, static_cast<int>(frameType), stampLow, stampHigh, m_pDataUser);
}

void CIRPChannel::OnFrame(const char* data, int length, uint32_t frameType, uint32_t stampLow,
                          uint32_t stampHigh) {
    if (!data || length < 0) return;
    ToDecoder(data, length, frameType, stampLow, stampHigh);
    // A head from the stream is passed on with zero stamps and makes the stored copy unnecessary.
    if (frameType == kLiveFrameHead) {
        m_nHeadPending = 0;
        ToRealData(data, length, kLiveFrameHead, 0, 0);
        return;
    }
    // Serves a channel that joined after the head had gone by. Without a stored head the flag
    // stays set and the next frame tries again.
    if (m_nHeadPending && m_pHead) {
        // A copy: the stored head is what every other channel gets.
        std::vector<uint8_t> head;
        if (m_pHead->CopyForChannel(m_nIndex, &head)) {
            ToRealData(reinterpret_cast<const char*>(head.data()), static_cast<int>(head.size()), kLiveFrameHead, 0,
                       0);
            m_nHeadPending = 0;
        }
    }
    // Unlike the decoder, the callback gets no audio or user frames during the wait. For audio,
    // other, key, other it receives the last two, while a newly opened decoder receives the audio
    // as well.
    if (m_nCbKeyWait) {
        if (frameType != kLiveFrameKey) return;
        m_nCbKeyWait = 0;
    }
    ToRealData(data, length, frameType, stampLow, stampHigh);
}
