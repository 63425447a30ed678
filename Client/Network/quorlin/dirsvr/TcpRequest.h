// One "#" request to the directory server over TCP and its reply, which
// comes as one block or as 8-byte-header chunks, zipped or not.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dirsvr/ZipEntry.h"
#include "platform/socket.h"

constexpr size_t kTcpRecvBufferSize = 14600;
constexpr size_t kTcpChunkHeaderSize = 8;
constexpr size_t kTcpOutputGrowStep = 51200;
constexpr uint32_t kTcpConnectMs = 10000;
constexpr uint32_t kTcpByNameMs = 30000;

// Assembles one reply from the bytes as they arrive. The header is checked
// once its 48 bytes are in; every length is bounded before any allocation.
class CTcpReplyAssembler {
public:
    enum { kNeedMore = 0, kDone = 1, kFailed = -1 };

    CTcpReplyAssembler(uint8_t mainCmd, uint16_t replySub, size_t maxBytes = kMaxDirReplyBytes);
    virtual ~CTcpReplyAssembler();
    CTcpReplyAssembler(const CTcpReplyAssembler&) = delete;
    CTcpReplyAssembler& operator=(const CTcpReplyAssembler&) = delete;

    // Takes all the bytes; the state after them. Bytes after the end of the
    // reply are ignored; after a failure nothing more is taken.
    int Feed(const uint8_t* data, size_t length);
    int State() const { return m_state; }
    bool HeaderAccepted() const { return m_headerOk; }
    uint8_t Status() const { return m_status; }
    bool IsZipped() const { return m_zipped; }
    bool IsChunked() const { return m_chunked; }
    // Once done: the reply data (malloc'd, never null, freed by the caller
    // with free()) and its length; the assembler lets go of it.
    uint8_t* TakeOutput(size_t* length);

private:
    int Fail(const char* why);
    bool AcceptHeader();
    bool FinishChunk();

    uint8_t m_main;
    uint16_t m_sub;
    size_t m_max;
    int m_state;
    bool m_headerOk, m_zipped, m_chunked, m_inChunk;
    uint8_t m_status;
    uint8_t m_head[48];
    size_t m_headFill;
    uint8_t m_chunkHead[kTcpChunkHeaderSize];
    size_t m_chunkHeadFill;
    uint8_t* m_chunk;       // current chunk (or the one block)
    size_t m_chunkCap, m_chunkLen, m_chunkFill;
    uint8_t* m_out;         // output; may be the block buffer itself
    size_t m_outCap, m_outLen;
    unsigned m_expected, m_completed;
};

// Checks a complete 48-byte reply header: the expected main and reply sub
// command and a total length of at least 48. Hands out the status byte, the
// body form and, for a one-block reply, the block length.
bool CheckTcpReplyHeader(const uint8_t* header, uint8_t mainCmd, uint16_t replySub, uint8_t* status, bool* zipped,
                         bool* chunked, uint32_t* blockLength);

bool TcpSendRequest(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                    const void* body, int bodyLength, uint32_t ms);
// 0 with *reply (malloc'd, freed by the caller with free()) and
// *replyLength; 1 with no data and length 0 on any failure. *status is the
// reply's status byte whenever its header was accepted.
int TcpRequest(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence, const void* body,
               int bodyLength, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength, uint32_t sendMs,
               uint32_t recvMs);
// The receiving half of TcpRequest, once the request went out.
int TcpRecvReply(SOCKET s, uint8_t mainCmd, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength,
                 uint32_t recvMs);
// Connects (10000 ms), TcpRequest with sequence 0 and 30000 ms each way,
// closes.
int TcpRequestByName(const char* session, uint8_t mainCmd, uint16_t subCmd, const void* body, int bodyLength,
                     uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength, const char* address,
                     uint16_t port);
// A UDP exchange on a socket of its own.
int UdpRequestByName(const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence, const void* body,
                     int bodyLength, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength,
                     const char* address, uint16_t port);

int SendRaw(SOCKET s, const void* data, int length);
int RecvFromRaw(SOCKET s, void* buffer, int size, sockaddr_in* from);
int SendToByName(SOCKET s, const void* data, int length, const char* name, uint16_t port, uint32_t ms);
// 0 when the last socket error was a connection reset (Linux reports no
// such errors on an unconnected UDP socket, so there is nothing to switch
// off); else 1.
int DisableUdpConnReset(SOCKET s);
// Replaces every from in the zero-terminated text by to, in place.
void ReplaceChar(char* text, char from, char to);
