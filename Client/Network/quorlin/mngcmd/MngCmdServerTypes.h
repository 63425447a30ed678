// Command types of the user and the server: passwords, flow statistics,
// alarm shields, map markers and configuration, alarm handling, JT/T 809
// platform records, user texts, client alarms, use status and media
// remarks. Codes, bodies, what each keeps of the answer and its message
// values.
#pragma once
#include <cstdint>
#include <vector>

#include "mngcmd/MngCmd.h"

enum {
    MNGCMD_TYPE_CHANGE_USR_PWD = 6,
    MNGCMD_TYPE_CHECK_CTRL_USR = 8,
    MNGCMD_TYPE_READ_NET_FLOW = 11,
    MNGCMD_TYPE_SET_NET_FLOW_PARAM = 12,
    MNGCMD_TYPE_CLEAR_NET_FLOW = 13,
    MNGCMD_TYPE_ADJUST_NET_FLOW = 14,
    MNGCMD_TYPE_SET_USR_ALARM_SHIELD = 15,
    MNGCMD_TYPE_ADD_MAP_MARKER = 16,
    MNGCMD_TYPE_DEL_MAP_MARKER = 17,
    MNGCMD_TYPE_ADD_MAP_MARKER_INFO = 19,
    MNGCMD_TYPE_SET_USR_MAP_CONFIG = 20,
    MNGCMD_TYPE_DEV_HANDLE_ALARM = 31,
    MNGCMD_TYPE_ACK_809_PLATFORM = 32,
    MNGCMD_TYPE_JT809_BUSINESS = 33,
    MNGCMD_TYPE_USER_TEXT = 34,
    MNGCMD_TYPE_CREATE_ALARM = 36,
    MNGCMD_TYPE_CHANGE_USE_STATUS = 37,
    MNGCMD_TYPE_SET_MEDIA_REMARKS = 38,
    MNGCMD_TYPE_SET_USR_AI_ALARM_SHIELD = 40,
};

// 1, 9 -> 10: the digests of the old and the new password; sent once. The
// plain texts stay in the command (the message points at them) and are
// cleared when it goes.
class CIMngCmdChangeUsrPwd : public CIMngCmdCodes<1, 9, 10> {
public:
    static constexpr int kBodySize = 512;
    CIMngCmdChangeUsrPwd(const char* oldPassword, const char* newPassword);
    ~CIMngCmdChangeUsrPwd() override;
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_szOld); }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_szNew); }

private:
    char m_szOld[256] = {};
    char m_szNew[256] = {};
    char m_szOldDigest[33] = {};
    char m_szNewDigest[33] = {};
};

// 2, 17 -> 18: the account and the password's digest; the password is
// never kept.
class CIMngCmdCheckCtrlUsr : public CIMngCmdCodes<2, 17, 18> {
public:
    static constexpr int kBodySize = 288;
    CIMngCmdCheckCtrlUsr(const char* account, const char* password);
    ~CIMngCmdCheckCtrlUsr() override;
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_szAccount); }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_szDigest); }

private:
    char m_szAccount[32] = {};
    char m_szDigest[33] = {};
};

// A body of the IDNO alone (32 bytes).
template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type>
class CIMngCmdIdnoOnlyT : public CIMngCmdCodes<Main, Sub, RetSub> {
public:
    static constexpr int kBodySize = 32;
    explicit CIMngCmdIdnoOnlyT(const char* idno) : CIMngCmdCodes<Main, Sub, RetSub>(Type, idno) {}
    int BuildCmdData(uint8_t* buffer) override {
        CMngCmdBody b(buffer, kBodySize);
        b.PutText(0, this->GetDevIdno(), 31);
        return b.Length();
    }
};

// 6, 38 -> 39; keeps 108 bytes.
class CIMngCmdReadNetFlowStatistics : public CIMngCmdIdnoOnlyT<6, 38, 39, MNGCMD_TYPE_READ_NET_FLOW> {
public:
    using CIMngCmdIdnoOnlyT::CIMngCmdIdnoOnlyT;
    void AnalyRetData(const uint8_t* body, int length) override { KeepExact(body, length, m_kept, sizeof m_kept); }
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_kept); }

