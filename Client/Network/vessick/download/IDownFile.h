// CIDownFile: downloads one recorded file, named by a search's _tagGPSFile,
// from the storage server into a local file over the data link. An existing
// local file is continued: the request asks for the bytes from its size on.
//
// The file is written in place at each piece's position (opened for
// writing, created when missing, never truncated), so a piece sent again
// after a resend overwrites its own bytes and the file stays a true copy. A
// piece before the offset base, or one that would leave a zero gap larger
// than kMaxGapBytes past the end, writes nothing and counts as a failed
// write: (1, 102), and neither progress nor the completion follow.
//
// Threads: host threads start, stop and close; between start and stop only
// the link's worker touches the file (stop joins the worker first).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/HandleObject.h"
#include "core/RealServer.h"
#include "net/links/IDataRecv.h"
#include "vessick_api.h"

class CIDownFile : public CSharedCloseObject, public CIDataRecv {
public:
    static constexpr uint32_t kRequestKind = 3;
    static constexpr size_t kFrameBufferSize = 102400;
    static constexpr int64_t kMaxGapBytes = 64ll * 1024 * 1024;
    static constexpr uint32_t kProgressMs = 1000;
    static constexpr int kWriteFailedCode = 102;
    static constexpr int kProgressKind = 4;

    explicit CIDownFile(int value);
    ~CIDownFile() override;

    int SetRealServer(const char* address, int port);
    int SetMsgCB(void* user, FUNLinkMsgCB fn) { return SetMsgCallBack(user, fn); }
    // 0 when started; 1 while running or when the local file does not open
    // (nothing is sent then). The path is the file system's UTF-8 bytes.
    int StartDownFile(const _tagGPSFile& file, const std::string& path);
    // The same with a UTF-16 path, converted to UTF-8.
    int StartDownFileW(const _tagGPSFile& file, const WCHAR* path);
    // Stops the link, closes the file and deletes it when it is an empty
    // regular file; 0.
    int StopDownFile();

    std::string GetDirSvrAddr() override { return m_server.Addr(); }
    uint16_t GetDirSvrPort() override { return m_server.Port(); }
    std::string GetSession() override { return m_server.Session(); }
    void OnReconnect() override;
    void OnRecvData(const char* subHeader, const char* payload, int payloadLength) override;
    bool AcceptEnd() override { return !m_bWriteFailed; }

    // The request block as it will be sent (tests).
    const uint8_t* Block() { return RequestBlock(); }
    int OpenValue() const { return m_nValue; }

private:
    void CloseFile();
    void WritePiece(int64_t remote, const char* data, size_t length);
    void Fail(const char* why);

    CRealServer m_server;
    int m_fd;
    std::string m_path;
    uint32_t m_nOffsetBase;
    int m_bWriteToFile;
    bool m_bProgressSent;
    DWORD m_lastProgress;
    int m_nValue;  // kept with the download; nothing reads it
    int64_t m_fileSize;  // worker only while the link runs
    std::atomic<bool> m_bWriteFailed;
};

// Fills the 624-byte request block behind the kind and IDNO from the record
// (bytes 36 on; the caller zeroed them) with the resume offset at 356.
void WriteDownFileBlock(uint8_t* block, const _tagGPSFile& file, uint32_t resume);
constexpr size_t kDownFileResumeAt = 356;
