/*
 * Builds the bodies of commands that carry account, network flow, alarm, map and platform data.
 * Constructors copy the caller's data into the command, so the caller's buffers may go once they
 * return. SendMngCmd later calls BuildCmdData, which writes those copies at fixed offsets into the
 * packet and returns the body length, on which the choice between UDP and TCP depends. Template
 * members are defined here and instantiated explicitly for the combinations in use.
 */
#include "mngcmd/MngCmdServerTypes.h"

#include <cstring>
#include <string.h>

#include "base/ByteOrder.h"
#include "md5/MD5Digest.h"

namespace {
// Reads exactly size bytes, so the caller's block must be at least that long. A null source leaves
// the member at its initial value.
void CopyIn(void* to, const void* from, size_t size) {
    if (from) std::memcpy(to, from, size);
}

// Lowercase hex digest, left empty for an empty text.
void DigestOf(const char* text, char (&out)[33]) {
    if (text && *text) Md5Encrypt(text, out, sizeof out);
}

// Leaves the last byte untouched, so the target must already hold a zero there. With a size of 64,
// a text of 70 characters gives 63 copied ones and relies on byte 63 being zero.
void CopyText(char* to, size_t size, const char* from) {
    if (from) std::strncpy(to, from, size - 1);
}
}  // namespace

CIMngCmdChangeUsrPwd::CIMngCmdChangeUsrPwd(const char* oldPassword, const char* newPassword)
    : CIMngCmdCodes(MNGCMD_TYPE_CHANGE_USR_PWD, nullptr) {
    CopyText(m_szOld, sizeof m_szOld, oldPassword);
    CopyText(m_szNew, sizeof m_szNew, newPassword);
    // Taken from the caller's full text, not from the copy above, which may have been cut.
    DigestOf(oldPassword, m_szOldDigest);
    DigestOf(newPassword, m_szNewDigest);
    // One send only: ManageMngCmd does not repeat the command and reports kResultNoAnswer 21 s
    // later if no answer came.
    SetRetryBudget(1);
}

CIMngCmdChangeUsrPwd::~CIMngCmdChangeUsrPwd() {
    // explicit_bzero is used because a plain memset on an object about to die may be optimised
    // away.
    explicit_bzero(m_szOld, sizeof m_szOld);
    explicit_bzero(m_szNew, sizeof m_szNew);
    explicit_bzero(m_szOldDigest, sizeof m_szOldDigest);
    explicit_bzero(m_szNewDigest, sizeof m_szNewDigest);
}

// The body carries the two digests, not the plain texts: the old one in bytes 0 to 255, the new
// one from 256.
int CIMngCmdChangeUsrPwd::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, m_szOldDigest, 255);
    b.PutText(256, m_szNewDigest, 255);
    return b.Length();
}

CIMngCmdCheckCtrlUsr::CIMngCmdCheckCtrlUsr(const char* account, const char* password)
    : CIMngCmdCodes(MNGCMD_TYPE_CHECK_CTRL_USR, nullptr) {
    CopyText(m_szAccount, sizeof m_szAccount, account);
    DigestOf(password, m_szDigest);
}

CIMngCmdCheckCtrlUsr::~CIMngCmdCheckCtrlUsr() { explicit_bzero(m_szDigest, sizeof m_szDigest); }

// The account takes bytes 0 to 31 and the digest field starts at 32, so the text limits of 31 and
// 255 each leave room for a terminator.
int CIMngCmdCheckCtrlUsr::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, m_szAccount, 31);
    b.PutText(32, m_szDigest, 255);
    return b.Length();
}

CIMngCmdSetNetFlowParam::CIMngCmdSetNetFlowParam(const char* idno, const void* block)
    : CIMngCmdCodes(MNGCMD_TYPE_SET_NET_FLOW_PARAM, idno) {
    CopyIn(m_block, block, sizeof m_block);
}

// The IDNO fills a 32-byte field and the block follows directly, so changing the field's width
// would move the block.
int CIMngCmdSetNetFlowParam::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    b.PutBytes(32, m_block, sizeof m_block);
    return b.Length();
}

CIMngCmdAdjustNetFlowStatistics::CIMngCmdAdjustNetFlowStatistics(const char* idno, int value)
    : CIMngCmdCodes(MNGCMD_TYPE_ADJUST_NET_FLOW, idno), m_nValue(value) {}

