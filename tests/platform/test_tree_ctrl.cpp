// The headless tree control: order of children, state bits under their
// mask, and handles that stay dead once their items are gone.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui.h"
#include "support/U16Printers.h"

TEST(TreeCtrl, ChildrenStateAndDeadHandles) {
    CTreeCtrl tree;
    // The mask says which of the following arguments count: here the text and the item data 7, not
    // the zero images and states.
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

    // Of 0x3001 only the bits under the state image mask are stored, so 0x3000 arrives and 0x1 is
    // dropped.
    EXPECT_TRUE(tree.SetItem(a, TVIF_STATE, nullptr, 0, 0, 0x3000 | 0x1, TVIS_STATEIMAGEMASK, 0));
    EXPECT_EQ(tree.GetItemState(a, 0xFFFF), 0x3000u);  // bits outside the mask untouched
    // Without TVIF_STATE in the mask the zero state arguments must not clear the 0x3000 set above.
    EXPECT_TRUE(tree.SetItem(a, TVIF_TEXT | TVIF_PARAM, u"a2", 0, 0, 0, 0, 9));
    EXPECT_EQ(tree.GetItemText(a), u"a2");
    EXPECT_EQ(tree.GetItemState(a, TVIS_STATEIMAGEMASK), 0x3000u);
    EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
    EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    EXPECT_EQ(tree.GetCount(), 3u);

    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    // The old handles are passed in on purpose: after the items are gone, writes fail, inserts
    // under them give null, and reads give empty text, 0 or null.
    EXPECT_FALSE(tree.SetItem(a, TVIF_TEXT, u"x", 0, 0, 0, 0, 0));
    EXPECT_EQ(tree.InsertItem(u"orphan", a), nullptr);
    HTREEITEM fresh = tree.InsertItem(u"new");
    EXPECT_NE(fresh, root);  // never reused
    EXPECT_NE(fresh, a);
    EXPECT_EQ(tree.GetItemText(a), u"");
    EXPECT_EQ(tree.GetItemData(b), 0u);
    EXPECT_EQ(tree.GetNextSiblingItem(a), nullptr);
}

namespace {
// Compares by the tens of the item data, so 31 and 35 are equal and show whether the sort is
// stable. A sortParam of -1 reverses the order but leaves ties at 0.
int ByData(LPARAM a, LPARAM b, LPARAM sortParam) {
    const int x = static_cast<int>(a / 10), y = static_cast<int>(b / 10);  // tens only: ties
    return sortParam * (x < y ? -1 : x > y ? 1 : 0);
}
}  // namespace

TEST(TreeCtrl, DeleteSelectSortAndObserver) {
    CTreeCtrl tree;
    std::vector<HTREEITEM> seen;
    // Installed before the first insert, because the count below expects a call for the root as
    // well.
    tree.SetInsertObserver([&](CTreeCtrl* t, HTREEITEM item) {
        EXPECT_EQ(t, &tree);
        seen.push_back(item);
    });
    HTREEITEM root = tree.InsertItem(0x23, u"root", 4, 5, 0, 0, 0, TVI_ROOT, TVI_LAST);
    const LPARAM data[] = {31, 12, 35, 10, 22, 11};
    std::vector<HTREEITEM> kids;
    for (LPARAM d : data) kids.push_back(tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"k", 0, 0, 0, 0, d, root, TVI_LAST));
    HTREEITEM grandchild = tree.InsertItem(u"g", kids[0]);
    // One root, six children and one grandchild make eight calls, in insertion order.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen.front(), root);
    EXPECT_EQ(seen.back(), grandchild);

    int image = 0, selected = 0;
    EXPECT_TRUE(tree.GetItemImage(root, image, selected));
    EXPECT_EQ(image, 4);
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(tree.GetNextItem(kids[1], TVGN_PARENT), root);
    EXPECT_EQ(tree.GetNextItem(root, TVGN_CHILD), kids[0]);
    EXPECT_EQ(tree.GetNextItem(kids[0], TVGN_NEXT), kids[1]);
    // The caret query takes no item; nothing is selected yet, so it gives null.
    EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_CARET), nullptr);

    // Stable: 12, 10, 11 keep their order, as do 31, 35.
    TVSORTCB sort{root, ByData, 1};
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    std::vector<LPARAM> order;
    // The order is read through the sibling links, since the handles in kids keep their insertion
    // order whatever the sort does.
    for (HTREEITEM c = tree.GetChildItem(root); c; c = tree.GetNextSiblingItem(c))
        order.push_back(static_cast<LPARAM>(tree.GetItemData(c)));
    EXPECT_EQ(order, (std::vector<LPARAM>{12, 10, 11, 22, 31, 35}));
    // With the sign reversed the thirties come first, and 31 stays ahead of 35 because it already
    // was.
    sort.lParam = -1;  // lParamSort reaches the comparator
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(root)), 31u);

    // Deleting an item takes its subtree and the selection within it.
    ASSERT_TRUE(tree.SelectItem(grandchild));
    EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_CARET), grandchild);
    // The selection sits on the grandchild, not on the deleted item, so it is cleared only if the
    // whole subtree is considered. Eight items less two leaves six.
    EXPECT_TRUE(tree.DeleteItem(kids[0]));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetCount(), 6u);
    // Covers both an item deleted by name and one that went with its parent: each call must refuse
    // the handle.
    for (HTREEITEM stale : {kids[0], grandchild}) {
        EXPECT_FALSE(tree.DeleteItem(stale));
        EXPECT_FALSE(tree.SelectItem(stale));
        EXPECT_FALSE(tree.SetItem(stale, TVIF_PARAM, nullptr, 0, 0, 0, 0, 1));
        EXPECT_FALSE(tree.GetItemImage(stale, image, selected));
        EXPECT_EQ(tree.GetNextItem(stale, TVGN_PARENT), nullptr);
        EXPECT_EQ(tree.InsertItem(u"x", stale), nullptr);
    }
    // The count is checked again to show that the refused calls added and removed nothing.
    EXPECT_EQ(tree.GetCount(), 6u);
    // A deleted parent makes the sort fail too.
    TVSORTCB stale{kids[0], ByData, 1};
    EXPECT_FALSE(tree.SortChildrenCB(&stale));

    ASSERT_TRUE(tree.SelectItem(kids[1]));
    // TVI_ROOT stands for the whole tree here, so this empties the control and drops the
    // selection.
    EXPECT_TRUE(tree.DeleteItem(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetItemData(kids[1]), 0u);
}

