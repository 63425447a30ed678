// One snapshot: a media task that asks the storage server for one picture
// of a device's channel and hands its pieces, with their offsets, to the
// picture-data callback as they arrive (network pool threads, under the
// task's callback lock). Type 14 ends the picture (-12), 15 ends it with a
// failure (-11); either way the task stops and its session is closed.
// No reconnect: a lost session ends the task after the base's -4.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/MutexLock.h"
#include "task/StorageTask.h"
#include "vessick_api.h"

class CIOSnapshot : public CIOStorageTask {
public:
    static constexpr int kParserSize = 10240;
    static constexpr uint32_t kMediaType = 1;
    static constexpr uint32_t kPieceKind = 3;
    static constexpr int kMsgDone = -12;
    static constexpr int kMsgFailed = -11;

    CIOSnapshot();
    ~CIOSnapshot() override;

    void SetSnapType(int type) { m_nSnapType = static_cast<uint8_t>(type); }
    int SetSnapDataCB(void* user, FUNSnapDataCB fn);
    // 0 started, 1 running (or the library not initialised).
    int StartSnapshot() { return Start(kParserSize); }

    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;

protected:
    // Channel at 36, snapshot type at 40, the decoder flag at 41.
    void WriteRequestFields(uint8_t* block) override;

private:
    std::atomic<uint8_t> m_nSnapType;
    CMutexLock m_lockCB;
    void* m_pCBUser;
    FUNSnapDataCB m_fnCB;
};
