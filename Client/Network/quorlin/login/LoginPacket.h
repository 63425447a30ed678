// The login channel's packets: the 468-byte login request, the login reply
// (296 bytes, or 540 with its extended part), header-only packets and the
// answers to the server's own packets. Little-endian, written and read
// byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/SvrAddr.h"

constexpr size_t kLoginRequestSize = 468;
constexpr size_t kLoginReplySize = 296;      // header, value, session, server record
constexpr size_t kLoginReplyExtSize = 540;   // with gateway, work mode, dispatch, password state
constexpr size_t kLoginSessionField = 40;    // 39 characters and the zero
constexpr uint32_t kLoginConstant = 0x13413A5;
constexpr char kLoginVersionText[] = "V3.0.1.2 120109";

enum {
    kLoginMain = 1,
    kLoginSubRequest = 1,
    kLoginSubReply = 2,
    kLoginSubLogout = 3,
    kLoginSubKeepAlive = 5,
};

// Offsets of the request body.
enum {
    kReqVersionAt = 48,
    kReqCompanyAt = 112,
    kReqUserAt = 144,
    kReqPasswordAt = 176,
    kReqOptionAt = 432,
    kReqVersion2At = 436,
    kReqConstantAt = 440,
};
// Offsets of the reply.
enum {
    kRepSessionAt = 52,
    kRepServerAt = 92,
    kRepGatewayAt = 296,
    kRepWorkModeAt = 500,
    kRepDispatchAt = 504,
    kRepPwdStateAt = 508,
};
static_assert(kRepServerAt + kMediaServerRecordSize == kLoginReplySize, "login reply form");
static_assert(kRepGatewayAt + kMediaServerRecordSize == kRepWorkModeAt, "extended reply form");

// Fills out (kLoginRequestSize bytes) in full: zeroed, header, body.
void BuildLoginRequest(uint8_t* out, const char* session, uint16_t sequence, const char* company, const char* user,
                       const char* password, uint32_t option, bool serverVersion2);

struct LoginReplyInfo {
    uint8_t status = 0;
    char session[kLoginSessionField] = {};
    MediaServerRecord server{};
    bool extended = false;
    MediaServerRecord gateway{};
    uint32_t workMode = 0;
    uint32_t dispatch = 0;
    uint8_t passwordState = 0;
};

// A "#" header with main 1 and sub 2 (at least 48 bytes).
bool IsLoginReplyHeader(const uint8_t* data, size_t length);
// Reads a login reply of length bytes (one datagram). false, nothing read
// past the data, when its total length is not the datagram's size, or when
// it is shorter than the form its status needs: a success or a redirect
// carries the 296-byte form, every other status only its header.
bool ParseLoginReply(const uint8_t* data, size_t length, LoginReplyInfo* out);

// A 48-byte header-only packet (keep-alive, logout).
void BuildHeaderPacket(uint8_t* out, uint16_t sub, const char* session, uint16_t sequence);
// The answer to a server packet: its header unchanged but for the sub
// command and a total length of 48.
void BuildServerAnswer(const uint8_t* packet, uint16_t sub, uint8_t* out);
