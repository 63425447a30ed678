// Shared inside the ornmere stand-in.
#pragma once

namespace ornmere {
enum Counter {
    kCountOpen,
    kCountClose,
    kCountLookup,
    kCountCallback,
    kCountConvert,
    kCountGetAddress,
    kCountGetCity,
    kCountClearTrack,
    kCountN
};
void CountCall(Counter c);
}  // namespace ornmere
