/* A tiny host: logs in to a directory server, opens a live view of one
   device channel, counts the video frames it receives and logs out.

   usage: live_frames ADDRESS PORT USER PASSWORD DEVICE [FRAMES [SECONDS]]
   Exit 0 once FRAMES video frames (default 1) came within SECONDS
   (default 20); 2 when the login failed, 3 when no frame came. */
#define _POSIX_C_SOURCE 200809L
#include <fleetcore/quorlin_api.h>
#include <fleetcore/vessick_api.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Callbacks come on the libraries' threads. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int login_message = -1; /* first login message; 0 is "logged in" */
static long frames;

static void on_login(int msg, void* user) {
    (void)user;
    pthread_mutex_lock(&lock);
    if (login_message < 0) login_message = msg;
    pthread_mutex_unlock(&lock);
}

static void on_live(int code, void* user) {
    (void)user;
    printf("live message %d\n", code);
    fflush(stdout);
}

static void on_frame(const char* data, int length, int type, unsigned stamp_low, unsigned stamp_high, void* user) {
    unsigned kind = (unsigned)type & ~0x0Fu;
    (void)data, (void)length, (void)stamp_low, (void)stamp_high, (void)user;
    if (kind == 0x63643000u || kind == 0x63643100u) { /* key or other picture */
        pthread_mutex_lock(&lock);
        ++frames;
        pthread_mutex_unlock(&lock);
    }
}

static void pause_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* Polls *value under the lock until it reaches at_least or seconds pass. */
static long wait_for(const long* value, long at_least, int seconds) {
    long v = 0;
    int waited;
    for (waited = 0; waited < seconds * 20; ++waited) {
        pthread_mutex_lock(&lock);
        v = *value;
        pthread_mutex_unlock(&lock);
        if (v >= at_least) break;
        pause_ms(50);
    }
    return v;
}

int main(int argc, char** argv) {
    char digest[33];
    long logged = -1, got;
    long want = argc > 6 ? atol(argv[6]) : 1;
    int seconds = argc > 7 ? atoi(argv[7]) : 20;
    LiveHandle* live = NULL;
    static char window; /* no real window: the decoder only keeps the value */
    int rc = 0, i;

    if (argc < 6) {
        fprintf(stderr, "usage: %s ADDRESS PORT USER PASSWORD DEVICE [FRAMES [SECONDS]]\n", argv[0]);
        return 1;
    }
    QUORLIN_Initialize(0);
    QUORLIN_RegLoginMsg(NULL, on_login);
    /* The server checks the password's MD5 text. */
    if (QUORLIN_Md5Encrypt(argv[4], digest, (int)sizeof digest) != 0 ||
        QUORLIN_LoginDirSvrMD5(argv[1], (unsigned short)atoi(argv[2]), "", argv[3], digest, 0) != 0) {
        fprintf(stderr, "the login could not start\n");
        QUORLIN_UnInitialize();
        return 2;
    }
    memset(digest, 0, sizeof digest);
    for (i = 0; i < seconds * 20 && logged < 0; ++i) {
        pthread_mutex_lock(&lock);
        logged = login_message;
        pthread_mutex_unlock(&lock);
        if (logged < 0) pause_ms(50);
    }
    if (logged != 0) {
        fprintf(stderr, "not logged in (message %ld)\n", logged);
        QUORLIN_LogoutDirSvr();
        QUORLIN_UnInitialize();
        return 2;
    }
    printf("logged in\n");

    if (VESSICK_OpenRealPlay(argv[5], 0, 0, 0, 0, &live) != 0 || !live) {
        fprintf(stderr, "cannot open a live view of %s\n", argv[5]);
        rc = 3;
    } else {
        VESSICK_SetUseRtsp(live, 0); /* the platform's own framing */
        VESSICK_SetRealMsgCallBack(live, NULL, on_live);
        VESSICK_SetRealDataCallBack(live, NULL, on_frame);
        if (VESSICK_StartRealPlay(live, &window, 0) != 0) rc = 3;
        got = rc ? 0 : wait_for(&frames, want, seconds);
        printf("frames received: %ld\n", got);
        if (got < want) rc = 3;
        VESSICK_StopRealPlay(live);
        VESSICK_CloseRealPlay(live);
    }

    QUORLIN_LogoutDirSvr();
    QUORLIN_UnInitialize();
    printf("logged out\n");
    return rc;
}