private:
    uint8_t m_kept[108] = {};
};

// 6, 27 -> 28. Message: IDNO.
class CIMngCmdClearNetFlowStatistics : public CIMngCmdIdnoOnlyT<6, 27, 28, MNGCMD_TYPE_CLEAR_NET_FLOW> {
public:
    using CIMngCmdIdnoOnlyT::CIMngCmdIdnoOnlyT;
};

// 6, 40 -> 41: the caller's 108-byte block behind the IDNO.
class CIMngCmdSetNetFlowParam : public CIMngCmdCodes<6, 40, 41> {
public:
    static constexpr int kBodySize = 140;
    CIMngCmdSetNetFlowParam(const char* idno, const void* block);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_block); }

private:
    uint8_t m_block[108] = {};
};

// 2, 29 -> 30: the value behind the IDNO. Message: the value.
class CIMngCmdAdjustNetFlowStatistics : public CIMngCmdCodes<2, 29, 30> {
public:
    static constexpr int kBodySize = 36;
    CIMngCmdAdjustNetFlowStatistics(const char* idno, int value);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return m_nValue; }

private:
    int m_nValue;
};

// A list of 32-bit values behind Lead leading 32-bit words (the last of
// them the count). The list must fit the packet buffer: MaxCount.
template <size_t Lead>
class CIMngCmdListT : public CIMngCmd {
public:
    static constexpr int kMaxCount = static_cast<int>((kMngCmdMaxBody - 4 * Lead) / 4);
    CIMngCmdListT(int type, const int* values, int count);
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_values.data()); }
    intptr_t GetMsgParam2() override { return static_cast<intptr_t>(m_values.size()); }

protected:
    int WriteList(uint8_t* buffer, const uint32_t (&lead)[Lead]);
    std::vector<int> m_values;
};

// 6, 1 -> 2: count, then the values; sent once.
class CIMngCmdSetUsrAlarmShield : public CIMngCmdListT<1> {
public:
    // count in 0 ... kMaxCount (the entry point refuses others).
    CIMngCmdSetUsrAlarmShield(const int* values, int count);
    int BuildCmdData(uint8_t* buffer) override;
    uint8_t GetMainCmd() override { return 6; }
    uint16_t GetSubCmd() override { return 1; }
    uint16_t GetRetSubCmd() override { return 2; }
};

// 6, 108 -> 109: the kind value, the count, then the values.
class CIMngCmdSetUsrAiAlarmShield : public CIMngCmdListT<2> {
public:
    CIMngCmdSetUsrAiAlarmShield(int kind, const int* values, int count);
    int BuildCmdData(uint8_t* buffer) override;
    uint8_t GetMainCmd() override { return 6; }
    uint16_t GetSubCmd() override { return 108; }
    uint16_t GetRetSubCmd() override { return 109; }
    intptr_t GetMsgParam3() override { return m_nKind; }

private:
    int m_nKind;
};

// 6, 104 -> 105: the value, then at most 100 ids.
class CIMngCmdChangeUseStatus : public CIMngCmdCodes<6, 104, 105> {
public:
    static constexpr int kMaxIds = 100;
    CIMngCmdChangeUseStatus(const int* ids, int count, int value);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_ids.data()); }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(&m_nValue); }

private:
    std::vector<int> m_ids;
    int m_nValue;
};

// The caller's record of Size bytes as the whole body (zeros for none).
template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type, size_t Size>
class CIMngCmdRecordT : public CIMngCmdCodes<Main, Sub, RetSub> {
public:
    static constexpr int kBodySize = static_cast<int>(Size);
    explicit CIMngCmdRecordT(const void* record);
    int BuildCmdData(uint8_t* buffer) override;

protected:
    uint8_t m_record[Size] = {};
};

