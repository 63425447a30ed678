// One "#" request datagram and its answer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/socket.h"

constexpr size_t kUdpDatagramSize = 1460;
constexpr size_t kUdpMaxPayload = kUdpDatagramSize - 48;
constexpr uint32_t kUdpSendMs = 100;
constexpr uint32_t kUdpAnswerMs = 10000;

// Sends the request and waits up to 10000 ms for the answer with main and
// replySub from the address it was sent to, on any port (datagrams from
// other addresses are dropped). 0 on success: *status is the reply's status byte, *replyBody
// (malloc'd, freed by the caller with free(); never null on success) holds
// the *replyLength body bytes. 1 on failure with no body and length 0: send
// failure, no answer, wrong command, or a malformed answer (under 48 bytes,
// a total length under 48 or past the bytes received).
int UdpRequestAnswer(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                     const void* payload, int payloadLength, uint16_t replySub, uint8_t* status, uint8_t** replyBody,
                     int* replyLength, const sockaddr_in* address);
int UdpRequestAnswerByName(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                           const void* payload, int payloadLength, uint16_t replySub, uint8_t* status,
                           uint8_t** replyBody, int* replyLength, const char* name, uint16_t port);

// The answer check on its own: 0 when data (length bytes from one datagram)
// is a well-formed answer with main and replySub; then *bodyOffset and
// *bodyLength locate the body inside it.
int CheckUdpAnswer(const uint8_t* data, size_t length, uint8_t mainCmd, uint16_t replySub, size_t* bodyOffset,
                   size_t* bodyLength);
