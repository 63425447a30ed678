/*
 * Sends one prepared HTTP request from a worker thread and reports the outcome through a callback.
 * The constructor builds everything but the Host line, which each attempt adds for the address it
 * connects to. The worker connects, sends, and gathers bytes until the inspection calls the answer
 * complete or refused, trying again after a lost connection where that is allowed. The outcome is
 * delivered once at the end of the run, unless a stop was requested. One lock guards starting and
 * stopping, another the callback and its user value.
 */
#include "http/HttpCmd.h"

#include <cstdio>
#include <cstring>

#include "base/LogWriter.h"
#include "base/TimeHelpers.h"
#include "login/DirLogin.h"
#include "net/HttpDate.h"
#include "net/SockHelper.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace {
// Whole answers may not pass the header and body limits together.
constexpr size_t kMaxAnswerBytes = kMaxHttpHeaderBytes + kMaxHttpBodyBytes;
}  // namespace

bool CIHttpCmd::CWorker::IsCurrent() const { return m_hThread && IsCurrentThread(m_hThread); }

CIHttpCmd::CIHttpCmd(const char* name, const char* query, const char* body) {
    if (name) std::strncpy(m_name, name, sizeof m_name - 1);
    const size_t bodyLength = body ? std::strlen(body) : 0;
    // An empty body counts as none, so the request becomes a GET without Content-Length.
    m_post = bodyLength > 0;
    // An HTTP/1.1 request line ends at the version, and Host follows it.
    m_requestLine = m_post ? "POST /2/74?" : "GET /2/74?";
    AppendRequestTargetText(m_requestLine, query);
    m_requestLine += " HTTP/1.1\r\n";
    m_requestRest.reserve(bodyLength + 512);
    m_requestRest = GetHttpDateLine();
    if (m_post) {
        char length[64];
        std::snprintf(length, sizeof length, "Content-Length: %zu\r\n", bodyLength);
        m_requestRest += length;
        m_requestRest += "Content-Type: text/html;charset=utf-8\r\n";
    }
    m_requestRest += "Connection:Keep-Alive\r\nVersion: KESTROWeb6.14.0.1 20130731\r\n\r\n";
    if (m_post) m_requestRest.append(body, bodyLength);
}

CIHttpCmd::~CIHttpCmd() { Stop(); }

bool CIHttpCmd::OnOwnThread() const { return m_thread.IsCurrent(); }

std::string CIHttpCmd::RequestFor(const std::string& host) const {
    std::string r;
    r.reserve(m_requestLine.size() + host.size() + 8 + m_requestRest.size());
    r = m_requestLine;
    r += "Host: ";
    AppendHostText(r, host);
    r += "\r\n";
    r += m_requestRest;
    return r;
}

// Both values change under one lock, so a delivery never pairs the new function with the old user
// value.
void CIHttpCmd::SetCallback(void* user, FUNHttpCmdCB fn) {
    CAutoLock g(&m_cbLock);
    m_fn = fn;
    m_user = user;
}

// Returns 0 when the thread was started, and 1 when it is already running or could not start.
int CIHttpCmd::Start() {
    std::lock_guard<std::mutex> run(m_runLock);
    if (m_thread.IsRunning()) return 1;
    return m_thread.StartThread(&CIHttpCmd::ThreadProc, this) == 1 ? 0 : 1;
}

int CIHttpCmd::Stop() {
    // The worker would wait here for its own end. This also covers a stop called from inside the
    // callback, which runs on that thread.
    if (OnOwnThread()) {
        WriteLog(GetLogWriter(), 4, "CIHttpCmd %s: stop refused on its own worker thread", m_name);
        return 1;
    }
    {
        // Cleared before the wait, so no callback begins after this block. The lock must be
        // released before joining: a worker about to deliver needs it, and the two would wait for
        // each other.
        CAutoLock g(&m_cbLock);
        m_fn = nullptr;
        m_user = nullptr;
    }
    std::lock_guard<std::mutex> run(m_runLock);
    m_thread.StopThread(INFINITE);
    return 0;
}

uint32_t CIHttpCmd::ThreadProc(void* self) { return static_cast<CIHttpCmd*>(self)->RecvProcess(); }

uint32_t CIHttpCmd::RecvProcess() {
    // Every socket wait of this thread ends at once on a stop.
    CSockStopScope stopScope(m_thread.GetStopEvent());
    int result = kNotOk;
    while (!m_thread.WaitStop(10)) {
        // A complete, refused or fully sent POST attempt ends the run. Failed connects, partial
        // sends and lost GET answers are tried again up to the reconnect count.
        if (m_attempts >= GetRecntCount() || m_finished || m_posted || m_refused) break;
        ++m_attempts;
        m_finished = false;
        m_answerLength = 0;
        if (!m_answer.empty()) std::memset(m_answer.data(), 0, m_answer.size());
        m_info = HttpAnswerInfo();

        // Asked for on each attempt, so a retry uses the server address held at that moment; the
        // shared pointer keeps the login object alive meanwhile.
        const std::shared_ptr<CIDirLogin> login = GetDirLogin();
        const std::string address = login->GetSvrAddr();
        const uint16_t port = login->GetSvrPort();
        SOCKET s = INVALID_SOCKET;
        if (ConnectTcpByName(&s, address.c_str(), port, kConnectMs) != 0) {
            result = kNoConnection;
            continue;
        }
        const std::string request = RequestFor(address + ":" + std::to_string(port));
        const int length = static_cast<int>(request.size());
        // Only a send of the full length counts. After a partial one m_posted stays false, so even
        // a POST may be sent again.
        if (SendTimeout(s, request.data(), length, kSendMs) != length) {
            result = kNoConnection;
        } else {
            // The server may have acted on a POST: a lost answer is not
            // answered by sending it again.
            if (m_post) m_posted = true;
            result = RecvFromSvr(s);
        }
        CloseSock(s);
    }
    // A stopped run reports nothing, whatever result it reached.
    if (!m_thread.IsStopRequested()) Deliver(result);
    return 0;
}

