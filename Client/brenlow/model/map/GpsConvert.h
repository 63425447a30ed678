// Datum conversion for the map: positions, GPS records, comma lists of
// degrees and map markers, between the coordinate systems of the map
// library (0 is the devices' system).
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/map/GPSMapMarker.h"
#include "Client/brenlow/model/records/GPSVehicleGps.h"
#include "base/StaticObject.h"
#include "base/StringSTL.h"
#include "platform/cstring.h"

class BRENLOW_API CGpsConvert : public CStaticObject<CGpsConvert> {
public:
    CGpsConvert() = default;
    virtual ~CGpsConvert();

    // Setting 510, and its coordinate system.
    int GetCurMapType();
    int GetCurMapGPSType();
    // 3 -> 2, 13 -> 5, any other map type -> 1.
    int MapType2MapGPSType(int mapType);
    // 1 when either is -1, they are equal or they share a system.
    int CompareMapType(int a, int b);
    // Setting 510 against setting 511 (1 while 511 is -1).
    int CompareDefautlMapType();

    // 0 = converted.
    int Convert(int from, double lng, double lat, int to, double* outLng, double* outLat);
    // Millionths of a degree, truncated toward zero; refused: values kept.
    int Convert(int from, int to, int& lng, int& lat);

    // For the map of mapType (-1: the current map, setting 510).
    void GPSConvert(int from, int& lng, int& lat, int mapType);
    void GPSConvert(int unused, _tagGPSVehicleGps* gps, int mapType);
    void GPSConvert(int unused, _tagGPSVehicleGps* gps);
    // Only a DVS device's record is converted.
    void GPSConvert(char* devIdno, _tagGPSVehicleGps* gps);
    // The same for the geocoder's map type.
    void GPSConvertEx(int from, int& lng, int& lat);
    void GPSConvertEx(int unused, _tagGPSVehicleGps* gps);
    void GPSConvertEx(char* devIdno, _tagGPSVehicleGps* gps);

    // Two comma lists of degree texts; always 0.
    int ConvertStrSTL(int from, const char* lngList, const char* latList, int to, CStringSTL& lngOut,
                      CStringSTL& latOut);
    int ConvertStr(int from, const char* lngList, const char* latList, int to, CString& lngOut, CString& latOut);
    // The marker's lists, for the current map; its map type stays.
    void MarkerConvert(_tagGPSMapMarker* marker);

private:
    void ConvertRecord(_tagGPSVehicleGps* gps, int mapType);
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CGpsConvert);
