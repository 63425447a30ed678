// The factory's kinds and release rule, and the groups.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/ModelCounts.h"
#include "support/U16Printers.h"

namespace {

// Tests create devices, vehicles and groups through the CFactory singleton and check when its
// delete functions destroy them. A new object has one reference; a delete call gives up one and
// nulls the caller's pointer only when the object went with it, so a pointer that stays set means
// someone else still holds the object. Live counts are compared with values read at the start of
// each test. The group test covers the COMMONGROUP functions, which also accept null.
CFactory* F() { return CFactory::GetInstance(); }
int LiveDevices() { return modelcounts::Live(modelcounts::kDevice); }

TEST(Factory, DeviceKindByType) {
    struct Case {
        int type;
        const char* cls;
        const char16_t* io2;
    } cases[] = {{3, "CDevDvs", u"IO_3"}, {0, "CDevMDVR", u"IO_ 3"}, {2, "CDevMDVR", u"IO_ 3"}, {-1, "CDevMDVR", u"IO_ 3"}};
    // Only type 3 gives a CDevDvs; 0, 2 and even -1 give a CDevMDVR. The name for index 2 carries
    // the number 3, and the CDevMDVR form has a space before it.
    for (const Case& c : cases) {
        CDevBase* d = F()->CreateDeviceObject(c.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetRefCount(), 1);
        EXPECT_STREQ(d->GetRuntimeClass()->m_lpszClassName, c.cls) << c.type;
        EXPECT_EQ(d->GetIOName(2), c.io2) << c.type;
        F()->DeleteDeviceObject(d);
        EXPECT_EQ(d, nullptr);
    }
}

TEST(Factory, ReleaseRule) {
    const int dev0 = LiveDevices();
    const int veh0 = modelcounts::Live(modelcounts::kVehicle);
    const int grp0 = modelcounts::Live(modelcounts::kGroup);

    CDevBase* d = F()->CreateDeviceObject(0);
    EXPECT_EQ(LiveDevices(), dev0 + 1);
    F()->DeleteDeviceObject(d);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(LiveDevices(), dev0);
    F()->DeleteDeviceObject(d);  // null does nothing

    CVehicleBase* v = F()->CreateVehicleObject();
    ASSERT_NE(v, nullptr);
    v->AddRef();
    CVehicleBase* kept = v;
    // Two references are held, so the first delete only lowers the count to 1 and leaves v set;
    // the second one destroys the vehicle.
    F()->DeleteVehicleObject(v);
    EXPECT_EQ(v, kept);
    EXPECT_EQ(v->GetRefCount(), 1);
    EXPECT_EQ(modelcounts::Live(modelcounts::kVehicle), veh0 + 1);
    F()->DeleteVehicleObject(v);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(modelcounts::Live(modelcounts::kVehicle), veh0);

    // A count already at 0 destroys at once.
    CDevGroup* g = F()->CreateGroupObject();
    ASSERT_NE(g, nullptr);
    // Release alone only lowers the count: the group can still be read at 0 and waits for the
    // factory to destroy it.
    g->Release();
    EXPECT_EQ(g->GetRefCount(), 0);
    F()->DeleteGroupObject(g);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(modelcounts::Live(modelcounts::kGroup), grp0);
}

// Two threads each give up one of the last two references of many devices:
// each device is destroyed exactly once.
TEST(Factory, LastTwoReleasesOnTwoThreads) {
    const int dev0 = LiveDevices();
    constexpr int kCount = 2000;
    std::vector<CDevBase*> a(kCount), b(kCount);
    for (int i = 0; i < kCount; ++i) {
        a[i] = F()->CreateDeviceObject(i % 4);
        // The second reference is added before the threads start, so a and b each own one
        // reference to the same device.
        a[i]->AddRef();
        b[i] = a[i];
    }
    int destroyedA = 0, destroyedB = 0;
    std::thread t1([&] {
        for (CDevBase*& p : a) {
            F()->DeleteDeviceObject(p);
            // A null pointer marks the call that destroyed the device. The split between the
            // threads varies, but the two sums must add up to 2000.
            destroyedA += p == nullptr;
        }
    });
    std::thread t2([&] {
        for (CDevBase*& p : b) {
            F()->DeleteDeviceObject(p);
            destroyedB += p == nullptr;
        }
    });
    t1.join();
    t2.join();
    EXPECT_EQ(destroyedA + destroyedB, kCount);
    EXPECT_EQ(LiveDevices(), dev0);
}

TEST(Groups, FunctionsWithNullAndLevels) {
    CDevGroup* l2 = F()->CreateGroupObject();
    CDevGroup* l3 = F()->CreateGroupObject();
    _tagGPSDEVGroupClient c;
    c.nID = 7;
    c.strName = u"North Depot";
    c.nParentID = 1;
    c.nLevel = 2;
    COMMONGROUP_SetGroupClientInfo(l2, &c);
    // The same record is refilled for l3. The checks on l2 come later and still expect the first
    // values, so the setter has to copy.
    c.nID = 8;
    c.strName = u"Yard";
    c.nParentID = 7;
    c.nLevel = 3;
    COMMONGROUP_SetGroupClientInfo(l3, &c);
    // A null group yields an empty name and zeros, but image 1. Level 2 has image 2 and level 3
    // has image 1. The last two columns are not checked for null, as they belong to member
    // functions.
    struct Case {
        CDevGroup* g;
        const char16_t* name;
        int id, parent, level, image, not2or3, is2;
    } cases[] = {
        {nullptr, u"", 0, 0, 0, 1, -1, -1},
        {l2, u"North Depot", 7, 1, 2, 2, 0, 1},
        {l3, u"Yard", 8, 7, 3, 1, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(COMMONGROUP_GetGroupName(k.g), k.name);
        EXPECT_EQ(COMMONGROUP_GetGroupID(k.g), k.id);
        EXPECT_EQ(COMMONGROUP_GetParentGroupID(k.g), k.parent);
        EXPECT_EQ(COMMONGROUP_GetGroupLevel(k.g), k.level);
        EXPECT_EQ(COMMONGROUP_GetGroupImage(k.g), k.image);
        if (k.g) {
            EXPECT_EQ(k.g->IsLevelNot2Or3(), k.not2or3);
            EXPECT_EQ(k.g->IsLevel2(), k.is2);
            EXPECT_EQ(COMMONGROUP_GetGroupClientInfo(k.g)->nID, k.id);
        }
    }
    EXPECT_EQ(COMMONGROUP_GetGroupClientInfo(nullptr), nullptr);
    COMMONGROUP_SetGroupClientInfo(nullptr, &c);
    COMMONGROUP_SetGroupInfo(nullptr, nullptr);
    c.nLevel = 5;
    l3->SetGroupClientInfo(&c);
    EXPECT_EQ(l3->IsLevelNot2Or3(), 1);

    EXPECT_EQ(l2->IsGroupName(u"north DEPOT"), 1);
    EXPECT_EQ(l2->IsGroupName(u"North Depot "), 0);
    EXPECT_EQ(l2->IsGroupName(nullptr), 0);
    c.strName = u"\u00c5lesund";  // Å
    l3->SetGroupClientInfo(&c);
    EXPECT_EQ(l3->IsGroupName(u"\u00e5lesund"), 0);  // only ASCII letters fold
    EXPECT_EQ(l3->IsGroupName(u"\u00c5LESUND"), 1);

    // From the server's record.
    _tagGPSDEVGroup rec;
    std::memset(&rec, 0, sizeof rec);
    rec.SetID(12);
    rec.SetParentID(7);
    rec.SetLevel(2);
    // Copies five letters without a terminator; the zero fill above supplies it.
    std::memcpy(rec.Name, "Depot", 5);
    COMMONGROUP_SetGroupInfo(l3, &rec);
    EXPECT_EQ(COMMONGROUP_GetGroupID(l3), 12);
    EXPECT_EQ(COMMONGROUP_GetGroupLevel(l3), 2);
    EXPECT_EQ(COMMONGROUP_GetGroupName(l3), u"Depot");

    // The lookup does not find id 12 although l3 carries it now: setting a group's info does not
    // make it known there.
    EXPECT_EQ(GetGroupNameByID(12), u"");
    F()->DeleteGroupObject(l2);
    F()->DeleteGroupObject(l3);
}

}  // namespace
