#include "LoadObjects.h"

#include "base/HandleTable.h"
#include "platform/process.h"
#include "snapshot/IOSnapshot.h"
#include "snapshot/DownSnapshot.h"
#include "snapshot/MgrSnapshot.h"
#include "transparent/IOQueryTransparent.h"
#include "transparent/QTMgr.h"
#include "transparent/TransparentPort.h"

namespace {
constexpr size_t kJobsAtLoad = 20;
constexpr size_t kIdleJobsKept = 1024;

// One translation unit, so this is their construction order.
LeftAtExit<CMgrSnapshot> g_mgrSnapshot(&SnapshotJobPool);
LeftAtExit<CObjPool<CDownSnapshot>> g_snapshotPool(kJobsAtLoad, kIdleJobsKept);
LeftAtExit<CQTMgr> g_qtMgr;
bool g_destroyed = false;

// Tasks of these families that the host left open: their threads and
// buffers would outlive the unmapped code that knows them.
template <class T>
void CloseLeftOpen() {
    for (void* handle : OpenHandlesOf<T>()) CloseHandleOf<T>(handle, "unload");
}
}  // namespace

CObjPool<CDownSnapshot>* SnapshotJobPool() { return g_destroyed ? nullptr : g_snapshotPool.Get(); }

CMgrSnapshot* CMgrSnapshot::GetInstance() { return g_mgrSnapshot.Get(); }
CQTMgr* CQTMgr::GetInstance() { return g_qtMgr.Get(); }

void StopLoadObjects() {
    if (g_destroyed) return;
    g_qtMgr->StopMgr();
    g_mgrSnapshot->StopTimer();
    CloseLeftOpen<CIOQueryTransparent>();
    CloseLeftOpen<CTransparentPort>();
    CloseLeftOpen<CIOSnapshot>();
}

void DestroyLoadObjects() {
    if (g_destroyed) return;
    StopLoadObjects();
    g_qtMgr.Destroy();
    g_snapshotPool.Destroy();
    g_destroyed = true;
    g_mgrSnapshot.Destroy();
}
