/*
 * Runs a download from Start to its end report. DownProcess, on the worker, repeats DownOnce until
 * an attempt succeeds, the budget is spent or a stop arrives. DownOnce passes a reply with status
 * 0 to SAnalyDownRet, which has the type's analysis finish before CBDownData delivers the first
 * report. The last attempt's result then decides CBDownEnd.
 */
#include "down/DownConfig.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/LogWriter.h"
#include "dirsvr/TcpRequest.h"
#include "down/DownTrace.h"
#include "login/DirLogin.h"
#include "net/SockHelper.h"
#include "platform/thread.h"

// The type is held by reference and has to outlive the download. Its initial bytes are cut to the
// body: 12 of them for an 8-byte body copy 8, while 4 leave the last 4 bytes zero.
CIDownConfig::CIDownConfig(const CDownType& type) : m_type(type) {
    if (type.bodyLength > 0 && SetReqBody(type.bodyLength) && type.init) {
        const size_t n = type.initLength < m_body.size() ? type.initLength : m_body.size();
        std::memcpy(m_body.data(), type.init, n);
    }
}

CIDownConfig::~CIDownConfig() { Stop(); }

bool CIDownConfig::OnOwnThread() const {
    return m_thread.IsCurrent();
}

void CIDownConfig::SetDataCB(void* user, FUNDataCB fn) {
    m_pfnData = fn;
    m_dataUser = user;
}
void CIDownConfig::SetDataExCB(void* user, FUNDataExCB fn) {
    m_pfnDataEx = fn;
    m_dataExUser = user;
}
void CIDownConfig::SetDataConfigCB(void* user, FUNDataConfigCB fn) {
    m_pfnConfig = fn;
    m_configUser = user;
}

bool CIDownConfig::SetReqBody(int length) {
    if (length < 0) length = 0;
    if (static_cast<size_t>(length) == m_body.size()) return true;
    // Swapping with a temporary gives the memory back, which clear() would not; if the assign
    // below throws, the body is empty and ReqBody gives null.
    std::vector<uint8_t>().swap(m_body);
    if (length == 0) return true;
    try {
        m_body.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CIDownConfig::GetDownCmd(uint8_t* main, uint16_t* sub, uint16_t* replySub) {
    *main = m_type.main;
    // Request and reply codes switch together, and only for a type that has a mode pair; for
    // others the mode reaches just the analysis.
    const bool alt = m_mode != 0 && m_type.modeSub != 0;
    *sub = alt ? m_type.modeSub : m_type.sub;
    *replySub = alt ? m_type.modeReplySub : m_type.replySub;
}

int CIDownConfig::Start() {
    std::lock_guard<std::mutex> run(m_runLock);
    if (m_thread.IsRunning()) return 1;
    // The codes are fixed here, but SAnalyDownRet reads m_mode again when the reply is in, so the
    // mode must not change during a run.
    GetDownCmd(&m_main, &m_sub, &m_replySub);
    return m_thread.StartThread(&CIDownConfig::ThreadProc, this) == 1 ? 0 : 1;
}

int CIDownConfig::Stop() {
    // Tested before the lock is taken: a host thread inside Stop holds m_runLock while it ends
    // this worker, and a callback waiting for that lock would block both.
    if (OnOwnThread()) {
        // Waiting for itself would never end.
        WriteLog(GetLogWriter(), 4, "%s stop refused on its own worker thread", m_type.name);
        return 1;
    }
    std::lock_guard<std::mutex> run(m_runLock);
    if (!m_thread.IsRunning()) return 1;
    m_thread.StopWithSock();
    return 0;
}

void CIDownConfig::CBDownData(int kind, const void* data, int extra, int length) {
    // The data lies in the reply, a report buffer or scratch, or on the stack for an end report,
    // so a host that needs it after the callback must copy it.
    if (m_pfnData) m_pfnData(kind, data, m_dataUser);
    if (m_pfnDataEx) m_pfnDataEx(kind, extra, data, m_dataExUser);
    if (m_pfnConfig) m_pfnConfig(kind, data, length, m_configUser);
}

void CIDownConfig::CBDownEnd(int code) {
    const int32_t value = code;
    CBDownData(code == 0 ? 3 : 2, &value, -1, 4);
}

int CIDownConfig::SAnalyDownRet(const uint8_t* reply, int length) {
    DownInput in;
    in.reply = reply;
    in.length = length > 0 ? static_cast<size_t>(length) : 0;
    in.dataCB = m_pfnData != nullptr;
    in.dataUser = m_dataUser != nullptr;
    in.extraCB = m_pfnDataEx != nullptr;
    in.extraUser = m_dataExUser != nullptr;
    in.lengthCB = m_pfnConfig != nullptr;
    in.lengthUser = m_configUser != nullptr;
    in.mode = m_mode;
    in.body = ReqBody();
    in.bodyLength = m_body.size();
    CDownReports reports;
    if (!m_type.analyse(in, &reports)) {
        WriteLog(GetLogWriter(), 4, "%s reply of %u bytes refused: %s", m_type.name, static_cast<unsigned>(in.length),
                 reports.Why());
        return 1;
    }
    // One buffer serves all padded reports; the next padded one overwrites it.
    std::vector<uint8_t> scratch;
    for (const DownReport& r : reports.List()) {
        // A stop ends the delivery; the run then ends without an end report.
        if (m_thread.IsStopRequested()) break;
        CBDownData(r.kind, DownReportData(r, &scratch), r.extra, r.length);
        if (!r.byValue) WriteDownTrace(r.trace, r.data);
    }
    return 0;
}

uint32_t CIDownConfig::ThreadProc(void* self) { return static_cast<CIDownConfig*>(self)->DownProcess(); }

uint32_t CIDownConfig::DownProcess() {
    // Every socket wait of this thread ends at once on a stop.
    CSockStopScope stopScope(m_thread.GetStopEvent());
    int attempts = 0, result = 0;
    while (!m_thread.IsStopRequested()) {
        if (attempts >= GetRecntCount()) break;
        ++attempts;
        bool sent = false;
        result = DownOnce(&sent);
        // A change the server may have applied is not asked for twice.
        if (result == 0 || (sent && m_type.once)) break;
    }
    // Asked again because a stop may have cut the last attempt short, and its failure must not be
    // reported.
    if (m_thread.IsStopRequested()) return 0;
    if (result != 0 || m_type.reportSuccess) CBDownEnd(result);
    return 0;
}

int CIDownConfig::DownOnce(bool* sent) {
    // Everything the attempt needs from the login, read at once.
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string address = login->GetSvrAddr();
    const uint16_t port = login->GetSvrPort();
    const std::string session = login->GetSession();
    SOCKET s = INVALID_SOCKET;
    // Failing here leaves *sent false, so even a once-only type tries again.
    if (ConnectTcpByName(&s, address.c_str(), port, kConnectMs) != 0) return 1;
    m_thread.PublishSock(s);
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    int failed = 1;
    if (TcpSendRequest(s, session.c_str(), m_main, m_sub, 0, ReqBody(), ReqBodyLength(), kSendMs)) {
        *sent = true;
        failed = TcpRecvReply(s, m_main, m_replySub, &status, &reply, &replyLength, kRecvMs);
    }
    m_thread.CloseOwnSock();
    int result = 1;
    // A nonzero status becomes the result unread by the analysis: status 5 ends as kind 2 with 5.
    // Transport failures and refused replies both give 1.
    if (!failed) result = status != 0 ? status : SAnalyDownRet(reply, replyLength);
    std::free(reply);
    return result;
}
