// Command types addressed to a device: control, PTZ, GPS interval, motion
// and video parameters, transparent data, snapshots, fixed position, FTP
// tasks and uploads. Codes, bodies, what each keeps of the answer and its
// message values.
#pragma once
#include <cstdint>

#include "mngcmd/MngCmd.h"

enum {
    MNGCMD_TYPE_PTZ = 3,
    MNGCMD_TYPE_CTRL = 4,
    MNGCMD_TYPE_GPS_INTERVAL = 7,
    MNGCMD_TYPE_READ_MOTION_PARAM = 9,
    MNGCMD_TYPE_SET_MOTION_PARAM = 10,
    MNGCMD_TYPE_SEND_DISPATCH = 18,
    MNGCMD_TYPE_TRANSPARENT_DATA = 24,
    MNGCMD_TYPE_FREE_PRESET_GET = 26,
    MNGCMD_TYPE_SET_VIDEO_COLOR = 27,
    MNGCMD_TYPE_GET_VIDEO_COLOR = 28,  // also the latest snapshot
    MNGCMD_TYPE_SET_DEV_FIX_GPS = 29,
    MNGCMD_TYPE_SEND_FTP_TASK_CTRL = 35,
    MNGCMD_TYPE_SEND_SB_UPLOAD = 39,
};

// The IDNO and four values at 32, 36, 40 and 44.
template <uint16_t Sub, uint16_t RetSub, int Type>
class CIMngCmdFourValuesT : public CIMngCmdCodes<2, Sub, RetSub> {
public:
    static constexpr int kBodySize = 48;
    CIMngCmdFourValuesT(const char* idno, int v1, int v2, int v3, int v4)
        : CIMngCmdCodes<2, Sub, RetSub>(Type, idno), m_values{v1, v2, v3, v4} {}
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return m_values[0]; }
    intptr_t GetMsgParam3() override { return m_values[1]; }
    intptr_t GetMsgParam4() override { return m_values[2]; }

protected:
    int m_values[4];
};

// 2, 9 -> 10. Message: IDNO and the first three values.
class CIMngCmdPtz : public CIMngCmdFourValuesT<9, 10, MNGCMD_TYPE_PTZ> {
public:
    using CIMngCmdFourValuesT::CIMngCmdFourValuesT;
};

// 2, 15 -> 16. Message: IDNO and the four values.
class CIMngCmdGpsInterval : public CIMngCmdFourValuesT<15, 16, MNGCMD_TYPE_GPS_INTERVAL> {
public:
    using CIMngCmdFourValuesT::CIMngCmdFourValuesT;
    intptr_t GetMsgParam5() override { return m_values[3]; }
};

// 2, 7 -> 8: the value, a text and the password's digest in upper case
// (empty for an empty password). The password itself is never kept.
class CIMngCmdCtrl : public CIMngCmdCodes<2, 7, 8> {
public:
    static constexpr int kBodySize = 548;
    CIMngCmdCtrl(const char* idno, int value, const char* text, const char* password);
    ~CIMngCmdCtrl() override;
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return m_nValue; }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(m_szText); }
    intptr_t GetMsgParam4() override { return reinterpret_cast<intptr_t>(m_szDigest); }

private:
    int m_nValue;
    char m_szText[256] = {};
    char m_szDigest[33] = {};
};

// The IDNO and a value at 32 (36 bytes); keeps an answer of exactly
// KeepSize bytes (none for 0).
template <uint8_t Main, uint16_t Sub, uint16_t RetSub, int Type, size_t KeepSize>
class CIMngCmdIdnoValueT : public CIMngCmdCodes<Main, Sub, RetSub> {
public:
    static constexpr int kBodySize = 36;
    static constexpr size_t kKeepSize = KeepSize;
    CIMngCmdIdnoValueT(const char* idno, int value) : CIMngCmdCodes<Main, Sub, RetSub>(Type, idno), m_nValue(value) {}
    int BuildCmdData(uint8_t* buffer) override;
    void AnalyRetData(const uint8_t* body, int length) override {
        if (KeepSize) this->KeepExact(body, length, m_kept, KeepSize);
    }

protected:
    int m_nValue;
    uint8_t m_kept[KeepSize ? KeepSize : 1] = {};
};

// 2, 19 -> 20; keeps 44 bytes. Message: value, the kept bytes.
class CIMngCmdReadMotionParam : public CIMngCmdIdnoValueT<2, 19, 20, MNGCMD_TYPE_READ_MOTION_PARAM, 44> {
public:
    using CIMngCmdIdnoValueT::CIMngCmdIdnoValueT;
    intptr_t GetMsgParam1() override { return m_nValue; }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_kept); }
};

