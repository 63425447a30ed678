// The user's own map objects (points, lines, areas) as the server keeps
// them, and the user's map configuration.
//
// The extended marker keeps the point lists of lines (4) and type -3 on the
// heap; CopyGPSMarkerEx and ReleaseGPSMarkerEx own those lists. A record
// handed to CopyGPSMarkerEx as dst must start zeroed (or hold lists made
// by these functions): its lists are freed first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/map/GPSMapMarker.h"
#include "Client/brenlow/model/records/RecordBytes.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

// The head, then the heap lists (null when absent; always null for the
// types that keep their points inline).
struct _tagGPSMapMarkerEx {
    _tagGPSMapMarker Marker;  //   0
    char* LngList;            // 672
    char* LatList;            // 680

    // Heap lists hold at most this many characters and the terminator.
    static constexpr size_t kListBytes = 110000;
    static bool HasHeapLists(int type) { return type == 4 || type == -3; }
};
static_assert(sizeof(_tagGPSMapMarkerEx) == 688, "extended marker is 688 bytes here");
static_assert(offsetof(_tagGPSMapMarkerEx, LngList) == 672, "longitude list pointer at 672");

// The server's line record: 220672 bytes, so never on the stack.
#pragma pack(push, 1)
struct _tagGPSMapLine {
    _tagGPSMapMarker Marker;  //      0
    char Lng[110000];         //    672
    char Lat[110000];         // 110672
};

// The user's map configuration from the server (144 bytes).
struct _tagUserMapConfig {
    uint8_t MapType[4];      //   0
    uint8_t CentreLng[4];    //   4  millionths of a degree; 0 = no centre
    uint8_t CentreLat[4];    //   8
    uint8_t Reserved[132];   //  12

    int32_t GetMapType() const { return rec::LoadLeI32(MapType); }
    void SetMapType(int32_t v) { rec::StoreLe32(MapType, static_cast<uint32_t>(v)); }
    int32_t GetCentreLng() const { return rec::LoadLeI32(CentreLng); }
    void SetCentreLng(int32_t v) { rec::StoreLe32(CentreLng, static_cast<uint32_t>(v)); }
    int32_t GetCentreLat() const { return rec::LoadLeI32(CentreLat); }
    void SetCentreLat(int32_t v) { rec::StoreLe32(CentreLat, static_cast<uint32_t>(v)); }
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSMapLine) == 220672, "line record is 220672 bytes");
static_assert(offsetof(_tagGPSMapLine, Lat) == 110672, "latitude list at 110672");
static_assert(sizeof(_tagUserMapConfig) == 144, "map configuration is 144 bytes");

// Frees dst's lists, then copies head and (types 4, -3) own copies of the
// lists, each cut to 109999 characters. Copying a record onto itself
// changes nothing.
BRENLOW_API void CopyGPSMarkerEx(const _tagGPSMapMarkerEx* src, _tagGPSMapMarkerEx* dst);
// New lists for dst by its type: inline (255 characters) or heap.
BRENLOW_API void CopyGPSMarkerEx(const char* lngList, const char* latList, _tagGPSMapMarkerEx* dst);
BRENLOW_API void CopyGPSMarkerEx(const WCHAR* lngList, const WCHAR* latList, _tagGPSMapMarkerEx* dst);
BRENLOW_API void ReleaseGPSMarkerEx(_tagGPSMapMarkerEx* marker);

class CAdministrativeRegion;

// Every list operation writes count and, when count > 0 and the out
// pointer is given, an array freed by BRENLOW_Release.
class BRENLOW_API CVMgrMyMapInfomation : public CStaticObject<CVMgrMyMapInfomation> {
public:
    // regions null: the library's region object.
    explicit CVMgrMyMapInfomation(CAdministrativeRegion* regions = nullptr);
    virtual ~CVMgrMyMapInfomation();
    CVMgrMyMapInfomation(const CVMgrMyMapInfomation&) = delete;
    CVMgrMyMapInfomation& operator=(const CVMgrMyMapInfomation&) = delete;

