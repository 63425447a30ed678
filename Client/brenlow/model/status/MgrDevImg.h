// Icons of the fleet tree, the map and the push-to-talk tree: the display
// state of a vehicle or device, and the image lists whose fixed order makes
// every icon a plain index.
//
// Display states, and the order of every state icon set:
//   0 alarm, 1 offline, 2 online, 3 no current valid position,
//   4 stopped with ACC off, 5 stopped with ACC on, 6 IO status.
//
// The state questions read a copy of the object's record, so routing on
// another thread never changes a record under the parser; they take no lock
// of their own. The number of device-type icon sets (setting 909) is read
// the first time it is needed and then kept for the process. The image
// lists belong to the caller; building one appends to it, from the common
// theme folder, and a bitmap that cannot be loaded (nor its fallback) is
// left out, moving every later image of that list down by one.
#pragma once
#include <atomic>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"
#include "platform/ui.h"

class CDevBase;
class CVehicleBase;

class BRENLOW_API CMgrDevImg : public CStaticObject<CMgrDevImg> {
public:
    // Reads setting 909 while the kept count is 0.
    void UpdateDeviceTypeCount();

    // The vehicle's state, stored in it (SetVehiState); 1 for null.
    int GetVehiCurState(CVehicleBase* vehicle);
    // Every state that applies, into room for 4 entries; entries not
    // written keep their values. Null objects write nothing.
    void GetVehiCurState(CVehicleBase* vehicle, int* states);
    // The device's state from its own record; nothing is stored.
    int GetDevCurState(CDevBase* device);
    void GetDevCurState(CDevBase* device, int* states);

    int GetVehiMapImg(CVehicleBase* vehicle);
    int GetDevMapImg(CDevBase* device);

    // Fleet-tree indexes: state + 10 x icon set + 15.
    int GetVehiIcon(CVehicleBase* vehicle);
    int GetDevIcon(CDevBase* device);
    int GetChnIcon(int a, int b, int c);

    // 1 when the file was loaded and added with `mask` as its transparent
    // colour, 0 when it could not be loaded (nothing added). The bitmap is
    // released once the list has it.
    int AddBmp(CString& file, uint32_t mask, CImageList& list);
    void InitDevStateImgList(CImageList& list, int mode);
    void InitDispatchImgList(CImageList& list);
    void InitChuanTreeImgList(CImageList& list);
    int GetChuanUserImg(int online);

    // Push-to-talk tree indexes.
    int GetDispatchImg(int kind, int a, int b);
    int IsDispatchGroupImg(int index);
    int IsDispatchMemberImg(int index);

private:
    friend class MgrDevImgTestPeer;
    int ConvertState2MapImg(int state);
    int GetDispatchImg2(int base, int state);
    // The icon set of a vehicle (null: 0), push-to-talk sets included.
    FLEET_HIDDEN int IconSet(CVehicleBase* vehicle);
    // Adds folder + name, else folder + fallback (when given and another).
    FLEET_HIDDEN void AddWithFallback(const CString& folder, const WCHAR* name, const WCHAR* fallback,
                                      CImageList& list);

    std::atomic<int> m_typeCount{0};
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CMgrDevImg);
