// The pure readers of what a data server sends a send link: the answer to
// the send request and the result and progress frames. No sockets, so the
// fuzz target calls them directly.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kUploadRequestBlockSize = 404;

enum {
    SEND_MSG_FAILED = 1,
    SEND_MSG_DONE = 2,
    SEND_MSG_PROGRESS = 3,
};

constexpr int kSendErrBusy = 108;  // the data server asked to try again

constexpr size_t kSendAnswerSize = 52;
constexpr int kSendTypeResult = 19;
constexpr int kSendTypeProgress = 20;

// The 52-byte answer to the send request: the result (0, or the status, or
// 101 for a short answer or a wrong header), *retry as the worker uses it
// and the offset at byte 48 on success. Pure: fuzzed.
int ReadSendAnswer(const uint8_t* answer, size_t length, uint32_t* offset, int* retry);

// A result (19) or progress (20) frame body: true when it gives a message
// (*msg, *param); *finish when it ends the link. Short frames and a progress
// total of 0 give no message. Pure: fuzzed.
bool ReadSendReport(int type, const uint8_t* body, size_t length, int* msg, int* param, bool* finish);

