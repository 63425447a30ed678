// The simulated directory server naming the simulated storage server, both
// stamped with the library's tick, for the data-link tests.
#pragma once
#include "LinkTestUtil.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimStorage.h"

// Every storage lookup at dir is answered with media's 127.0.0.1 address.
inline void NameStorageServer(sim::DirServer& dir, sim::MediaServer& media) {
    dir.SetClock(&LibraryTick);
    media.SetClock(&LibraryTick);
    sim::AddrRecord rec;
    rec.client1 = "127.0.0.1";
    rec.port = media.port();
    dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
}
