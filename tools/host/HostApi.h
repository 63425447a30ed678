// The entry points the host uses, as it sees them: the two network libraries
// are loaded at run time and every function is bound by name, the way the
// desktop host binds them (no import of either library).
#pragma once
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace host {

// Login messages (login thread) and live-view codes (pool threads).
typedef void (*MsgCB)(int code, void* user);
// Raw frames of a live channel.
typedef void (*RealDataCB)(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                           void* user);
// One picture shown by the decoder in the host's window.
typedef void (*DisplayCB)(void* play, HWND window, int width, int height, uint32_t stampLow, uint32_t stampHigh,
                          void* user);

// An open live view; what it points to is the library's business.
typedef void* LiveHandle;

struct QuorlinApi {
    int (*Initialize)(int reserved) = nullptr;
    int (*UnInitialize)() = nullptr;
    int (*RegLoginMsg)(void* user, MsgCB fn) = nullptr;
    int (*LoginDirSvrMD5)(const char* address, unsigned short port, const char* company, const char* user,
                          const char* password, int option) = nullptr;
    int (*LogoutDirSvr)() = nullptr;
    // Optional: the host digests the password itself without it.
    int (*Md5Encrypt)(const char* text, char* out, int outLen) = nullptr;
};

struct VessickApi {
    int (*OpenRealPlay)(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                        LiveHandle* out) = nullptr;
    int (*SetUseRtsp)(LiveHandle handle, int useRtsp) = nullptr;
    int (*SetRealMsgCallBack)(LiveHandle handle, void* user, MsgCB fn) = nullptr;
    int (*SetRealDataCallBack)(LiveHandle handle, void* user, RealDataCB fn) = nullptr;
    int (*SetRealDisplayCallBack)(LiveHandle handle, void* user, DisplayCB fn) = nullptr;
    int (*StartRealPlay)(LiveHandle handle, HWND window, int mode) = nullptr;
    int (*StopRealPlay)(LiveHandle handle) = nullptr;
    int (*CloseRealPlay)(LiveHandle handle) = nullptr;
    int (*CaptureJPEG)(LiveHandle handle, const char* path) = nullptr;
    int (*GetFlowRate)(LiveHandle handle, int* kbps) = nullptr;
};

// The two libraries, loaded from one folder.
class Libraries {
public:
    Libraries() = default;
    ~Libraries();
    Libraries(const Libraries&) = delete;
    Libraries& operator=(const Libraries&) = delete;

    // Loads libquorlin.so and libvessick.so from folder and binds every entry
    // point; false with a readable reason in *error.
    bool Load(const std::string& folder, std::string* error);
    // Unloads both (after QUORLIN_UnInitialize).
    void Unload();

    QuorlinApi quorlin;
    VessickApi vessick;

private:
    HMODULE m_quorlin = nullptr;
    HMODULE m_vessick = nullptr;
};

// Folder of the running program, without a trailing '/'.
std::string ProgramFolder();

}  // namespace host
