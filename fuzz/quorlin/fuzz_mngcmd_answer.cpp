// Arbitrary datagrams into a command manager that holds pending commands of
// every type: each input is a run of datagrams, each led by a 2-byte length
// and a mode byte (bit 0: carry a pending command's sequence, bit 1: a
// total length that matches, bit 2: a management round after it, bits 3-7:
// which of the last 32 commands).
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

// Every further type once per round; the records are zeros (null).
void SendTheOtherTypes() {
    void* u = &g_user;
    FUNCmdMsgCB f = &ReleaseAtOnce;
    static const int values[4] = {1, 2, 3, 4};
    QUORLIN_MCSendCtrl("d5", 1, "t", "pw");
    QUORLIN_MCSendPtz("d5", 1, 2, 3, 4, u, f);
    QUORLIN_MCSetGpsInterval("d5", 1, 2, 3, 4);
    QUORLIN_MCCheckCtrlUsr("op", "pw");
    QUORLIN_MCChangeUsrPwd("a", "b", u, f, nullptr);
    QUORLIN_MCReadMotionParam("d5", 1, u, f, nullptr);
    QUORLIN_MCSetMotionParam("d5", 1, nullptr, u, f, nullptr);
    QUORLIN_MCReadNetFlowStatistics("d5", u, f, nullptr);
    QUORLIN_MCSetNetFlowParam("d5", nullptr, u, f, nullptr);
    QUORLIN_MCClearNetFlowStatistics("d5", u, f, nullptr);
    QUORLIN_MCAdjustNetFlowStatistics("d5", 1, u, f, nullptr);
    QUORLIN_MCSetUsrAlarmShield(values, 4, u, f, nullptr);
    QUORLIN_MCSetUsrAiAlarmShield(1, values, 4, u, f, nullptr);
    QUORLIN_MCAddMapMarker(nullptr, u, f, nullptr);
    QUORLIN_MCAddMapMarkerInfo(nullptr, u, f, nullptr);
    QUORLIN_MCDelMapMarker(1, u, f, nullptr);
    QUORLIN_MCSendDispatchCommand("d5", nullptr, u, f, nullptr);
    QUORLIN_MCSetUsrMapConfig(nullptr, u, f, nullptr);
    QUORLIN_MCTransparentPortData("d5", 1, values, 16, u, f, nullptr);
    QUORLIN_MCGetVideoColor("d5", 1, u, f, nullptr);
    QUORLIN_MCSetVideoColor("d5", 1, 1, 2, 3, 4, 5, u, f, nullptr);
    QUORLIN_MCGetLastestSnapshot("d5", 1, u, f, nullptr);
    QUORLIN_MCFreePresetGet("d5", 1, u, f, nullptr);
    QUORLIN_MCSetDevFixGPS(nullptr, u, f, nullptr);
    QUORLIN_MCSetDevHandleAlarm(nullptr, u, f, nullptr);
    QUORLIN_MCAck809Platform(nullptr, u, f, nullptr);
    QUORLIN_MCJT809Business(nullptr, u, f, nullptr);
    QUORLIN_MCSendUserText(1, "t", 1, 2, u, f, nullptr);
    QUORLIN_MCSendFtpTaskCtrl("d5", 0, nullptr, u, f, nullptr);
    QUORLIN_MCCreateClientAlarm(nullptr, nullptr, u, f, nullptr);
    QUORLIN_MCSetMediaFileRemarks(nullptr, "r", u, f, nullptr);
    QUORLIN_MCChangeUseStatus(values, 4, 1, u, f, nullptr);
    QUORLIN_MCSendSbUpload("d5", "a", "b", u, f, nullptr);
}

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
        SendTheOtherTypes();
    }
    g_pending.clear();
    const uint16_t last = mgr->GetLastSequence();
    for (uint16_t i = 0; i < 32; ++i) g_pending.push_back(static_cast<uint16_t>(last - i));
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
            const uint16_t seq = g_pending[mode >> 3];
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
