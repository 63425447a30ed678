/*
 * Appends received media frames as records to a file that starts with a fixed header, and keeps an
 * in-memory index entry for each record. AddFrame lays out one record in the scratch buffer and
 * passes it to AddFrameInfo, which decides under the lock whether it is stored. Storing needs Open
 * first and then a video key frame. SetRecFileHdr can fill in the header at any time while the
 * file is open, since the header is rewritten in place. Reset starts the same file again, and
 * Close ends it.
 */
#include "playback/PlayBuffer.h"

#include <cstring>

#include "core/VessickLog.h"
#include "net/ByteOrder.h"

static uint64_t ReadStamp(const uint8_t* p) {
    return static_cast<uint64_t>(ReadLE32(p)) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}

static void WriteStamp(uint8_t* p, uint64_t v) {
    WriteLE32(p, static_cast<uint32_t>(v));
    WriteLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Index offsets are 32 bits wide, so this is the highest position at which a record may end.
static constexpr uint64_t kMaxFileOffset = 0xFFFFFFFFull;

CPlayBuffer::CPlayBuffer()
    : m_szPath{}, m_pFile(nullptr), m_bWaitKeyFrame(1), m_nPlayPos(0), m_header{}, m_lastVideoStamp(0) {}

CPlayBuffer::~CPlayBuffer() { Close(1); }

int CPlayBuffer::Open(const char* path) {
    // At most 259 characters pass, so the strcpy further down fits with its terminator.
    if (!path || !*path || std::strlen(path) >= kPathSize) return 0;
    CAutoLock lock(&m_lock);
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = std::fopen(path, "wb+");
    if (!m_pFile) {
        m_szPath[0] = 0;
        return 0;
    }
    std::strcpy(m_szPath, path);
    m_bWaitKeyFrame = 1;
    m_index.clear();
    m_nPlayPos = 0;
    m_lastVideoStamp = 0;
    WriteRecordHeaderLocked();
    return 1;
}

void CPlayBuffer::AddFrame(const uint8_t* frameHeader, uint32_t frameType, const uint8_t* data, uint32_t length) {
    if (!frameHeader || (length > 0 && !data)) return;
    size_t head;
    if (IsVideo(frameType))
        head = kVideoRecordHead;
    else if (frameType == kFrameAudio || frameType == kFrameUserData)
        head = kOtherRecordHead;
    else
        return;
    const size_t total = head + length;
    if (total > kMaxFileOffset) return;
    // The scratch buffer only grows and may still hold an earlier record. The head is cleared each
    // time, because bytes not set below would otherwise keep old values. A video frame of 1000
    // bytes makes a record of 32 + 1000 = 1032.
    if (m_scratch.size() < total) m_scratch.assign(total, 0);
    uint8_t* r = m_scratch.data();
    std::memset(r, 0, head);
    WriteLE32(r, frameType);
    WriteLE32(r + 4, length);
    const uint64_t stamp = ReadStamp(frameHeader + 8);
    // Video records carry the stamp at offset 16 and audio records at offset 8; user data gets
    // none.
    if (IsVideo(frameType))
        WriteStamp(r + 16, stamp);
    else if (frameType == kFrameAudio)
        WriteStamp(r + 8, stamp);
    if (length) std::memcpy(r + head, data, length);
    AddFrameInfo(frameHeader, frameType, r, static_cast<uint32_t>(total));
}

int CPlayBuffer::AddFrameInfo(const uint8_t* frameHeader, uint32_t frameType, const uint8_t* record,
                              uint32_t recordLength) {
    if (!frameHeader || !record) return 0;
    const uint64_t stamp = ReadStamp(frameHeader + 8);
    CAutoLock lock(&m_lock);
    if (IsVideo(frameType)) {
        if (stamp >= m_lastVideoStamp) {
            m_lastVideoStamp = stamp;
        } else {
            VessickLog(2, "CPlayBuffer[%08X]::AddFrameInfo Stamp Error ResetPlayBuffer",
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
        }
    }
    // While waiting, audio, user data and ordinary video frames are turned away too; the first key
    // frame ends the wait.
    if (m_bWaitKeyFrame) {
        if (frameType != kFrameVideoKey) return 0;
        m_bWaitKeyFrame = 0;
    }
    if (!m_pFile) return 0;
    if (std::fseek(m_pFile, 0, SEEK_END) != 0) return 0;
    // The current end of the file becomes the record's offset, so the first record after Open
    // lands at 456, right behind the header.
    const long at = std::ftell(m_pFile);
    if (at < 0 || static_cast<uint64_t>(at) + recordLength > kMaxFileOffset) return 0;
    std::fwrite(record, 1, recordLength, m_pFile);
    m_index.push_back(IndexEntry{stamp, frameType, static_cast<uint32_t>(at), recordLength, 0});
    return 1;
}

void CPlayBuffer::WriteRecordHeaderLocked() {
    if (!m_pFile) return;
    std::fseek(m_pFile, 0, SEEK_SET);
    std::fwrite(m_header, 1, sizeof m_header, m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
}

void CPlayBuffer::SetRecFileHdr(const uint8_t* info) {
    if (!info) return;
    CAutoLock lock(&m_lock);
    if (!m_pFile) return;
    // The fields stay in m_header, which lets Reset write the same header into the emptied file.
    WriteLE32(m_header + 180, ReadLE32(info + 36));  // audio codec
    WriteLE32(m_header + 184, ReadLE32(info + 52));  // device type
    WriteLE32(m_header + 188, ReadLE32(info + 40));
    WriteLE32(m_header + 192, ReadLE32(info + 44));
    WriteLE32(m_header + 196, ReadLE32(info + 48));
    m_header[272] = info[60];  // picture-size class
    WriteRecordHeaderLocked();
}

void CPlayBuffer::Reset() {
    CAutoLock lock(&m_lock);
    if (m_pFile) {
        std::fclose(m_pFile);
        // If reopening fails, m_pFile is null: the header write does nothing and later frames are
        // refused.
        m_pFile = std::fopen(m_szPath, "wb+");
        // The frames go behind the header, so it is written back at once.
        WriteRecordHeaderLocked();
    }
    m_bWaitKeyFrame = 1;
    m_index.clear();
    m_nPlayPos = 0;
    m_lastVideoStamp = 0;
}

int CPlayBuffer::Close(int deleteFile) {
    CAutoLock lock(&m_lock);
    if (!m_pFile) return 0;
    std::fclose(m_pFile);
    m_pFile = nullptr;
    if (deleteFile) std::remove(m_szPath);
    m_szPath[0] = 0;
    m_index.clear();
    m_nPlayPos = 0;
    return 1;
}

int CPlayBuffer::HasSpan(uint32_t minimumMs) {
    CAutoLock lock(&m_lock);
    const size_t n = m_index.size();
    if (n == 0 || m_nPlayPos >= n) return 0;
    const uint64_t first = m_index[m_nPlayPos].stamp;
    const uint64_t last = m_index[n - 1].stamp;
    if (last < first) return 0;
    // Stamps are in µs: 12,000,000 between first and last gives 12,000 ms, enough for a minimum of
    // 10,000.
    return (last - first) / 1000 >= minimumMs ? 1 : 0;
}

size_t CPlayBuffer::GetIndexCount() {
    CAutoLock lock(&m_lock);
    return m_index.size();
}

bool CPlayBuffer::GetIndexEntry(size_t i, IndexEntry* out) {
    CAutoLock lock(&m_lock);
    if (!out || i >= m_index.size()) return false;
    *out = m_index[i];
    return true;
}

bool CPlayBuffer::HasFile() {
    CAutoLock lock(&m_lock);
    return m_pFile != nullptr;
}

std::string CPlayBuffer::GetPath() {
    CAutoLock lock(&m_lock);
    return m_szPath;
}
