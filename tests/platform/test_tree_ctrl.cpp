// The headless tree control: order of children, state bits under their
// mask, and handles that stay dead once their items are gone.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "support/U16Printers.h"

TEST(TreeCtrl, ChildrenStateAndDeadHandles) {
    CTreeCtrl tree;
    HTREEITEM root = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"root", 0, 0, 0, 0, 7, TVI_ROOT, TVI_LAST);
    HTREEITEM a = tree.InsertItem(u"a", root);
    HTREEITEM b = tree.InsertItem(u"b", root);
    ASSERT_TRUE(root && a && b);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetItemData(root), 7u);
    EXPECT_EQ(tree.GetChildItem(root), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), nullptr);
    EXPECT_EQ(tree.GetParentItem(b), root);
    EXPECT_EQ(tree.GetParentItem(root), nullptr);

    EXPECT_TRUE(tree.SetItem(a, TVIF_STATE, nullptr, 0, 0, 0x3000 | 0x1, TVIS_STATEIMAGEMASK, 0));
    EXPECT_EQ(tree.GetItemState(a, 0xFFFF), 0x3000u);  // bits outside the mask untouched
    EXPECT_TRUE(tree.SetItem(a, TVIF_TEXT | TVIF_PARAM, u"a2", 0, 0, 0, 0, 9));
    EXPECT_EQ(tree.GetItemText(a), u"a2");
    EXPECT_EQ(tree.GetItemState(a, TVIS_STATEIMAGEMASK), 0x3000u);
    EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
    EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    EXPECT_EQ(tree.GetCount(), 3u);

    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_FALSE(tree.SetItem(a, TVIF_TEXT, u"x", 0, 0, 0, 0, 0));
    EXPECT_EQ(tree.InsertItem(u"orphan", a), nullptr);
    HTREEITEM fresh = tree.InsertItem(u"new");
    EXPECT_NE(fresh, root);  // never reused
    EXPECT_NE(fresh, a);
    EXPECT_EQ(tree.GetItemText(a), u"");
    EXPECT_EQ(tree.GetItemData(b), 0u);
    EXPECT_EQ(tree.GetNextSiblingItem(a), nullptr);
}
