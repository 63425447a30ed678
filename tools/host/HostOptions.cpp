/*
 * Turns the command line into an Options value. ParseOptions walks argv once, converting and
 * range-checking each value as it meets it, then takes a password from the environment if none was
 * given, and last checks the rules that span several options. It works on a local copy that
 * reaches *out only on full success, so a failure or --help leaves the caller's Options untouched.
 * Nothing is printed here; messages go back through *error.
 */
#include "tools/host/HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Accepts text only if all of it is one decimal number from low to high, both included; *out is
// left alone otherwise. strtol skips leading blanks and takes a sign, so "+7" passes as 7.
bool ToInt(const char* text, long low, long high, long* out) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // "12x" fails because end stops at the x; "70000" converts in full but fails against a high of
    // 65535.
    if (errno || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// "ADDR:PORT"; the port is required (there is no well-known one).
bool SplitServer(const std::string& text, std::string* address, uint16_t* port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    long p = 0;
    if (!ToInt(text.c_str() + colon + 1, 1, 65535, &p)) return false;
    *address = text.substr(0, colon);
    *port = static_cast<uint16_t>(p);
    return true;
}

}  // namespace

// The defaults and exit codes are typed out by hand, so a change to Options or ExitCode has to be
// repeated here.
const char* UsageText() {
    return "usage: fleet_host [options]\n"
           "  Logs in to a directory server, opens a live view of one device channel,\n"
           "  shows its progress and writes a JPEG capture. Without --server it starts\n"
           "  the simulated platform in-process on 127.0.0.1 with a demo account and a\n"
           "  demo device.\n"
           "\n"
           "  --server ADDR:PORT   directory server (UDP login port)\n"
           "  --company TEXT       company account (default empty)\n"
           "  --user TEXT          user account\n"
           "  --password TEXT      password (or set FLEET_PASSWORD; never printed)\n"
           "  --device IDNO        device to view\n"
           "  --channel N          channel, 0-based (default 0)\n"
           "  --stream N           0 main stream, 1 sub stream (default 0)\n"
           "  --rtsp               ask for RTSP instead of the platform's own framing\n"
           "  --seconds N          seconds of video before the capture (default 5)\n"
           "  --jpeg PATH          capture file (default capture.jpg)\n"
           "  --login-timeout N    seconds to wait for the login (default 30)\n"
           "  --video-timeout N    seconds to wait for the first picture (default 20)\n"
           "  --lib-dir DIR        folder of libquorlin.so and libvessick.so\n"
           "                       (default the library folder beside the program)\n"
           "  --video FILE         built-in platform: H.264 file the demo device streams\n"
           "\n"
           "exit codes: 0 done, 1 usage, 2 set-up failed, 3 no answer from the server,\n"
           "  4 login refused, 5 no video, 6 capture failed, 130 interrupted\n";
}

bool ParseOptions(int argc, char** argv, Options* out, bool* help, std::string* error) {
    Options o;
    *help = false;
    // Starts past the program name. An option given twice keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so a value may
        // itself begin with dashes.
        auto value = [&](const char** v) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *v = argv[++i];
            return true;
        };
        // Builds on value and reports text and out-of-range numbers alike: "--channel 16" gives
        // "--channel: not a number from 0 to 15: 16".
        auto number = [&](long low, long high, int* target) {
            const char* v = nullptr;
            long n = 0;
            if (!value(&v)) return false;
            if (!ToInt(v, low, high, &n)) {
                *error = arg + ": not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " + v;
                return false;
            }
            *target = static_cast<int>(n);
            // The narrowing above loses nothing, as the callers' upper bounds go no higher than
            // 3600.
            return true;
        };
        const char* v = nullptr;
        // Returns at once, so arguments after it are not looked at, while an error before it has
        // already ended the parse.
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        } else if (arg == "--server") {
            if (!value(&v)) return false;
            if (!SplitServer(v, &o.address, &o.port)) {
                *error = std::string("--server wants ADDR:PORT with a port from 1 to 65535: ") + v;
                return false;
            }
            o.builtIn = false;
        } else if (arg == "--company") {
            if (!value(&v)) return false;
            o.company = v;
        } else if (arg == "--user") {
            if (!value(&v)) return false;
            o.user = v;
        } else if (arg == "--password") {
            if (!value(&v)) return false;
            o.password = v;
            // A flag of its own, so that an empty password given on purpose still keeps the
            // environment from being consulted.
            o.passwordGiven = true;
        } else if (arg == "--device") {
            if (!value(&v)) return false;
            o.device = v;
        } else if (arg == "--channel") {
            if (!number(0, 15, &o.channel)) return false;
        } else if (arg == "--stream") {
            if (!number(0, 1, &o.stream)) return false;
        } else if (arg == "--rtsp") {
            o.rtsp = true;
        } else if (arg == "--seconds") {
            if (!number(0, 3600, &o.seconds)) return false;
        } else if (arg == "--login-timeout") {
            if (!number(1, 3600, &o.loginTimeout)) return false;
        } else if (arg == "--video-timeout") {
            if (!number(1, 3600, &o.videoTimeout)) return false;
        } else if (arg == "--jpeg") {
            if (!value(&v)) return false;
            o.jpeg = v;
        } else if (arg == "--lib-dir") {
            if (!value(&v)) return false;
            o.libDir = v;
        } else if (arg == "--video") {
            if (!value(&v)) return false;
            o.video = v;
        } else {
            *error = "unknown option: " + arg;
            return false;
        }
    }
    // The command line wins over the environment. A variable that is set but empty still counts as
    // given.
    if (!o.passwordGiven) {
        if (const char* env = std::getenv("FLEET_PASSWORD")) {
            o.password = env;
            o.passwordGiven = true;
        }
    }
    // Checked after the loop because options may come in any order.
    if (!o.builtIn && (o.user.empty() || o.device.empty())) {
        *error = "--server needs --user and --device";
        return false;
    }
    if (o.builtIn && o.rtsp) {
        *error = "the built-in platform streams in the platform's own framing only; --rtsp needs --server";
        return false;
    }
    // The default name is not empty, so this is reached only when --jpeg was given an empty value.
    if (o.jpeg.empty()) {
        *error = "--jpeg needs a file name";
        return false;
    }
    *out = o;
    return true;
}

}  // namespace host
