/*
 * Runs a search for recorded files on the device and hands usable result records to the host's
 * callback, over a data link for one search type and a query link for the others. A start call
 * fills a request buffer while the link is idle and then launches the link. Results come back
 * through OnRecvData, which filters them by kind and size and lets a mapper turn the bytes into a
 * file entry inside DeliverFile. Device, label and company id are copied into the request at the
 * start, so they have to be set before it.
 */
#include "search/ISearchFile.h"

#include <cstring>
#include <vector>

#include "base/LogWriter.h"
#include "core/Global.h"
#include "core/VessickIni.h"
#include "net/CmdHeader.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"
#include "net/SvrAddr.h"

// ---- CISearchFile ----

CISearchFile::CISearchFile()
    : m_pfnFile(nullptr), m_pFileUsr(nullptr), m_nLocationCode(0), m_nSearchParam(0),
      m_nCompanyID(0) {
    std::memset(m_szLabel, 0, sizeof m_szLabel);
    std::memset(m_szDevIDNO, 0, sizeof m_szDevIDNO);
}

CISearchFile::~CISearchFile() = default;

// Returns the same 1 as a refused start. The date search does not override it, so its callers see
// an alarm search as not started.
int CISearchFile::StartSearchAlarmFile(int, const char*, int, int, int) { return 1; }

void CISearchFile::SetDevice(const char* devIDNO, int locationCode) {
    // The limit leaves out the terminator, which CopyBoundedText writes behind the text: 31
    // characters and the zero fill the 32 bytes.
    CopyBoundedText(m_szDevIDNO, devIDNO, kIdnoSize - 1);
    m_nLocationCode = locationCode;
}

int CISearchFile::SetRealServer(const char* address, int port) {
    m_server.Set(address, port);
    return 0;
}

int CISearchFile::SetSearchFileCB(void* user, FUNSearchFileCB fn) {
    // DeliverFile holds this lock while the callback runs, so the function and its user pointer
    // change as a pair, and a change from another thread waits for a running callback to return.
    CAutoLock g(&m_lockCB);
    m_pfnFile = fn;
    m_pFileUsr = user;
    return 0;
}

int CISearchFile::SetSearchParam(int value) {
    m_nSearchParam = value;
    return 0;
}

// Only the plain and span searches of the directory link send the label; the date requests and the
// other directory bodies do not take it.
int CISearchFile::SetSearchLabel(const char* label) {
    CopyBoundedText(m_szLabel, label, kLabelSize - 1);
    return 0;
}

int CISearchFile::SetCompanyID(int id) {
    m_nCompanyID = id;
    return 0;
}

// ---- CIDateSrchFile ----

CIDateSrchFile::CIDateSrchFile() : m_nRecSearchMBSize(IniRecSearchMBSize()) {}

// The link has to stop here, while m_keys and the overrides its worker calls still exist; the base
// destructors run too late for that.
CIDateSrchFile::~CIDateSrchFile() { CIDataRecv::Stop(); }

int CIDateSrchFile::SetMsgCB(void* user, FUNLinkMsgCB fn) { return SetMsgCallBack(user, fn); }
int CIDateSrchFile::GetMsg(int* kind, int* code) { return CIDataRecv::GetMsg(kind, code); }
int CIDateSrchFile::Stop() { return CIDataRecv::Stop(); }

// Has to run before a request writer, since it zeroes the fields the writer fills. The running
// check comes first because block, day and keys are in use while the link works.
bool CIDateSrchFile::PrepareBlock(uint32_t kind, int year, int month, int day) {
    if (IsRunning()) return false;
    // Nothing of an earlier search may be sent again.
    std::memset(RequestBlock() + 36, 0, kLinkRequestBlockSize - 36);
    // Qualified because both bases have a SetDevice; this one belongs to the link and takes the
    // request kind.
    CIDataRecv::SetDevice(DevIDNO(), kind);
    // MapDateSearchRecord falls back on this day when a record brings no usable year. For a span
    // it is the first day.
    m_day.year = year;
    m_day.month = month;
    m_day.day = day;
    // Without this, files delivered by an earlier search would be dropped as duplicates. The keys
    // outlast a reconnect, as OnReconnect does nothing, so a record that arrives again after one
    // is dropped.
    m_keys.clear();
    return true;
}

int CIDateSrchFile::Launch() { return CIDataRecv::Start() ? 0 : 1; }

int CIDateSrchFile::StartSearchFile(int year, int month, int day, int valueA, int valueB, int begSecond,
                                    int endSecond, int) {
    if (!PrepareBlock(kDateSearchPlain, year, month, day)) return 1;
    WriteDateSearchPlain(RequestBlock(), year, month, day, valueA, valueB, begSecond, endSecond, LocationCode());
    return Launch();
}

