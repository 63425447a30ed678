// The host's alarm-text callback for decoding tests: "A<code>" for every
// alarm type except a chosen set, which answer empty. Scoped: the previous
// callback (none, in a fresh process) is put back after; a test that wants
// to run with none registered makes a ScopedNoAlarmText.
#pragma once
#include <set>

#include "Client/brenlow/config/HostCallbackTable.h"

class ScopedAlarmText {
public:
    explicit ScopedAlarmText(std::set<int> silent = {}) {
        Silent() = std::move(silent);
        SetFormatAlarmString(&Answer);
    }
    ~ScopedAlarmText() {
        SetFormatAlarmString(nullptr);
        Silent().clear();
    }
    ScopedAlarmText(const ScopedAlarmText&) = delete;
    ScopedAlarmText& operator=(const ScopedAlarmText&) = delete;

    static CString Expected(int code) {
        CString s;
        s.Format(u"A%d", code);
        return s;
    }

private:
    static std::set<int>& Silent() {
        static std::set<int> codes;
        return codes;
    }
    static CString Answer(int, int alarmType, int) {
        if (Silent().count(alarmType)) return CString();
        return Expected(alarmType);
    }
};

class ScopedNoAlarmText {
public:
    ScopedNoAlarmText() { SetFormatAlarmString(nullptr); }
    ~ScopedNoAlarmText() { SetFormatAlarmString(nullptr); }
};
