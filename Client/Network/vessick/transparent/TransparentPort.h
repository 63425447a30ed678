// A device's transparent port: a media task whose session carries blocks
// both ways. The host queues blocks (SendTranPort: one type-29 frame each,
// value, a zero word, the block) that the task's DoWork sends in order on
// the session; received type-16 kind-33 blocks go to the data callback with
// their frame's value, on the network pool's threads. A server failure
// (15) is reported as -11 and the port goes on; the session reconnects.
//
// Blocks belong to the session they were queued on: a new session (Reset)
// and the destructor give queued buffers back to the network pool unsent,
// and DoWork sends only those queued on the session it sends on.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/MutexLock.h"
#include "task/StorageTask.h"
#include "vessick_api.h"
#include "wirrock/wirrock.h"

class CTransparentPort : public CIOStorageTask {
public:
    static constexpr int kParserSize = 10240;
    static constexpr uint32_t kMediaType = 10;
    static constexpr uint32_t kPortKind = 33;
    static constexpr uint8_t kFrameSend = 29;
    static constexpr int kSendHeaderSize = 16;  // "@@@" header, value, zero word
    static constexpr int kMsgFailed = -11;

    CTransparentPort();
    ~CTransparentPort() override;

    int SetPortDataCB(void* user, FUNTranPortDataCB fn);
    // Stores the channel and starts the task; 0 started, 1 running.
    int StartTran(int channel);
    // 0 queued; 1 without a connected session, or for a block that does not
    // fit one network buffer (negative length, null data with a length).
    int SendTranPort(unsigned value, const void* data, int length);
    // The queuing step of SendTranPort, without the session test.
    int QueueBlock(unsigned value, const void* data, int length);
    size_t QueuedCount();

    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;

protected:
    // Channel at 36.
    void WriteRequestFields(uint8_t* block) override;

private:
    struct Queued {
        WIRROCK_NETIOBUF* buffer;
        WIRROCK_CONNID conn;  // the session's connection when it was queued
    };
    void FreeQueue();
    WIRROCK_CONNID CurrentConn();

    CMutexLock m_lockQueue;
    std::vector<Queued> m_queue;
    CMutexLock m_lockCB;
    void* m_pCBUser;
    FUNTranPortDataCB m_fnCB;
};