    int AddMapMarker(const _tagGPSMapMarker& marker);
    int AddMapLine(const _tagGPSMapLine& line);
    // 0 when given the stored entry itself.
    int AddMapMarkerEx(const _tagGPSMapMarkerEx& marker);
    int FindMapMarker(int id, _tagGPSMapMarker& out);
    // 1 for any present id; only a line (4) fills out.
    int FindMapLine(int id, _tagGPSMapLine& out);
    int MarkerExToLine(const _tagGPSMapMarkerEx& marker, _tagGPSMapLine& line);
    // The stored entry itself, valid until it is replaced or deleted: copy
    // it with CopyGPSMarkerEx before another thread can change the store.
    int FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out);
    int FindMapMarkerEx(const char* name, _tagGPSMapMarkerEx** out);
    int FindMapMarkerType(int id, int& type);
    void DelMapMarkerEx(int id);
    // Local names and remarks stay.
    void DeleteAllMarker();

    void SetMapMarkerName(int id, const WCHAR* name);
    void SetMapMarkerRemark(int id, const WCHAR* remark);
    // Local name, else the record's; with no such marker the district of
    // 100000 - id.
    CString GetMarkerName(int id);
    CString GetMarkerName(const _tagGPSMapMarker& marker);
    CString GetMarkerRemark(int id);
    CString GetMarkerRemark(const _tagGPSMapMarker& marker);
    CString GetMarkerType(int id);
    CString GetMarkerType(const _tagGPSMapMarker& marker);
    int GetMarkerTypeCount(int type);
    int GetMarkerTypeCount(const _tagGPSMapMarker& marker);
    CString GetMarkerTypeFromTypeID(int type);

    // Types 2, 3, 10 and -3.
    void GetAllMyMapMarker(_tagGPSMapMarker** out, int& count);
    void GetAllMyMapPoint(_tagGPSMapMarker** out, int& count);
    void GetAllMyMapLine(_tagGPSMapLine** out, int& count);
    // Ids whose type bit (type & 31) is clear in the mask.
    void GetAllMyMapMarkerEx(int** ids, int& count, int excludeMask);
    // types null: every id.
    void GetAllMyMapMarkerExFormType(int** ids, int& count, int* types, int typeCount);
    // At most 501 heads, ascending id; returns count.
    int SearchMarker(const WCHAR* text, _tagGPSMapMarker** out, int& count);

    // The record's lists for the current map; 0 for a null record.
    int GetCurMapJingWeiDu(const _tagGPSMapMarkerEx* marker, CString& lngList, CString& latList);
    int GetAdminRegionName(int id, CString& name);
    int GetAdminRegionAreaName(int id, CString& name);

    int GetFormatUtf8();
    void SetFormatUtf8(int utf8);

private:
    FLEET_HIDDEN _tagGPSMapMarkerEx& Replace(const _tagGPSMapMarker& head);
    FLEET_HIDDEN void Forget(int id, _tagGPSMapMarkerEx& entry);
    FLEET_HIDDEN CString Decode(const char* field, size_t width);
    FLEET_HIDDEN CAdministrativeRegion* Regions();

    CAdministrativeRegion* m_regions;
    int m_utf8 = 0;
    CMutexLock m_lock;
    std::map<int, _tagGPSMapMarkerEx> m_markers;
    std::map<int, int> m_typeCounts;
    std::map<int, CString> m_names;
    std::map<int, CString> m_remarks;
};

class BRENLOW_API CUserMapConfig : public CStaticObject<CUserMapConfig> {
public:
    CUserMapConfig();
    virtual ~CUserMapConfig();

    // Copies the record when valid; marks the load finished either way.
    void SetUserMapConfig(int valid, const _tagUserMapConfig* config);
    _tagUserMapConfig GetUserMapConfig();
    int IsLoadUserMapConfigFinish();
    int GetMapType();
    // "%lf" degrees; empty while the centre longitude is 0.
    CString GetCentreLong();
    CString GetCentreLat();

private:
    _tagUserMapConfig m_config;
    int m_loaded = 0;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CVMgrMyMapInfomation);
STATIC_OBJECT_DECLARE(BRENLOW_API, CUserMapConfig);
