/*
 * Turns login-channel values into packets and a received reply back into a struct, keeping no
 * state between calls; callers own every buffer. The request and the header-only packet are
 * cleared before the shared header writer runs, while an answer starts as a copy of the packet it
 * answers. Parsing checks the header, then the total length, then the form the status needs, and
 * only then reads the fields.
 */
#include "login/LoginPacket.h"

#include <cstring>

#include "net/ByteOrder.h"
#include "net/CmdHeader.h"

namespace {
// At most size - 1 characters and a zero.
void PutText(uint8_t* field, size_t size, const char* text) {
    // A null text writes nothing, so the field keeps the zeroes of the caller's memset.
    if (!text) return;
    size_t i = 0;
    for (; i + 1 < size && text[i]; ++i) field[i] = static_cast<uint8_t>(text[i]);
    field[i] = 0;
}
}  // namespace

void BuildLoginRequest(uint8_t* out, const char* session, uint16_t sequence, const char* company, const char* user,
                       const char* password, uint32_t option, bool serverVersion2) {
    std::memset(out, 0, kLoginRequestSize);
    WriteCmdHeader(out, kLoginMain, kLoginSubRequest, kLoginRequestSize, session, sequence);
    PutText(out + kReqVersionAt, 64, kLoginVersionText);
    PutText(out + kReqCompanyAt, 32, company);
    PutText(out + kReqUserAt, 32, user);
    PutText(out + kReqPasswordAt, 256, password);
    WriteLE32(out + kReqOptionAt, option);
    WriteLE32(out + kReqVersion2At, serverVersion2 ? 1u : 0u);
    WriteLE32(out + kReqConstantAt, kLoginConstant);
}

bool IsLoginReplyHeader(const uint8_t* data, size_t length) {
    return data && length >= kCmdHeaderSize && CheckCmdHeader(data, kLoginMain, kLoginSubReply);
}

bool ParseLoginReply(const uint8_t* data, size_t length, LoginReplyInfo* out) {
    if (!IsLoginReplyHeader(data, length) || !out) return false;
    if (GetCmdTotalLength(data) != length) return false;
    // Filled locally, so out keeps its old content when a check below fails.
    LoginReplyInfo info;
    info.status = GetCmdStatus(data);
    const bool needsForm = info.status == 0 || info.status == 8;
    if (needsForm && length < kLoginReplySize) return false;
    if (length >= kLoginReplySize) {
        // Stops at 39 even when the field holds no zero, so the terminator lands at index 39 at
        // most.
        size_t n = 0;
        while (n + 1 < kLoginSessionField && data[kRepSessionAt + n]) ++n;
        std::memcpy(info.session, data + kRepSessionAt, n);
        info.session[n] = 0;
        info.server = ReadMediaServerRecord(data + kRepServerAt);
    }
    // Only the exact size counts as extended: a 400-byte reply is read as the 296-byte form.
    if (length == kLoginReplyExtSize) {
        info.extended = true;
        info.gateway = ReadMediaServerRecord(data + kRepGatewayAt);
        info.workMode = ReadLE32(data + kRepWorkModeAt);
        info.dispatch = ReadLE32(data + kRepDispatchAt);
        info.passwordState = data[kRepPwdStateAt];
    }
    *out = info;
    return true;
}

void BuildHeaderPacket(uint8_t* out, uint16_t sub, const char* session, uint16_t sequence) {
    std::memset(out, 0, kCmdHeaderSize);
    WriteCmdHeader(out, kLoginMain, sub, kCmdHeaderSize, session, sequence);
}

void BuildServerAnswer(const uint8_t* packet, uint16_t sub, uint8_t* out) {
    // The caller must pass at least kCmdHeaderSize readable bytes; no length is checked here.
    std::memcpy(out, packet, kCmdHeaderSize);
    WriteLE16(out + 6, sub);
    WriteLE32(out + 8, kCmdHeaderSize);
}