void CIHttpCmd::Append(const char* data, size_t n) {
    // The extra byte keeps a zero after the data, and it is also the room TakeHttpContent needs at
    // the answer's end. Growth leaves spare space: 100 bytes into an empty buffer need 101 and
    // allocate 1124.
    const size_t needed = m_answerLength + n + 1;
    if (needed > m_answer.size()) {
        std::vector<char> grown((needed & ~size_t(3)) + 1024, 0);
        if (m_answerLength) std::memcpy(grown.data(), m_answer.data(), m_answerLength);
        m_answer.swap(grown);
    }
    std::memcpy(m_answer.data() + m_answerLength, data, n);
    m_answerLength += n;
    m_answer[m_answerLength] = 0;
}

std::string CIHttpCmd::StatusLineText() const {
    // The status line only, at most 200 bytes, controls shown as '.'.
    std::string line;
    for (size_t i = 0; i < m_answerLength && i < 200; ++i) {
        const char c = m_answer[i];
        if (c == '\r' || c == '\n') break;
        line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '.' : c;
    }
    return line;
}

// Returns kOk both for a complete answer and for a stop, so the caller must check m_finished too.
// Silence or a closed connection gives kLost, a refused answer kNotHttp.
int CIHttpCmd::RecvFromSvr(SOCKET s) {
    DWORD noted = GetTickCount();
    char buffer[kReadBytes];
    while (!m_thread.IsStopRequested() && !m_finished) {
        const int ready = WaitSock(s, 0, kWaitMs);
        if (ready < 0 && IsSockStopRequested()) return kOk;
        if (ready == 0) {
            if (IsTickElapsed(noted, kSilenceMs)) {
                DebugTrace("CIHttpCmd::RecvFromSvr Timeout");
                return kLost;
            }
            continue;
        }
        const int got = ready > 0 ? RecvRaw(s, buffer, kReadBytes) : -1;
        if (got <= 0) {
            DebugTrace("CIHttpCmd::RecvFromSvr Disconnect");
            return kLost;
        }
        // The silence limit runs from the last bytes received, so a slow answer that keeps
        // arriving is not cut off.
        noted = GetTickCount();
        Append(buffer, static_cast<size_t>(got));
        m_info = InspectHttpAnswer(m_answer.data(), m_answerLength);
        // Chunk lines do not count towards the body limit, so many tiny chunks could grow the
        // buffer far beyond it; this caps the raw bytes at 67174400.
        if (m_info.state == HttpAnswerInfo::kIncomplete && m_answerLength >= kMaxAnswerBytes)
            m_info.state = HttpAnswerInfo::kRefused;
        m_finished = m_info.state == HttpAnswerInfo::kComplete;
        const std::string status = StatusLineText();
        DebugTrace("CIHttpCmd::RecvFromSvr [Finished:%d, HttpResp:%s]", m_finished ? 1 : 0, status.c_str());
        // The text may hold tokens or personal data: its length and status only.
        WriteLog(GetLogWriter(), 2, "CIHttpCmd::ProcessRecvHttp [Length:%u, Status:%s]",
                 static_cast<unsigned>(m_answerLength), status.c_str());
        if (m_info.state == HttpAnswerInfo::kRefused) {
            WriteLog(GetLogWriter(), 4, "CIHttpCmd %s: answer refused after %u bytes (past a limit or unreadable)",
                     m_name, static_cast<unsigned>(m_answerLength));
            m_refused = true;
            return kNotHttp;
        }
    }
    return kOk;
}

void CIHttpCmd::Deliver(int result) {
    int msg = result;
    const char* content = nullptr;
    size_t length = 0;
    // Content is taken only from a finished answer; in the other cases the callback gets the
    // result code and a null pointer.
    if (result == kOk && m_finished && m_answerLength > 0) {
        if (!m_info.isHttp) {
            msg = kNotHttp;
        } else {
            // Any status but 200 becomes kNotOk, yet its body is still passed on, so a 404 arrives
            // with its text.
            msg = m_info.statusCode == 200 ? kOk : kNotOk;
            length = TakeHttpContent(m_answer.data(), m_info);
            content = m_answer.data() + m_info.headerEnd;
        }
    }
    if (content)
        DebugTrace("CIHttpCmd::CallHttpCmdCB [nMsg:%d, szContent:%u bytes]", msg, static_cast<unsigned>(length));
    else
        DebugTrace("CIHttpCmd::CallHttpCmdCB [nMsg:%d, szContent:none]", msg);
    CAutoLock g(&m_cbLock);
    // The content points into m_answer and is not a copy. The lock is held during the call, so a
    // stop from another thread waits until the callback returns.
    if (m_fn) m_fn(msg, content, m_user);
}
