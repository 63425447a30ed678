// Decoder of one GPS and status record, short (72 bytes) or long (144).
//
// A parser is a view: it holds a pointer to a record it never owns, copies or
// frees, so the record must outlive it and must not be written while it is
// read. Made on the stack for one call, it takes no lock; the language,
// setting and shield services it asks are thread-safe of their own.
//
// How far it may read: the constructors over a record reference or pointer
// trust the record's own form bits (binary 10 at the top of the direction
// word means 144 bytes are there). A caller holding only 72 bytes (the GPS
// inside an alarm record, any buffer known short) uses the length-aware
// constructor; such a parser never reads the long extension, whatever the
// form bits claim.
#pragma once
#include <cstddef>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "platform/cstring.h"
#include "platform/export.h"

class CDevBase;
class CVehicleBase;

class BRENLOW_API CGPSStatusParse {
public:
    CGPSStatusParse(const _tagGPSVehicleGps& record);
    // A null pointer views the static empty record.
    CGPSStatusParse(const _tagGPSVehicleGps* record);
    // `bytes` readable at `record`: below 144 the record is taken as short;
    // below 72 (or a null record) the parser views the static empty record.
    CGPSStatusParse(const _tagGPSVehicleGps* record, size_t bytes);

    // --- predicates (0 or 1) ---------------------------------------------
    int IsValidGPS();
    int IsValidLastGPS();
    int RegetValidStatus();
    int IsVersion1();
    int IsLongGPS();
    int IsStopAndAccOn();
    int IsStopAndAccOff();
    int IsVideoLost(CVehicleBase* vehicle);
    int IsVideo1078Lost();
    int IsVideo1078Mask();
    int IsVideo1078DiskError();
    int IsVideo1078OtherAlarm();
    int IsStateIOStatus();
    int IsTollNetwork();
    int IsAlarmStatus(CDevBase* device);
    int ParseIsNoRecord(CVehicleBase* vehicle, CString& out);
    int GetDriverID();

    // --- dispatch into the list builders ---------------------------------
    void FormatStatus2String(CDevBase* device, CString& status, CString& alarms, CString& detail, int flag,
                             int stopAtFirst);
    void FormatDevStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail);

    // --- alarms of the status words ----------------------------------------
    // Alarm bits of status words 1 to 4 into the alarm text (or, masked, the
    // status text), in a fixed order. With stopAtFirst it returns once the
    // alarm text is not empty. A null device gives empty details.
    void AnalyseAlarmStatus(CDevBase* device, CString& status, CString& alarms, int stopAtFirst);

private:
    // Tests reach the insertion rule through it; nothing in the library does.
    friend struct AlarmInsertProbe;
    // The host's text of the code (then the detail), by the insertion rule.
    FLEET_HIDDEN void AddAlarmStatus(CString& status, CString& alarms, int code, int suffix);
    FLEET_HIDDEN void AddAlarmStatus(CString& status, CString& alarms, int code, const WCHAR* detail, int suffix);
    // Nothing for a non-zero code the host cannot name.
    FLEET_HIDDEN void InsertAlarmStatus(int code, CString& status, CString& alarms, const CString& item, int force,
                                        int suffix);
    // The insertion rule: unmasked and not forced into the alarm text, else
    // into the status text unless the status item is shielded or setting
    // 1110 drops masked alarms; the suffix only after an item that went
    // into the alarm text.
    FLEET_HIDDEN void InsertAlarmStatusEx(int code, CString& status, CString& alarms, const CString& item,
                                          int force, int suffix);
    // Details from the state-ex data of the device's vehicle; empty without one.
    FLEET_HIDDEN CString GetExternDataForOverSpeed(CDevBase* device);
    FLEET_HIDDEN CString GetExternDataForArea(CDevBase* device);
    FLEET_HIDDEN CString GetExternDataForDerive(CDevBase* device);
    FLEET_HIDDEN CString GetExternDataForLineDeviate(CDevBase* device);

public:
    // --- single fields ---------------------------------------------------
    CString FormatGpsTime();
    CString FormatRecvTime();
    CString FormatLiCheng2String();
    CString FormatHeight2String();
    CString FormatSatellites2String();
    CString FormaCountPeopeleString();
    CString FormatYouliang2String(int whole);
    CString FormatSpeed2String();
    CString GetRecorderSpeed();
    int GetGpsDirection();
    CString FormatDirection2String();
    CString FormatGpsSpeedAndDirection();
    CString GetLang();
    CString GetLat();
    CString GetLangType();
    CString GetLatType();
    CString FormatGPSToStr();
    CString FormatGPSToStrEx();
    CString GetAddressStr();
    CString GetNetWorkStatus();

    // --- temperatures ----------------------------------------------------
    void FormatTemperatureStr(CVehicleBase* vehicle, int index, CString& name, CString& value);
    void FormatTemperatureInfo(CVehicleBase* vehicle, CString& status);

    // --- media, disk and IO status (GPSStatusMedia.cpp) -------------------
    // The media part of an ordinary device's lists: disks, 3G signal, IO
    // inputs, lost video and recording. `flag` is not read.
    void GetMediaStatusInfo(CDevBase* device, CString& status, CString& alarms, CString& detail, int flag,
                            int stopAtFirst);
    // Disk and 3G texts of a vehicle's video device; the parser's own
    // record is read, never `record`.
    void Format3GAndHDDStatus2Str(const _tagGPSVehicleGps& record, CVehicleBase* vehicle, CString& status,
                                  CString& alarms);
    // Sets diskAlarm to 1 when a disk is in alarm; never clears it.
    void GetHDDStatus(CString& status, CString& alarms, unsigned short diskType, CVehicleBase* vehicle,
                      int& diskAlarm);
    void Get3GSingal(CString& status);
    void GetIOStatus(CVehicleBase* vehicle, CString& detail, CString& alarms);
    void GetVideoLostStatus(CVehicleBase* vehicle, CString& detail);
    // Device state codes: 1 moving, 2 offline, 3 the caller's override, 4
    // stopped with ACC on, 5 stopped with ACC off, 6 no valid position.
    int SGetDevStatusNoOnline(int override);
    int SGetDevStatus(int override, CDevBase* device);
    CString FormatDevOtherStatus(class CDevMDVR* device);

