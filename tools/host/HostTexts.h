// What the host prints for the libraries' message codes.
#pragma once
#include <string>

namespace host {

// Outcome of a login message for the host.
enum class LoginOutcome {
    LoggedIn,   // message 0
    NoAnswer,   // message 1: no usable answer (wrong address or port, server down)
    Refused,    // a refusing reply status
    Ended,      // the server ended the session or switched re-login off
    LinkLost,   // message 2: logged in, then silence
    Unknown,
};

LoginOutcome ClassifyLoginMessage(int msg);
// One line about a login message (no session text, no password).
std::string LoginMessageText(int msg);

// Codes of the live-view message callback.
// True when the code means the device's stream will not come on a retry.
bool IsFinalLiveCode(int code);
std::string LiveMessageText(int code);

}  // namespace host
