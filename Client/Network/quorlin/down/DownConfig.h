// One server-data download: a request body, the host's callbacks and one
// worker thread that connects to the logged-in directory server, sends one
// "#" request, retries a failed attempt within the retry budget, has the
// type's analysis cut the reply into reports and ends with an end report.
//
// Threads: the host sets callbacks, body and mode before Start (the worker
// reads them without a lock); records and the end report are delivered on
// the worker. Stop and the destructor run on the host's thread: they set
// the stop event (every socket wait of the worker watches it) and shut the
// worker's socket down under the socket lock; only the worker closes it.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "dirsvr/SockWorker.h"
#include "down/DownTypes.h"
#include "platform/socket.h"
#include "quorlin_api.h"

class CIDownConfig : public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "server-data download";
    static constexpr uint32_t kConnectMs = 10000;
    static constexpr uint32_t kSendMs = 30000;
    static constexpr uint32_t kRecvMs = 30000;

    explicit CIDownConfig(const CDownType& type);
    ~CIDownConfig() override;

    const CDownType& Type() const { return m_type; }
    bool OnOwnThread() const override;

    void SetDataCB(void* user, FUNDataCB fn);
    void SetDataExCB(void* user, FUNDataExCB fn);
    void SetDataConfigCB(void* user, FUNDataConfigCB fn);

    // 1 while a run's thread is held; else the codes are fixed and the
    // worker starts: 0, or 1 when it could not.
    int Start();
    // 1 when no thread is held (or when called from the worker itself);
    // else stops the worker, without an end report, and returns 0.
    int Stop();

    // The request body: a new length frees the old body and makes a zeroed
    // one (none for 0); the same length keeps the bytes. False when the
    // body could not be allocated (it is then absent).
    bool SetReqBody(int length);
    uint8_t* ReqBody() { return m_body.empty() ? nullptr : m_body.data(); }
    int ReqBodyLength() const { return static_cast<int>(m_body.size()); }
    int Mode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }

    // Codes of the next request (the type's row; its mode pair while the
    // mode flag is set).
    virtual void GetDownCmd(uint8_t* main, uint16_t* sub, uint16_t* replySub);
    // Cuts a successful reply into reports and delivers them: 0, or 1 when
    // the reply was refused (nothing reported).
    virtual int SAnalyDownRet(const uint8_t* reply, int length);

    // One report to every registered callback: data, extra, length.
    void CBDownData(int kind, const void* data, int extra, int length);
    // Kind 3 for code 0, kind 2 with the code otherwise.
    void CBDownEnd(int code);

private:
    static uint32_t ThreadProc(void* self);
    uint32_t DownProcess();
    // One attempt; *sent once the whole request went out.
    int DownOnce(bool* sent);

    const CDownType& m_type;
    FUNDataCB m_pfnData = nullptr;
    void* m_dataUser = nullptr;
    FUNDataExCB m_pfnDataEx = nullptr;
    void* m_dataExUser = nullptr;
    FUNDataConfigCB m_pfnConfig = nullptr;
    void* m_configUser = nullptr;

    std::mutex m_runLock;   // Start against Stop from other host threads

    uint8_t m_main = 0;
    uint16_t m_sub = 0, m_replySub = 0;
    std::vector<uint8_t> m_body;
    int m_mode = 0;
    CSockWorker m_thread;
};
