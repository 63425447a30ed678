// The server facts the record conversions depend on: the version level
// (old-level servers send names in the ANSI code page), the V7 generation
// and the client's edition flags. The configuration layer installs its
// answers here; until it does, every question answers 0 (a current-level,
// non-V7 server, no edition flag).
#pragma once

struct RecordServerFacts {
    int (*isVersionOld)();        // non-zero: server of the old version level
    int (*isSvrVerV7)();          // non-zero: V7 server generation
    int (*isVersions)(int bit);   // edition flag bit 0-31
};

// Installs the answers; a null member answers 0. Meant to be set once at
// start-up, before records are converted.
void SetRecordServerFacts(const RecordServerFacts& facts);
RecordServerFacts GetRecordServerFacts();

// One snapshot of the facts, taken once per conversion.
struct RecordTextMode {
    bool versionOld = false;    // names from the ANSI code page
    bool svrV7 = false;
    bool groupNameAnsi = false; // edition flag 15: group names in the ANSI code page
};
RecordTextMode CurrentRecordTextMode();
