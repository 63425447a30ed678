/*
 * Turns the command line into a SimOptions, with each account's password reduced to a digest.
 * Accounts and devices are gathered in lists during the argument loop and moved into the setup
 * only afterwards: the first of each fills the setup's own fields, the others go to the "more"
 * lists. Parsing works on a local copy, so a failure leaves the caller's options untouched and
 * sets only the error text.
 */
#include "tools/sim/program/SimOptions.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// Accepts a decimal number only if it uses up the whole text and lies within low to high, both
// included; "25x" fails because *end is then 'x'. errno is cleared first because strtol sets it on
// overflow but does not reset it on success. *out is written only on success.
bool ToLong(const std::string& text, long low, long high, long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// [COMPANY/]USER:PASSWORD
bool ParseAccount(const std::string& text, PlatformSetup::Account* a, std::string* password) {
    // The first colon splits, so the password may hold colons and slashes itself: "acme/ann:p:1"
    // gives company "acme", user "ann" and password "p:1". An empty password is accepted, an empty
    // user is not.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string who = text.substr(0, colon);
    *password = text.substr(colon + 1);
    const size_t slash = who.find('/');
    if (slash != std::string::npos) {
        a->company = who.substr(0, slash);
        who = who.substr(slash + 1);
    }
    if (who.empty()) return false;
    a->user = who;
    a->passwordDigest = PasswordDigest(*password);
    return true;
}

}  // namespace

// Each digest byte becomes two digits, with a leading zero where needed (5 gives "05"), so the 16
// bytes of MD5 give 32 characters. A failed digest call gives an empty string.
std::string PasswordDigest(const std::string& password) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(password.data(), password.size(), md, &n, EVP_md5(), nullptr) != 1) return std::string();
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

// The defaults and option names are repeated here as plain text, so a change to the parser or to
// PlatformSetup's defaults needs the same change here.
const char* SimUsageText() {
    return "usage: fleet_sim [options]\n"
           "  The simulated platform: a directory server (UDP) that logs users in and\n"
           "  names media servers, and a media server for each device that streams its\n"
           "  H.264 file in a loop. Runs until --duration passes or Ctrl-C.\n"
           "\n"
           "  --address ADDR              IPv4 address to serve on (default 127.0.0.1)\n"
           "  --port N                    directory server's UDP port (default: any free one)\n"
           "  --account [COMPANY/]USER:PASSWORD\n"
           "                              an account (repeatable; default demo:demo)\n"
           "  --device IDNO[=FILE]        a device and the H.264 file it streams\n"
           "                              (repeatable; default DEMO0001 with the demo video)\n"
           "  --fps N                     pictures a second (default 25)\n"
           "  --duration N                stop after N seconds (default: at Ctrl-C)\n"
           "\n"
           "It prints \"directory server ADDR:PORT\" once everything listens.\n"
           "exit codes: 0 stopped, 1 usage, 2 set-up failed\n";
}

bool ParseSimOptions(int argc, char** argv, const std::string& videoDefault, SimOptions* out, std::string* error) {
    SimOptions o;
    std::vector<PlatformSetup::Account> accounts;
    std::vector<PlatformSetup::Device> devices;
    std::string firstPassword = o.setup.password;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help is tested before the value check because it takes no value. Parsing goes on after
        // it, so a later bad argument still makes the call fail.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        const std::string v = argv[++i];
        long n = 0;
        if (arg == "--address") {
            o.setup.address = v;
        } else if (arg == "--port") {
            if (!ToLong(v, 0, 65535, &n)) {
                *error = "--port takes 0 to 65535";
                return false;
            }
            o.setup.dirPort = static_cast<uint16_t>(n);
        } else if (arg == "--account") {
            PlatformSetup::Account a;
            std::string password;
            if (!ParseAccount(v, &a, &password)) {
                *error = "--account takes [COMPANY/]USER:PASSWORD";
                return false;
            }
            // The account record gets only the digest from ParseAccount, so the first account's
            // plain password is kept aside for the setup's password field.
            if (accounts.empty()) firstPassword = password;
            accounts.push_back(a);
        } else if (arg == "--device") {
            const size_t eq = v.find('=');
            // Without '=', eq is npos and substr takes the whole text as the IDNO. Only the first
            // '=' splits, so a file name may contain others.
            PlatformSetup::Device d{v.substr(0, eq), eq == std::string::npos ? videoDefault : v.substr(eq + 1)};
            if (d.idno.empty() || d.idno.size() > 31) {
                *error = "--device takes IDNO[=FILE], the IDNO 1 to 31 characters";
                return false;
            }
            devices.push_back(d);
        } else if (arg == "--fps") {
            if (!ToLong(v, 1, 120, &n)) {
                *error = "--fps takes 1 to 120";
                return false;
            }
            o.setup.picturesPerSecond = static_cast<int>(n);
        } else if (arg == "--duration") {
            if (!ToLong(v, 0, 7 * 24 * 3600, &n)) {
                *error = "--duration takes 0 to 604800 seconds";
                return false;
            }
            o.durationSeconds = static_cast<int>(n);
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    // Given accounts replace the demo account instead of joining it. With three accounts, the
    // first fills these fields and two go to moreAccounts.
    if (!accounts.empty()) {
        o.setup.company = accounts.front().company;
        o.setup.user = accounts.front().user;
        o.setup.password = firstPassword;
        o.setup.passwordDigest = accounts.front().passwordDigest;
        o.setup.moreAccounts.assign(accounts.begin() + 1, accounts.end());
    }
    // The default device must be added before front() is called below, which needs a list that is
    // not empty.
    if (devices.empty()) devices.push_back({o.setup.device, videoDefault});
    o.setup.device = devices.front().idno;
    o.setup.videoFile = devices.front().videoFile;
    o.setup.moreDevices.assign(devices.begin() + 1, devices.end());
    *out = o;
    return true;
}

}  // namespace sim
