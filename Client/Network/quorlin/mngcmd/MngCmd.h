// A management command: one request to a device or to the server, sent
// through the directory server, whose answer comes back to the host as a
// message. Each type derives from CIMngCmd; the manager (MngCmdMgr.h)
// numbers, sends, resends, fails and delivers it.
//
// Adding a type: derive from CIMngCmdCodes<main, sub, answer sub> (or from
// CIMngCmd when the codes depend on the arguments), write the body in
// BuildCmdData with the CMngCmdBody helpers, keep answer bytes in
// AnalyRetData with KeepExact, name the message values in GetMsgParamN, and
// give the entry point a body that calls SendNewMngCmd.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/MutexLock.h"
#include "base/RefCount.h"
#include "base/ThreadBase.h"
#include "platform/socket.h"
#include "quorlin_api.h"

class CIMngCmdMgr;

constexpr size_t kMngCmdPacketSize = 2920;
constexpr size_t kMngCmdHeaderSize = 48;
constexpr size_t kMngCmdMaxBody = kMngCmdPacketSize - kMngCmdHeaderSize;
// Bodies above this do not fit one datagram and go by TCP.
constexpr int kMngCmdUdpMaxBody = 1460;
constexpr size_t kMngCmdIdnoSize = 32;

// Writes a body: little-endian fields at fixed offsets, texts cut to their
// width and terminated. Bytes not written stay zero (the buffer is cleared
// first).
class CMngCmdBody {
public:
    CMngCmdBody(uint8_t* buffer, size_t length);
    void PutU16(size_t at, uint32_t value);
    void PutU32(size_t at, uint32_t value);
    // At most maxChars characters and a zero.
    void PutText(size_t at, const char* text, size_t maxChars);
    void PutBytes(size_t at, const void* data, size_t length);
    int Length() const { return static_cast<int>(m_length); }

private:
    uint8_t* m_p;
    size_t m_length;
};

class CIMngCmd : public CRefCount {
public:
    CIMngCmd(int type, const char* idno);
    // Stops the TCP worker when it runs (waiting without limit).
    virtual ~CIMngCmd();
    CIMngCmd(const CIMngCmd&) = delete;
    CIMngCmd& operator=(const CIMngCmd&) = delete;

    // Writes the body into buffer (room for kMngCmdMaxBody bytes) and
    // returns its length.
    virtual int BuildCmdData(uint8_t* buffer) = 0;
    virtual uint8_t GetMainCmd() { return 2; }
    virtual uint16_t GetSubCmd() = 0;
    virtual uint16_t GetRetSubCmd() = 0;
    virtual intptr_t GetMsgParam1() { return reinterpret_cast<intptr_t>(m_szDevIdno); }
    virtual intptr_t GetMsgParam2() { return 0; }
    virtual intptr_t GetMsgParam3() { return 0; }
    virtual intptr_t GetMsgParam4() { return 0; }
    virtual intptr_t GetMsgParam5() { return 0; }
    virtual intptr_t GetMsgParam6() { return 0; }
    // Reads the answer's body (length bytes, nothing past them).
    virtual void AnalyRetData(const uint8_t* /*body*/, int /*length*/) {}
    virtual int IsTcpCmd() { return m_bTcpCmd.load(); }

    int GetCmdType() const { return m_nCmdType; }
    const char* GetDevIdno() const { return m_szDevIdno; }
    uint16_t GetSequence() const { return m_nSequence; }
    // The own callback; set by the entry point before the command is sent.
    void SetCallback(void* pUsr, FUNCmdMsgCB fn);

protected:
    // Copies at most size bytes of an answer body into kept, only when the
    // body has exactly size bytes.
    static bool KeepExact(const uint8_t* body, int length, void* kept, size_t size);
    void SetRetryBudget(int budget) { m_nRetryBudget = budget; }
    void SetTcpCmd() { m_bTcpCmd = 1; }
    // Replaces the IDNO (types that take it from the caller's record).
    void SetDevIdno(const char* idno);
    // From a record that starts with the IDNO: at most 31 characters of its
    // first 32 bytes, terminated or not.
    void SetDevIdnoFromRecord(const uint8_t* record);

private:
    friend class CIMngCmdMgr;
    static uint32_t TcpThreadProc(void* self);
    // The TCP worker's rounds (CIMngCmdTcp::RecvProcess).
    uint32_t TcpRecvProcess();
    // Stops the TCP worker: its socket is shut down so a wait ends at once.
    void StopTcpWorker();

    int m_nCmdType;
    uint16_t m_nSequence = 0;
    std::atomic<int> m_nSendCount{0};
    std::atomic<uint32_t> m_dwLastSend{0};
    int m_nRetryBudget;
    std::atomic<int> m_bDone{0};
    uint8_t m_packet[kMngCmdPacketSize] = {};
    std::atomic<int> m_bDelivered{0};
    char m_szDevIdno[kMngCmdIdnoSize] = {};
    CMutexLock m_lock;
    void* m_pCBUsr = nullptr;
    FUNCmdMsgCB m_pfnCB = nullptr;
    std::atomic<int> m_bTcpCmd{0};
    CThreadBase m_tcpThread;

    // Manager bookkeeping (under its table lock).
    uintptr_t m_handleId = 0;
    bool m_handleHeld = false;
    CIMngCmdMgr* m_mgr = nullptr;
    std::mutex m_sockLock;
    SOCKET m_tcpSock = INVALID_SOCKET;
};

// A type whose codes are fixed.
template <uint8_t Main, uint16_t Sub, uint16_t RetSub>
class CIMngCmdCodes : public CIMngCmd {
public:
    using CIMngCmd::CIMngCmd;
    uint8_t GetMainCmd() override { return Main; }
    uint16_t GetSubCmd() override { return Sub; }
    uint16_t GetRetSubCmd() override { return RetSub; }
};

// Called with the type and sequence of every command destroyed (tests).
typedef void (*FUNMngCmdDestroyHook)(int type, uint16_t sequence, void* user);
void SetMngCmdDestroyHook(FUNMngCmdDestroyHook fn, void* user);