int CIMngCmdAdjustNetFlowStatistics::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutText(0, GetDevIdno(), 31);
    // The cast keeps the bit pattern: -1 is sent as 0xFFFFFFFF.
    b.PutU32(32, static_cast<uint32_t>(m_nValue));
    return b.Length();
}

template <size_t Lead>
CIMngCmdListT<Lead>::CIMngCmdListT(int type, const int* values, int count)
    : CIMngCmd(type, nullptr), m_values(static_cast<size_t>(count < 0 ? 0 : count), 0) {
    // A negative count has become an empty list. A null pointer with a positive count leaves that
    // many zeros in the list.
    if (values && !m_values.empty()) std::memcpy(m_values.data(), values, m_values.size() * sizeof(int));
}

template <size_t Lead>
int CIMngCmdListT<Lead>::WriteList(uint8_t* buffer, const uint32_t (&lead)[Lead]) {
    // The entry points keep the count to kMaxCount; a longer list is cut.
    const size_t n = m_values.size() < static_cast<size_t>(kMaxCount) ? m_values.size() : kMaxCount;
    // With two lead values and three list values the body has 4 * (2 + 3) = 20 bytes, and the list
    // starts at offset 8.
    CMngCmdBody b(buffer, 4 * (Lead + n));
    for (size_t i = 0; i < Lead; ++i) b.PutU32(4 * i, lead[i]);
    for (size_t i = 0; i < n; ++i) b.PutU32(4 * (Lead + i), static_cast<uint32_t>(m_values[i]));
    return b.Length();
}
// The member definitions are visible only in this source file, so another Lead value needs its own
// line here or the program won't link.
template class CIMngCmdListT<1>;
template class CIMngCmdListT<2>;

CIMngCmdSetUsrAlarmShield::CIMngCmdSetUsrAlarmShield(const int* values, int count)
    : CIMngCmdListT(MNGCMD_TYPE_SET_USR_ALARM_SHIELD, values, count) {
    SetRetryBudget(1);
}

int CIMngCmdSetUsrAlarmShield::BuildCmdData(uint8_t* buffer) {
    // The lead value is the element count: the list {5, 9} is sent as 2, 5, 9, which makes 12
    // bytes.
    const uint32_t lead[1] = {static_cast<uint32_t>(m_values.size())};
    return WriteList(buffer, lead);
}

CIMngCmdSetUsrAiAlarmShield::CIMngCmdSetUsrAiAlarmShield(int kind, const int* values, int count)
    : CIMngCmdListT(MNGCMD_TYPE_SET_USR_AI_ALARM_SHIELD, values, count), m_nKind(kind) {}

int CIMngCmdSetUsrAiAlarmShield::BuildCmdData(uint8_t* buffer) {
    // The kind comes first and the count second; the values follow from offset 8.
    const uint32_t lead[2] = {static_cast<uint32_t>(m_nKind), static_cast<uint32_t>(m_values.size())};
    return WriteList(buffer, lead);
}

// Clamps the count to 0..kMaxIds before the list is made, so BuildCmdData can write the whole list
// without a check of its own.
CIMngCmdChangeUseStatus::CIMngCmdChangeUseStatus(const int* ids, int count, int value)
    : CIMngCmdCodes(MNGCMD_TYPE_CHANGE_USE_STATUS, nullptr),
      m_ids(static_cast<size_t>(count < 0 ? 0 : (count > kMaxIds ? kMaxIds : count)), 0),
      m_nValue(value) {
    if (ids && !m_ids.empty()) std::memcpy(m_ids.data(), ids, m_ids.size() * sizeof(int));
}

// No count is written, so the number of ids shows only in the body length: three ids give 4 + 12 =
// 16 bytes.
int CIMngCmdChangeUseStatus::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, 4 + 4 * m_ids.size());
    b.PutU32(0, static_cast<uint32_t>(m_nValue));
    for (size_t i = 0; i < m_ids.size(); ++i) b.PutU32(4 + 4 * i, static_cast<uint32_t>(m_ids[i]));
    return b.Length();
}

// Size is both the number of bytes read from the caller's record and the body length, so it must
// match the record's layout exactly.
template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type, size_t Size>
CIMngCmdRecordT<Main, Sub, RetSub, Type, Size>::CIMngCmdRecordT(const void* record)
    : CIMngCmdCodes<Main, Sub, RetSub>(Type, nullptr) {
    CopyIn(m_record, record, Size);
}

