// Sends of the audio tasks on their session, each in one network-pool
// buffer (called from the task's Run or its session's callbacks).
#pragma once
#include <cstddef>
#include <cstdint>

class CSessConn;
class AudioFrameQueue;

// One "@@@" frame of the type and body; false when it does not fit one
// buffer or the pool refused it.
bool SendAudioFrame(CSessConn* session, int type, const uint8_t* body, size_t length);
// Bytes as they are, in pieces of at most one buffer each, in order; false
// when a piece was refused (the rest is not sent).
bool SendInPieces(CSessConn* session, const uint8_t* data, size_t length);
// One uplink packet of up to maxFrames queued frames (BuildUplinkPacket).
bool SendUplinkPacket(CSessConn* session, AudioFrameQueue* queue, int maxFrames);
