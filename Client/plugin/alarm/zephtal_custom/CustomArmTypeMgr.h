// The custom-alarm plug-in's registry: the registered sub-types of alarm
// type 113 and the catalogue of those offered to the host, keyed by the
// custom alarm code (sub-type << 16) | 113. Written only by PA_Initialize
// and at unload.
#pragma once
#include <cstdint>
#include <map>
#include <set>

#include "Client/plugin/alarm/interface/AlarmPluginApi.h"
#include "platform/cstring.h"

constexpr int16_t kCustomAlarmType = 113;

inline int32_t CustomAlarmCode(int32_t subType, uint16_t type = kCustomAlarmType) {
    return static_cast<int32_t>((static_cast<uint32_t>(subType) << 16) | type);
}

// Marks that PA_Initialize ran.
class CCustomAlarmAction {
public:
    virtual ~CCustomAlarmAction() = default;
};

class CCustomArmTypeMgr {
public:
    CCustomArmTypeMgr() = default;
    ~CCustomArmTypeMgr();
    CCustomArmTypeMgr(const CCustomArmTypeMgr&) = delete;
    CCustomArmTypeMgr& operator=(const CCustomArmTypeMgr&) = delete;

    // Clears, registers the sub-types anew and makes the action object; 1
    // when it cannot be made.
    int Initialize();
    // Adds the sub-type; a catalogue record for its code when the name is
    // not empty and the server serves vehicles, unless the code has one.
    void Register(int32_t subType, const CString& name, bool vehicleServer);
    bool IsRegistered(int32_t subType) const { return m_subTypes.count(subType) != 0; }
    // The stored record of the exact code, or null.
    AlarmShieldRecord* Find(int32_t code) const;
    const std::map<int32_t, AlarmShieldRecord*>& Catalogue() const { return m_catalogue; }
    // Empties the sub-types and frees every catalogue record.
    void Clear();
    void DeleteAction();
    CCustomAlarmAction* GetAction() const { return m_action; }

private:
    CCustomAlarmAction* m_action = nullptr;
    std::set<int32_t> m_subTypes;
    std::map<int32_t, AlarmShieldRecord*> m_catalogue;
};

// The plug-in's one registry.
CCustomArmTypeMgr& CustomArmTypes();

// Registers the sub-types of the table (CustomAlarmTables.cpp).
void RegisterCustomSubTypes(CCustomArmTypeMgr& mgr);
