// The alarm actions of a vehicle and the default ones, read and written
// through brenlow's action table once PA_Initialize has run and only for
// registered types. Reads go by the type's start code; writes store the
// rows as passed.
#include "ArmTypeMgr.h"
#include "Client/plugin/alarm/interface/AlarmActionRows.h"
#include "CommonPlugin.h"

namespace zcommon {
namespace {
constexpr int32_t kDefaultVehicle = -1;

bool Usable(const _tagAlarmBaseAction* row) {
    const CArmTypeMgr& types = ArmTypes();
    return row && types.GetAction() && types.IsRegistered(row->AlarmType);
}

int Read(_tagAlarmBaseAction& row) {
    row.AlarmType = ArmTypes().StartCodeOf(row.AlarmType);
    alarmactions::Lookup(row);
    return 0;
}
}  // namespace

int GetDevAction(_tagAlarmBaseAction* row) { return Usable(row) ? Read(*row) : 1; }

int GetDefultAction(_tagAlarmBaseAction* row) {
    if (!row || row->AlarmType < 0 || !Usable(row)) return 1;
    row->VehiID = kDefaultVehicle;
    return Read(*row);
}

// Always 0 for what it does not write, as the host expects; 1 only for a
// write that did not stick.
int SetDevAction(int count, _tagAlarmBaseAction* rows) {
    if (count < 1 || !Usable(rows)) return 0;
    return alarmactions::WriteMany(count, rows);
}

int SetDefultAction(_tagAlarmBaseAction* row) {
    if (!Usable(row)) return 1;
    _tagAlarmBaseAction copy = *row;
    copy.VehiID = kDefaultVehicle;
    return alarmactions::WriteOne(copy);
}

int UpdateAction(_tagAlarmBaseAction* row) {
    if (!row || row->VehiID < 0 || !Usable(row)) return 1;
    return alarmactions::WriteOne(*row);
}
}  // namespace zcommon
