/* Loads libvessick.so, starts the timed snapshots with jobs in the map and
   the query manager with queries queued, and leaves without stopping them:
   "close" unloads the library with dlclose, "exit" ends the process with
   both running. Prints "done" last. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

typedef int (*InitFn)(int, unsigned, unsigned, unsigned);
typedef int (*VoidFn)(void);
typedef int (*DirFn)(const char*, int);
typedef int (*DevFn)(const char*, int, int, int, int, int);
typedef int (*IntervalFn)(unsigned);
typedef int (*QTOpenFn)(void**, const char*);
typedef int (*QTStartFn)(void*, int, const char*);

static void Pause(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    InitFn init = (InitFn)dlsym(lib, "VESSICK_Initialize");
    DirFn dir = (DirFn)dlsym(lib, "VESSICK_SetDirSvr");
    DevFn dev = (DevFn)dlsym(lib, "VESSICK_SNSetSnapshotDev");
    VoidFn open = (VoidFn)dlsym(lib, "VESSICK_SNOpenSnapshotTimer");
    IntervalFn interval = (IntervalFn)dlsym(lib, "VESSICK_SNSetSnapshotTimerInterval");
    QTOpenFn qtOpen = (QTOpenFn)dlsym(lib, "VESSICK_QTOpenQueryTransparent");
    QTStartFn qtStartEx = (QTStartFn)dlsym(lib, "VESSICK_QTStartQueryTransparentEX");
    VoidFn qtMgr = (VoidFn)dlsym(lib, "VESSICK_QTStartQueryTransparentMgr");
    if (!init || !dir || !dev || !open || !interval || !qtOpen || !qtStartEx || !qtMgr) return 4;
    init(0, 16, 64, 2);
    /* Nobody answers there: the jobs' tasks wait for their address. */
    dir("127.0.0.1", 9);
    interval(0);
    for (int i = 0; i < 30; ++i) {
        char id[16];
        snprintf(id, sizeof id, "UNLOAD-%02d", i);
        if (dev(id, i % 4, 0, 1, 0, 5) != 0) return 5;
    }
    open();
    for (int i = 0; i < 5; ++i) {
        void* q = NULL;
        char id[16];
        snprintf(id, sizeof id, "QUERY-%02d", i);
        if (qtOpen(&q, id) != 0 || qtStartEx(q, 1, "param") != 0) return 7;
    }
    qtMgr();
    Pause(1300);
    if (strcmp(argv[2], "close") == 0) {
        if (dlclose(lib) != 0) return 6;
        printf("done\n");
        return 0;
    }
    printf("done\n");
    fflush(stdout);
    return 0; /* exit with the timer and the jobs' tasks running */
}
