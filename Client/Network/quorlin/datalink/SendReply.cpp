#include "datalink/SendReply.h"

#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/NetLog.h"
#include "net/links/LinkCommon.h"

namespace {
constexpr uint8_t kSendMain = 3;
constexpr uint16_t kSendReplySub = 8;
constexpr size_t kOffsetAt = 48;
}  // namespace

int ReadSendAnswer(const uint8_t* answer, size_t length, uint32_t* offset, int* retry) {
    *retry = 1;
    if (!answer || length < kSendAnswerSize || !CheckCmdHeader(answer, kSendMain, kSendReplySub))
        return kLinkErrNoServer;
    *retry = 0;
    const int status = GetCmdStatus(answer);
    if (status == 0) {
        *offset = ReadLE32(answer + kOffsetAt);
        return 0;
    }
    if (status == kSendErrBusy) *retry = 1;
    return status;
}

bool ReadSendReport(int type, const uint8_t* body, size_t length, int* msg, int* param, bool* finish) {
    *finish = false;
    if (type == kSendTypeResult) {
        if (!body || length < 4) {
            NetLog(NET_LOG_WARN, "CIDataSend: result frame of %d bytes dropped", static_cast<int>(length));
            return false;
        }
        const uint32_t result = ReadLE32(body);
        *msg = result == 0 ? SEND_MSG_DONE : SEND_MSG_FAILED;
        *param = static_cast<int>(result);
        *finish = true;
        return true;
    }
    if (type == kSendTypeProgress) {
        if (!body || length < 8) {
            NetLog(NET_LOG_WARN, "CIDataSend: progress frame of %d bytes dropped", static_cast<int>(length));
            return false;
        }
        const uint32_t total = ReadLE32(body);
        const uint32_t done = ReadLE32(body + 4);
        // No percentage of nothing.
        if (total == 0) return false;
        *msg = SEND_MSG_PROGRESS;
        const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
        // A server that reports more done than its total still gives an int.
        *param = percent >= 2147483647.0 ? 2147483647 : static_cast<int>(percent);
        return true;
    }
    return false;
}

