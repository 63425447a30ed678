/*
 * Common part of the tasks that talk to the storage server. One block, built by WriteBlock, serves
 * both the address request and the stream request, so the two describe the same device and media
 * type.
 */
#include "StorageTask.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "StreamDescriptor.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"

CIOStorageTask::CIOStorageTask(uint32_t mediaType, bool reconnect) {
    m_nServerKind = 2;
    m_nMediaType = mediaType;
    m_nStreamSub = 5;
    SetReconnect(reconnect ? 1 : 0);
}

// Needs kRequestSize writable bytes. The id takes at most 31 bytes from offset 4, so the zeroed
// byte at offset 35 still ends it; WriteRequestFields runs last, over the filled block.
void CIOStorageTask::WriteBlock(uint8_t* block) {
    memset(block, 0, kRequestSize);
    WriteLE32(block, m_nMediaType);
    const std::string id = GetDevIDNO();
    memcpy(block + 4, id.data(), std::min(id.size(), kIDNOSize - 1));
    WriteRequestFields(block);
}

void CIOStorageTask::FillAddrRequest(uint8_t* body) { WriteBlock(body + kAddrReqBlockOffset); }

int CIOStorageTask::FillStreamRequest(uint8_t* body, int capacity) {
    if (capacity < kRequestSize) return 0;
    WriteBlock(body);
    return kRequestSize;
}

// Relies on reconnect being off: with it on, OnLinkFailed resets both links instead of halting the
// task.
void CIOStorageTask::EndWith(int code) {
    // Reconnect is off: this marks the task stopping and closes the session.
    OnLinkFailed();
    OnMessage(code);
}

bool CIOStorageTask::ReadDataHeader(const char* who, const char* body, int bodyLength, uint32_t* word,
                                    uint32_t* kind) {
    // On false, *word and *kind are left unset, so the caller must not read them.
    if (!body || bodyLength < kDataHeaderSize) {
        VessickLog(2, "%s::OnRecvPack type-16 body of %d bytes dropped", who, bodyLength);
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(body);
    *word = ReadLE32(p);
    *kind = ReadLE32(p + 4);
    return true;
}
