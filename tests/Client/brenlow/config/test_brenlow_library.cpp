// libbrenlow.so exports its classes, functions and singleton instances and
// keeps its copy of the base library to itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

class BrenlowLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        lib = dlopen(BRENLOW_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override {
        if (lib) dlclose(lib);
    }
    void* lib = nullptr;
};

TEST_F(BrenlowLibrary, ExportsItsNamesAndHidesTheBase) {
    const char* exported[] = {
        "_Z18BRENLOW_Initializev",
        "_Z20BRENLOW_UnInitializev",
        "_Z15BRENLOW_ReleasePv",
        "_Z12ShowMsgTipExPKDsS0_j",
        "_Z12ShowMsgTipExiPKDsj",
        "_Z17FormatAlarmStringiii",
        "_Z18GetGeocoderMapTypev",
        "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE",
        "_ZN13CStaticObjectI16CConfigPlenvoINIE11GetInstanceEv",
        "_ZN16CConfigPlenvoINI4InitEv",
        "_ZN16CConfigPlenvoINI10ReadIniIntEi",
        "_ZN16CConfigPlenvoINI13SaveINIToFileEPKDs",
    };
    for (const char* name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The language table is the library's own, never shared.
    EXPECT_EQ(dlsym(lib, "_Z19GetLanguageInstancev"), nullptr);
}

TEST_F(BrenlowLibrary, TheRegistryIsBuiltEmptyAtLoad) {
    void* instance = dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE");
    auto readInt = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "_ZN16CConfigPlenvoINI10ReadIniIntEi"));
    auto init = reinterpret_cast<void (*)(void*)>(dlsym(lib, "_ZN16CConfigPlenvoINI4InitEv"));
    ASSERT_TRUE(instance && readInt && init);
    EXPECT_EQ(readInt(instance, 3), 0) << "nothing registered before Init";
    init(instance);
    EXPECT_EQ(readInt(instance, 3), 6605) << "the directory port's default after Init";
}

TEST_F(BrenlowLibrary, TheSingletonAccessorIsExportedAndGivesTheLibrarysObject) {
    auto getInstance =
        reinterpret_cast<void* (*)()>(dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE11GetInstanceEv"));
    void* instance = dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE");
    auto readInt = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "_ZN16CConfigPlenvoINI10ReadIniIntEi"));
    auto init = reinterpret_cast<void (*)(void*)>(dlsym(lib, "_ZN16CConfigPlenvoINI4InitEv"));
    ASSERT_TRUE(getInstance && instance && readInt && init);
    void* got = getInstance();
    EXPECT_EQ(got, instance);
    EXPECT_EQ(getInstance(), got);
    // The object the library itself works on: initialised through the
    // accessor, it answers through the instance.
    init(got);
    EXPECT_EQ(readInt(instance, 3), 6605);
}

}  // namespace
