// The headless combo box keeps items, data and selection as a list box does.
#include <gtest/gtest.h>

#include "platform/ui.h"

TEST(ComboBox, InsertAppendAndOutOfRange) {
    CComboBox box;
    EXPECT_EQ(box.AddString(u"b"), 0);
    // An index of -1 appends, and the return value is the index the item got.
    EXPECT_EQ(box.InsertString(-1, u"c"), 1);
    EXPECT_EQ(box.InsertString(0, u"a"), 0);
    EXPECT_EQ(box.InsertString(3, u"d"), 3) << "at the count appends";
    // The count is 4 by now, so 5 would leave a gap and is refused.
    EXPECT_EQ(box.InsertString(5, u"x"), CB_ERR);
    ASSERT_EQ(box.GetCount(), 4);
    CString t;
    const char16_t* want[] = {u"a", u"b", u"c", u"d"};
    for (int i = 0; i < 4; ++i) {
        // The return value is the text length, 1 for each of these.
        EXPECT_EQ(box.GetLBText(i, t), 1);
        EXPECT_EQ(t, want[i]);
    }
    EXPECT_EQ(box.GetLBText(4, t), CB_ERR);
    // The string still held "d", so a failed read must clear it.
    EXPECT_TRUE(t.IsEmpty());
}

TEST(ComboBox, DataAndSelectionFollowTheirItems) {
    CComboBox box;
    box.AddString(u"one");
    box.AddString(u"two");
    EXPECT_EQ(box.SetItemData(1, 42), 0);
    EXPECT_EQ(box.SetItemData(2, 7), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    EXPECT_EQ(box.SetCurSel(1), 1);
    box.InsertString(0, u"zero");  // shifts the selected item down
    EXPECT_EQ(box.GetCurSel(), 2);
    EXPECT_EQ(box.GetItemData(2), 42u);
    EXPECT_EQ(box.GetItemData(0), 0u);
    // The error value comes back through an unsigned type, hence the cast.
    EXPECT_EQ(box.GetItemData(9), static_cast<DWORD_PTR>(CB_ERR));
    // A bad index does more than fail: it also drops the current selection.
    EXPECT_EQ(box.SetCurSel(9), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    box.SetCurSel(0);
    box.ResetContent();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
}
