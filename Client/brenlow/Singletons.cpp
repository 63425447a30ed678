// The singletons of libbrenlow.so. C++ gives template static members no
// start-up order, so every instance is defined here, in the order the
// library builds them at load (and destroys them, in reverse, at unload):
// administrative regions, folders (CMgrConfig), language manager,
// configuration registry, map markers, local database manager, the other
// managers, fonts, user map settings, and last the vehicle registry's change
// lists. Each class adds its line in its place when it comes.
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/MgrLogo.h"
#include "Client/brenlow/config/PathManager.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/map/AdministrativeRegion.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/map/MyMapInfomation.h"
#include "Client/brenlow/model/objects/DevListDataBase.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/records/ServerFacts.h"
#include "Client/brenlow/model/registry/ChangeTracker.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/text/MgrJTT.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "Client/brenlow/model/stores/RequestTalkbackMgr.h"
#include "Client/brenlow/model/stores/RiskDataMgr.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "Client/brenlow/ui/UIManager.h"
#include "Client/brenlow/ui/UIPaint.h"
#include "platform/process.h"

// The screen DPI is read before any singleton is built.
static const bool g_screenDpiRead = (ReadScreenDpiAtLoad(), true);

STATIC_OBJECT_DEFINE(CAdministrativeRegion);
STATIC_OBJECT_DEFINE(CMgrConfig);
STATIC_OBJECT_DEFINE(CLangMgr);
STATIC_OBJECT_DEFINE(CConfigPlenvoINI);
STATIC_OBJECT_DEFINE(CVMgrMyMapInfomation);
STATIC_OBJECT_DEFINE(CLocalDatabaseMgr);
STATIC_OBJECT_DEFINE(CSvrVer);
STATIC_OBJECT_DEFINE(CVersionsMgr);
STATIC_OBJECT_DEFINE(CMgrAppInfo);
STATIC_OBJECT_DEFINE(CUserPrivilegeManger);
STATIC_OBJECT_DEFINE(CGPSStatusShieldMgr);
STATIC_OBJECT_DEFINE(CVMgrDeviceUserAlarmShield);
STATIC_OBJECT_DEFINE(CLayoutMgr);
STATIC_OBJECT_DEFINE(CFactory);
// After the factory: its destructor frees objects through it.
STATIC_OBJECT_DEFINE(CVehicleBaseMgr);
STATIC_OBJECT_DEFINE(CDispatchBaseMgr);
STATIC_OBJECT_DEFINE(CConfigSystemName);
STATIC_OBJECT_DEFINE(CMgrLogo);
STATIC_OBJECT_DEFINE(CWebUrlMgr);
STATIC_OBJECT_DEFINE(CGpsConvert);
// Its worker and the geocoder's thread may still run at exit: storage that
// exit leaves alone; the unload hook of a dlclose destroys it.
static LeftAtExit<CGPSAddreeParseManager> g_GPSAddreeParseManager;
template <>
CGPSAddreeParseManager* CStaticObject<CGPSAddreeParseManager>::GetInstance() {
    return g_GPSAddreeParseManager.Get();
}
void DestroyGPSAddreeParseManager() { g_GPSAddreeParseManager.Destroy(); }
STATIC_OBJECT_DEFINE(CMgrDevImg);
STATIC_OBJECT_DEFINE(CMgrJTT);
STATIC_OBJECT_DEFINE(CTegrinAbnormalIO);
STATIC_OBJECT_DEFINE(CAlarmCustomNameMgr);
STATIC_OBJECT_DEFINE(CSafetyAlarmEnableMgr);
STATIC_OBJECT_DEFINE(CRequestTalkbackMgr);
STATIC_OBJECT_DEFINE(CRiskDataMgr);
STATIC_OBJECT_DEFINE(CTreeRootMgr);
STATIC_OBJECT_DEFINE(CDevCtrlMgr);
CPathManager g_PathManager;
STATIC_OBJECT_DEFINE(CUIManager);
CGlobalFont g_GlobalFont;
STATIC_OBJECT_DEFINE(CUserMapConfig);

namespace {

// The record conversions ask these managers about the server from now on.
struct ServerFactsInstaller {
    ServerFactsInstaller() {
        RecordServerFacts facts;
        facts.isVersionOld = [] { return CMgrAppInfo::GetInstance()->IsVersionOld(); };
        facts.isSvrVerV7 = [] { return IsSvrVerV7(); };
        facts.isVersions = [](int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit); };
        SetRecordServerFacts(facts);
    }
} g_serverFactsInstaller;

}  // namespace

// Last: the vehicle registry's change lists.
STATIC_OBJECT_DEFINE(ChangeTracker);
