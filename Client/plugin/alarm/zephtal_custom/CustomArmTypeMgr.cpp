/*
 * Builds and frees the registry of custom sub-types. Initialize empties it, and the table walk
 * calls back into Register for each sub-type; the map owns its records through raw pointers.
 */
#include "CustomArmTypeMgr.h"

#include <cstring>
#include <new>

#include "Client/plugin/alarm/interface/PluginFrame.h"
#include "platform/process.h"

CCustomArmTypeMgr& CustomArmTypes() {
    // Never destroyed by exit, which runs a loaded library's static
    // destructors before its unload hook: the hook clears it.
    static LeftAtExit<CCustomArmTypeMgr> mgr;
    return *mgr;
}

CCustomArmTypeMgr::~CCustomArmTypeMgr() {
    Clear();
    DeleteAction();
}

int CCustomArmTypeMgr::Initialize() {
    Clear();
    RegisterCustomSubTypes(*this);
    // Made before the old one is deleted, so a failed allocation leaves the previous action in
    // place, though the sub-types are already rebuilt.
    CCustomAlarmAction* action = new (std::nothrow) CCustomAlarmAction();
    if (!action) return 1;
    DeleteAction();
    m_action = action;
    return 0;
}

void CCustomArmTypeMgr::Register(int32_t subType, const CString& name, bool vehicleServer) {
    // Comes before the early returns, so a sub-type without a catalogue record still counts as
    // registered.
    m_subTypes.insert(subType);
    if (name.IsEmpty() || !vehicleServer) return;
    // Sub-type 1 gives 65536 + 113 = 65649.
    const int32_t code = CustomAlarmCode(subType);
    if (m_catalogue.count(code)) return;
    AlarmShieldRecord* r = new (std::nothrow) AlarmShieldRecord;
    if (!r) return;
    std::memset(r, 0, sizeof *r);
    r->SetType(code);
    r->SetEndType(-1);
    alarmframe::CopyBounded(r->name, static_cast<int>(AlarmShieldRecord::kNameChars), name);
    m_catalogue[code] = r;
}

AlarmShieldRecord* CCustomArmTypeMgr::Find(int32_t code) const {
    auto it = m_catalogue.find(code);
    return it == m_catalogue.end() ? nullptr : it->second;
}

void CCustomArmTypeMgr::Clear() {
    m_subTypes.clear();
    for (auto& kv : m_catalogue) delete kv.second;
    m_catalogue.clear();
}

void CCustomArmTypeMgr::DeleteAction() {
    delete m_action;
    m_action = nullptr;
}
