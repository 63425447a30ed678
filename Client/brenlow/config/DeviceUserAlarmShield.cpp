/*
 * Tells whether an alarm type is on a shield list or may be shown, and which class an alarm or
 * status type belongs to. The shield lists are filled at run time by the setters, while the show
 * rules and the classes come from the configuration registry through InitLocalShield. Before that
 * call every type shows, and class lookups give 0 or an empty text. All of it sits in one Impl
 * object under one read-write lock, which lookups share and changes hold alone.
 */
#include "Client/brenlow/config/DeviceUserAlarmShield.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "base/ReadWriteLock.h"
#include "base/TextHelpers.h"
#include "platform/string.h"

namespace {

typedef std::set<int> IdSet;

std::vector<int> SplitInts(const CString& text) {
    std::vector<int> v;
    SplitToIntVector(text.GetString(), u',', v);
    return v;
}

// The new list replaces the old one whole and duplicates collapse. Null types, or a count of 0 or
// less, leave the set empty.
void Replace(IdSet& set, const int* types, int count) {
    set.clear();
    if (types == nullptr) return;
    for (int i = 0; i < count; ++i) set.insert(types[i]);
}

// A missing key gives 0 for numbers and an empty text for CString. The search inserts nothing, so
// the shared lock is enough for callers.
template <class V>
V Lookup(const std::map<int, V>& map, int key) {
    auto it = map.find(key);
    return it == map.end() ? V() : it->second;
}

// The setting ids of one classification file.
struct ClassSettings {
    int count, name, types, parent;  // parent 0: the file keeps none
};
constexpr ClassSettings kAlarmClasses = {311, 312, 313, 319};
constexpr ClassSettings kStatusClasses = {315, 316, 317, 0};

}  // namespace

struct CVMgrDeviceUserAlarmShield::Impl {
    IdSet shieldList;
    IdSet addedTypes;
    IdSet aiAlarm;
    IdSet aiSound;
    IdSet aiWindow;
    CReadWriteLock lock;  // lookups share it
    IdSet hidden;  // {-1}: every type
    IdSet shown;
    // Maps keep the first value stored for a key.
    std::map<int, int> alarmClassOfType;
    std::map<int, CString> alarmClassName;
    std::map<int, int> alarmClassParent;
    std::map<int, int> statusClassOfType;
    std::map<int, CString> statusClassName;

    void LoadClasses(const ClassSettings& s, std::map<int, int>& classOfType, std::map<int, CString>& names,
                     std::map<int, int>* parents);
};

void CVMgrDeviceUserAlarmShield::Impl::LoadClasses(const ClassSettings& s, std::map<int, int>& classOfType,
                                                   std::map<int, CString>& names, std::map<int, int>* parents) {
    // Takes no lock of its own; InitLocalShield calls it with the exclusive lock held.
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    const int n = cfg->ReadIniInt(s.count);
    // A 64-bit index, so a count of INT_MAX cannot overflow the loop.
    for (int64_t i64 = 0; i64 <= n; ++i64) {
        const int i = static_cast<int>(i64);
        names.emplace(i, cfg->ReadIniStrEx(s.name, i));
        // Index 0 has a name but no types or parent: a count of 3 reads names 0 to 3 and types 1
        // to 3.
        if (i < 1) continue;
        // If classes 2 and 4 both list type 17, it stays in class 2.
        for (int type : SplitInts(cfg->ReadIniStrEx(s.types, i))) classOfType.emplace(type, i);
        if (!parents) continue;
        const CString parent = cfg->ReadIniStrEx(s.parent, i);
        if (parent.IsEmpty()) continue;
        const int p = Wtoi(parent.GetString());
        // A parent must be an earlier class, so following parents leads to ever smaller numbers
        // and cannot run in a circle. For class 4 a parent of 2 is kept, while 0, 4 and 5 are
        // dropped.
        if (p > 0 && p < i) parents->emplace(i, p);
    }
}

CVMgrDeviceUserAlarmShield::CVMgrDeviceUserAlarmShield() : m_impl(new Impl) {}

CVMgrDeviceUserAlarmShield::~CVMgrDeviceUserAlarmShield() { delete m_impl; }

void CVMgrDeviceUserAlarmShield::SetListAlarmShield(int* types, int count) {
    CExclusiveLock guard(m_impl->lock);
    Replace(m_impl->shieldList, types, count);
}

void CVMgrDeviceUserAlarmShield::SetListAiAlarmShield(int* types, int count) {
    CExclusiveLock guard(m_impl->lock);
    Replace(m_impl->aiAlarm, types, count);
}

void CVMgrDeviceUserAlarmShield::SetListAiAlarmSoundShield(int* types, int count) {
    CExclusiveLock guard(m_impl->lock);
    Replace(m_impl->aiSound, types, count);
}

