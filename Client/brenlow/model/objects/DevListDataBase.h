// One request for the host's vehicle-selection dialog: the tree-fill options,
// whether several vehicles may be chosen, and the choice coming back (one
// vehicle and channel, or a list of vehicle ids). The library shows no
// dialog: the host registers the one function that does, and Start calls
// it. Objects are made and destroyed only here, so allocation and release
// stay inside the library. Used on the host's thread.
//
// CDevCtrlMgr: the device-control manager; its work entry points do nothing.
#pragma once
#include <atomic>
#include <list>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/tree/FillTree.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"

class CDevListDataBase;
typedef int (*FUNCSelectDevList)(CDevListDataBase* list);

class BRENLOW_API CDevListDataBase {
public:
    // All fields zero, no ids; null when memory runs out.
    static CDevListDataBase* CreateDevListObject();
    // Destroys a non-null object; p becomes null.
    static void DeleteDevListObject(CDevListDataBase*& p);

    CDevListDataBase(const CDevListDataBase& other);
    CDevListDataBase& operator=(const CDevListDataBase& other);

    // The whole record in or out; a null pointer copies nothing.
    void SetParam(const _tagFillTreeParamEx_S* param);
    void GetParam(_tagFillTreeParamEx_S* param);
    void SetMultiSelect(int multi);
    int GetMultiSelect();
    void SetSelectVehiID(int id);
    int GetSelectVehiID();
    void SetSelectChannel(int channel);
    int GetSelectChannel();
    // The list becomes ids[0] .. ids[count - 1]; empty for null or count <= 0.
    void SetMultiVehiID(int* ids, int count);
    // count is always written; when it is above 0 and out is given, *out
    // gets a new array with the ids in order, freed with BRENLOW_Release.
    void GetMultiVehiID(int** out, int& count);

    // Only the first function registered is kept.
    static void SetFUNCSelectDevList(FUNCSelectDevList fn);
    // The registered function's result for this object; 2 without one.
    int Start();

private:
    CDevListDataBase();
    ~CDevListDataBase();

    _tagFillTreeParamEx_S m_param;
    int m_nMultiSelect = 0;
    int m_nSelectVehiID = 0;
    int m_nSelectChannel = 0;
    std::vector<int> m_vecMultiVehiID;

    static std::atomic<FUNCSelectDevList> s_pfnSelectDevList;
};

class BRENLOW_API CDevCtrlMgr : public CStaticObject<CDevCtrlMgr> {
public:
    CDevCtrlMgr();
    virtual ~CDevCtrlMgr();
    CDevCtrlMgr(const CDevCtrlMgr&) = delete;
    CDevCtrlMgr& operator=(const CDevCtrlMgr&) = delete;

    // 0; nothing to start or stop.
    int StartWork();
    int StopWork();

private:
    CMutexLock m_lock;
    std::list<void*> m_entries;  // nothing adds to it
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CDevCtrlMgr);
