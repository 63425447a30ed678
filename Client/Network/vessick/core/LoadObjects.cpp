#include "LoadObjects.h"

#include "platform/process.h"
#include "snapshot/DownSnapshot.h"
#include "snapshot/MgrSnapshot.h"
#include "transparent/QTMgr.h"

namespace {
constexpr size_t kJobsAtLoad = 20;
constexpr size_t kIdleJobsKept = 1024;

// One translation unit, so this is their construction order.
LeftAtExit<CMgrSnapshot> g_mgrSnapshot(&SnapshotJobPool);
LeftAtExit<CObjPool<CDownSnapshot>> g_snapshotPool(kJobsAtLoad, kIdleJobsKept);
LeftAtExit<CQTMgr> g_qtMgr;
bool g_destroyed = false;
}  // namespace

CObjPool<CDownSnapshot>* SnapshotJobPool() { return g_destroyed ? nullptr : g_snapshotPool.Get(); }

CMgrSnapshot* CMgrSnapshot::GetInstance() { return g_mgrSnapshot.Get(); }
CQTMgr* CQTMgr::GetInstance() { return g_qtMgr.Get(); }

void StopLoadObjects() {
    if (g_destroyed) return;
    g_qtMgr->StopMgr();
    g_mgrSnapshot->StopTimer();
}

void DestroyLoadObjects() {
    if (g_destroyed) return;
    StopLoadObjects();
    g_qtMgr.Destroy();
    g_snapshotPool.Destroy();
    g_destroyed = true;
    g_mgrSnapshot.Destroy();
}
