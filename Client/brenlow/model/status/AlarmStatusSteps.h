// The steps of the status-word alarm analysis as data: one row a step, in
// the order the bits are tested (the order of the items in both texts
// follows it). The rows sit in AlarmStatusSteps.inc, read by the analysis
// and by its tests.
#pragma once

namespace alarmsteps {

enum Action : int {
    kAdd,         // the host's text of the code
    kAddDetail,   // the host's text followed by a detail of the vehicle's state-ex data
    kInsertLang,  // the code with a language text of its own
    kPeople,      // a people server shows a language text instead of the code
    kSwitchM,     // another code when the marker M is set
};

// Which detail kAddDetail appends.
enum Detail : int { kOverSpeed = 1, kArea, kDerive, kLineDeviate };

// Up to four bits a step; each bit has its own code.
constexpr int kMaxBits = 4;
constexpr bool kV1 = true, kAny = false;
constexpr bool kM = true, kNoM = false;

struct Step {
    int step;
    int word;                // status word 1 to 4
    bool v1Only;             // only on version-1 records
    int bits[kMaxBits];
    int codes[kMaxBits];     // the code of bits[i]; 0 ends the list
    Action action;
    // kInsertLang, kPeople: the language id; kAddDetail: the Detail;
    // kSwitchM: the code used when M is set.
    int arg;
    bool suffixM;            // the item carries the suffix when M is set
};

// Bits of a step: the count of its codes.
constexpr int BitCount(const Step& s) {
    int n = 0;
    while (n < kMaxBits && s.codes[n] != 0) ++n;
    return n;
}

}  // namespace alarmsteps
