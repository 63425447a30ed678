/*
 * Builds the request bodies of device commands and keeps values from some of their answers.
 * Constructors copy the caller's data, because BuildCmdData runs later and can run once per
 * attempt. Most bodies start with the IDNO in a 32-byte field, followed by the type's own values
 * at fixed offsets. CMngCmdBody clears the body first, so gaps and skipped fields go out as
 * zeroes.
 */
#include "mngcmd/MngCmdDeviceTypes.h"

#include <cctype>
#include <cstring>
#include <string.h>

#include "md5/MD5Digest.h"
#include "base/ByteOrder.h"

namespace {
// A null source leaves the target at its initial content; otherwise size bytes must be readable.
void CopyIn(void* to, const void* from, size_t size) {
    if (from) std::memcpy(to, from, size);
}
}  // namespace

template <uint16_t Sub, uint16_t RetSub, int Type>
int CIMngCmdFourValuesT<Sub, RetSub, Type>::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, this->GetDevIdno(), 31);
    // The values land at 32, 36, 40 and 44, directly behind the IDNO field.
    for (int i = 0; i < 4; ++i) b.PutU32(32 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(m_values[i]));
    return b.Length();
}
// The template bodies are defined in this file, so a new combination needs its own line here or
// its users fail to link.
template class CIMngCmdFourValuesT<9, 10, MNGCMD_TYPE_PTZ>;
template class CIMngCmdFourValuesT<15, 16, MNGCMD_TYPE_GPS_INTERVAL>;

CIMngCmdCtrl::CIMngCmdCtrl(const char* idno, int value, const char* text, const char* password)
    : CIMngCmdCodes(MNGCMD_TYPE_CTRL, idno), m_nValue(value) {
    if (text) std::strncpy(m_szText, text, sizeof m_szText - 1);
    // A null or empty password leaves the digest text unset instead of hashing nothing. Md5Encrypt
    // writes lowercase digits, which are raised to uppercase; the cast to unsigned char is needed
    // because toupper is undefined for negative values other than EOF.
    if (password && *password && Md5Encrypt(password, m_szDigest, sizeof m_szDigest) == 0)
        for (char& c : m_szDigest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A plain memset on an object about to die could be optimised away.
CIMngCmdCtrl::~CIMngCmdCtrl() { explicit_bzero(m_szDigest, sizeof m_szDigest); }

int CIMngCmdCtrl::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutU32(32, static_cast<uint32_t>(m_nValue));
    // 255 characters and the zero fill 36 to 291, right up to the digest field at 292.
    b.PutText(36, m_szText, 255);
    b.PutText(292, m_szDigest, 255);
    return b.Length();
}

template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type, size_t KeepSize>
int CIMngCmdIdnoValueT<Main, Sub, RetSub, Type, KeepSize>::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, this->GetDevIdno(), 31);
    b.PutU32(32, static_cast<uint32_t>(m_nValue));
    return b.Length();
}
template class CIMngCmdIdnoValueT<2, 19, 20, MNGCMD_TYPE_READ_MOTION_PARAM, 44>;
template class CIMngCmdIdnoValueT<2, 48, 49, MNGCMD_TYPE_FREE_PRESET_GET, 0>;
// This and the next line share one command type and differ in their sub commands and kept size.
template class CIMngCmdIdnoValueT<2, 52, 53, MNGCMD_TYPE_GET_VIDEO_COLOR, 20>;
template class CIMngCmdIdnoValueT<2, 54, 55, MNGCMD_TYPE_GET_VIDEO_COLOR, 328>;

void CIMngCmdFreePresetGet::AnalyRetData(const uint8_t* body, int length) {
    // Only a body of exactly 36 bytes is accepted; with another length m_nPreset keeps its value.
    if (body && length == 36) m_nPreset = ReadLE32(body);
}

CIMngCmdSetMotionParam::CIMngCmdSetMotionParam(const char* idno, int value, const void* block)
    : CIMngCmdCodes(MNGCMD_TYPE_SET_MOTION_PARAM, idno), m_nValue(value) {
    CopyIn(m_block, block, sizeof m_block);
}

int CIMngCmdSetMotionParam::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutU32(32, static_cast<uint32_t>(m_nValue));
    b.PutBytes(36, m_block, sizeof m_block);
    return b.Length();
}

