// The one session of the library with the directory server: a worker thread
// logs in over UDP, keeps the session alive, answers the server's packets,
// logs in again by itself after a lost link and logs out when stopped.
// Every link, query, download and command reads the session text, the
// server address and the logged-in flag from here.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/MutexLock.h"
#include "base/ThreadBase.h"
#include "login/LoginPacket.h"
#include "net/SvrAddr.h"
#include "platform/socket.h"
#include "quorlin_api.h"

// Login messages beyond the reply statuses.
enum {
    GPS_LOGIN_SUCCESS = 0,
    GPS_LOGIN_FAILED = 1,
    GPS_LOGIN_DISCNT = 2,
};

class CIDirLogin {
public:
    static constexpr size_t kAddrSize = 80;     // 79 characters
    static constexpr size_t kAccountSize = 128; // 127 characters
    static constexpr uint32_t kReloginMs = 10000;
    static constexpr uint32_t kKeepAliveMs = 10000;
    static constexpr uint32_t kLinkLostMs = 120000;
    static constexpr uint32_t kReplyWaitMs = 5000;
    static constexpr uint32_t kRecvWaitMs = 1000;
    static constexpr uint32_t kLoginSendMs = 5000;
    static constexpr uint32_t kPacketSendMs = 100;
    static constexpr int kAttempts = 3;

    CIDirLogin();
    virtual ~CIDirLogin();
    CIDirLogin(const CIDirLogin&) = delete;
    CIDirLogin& operator=(const CIDirLogin&) = delete;

    int RegLoginMsg(void* pUsr, FUNMsgCB fn);
    // Stops a running login, stores the request and starts the thread: 0;
    // 1 when no socket or thread can be made, or when called on the login
    // thread (from the host's callback), which cannot wait for itself.
    // passwordIsMD5: the text is already the digest and is kept as given.
    // Callers serialise it with LogoutDirSvr (the control lock).
    int LoginDirSvr(const char* address, uint16_t port, const char* company, const char* user, const char* password,
                    int option, bool passwordIsMD5);
    // Stops the thread (it logs out on its way out) and closes the socket;
    // 1, doing nothing, on the login thread.
    int LogoutDirSvr();

    int GetDirSvr(char* address, int addressSize, uint16_t* port, char* session, int sessionSize);
    int SetUserSvrInfo(const char* address, uint16_t port);
    int CopySession(char* session, int size);
    int GetGWaySvrAddr(char* address, int size, uint16_t* port);
    int CheckLogin(const char* user, const char* password, const char* address, uint16_t port);
    int CheckOnline(const char* text, const char* address, uint16_t port);
    int FreePresetGet(const char* deviceIdno, int value, const char* address, uint16_t port, int* result);

    // Readers of the other parts of the library.
    bool IsLogin() const { return m_bLogin.load(); }
    std::string GetSvrAddr();
    uint16_t GetSvrPort();
    std::string GetSession();
    int GetSvrVersion() const { return m_svrVersion.load(); }
    int GetSvrWorkMode() const { return m_workMode.load(); }
    int IsDispatch() const { return m_dispatch.load(); }
    int IsModifyPwd() const { return m_modifyPwd.load(); }

    // State for tests: whether the login thread still runs, the port list
    // as read and the candidate index.
    bool IsThreadAlive() const;
    std::vector<int> GetLoginPorts();
    int GetCandidateIndex() const { return m_candIndex.load(); }

private:
    // The fuzz targets drive the receive path without a connection.
    friend struct FuzzAccess;
    static uint32_t ThreadProc(void* self);
    uint32_t LoginProcess();
    int DoLogin();
    // The message of a handled reply, or kRedirect with the next target.
    int AnalyLoginReply(const LoginReplyInfo& info, const std::string& usedAddr, uint16_t usedPort,
                        const sockaddr_in& usedPeer, std::string* nextAddr, uint16_t* nextPort);
    void AnalyRecvData(const uint8_t* data, size_t length, const sockaddr_in& from);
    void LoadLoginPorts();
    void Deliver(int msg);
    // Waits on the tick for a datagram from peer's address (any port);
    // others are logged and dropped. >0 its length, 0 none within ms, <0
    // stopped.
    int RecvFrom(uint8_t* buffer, size_t size, const sockaddr_in& peer, uint32_t ms, sockaddr_in* from);
    void SendHeader(uint16_t sub, uint32_t ms);
    void Answer(const uint8_t* packet, uint16_t sub, const sockaddr_in& to);
    SOCKET Sock();
    void ReplaceSock();
    uint16_t NextSequence() { return static_cast<uint16_t>(++m_seq); }

    static constexpr int kRedirect = -8;

    CThreadBase m_thread;

    std::mutex m_sockLock;
    SOCKET m_sock = INVALID_SOCKET;
    uint16_t m_sockPort = 0;  // port the socket was used with

    std::mutex m_cbLock;
    FUNMsgCB m_pfnMsg = nullptr;
    void* m_pUsr = nullptr;

    // Lock of the texts and records below (readers copy under it).
    CMutexLock m_lock;
    std::vector<int> m_ports;
    std::vector<std::string> m_candidates;
    char m_reqAddr[kAddrSize] = {};
    uint16_t m_reqPort = 0;
    char m_svrAddr[kAddrSize] = {};
    uint16_t m_svrPort = 0;
    sockaddr_in m_svrPeer{};  // the logged-in server as resolved
    char m_company[kAccountSize] = {};
    char m_user[kAccountSize] = {};
    char m_password[kAccountSize] = {};
    char m_session[kLoginSessionField] = {};
    MediaServerRecord m_gateway{};

    std::atomic<int> m_candIndex{0};
    std::atomic<uint32_t> m_option{1};
    std::atomic<bool> m_bLogin{false};
    std::atomic<bool> m_bEndWithLogout{false};
    std::atomic<bool> m_bRelogin{true};
    std::atomic<bool> m_bLoginNow{false};
    std::atomic<DWORD> m_lastAttempt{0};
    std::atomic<uint32_t> m_seq{0};
    std::atomic<int> m_svrVersion{0};
    std::atomic<int> m_workMode{0};
    std::atomic<int> m_dispatch{0};
    std::atomic<int> m_modifyPwd{1};
};

// The process-wide object, created on first use. Callers hold the reference
// only for their call; a DeleteDirLogin meanwhile never frees it under them.
std::shared_ptr<CIDirLogin> GetDirLogin();
// Drops it: the last holder deletes it (stopping its thread first); the
// next GetDirLogin() makes a new one.
void DeleteDirLogin();
// True on the login thread (the host's callback runs there).
bool IsLoginThread();
