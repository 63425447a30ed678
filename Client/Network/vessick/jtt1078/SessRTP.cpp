/*
 * Requests a stream from a gateway with one HTTP GET when the connection comes up, then strips the
 * HTTP answer from the received bytes and passes the body to the packet parser. OnConnSuc resets
 * the parse state, sends the request and marks the session established; until then ProcRecvData
 * drops what arrives. Bytes pass through ReadAnswer until the state is kAnswerDone, and from then
 * on go straight to FeedBody, which hands them to InputData. The answer state, the collected text
 * and the body reader are used under the owner lock, while the last request has a lock of its own.
 */
#include "jtt1078/SessRTP.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/VessickLog.h"
#include "jtt1078/Jtt1078Request.h"
#include "net/HttpDate.h"
#include "task/IOBase.h"
#include "task/MediaTypes.h"

namespace {
// Media types of the tasks that use this session.
constexpr uint32_t kMediaLive = 1;
constexpr uint32_t kMediaListen = 2;

// Status code of "HTTP/<version> <3 digits>[ <reason>]", or -1.
int StatusOfLine(const std::string& line) {
    const size_t sp = line.find(' ');
    // Three characters must follow the first space. "HTTP/1.1 200" has the space at 8 and a size
    // of 12, so it just passes.
    if (sp == std::string::npos || sp + 4 > line.size()) return -1;
    int code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        code = code * 10 + (line[i] - '0');
    }
    // A fourth digit or a letter right behind the code is refused, so "HTTP/1.1 2000" gives -1.
    // The '\r' is accepted because the caller cuts the line at '\n' only.
    if (sp + 4 < line.size() && line[sp + 4] != ' ' && line[sp + 4] != '\r') return -1;
    return code;
}

// Offset just behind the blank line that ends the header block, or npos.
size_t EndOfHeaders(const std::string& s) {
    const size_t crlf = s.find("\n\r\n");
    const size_t lf = s.find("\n\n");
    size_t end = std::string::npos;
    if (crlf != std::string::npos) end = crlf + 3;
    // The earlier of the two endings wins. npos is the largest size_t, so this test also holds
    // when no CRLF ending was found.
    if (lf != std::string::npos && lf + 2 < end) end = lf + 2;
    return end;
}
}  // namespace

CSessRTP::CSessRTP() {}

CSessRTP::~CSessRTP() {}

int CSessRTP::SendStop() { return 1; }

int CSessRTP::IsLiveVideo() {
    CAutoLock lock(&m_lockOwner);
    return m_pOwner && m_pOwner->GetMediaType() == kMediaLive ? 1 : 0;
}

int CSessRTP::IsListen() {
    CAutoLock lock(&m_lockOwner);
    return m_pOwner && m_pOwner->GetMediaType() == kMediaListen ? 1 : 0;
}

void CSessRTP::DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                            int) {
    CSessConn::DeliverFrame(data, length, frameType, stampLow, stampHigh);
}

std::string CSessRTP::GetLastRequest() {
    CAutoLock lock(&m_lockRequest);
    return m_lastRequest;
}

void CSessRTP::OnConnSuc() {
    // Built before the owner lock is taken, so these lookups do not run under it.
    const std::string host = GetConnAddr() + ":" + std::to_string(GetRecordPort(GetServer()));
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner) return;
    // A new connection: nothing of the previous one's bytes is carried over
    // (the heads, audio type and resolution stay for the session's life).
    RestartStream();
    m_answerState = kAnswerUnknown;
    m_answer.clear();
    // An answer without HTTP headers never reaches SetHeaders, so the reader has to start raw or
    // the previous connection's framing would be applied.
    m_body.SetRaw();
    const int mediaType = static_cast<int>(m_pOwner->GetMediaType());
    const std::string request =
        BuildJttRequest(m_pOwner->GetFirstPath().c_str(), m_pOwner->GetPathNumber(), m_pOwner->GetChannel(),
                        JttStreamKind(mediaType, m_pOwner->GetRequestFlag1()), m_pOwner->GetLastPath().c_str(),
                        host, GetHttpDateLine());
    {
        // Stored before the send, so GetLastRequest also shows a request that could not be sent.
        CAutoLock guard(&m_lockRequest);
        m_lastRequest = request;
    }
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return;  // the reply wait fails the attempt
    if (request.size() > buf->capacity) {
        VessickLog(2, "CSessRTP::OnConnSuc request of %d bytes does not fit the buffer",
                   static_cast<int>(request.size()));
        // The buffer has not been handed to SendData on this path, so it is given back here.
        WIRROCK_FreeNetIOBuffer(buf);
        return;
    }
    memcpy(buf->data, request.data(), request.size());
    buf->length = static_cast<uint16_t>(request.size());
    if (!SendData(buf)) return;
    // The pointer is kept in a local so that the check after OnMessage concerns the same owner
    // that was called, whatever m_pOwner holds by then.
    CIOBase* owner = m_pOwner;
    owner->OnMessage(0);
    if (OwnerLeft(owner)) return;
    MarkEstablished();
}

