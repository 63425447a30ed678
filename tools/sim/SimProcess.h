// A server program the tests run as a child process (a Python script on
// 127.0.0.1): started with its arguments, it prints "PORT <n>" once it
// listens; it is ended by its process id.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class PortServerProcess {
public:
    PortServerProcess() = default;
    ~PortServerProcess();
    PortServerProcess(const PortServerProcess&) = delete;
    PortServerProcess& operator=(const PortServerProcess&) = delete;

    // Runs argv (argv[0] the program's path) and waits up to 10 s for its
    // port; false (and nothing left running) when none came.
    bool Start(const std::vector<std::string>& argv);
    uint16_t Port() const { return m_port; }
    // SIGTERM, SIGKILL when it has not gone within 5 s.
    void Stop();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    uint16_t m_port = 0;
};

}  // namespace sim
