// The file uploads and the device upgrade: send links (CIDataSend) whose
// request block each class fills with its kind and content. The file classes
// (CULFile and its subclasses) also supply the file's bytes, resume at the
// server's offset and keep the server's result (frame 18) and FTP
// information (frame 30); CULUpgradeDevice and CULDevUploadFile carry no
// data and take the result (19) and progress (20) frames.
//
// Threads: the host's thread opens, sets, starts and stops; ReadData,
// DoReconnect and OnRecvData run on the link's worker. The open file is
// guarded by the file lock, the result and FTP records by the result lock;
// no host callback runs under either, so a callback may stop the upload.
// The request block may be changed only while no worker is held (before a
// start, after a stop): the setters refuse otherwise.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "datalink/DataSend.h"
#include "upload/UploadPath.h"
#include "upload/UploadRecords.h"

enum UploadKind : uint32_t {
    UPLOAD_DEV_UPGRADE_FILE = 1,
    UPLOAD_UPGRADE_DEVICE = 2,
    UPLOAD_DEV_PARAM_FILE = 3,
    UPLOAD_DEV_UPLOAD_FILE = 5,
    UPLOAD_FILE_MD5 = 6,
    UPLOAD_FILE_MD5_EX = 7,
    UPLOAD_FILE_MD5_FTP = 8,
    UPLOAD_CHANGED_UPGRADE = 9,
};

// Sets the request block's device IDNO (at most 31 characters) and, for the
// upgrade links, the changed upgrade file (kind 9 and the host's 364 bytes).
void SetBlockIdno(uint8_t* block, const char* idno);
void SetBlockChangedUpgrade(uint8_t* block, const uint8_t* bytes);

class CULFile : public CIDataSend {
public:
    static constexpr const char* kHandleFamily = "file upload";
    static constexpr int kTypeUploadResult = 18;
    static constexpr int kTypeFtpInfo = 30;

    explicit CULFile(uint32_t kind);
    ~CULFile() override;

    // The path in its form and the file length (0 is kept as 1). A path
    // longer than its field keeps none: the start then fails.
    void SetPath(const char* path, uint32_t length);
    void SetPathW(const WCHAR* path, uint32_t length);
    // The wide form when one is given, else the narrow one.
    void SetEitherPath(const char* path, const WCHAR* widePath, uint32_t length);

    // 1 when a file is open already or the path does not open (no thread,
    // no message); else opens it, starts the link and 0.
    int StartUpload();
    // 1 when no file is open; else stops the link, closes the file, 0.
    int StopUpload();
    // 1 while a worker is held.
    int SetDevIDNO(const char* idno);

    // The server record's first word and the destination file name (255
    // characters at most and a zero); the destination file id; the FTP
    // fields, each cut to its field and terminated. Null outputs are skipped.
    void GetDestFileName(int* value, char* name);
    void GetDestFileID(int* id);
    void GetDestFileFtpInfo(char* address, int* port, char* user, char* password, char* path);

    uint32_t Length() const { return m_length; }
    bool IsFileOpen();

    int DoReconnect(int offset) override;
    int ReadData(void* buffer, int* length, int* tag, int* offset) override;
    void OnRecvData(int type, const char* body, int length) override;

protected:
    uint8_t* Block() { return RequestBlock(); }
    const CUploadPath& Path() const { return m_path; }

private:
    void CloseFile();

    CUploadPath m_path;
    std::mutex m_fileLock;
    int m_fd = -1;
    int64_t m_pos = 0;
    bool m_atEnd = false;
    std::mutex m_resultLock;
    UploadResult m_result{};
    FtpServerInfo m_ftp{};
    std::atomic<uint32_t> m_length{1};
};

// Kind 1: the package and its classification.
class CULDevUpgradeFile : public CULFile {
public:
    explicit CULDevUpgradeFile(const void* info);
    // 1 while a worker is held.
    int ChangeUpgradeFile(const uint8_t* bytes);
};

// Kind 3: a device parameter file; its size (0 when it does not open) in
// the block and as the length.
class CULDevParamFile : public CULFile {
public:
    CULDevParamFile(const char* path, const WCHAR* widePath);
};

// Kind 6: a file for the server with its name, size and MD5 text; when the
// file does not open nothing is set and the start fails.
class CULFile2SvrMD5 : public CULFile {
public:
    CULFile2SvrMD5(const char* path, const WCHAR* widePath, int value);
};

// Kind 7 (8 for the FTP upload): the host's FileInfoMD5Ex with the file's
// size and MD5 text filled in.
class CULFile2SvrMD5Ex : public CULFile {
public:
    explicit CULFile2SvrMD5Ex(uint32_t kind = UPLOAD_FILE_MD5_EX);
    // 1 while a worker is held; else 0.
    int SetFileInfoMD5Ex(const char* path, const WCHAR* widePath, const void* info);

private:
    uint8_t m_info[kFileInfoMD5ExSize] = {};
};

class CULFile2SvrMD5Ftp : public CULFile2SvrMD5Ex {
public:
    CULFile2SvrMD5Ftp() : CULFile2SvrMD5Ex(UPLOAD_FILE_MD5_FTP) {}
};

// The no-data links: the request says it all; the server answers with
// result and progress frames.
class CULUpgradeDevice : public CIDataSend {
public:
    static constexpr const char* kHandleFamily = "device upgrade";

    CULUpgradeDevice(const char* idno, const void* info, int value, const char* text);
    ~CULUpgradeDevice() override;
    int DoReconnect(int) override { return 0; }
    void OnRecvData(int type, const char* body, int length) override { HandleResultFrame(type, body, length); }
    // 1 while a worker is held.
    int ChangeUpgradeFile(const uint8_t* bytes);
};

class CULDevUploadFile : public CIDataSend {
public:
    static constexpr const char* kHandleFamily = "device upload file";

    CULDevUploadFile(const char* idno, int valueA, const char* name, int valueB, const char* text);
    ~CULDevUploadFile() override;
    int DoReconnect(int) override { return 0; }
    void OnRecvData(int type, const char* body, int length) override { HandleResultFrame(type, body, length); }
};

// Kind 9 on a device-upgrade link (package upload or upgrade request): 0,
// or 1 for another link or one whose worker is held.
int ChangeUpgradeFileOf(CIDataSend* link, const uint8_t* bytes);
