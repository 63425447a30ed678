// Login replies and the directory server's own datagrams as they come off
// the login socket: a reply taken matches the datagram's size and keeps its
// session text inside its field; a success stores that text as the session,
// a redirect names at most four candidates of the address size; every
// server packet that ends the session leaves the library logged out, and
// each datagram gives the host at most one message.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "login/DirLogin.h"
#include "net/CmdHeader.h"

struct FuzzAccess {
    static int Reply(CIDirLogin& l, const LoginReplyInfo& info, std::string* next, uint16_t* port) {
        return l.AnalyLoginReply(info, "127.0.0.1", 6605, sockaddr_in{}, next, port);
    }
    static void Datagram(CIDirLogin& l, const uint8_t* d, size_t n) { l.AnalyRecvData(d, n, sockaddr_in{}); }
    static void SetLogin(CIDirLogin& l) { l.m_bLogin = true; }
    static size_t Candidates(CIDirLogin& l) { return l.m_candidates.size(); }
};

namespace {
int g_messages = 0;
void OnMsg(int, void*) { ++g_messages; }

// Server packets after which no session is left.
bool EndsSession(uint16_t sub) {
    return sub == 6 || sub == 7 || sub == 11 || sub == 15 || sub == 17 || sub == 23;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoginReplyInfo info;
    if (ParseLoginReply(data, size, &info)) {
        if (size < kCmdHeaderSize || GetCmdTotalLength(data) != size) std::abort();
        if (info.extended != (size == kLoginReplyExtSize)) std::abort();
        if (strnlen(info.session, kLoginSessionField) >= kLoginSessionField) std::abort();
        if ((info.status == 0 || info.status == 8) && size < kLoginReplySize) std::abort();

        CIDirLogin login;
        std::string next;
        uint16_t port = 0;
        const int r = FuzzAccess::Reply(login, info, &next, &port);
        if (info.status == 0 && (r != 0 || login.GetSession() != info.session)) std::abort();
        if (info.status == 8 && (next.size() >= CIDirLogin::kAddrSize || FuzzAccess::Candidates(login) > 4))
            std::abort();
    }

    CIDirLogin login;
    login.RegLoginMsg(nullptr, OnMsg);
    FuzzAccess::SetLogin(login);
    g_messages = 0;
    FuzzAccess::Datagram(login, data, size);
    if (g_messages > 1) std::abort();
    const bool wellFormed = size >= kCmdHeaderSize && CheckCmdHeaderLength(data, static_cast<uint32_t>(size)) &&
                            GetCmdMain(data) == kLoginMain;
    if (!wellFormed && (g_messages != 0 || !login.IsLogin())) std::abort();
    if (wellFormed && EndsSession(GetCmdSub(data)) && login.IsLogin()) std::abort();
    return 0;
}
