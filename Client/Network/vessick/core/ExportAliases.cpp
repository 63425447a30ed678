/*
 * Pairs decorated export names with the plain names of the same functions, as a constant table
 * read through one accessor.
 */
#include "ExportAliases.h"

namespace {
// The number after the last @ is the byte size of the __stdcall arguments: @16 stands for four
// 4-byte ones.
const ExportAlias kAliases[] = {
    {"_VESSICK_PBStartPlaybackEx@16", "VESSICK_PBStartPlaybackEx"},
    {"_VESSICK_PBSetPlayRate@8", "VESSICK_PBSetPlayRate"},
    {"_VESSICK_PBPlaySoundEx@12", "VESSICK_PBPlaySoundEx"},
    {"_VESSICK_PBCaptureBMPEx@12", "VESSICK_PBCaptureBMPEx"},
    {"_VESSICK_PBPlayOneFrame@12", "VESSICK_PBPlayOneFrame"},
    {"_VESSICK_PBStartPlayRecord@12", "VESSICK_PBStartPlayRecord"},
    {"_VESSICK_PBStopPlayRecord@8", "VESSICK_PBStopPlayRecord"},
    {"_VESSICK_PBIsPlayRecord@8", "VESSICK_PBIsPlayRecord"},
    {"_VESSICK_SFStartSearchFileMoreEx@8", "VESSICK_SFStartSearchFileMoreEx"},
    {"_VESSICK_SFStartSearchAlarmFile@24", "VESSICK_SFStartSearchAlarmFile"},
    {"_VESSICK_SFSetSearchParam@8", "VESSICK_SFSetSearchParam"},
    // unsigned int -> int, __stdcall
    {"?VESSICK_SNSetSnapshotTimerInterval@@YGHI@Z", "VESSICK_SNSetSnapshotTimerInterval"},
};
}  // namespace

// The table has static storage, so the caller never frees it; a null count only skips the size.
const ExportAlias* VessickExportAliases(size_t* count) {
    if (count) *count = sizeof kAliases / sizeof kAliases[0];
    return kAliases;
}
