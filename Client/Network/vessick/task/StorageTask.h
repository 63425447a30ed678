// Base of the storage-server tasks whose stream request is one 624-byte
// block (snapshot, transparent query, transparent port): server kind 2,
// stream sub command 5, the block also behind the server kind of the
// address request. The block starts with the media type and the device
// IDNO (31 characters); each task writes its own fields behind them.
#pragma once
#include <cstdint>

#include "IOBase.h"

class CIOStorageTask : public CIOBase {
public:
    static constexpr int kRequestSize = 624;
    // A type-16 body: two 32-bit words, then the data.
    static constexpr int kDataHeaderSize = 8;
    static constexpr uint8_t kFrameData = 16;
    static constexpr uint8_t kFrameDone = 14;
    static constexpr uint8_t kFrameFailed = 15;

    CIOStorageTask(uint32_t mediaType, bool reconnect);

    void FillAddrRequest(uint8_t* body) override;
    int FillStreamRequest(uint8_t* body, int capacity) override;

protected:
    // The fields behind the IDNO; block is zeroed, its first 36 bytes written.
    virtual void WriteRequestFields(uint8_t* block) = 0;
    // The task stops and its session is closed, then the message (tasks
    // without reconnect only).
    void EndWith(int code);
    // The two words of a type-16 body; false, and a log line naming `who`,
    // for a body shorter than them.
    static bool ReadDataHeader(const char* who, const char* body, int bodyLength, uint32_t* word, uint32_t* kind);

private:
    void WriteBlock(uint8_t* block);
};
