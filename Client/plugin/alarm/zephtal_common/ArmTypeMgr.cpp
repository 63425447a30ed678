/*
 * Keeps a catalogue of alarm types in which one heap entry can be filed under two codes, its start
 * and its end. Initialize empties the map and has RegisterStandardTypes refill it, with SetPending
 * before each Register to hand over the flags. Code lookups go through Find, and language names
 * are fetched at the time of asking, while custom and literal names come from the entry. The map
 * owns the entries and Clear frees them, so a pointer from Find must not be held across Initialize
 * or Clear. No lock is taken here.
 */
#include "ArmTypeMgr.h"

#include <new>
#include <set>

#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "base/Language.h"
#include "platform/process.h"
#include "platform/string.h"

namespace {
constexpr int kBaseNameInfo = 4111;
constexpr int kLevel1Text = 10007;
constexpr int kLevel2Text = 10008;

// Cuts at 259 characters so that the terminating zero fits.
void CopyName(WCHAR (&dst)[ArmTypeEntry::kNameChars], const CString& src) {
    const int n = src.GetLength() < ArmTypeEntry::kNameChars - 1 ? src.GetLength() : ArmTypeEntry::kNameChars - 1;
    for (int i = 0; i < n; ++i) dst[i] = src.GetString()[i];
    dst[n] = 0;
}
}  // namespace

CString PluginText(int id) {
    CLanguage* lang = GetLanguageInstance();
    return lang ? lang->GetString(id) : CString();
}

CArmTypeMgr& ArmTypes() {
    // Never destroyed by exit, which runs a loaded library's static
    // destructors before its unload hook: the hook frees the entries.
    static LeftAtExit<CArmTypeMgr> mgr;
    return *mgr;
}

CArmTypeMgr::~CArmTypeMgr() {
    Clear();
    DeleteAction();
}

int CArmTypeMgr::Initialize() {
    Clear();
    RegisterStandardTypes(*this);
    // The new marker is made before the old one is deleted. On failure the catalogue is already
    // refilled and the earlier marker, if there was one, stays.
    CArmAction* action = new (std::nothrow) CArmAction();
    if (!action) return 1;
    DeleteAction();
    m_action = action;
    return 0;
}

void CArmTypeMgr::SetPending(bool people, bool noLinkMarked, bool noLink) {
    m_pendingA = people ? 1 : 0;
    m_pendingB = noLinkMarked ? 1 : 0;
    m_pendingC = noLink ? 1 : 0;
}

void CArmTypeMgr::Register(int32_t type, int32_t endType, int32_t langId, const WCHAR* name, int32_t level) {
    // Taken and reset ahead of the early returns, so the flags of a refused type cannot pass to
    // the next one.
    const int32_t a = m_pendingA, b = m_pendingB, c = m_pendingC;
    m_pendingA = m_pendingB = m_pendingC = 0;
    if (IsOnlySupportSvrPeople() && !a) return;
    // Asked for the start code alone; a hidden type loses its end code with it.
    if (!CVMgrDeviceUserAlarmShield::GetInstance()->IsShowAlarm(type)) return;
    // Start and end codes are distinct over the whole table; a second
    // registration under a filed code would leave one entry unreachable.
    if (m_entries.count(type) || (endType != -1 && m_entries.count(endType))) return;
    ArmTypeEntry* e = new (std::nothrow) ArmTypeEntry();
    if (!e) return;
    e->type = type;
    e->endType = endType;
    e->langId = langId;
    e->level = level;
    e->people = a;
    e->noLinkMarked = b;
    e->noLink = c;
    // A second-level type is named after its first-level partner.
    const int key = level == 2 ? type - 1 : type;
    CAlarmCustomNameMgr* custom = CAlarmCustomNameMgr::GetInstance();
    // For level 2 the key is one lower, so 601 takes the custom name of 600.
    if (custom->IsCustomAlarm(key)) {
        // Makes BaseName use the stored name even though the type has a language id.
        e->isCustom = 1;
        CopyName(e->name, custom->FormatArmName(key));
    } else {
        CopyName(e->name, CString(name ? name : u""));
    }
    // Both keys hold the same pointer. Code that walks Entries must compare the key with the
    // entry's type to see each type once.
    m_entries[type] = e;
    if (endType != -1) m_entries[endType] = e;
}

const ArmTypeEntry* CArmTypeMgr::Find(int32_t code) const {
    auto it = m_entries.find(code);
    return it == m_entries.end() ? nullptr : it->second;
}

int32_t CArmTypeMgr::StartCodeOf(int32_t code) const {
    const ArmTypeEntry* e = Find(code);
    return e ? e->type : code;
}

CString CArmTypeMgr::BaseName(const ArmTypeEntry& e) {
    // Language id 0 marks a type whose name was given as literal text at registration.
    if (e.langId == 0 || e.isCustom) return CString(e.name);
    return PluginText(e.langId);
}

CString CArmTypeMgr::DisplayName(const ArmTypeEntry& e) {
    CString name = BaseName(e);
    if (e.level == 1 || e.level == 2) {
        const CString levelText = PluginText(e.level == 1 ? kLevel1Text : kLevel2Text);
        // A level text of exactly two characters is joined directly; other lengths get a space
        // before them.
        if (levelText.GetLength() != 2) name += u" ";
        name += levelText;
    }
    return name;
}

CString CArmTypeMgr::NameOf(int32_t code, int info) const {
    const ArmTypeEntry* e = Find(code);
    if (!e) return CString();
    return info == kBaseNameInfo ? BaseName(*e) : DisplayName(*e);
}

void CArmTypeMgr::Clear() {
    // An entry filed under two codes is freed once; nothing is read from
    // an entry after it is freed.
    std::set<ArmTypeEntry*> entries;
    for (auto& kv : m_entries) entries.insert(kv.second);
    m_entries.clear();
    for (ArmTypeEntry* e : entries) delete e;
}

void CArmTypeMgr::DeleteAction() {
    // Deleting null does nothing, and the reset lets this run again, as it may at destruction.
    delete m_action;
    m_action = nullptr;
}
