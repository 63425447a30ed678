// Display texts of the position report's alarm flags and of the audio-video
// extension's alarm, channel, storage, media and stream codes. Stateless:
// the singleton and any instance answer alike, from any thread.
#pragma once
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class BRENLOW_API CMgrJTT : public CStaticObject<CMgrJTT> {
public:
    CMgrJTT();

    // Bits 0 to 30; any other bit number gives an empty text.
    CString GetAlarmBitString(int bit);
    // The texts of the set bits, lowest first; bit 31 adds nothing.
    CString GetAlarmMaskString(uint32_t mask);
    CString GetVideoAlarmBitString(int bit);
    CString GetVideoAlarmMaskString(uint32_t mask);
    // Channel lists ("1,3"), numbered from 1 and led by their label; empty
    // when no channel is set.
    CString GetVideoLostString(uint32_t mask);
    CString GetVideoMaskString(uint32_t mask);
    CString GetMainStorage(uint32_t mask);
    CString GetDisasterRecoveryStorage(uint32_t mask);
    // A code without a text shows as the family's label and the code.
    CString GetMediaType(int type);
    CString GetCodeStreamType(int type);
    CString GetStorageType(int type);
    CString GetAbnormalDrive(uint32_t flags, int value);
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CMgrJTT);