void CVMgrDeviceUserAlarmShield::SetListAiAlarmWinShield(int* types, int count) {
    CExclusiveLock guard(m_impl->lock);
    Replace(m_impl->aiWindow, types, count);
}

void CVMgrDeviceUserAlarmShield::AddAlarmType(int type1, int type2) {
    CExclusiveLock guard(m_impl->lock);
    // The value -1 marks an unused argument. These types only accumulate, and a new list from
    // SetListAlarmShield does not remove them.
    for (int t : {type1, type2})
        if (t != -1) m_impl->addedTypes.insert(t);
}

void CVMgrDeviceUserAlarmShield::SetPluginAlarmType(int*, int) {}

int CVMgrDeviceUserAlarmShield::FindAlarmType(int type) {
    CSharedLock guard(m_impl->lock);
    return m_impl->shieldList.count(type) || m_impl->addedTypes.count(type) ? 1 : 0;
}

int CVMgrDeviceUserAlarmShield::IsShowAlarm(int type) {
    CSharedLock guard(m_impl->lock);
    // Tested first, so an exception wins even when everything is hidden: with hidden {-1} and
    // shown {7}, type 7 gives 1 and type 8 gives 0.
    if (m_impl->shown.count(type)) return 1;
    const IdSet& hidden = m_impl->hidden;
    if (hidden.size() == 1 && *hidden.begin() == -1) return 0;
    return hidden.count(type) ? 0 : 1;
}

int CVMgrDeviceUserAlarmShield::IsAiAlarmShield(int type, int kind) {
    CSharedLock guard(m_impl->lock);
    switch (kind) {
        case 1: return m_impl->aiAlarm.count(type) ? 1 : 0;
        case 2: return m_impl->aiSound.count(type) ? 1 : 0;
        case 3: return m_impl->aiWindow.count(type) ? 1 : 0;
        // An unknown kind counts as not shielded.
        default: return 0;
    }
}

void CVMgrDeviceUserAlarmShield::InitLocalShield() {
    CGPSStatusShieldMgr::GetInstance()->InitShield();
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    // Held throughout: whether the white list is read at all depends on
    // what the black list left.
    CExclusiveLock guard(m_impl->lock);
    IdSet& hidden = m_impl->hidden;
    const CString black = cfg->ReadIniStr(309);
    if (!black.IsEmpty()) {
        for (int t : SplitInts(black)) {
            if (t == -1) {
                // Replaces what was gathered so far, because IsShowAlarm recognises "every type"
                // only when -1 stands alone.
                hidden = {-1};
                break;
            }
            hidden.insert(t);
        }
    }
    // The white list only makes exceptions to hiding, so it is not read when nothing is hidden.
    if (!hidden.empty()) {
        const CString white = cfg->ReadIniStr(308);
        if (!white.IsEmpty()) {
            for (int t : SplitInts(white)) {
                if (t == -1) {
                    // Here -1 lifts all hiding, so the rest of the list has nothing left to
                    // change.
                    hidden.clear();
                    break;
                }
                // When hidden is {-1} this removes nothing, and the entry in shown alone makes the
                // type visible.
                hidden.erase(t);
                m_impl->shown.insert(t);
            }
        }
    }
    m_impl->LoadClasses(kAlarmClasses, m_impl->alarmClassOfType, m_impl->alarmClassName, &m_impl->alarmClassParent);
    m_impl->LoadClasses(kStatusClasses, m_impl->statusClassOfType, m_impl->statusClassName, nullptr);
}

int CVMgrDeviceUserAlarmShield::GetAlarmClassifyType(int type) {
    CSharedLock guard(m_impl->lock);
    // A result of 0 means no class, which is unambiguous because types are entered from class 1
    // on.
    return Lookup(m_impl->alarmClassOfType, type);
}

CString CVMgrDeviceUserAlarmShield::GetAlarmClassifyStr(int index) {
    CSharedLock guard(m_impl->lock);
    return Lookup(m_impl->alarmClassName, index);
}

int CVMgrDeviceUserAlarmShield::GetAlarmClassifyParent(int index) {
    CSharedLock guard(m_impl->lock);
    // Stored parents are at least 1, so 0 means that the class has none.
    return Lookup(m_impl->alarmClassParent, index);
}

int CVMgrDeviceUserAlarmShield::GetStatusClassifyType(int type) {
    CSharedLock guard(m_impl->lock);
    return Lookup(m_impl->statusClassOfType, type);
}

CString CVMgrDeviceUserAlarmShield::GetStatusClassifyStr(int index) {
    CSharedLock guard(m_impl->lock);
    // An index beyond the configured count gives an empty text, not an error.
    return Lookup(m_impl->statusClassName, index);
}
