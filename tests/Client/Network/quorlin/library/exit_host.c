/* A host as small as a user's first try, in C: loads the two network
 * libraries at run time, brings them to one state and then ends.
 *   exit_host LIBDIR STATE ENDING [DIRPORT DEVICE]
 * STATE: nothing; vessick (VESSICK_Initialize); quorlin (QUORLIN_Initialize);
 * login (logged in to the directory server on 127.0.0.1:DIRPORT); logout
 * (logged in and out, not un-initialised); uninit (logged in and out and
 * QUORLIN_UnInitialize called); live (logged in, a live view of DEVICE
 * streaming); download (logged in, a download of the application
 * information under way: the test's server takes the connection and stays
 * silent). ENDING: return (from main), exit (exit(3) on this thread),
 * dlclose (both libraries closed, then return).
 * Prints "ending" just before it ends (and after a dlclose how many threads
 * are left, counting this one and none of a sanitizer runtime's own); a
 * state not reached exits with 20+. */
#define _DEFAULT_SOURCE 1 /* usleep */
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* For the entry points' types only: every one is bound by name. */
#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/Network/vessick/vessick_api.h"

static void* g_quorlin;
static void* g_vessick;
/* Kept like a real host keeps it, in its own memory. */
static LiveHandle* g_live;
static char g_window;

static atomic_int g_loginMessage = -1;
static atomic_int g_frames;

static void OnLogin(int code, void* user) {
    int none = -1;
    (void)user;
    atomic_compare_exchange_strong(&g_loginMessage, &none, code);
}
static void OnLive(int code, void* user) { (void)code, (void)user; }
static void OnData(const char* d, int n, int type, unsigned lo, unsigned hi, void* user) {
    (void)d, (void)n, (void)type, (void)lo, (void)hi, (void)user;
    atomic_fetch_add(&g_frames, 1);
}

static void* Sym(void* library, const char* name) {
    void* p = dlsym(library, name);
    if (!p) {
        fprintf(stderr, "exit_host: %s missing\n", name);
        exit(21);
    }
    return p;
}

/* The entry point NAME of LIBRARY with its declared type. */
#define BIND(library, name) ((__typeof__(&name))Sym(library, #name))

/* Polls for at most 10 s. */
static int WaitFor(atomic_int* value, int atLeast) {
    for (int i = 0; i < 1000; ++i) {
        if (atomic_load(value) >= atLeast) return 1;
        usleep(10 * 1000);
    }
    return 0;
}

static int Login(unsigned short port) {
    BIND(g_quorlin, QUORLIN_Initialize)(0);
    /* The media links' UDP sockets on the loopback only (the stand-in's
       test hook). */
    void (*setBind)(uint32_t) = (void (*)(uint32_t))dlsym(RTLD_DEFAULT, "WIRROCK_TestSetUdpBindAddress");
    if (setBind) setBind(htonl(INADDR_LOOPBACK));
    BIND(g_quorlin, QUORLIN_RegLoginMsg)(NULL, OnLogin);
    char digest[33] = {0};
    if (BIND(g_quorlin, QUORLIN_Md5Encrypt)("demo", digest, sizeof digest) != 0) return 22;
    if (BIND(g_quorlin, QUORLIN_LoginDirSvrMD5)("127.0.0.1", port, "", "demo", digest, 0) != 0) return 23;
    if (!WaitFor(&g_loginMessage, 0) || atomic_load(&g_loginMessage) != 0) {
        fprintf(stderr, "exit_host: login message %d\n", atomic_load(&g_loginMessage));
        return 24;
    }
    return 0;
}

static int Live(const char* device) {
    if (BIND(g_vessick, VESSICK_OpenRealPlay)(device, 0, 0, 0, 0, &g_live) != 0 || !g_live) return 25;
    BIND(g_vessick, VESSICK_SetUseRtsp)(g_live, 0);
    BIND(g_vessick, VESSICK_SetRealMsgCallBack)(g_live, NULL, OnLive);
    BIND(g_vessick, VESSICK_SetRealDataCallBack)(g_live, NULL, OnData);
    if (BIND(g_vessick, VESSICK_StartRealPlay)(g_live, (HWND)&g_window, 0) != 0) return 26;
    /* Frames coming: the stream runs on the pools' threads now. */
    if (!WaitFor(&g_frames, 10)) {
        fprintf(stderr, "exit_host: %d frames\n", atomic_load(&g_frames));
        return 27;
    }
    return 0;
}

static void OnDown(int kind, const void* data, void* user) { (void)kind, (void)data, (void)user; }