// The two map-marker commands keep the answer's first 32-bit value, read
// only from a body of at least 4 bytes. Message: the record, the value.
template <uint16_t Sub, uint16_t RetSub, int Type, size_t Size>
class CIMngCmdMarkerT : public CIMngCmdRecordT<6, Sub, RetSub, Type, Size> {
public:
    using CIMngCmdRecordT<6, Sub, RetSub, Type, Size>::CIMngCmdRecordT;
    void AnalyRetData(const uint8_t* body, int length) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(this->m_record); }
    intptr_t GetMsgParam2() override { return static_cast<intptr_t>(m_nKept); }

private:
    uint32_t m_nKept = 0;
};

// 6, 19 -> 20: a 672-byte map marker.
class CIMngCmdAddMapMarker : public CIMngCmdMarkerT<19, 20, MNGCMD_TYPE_ADD_MAP_MARKER, 672> {
public:
    using CIMngCmdMarkerT::CIMngCmdMarkerT;
};

// 6, 29 -> 30: a 36-byte marker information record.
class CIMngCmdAddMapMarkerInfo : public CIMngCmdMarkerT<29, 30, MNGCMD_TYPE_ADD_MAP_MARKER_INFO, 36> {
public:
    using CIMngCmdMarkerT::CIMngCmdMarkerT;
};

// 6, 23 -> 24: the marker id and four zero bytes.
class CIMngCmdDelMapMarker : public CIMngCmdCodes<6, 23, 24> {
public:
    static constexpr int kBodySize = 8;
    explicit CIMngCmdDelMapMarker(int id);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return m_nId; }

private:
    int m_nId;
};

// 6, 34 -> 35: the 144-byte map configuration; sent once.
class CIMngCmdSetUsrMapConfig : public CIMngCmdRecordT<6, 34, 35, MNGCMD_TYPE_SET_USR_MAP_CONFIG, 144> {
public:
    explicit CIMngCmdSetUsrMapConfig(const void* record);
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_record); }
};

// Records sent as they are; the message carries the (empty) IDNO.
class CIMngCmdDevHandleAlarm : public CIMngCmdRecordT<6, 70, 71, MNGCMD_TYPE_DEV_HANDLE_ALARM, 464> {
public:
    using CIMngCmdRecordT::CIMngCmdRecordT;
};
class CIMngCmdAck809Platform : public CIMngCmdRecordT<7, 2, 3, MNGCMD_TYPE_ACK_809_PLATFORM, 596> {
public:
    using CIMngCmdRecordT::CIMngCmdRecordT;
};
class CIMngCmdJT809Business : public CIMngCmdRecordT<7, 4, 5, MNGCMD_TYPE_JT809_BUSINESS, 580> {
public:
    using CIMngCmdRecordT::CIMngCmdRecordT;
};

// 6, 94 -> 95: a value, a text and two 16-bit values.
class CIMngCmdUserText : public CIMngCmdCodes<6, 94, 95> {
public:
    static constexpr int kBodySize = 280;
    CIMngCmdUserText(int value, const char* text, int first, int second);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_szText); }

private:
    int m_nValue;
    char m_szText[256] = {};
    uint16_t m_nFirst, m_nSecond;
};

// 6, 98 -> 99: the 748-byte vehicle alarm (whose first 32 bytes give the
// IDNO) and a 464-byte record (zeros for none).
class CIMngCmdCreateAlarm : public CIMngCmdCodes<6, 98, 99> {
public:
    static constexpr int kBodySize = 1212;
    static constexpr size_t kAlarmSize = 748;
    static constexpr size_t kExtraSize = 464;
    CIMngCmdCreateAlarm(const void* alarm, const void* extra);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_alarm); }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(m_extra); }

private:
    uint8_t m_alarm[kAlarmSize] = {};
    uint8_t m_extra[kExtraSize] = {};
};

// 6, 106 -> 107: the 328-byte media record and a remark of 127 characters.
class CIMngCmdSetMediaRemarks : public CIMngCmdCodes<6, 106, 107> {
public:
    static constexpr int kBodySize = 456;
    static constexpr size_t kRecordSize = 328;
    CIMngCmdSetMediaRemarks(const void* record, const char* remark);
    int BuildCmdData(uint8_t* buffer) override;

private:
    uint8_t m_record[kRecordSize] = {};
    char m_szRemark[128] = {};
};