int CIDateSrchFile::StartSearchFileEx(int begYear, int begMonth, int begDay, int begSecond, int endYear,
                                      int endMonth, int endDay, int endSecond, int valueA, int valueB, int) {
    if (!PrepareBlock(kDateSearchEx, begYear, begMonth, begDay)) return 1;
    WriteDateSearchEx(RequestBlock(), begYear, begMonth, begDay, begSecond, endYear, endMonth, endDay, endSecond,
                      valueA, valueB, LocationCode());
    return Launch();
}

int CIDateSrchFile::StartSearchFileMoreEx(const SearchFileMoreParam& param) {
    if (!PrepareBlock(kDateSearchMoreEx, static_cast<int>(param.nBegYear), static_cast<int>(param.nBegMon),
                      static_cast<int>(param.nBegDay)))
        return 1;
    WriteDateSearchMoreEx(RequestBlock(), param);
    return Launch();
}

void CIDateSrchFile::OnRecvData(const char* subHeader, const char* payload, int payloadLength) {
    if (ReadLE32(reinterpret_cast<const uint8_t*>(subHeader) + 4) != kDateResultKind) return;
    const auto* rec = reinterpret_cast<const uint8_t*>(payload);
    // Tested before the key is built, which reads up to byte 247. The cast keeps the comparison
    // signed; against a size_t a negative length would turn into a huge one and pass.
    if (payloadLength < static_cast<int>(kSearchRecordSize)) {
        NetLog(NET_LOG_WARN, "CIDateSrchFile: result of %d bytes dropped (a record holds %zu)", payloadLength,
               kSearchRecordSize);
        return;
    }
    // A record counts as seen from here on, even when no callback is set to take it.
    if (!m_keys.insert(DateSearchKey(rec)).second) return;
    DeliverFile([&](_tagGPSFile* file) {
        if (!MapDateSearchRecord(rec, static_cast<size_t>(payloadLength), DevIDNO(), m_day, m_nRecSearchMBSize != 0,
                                 file))
            return false;
        // Traces the length as received, while the file entry may already hold it in KB.
        DebugTrace("CIDateSrchFile::CBSearchFile %d,%s time:%d,%d", static_cast<int>(ReadLE32(rec + 300)),
                   file->szFile, static_cast<int>(file->nBegTime), static_cast<int>(file->nEndTime));
        return true;
    });
}

// ---- CIDirSrchFile ----

static constexpr uint8_t kDirSearchMain = 4;

CIDirSrchFile::CIDirSrchFile(int searchType)
    : m_nSearchType(searchType), m_nSearchKind(kDirSearchPlainEx), m_nBodyLength(0) {
    std::memset(m_body, 0, sizeof m_body);
}

// Stops the worker before m_body and the overrides it uses go away.
CIDirSrchFile::~CIDirSrchFile() { CIDirRecv::Stop(); }

int CIDirSrchFile::SetMsgCB(void* user, FUNLinkMsgCB fn) { return SetMsgCallBack(user, fn); }
int CIDirSrchFile::GetMsg(int* kind, int* code) { return CIDirRecv::GetMsg(kind, code); }
int CIDirSrchFile::Stop() { return CIDirRecv::Stop(); }

// Kind and length are stored before the start because SendRequest reads them on the worker.
int CIDirSrchFile::Launch(int kind, size_t bodyLength) {
    m_nSearchKind = kind;
    m_nBodyLength = bodyLength;
    SetNeedAddress(HasRealServer());
    return CIDirRecv::Start() ? 0 : 1;
}

int CIDirSrchFile::StartSearchFile(int year, int month, int day, int valueA, int valueB, int begSecond,
                                   int endSecond, int valueC) {
    // Sent as a search of a span within the one day.
    return StartSearchFileEx(year, month, day, begSecond, year, month, day, endSecond, valueA, valueB, valueC);
}

int CIDirSrchFile::StartSearchFileEx(int begYear, int begMonth, int begDay, int begSecond, int endYear,
                                     int endMonth, int endDay, int endSecond, int valueA, int valueB, int valueC) {
    // Checked before the body is written, since the worker sends straight from m_body.
    if (IsRunning()) return 1;
    const DirSearchSpan span{begYear, begMonth, begDay, begSecond, endYear, endMonth, endDay, endSecond};
    WriteDirBodyEx(m_body, DevIDNO(), span, valueA, valueB, valueC, CompanyID(), LocationCode(), Label());
    return Launch(kDirSearchPlainEx, kDirBodyPlainSize);
}

int CIDirSrchFile::StartSearchFileMoreEx(const SearchFileMoreParam& param) {
    if (IsRunning()) return 1;
    WriteDirBodyMoreEx(m_body, DevIDNO(), param, CompanyID(), LocationCode());
    return Launch(kDirSearchMoreEx, kDirBodyMoreExSize);
}

