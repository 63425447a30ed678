// The library's own registry over a fixture's temporary folders, for tests
// of the managers that read settings through the registry's instance. The
// editions and the server mode go back to their load values afterwards.
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "registry_fixture.h"

// A login as the host hands it over: the restricted flag (0: administrator)
// and the comma-separated privilege ids.
inline void SetUserPrivilegeText(CUserPrivilegeManger& m, int32_t restricted, const char* text) {
    std::vector<char> info(UserPrivilegeInfo::kText + std::strlen(text) + 1, 0);
    std::memcpy(info.data() + UserPrivilegeInfo::kRestricted, &restricted, sizeof restricted);
    std::memcpy(info.data() + UserPrivilegeInfo::kText, text, std::strlen(text));
    m.SetUserPrivilege(info.data());
}

// Runs the host's part on this thread while `threads` readers loop; gives
// the number of reads that saw something they must never see.
inline int CountWrongReadsWhile(int threads, const std::function<bool()>& readIsRight,
                                const std::function<void()>& host) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&] {
            while (!stop.load())
                if (!readIsRight()) ++wrong;
        });
    host();
    stop = true;
    for (auto& t : readers) t.join();
    return wrong.load();
}

class LibraryRegistryFixture : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        Use();
    }
    void TearDown() override {
        Editions(0);
        CSvrVer::GetInstance()->TestReset();
        Cfg()->Init();
        RegistryFixture::TearDown();
    }
    // Nothing cached: the next reads go to the files as they are now.
    void Use() {
        Cfg()->Init();
        Cfg()->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
    }
    static CConfigPlenvoINI* Cfg() { return CConfigPlenvoINI::GetInstance(); }
    static void Editions(int bits, int subBits = 0) {
        CVersionsMgr::GetInstance()->SetVersionValue(bits);
        CVersionsMgr::GetInstance()->SetSubVersionValue(subBits);
    }
    static void PeopleOnly(bool on) { CSvrVer::GetInstance()->SetSvrMode(on ? 1001 : 0); }
};
