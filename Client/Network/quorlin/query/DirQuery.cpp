/*
 * Runs queries against the server of the current login. A Start method builds the request body,
 * StartWith stores it and starts the worker, SendRequest connects and sends it, and OnRecvData
 * passes received frames on to the callbacks. m_runLock keeps starts and stops from outside
 * threads apart; calls made on the worker itself do not take it. The query classes differ in body,
 * frame kinds, whether a callback needs a user value, and whether a count goes out as a number or
 * an address.
 */
#include "query/DirQuery.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "login/DirLogin.h"
#include "net/CmdHeader.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"

CIDirRecvEx::CIDirRecvEx(uint32_t open1, uint32_t open2) : m_open1(open1), m_open2(open2) {}

CIDirRecvEx::~CIDirRecvEx() { Stop(); }

// These getters ask the login object at each call, so a later SendRequest uses the address, port
// and session valid by then.
std::string CIDirRecvEx::GetDirSvrAddr() { return GetDirLogin()->GetSvrAddr(); }
uint16_t CIDirRecvEx::GetDirSvrPort() { return GetDirLogin()->GetSvrPort(); }
std::string CIDirRecvEx::GetSession() { return GetDirLogin()->GetSession(); }
bool CIDirRecvEx::ServerIsV2() { return GetDirLogin()->GetSvrVersion() == 2; }

