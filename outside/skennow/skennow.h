// Stand-in for the outside library skennow: the SKENNOW_ calls the libraries make.
//
// A small thread pool. Objects added to a pool have their Run called again
// and again on one of the pool's worker threads until they are removed. One
// object never runs on two threads at once. Passes are paced (about every
// SKENNOW_PASS_MS milliseconds per object, or the object's own longer pace)
// so that a Run that finds nothing to do does not spin a core, and a pool
// with nothing to run sleeps. The passes of all of a pool's objects fall on
// one tick, so that objects due together run in one wake-up of the pool. An
// object whose work is queued for it from other threads can be paced long
// and woken when work comes (SKENNOW_WakeTPThread).
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define SKENNOW_API extern "C" FLEET_EXPORT

// Pacing of the passes: a pool's ticks are this many milliseconds apart, and
// an object's Run is called at most once a tick (its first Run at once).
#define SKENNOW_PASS_MS 10

// What the pool runs. The library's task base derives from it (virtual
// operations in slot order: destructor, Run) and adds its own fields; the
// pool keeps its bookkeeping outside the object, so an object may be deleted
// as soon as SKENNOW_DelTPThread has returned for it.
class CSkennowTask {
public:
    virtual ~CSkennowTask() {}
    // One short step of work that never blocks; returns 1. The value is not
    // used for scheduling: the object is called again until it is removed.
    virtual int Run() = 0;
};

// Pool handle: pointer-sized, never 0 for a started pool.
typedef void* HSKENNOW;

// Prepares the library; 0. Calling it again is harmless.
SKENNOW_API int SKENNOW_Initialize();

// Starts a pool of `threads` worker threads and returns its handle (non-zero),
// or 0 when not a single thread could be started. 0 threads asked gives one
// thread and a line on the debug output.
SKENNOW_API HSKENNOW SKENNOW_StartSkennow(unsigned threads);

// Registers `object` with `pool`: its Run is called from now on, repeatedly,
// until SKENNOW_DelTPThread. 0 on success; 1 for a null or unknown pool, a
// null object, or an object already registered (with any pool), which stays
// as it was. The pool does not take ownership.
SKENNOW_API int SKENNOW_AddTPThread(HSKENNOW pool, CSkennowTask* object);

// Removes `object` from its pool. When this returns, Run is not running for
// the object and is never called again, so the caller may delete it at once.
// Waits for a Run under way on another thread. Called from inside the
// object's own Run it marks the object removed and returns at once (the Run
// on the stack ends normally; the pool touches the object no more, even when
// that Run deletes it). 0 when the object was registered, 1 when it was not.
SKENNOW_API int SKENNOW_DelTPThread(CSkennowTask* object);

// Runs `object` as soon as a worker is free, whatever its pace: at once when
// it waits for its next pass, again right after the Run under way when it
// runs now (a wake during a Run is never lost). For whoever queues work for
// the object. 0 when registered, 1 when not (or already removed).
SKENNOW_API int SKENNOW_WakeTPThread(CSkennowTask* object);

// Sets the time from one pass of `object` to the next (rounded up to the
// pool's ticks; below SKENNOW_PASS_MS counts as SKENNOW_PASS_MS, above
// SKENNOW_MAX_PACE_MS as that). It holds until set again; a new object has
// SKENNOW_PASS_MS. Inside the object's Run it decides the next pass; outside,
// a shorter pace moves a waiting pass earlier at once and a longer one takes
// effect after the next pass. Any change of the tick test offset
// (platform/time.h) wakes every object, so that one paced long sees a
// jumped wait at once. 0 when registered, 1 when not.
SKENNOW_API int SKENNOW_PaceTPThread(CSkennowTask* object, unsigned ms);
#define SKENNOW_MAX_PACE_MS 3600000u

// Stops the pool: waits for the Runs under way, ends the worker threads
// (a worker that calls this is left to end on its own once its Run returns)
// and forgets the objects still registered (they are not deleted). The
// handle is invalid afterwards. 0 on success, 1 for a null or unknown pool.
SKENNOW_API int SKENNOW_StopSkennow(HSKENNOW pool);

// Stops every pool still started; 0.
SKENNOW_API int SKENNOW_UnInitialize();