/* True once this process has a TCP connection up to 127.0.0.1:port. */
static int ConnectedTo(unsigned short port) {
    FILE* f = fopen("/proc/self/net/tcp", "r");
    if (!f) return 0;
    char line[512];
    int found = 0;
    while (!found && fgets(line, sizeof line, f)) {
        unsigned addr, remotePort, state;
        if (sscanf(line, " %*d: %*x:%*x %x:%x %x", &addr, &remotePort, &state) == 3 && addr == 0x0100007Fu &&
            remotePort == port && state == 1 /* established */)
            found = 1;
    }
    fclose(f);
    return found;
}

static int Download(unsigned short port) {
    void* handle = NULL;
    if (BIND(g_quorlin, QUORLIN_DOWNOpenAppInfo)(&handle) != 0 || !handle) return 28;
    BIND(g_quorlin, QUORLIN_SetDataCB)(handle, NULL, OnDown);
    if (BIND(g_quorlin, QUORLIN_Start)(handle) != 0) return 29;
    /* Connected: the worker sends its request and waits for the answer. */
    for (int i = 0; i < 1000 && !ConnectedTo(port); ++i) usleep(10 * 1000);
    return ConnectedTo(port) ? 0 : 30;
}

static int CountThreads(void) {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    for (struct dirent* e; (e = readdir(d));)
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

/* A joined thread can still be listed for a moment: the kernel wakes the
 * joiner before it has taken the thread off /proc/self/task. Waits (up to
 * 2 s) until at most `most` threads are listed, and returns the count. */
static int CountThreadsSettled(int most) {
    int n = CountThreads();
    for (int i = 0; i < 200 && n > most; ++i) {
        usleep(10 * 1000);
        n = CountThreads();
    }
    return n;
}

static void* TellTid(void* arg) {
    *(long*)arg = syscall(SYS_gettid);
    return NULL;
}

/* Threads present before any library is loaded, once a first thread of
 * this program has come and gone: a sanitizer runtime (ThreadSanitizer)
 * starts one of its own at the first thread and keeps it. */
static int RuntimeThreads(void) {
    pthread_t t;
    long tid = 0;
    if (pthread_create(&t, NULL, TellTid, &tid) == 0) pthread_join(t, NULL);
    /* Counted once the joined thread has left the list. */
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%ld", tid);
    for (int i = 0; i < 200 && tid > 0 && access(path, F_OK) == 0; ++i) usleep(10 * 1000);
    return CountThreads() - 1;
}

static char g_path[4096];

static void* Load(const char* dir, const char* name) {
    snprintf(g_path, sizeof g_path, "%s/%s", dir, name);
    void* h = dlopen(g_path, RTLD_NOW);
    if (!h) fprintf(stderr, "exit_host: %s\n", dlerror());
    return h;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: exit_host LIBDIR STATE ENDING [DIRPORT DEVICE]\n");
        return 20;
    }
    const char* state = argv[2];
    const char* ending = argv[3];
    const unsigned short port = argc > 4 ? (unsigned short)atoi(argv[4]) : 0;
    const char* device = argc > 5 ? argv[5] : "";
    const int runtimeThreads = RuntimeThreads();
    g_quorlin = Load(argv[1], "libquorlin.so");
    g_vessick = Load(argv[1], "libvessick.so");
    if (!g_quorlin || !g_vessick) return 20;
    int rc = 0;
    if (!strcmp(state, "vessick")) {
        BIND(g_vessick, VESSICK_Initialize)(0, 128, 2000, 2);
    } else if (!strcmp(state, "quorlin")) {
        BIND(g_quorlin, QUORLIN_Initialize)(0);
    } else if (!strcmp(state, "login") || !strcmp(state, "live")) {
        rc = Login(port);
        if (rc == 0 && !strcmp(state, "live")) rc = Live(device);
    } else if (!strcmp(state, "download")) {
        rc = Login(port);
        if (rc == 0) rc = Download(port);
    } else if (!strcmp(state, "logout") || !strcmp(state, "uninit")) {
        rc = Login(port);
        if (rc == 0) BIND(g_quorlin, QUORLIN_LogoutDirSvr)();
        if (rc == 0 && !strcmp(state, "uninit")) BIND(g_quorlin, QUORLIN_UnInitialize)();
    } else if (strcmp(state, "nothing") != 0) {
        rc = 20;
    }
    if (rc != 0) return rc;
    printf("ending\n");
    fflush(stdout);
    if (!strcmp(ending, "exit")) exit(3);
    if (!strcmp(ending, "dlclose")) {
        dlclose(g_vessick);
        dlclose(g_quorlin);
        /* Nothing of the libraries may run on: only this thread is left. */
        printf("threads %d\n", CountThreadsSettled(runtimeThreads + 1) - runtimeThreads);
    }
    return 0;
}
