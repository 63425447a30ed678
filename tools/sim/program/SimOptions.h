// Command line of the fleet_sim program.
#pragma once
#include <string>

#include "tools/sim/SimPlatform.h"

namespace sim {

struct SimOptions {
    PlatformSetup setup;   // accounts and devices as given (digests filled)
    int durationSeconds = 0;  // 0: until Ctrl-C
    bool help = false;
};

// Parses argv; false with a message in *error. Without --account the demo
// account is served, without --device the demo device with videoDefault.
bool ParseSimOptions(int argc, char** argv, const std::string& videoDefault, SimOptions* out, std::string* error);
const char* SimUsageText();
// The MD5 text (32 lowercase hex digits) the server compares.
std::string PasswordDigest(const std::string& password);

}  // namespace sim
