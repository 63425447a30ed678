// Arbitrary datagrams into a command manager that holds pending commands of
// every type: each input is a run of datagrams, each led by a 2-byte length
// and a mode byte (bit 0: carry a pending command's sequence, bit 1: a
// total length that matches, bit 2: a management round after it).
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "login/DirLogin.h"
#include "mngcmd/MngCmdMgr.h"
#include "quorlin_api.h"

namespace {

void ReleaseAtOnce(const _tagMngCmdMsg* m, void*) {
    // The values point into the command: read them as a host would.
    volatile intptr_t sink = m->lParam1 ^ m->lParam2 ^ m->lParam3;
    (void)sink;
    QUORLIN_MCReleaseMsg(m);
}

int g_user;
std::vector<uint16_t> g_pending;

void Refill() {
    CIMngCmdMgr* mgr = GetMngCmdMgr();
    static bool once = false;
    if (!once) {
        // Answers never reach a TCP command's state by UDP; one is enough.
        QUORLIN_MCTransparentConfigEx("ex", 1, nullptr, nullptr, nullptr, nullptr);
        once = true;
    }
    while (mgr->CommandCount() < 8) {
        QUORLIN_MCSendSMS("d1", 7, "123", "sms");
        QUORLIN_MCSendTextMoreEx2("d2", "text", 1, 2, &g_user, &ReleaseAtOnce);
        QUORLIN_MCSendTextEx("d2", "text", nullptr, nullptr);
        QUORLIN_MCReadDevStatus("d3", &g_user, &ReleaseAtOnce);
        QUORLIN_MCTransparentConfig("d4", 3, nullptr, &g_user, &ReleaseAtOnce, nullptr);
    }
    g_pending.clear();
    const uint16_t last = mgr->GetLastSequence();
    for (uint16_t i = 0; i < 16; ++i) g_pending.push_back(static_cast<uint16_t>(last - i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QUORLIN_SetUserSvrInfo("127.0.0.1", 9);
    QUORLIN_MCRegMsgCB(&g_user, &ReleaseAtOnce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIMngCmdMgr* mgr = GetMngCmdMgr();
    Refill();
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    from.sin_port = htons(9);
    size_t pos = 0;
    while (pos + 3 <= size) {
        const size_t want = static_cast<size_t>(data[pos] | (data[pos + 1] << 8));
        const uint8_t mode = data[pos + 2];
        pos += 3;
        const size_t n = want < size - pos ? want : size - pos;
        std::vector<uint8_t> d(data + pos, data + pos + n);
        pos += n;
        if ((mode & 1) && d.size() >= 4) {
            const uint16_t seq = g_pending[mode >> 4];
            d[2] = static_cast<uint8_t>(seq);
            d[3] = static_cast<uint8_t>(seq >> 8);
        }
        if ((mode & 2) && d.size() >= 12) {
            const uint32_t total = static_cast<uint32_t>(d.size());
            std::memcpy(&d[8], &total, 4);
        }
        mgr->OnDatagram(d.data(), static_cast<int>(d.size()), from);
        if (mode & 4) mgr->ManageMngCmd();
    }
    mgr->ManageMngCmd();
    return 0;
}
