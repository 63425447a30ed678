// The catalogue of standard alarm types: every registered type filed under
// its start code and, when it has one, its end code. Written only by
// PA_Initialize and at unload, read by every other entry point.
#pragma once
#include <cstdint>
#include <map>

#include "platform/cstring.h"
#include "platform/wintypes.h"

struct ArmTypeEntry {
    static constexpr int kNameChars = 260;
    int32_t type = 0;
    int32_t endType = -1;
    int32_t langId = 0;
    int32_t level = 0;
    WCHAR name[kNameChars] = {};
    int32_t people = 0;        // flag A: kept on a people-only server
    int32_t noLinkMarked = 0;  // flag B
    int32_t noLink = 0;        // flag C
    int32_t isCustom = 0;
};

// Stands for the action store; its presence lets the action calls act.
class CArmAction {
public:
    virtual ~CArmAction() = default;
};

class CArmTypeMgr {
public:
    CArmTypeMgr() = default;
    ~CArmTypeMgr();
    CArmTypeMgr(const CArmTypeMgr&) = delete;
    CArmTypeMgr& operator=(const CArmTypeMgr&) = delete;

    // Clears, runs the registration sequence and makes the marker anew;
    // 1 when the marker cannot be made.
    int Initialize();
    // Flags for the next Register only.
    void SetPending(bool people, bool noLinkMarked, bool noLink);
    void Register(int32_t type, int32_t endType, int32_t langId, const WCHAR* name, int32_t level);

    const ArmTypeEntry* Find(int32_t code) const;
    int IsRegistered(int32_t code) const { return Find(code) ? 1 : 0; }
    int32_t StartCodeOf(int32_t code) const;
    // Empty when nothing is filed; the base name for info 4111, else the
    // display name.
    CString NameOf(int32_t code, int info) const;
    static CString BaseName(const ArmTypeEntry& e);
    static CString DisplayName(const ArmTypeEntry& e);
    // Frees every entry once and the marker.
    void Clear();
    void DeleteAction();

    CArmAction* GetAction() const { return m_action; }
    const std::map<int32_t, ArmTypeEntry*>& Entries() const { return m_entries; }

private:
    CArmAction* m_action = nullptr;
    std::map<int32_t, ArmTypeEntry*> m_entries;
    int32_t m_pendingA = 0, m_pendingB = 0, m_pendingC = 0;
};

// A text of the plug-in's own language table; empty when missing.
CString PluginText(int id);

// The plug-in's one registry.
CArmTypeMgr& ArmTypes();

// Runs the registration rows against the registry (ArmTypeTable.cpp).
void RegisterStandardTypes(CArmTypeMgr& mgr);
// Rows of that table (one per run of codes).
int ArmTypeRowCount();
