/*
 * Forwards an alarm item to the installed rule, held in one atomic pointer; with none installed,
 * calls return without touching the strings.
 */
#include "Client/brenlow/model/status/MediaPending.h"

#include <atomic>

namespace mediapending {
namespace {
std::atomic<InsertFn> g_insert{nullptr};
}
void InsertAlarmStatus(int code, CString& status, CString& alarms, const CString& item, int force) {
    if (InsertFn fn = g_insert.load(std::memory_order_acquire)) fn(code, status, alarms, item, force);
}
void SetInsertForTest(InsertFn fn) { g_insert.store(fn, std::memory_order_release); }
}  // namespace mediapending