int CSessRTP::ReadAnswer(const char* data, int length, std::string* stream) {
    m_answer.append(data, static_cast<size_t>(length));
    if (m_answerState == kAnswerUnknown) {
        static const char kHttp[] = "HTTP/";
        // Only as many bytes as have arrived are compared: "HT" matches so far and waits for more,
        // while a first byte other than 'H' ends the search for an answer at once.
        const size_t n = std::min(m_answer.size(), sizeof kHttp - 1);
        if (m_answer.compare(0, n, kHttp, n) != 0) {
            // Packets with no answer in front: the magic search skips any text.
            stream->swap(m_answer);
            m_answerState = kAnswerDone;
            return 1;
        }
        if (n < sizeof kHttp - 1) return 0;
        m_answerState = kAnswerStatus;
    }
    if (m_answerState == kAnswerStatus) {
        const size_t eol = m_answer.find('\n');
        // The limit includes the newline: a line with '\n' at index 4095 passes and one at 4096
        // fails. Without a newline, 4096 bytes still wait and 4097 fail.
        if (eol == std::string::npos ? m_answer.size() > kStatusLineMax : eol + 1 > kStatusLineMax) {
            VessickLog(1, "CSessRTP::ProcRecvData answer status line longer than %d bytes",
                       static_cast<int>(kStatusLineMax));
            return -1;
        }
        if (eol == std::string::npos) return 0;
        const int status = StatusOfLine(m_answer.substr(0, eol));
        // The -1 of an unreadable status line is below 200 and is refused here too.
        if (status < 200 || status > 299) {
            VessickLog(1, "CSessRTP::ProcRecvData gateway answered status %d", status);
            return -1;
        }
        m_answerState = kAnswerHeaders;
    }
    // The search covers the status line as well, so its own newline can begin the blank line.
    // "HTTP/1.1 200 OK\r\n\r\n" ends at 19 with no header fields.
    const size_t end = EndOfHeaders(m_answer);
    if (end == std::string::npos ? m_answer.size() > kAnswerMax : end > kAnswerMax) {
        VessickLog(1, "CSessRTP::ProcRecvData answer header longer than %d bytes", static_cast<int>(kAnswerMax));
        return -1;
    }
    if (end == std::string::npos) return 0;
    const size_t headers = m_answer.find('\n') + 1;
    const char* why = nullptr;
    if (!m_body.SetHeaders(m_answer.substr(headers, end - headers), &why)) {
        VessickLog(1, "CSessRTP::ProcRecvData answer refused: %s", why);
        return -1;
    }
    stream->assign(m_answer, end, std::string::npos);
    // Swapping with a temporary releases the memory, which clear() need not do; the bytes behind
    // the header were copied out just before.
    std::string().swap(m_answer);
    m_answerState = kAnswerDone;
    return 1;
}

// Feed may call the lambda for several runs of body bytes; ProcRecvData calls this with the owner
// lock held, so the parser runs under it too.
bool CSessRTP::FeedBody(const char* data, size_t length) {
    const char* why = nullptr;
    const bool ok = m_body.Feed(
        data, length,
        [this](const char* run, size_t n) { InputData(reinterpret_cast<const uint8_t*>(run), static_cast<int>(n)); },
        &why);
    if (!ok) VessickLog(1, "CSessRTP::ProcRecvData answer body broken: %s", why);
    return ok;
}

void CSessRTP::ProcRecvData(const char* data, int length, int) {
    if (!data || length <= 0) return;
    {
        // Taken before the state is looked at: a receive racing the end of
        // OnConnSuc waits for the session to be established.
        CAutoLock lock(&m_lockOwner);
        if (!m_pOwner || IsAttemptOver() || !IsEstablished()) return;
        CountReceived(length);
        if (m_answerState == kAnswerDone) {
            if (FeedBody(data, static_cast<size_t>(length))) return;
        } else {
            std::string stream;
            const int r = ReadAnswer(data, length, &stream);
            if (r == 0) return;
            // The first body bytes often share a receive with the end of the header and are fed
            // here. A negative result or a failed feed leaves the block, so the owner lock is
            // released before the failure is reported.
            if (r > 0 && FeedBody(stream.data(), stream.size())) return;
        }
    }
    // A refused request or a broken body: the attempt fails and the task
    // connects again.
    ReportFailure(kMsgLinkFailed);
}
