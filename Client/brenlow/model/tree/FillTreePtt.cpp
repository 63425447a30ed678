// The push-to-talk tree: the ordinary talk groups under a root item, the
// first temporary group beside the root, each group's members under it and
// the channels of a member's vehicle under the member. Item data: the group
// id, the member id, the channel index.
#include <string>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "Client/brenlow/model/tree/FillTree.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "base/Language.h"

namespace {

// The root text is used when the host gives no name; the marked text goes in brackets after a
// member's name.
constexpr int kTextRoot = 10201;
constexpr int kTextMarked = 10212;
// Groups of kind 1 go under the root item; of kind 2 only the first is shown, at the top level.
constexpr int kKindGroup = 1;
constexpr int kKindTemporary = 2;
// Field numbers for GetDevInt, and below them one for GetDevStr.
constexpr int kIntChannels = 2;
constexpr int kIntOnline = 17;
constexpr int kStrChannelName = 3;
constexpr int kImgGroup = 1;
constexpr int kImgChannel = 200;
constexpr int kImgSet = 3;

CString Text(int id) { return GetLanguageInstance()->GetString(id); }

using filltree::ClearItemStateImage;
using filltree::ClearTreeControl;
using filltree::InsertTreeItem;
using filltree::SetItemParam;

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Item data are ids, so every comparison looks the records up afresh.
int ComparePttItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    // lParamSort also selects what is compared: 0 means the data are group ids, any other value is
    // the group whose member ids they are.
    CDispatchBaseMgr* ptt = CDispatchBaseMgr::GetInstance();
    const int id1 = static_cast<int>(lParam1), id2 = static_cast<int>(lParam2);
    bool has1, has2;
    if (lParamSort != 0) {
        const int groupId = static_cast<int>(lParamSort);
        _tagVornPttGroupMember m1, m2;
        has1 = ptt->FindGroupMember(groupId, id1, m1) != 0;
        has2 = ptt->FindGroupMember(groupId, id2, m2) != 0;
        if (has1 && has2) {
            // Reduced to yes or no before comparing, so two different non-zero values count as the
            // same state.
            const int on1 = ptt->GetVehicle(m1).GetDevInt(kIntOnline) != 0;
            const int on2 = ptt->GetVehicle(m2).GetDevInt(kIntOnline) != 0;
            if (on1 != on2) return on1 ? -1 : 1;
            // Names are compared by their stored bytes, not by the text shown in the tree.
            return Sign(m1.GetNameBytes().compare(m2.GetNameBytes()));
        }
    } else {
        _tagVornPttGroupInfo g1, g2;
        has1 = ptt->FindGroupInfo(id1, g1) != 0;
        has2 = ptt->FindGroupInfo(id2, g2) != 0;
        if (has1 && has2) {
            if (g1.GetKind() != g2.GetKind()) return g1.GetKind() < g2.GetKind() ? -1 : 1;
            return Sign(g1.GetNameBytes().compare(g2.GetNameBytes()));
        }
    }
    // An item whose record is no longer found goes after one that still has its record.
    return has1 ? -1 : 1;
}

// Does one fill for FillPttTree. It keeps a reference to the parameters and a borrowed pointer to
// the item maps, so it must not outlive that call.
class PttFill {
public:
    PttFill(const _tagFillTreeParamEx_S& param, CTreeRootData* data)
        : m_param(param), m_tree(param.m_hTree), m_data(data) {}

    void Run(HTREEITEM root) {
        _tagVornPttGroupInfo* groups = nullptr;
        int count = 0;
        // The array is handed over to this method, which releases it after both passes when it
        // holds anything.
        m_ptt->GetAllGroupInfo(&groups, count);
        for (int i = 0; i < count; ++i)
            if (groups[i].GetKind() == kKindGroup) InsertPttGroupItem(groups[i], root);
        for (int i = 0; i < count; ++i)
            if (groups[i].GetKind() == kKindTemporary) {
                InsertPttGroupItem(groups[i], TVI_ROOT);
                // Later temporary groups are ignored, so at most one stands beside the root.
                break;
            }
        if (count > 0) BRENLOW_Release(groups);
        // Sorted once all groups are in. The temporary group is not a child of root and so takes
        // no part.
        filltree::SortTreeItemChildren(m_tree, ComparePttItems, root, 0);
        m_tree->Expand(root, TVE_EXPAND);
        m_tree->SelectItem(root);
    }

private:
    void InsertPttGroupItem(const _tagVornPttGroupInfo& group, HTREEITEM parent) {
        const int groupId = group.GetGroupId();
        // A group id that already has an item reuses it, so its members are added there instead of
        // under a second item.
        HTREEITEM item = m_data->FindPttGroupItem(groupId);
        if (!item) {
            item = InsertTreeItem(m_tree, m_ptt->GetPttGroupName(group),
                                  m_images->GetDispatchImg(kImgGroup, 0, kImgSet), parent);
            if (!item) return;
            // The comparator and CTreeRootMgr::GetVehicle read the group id back from here.
            SetItemParam(m_tree, item, groupId);
            // Must come before the members go in: SetPttMemberItem stores nothing for a group that
            // has no entry yet.
            m_data->SetPttGroupItem(groupId, item);
        }
        _tagVornPttGroupMember* members = nullptr;
        int count = 0;
        m_ptt->GetAllGroupMember(groupId, &members, count);
        for (int i = 0; i < count; ++i) InsertPttMemberItem(groupId, members[i], item);
        if (count > 0) BRENLOW_Release(members);
        // Passing the group id makes the comparator look the items up as members of this group.
        filltree::SortTreeItemChildren(m_tree, ComparePttItems, item, groupId);
        m_tree->Expand(item, TVE_EXPAND);
    }