TEST(TreeCtrl, ItemsOfAnotherControlAreUnknown) {
    CTreeCtrl one, two;
    HTREEITEM a = one.InsertItem(TVIF_PARAM, nullptr, 0, 0, 0, 0, 5, TVI_ROOT, TVI_LAST);
    HTREEITEM b = two.InsertItem(TVIF_PARAM, nullptr, 0, 0, 0, 0, 6, TVI_ROOT, TVI_LAST);
    // Each is the first item of its own control, so handles must be unique across controls;
    // otherwise a would find an item in the second one.
    EXPECT_NE(a, b);
    EXPECT_EQ(two.GetItemData(a), 0u);
    EXPECT_FALSE(two.SetItemData(a, 9));
    EXPECT_FALSE(two.DeleteItem(a));
    EXPECT_EQ(two.InsertItem(u"x", a), nullptr);
    EXPECT_EQ(two.GetCount(), 1u);
    // The refused write and delete through the other control must leave the owner's item as it
    // was.
    EXPECT_EQ(one.GetItemData(a), 5u);
}

// The sibling walk follows deletions, sorts and later insertions.
TEST(TreeCtrl, SiblingWalkAfterDeleteAndSort) {
    CTreeCtrl tree;
    std::vector<HTREEITEM> items;
    // Inserted in descending order, so the sort below has to relink every item.
    for (LPARAM d : {50, 40, 30, 20, 10}) items.push_back(tree.InsertItem(TVIF_PARAM, nullptr, 0, 0, 0, 0, d, TVI_ROOT, TVI_LAST));
    auto walk = [&] {
        std::vector<LPARAM> order;
        for (HTREEITEM c = tree.GetChildItem(TVI_ROOT); c; c = tree.GetNextSiblingItem(c))
            order.push_back(static_cast<LPARAM>(tree.GetItemData(c)));
        return order;
    };
    // Removes 30 from the middle, so 40 must now lead to 20.
    ASSERT_TRUE(tree.DeleteItem(items[2]));
    EXPECT_EQ(walk(), (std::vector<LPARAM>{50, 40, 20, 10}));
    TVSORTCB sort{TVI_ROOT, ByData, 1};
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    EXPECT_EQ(walk(), (std::vector<LPARAM>{10, 20, 40, 50}));
    // The item with 50 was inserted first but is last after the sort, so it has no next sibling.
    EXPECT_EQ(tree.GetNextSiblingItem(items[0]), nullptr);
    // The item with 10 now heads the list, so its deletion must move the first child on to 20.
    ASSERT_TRUE(tree.DeleteItem(items[4]));
    tree.InsertItem(TVIF_PARAM, nullptr, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    // The new item has the lowest data yet comes last: a sort orders the items once and does not
    // affect later appends.
    EXPECT_EQ(walk(), (std::vector<LPARAM>{20, 40, 50, 0}));
    EXPECT_EQ(tree.GetNextSiblingItem(items[3]), items[1]);
}

// Thousands of items inserted, deleted by subtree and renamed again and
// again: every live item keeps its text, data, parent and sibling order,
// deleted ones stay unknown, and a new item never takes an old id.
TEST(TreeCtrl, ManyItemsDeletesAndRenamesAgainstAModel) {
    CTreeCtrl tree;
    // A plain record of what the tree should hold. Dead entries stay in it, so that old handles
    // can be tried later.
    struct Model {
        HTREEITEM item;
        HTREEITEM parent;
        std::u16string text;
        LPARAM data;
        bool live;
    };
    std::vector<Model> model;
    std::vector<HTREEITEM> groups;
    for (int g = 0; g < 8; ++g) {
        const std::u16string text = u"group " + std::u16string(1, static_cast<char16_t>(u'a' + g));
        groups.push_back(tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text.c_str(), 0, 0, 0, 0, g, TVI_ROOT, TVI_LAST));
        // The eight groups take model entries 0 to 7, which is why the delete and rename loop
        // starts at 8.
        model.push_back({groups.back(), nullptr, text, g, true});
    }
    for (int i = 0; i < 3000; ++i) {
        HTREEITEM parent = groups[static_cast<size_t>(i) % groups.size()];
        // Only ten different texts occur, so the data, 100 + i, is what tells vehicles apart.
        const std::u16string text = u"vehicle number " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        HTREEITEM item = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text.c_str(), 0, 0, 0, 0, 100 + i, parent, TVI_LAST);
        ASSERT_NE(item, nullptr);
        model.push_back({item, parent, text, 100 + i, true});
        // Every third vehicle gets a child, so the model holds 8 + 3000 + 1000 = 4008 entries.
        if (i % 3 == 0) {
            HTREEITEM child = tree.InsertItem(u"EXP", item);
            model.push_back({child, item, u"EXP", 0, true});
        }
    }
    // Every fourth vehicle goes with its placeholder; the rest are renamed
    // five times over (most of the text buffer dies on the way).
    for (size_t i = 8; i < model.size(); ++i) {
        // Placeholders must be skipped before the test below: their data is 0, which 4 divides, so
        // they would be deleted on their own.
        if (!model[i].live || model[i].parent == nullptr || model[i].text == u"EXP") continue;
        if (model[i].data % 4 == 0) {
            ASSERT_TRUE(tree.DeleteItem(model[i].item));
            // Looking one level down is enough, because the placeholders have no children.
            for (Model& m : model)
                if (m.item == model[i].item || m.parent == model[i].item) m.live = false;
        } else {
            for (int r = 0; r < 5; ++r) {
                // The text grows from 9 to 13 characters, so each rename stores a different
                // length.
                model[i].text = u"renamed " + std::u16string(static_cast<size_t>(r + 1), u'x');
                ASSERT_TRUE(tree.SetItem(model[i].item, TVIF_TEXT, model[i].text.c_str(), 0, 0, 0, 0, 0));
            }
        }
    }
    // New items reuse the freed places, never the ids.
    for (int i = 0; i < 500; ++i) {
        HTREEITEM item = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"late", 0, 0, 0, 0, 9000 + i, groups[0], TVI_LAST);
        // Compared with dead entries as well as live ones, and before the item joins the model,
        // where it would match itself.
        for (const Model& m : model) ASSERT_NE(item, m.item);
        model.push_back({item, groups[0], u"late", 9000 + i, true});
    }
    size_t live = 0;
    for (const Model& m : model) {
        if (!m.live) {
            EXPECT_EQ(tree.GetItemData(m.item), 0u);
            EXPECT_EQ(tree.GetParentItem(m.item), nullptr);
            continue;
        }
        ++live;
        EXPECT_EQ(tree.GetItemText(m.item), CString(m.text));
        EXPECT_EQ(static_cast<LPARAM>(tree.GetItemData(m.item)), m.data);
        EXPECT_EQ(tree.GetParentItem(m.item), m.parent);
    }
    // 750 vehicles and 250 placeholders were deleted and 500 items added: 4008 - 1000 + 500 =
    // 3508.
    EXPECT_EQ(tree.GetCount(), live);
    for (HTREEITEM g : groups) {
        std::vector<HTREEITEM> expected, walked;
        // Every insert used TVI_LAST, so model order filtered by parent is the expected sibling
        // order.
        for (const Model& m : model)
            if (m.live && m.parent == g) expected.push_back(m.item);
        for (HTREEITEM c = tree.GetChildItem(g); c; c = tree.GetNextSiblingItem(c)) walked.push_back(c);
        EXPECT_EQ(walked, expected);
    }
}
