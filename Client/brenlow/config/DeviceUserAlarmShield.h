// The user's alarm shields and the client's alarm and status classes, by
// alarm type. The host fills the lists after the login and runs
// InitLocalShield once the settings are loaded; the status decoder and the
// alarm plug-ins ask from the threads that hand them records.
//
// Lock order: this object's lock, then the registry's lock.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"
#include "platform/export.h"

class BRENLOW_API CVMgrDeviceUserAlarmShield : public CStaticObject<CVMgrDeviceUserAlarmShield> {
public:
    CVMgrDeviceUserAlarmShield();
    virtual ~CVMgrDeviceUserAlarmShield();
    CVMgrDeviceUserAlarmShield(const CVMgrDeviceUserAlarmShield&) = delete;
    CVMgrDeviceUserAlarmShield& operator=(const CVMgrDeviceUserAlarmShield&) = delete;

    // Each replaces its list; a count of 0 or less, or a null array, empties.
    void SetListAlarmShield(int* types, int count);
    void SetListAiAlarmShield(int* types, int count);
    void SetListAiAlarmSoundShield(int* types, int count);
    void SetListAiAlarmWinShield(int* types, int count);
    // Adds both types to the shielded ones; -1 is not added.
    void AddAlarmType(int type1, int type2);
    // Kept for the plug-ins' interface; it keeps nothing.
    void SetPluginAlarmType(int* types, int count);
    int FindAlarmType(int type);
    int IsShowAlarm(int type);
    // kind 1: raised as alarm, 2: sound, 3: pop-up window; any other: 0.
    int IsAiAlarmShield(int type, int kind);
    // Adds the local black and white lists and the classes; clears nothing.
    void InitLocalShield();
    int GetAlarmClassifyType(int type);
    CString GetAlarmClassifyStr(int index);
    int GetAlarmClassifyParent(int index);
    int GetStatusClassifyType(int type);
    CString GetStatusClassifyStr(int index);

private:
    struct FLEET_HIDDEN Impl;
    Impl* m_impl;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CVMgrDeviceUserAlarmShield);
