// The host's live-preview parameter record; only its first three values are
// read here, the rest of it belongs to the host.
#pragma once
#include <cstdint>

#include "Client/brenlow/model/records/RecordBytes.h"

#pragma pack(push, 1)
struct _tagPreviewParam_S {
    uint8_t bytes[12];

    int32_t GetFirst() const { return static_cast<int32_t>(rec::LoadLe32(bytes)); }
    int32_t GetSecond() const { return static_cast<int32_t>(rec::LoadLe32(bytes + 4)); }
    int32_t GetThird() const { return static_cast<int32_t>(rec::LoadLe32(bytes + 8)); }
    void Set(int32_t first, int32_t second, int32_t third) {
        rec::StoreLe32(bytes, static_cast<uint32_t>(first));
        rec::StoreLe32(bytes + 4, static_cast<uint32_t>(second));
        rec::StoreLe32(bytes + 8, static_cast<uint32_t>(third));
    }
};
#pragma pack(pop)
static_assert(sizeof(_tagPreviewParam_S) == 12, "the part of _tagPreviewParam_S read here is 12 bytes");
