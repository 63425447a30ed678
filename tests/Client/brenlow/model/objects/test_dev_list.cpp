// The device-list selection object: its fields, the copies, the id list
// handed out, the one registered dialog function, and the device-control
// manager's entry points.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevListDataBase.h"
#include "model_support/TestNothrowFailure.h"

namespace {

// Tests drive CDevListDataBase through its create and delete functions, its setters and getters,
// and the dialog function that Start calls, then check CDevCtrlMgr's instance and work calls. The
// fake Dialog records its call in g_calls and g_seen and writes a choice back into the object it
// was given. Ids turns the array handed out by GetMultiVehiID into a vector, so lists compare by
// value.
int g_calls = 0;
CDevListDataBase* g_seen = nullptr;

// The host's dialog: writes a choice back.
int Dialog(CDevListDataBase* list) {
    ++g_calls;
    g_seen = list;
    list->SetSelectVehiID(77);
    list->SetSelectChannel(3);
    return 1;
}
// Returns 9, so a Start that reached this function would miss the expected 1.
int OtherDialog(CDevListDataBase*) { return 9; }

int ChnIcon(void*, int, void*) { return 0; }

// Each byte gets i * 7 + 1 cut to eight bits (1, 8, 15, ...), so neighbouring bytes differ and a
// field lost or shifted in a copy shows up in memcmp. The two pointers are only compared, never
// followed or called.
_tagFillTreeParamEx_S FilledParam() {
    _tagFillTreeParamEx_S p;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&p);
    for (size_t i = 0; i < sizeof p; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    p.m_hTree = reinterpret_cast<CTreeCtrl*>(static_cast<uintptr_t>(0x1234));
    p.m_pfnChnIcon = &ChnIcon;
    std::memset(bytes + 244, 0, 4);  // padding: copies need not carry it
    return p;
}

std::vector<int> Ids(CDevListDataBase* list) {
    int* out = nullptr;
    // If GetMultiVehiID left the count unwritten it would stay -1 and fail against the vector's
    // size of 0.
    int count = -1;
    list->GetMultiVehiID(&out, count);
    std::vector<int> ids(out, out + (out ? count : 0));
    if (out) BRENLOW_Release(out);
    EXPECT_EQ(static_cast<int>(ids.size()), count);
    return ids;
}

// One test: the registration lives for the process, so its order matters.
TEST(DevList, StartUsesTheFirstRegisteredFunction) {
    CDevListDataBase* list = CDevListDataBase::CreateDevListObject();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Start(), 2);
    // Null counts as no registration: Start still answers 2 and the place stays free for Dialog.
    CDevListDataBase::SetFUNCSelectDevList(nullptr);
    EXPECT_EQ(list->Start(), 2);
    CDevListDataBase::SetFUNCSelectDevList(&Dialog);
    CDevListDataBase::SetFUNCSelectDevList(&OtherDialog);
    EXPECT_EQ(list->Start(), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen, list);
    EXPECT_EQ(list->GetSelectVehiID(), 77);
    EXPECT_EQ(list->GetSelectChannel(), 3);
    CDevListDataBase::DeleteDevListObject(list);
    EXPECT_EQ(list, nullptr);
}

TEST(DevList, NewObjectIsZero) {
    CDevListDataBase* list = CDevListDataBase::CreateDevListObject();
    ASSERT_NE(list, nullptr);
    _tagFillTreeParamEx_S p = FilledParam();
    // p starts nonzero apart from its padding, so the comparison with zero fails unless GetParam
    // overwrites every field.
    list->GetParam(&p);
    const _tagFillTreeParamEx_S zero{};
    EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
    EXPECT_EQ(list->GetMultiSelect(), 0);
    EXPECT_EQ(list->GetSelectVehiID(), 0);
    EXPECT_EQ(list->GetSelectChannel(), 0);
    EXPECT_TRUE(Ids(list).empty());
    CDevListDataBase::DeleteDevListObject(list);

    CDevListDataBase* none = nullptr;
    CDevListDataBase::DeleteDevListObject(none);
    EXPECT_EQ(none, nullptr);
    // Out of memory: no object.
    FailNextNothrowNew(sizeof(CDevListDataBase));
    EXPECT_EQ(CDevListDataBase::CreateDevListObject(), nullptr);
    EXPECT_TRUE(NothrowFailureUsed());
}

