/*
 * Turns the numeric codes of login and live-view messages into outcomes the host can act on and
 * lines it can print. Login codes go through two lookup tables, one for refusals and one for
 * session-ending packets, and the classifier asks both before it settles on an outcome. The login
 * text is chosen by that outcome, so a code moved between tables changes the wording and the
 * host's exit code together. Nothing here keeps state, so callbacks on different threads can use
 * it at once.
 */
#include "tools/host/HostTexts.h"

namespace host {

namespace {

// Login messages that stand for a refusing reply, with the reply status.
int RefusedStatus(int msg) {
    // The message number is not the status: message 6 stands for status 4. The -1 default means
    // "not in this table", which the classifier tests with >= 0.
    switch (msg) {
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        case 9: return 6;
        case 10: return 9;
        case 13: return 13;
        case 14: return 14;
        case 16: return 15;
        default: return -1;
    }
}

// Login messages that stand for a server packet ending the session.
int EndingPacket(int msg) {
    switch (msg) {
        case 7: return 7;
        case 8: return 11;
        case 11: return 15;
        case 12: return 17;
        case 15: return 23;
        default: return -1;
    }
}

}  // namespace

LoginOutcome ClassifyLoginMessage(int msg) {
    if (msg == 0) return LoginOutcome::LoggedIn;
    if (msg == 1) return LoginOutcome::NoAnswer;
    if (msg == 2) return LoginOutcome::LinkLost;
    // The two tables share no message number, so the order of these two tests does not matter.
    // Message 5 is in neither and comes out as Unknown.
    if (RefusedStatus(msg) >= 0) return LoginOutcome::Refused;
    if (EndingPacket(msg) >= 0) return LoginOutcome::Ended;
    return LoginOutcome::Unknown;
}

std::string LoginMessageText(int msg) {
    const std::string code = "login message " + std::to_string(msg) + ": ";
    switch (ClassifyLoginMessage(msg)) {
        case LoginOutcome::LoggedIn:
            return code + "logged in";
        case LoginOutcome::NoAnswer:
            return code + "no usable answer from the directory server";
        case LoginOutcome::LinkLost:
            return code + "no packet from the directory server for 120 s, logging in again";
        case LoginOutcome::Refused:
            // The literal 4 repeats the table's entry for message 6, so the two must change
            // together.
            if (msg == 6) return code + "login refused (reply status 4), automatic re-login switched off";
            return code + "login refused (reply status " + std::to_string(RefusedStatus(msg)) + ")";
        case LoginOutcome::Ended:
            return code + "the server ended the session (server packet " + std::to_string(EndingPacket(msg)) + ")";
        case LoginOutcome::Unknown:
            break;
    }
    return code + "unknown";
}

// The value 1 must stay out of this list: the live-view loop uses it for "no final code yet".
bool IsFinalLiveCode(int code) {
    // Refusals of the address request or of the stream; time-outs and broken
    // links (-1, -4) and status packets are retried by the library.
    return code == -2 || code == -9 || code == -11 || code == -14 || code == -17;
}

std::string LiveMessageText(int code) {
    switch (code) {
        case 0: return "stream accepted";
        case -1: return "no answer or an error to the media-server request, asking again";
        case -2: return "the directory server knows no media server for the device";
        case -4: return "cannot reach the media server, or the stream broke; reconnecting";
        case -6: return "the media server reported a fault (status 5)";
        case -9: return "the media server refused the stream (reply 3)";
        case -11: return "the media server refused the stream";
        case -13: return "the media server reported status 6";
        case -14: return "the media server refused the stream (reply 5)";
        case -15: return "the media server reported status 7";
        case -17: return "the directory server refused the media request (result 45)";
        default: return "unknown code";
    }
}

}  // namespace host
