// The record-file search: CISearchFile, the part both searches share (set
// server, result callback, device, label and company id), CIDateSrchFile
// (search type 1: a data link to the storage server that the directory
// server names) and CIDirSrchFile (types 2 and 4: a query link to the
// directory server, or to the query server a set server names).
//
// Threads: host threads configure, start, stop and close; the link's worker
// sends, receives and calls the result callback (under the callback lock)
// and the message callback (under the link's lock). Setters other than the
// callbacks are for an idle search; a start while one runs returns 1.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "base/MutexLock.h"
#include "core/HandleObject.h"
#include "core/RealServer.h"
#include "net/links/IDataRecv.h"
#include "net/links/IDirRecv.h"
#include "search/SearchRecord.h"

class CISearchFile : public CSharedCloseObject {
public:
    static constexpr size_t kLabelSize = 128;
    static constexpr size_t kIdnoSize = 32;

    CISearchFile();
    ~CISearchFile() override;

    // The search's operations in their order.
    virtual int SetMsgCB(void* user, FUNLinkMsgCB fn) = 0;
    virtual int GetMsg(int* kind, int* code) = 0;
    virtual int StartSearchFile(int year, int month, int day, int valueA, int valueB, int begSecond, int endSecond,
                                int valueC) = 0;
    virtual int StartSearchFileEx(int begYear, int begMonth, int begDay, int begSecond, int endYear, int endMonth,
                                  int endDay, int endSecond, int valueA, int valueB, int valueC) = 0;
    virtual int StartSearchFileMoreEx(const SearchFileMoreParam& param) = 0;
    virtual int StartSearchAlarmFile(int value1, const char* alarmText, int value3, int value4, int value5);
    virtual int Stop() = 0;
    virtual void SetDevice(const char* devIDNO, int locationCode);

    // The set server (address at most 31 characters); the search's own
    // session text is emptied, so requests to it carry an empty session.
    int SetRealServer(const char* address, int port);
    int SetSearchFileCB(void* user, FUNSearchFileCB fn);
    int SetSearchParam(int value);
    int SetSearchLabel(const char* label);  // at most 127 characters kept
    int SetCompanyID(int id);

protected:
    // The set server's address, port and session when its address is set,
    // else the library's directory server and login session.
    std::string ServerAddr() { return m_server.Addr(); }
    uint16_t ServerPort() { return m_server.Port(); }
    std::string ServerSession() { return m_server.Session(); }
    bool HasRealServer() { return m_server.IsSet(); }
    // Under the callback lock and only when a result callback is set:
    // fill(&file) fills a zeroed record, which then goes to the callback.
    template <class Fill>
    void DeliverFile(Fill fill) {
        CAutoLock g(&m_lockCB);
        if (!m_pfnFile) return;
        _tagGPSFile file;
        std::memset(&file, 0, sizeof file);
        if (fill(&file)) m_pfnFile(&file, m_pFileUsr);
    }

    const char* DevIDNO() const { return m_szDevIDNO; }
    int LocationCode() const { return m_nLocationCode; }
    int CompanyID() const { return m_nCompanyID; }
    const char* Label() const { return m_szLabel; }

private:
    CRealServer m_server;
    CMutexLock m_lockCB;
    FUNSearchFileCB m_pfnFile;
    void* m_pFileUsr;
    int m_nLocationCode;
    int m_nSearchParam;
    int m_nCompanyID;
    char m_szLabel[kLabelSize];
    char m_szDevIDNO[kIdnoSize];
};

class CIDateSrchFile : public CISearchFile, public CIDataRecv {
public:
    CIDateSrchFile();  // reads "RecSearchMBSize"
    ~CIDateSrchFile() override;

    int SetMsgCB(void* user, FUNLinkMsgCB fn) override;
    int GetMsg(int* kind, int* code) override;
    int StartSearchFile(int year, int month, int day, int valueA, int valueB, int begSecond, int endSecond,
                        int valueC) override;
    int StartSearchFileEx(int begYear, int begMonth, int begDay, int begSecond, int endYear, int endMonth,
                          int endDay, int endSecond, int valueA, int valueB, int valueC) override;
    int StartSearchFileMoreEx(const SearchFileMoreParam& param) override;
    int Stop() override;

    std::string GetDirSvrAddr() override { return ServerAddr(); }
    uint16_t GetDirSvrPort() override { return ServerPort(); }
    std::string GetSession() override { return ServerSession(); }
    void OnReconnect() override {}
    void OnRecvData(const char* subHeader, const char* payload, int payloadLength) override;

    // The request block as it will be sent (tests).
    const uint8_t* Block() { return RequestBlock(); }

private:
    // Zeroes the block behind the kind and IDNO, writes both and clears the
    // delivery keys; false while the link runs.
    bool PrepareBlock(uint32_t kind, int year, int month, int day);
    int Launch();

    int m_nRecSearchMBSize;
    SearchDay m_day;
    std::set<std::string> m_keys;  // worker only while the link runs
};

class CIDirSrchFile : public CISearchFile, public CIDirRecv {
public:
    explicit CIDirSrchFile(int searchType);
    ~CIDirSrchFile() override;

    int SetMsgCB(void* user, FUNLinkMsgCB fn) override;
    int GetMsg(int* kind, int* code) override;
    int StartSearchFile(int year, int month, int day, int valueA, int valueB, int begSecond, int endSecond,
                        int valueC) override;
    int StartSearchFileEx(int begYear, int begMonth, int begDay, int begSecond, int endYear, int endMonth,
                          int endDay, int endSecond, int valueA, int valueB, int valueC) override;
    int StartSearchFileMoreEx(const SearchFileMoreParam& param) override;
    int StartSearchAlarmFile(int value1, const char* alarmText, int value3, int value4, int value5) override;
    int Stop() override;

    std::string GetDirSvrAddr() override { return ServerAddr(); }
    uint16_t GetDirSvrPort() override { return ServerPort(); }
    std::string GetSession() override { return ServerSession(); }
    int SendRequest(int* result, int* retry) override;
    int OnRecvData(const char* body, const char* payload, int payloadLength) override;
    int IsFinished() override { return IsEnded() ? 1 : 0; }

    int SearchType() const { return m_nSearchType; }

private:
    int Launch(int kind, size_t bodyLength);

    int m_nSearchType;
    int m_nSearchKind;
    uint8_t m_body[kDirBodyMaxSize];
    size_t m_nBodyLength;
};

// A search of the type (1 date, 2 and 4 directory); null for another type.
std::unique_ptr<CISearchFile> MakeSearchFile(const char* devIDNO, int searchType, int locationCode);