// Returns 1 only when the server answers with status 0. Until a valid answer header is in, a
// failure leaves retry at 1 and result at kLinkErrNoServer. After that retry is 0, so a refusal
// comes back with the server's own status.
int CIDirRecvEx::SendRequest(int* result, int* retry) {
    *retry = 1;
    *result = kLinkErrNoServer;
    const std::string addr = GetDirSvrAddr();
    SOCKET s = INVALID_SOCKET;
    if (ConnectTcpByName(&s, addr.c_str(), GetDirSvrPort(), GetSendTimeout()) != 0) return 0;
    SetLinkSocket(s);
    const uint16_t sub = RequestSub();
    std::vector<uint8_t> packet;
    try {
        packet.assign(kCmdHeaderSize + m_body.size(), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends like a failed connection, with retry still 1, and the
        // exception does not leave this method.
        return 0;
    }
    const std::string session = GetSession();
    // The size passed for the header counts the header itself as well as the body.
    WriteCmdHeader(packet.data(), kQueryMain, sub, static_cast<uint32_t>(packet.size()), session.c_str(), 0);
    if (!m_body.empty()) std::memcpy(packet.data() + kCmdHeaderSize, m_body.data(), m_body.size());
    const int n = static_cast<int>(packet.size());
    if (SendTimeout(s, packet.data(), n, GetSendTimeout()) != n) return 0;
    uint8_t answer[kCmdHeaderSize];
    // The answer must carry the request's sub code plus one: request 30 is accepted only with
    // answer 31.
    if (!LinkRecvExact(s, answer, sizeof answer, GetSecondTimeout()) ||
        !CheckCmdHeader(answer, kQueryMain, static_cast<uint16_t>(sub + 1)))
        return 0;
    *retry = 0;
    *result = GetCmdStatus(answer);
    return *result == 0 ? 1 : 0;
}

int CIDirRecvEx::StartWith(bool built, std::vector<uint8_t>& body, const std::function<void()>& commit) {
    // Turned away before the lock, because another thread may hold m_runLock in StopHeld while it
    // stops this very worker.
    if (OnWorkerThread()) return 1;
    std::lock_guard<std::mutex> g(m_runLock);
    // The body and the commit step change only when no thread is held, so a refused start leaves a
    // running query's request as it was. Both must be in place before the worker starts and reads
    // them.
    if (IsThreadHeld() || !built) return 1;
    m_body.swap(body);
    if (commit) commit();
    return CIDirRecv::Start() ? 0 : 1;
}

// Turns Stop's result round to match StartWith: 0 is success, 1 failure. StopLinkForm follows the
// same locking but returns Stop's own value.
int CIDirRecvEx::StopHeld() {
    if (OnWorkerThread()) return Stop() ? 0 : 1;
    std::lock_guard<std::mutex> g(m_runLock);
    return Stop() ? 0 : 1;
}

int CIDirRecvEx::StopLinkForm() {
    if (OnWorkerThread()) return Stop();
    std::lock_guard<std::mutex> g(m_runLock);
    return Stop();
}

// The kind is the second little-endian 32-bit word of the sub-header: bytes 14 00 00 00 (hex) at
// offset 4 give 20.
uint32_t CIDirRecvEx::KindOf(const char* subHeader) {
    return ReadLE32(reinterpret_cast<const uint8_t*>(subHeader) + 4);
}

void CIDirRecvEx::Data(const char* record, bool needUser) {
    if (HasData(needUser)) reinterpret_cast<FUNQueryDataCB>(m_pfnData)(record, m_dataUser);
}

// Only the callback is checked here; a null user value is passed on as it is.
void CIDirRecvEx::DataLong(const char* record, int length) {
    if (m_pfnData) reinterpret_cast<FUNQueryDataExCB>(m_pfnData)(record, length, m_dataUser);
}

// The callback's one value has two meanings. With byPointer it is the address of the body, which
// the callback must read itself; otherwise it is the number, so bytes 2C 01 00 00 (hex) arrive as
// 300. Frames under 4 bytes are dropped in both cases.
void CIDirRecvEx::Count(FUNQueryCountCB fn, void* user, bool needUser, bool byPointer, const char* body, int length) {
    if (length < 4) {
        NetLog(NET_LOG_WARN, "CIDirRecvEx: count frame of %d bytes dropped", length);
        return;
    }
    if (!fn || (needUser && !user)) return;
    const intptr_t value = byPointer ? reinterpret_cast<intptr_t>(body)
                                     : static_cast<intptr_t>(ReadLE32(reinterpret_cast<const uint8_t*>(body)));
    fn(value, user);
}

// The alarm query.

int CIDirAlarmQuery::Start(Variant v, const char* idnos, int devices, const void* filters, int filterCount,
                           QueryTimes t) {
    static const struct {
        uint16_t sub;
        size_t filterSize;
    } kVariants[] = {{3, 4}, {30, 8}, {32, 28}, {46, 28}};
    // v is used as an index unchecked, so the Variant values must stay 0 to 3 in the order of the
    // rows.
    const auto& row = kVariants[v];
    std::vector<uint8_t> body;
    const bool built = BuildAlarmBody(&body, idnos, devices, filters, filterCount, row.filterSize, t, Open1(), Open2());
    // The sub code is set in the commit step so that a refused start cannot change the one a
    // running query uses.
    return StartWith(built, body, [&] { m_sub = row.sub; });
}

int CIDirAlarmQuery::OnRecvData(const char* body, const char* payload, int length) {
    switch (KindOf(body)) {
    case 4:
    case 36:
        // A long callback takes the record with its length and replaces the plain one, which gets
        // no length and needs a user value.
        if (m_pfnLong) m_pfnLong(payload, length, m_longUser);
        else Data(payload, true);
        break;
    case 20:
        Count(true, true, payload, length);
        break;
    default:
        break;
    }
    return 1;
}

int CIDirUsrLog::Start(const uint32_t* ids, int count, QueryTimes t) {
    std::vector<uint8_t> body;
    return StartWith(BuildUsrLogBody(&body, ids, count, t, Open1(), Open2()), body);
}

int CIDirUsrLog::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    // Other kinds are ignored and still return 1.
    if (kind == 5) Data(payload, true);
    else if (kind == 21) Count(true, true, payload, length);
    return 1;
}

int CIDirCustomQuery::Start(const uint32_t* ids, int count, uint32_t value, const char* text, const char* type) {
    std::vector<uint8_t> body;
    return StartWith(BuildCustomBody(&body, ids, count, value, text, type), body);
}

int CIDirCustomQuery::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    // The record goes out with its length here, and the count as a number, neither needing a user
    // value.
    if (kind == 25) DataLong(payload, length);
    else if (kind == 24) Count(false, false, payload, length);
    return 1;
}

int CDirDloadTaskQuery::Start(const char* idnos, int devices, uint32_t value, const char* text, QueryTimes t) {
    std::vector<uint8_t> body;
    return StartWith(BuildDloadTaskBody(&body, idnos, devices, value, text, t, Open1(), Open2()), body);
}