// 2, 48 -> 49; from an answer of exactly 36 bytes its first 32-bit value.
class CIMngCmdFreePresetGet : public CIMngCmdIdnoValueT<2, 48, 49, MNGCMD_TYPE_FREE_PRESET_GET, 0> {
public:
    using CIMngCmdIdnoValueT::CIMngCmdIdnoValueT;
    void AnalyRetData(const uint8_t* body, int length) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(&m_nPreset); }

private:
    uint32_t m_nPreset = 0;
};

// 2, 52 -> 53; keeps five 32-bit colour values (20 bytes).
class CIMngCmdGetVideoColor : public CIMngCmdIdnoValueT<2, 52, 53, MNGCMD_TYPE_GET_VIDEO_COLOR, 20> {
public:
    using CIMngCmdIdnoValueT::CIMngCmdIdnoValueT;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_kept); }
};

// 2, 54 -> 55; keeps 328 bytes. Of the video colour's type.
class CIMngCmdGetLastestSnapshot : public CIMngCmdIdnoValueT<2, 54, 55, MNGCMD_TYPE_GET_VIDEO_COLOR, 328> {
public:
    using CIMngCmdIdnoValueT::CIMngCmdIdnoValueT;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_kept); }
};

// 2, 21 -> 22: the value and the caller's 44-byte block.
class CIMngCmdSetMotionParam : public CIMngCmdCodes<2, 21, 22> {
public:
    static constexpr int kBodySize = 80;
    static constexpr size_t kBlockSize = 44;
    CIMngCmdSetMotionParam(const char* idno, int value, const void* block);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return m_nValue; }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_block); }

private:
    int m_nValue;
    uint8_t m_block[kBlockSize] = {};
};

// 2, 34 -> 35: the caller's 308-byte record behind the IDNO.
class CIMngCmdSendDispatchCommand : public CIMngCmdCodes<2, 34, 35> {
public:
    static constexpr int kBodySize = 340;
    static constexpr size_t kRecordSize = 308;
    CIMngCmdSendDispatchCommand(const char* idno, const void* record);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_record); }

private:
    uint8_t m_record[kRecordSize] = {};
};

// 2, 36 -> 37: at most 256 bytes of data and their length. Message: the
// body as sent.
class CIMngCmdTransparentData : public CIMngCmdCodes<2, 36, 37> {
public:
    static constexpr int kBodySize = 296;
    static constexpr int kMaxData = 256;
    // length at least 0 (the entry point refuses others).
    CIMngCmdTransparentData(const char* idno, int value, const void* data, int length);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_body); }

private:
    uint8_t m_body[kBodySize] = {};
};

// 2, 50 -> 51: the value and five colour values.
class CIMngCmdSetVideoColor : public CIMngCmdCodes<2, 50, 51> {
public:
    static constexpr int kBodySize = 56;
    CIMngCmdSetVideoColor(const char* idno, int value, const int colours[5]);
    int BuildCmdData(uint8_t* buffer) override;

private:
    int m_nValue;
    int m_colours[5];
};

// 2, 56 -> 57: the caller's 44-byte record, which starts with the IDNO.
class CIMngCmdSetDevFixGPS : public CIMngCmdCodes<2, 56, 57> {
public:
    static constexpr int kBodySize = 44;
    explicit CIMngCmdSetDevFixGPS(const void* record);
    int BuildCmdData(uint8_t* buffer) override;

private:
    uint8_t m_record[kBodySize] = {};
};

// 2, 85 -> 86, or 2, 114 -> 115 when the record's first 32-bit value is 4;
// from an answer longer than 1 byte its first 16-bit value.
class CIMngCmdSendFtpTaskCtrl : public CIMngCmd {
public:
    static constexpr int kBodySize = 480;
    static constexpr size_t kRecordSize = 444;
    CIMngCmdSendFtpTaskCtrl(const char* idno, const void* record);
    int BuildCmdData(uint8_t* buffer) override;
    uint16_t GetSubCmd() override { return m_bForm4 ? 114 : 85; }
    uint16_t GetRetSubCmd() override { return m_bForm4 ? 115 : 86; }
    void AnalyRetData(const uint8_t* body, int length) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_record); }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(&m_nKept); }

private:
    uint8_t m_record[kRecordSize] = {};
    bool m_bForm4;
    uint32_t m_nKept = 0;
};

// 2, 112 -> 113: two texts of 63 characters.
class CImngCmdSendSbUpload : public CIMngCmdCodes<2, 112, 113> {
public:
    static constexpr int kBodySize = 160;
    CImngCmdSendSbUpload(const char* idno, const char* first, const char* second);
    int BuildCmdData(uint8_t* buffer) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_szFirst); }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(m_szSecond); }

private:
    char m_szFirst[64] = {};
    char m_szSecond[64] = {};
};
