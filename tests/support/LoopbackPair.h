// A connected TCP pair on the loopback for tests that hand one end to the
// code under test and keep the other as a plain blocking socket.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// *mine is the connecting end, *peer the accepted one. False, with both -1
// and nothing left open, when either end is missing.
inline bool LoopbackTcpPair(int* mine, int* peer) {
    *mine = *peer = -1;
    int lst = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lst < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lst, 16) != 0 ||
        getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(lst);
        return false;
    }
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int s = -1;
    if (c >= 0 && connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) s = accept4(lst, nullptr, nullptr, SOCK_CLOEXEC);
    close(lst);
    if (s < 0) {
        if (c >= 0) close(c);
        return false;
    }
    *mine = c;
    *peer = s;
    return true;
}