    void InsertPttMemberItem(int groupId, const _tagVornPttGroupMember& member, HTREEITEM groupItem) {
        const int memberId = member.GetMemberId();
        // A member listed twice in one group gets one item; the same member in another group gets
        // its own, since the lookup includes the group.
        if (!m_param.m_bShowVehicle || m_data->FindPttMemberItem(groupId, memberId)) return;
        CString text = m_ptt->GetPttMemberName(member);
        if (member.GetMark() != 0) text.Format(u"%s[%s]", text.GetString(), Text(kTextMarked).GetString());
        HTREEITEM item = InsertTreeItem(m_tree, text, m_ptt->GetPttMemberImg(member), groupItem);
        if (!item) return;
        SetItemParam(m_tree, item, memberId);
        m_data->SetPttMemberItem(groupId, memberId, item);
        CVehicleFunc vehicle = m_ptt->GetVehicle(member);
        // The filter decides only about the channel level. A member whose vehicle fails it keeps
        // its item, without channels.
        if (VehiclePassesFilter(vehicle, m_param.m_nOnlineMask, m_param.m_nStatusMask) &&
            !vehicle.CheckMutliParamExistZero(m_param.m_nRequireInt, 4))
            FillPttChannelItems(item, vehicle);
    }

    void FillPttChannelItems(HTREEITEM item, CVehicleFunc& vehicle) {
        // Children already under the member go first, so channels are not doubled. A failed delete
        // ends the loop, which would otherwise meet the same child forever.
        while (HTREEITEM child = m_tree->GetNextItem(item, TVGN_CHILD))
            if (!m_tree->DeleteItem(child)) break;
        if (!m_param.m_bShowChannel) return;
        const int channels = vehicle.GetDevInt(kIntChannels);
        const int image = m_images->GetDispatchImg(kImgChannel, 0, kImgSet);
        for (int i = 0; i < channels; ++i) {
            HTREEITEM chn = InsertTreeItem(m_tree, vehicle.GetDevStr(kStrChannelName, i), image, item);
            if (!chn) return;
            // Channels lose their state image whatever m_bNoCheckBox says.
            ClearItemStateImage(m_tree, chn);
            // The index is what GetVehicleChn later returns as the channel.
            SetItemParam(m_tree, chn, i);
        }
    }

    const _tagFillTreeParamEx_S& m_param;
    CTreeCtrl* const m_tree;
    CTreeRootData* const m_data;
    CDispatchBaseMgr* const m_ptt = CDispatchBaseMgr::GetInstance();
    CMgrDevImg* const m_images = CMgrDevImg::GetInstance();
};

}  // namespace

namespace filltree {

void FillPttTree(const _tagFillTreeParamEx_S& param) {
    CTreeCtrl* tree = param.m_hTree;
    CTreeRootMgr* roots = CTreeRootMgr::GetInstance();
    // The old maps have to go first, because CreateTreeRootData refuses a control that already has
    // some.
    ClearTreeControl(tree);
    CString rootText = RootName(param);
    if (rootText.IsEmpty()) rootText = Text(kTextRoot);
    // Without the control's item maps nothing may be inserted: the host
    // finds every item through them.
    if (FillCancelled(param) || roots->CreateTreeRootData(tree) != 1) return;
    // This takes a reference, which keeps the maps alive through the fill even if another caller
    // deletes them from the manager.
    CTreeRootData* data = roots->FindTreeRootData(tree);
    if (!data) return;
    HTREEITEM root = InsertTreeItem(tree, rootText, 0, TVI_ROOT);
    if (root) {
        if (param.m_bNoCheckBox) ClearItemStateImage(tree, root);
        data->SetPttRootItem(root);
        PttFill(param, data).Run(root);
    }
    // Gives the reference back, also when the root item could not be inserted.
    roots->FindUseFinish(data);
}

}  // namespace filltree
