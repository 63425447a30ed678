// The command types: short messages, texts, the status read and the
// transparent configuration. Codes, bodies, what each keeps of the answer
// and its message values.
#pragma once
#include <cstdint>

#include "mngcmd/MngCmd.h"

enum {
    MNGCMD_TYPE_SMS = 1,
    MNGCMD_TYPE_TEXT = 2,
    MNGCMD_TYPE_READ_STATUS = 5,
    MNGCMD_TYPE_TRANSPARENT_CONFIG = 25,
};

// 2, 3 -> 4 (Ex: 2, 62 -> 4). The value goes into the message only.
class CIMngCmdSMS : public CIMngCmd {
public:
    static constexpr int kBodySize = 216;
    CIMngCmdSMS(const char* idno, int value, const char* phone, const char* text, bool ex);
    int BuildCmdData(uint8_t* buffer) override;
    uint16_t GetSubCmd() override { return m_bEx ? 62 : 3; }
    uint16_t GetRetSubCmd() override { return 4; }
    intptr_t GetMsgParam2() override { return m_nValue; }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(m_szPhone); }
    intptr_t GetMsgParam4() override { return reinterpret_cast<intptr_t>(m_szText); }

private:
    int m_nValue;
    bool m_bEx;
    char m_szPhone[32] = {};
    char m_szText[141] = {};
};

// 2, 5 -> 6; Ex 2, 64 -> 6; More (always with Ex) 2, 68 -> 69 with the
// longer body and two 16-bit values.
class CIMngCmdText : public CIMngCmd {
public:
    static constexpr int kBodySize = 288;
    static constexpr int kMoreBodySize = 1068;
    CIMngCmdText(const char* idno, const char* text, bool ex, bool more, uint16_t first, uint16_t second);
    int BuildCmdData(uint8_t* buffer) override;
    uint16_t GetSubCmd() override { return m_bMore ? 68 : (m_bEx ? 64 : 5); }
    uint16_t GetRetSubCmd() override { return m_bMore ? 69 : 6; }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_szText); }

private:
    bool m_bEx, m_bMore;
    uint16_t m_nFirst, m_nSecond;
    char m_szText[1024] = {};
};

// 2, 11 -> 12; keeps a 380-byte answer.
class CIMngCmdReadStatus : public CIMngCmdCodes<2, 11, 12> {
public:
    static constexpr int kBodySize = 32;
    static constexpr size_t kStatusSize = 380;
    explicit CIMngCmdReadStatus(const char* idno);
    int BuildCmdData(uint8_t* buffer) override;
    void AnalyRetData(const uint8_t* body, int length) override;
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(m_status); }

private:
    uint8_t m_status[kStatusSize] = {};
};

// The caller's configuration block sent behind the IDNO and a value; an
// answer of the block's own size is kept.
template <uint16_t Sub, uint16_t RetSub, size_t BlockSize>
class CIMngCmdTransparentConfigT : public CIMngCmdCodes<2, Sub, RetSub> {
public:
    static constexpr size_t kBlockSize = BlockSize;
    // IDNO, the value at 32, the block at 36, four zero bytes behind it.
    static constexpr int kBodySize = static_cast<int>(40 + BlockSize);
    static_assert(40 + BlockSize <= kMngCmdMaxBody, "body fits the packet buffer");
    CIMngCmdTransparentConfigT(const char* idno, int value, const void* block);
    int BuildCmdData(uint8_t* buffer) override;
    void AnalyRetData(const uint8_t* body, int length) override;
    intptr_t GetMsgParam1() override { return reinterpret_cast<intptr_t>(m_kept); }
    intptr_t GetMsgParam2() override { return reinterpret_cast<intptr_t>(this->GetDevIdno()); }
    intptr_t GetMsgParam3() override { return reinterpret_cast<intptr_t>(m_request); }

private:
    uint8_t m_request[4 + BlockSize] = {};  // the value, then the block
    uint8_t m_kept[BlockSize] = {};
};

// 2, 46 -> 47.
class CIMngCmdTransparentConfig : public CIMngCmdTransparentConfigT<46, 47, 1028> {
public:
    using CIMngCmdTransparentConfigT::CIMngCmdTransparentConfigT;
};

// 2, 83 -> 84; always by TCP.
class CIMngCmdTransparentConfigEx : public CIMngCmdTransparentConfigT<83, 84, 2052> {
public:
    CIMngCmdTransparentConfigEx(const char* idno, int value, const void* block);
};
