// CPlayBuffer: the playback buffer a playback task owns. An append-only file
// of received media frames behind a 456-byte record header at offset 0, and
// an in-memory index of the frames written (stamp, type, offset, length).
// Nothing in the library gives it a file, so there it refuses every frame;
// Open exists for the tests.
//
// Threads: the network pool's thread calls AddFrame (its record assembly in
// the scratch buffer runs outside the lock and only ever on that thread);
// the thread pool's thread asks HasSpan; host threads Reset and Close. Every
// operation but the assembly runs under the buffer's own lock, which is
// never held across a call out of the buffer.
//
// Failures: a frame before the first key frame after a reset, without a
// file, of an unknown type, or one that would carry the file past the 4 GiB
// the index offsets can name, is refused and leaves no trace. Write errors
// are not checked (the index entry follows each write). A video stamp below
// the last one is logged and the frame kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/MutexLock.h"

class CPlayBuffer {
public:
    static constexpr size_t kPathSize = 260;
    static constexpr size_t kRecordHeaderSize = 456;
    static constexpr size_t kVideoRecordHead = 32;
    static constexpr size_t kOtherRecordHead = 16;
    static constexpr size_t kFrameHeaderSize = 16;  // u32 type, u32 data length, u64 stamp
    static constexpr size_t kRecordInfoSize = 120;

    static constexpr uint32_t kFrameVideoKey = 0x63643000;
    static constexpr uint32_t kFrameVideo = 0x63643100;
    static constexpr uint32_t kFrameAudio = 0x63643230;
    static constexpr uint32_t kFrameUserData = 0x63643939;

    // 24 bytes, in memory only.
    struct IndexEntry {
        uint64_t stamp;  // µs; also for user data, whose record carries none
        uint32_t frameType;
        uint32_t offset;  // of the record in the file
        uint32_t length;  // record header and data
        uint32_t zero;
    };
    static_assert(sizeof(IndexEntry) == 24, "IndexEntry is 24 bytes");

    CPlayBuffer();
    // Closes and deletes the file.
    virtual ~CPlayBuffer();
    CPlayBuffer(const CPlayBuffer&) = delete;
    CPlayBuffer& operator=(const CPlayBuffer&) = delete;

    // For the tests: creates the file empty ("wb+") with the record header at
    // offset 0 and waits for a key frame. 1 on success; 0 for a bad path.
    int Open(const char* path);

    // frameHeader: the 16 bytes of the frame header that begin with the sub
    // type. Assembles the record and hands it to AddFrameInfo; unknown types
    // are ignored. Network thread only.
    void AddFrame(const uint8_t* frameHeader, uint32_t frameType, const uint8_t* data, uint32_t length);
    // The checks and the append; 1 when written, 0 when refused.
    int AddFrameInfo(const uint8_t* frameHeader, uint32_t frameType, const uint8_t* record, uint32_t recordLength);
    // info: the 120-byte record information; its six fields go into the
    // record header, which is written at offset 0 (only with a file).
    void SetRecFileHdr(const uint8_t* info);
    // Truncates an open file (the record header is written back), waits for
    // the next key frame, empties the index.
    void Reset();
    // 0 without a file; otherwise closes it, deletes it when asked, forgets
    // path and index, and returns 1.
    int Close(int deleteFile);
    // 1 when the frames from the play position to the last entry span at
    // least minimumMs; a last stamp below the first is no span.
    int HasSpan(uint32_t minimumMs);

    // Read-back for tests and the playback task.
    size_t GetIndexCount();
    bool GetIndexEntry(size_t i, IndexEntry* out);
    bool HasFile();
    std::string GetPath();

private:
    static bool IsVideo(uint32_t type) { return type == kFrameVideoKey || type == kFrameVideo; }
    void WriteRecordHeaderLocked();

    char m_szPath[kPathSize];
    std::FILE* m_pFile;
    int m_bWaitKeyFrame;
    CMutexLock m_lock;
    std::vector<IndexEntry> m_index;
    size_t m_nPlayPos;
    std::vector<uint8_t> m_scratch;
    uint8_t m_header[kRecordHeaderSize];
    uint64_t m_lastVideoStamp;
};
