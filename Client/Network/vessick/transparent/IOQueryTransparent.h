// A transparent data query: a media task that sends one query (a type and
// a text parameter) about a device to its storage server and hands every
// answer block (type 16, kind 23) to the query-data callback, on the
// network pool's threads under the callback lock. Type 14 ends the answer
// (-12), 15 fails it (-11): once per start, the end flag keeping a second
// end (or a restart through the query manager) silent until the host starts
// the query again itself. No reconnect: a lost session ends the task after
// the base's -4.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "base/MutexLock.h"
#include "task/StorageTask.h"
#include "vessick_api.h"

class CQTMgr;

class CIOQueryTransparent : public CIOStorageTask {
public:
    static constexpr int kParserSize = 30720;
    static constexpr uint32_t kMediaType = 6;
    static constexpr uint32_t kAnswerKind = 23;
    static constexpr size_t kParamChars = 255;
    static constexpr int kMsgDone = -12;
    static constexpr int kMsgFailed = -11;

    CIOQueryTransparent();
    // Leaves the manager's queue first.
    ~CIOQueryTransparent() override;

    int SetQueryDataCB(void* user, FUNQueryTransDataCB fn);
    // The query of the next start (parameter cut to 255 characters).
    void SetQuery(int type, const char* param);
    void ClearEndFlag() { m_nEnd = 0; }
    bool IsEnded() const { return m_nEnd.load() != 0; }
    // 0 started, 1 running.
    int StartQuery() { return Start(kParserSize); }

    // The manager that queued it (null when none), for the destructor.
    void SetManager(CQTMgr* manager) { m_pManager = manager; }

    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;

    // One answer block to the host (its log lines, the callback lock).
    void CBData(const char* data, int length);

protected:
    // Query type at 36, the parameter at 40.
    void WriteRequestFields(uint8_t* block) override;

private:
    // Once per direct start.
    void End(int code);

    CMutexLock m_lockQuery;
    uint32_t m_nQueryType;
    char m_szParam[kParamChars + 1];
    std::atomic<int> m_nEnd;
    std::atomic<CQTMgr*> m_pManager;
    CMutexLock m_lockCB;
    void* m_pCBUser;
    FUNQueryTransDataCB m_fnCB;
};