int CIDirSrchFile::StartSearchAlarmFile(int value1, const char* alarmText, int value3, int value4, int value5) {
    if (IsRunning()) return 1;
    WriteDirBodyAlarm(m_body, DevIDNO(), value1, alarmText, value3, value4, value5, CompanyID(), LocationCode());
    return Launch(kDirSearchAlarm, kDirBodyAlarmSize);
}

// Connects, sends the request and reads the reply header. Returns 1 when the server answers with
// status 0, otherwise 0 with the reason in *result. *retry is written only when the awaited reply
// carries another status.
int CIDirSrchFile::SendRequest(int* result, int* retry) {
    // A failed connect then leaves no earlier socket in the link.
    SetLinkSocket(INVALID_SOCKET);
    std::vector<std::string> list;
    uint16_t port = 0;
    if (HasRealServer()) {
        BuildSvrAddrCandidates(list, ServerRecord(), "");
        port = GetRecordPort(ServerRecord());
    } else {
        list.push_back(GetDirSvrAddr());
        port = GetDirSvrPort();
    }
    SOCKET s = INVALID_SOCKET;
    if (ConnectToCandidates(&s, list, port, GetStopEvent()) != 0) {
        *result = kLinkErrNoServer;
        return 0;
    }
    // The link holds the socket from here on; the failures below return without closing it.
    SetLinkSocket(s);

    // The type, location code and kind choose the command, and the awaited reply follows from it:
    // type 2 with code 2 sends 9 for a plain search and 38 for the MoreEx one.
    const int sub = DirSearchSubCommand(m_nSearchType, LocationCode(), m_nSearchKind);
    const int replySub = DirSearchReplySub(sub);
    uint8_t request[kCmdHeaderSize + kDirBodyMaxSize];
    // The buffer has room for the largest body, but only the bytes of this kind's body are sent
    // and announced in the header.
    const size_t total = kCmdHeaderSize + m_nBodyLength;
    const std::string session = GetSession();
    WriteCmdHeader(request, kDirSearchMain, static_cast<uint16_t>(sub), static_cast<uint32_t>(total),
                   session.c_str(), 0);
    // Comes after WriteCmdHeader so that these three header bytes are zero whatever it put there.
    request[45] = request[46] = request[47] = 0;
    std::memcpy(request + kCmdHeaderSize, m_body, m_nBodyLength);

    uint8_t reply[kCmdHeaderSize];
    // A partly sent request counts as a failure, as does a reply header that does not arrive
    // whole.
    if (SendTimeout(s, request, static_cast<int>(total), GetSendTimeout()) != static_cast<int>(total) ||
        !LinkRecvExact(s, reply, sizeof reply, GetSecondTimeout())) {
        *result = kLinkErrNoServer;
        return 0;
    }
    // Both command numbers must match, so the answer to some other command is not taken for an
    // accepted search.
    if (!IsCmdHeader(reply) || GetCmdMain(reply) != kDirSearchMain || GetCmdSub(reply) != replySub) {
        NetLog(NET_LOG_WARN, "CIDirSrchFile: reply %u/%u is not the awaited %u/%d", GetCmdMain(reply),
               GetCmdSub(reply), static_cast<unsigned>(kDirSearchMain), replySub);
        *result = kLinkErrNoServer;
        return 0;
    }
    // A status other than 0 goes to the caller unchanged; only kLinkErrTryAgain also asks for a
    // retry.
    const int status = GetCmdStatus(reply);
    if (status == 0) return 1;
    *result = status;
    *retry = status == kLinkErrTryAgain ? 1 : 0;
    return 0;
}

// Returns 1 on each path, so a record of another kind or a short one is passed over without a
// different result. Unlike the date search it keeps no keys, so a repeated record is delivered
// again.
int CIDirSrchFile::OnRecvData(const char* body, const char* payload, int payloadLength) {
    const uint32_t kind = ReadLE32(reinterpret_cast<const uint8_t*>(body) + 4);
    if (kind != kDirResultKindA && kind != kDirResultKindB) return 1;
    if (payloadLength < static_cast<int>(kSearchRecordSize)) {
        NetLog(NET_LOG_WARN, "CIDirSrchFile: result of %d bytes dropped (a record holds %zu)", payloadLength,
               kSearchRecordSize);
        return 1;
    }
    DeliverFile([&](_tagGPSFile* file) {
        return MapDirSearchRecord(reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(payloadLength),
                                  DevIDNO(), file);
    });
    return 1;
}

// Types 2 and 4 share a class; the type is kept because it selects the row of the command table.
std::unique_ptr<CISearchFile> MakeSearchFile(const char* devIDNO, int searchType, int locationCode) {
    std::unique_ptr<CISearchFile> search;
    if (searchType == 1)
        search.reset(new CIDateSrchFile);
    else if (searchType == 2 || searchType == 4)
        search.reset(new CIDirSrchFile(searchType));
    else
        return nullptr;
    search->SetDevice(devIDNO, locationCode);
    return search;
}
