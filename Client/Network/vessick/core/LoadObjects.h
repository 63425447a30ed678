// The objects the library builds at load, in this order: the timed-snapshot
// manager, the snapshot-job pool (20 made, idle jobs beyond 1024 freed),
// the transparent-query manager. They live in LeftAtExit storage: exit
// never destroys them (their threads may still run then); the unload hook
// of a dlclose stops their threads, returns the jobs to the pool, closes
// the snapshot, query and port handles the host left open (their tasks are
// still on the pools), and only then destroys them in reverse order.
#pragma once
#include "base/ObjPool.h"

class CDownSnapshot;

CObjPool<CDownSnapshot>* SnapshotJobPool();
// The unload hook (dlclose, not at exit), before VESSICK_UnInitialize.
void StopLoadObjects();
void DestroyLoadObjects();
