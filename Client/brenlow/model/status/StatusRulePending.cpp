/*
 * Passes alarm insertions to an observer when one is set, and otherwise leaves both lists as they
 * were. Only the pointer is kept, so an observer must outlive its use; release and acquire order
 * make its fields visible to calling threads.
 */
#include "Client/brenlow/model/status/StatusRulePending.h"

#include <atomic>

namespace statusrule {
namespace {
std::atomic<const Observer*> g_observer{nullptr};
}  // namespace

void AddAlarmStatus(CString& status, CString& alarms, int code, const CString& detail, int suffix) {
    if (const Observer* o = g_observer.load(std::memory_order_acquire)) o->add(status, alarms, code, detail, suffix);
}
void InsertAlarmStatusEx(int code, CString& status, CString& alarms, const CString& item, int force, int suffix) {
    if (const Observer* o = g_observer.load(std::memory_order_acquire))
        o->insert(code, status, alarms, item, force, suffix);
}
void SetObserver(const Observer* observer) { g_observer.store(observer, std::memory_order_release); }
}  // namespace statusrule
