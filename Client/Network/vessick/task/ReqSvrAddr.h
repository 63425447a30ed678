// The media-server address request of one task: "#" main 3 sub 1 over UDP
// to the directory server (or the task's own server), answered with the
// 204-byte record of the server that serves the device. Driven from the
// task's Run; answers arrive on the network pool's threads.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/CIOCRSock.h"

class CReqSvrAddr : public CIOCRSock {
public:
    // Answer wait and spacing of requests.
    static constexpr uint32_t kWaitMs = 5000;
    static constexpr uint32_t kSpacingMs = 5000;

    // Opens the UDP link; the first CheckRequest sends at once.
    CReqSvrAddr();
    ~CReqSvrAddr() override;

    // The answer (network pool). Taken only from the address the request went
    // to, on any port.
    void ProcRecvData(const char* data, int length, int extra) override;

    // The next request goes out 5000 ms from now.
    void ResetRequest();
    // One step from the task's Run while the address is not known: ends a
    // wait of 5000 ms with -1, or sends when due.
    void CheckRequest();
    void SendGetMSvrReq();

    int IsGotAddr() const { return m_nGotAddr.load(); }
    int IsWaiting() const { return m_nWaiting.load(); }
    uint16_t GetSequence() const { return m_nSeq.load(); }

private:
    // The fuzz targets drive the receive path without a connection.
    friend struct FuzzAccess;
    // The address failed: message, then the task's OnLinkFailed unless the
    // host's callback stopped or closed the task.
    void Fail(int code);

    std::atomic<uint32_t> m_dwSendTick;
    std::atomic<int> m_nGotAddr;
    std::atomic<int> m_nWaiting;
    std::atomic<uint32_t> m_dwRequestTick;
    std::atomic<int> m_nFirst;
    std::atomic<uint16_t> m_nSeq;
};
