// Command line of the host program.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Exit codes; the end-to-end test and scripts read them.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitSetup = 2,         // libraries or the built-in platform could not start
    kExitNoServer = 3,      // no answer from the directory server
    kExitLoginRefused = 4,  // the server refused or ended the login
    kExitNoStream = 5,      // no video from the device
    kExitCapture = 6,       // the JPEG could not be written
    kExitInterrupted = 130,
};

struct Options {
    bool builtIn = true;  // no --server: run the simulated platform in-process
    std::string address;
    uint16_t port = 0;
    std::string company;
    std::string user;
    std::string password;
    bool passwordGiven = false;
    std::string device;
    int channel = 0;
    int stream = 0;            // 0 main stream, 1 sub stream
    bool rtsp = false;         // default: the platform's own framing
    int seconds = 5;           // of video before the capture
    int loginTimeout = 30;     // seconds to wait for the login's outcome
    int videoTimeout = 20;     // seconds to wait for the first picture
    std::string jpeg = "capture.jpg";
    std::string libDir;        // default: ../lib, else the installed library folder
    std::string video;         // built-in platform: the H.264 file it streams
};

// Parses argv into *out; false with a message in *error (usage printed by
// the caller). *help is set for --help.
bool ParseOptions(int argc, char** argv, Options* out, bool* help, std::string* error);
const char* UsageText();

}  // namespace host