private:
    FLEET_HIDDEN CString GetDiskTypeString(int type);
    FLEET_HIDDEN CString GetMDVROtherStatus(class CDevMDVR* device);

public:

    // --- list builders of the per-kind texts and the media status --------
    // (defined with those texts; they extend the lists they are given)
    void FormatMDVRStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail, int flag,
                              int stopAtFirst);
    void FormatMDVRStatus2StrEx(CDevBase* device, CString& status, CString& alarms, CString& detail);
    // The factory makes no class of its own for mobile devices: the device
    // comes as the CDevBase it is.
    void FormatMobileStatus2Str(CDevBase* device, CString& status, CString& alarms);
    void GetRecordStatus(CVehicleBase* vehicle, CString& detail, CString& alarms, int stopAtFirst);

    // --- per-kind lists (GPSStatusLists.cpp) ------------------------------
    // What FormatMDVRStatus2Str does for a people-kind vehicle; the height
    // and satellite entries only with a vehicle.
    void FormatPeopleStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail, int flag,
                                int stopAtFirst);
    // The lists of a tool-tip. A null vehicle does nothing; the last three
    // lists are not touched.
    void GetVehicleGpsStatus(CVehicleBase* vehicle, CDevBase* device, int track, CString& status, CString& alarms,
                             CString& detail, CString& unused1, CString& unused2, CString& unused3);
    // Replaces the text by the ride state.
    void FormatRideStatus2Str(CString& text);
    // Puts the online text in front, without a separator.
    void FormatOnlineStatus(CString& text, int online);
    // The network type, for devices with video only.
    void FormatNetworkStatus(CDevBase* device, CString& text);
    // Appends the driver's name and phone; returns a copy of the text.
    CString GetDriverInfoEx(CVehicleBase* vehicle, CString& text);
    CString GetDriverInfoEx(CDevBase* device, CString& text);
    // 1 when this record shows a disk alarm of the vehicle's video device;
    // the disk texts go into `text`.
    int ParseIsDiskAlarm(CVehicleBase* vehicle, CString& text);
    // Speed, height and the active-safety state bits.
    CString FormatSubiaoStatus();

private:
    CString GetPositionStatus();
    void WrapStr(CString& text);
    FLEET_HIDDEN void AddHeightAndSatellites(CString& detail);
    // Steps shared by the ordinary and the people form once the vehicle
    // (or none) is known.
    FLEET_HIDDEN void ComposeDeviceLists(CVehicleBase* vehicle, CDevBase* device, CString& status, CString& alarms,
                                         CString& detail, int flag, int stopAtFirst, bool heights);

public:

    // --- video (JT/T 1078), active-safety and long-record lists ---------
    // channelCount: the vehicle's channels (32 in check mode); lost and
    // masked channels above it are not named.
    void GetVideo1078Status(CString& status, CString& alarms, int channelCount, int stopAtFirst);
    // The storage-fault text; empty without the fault.
    CString GetVideo1078DiskError();
    // Records of sub-type 3; any other goes to GetSB1078StatusLong.
    void GetSB1078Status(CString& status, CString& alarms, int stopAtFirst);
    // Long records only.
    void GetSB1078StatusLong(CString& status, CString& alarms, int stopAtFirst);
    // The extension items of a long record.
    void GetLongGPSStatus(CString& status);

    // --- base status list (GPSStatusBase.cpp) ---------------------------
    // The common part of a device's lists: ACC, GPS, speed, direction, flow,
    // temperatures, fee, equipment, video and active-safety alarms, the
    // status-word alarms (V7 servers) and the layout blocks. With
    // stopAtFirst it returns after the first step that leaves the alarm
    // list non-empty and builds no plain-status step. `detail` is not read.
    void GetBaseStatusInfo(CDevBase* device, CString& status, CString& alarms, CString& detail, int flag,
                           int stopAtFirst);
    // The first argument is not read.
    void GetACCStatus(int stateBlock, CString& status);
    void GetGPSStatus(CString& status);
    void GetSpeedStatus(CString& status, CString& alarms);
    void GetDirectionStatus(CString& status);
    void GetRunStatus(CString& status);
    void GetEncipherStatus(CString& status);
    void GetOilStatus(CString& status);
    void GetElectricStatus(CString& status);
    void GetVehiDoorStatus(CString& status);
    void GetVersion1Status(CString& status);
    // Both lists in one text.
    int FormatFlowStatus(CString& text);
    // 1 when a flow alarm was found; the alarm texts go straight into the
    // alarm list, outside masks and shields.
    int FormatFlowStatusEx(CString& status, CString& alarms);

private:
    FLEET_HIDDEN CString GetExternDataForUpgradeInfo(CVehicleBase* vehicle);
    FLEET_HIDDEN void AddEquipmentStatus(int row, CString& status);
    FLEET_HIDDEN void GetLayoutStatus(CDevBase* device, CString& status, CString& alarms);

private:
    CGPSStatusParse();
    // The long record, or null when the form bits say short or the parser
    // may not read past 72 bytes.
    FLEET_HIDDEN const _tagGPSVehicleLongGps* LongRecord() const;

    const _tagGPSVehicleGps* m_pGps;
    // Bytes readable at m_pGps when known; 0 means "as the form bits say".
    size_t m_known;
};