TEST(DevList, IdList) {
    CDevListDataBase* list = CDevListDataBase::CreateDevListObject();
    ASSERT_NE(list, nullptr);
    // A duplicate and a negative id are kept as they are, in order.
    int ids[] = {5, -1, 9, 5};
    list->SetMultiVehiID(ids, 4);
    EXPECT_EQ(Ids(list), (std::vector<int>{5, -1, 9, 5}));
    int count = -1;
    list->GetMultiVehiID(nullptr, count);  // the count alone
    EXPECT_EQ(count, 4);

    const struct {
        int* ids;
        int count;
    } empties[] = {{ids, 0}, {ids, -3}, {nullptr, 4}};
    // Each round stores two ids first, so the second call has to empty a filled list. A count of
    // 0, a negative count and a null pointer with count 4 all clear it.
    for (const auto& e : empties) {
        list->SetMultiVehiID(ids, 2);
        list->SetMultiVehiID(e.ids, e.count);
        // For an empty list only the count is written and the out pointer keeps its old value, so
        // a caller must set it to null beforehand, as Ids does.
        int* out = reinterpret_cast<int*>(0x1);
        count = -1;
        list->GetMultiVehiID(&out, count);
        EXPECT_EQ(count, 0) << e.count;
        EXPECT_EQ(out, reinterpret_cast<int*>(0x1)) << e.count;
    }
    CDevListDataBase::DeleteDevListObject(list);
}

TEST(DevList, CopiesKeepEveryField) {
    CDevListDataBase* a = CDevListDataBase::CreateDevListObject();
    CDevListDataBase* b = CDevListDataBase::CreateDevListObject();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const _tagFillTreeParamEx_S p = FilledParam();
    a->SetParam(&p);
    a->SetParam(nullptr);  // changes nothing
    a->SetMultiSelect(1);
    a->SetSelectVehiID(42);
    a->SetSelectChannel(6);
    int ids[] = {3, 1, 2};
    a->SetMultiVehiID(ids, 3);
    ids[0] = 100;  // the list is a copy

    auto same = [&](CDevListDataBase* c, const char* what) {
        _tagFillTreeParamEx_S q{};
        c->GetParam(&q);
        EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0) << what;
        EXPECT_EQ(q.m_hTree, p.m_hTree) << what;
        EXPECT_EQ(q.m_pfnChnIcon, p.m_pfnChnIcon) << what;
        EXPECT_EQ(c->GetMultiSelect(), 1) << what;
        EXPECT_EQ(c->GetSelectVehiID(), 42) << what;
        EXPECT_EQ(c->GetSelectChannel(), 6) << what;
        EXPECT_EQ(Ids(c), (std::vector<int>{3, 1, 2})) << what;
    };
    same(a, "original");
    *b = *a;
    same(b, "assigned");
    CDevListDataBase* c = new CDevListDataBase(*a);
    same(c, "copy-constructed");
    // Each copy has its own list.
    int other[] = {8};
    // Replacing the source's list afterwards would show through in b and c if they shared its
    // buffer.
    a->SetMultiVehiID(other, 1);
    EXPECT_EQ(Ids(b), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Ids(c), (std::vector<int>{3, 1, 2}));
    // The delete function nulls the pointer passed to it, here the loop variable x. The variables
    // a, b and c keep stale addresses and must not be used after this.
    for (CDevListDataBase* x : {a, b, c}) CDevListDataBase::DeleteDevListObject(x);
}

TEST(DevCtrlMgr, WorkEntryPointsDoNothing) {
    CDevCtrlMgr* mgr = CDevCtrlMgr::GetInstance();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr, CDevCtrlMgr::GetInstance());
    EXPECT_EQ(mgr->StartWork(), 0);
    EXPECT_EQ(mgr->StopWork(), 0);
}

}  // namespace
