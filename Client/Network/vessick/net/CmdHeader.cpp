/*
 * Builds the 48-byte command header in a caller's buffer and tests received ones by magic, mark,
 * command and length, byte by byte, so that neither alignment nor host byte order matters.
 */
#include "CmdHeader.h"

void WriteCmdHeader(uint8_t* h, uint8_t mainCmd, uint16_t subCmd, uint32_t totalLength, const char* session,
                    uint16_t sequence) {
    h[0] = kCmdMagic;
    h[1] = kCmdMark;
    WriteLE16(h + 2, sequence);
    h[4] = 0;
    h[5] = mainCmd;
    WriteLE16(h + 6, subCmd);
    WriteLE32(h + 8, totalLength);
    if (!session) {
        h[12] = 0;
        return;
    }
    size_t i = 0;
    for (; i < kCmdSessionSize && session[i]; ++i) h[12 + i] = static_cast<uint8_t>(session[i]);
    for (; i < kCmdSessionSize; ++i) h[12 + i] = 0;
    h[44] = 0;
}

void WriteCmdHeaderTcp(uint8_t* h, uint8_t mainCmd, uint16_t subCmd, uint32_t totalLength, const char* session,
                       uint16_t sequence) {
    WriteCmdHeader(h, mainCmd, subCmd, totalLength, session, sequence);
    // Bits outside both masks keep what the buffer held: 0x30 becomes 0x08, but 0xC1 becomes 0xC9.
    // Zero the buffer beforehand if they must be 0.
    h[46] = static_cast<uint8_t>((h[46] & ~kCmdFlagTcpClear) | kCmdFlagTcpRequest);
}

bool IsCmdHeader(const uint8_t* d) { return d && d[0] == kCmdMagic && d[1] == kCmdMark; }

bool CheckCmdHeader(const uint8_t* d, uint8_t mainCmd, uint16_t subCmd) {
    return IsCmdHeader(d) && d[5] == mainCmd && ReadLE16(d + 6) == subCmd;
}

bool CheckCmdHeaderLength(const uint8_t* d, uint32_t length) {
    return IsCmdHeader(d) && ReadLE32(d + 8) == length;
}
