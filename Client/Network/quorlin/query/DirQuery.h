// The directory queries: each sends one request to the logged-in directory
// server over the query link and hands the "@@@" records of its answer to
// the host's callbacks on the link's worker thread.
//
// Threads: the host sets callbacks before the start (the worker reads them
// without a lock); start and stop come from host threads and are kept apart
// by the run lock. Stop and close shut the worker's socket down and leave
// the close to the worker.
#pragma once
#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "net/links/IDirRecv.h"
#include "query/QueryPacket.h"
#include "quorlin_api.h"

// A callback of any of the query forms, called through its own type.
typedef void (*FUNQueryAnyCB)(void);

class CIDirRecvEx : public CIDirRecv, public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "directory query";
    static constexpr uint32_t kRequestSendMs = 10000;  // connect and send
    static constexpr uint32_t kAnswerMs = 12000;

    CIDirRecvEx(uint32_t open1, uint32_t open2);
    ~CIDirRecvEx() override;

    std::string GetDirSvrAddr() override;
    uint16_t GetDirSvrPort() override;
    std::string GetSession() override;
    int SendRequest(int* result, int* retry) override;
    int IsFinished() override { return IsEnded() ? 1 : 0; }
    bool OnOwnThread() const override { return OnWorkerThread(); }

    void SetDataCallBack(void* user, FUNQueryAnyCB fn) {
        m_dataUser = user;
        m_pfnData = fn;
    }
    void SetCountCallBack(void* user, FUNQueryCountCB fn) {
        m_countUser = user;
        m_pfnCount = fn;
    }
    // 1 when no thread is held, else stops it and 0.
    int StopHeld();
    // 0 when no thread is held, else stops it and 1.
    int StopLinkForm();

protected:
    uint32_t Open1() const { return m_open1; }
    uint32_t Open2() const { return m_open2; }
    virtual uint16_t RequestSub() = 0;
    // 1 while a thread is held (nothing changes), 1 for a body that could
    // not be built; else the body is kept, commit runs and the worker
    // starts: 0.
    int StartWith(bool built, std::vector<uint8_t>& body, const std::function<void()>& commit = {});
    static uint32_t KindOf(const char* subHeader);

    // Record to the data callback (record, pUsr) when it is set, and the
    // user value too when needUser.
    void Data(const char* record, bool needUser);
    void DataLong(const char* record, int length);
    bool HasData(bool needUser) const { return m_pfnData && (!needUser || m_dataUser); }
    // Count frame: the pointer to the body or its first u32; a body under
    // 4 bytes is dropped with a log line.
    void Count(FUNQueryCountCB fn, void* user, bool needUser, bool byPointer, const char* body, int length);
    void Count(bool needUser, bool byPointer, const char* body, int length) {
        Count(m_pfnCount, m_countUser, needUser, byPointer, body, length);
    }
    static bool ServerIsV2();

private:
    std::mutex m_runLock;
    std::vector<uint8_t> m_body;
    uint32_t m_open1, m_open2;
    FUNQueryAnyCB m_pfnData = nullptr;
    void* m_dataUser = nullptr;
    FUNQueryCountCB m_pfnCount = nullptr;
    void* m_countUser = nullptr;
};

class CIDirAlarmQuery final : public CIDirRecvEx {
public:
    enum Variant { kPlain, kEx, kMore, kStr };
    CIDirAlarmQuery(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CIDirAlarmQuery() override { Stop(); }
    void SetLongDataCallBack(void* user, FUNQueryDataExCB fn) {
        m_longUser = user;
        m_pfnLong = fn;
    }
    int Start(Variant v, const char* idnos, int devices, const void* filters, int filterCount, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return m_sub; }

private:
    std::atomic<uint16_t> m_sub{3};
    FUNQueryDataExCB m_pfnLong = nullptr;
    void* m_longUser = nullptr;
};

class CIDirUsrLog final : public CIDirRecvEx {
public:
    CIDirUsrLog(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CIDirUsrLog() override { Stop(); }
    int Start(const uint32_t* ids, int count, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 14; }
};

class CIDirCustomQuery final : public CIDirRecvEx {
public:
    CIDirCustomQuery() : CIDirRecvEx(0, 0) {}
    ~CIDirCustomQuery() override { Stop(); }
    int Start(const uint32_t* ids, int count, uint32_t value, const char* text, const char* type);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 20; }
};

class CDirDloadTaskQuery final : public CIDirRecvEx {
public:
    CDirDloadTaskQuery(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CDirDloadTaskQuery() override { Stop(); }
    int Start(const char* idnos, int devices, uint32_t value, const char* text, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 26; }
};

class CDirCheckPostQuery final : public CIDirRecvEx {
public:
    CDirCheckPostQuery(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CDirCheckPostQuery() override { Stop(); }
    int Start(uint32_t value, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 34; }
};

class CIDirFtpTaskQuery final : public CIDirRecvEx {
public:
    CIDirFtpTaskQuery(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CIDirFtpTaskQuery() override { Stop(); }
    int Start(uint32_t value, const char* idnos, int devices, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 36; }
};

class CTransPortDataQuery final : public CIDirRecvEx {
public:
    CTransPortDataQuery(uint32_t open1, uint32_t open2) : CIDirRecvEx(open1, open2) {}
    ~CTransPortDataQuery() override { Stop(); }
    int Start(const char* idnos, int devices, uint32_t value, QueryTimes t);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return 11; }
};

// A zipped answer that cannot be unpacked, or whose records run past its
// entry, ends the query with (1, 101) after its whole records.
class CIVehiTrack final : public CIDirRecvEx, private CTrackSink {
public:
    CIVehiTrack() : CIDirRecvEx(0, 0) {}
    ~CIVehiTrack() override { Stop(); }
    void SetVehiID(uint32_t id) { m_vehicleId = id; }
    void SetDevCountCallBack(void* user, FUNQueryCountCB fn) {
        m_devCountUser = user;
        m_pfnDevCount = fn;
    }
    int Start(const char* idno, QueryTimes t, uint32_t a, uint32_t b, uint32_t c);
    int OnRecvData(const char* body, const char* payload, int length) override;
    int IsFinished() override;
    int IsAborted() override;

protected:
    uint16_t RequestSub() override { return ServerIsV2() ? 22 : 1; }

private:
    void OnState(const uint8_t* record, size_t length) override;
    void OnPoint(const uint8_t* point) override;
    void OnCount(uint32_t kind, const uint8_t* body) override;

    std::atomic<uint32_t> m_vehicleId{0};
    FUNQueryCountCB m_pfnDevCount = nullptr;
    void* m_devCountUser = nullptr;
    std::atomic<bool> m_broken{false};
};

class CIVehiTrackInFence final : public CIDirRecvEx {
public:
    CIVehiTrackInFence() : CIDirRecvEx(0, 0) {}
    ~CIVehiTrackInFence() override { Stop(); }
    int Start(const uint32_t* ids, int count, QueryTimes t, uint32_t a, uint32_t b, const char* text1,
              const char* text2, uint32_t c);
    int OnRecvData(const char* body, const char* payload, int length) override;

protected:
    uint16_t RequestSub() override { return ServerIsV2() ? 24 : 18; }
};
