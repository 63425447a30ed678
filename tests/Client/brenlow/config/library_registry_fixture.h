// The library's own registry over a fixture's temporary folders, for tests
// of the managers that read settings through the registry's instance. The
// editions and the server mode go back to their load values afterwards.
#pragma once
#include "Client/brenlow/config/SvrVer.h"
#include "registry_fixture.h"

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