CIMngCmdSendDispatchCommand::CIMngCmdSendDispatchCommand(const char* idno, const void* record)
    : CIMngCmdCodes(MNGCMD_TYPE_SEND_DISPATCH, idno) {
    CopyIn(m_record, record, sizeof m_record);
}

int CIMngCmdSendDispatchCommand::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutBytes(32, m_record, sizeof m_record);
    return b.Length();
}

CIMngCmdTransparentData::CIMngCmdTransparentData(const char* idno, int value, const void* data, int length)
    : CIMngCmdCodes(MNGCMD_TYPE_TRANSPARENT_DATA, idno) {
    // Null data or a negative length counts as 0, and a longer one is cut to kMaxData. The data
    // field runs from 36 to 292, so kMaxData must stay within 256 or the count would overwrite
    // data.
    const int n = !data || length < 0 ? 0 : (length > kMaxData ? kMaxData : length);
    // The finished body is kept, so a later change of the IDNO would not reach it.
    CMngCmdBody b(m_body, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutU32(32, static_cast<uint32_t>(value));
    b.PutBytes(36, data, static_cast<size_t>(n));
    b.PutU32(292, static_cast<uint32_t>(n));
}

int CIMngCmdTransparentData::BuildCmdData(uint8_t* buffer) {
    std::memcpy(buffer, m_body, sizeof m_body);
    return kBodySize;
}

CIMngCmdSetVideoColor::CIMngCmdSetVideoColor(const char* idno, int value, const int colours[5])
    : CIMngCmdCodes(MNGCMD_TYPE_SET_VIDEO_COLOR, idno), m_nValue(value), m_colours{} {
    CopyIn(m_colours, colours, sizeof m_colours);
}

int CIMngCmdSetVideoColor::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutU32(32, static_cast<uint32_t>(m_nValue));
    // The five values take offsets 36 to 52, in the order of the array.
    for (int i = 0; i < 5; ++i) b.PutU32(36 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(m_colours[i]));
    return b.Length();
}

CIMngCmdSetDevFixGPS::CIMngCmdSetDevFixGPS(const void* record) : CIMngCmdCodes(MNGCMD_TYPE_SET_DEV_FIX_GPS, nullptr) {
    CopyIn(m_record, record, sizeof m_record);
    // Reads the member copy, not the caller's pointer, which may be null; the copy above must
    // therefore come first.
    SetDevIdnoFromRecord(m_record);
}

int CIMngCmdSetDevFixGPS::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    // The record already starts with the IDNO, so it is not written separately.
    b.PutBytes(0, m_record, sizeof m_record);
    return b.Length();
}

CIMngCmdSendFtpTaskCtrl::CIMngCmdSendFtpTaskCtrl(const char* idno, const void* record)
    : CIMngCmd(MNGCMD_TYPE_SEND_FTP_TASK_CTRL, idno) {
    CopyIn(m_record, record, sizeof m_record);
    // Decided from the first four bytes of the copied record, read as a little-endian number.
    m_bForm4 = ReadLE32(m_record) == 4;
}

int CIMngCmdSendFtpTaskCtrl::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    // Here the IDNO starts at 4: the first four bytes stay zero, and the field ends at 36, where
    // the record begins.
    b.PutText(4, GetDevIdno(), 31);
    b.PutBytes(36, m_record, sizeof m_record);
    return b.Length();
}

void CIMngCmdSendFtpTaskCtrl::AnalyRetData(const uint8_t* body, int length) {
    // Two bytes are enough and later ones are ignored; a shorter answer leaves m_nKept unchanged.
    if (body && length > 1) m_nKept = ReadLE16(body);
}

CImngCmdSendSbUpload::CImngCmdSendSbUpload(const char* idno, const char* first, const char* second)
    : CIMngCmdCodes(MNGCMD_TYPE_SEND_SB_UPLOAD, idno) {
    if (first) std::strncpy(m_szFirst, first, sizeof m_szFirst - 1);
    if (second) std::strncpy(m_szSecond, second, sizeof m_szSecond - 1);
}

int CImngCmdSendSbUpload::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    // Each text has 64 bytes with its zero, 32 to 95 and 96 to 159; longer texts are cut at 63
    // characters.
    b.PutText(32, m_szFirst, 63);
    b.PutText(96, m_szSecond, 63);
    return b.Length();
}
