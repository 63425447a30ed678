// fleet_sim: the simulated platform as a program, so that a host developer
// can log in and watch live video without a platform server.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "tools/sim/SimPlatform.h"
#include "tools/sim/program/SimOptions.h"

namespace {

void PrintSetup(const sim::PlatformSetup& s, uint16_t port) {
    std::printf("account \"%s\"%s%s%s\n", s.user.c_str(), s.company.empty() ? "" : " of \"",
                s.company.c_str(), s.company.empty() ? "" : "\"");
    for (const auto& a : s.moreAccounts)
        std::printf("account \"%s\"%s%s%s\n", a.user.c_str(), a.company.empty() ? "" : " of \"", a.company.c_str(),
                    a.company.empty() ? "" : "\"");
    std::printf("device %s streams %s\n", s.device.c_str(), s.videoFile.c_str());
    for (const auto& d : s.moreDevices) std::printf("device %s streams %s\n", d.idno.c_str(), d.videoFile.c_str());
    // Last: scripts wait for this line.
    std::printf("directory server %s:%u\n", s.address.c_str(), port);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimOptions o;
    std::string error;
    if (!sim::ParseSimOptions(argc, argv, sim::DemoVideoFile(), &o, &error)) {
        std::fprintf(stderr, "fleet_sim: %s\n\n%s", error.c_str(), sim::SimUsageText());
        return 1;
    }
    if (o.help) {
        std::fputs(sim::SimUsageText(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM are blocked before any thread starts and taken
    // below, so a Ctrl-C ends the run in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Platform platform;
    if (!platform.Start(o.setup, &error)) {
        std::fprintf(stderr, "fleet_sim: %s\n", error.c_str());
        return 2;
    }
    PrintSetup(o.setup, platform.DirPort());

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(o.durationSeconds);
    const timespec tick{0, 200 * 1000 * 1000};
    const char* why = "time is up";
    for (;;) {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
            why = "interrupted";
            break;
        }
        if (o.durationSeconds > 0 && std::chrono::steady_clock::now() >= until) break;
    }
    platform.Stop();
    std::printf("stopped (%s): %d media-server requests, %d pictures sent\n", why, platform.MediaRequests(),
                platform.PicturesSent());
    return 0;
}
