/*
 * Checks that libraries linked with this program share one CStaticObject instance, while the
 * addresses reported for the two base copies differ from each other and from the program's own
 * tag.
 */
#include <gtest/gtest.h>

#include "base/BaseModule.h"
#include "libs/singleton_api.h"

TEST(StaticObject, OneInstanceSeenFromEveryLibraryThatLinksTheOwner) {
    void* a = SingletonUser_a();
    void* b = SingletonUser_b();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, CStaticObject<CTestMgr>::GetInstance());
    EXPECT_EQ(CStaticObject<CTestMgr>::GetInstance(), CStaticObject<CTestMgr>::GetInstance());
    EXPECT_EQ(static_cast<CTestMgr*>(a)->value, 17);
}

TEST(BaseCopies, EachLibraryKeepsItsOwnHiddenBase) {
    const void* a = BaseCopy_a();
    const void* b = BaseCopy_b();
    EXPECT_NE(a, b);
    EXPECT_NE(a, BaseModuleTag());
    EXPECT_NE(b, BaseModuleTag());
}
