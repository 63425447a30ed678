// Sockets for the simulated servers (plain POSIX; 127.0.0.1 unless a
// program of its own is told another address).
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A socket bound to 127.0.0.1 on an ephemeral port; -1 on failure.
int BindLoopback(int type, uint16_t* port);
// A TCP listener on 127.0.0.1 on an ephemeral port; -1 on failure.
int ListenLoopback(uint16_t* port);
// The same on an IPv4 address given as text, on port wanted (0: an
// ephemeral one); -1 on failure or a text that is no IPv4 address.
int BindIPv4(int type, const std::string& address, uint16_t wanted, uint16_t* port);
int ListenIPv4(const std::string& address, uint16_t* port);
// A TCP listener on 127.0.0.1 at the given port (the UDP port of another
// server, say); -1 when it is taken.
int ListenLoopbackAt(uint16_t port);
// A connection waiting on the listener within timeoutMs, Nagle off; -1 when
// none came.
int AcceptWithin(int listenFd, int timeoutMs);
// Writes all bytes (blocking socket); false on error.
bool WriteAll(int fd, const uint8_t* p, size_t n);
// Reads exactly n bytes unless the peer closes, an error occurs, stop is
// set, or timeoutMs passes; returns the bytes read.
size_t ReadSome(int fd, uint8_t* p, size_t n, int timeoutMs, const std::atomic<bool>* stop);
// Writes the first bytes of p in writes of the pieces' sizes (never past n),
// pausing delayMs after each, until the pieces end, a write fails or stop is
// set; returns the bytes written. The caller sends the rest.
size_t WritePieces(int fd, const uint8_t* p, size_t n, const std::vector<size_t>& pieces, int delayMs,
                   const std::atomic<bool>* stop);
void SleepMs(int ms);

// Another address of the loopback host, as a datagram source: a stranger to
// a client that talks to 127.0.0.1. Nothing binds to it.
constexpr uint32_t kOtherLoopbackHost = 0x7F000002;  // 127.0.0.2, host order
// Sends one datagram from fd (bound to 127.0.0.1) with 127.0.0.2 as its
// source address; false when it did not go out whole.
bool SendFromOtherAddress(int fd, const uint8_t* p, size_t n, const sockaddr_in& to);

// Where a server's datagram leaves from: its own socket, a second socket of
// the same address (another port), or another address (127.0.0.2).
enum class Sender { Self, OtherPort, OtherAddress };
// Sends one datagram as from says: self is the server's socket, second its
// second socket (-1: a short-lived one is made). False when it did not go
// out whole.
bool SendDatagram(Sender from, int self, int second, const uint8_t* p, size_t n, const sockaddr_in& to);

// A port on 127.0.0.1 that refuses every connect (bound, never listening).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port;
};

// A listener whose accept queue is full and never served: a further connect
// gets no answer (its SYN is dropped), as from a black-holed address.
class BlackHoleListener {
public:
    BlackHoleListener();
    ~BlackHoleListener();
    uint16_t port() const { return m_port; }
    bool ok() const { return m_full; }

private:
    int m_fd;
    uint16_t m_port;
    bool m_full;
    std::vector<int> m_fillers;
};

}  // namespace sim
