/*
 * Builds a combo box with the two helper functions and checks that texts and item data stay paired
 * and in order.
 */
#include <gtest/gtest.h>

#include "Client/brenlow/ui/ComboItems.h"
#include "platform/string.h"

TEST(ComboItems, InsertAtAPositionAndAppendAtTheCount) {
    CComboBox box;
    AddComboItem(&box, u"a", 10);
    AddComboItem(&box, u"c", 30);
    InsertComboItem(&box, 1, u"b", 20);
    ASSERT_EQ(box.GetCount(), 3);
    const char16_t* texts[] = {u"a", u"b", u"c"};
    for (int i = 0; i < 3; ++i) {
        CString t;
        box.GetLBText(i, t);
        EXPECT_EQ(std::u16string(t.GetString()), texts[i]);
        // Item data follows the position: 10, 20, 30.
        EXPECT_EQ(box.GetItemData(i), static_cast<DWORD_PTR>(10 * (i + 1)));
    }
    AddComboItem(nullptr, u"x", 1);  // no box: nothing to do
}
