/*
 * Fills the request bodies of the short message, text, status and transparent configuration
 * commands and keeps the status and configuration answers. The constructors copy the caller's
 * texts and blocks into zeroed members, so BuildCmdData can write them at fixed offsets later
 * without the caller's memory. AnalyRetData hands the answer to KeepExact, and the message getters
 * point into the same members.
 */
#include "mngcmd/MngCmdTypes.h"

#include <cstring>

#include "net/ByteOrder.h"

CIMngCmdSMS::CIMngCmdSMS(const char* idno, int value, const char* phone, const char* text, bool ex)
    : CIMngCmd(MNGCMD_TYPE_SMS, idno), m_nValue(value), m_bEx(ex) {
    // Copying one byte less than the array leaves its zeroed last byte as the terminator: at most
    // 31 characters here and 140 for the text.
    if (phone) std::strncpy(m_szPhone, phone, sizeof m_szPhone - 1);
    if (text) std::strncpy(m_szText, text, sizeof m_szText - 1);
}

int CIMngCmdSMS::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(4, GetDevIdno(), 31);
    b.PutText(36, m_szPhone, 31);
    b.PutText(68, m_szText, 140);
    return b.Length();
}

CIMngCmdText::CIMngCmdText(const char* idno, const char* text, bool ex, bool more, uint16_t first, uint16_t second)
    : CIMngCmd(MNGCMD_TYPE_TEXT, idno), m_bEx(ex || more), m_bMore(more), m_nFirst(first), m_nSecond(second) {
    if (text) std::strncpy(m_szText, text, sizeof m_szText - 1);
}

int CIMngCmdText::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, m_bMore ? kMoreBodySize : kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    // The short form sends at most 255 characters (32 + 256 = 288 bytes), though m_szText holds up
    // to 1023 and the message points at all of them.
    if (!m_bMore) {
        b.PutText(32, m_szText, 255);
        return b.Length();
    }
    b.PutText(32, m_szText, 1023);
    // The text field ends at 32 + 1024 = 1056, so four bytes lie between it and these values.
    b.PutU16(1060, m_nFirst);
    b.PutU16(1062, m_nSecond);
    b.PutBytes(1064, "\x01", 1);  // the Ex flag
    return b.Length();
}

CIMngCmdReadStatus::CIMngCmdReadStatus(const char* idno) : CIMngCmdCodes(MNGCMD_TYPE_READ_STATUS, idno) {}

int CIMngCmdReadStatus::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    return b.Length();
}

void CIMngCmdReadStatus::AnalyRetData(const uint8_t* body, int length) {
    KeepExact(body, length, m_status, sizeof m_status);
}

template <uint16_t Sub, uint16_t RetSub, size_t BlockSize>
CIMngCmdTransparentConfigT<Sub, RetSub, BlockSize>::CIMngCmdTransparentConfigT(const char* idno, int value,
                                                                              const void* block)
    : CIMngCmdCodes<2, Sub, RetSub>(MNGCMD_TYPE_TRANSPARENT_CONFIG, idno) {
    WriteLE32(m_request, static_cast<uint32_t>(value));
    // Reads BlockSize bytes whatever the caller has, so the block must be that long; a null one
    // leaves zeros behind the value.
    if (block) std::memcpy(m_request + 4, block, BlockSize);
}

template <uint16_t Sub, uint16_t RetSub, size_t BlockSize>
int CIMngCmdTransparentConfigT<Sub, RetSub, BlockSize>::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, this->GetDevIdno(), 31);
    b.PutBytes(32, m_request, sizeof m_request);
    return b.Length();
}

template <uint16_t Sub, uint16_t RetSub, size_t BlockSize>
void CIMngCmdTransparentConfigT<Sub, RetSub, BlockSize>::AnalyRetData(const uint8_t* body, int length) {
    this->KeepExact(body, length, m_kept, sizeof m_kept);
}

// The member bodies are in this .cpp, so other sources link against these instantiations; a new
// size needs its own line here.
template class CIMngCmdTransparentConfigT<46, 47, 1028>;
template class CIMngCmdTransparentConfigT<83, 84, 2052>;

CIMngCmdTransparentConfigEx::CIMngCmdTransparentConfigEx(const char* idno, int value, const void* block)
    : CIMngCmdTransparentConfigT(idno, value, block) {
    SetTcpCmd();
}