template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type, size_t Size>
int CIMngCmdRecordT<Main, Sub, RetSub, Type, Size>::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, Size);
    b.PutBytes(0, m_record, Size);
    return b.Length();
}
template class CIMngCmdRecordT<6, 19, 20, MNGCMD_TYPE_ADD_MAP_MARKER, 672>;
template class CIMngCmdRecordT<6, 29, 30, MNGCMD_TYPE_ADD_MAP_MARKER_INFO, 36>;
template class CIMngCmdRecordT<6, 34, 35, MNGCMD_TYPE_SET_USR_MAP_CONFIG, 144>;
template class CIMngCmdRecordT<6, 70, 71, MNGCMD_TYPE_DEV_HANDLE_ALARM, 464>;
template class CIMngCmdRecordT<7, 2, 3, MNGCMD_TYPE_ACK_809_PLATFORM, 596>;
template class CIMngCmdRecordT<7, 4, 5, MNGCMD_TYPE_JT809_BUSINESS, 580>;

template <uint16_t Sub, uint16_t RetSub, int Type, size_t Size>
void CIMngCmdMarkerT<Sub, RetSub, Type, Size>::AnalyRetData(const uint8_t* body, int length) {
    // Reads the value least significant byte first: 05 01 00 00 gives 261. A null or shorter
    // answer resets it to 0, so no earlier value remains.
    m_nKept = body && length >= 4 ? ReadLE32(body) : 0;
}
template class CIMngCmdMarkerT<19, 20, MNGCMD_TYPE_ADD_MAP_MARKER, 672>;
template class CIMngCmdMarkerT<29, 30, MNGCMD_TYPE_ADD_MAP_MARKER_INFO, 36>;

CIMngCmdDelMapMarker::CIMngCmdDelMapMarker(int id) : CIMngCmdCodes(MNGCMD_TYPE_DEL_MAP_MARKER, nullptr), m_nId(id) {}

int CIMngCmdDelMapMarker::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutU32(0, static_cast<uint32_t>(m_nId));
    return b.Length();
}

// A single send, as with the password change: an unanswered command fails without a repeat.
CIMngCmdSetUsrMapConfig::CIMngCmdSetUsrMapConfig(const void* record) : CIMngCmdRecordT(record) { SetRetryBudget(1); }

// The last two numbers are cut to 16 bits: 65537 becomes 1 and -1 becomes 65535.
CIMngCmdUserText::CIMngCmdUserText(int value, const char* text, int first, int second)
    : CIMngCmdCodes(MNGCMD_TYPE_USER_TEXT, nullptr),
      m_nValue(value),
      m_nFirst(static_cast<uint16_t>(first)),
      m_nSecond(static_cast<uint16_t>(second)) {
    CopyText(m_szText, sizeof m_szText, text);
}

// The text field covers bytes 4 to 259, which puts the two 16-bit values at 260 and 262 and ends
// the layout at 264.
int CIMngCmdUserText::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutU32(0, static_cast<uint32_t>(m_nValue));
    b.PutText(4, m_szText, 255);
    b.PutU16(260, m_nFirst);
    b.PutU16(262, m_nSecond);
    return b.Length();
}

CIMngCmdCreateAlarm::CIMngCmdCreateAlarm(const void* alarm, const void* extra)
    : CIMngCmdCodes(MNGCMD_TYPE_CREATE_ALARM, nullptr) {
    CopyIn(m_alarm, alarm, sizeof m_alarm);
    CopyIn(m_extra, extra, sizeof m_extra);
    // Must follow the copy, because it takes the IDNO from the command's own record; the base was
    // constructed without one.
    SetDevIdnoFromRecord(m_alarm);
}

int CIMngCmdCreateAlarm::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutBytes(0, m_alarm, sizeof m_alarm);
    // The extra block follows the alarm without a gap, so kAlarmSize must equal the size of
    // m_alarm.
    b.PutBytes(kAlarmSize, m_extra, sizeof m_extra);
    return b.Length();
}

CIMngCmdSetMediaRemarks::CIMngCmdSetMediaRemarks(const void* record, const char* remark)
    : CIMngCmdCodes(MNGCMD_TYPE_SET_MEDIA_REMARKS, nullptr) {
    CopyIn(m_record, record, sizeof m_record);
    CopyText(m_szRemark, sizeof m_szRemark, remark);
}

int CIMngCmdSetMediaRemarks::BuildCmdData(uint8_t* buffer) {
    CMngCmdBody b(buffer, kBodySize);
    b.PutBytes(0, m_record, sizeof m_record);
    // The remark starts right behind the record and is limited to 127 characters.
    b.PutText(kRecordSize, m_szRemark, 127);
    return b.Length();
}