int CDirDloadTaskQuery::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    if (kind == 27) Data(payload, true);
    else if (kind == 26) Count(true, false, payload, length);
    return 1;
}

int CDirCheckPostQuery::Start(uint32_t value, QueryTimes t) {
    std::vector<uint8_t> body;
    return StartWith(BuildCheckPostBody(&body, value, t, Open1(), Open2()), body);
}

int CDirCheckPostQuery::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    if (kind == 30) Data(payload, true);
    else if (kind == 29) Count(false, true, payload, length);
    return 1;
}

int CIDirFtpTaskQuery::Start(uint32_t value, const char* idnos, int devices, QueryTimes t) {
    std::vector<uint8_t> body;
    return StartWith(BuildFtpTaskBody(&body, value, idnos, devices, t, Open1(), Open2()), body);
}

int CIDirFtpTaskQuery::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    if (kind == 32) Data(payload, true);
    else if (kind == 31) Count(true, true, payload, length);
    return 1;
}

int CTransPortDataQuery::Start(const char* idnos, int devices, uint32_t value, QueryTimes t) {
    std::vector<uint8_t> body;
    return StartWith(BuildTransPortBody(&body, idnos, devices, value, t, Open1(), Open2()), body);
}

int CTransPortDataQuery::OnRecvData(const char* body, const char* payload, int length) {
    const uint32_t kind = KindOf(body);
    // Neither callback needs a user value in this query.
    if (kind == 18) Data(payload, false);
    else if (kind == 22) Count(false, true, payload, length);
    return 1;
}

// The track query.

int CIVehiTrack::Start(const char* idno, QueryTimes t, uint32_t a, uint32_t b, uint32_t c) {
    std::vector<uint8_t> body;
    const bool built = BuildTrackBody(&body, idno, t, a, b, c, m_vehicleId);
    // Only an accepted start clears the broken mark.
    return StartWith(built, body, [&] { m_broken = false; });
}

int CIVehiTrack::OnRecvData(const char* body, const char* payload, int length) {
    // A negative length must stop here, as the cast to size_t below would make it huge.
    if (m_broken || length < 0) return 1;
    // The parser gets this object as its receiver for OnState, OnPoint and OnCount. After one
    // frame it rejects, later ones are skipped until the next accepted start.
    if (!HandleTrackFrame(KindOf(body), reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(length),
                          this))
        m_broken = true;
    return 1;
}

int CIVehiTrack::IsFinished() { return !m_broken && IsEnded(); }

// More than a test: each call on a broken track also posts LINK_MSG_FAILED.
int CIVehiTrack::IsAborted() {
    if (!m_broken) return 0;
    PostMsg(LINK_MSG_FAILED, kLinkErrNoServer);
    return 1;
}

void CIVehiTrack::OnState(const uint8_t* record, size_t) { Data(reinterpret_cast<const char*>(record), false); }

void CIVehiTrack::OnPoint(const uint8_t* point) { Data(reinterpret_cast<const char*>(point), false); }

void CIVehiTrack::OnCount(uint32_t kind, const uint8_t* body) {
    const char* p = reinterpret_cast<const char*>(body);
    // The device count has its own callback and user value; other counts use the general one. The
    // fixed 4 passes Count's length check, and the value goes out by address.
    if (kind == kTrackKindDevCount) Count(m_pfnDevCount, m_devCountUser, false, true, p, 4);
    else Count(false, true, p, 4);
}

int CIVehiTrackInFence::Start(const uint32_t* ids, int count, QueryTimes t, uint32_t a, uint32_t b,
                              const char* text1, const char* text2, uint32_t c) {
    std::vector<uint8_t> body;
    // The builder takes c before the two texts, unlike this method's own parameter order.
    return StartWith(BuildTrackInFenceBody(&body, ids, count, t, a, b, c, text1, text2), body);
}

int CIVehiTrackInFence::OnRecvData(const char*, const char* payload, int) {
    // The kind is not looked at, so each frame goes to the data callback and none is reported as a
    // count.
    Data(payload, false);
    return 1;
}
