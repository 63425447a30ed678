/*
 * Holds the installed answer functions in atomics, null until set, and calls them afresh whenever
 * a text mode is asked for. A null pointer gives false, as an answer of 0 does.
 */
#include "Client/brenlow/model/records/ServerFacts.h"

#include <atomic>

namespace {
std::atomic<int (*)()> g_isVersionOld{nullptr};
std::atomic<int (*)()> g_isSvrVerV7{nullptr};
std::atomic<int (*)(int)> g_isVersions{nullptr};
}  // namespace

void SetRecordServerFacts(const RecordServerFacts& facts) {
    g_isVersionOld.store(facts.isVersionOld);
    g_isSvrVerV7.store(facts.isSvrVerV7);
    g_isVersions.store(facts.isVersions);
}

RecordServerFacts GetRecordServerFacts() {
    return RecordServerFacts{g_isVersionOld.load(), g_isSvrVerV7.load(), g_isVersions.load()};
}

RecordTextMode CurrentRecordTextMode() {
    // Works on a local copy, so the pointer tested is the pointer called.
    const RecordServerFacts f = GetRecordServerFacts();
    RecordTextMode m;
    m.versionOld = f.isVersionOld && f.isVersionOld() != 0;
    m.svrV7 = f.isSvrVerV7 && f.isSvrVerV7() != 0;
    m.groupNameAnsi = f.isVersions && f.isVersions(15) != 0;
    return m;
}
