// A host alarm-text callback that records its arguments.
#pragma once
#include <vector>

#include "platform/cstring.h"

struct AlarmTextCall {
    int a, type, b;
};

inline std::vector<AlarmTextCall>& AlarmTextCalls() {
    static std::vector<AlarmTextCall> calls;
    return calls;
}

// Answers every call with the text "host".
inline CString RecordAlarmText(int a, int type, int b) {
    AlarmTextCalls().push_back({a, type, b});
    return CString(u"host");
}
