// G.711 A-law and mu-law, by our own tables, and the audio heads of the
// streams (which name the codec).
#pragma once
#include <cstddef>
#include <cstdint>

namespace dralcet {

enum class G711 { ALaw, MuLaw };

int16_t G711Decode(G711 law, uint8_t code);
// Nearest code of a 16-bit sample (the quantiser libavcodec's pcm encoders use).
uint8_t G711Encode(G711 law, int16_t sample);

// The codec a codec code of the streams is played and encoded as, and its
// capture rate; false for a code that names no codec we carry.
bool G711ForCodec(uint32_t code, G711* law, int* sampleRate);

// Skips the 4-byte device audio header {00 01, half the payload length as
// u16} when the frame carries one.
void StripDeviceAudioHeader(const uint8_t*& data, size_t& length);

// Codec and rate named by an audio head: the 512-byte head (u32 0x60000001,
// u16 codec at 4, u32 rate at 8) or the 284-byte stream head (u32
// 0x40000001, u32 codec at 8, u32 rate at 16). False for any other bytes.
bool ReadAudioHead(const uint8_t* head, size_t length, uint32_t* codec, int* sampleRate);

const uint32_t kAudioHeadMagic = 0x60000001u;
const int kAudioHeadSize = 512;

}  // namespace dralcet
