// Push-to-talk group and member records for model tests.
#pragma once
#include <cstring>

#include "Client/brenlow/model/stores/PttRecords.h"

namespace ptttest {

// Both builders zero the whole record before the setters run, so whatever the setters leave alone
// reads as zero and not as stack garbage.
inline _tagVornPttGroupInfo Group(int id, const char* name, int kind = 1, int creator = 0) {
    _tagVornPttGroupInfo g;
    std::memset(&g, 0, sizeof g);
    g.SetGroupId(id);
    g.SetName(name);
    g.SetKind(kind);
    g.SetCreatorId(creator);
    return g;
}

inline _tagVornPttGroupMember Member(int group, int id, const char* idno, const char* name = "", int mark = 0,
                                     int kind = 0) {
    _tagVornPttGroupMember m;
    // Zeroing by memset needs a record of plain bytes; a field with its own constructor would be
    // overwritten.
    std::memset(&m, 0, sizeof m);
    m.SetGroupId(group);
    m.SetMemberId(id);
    m.SetDevIdno(idno);
    m.SetName(name);
    m.SetMark(mark);
    m.SetKind(kind);
    return m;
}

}  // namespace ptttest
