/*
 * Moves positions from one coordinate system to another, with MAP_ConvertGps doing the arithmetic
 * for a single point. Around it sit forms for integer positions, GPS records, comma lists and
 * markers, which unpack their input, convert point by point and write the result back in the same
 * shape. The target system comes from a map type, either given by the caller or read from the
 * settings, through MapType2MapGPSType. A refused integer position or record keeps its old values,
 * while a refused point in a list is left out of both lists.
 */
#include "Client/brenlow/model/map/GpsConvert.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/map/GpsConvertTestHook.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/TextHelpers.h"
#include "ornmere/ornmere.h"

namespace {

constexpr int kMapTypeId = 510;
constexpr int kGeocoderMapTypeId = 511;

// Null stands for the registry's own lookup.
std::atomic<int (*)(const char*)> g_isDvs{nullptr};

int IsDvs(const char* devIdno) {
    // Loaded once into a local, so a hook reset to null between the test and the call cannot be
    // called.
    int (*fn)(const char*) = g_isDvs.load();
    return fn ? fn(devIdno) : registrylookup::IsDvsDeviceByIDNO(devIdno);
}

int ReadInt(int id) { return CConfigPlenvoINI::GetInstance()->ReadIniInt(id); }

// A degree text read as atof does, but always with "." as the decimal point.
double ReadDegrees(const std::string& s) {
    // std::from_chars ignores the locale but accepts neither leading spaces nor a plus sign, so
    // both are skipped by hand: " +113.5" reads as 113.5.
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    // Text that does not start with a number, or whose number does not fit a double, gives 0;
    // anything after the number is ignored.
    return r.ec == std::errc() ? v : 0.0;
}

// The map type stored in a marker names its system a little differently.
int MarkerSystem(int mapType) {
    // Differs from MapType2MapGPSType: 9 gives 3 here but 1 there, and an unlisted type passes
    // through as a system number of its own.
    switch (mapType) {
        case 0:
            return 1;
        case 3:
            return 2;
        case 9:
            return 3;
        case 13:
            return 5;
        default:
            return mapType;
    }
}

void AppendPiece(std::string& out, const char* piece) {
    // The comma depends on what out already holds, so appending to a list that was filled earlier
    // continues it.
    if (!out.empty()) out += ',';
    out += piece;
}

void SplitField(const char* field, size_t width, std::vector<std::string>& out) {
    // The copy adds the zero terminator that the splitter's C string needs.
    std::string text(field, rec::FieldLen(field, width));
    SplitToStringVector(text.c_str(), ',', out);
}

void StoreList(char* field, size_t width, const std::string& text) {
    rec::StoreField(reinterpret_cast<uint8_t*>(field), width, text.c_str(), text.size());
}

}  // namespace

void GpsConvertSetDvsLookup(int (*isDvsDevice)(const char*)) { g_isDvs.store(isDvsDevice); }

CGpsConvert::~CGpsConvert() = default;

int CGpsConvert::GetCurMapType() { return ReadInt(kMapTypeId); }

int CGpsConvert::GetCurMapGPSType() { return MapType2MapGPSType(GetCurMapType()); }

int CGpsConvert::MapType2MapGPSType(int mapType) {
    if (mapType == 3) return 2;
    if (mapType == 13) return 5;
    return 1;
}

int CGpsConvert::CompareMapType(int a, int b) {
    // -1 matches anything. Otherwise the systems decide: 0 and 1 both use system 1 and match, 3
    // and 13 use 2 and 5 and do not.
    if (a == -1 || b == -1 || a == b) return 1;
    return MapType2MapGPSType(a) == MapType2MapGPSType(b) ? 1 : 0;
}

int CGpsConvert::CompareDefautlMapType() {
    int geocoder = ReadInt(kGeocoderMapTypeId);
    // CompareMapType would also answer 1 for -1; leaving here saves reading the other setting.
    if (geocoder == -1) return 1;
    return CompareMapType(ReadInt(kMapTypeId), geocoder);
}

int CGpsConvert::Convert(int from, double lng, double lat, int to, double* outLng, double* outLat) {
    return MAP_ConvertGps(from, lng, lat, to, outLng, outLat);
}

int CGpsConvert::Convert(int from, int to, int& lng, int& lat) {
    int l = lng;
    int b = lat;
    double outLng = 0;
    double outLat = 0;
    int r = Convert(from, GetDoubleLang(l), GetDoubleLat(b), to, &outLng, &outLat);
    if (r != 0) return r;
    // Truncated while still a double, so the range test sees exactly what the cast would get:
    // 113.9876547 becomes 113987654. The test is written as a negated "in range" because
    // comparisons with NaN are false, so NaN is refused too; casting it would be undefined.
    double x = std::trunc(outLng * 1000000.0);
    double y = std::trunc(outLat * 1000000.0);
    // A result that no int holds is refused rather than wrapped.
    if (!(x >= -2147483648.0 && x <= 2147483647.0 && y >= -2147483648.0 && y <= 2147483647.0)) return 1;
    lng = static_cast<int>(x);
    lat = static_cast<int>(y);
    return 0;
}

void CGpsConvert::GPSConvert(int from, int& lng, int& lat, int mapType) {
    if (mapType == -1) mapType = GetCurMapType();
    // The status is dropped, so the caller is not told when a refused conversion left lng and lat
    // as they came.
    Convert(from, MapType2MapGPSType(mapType), lng, lat);
}

void CGpsConvert::ConvertRecord(_tagGPSVehicleGps* gps, int mapType) {
    if (!gps) return;
    int lng = gps->GetLongitude();
    int lat = gps->GetLatitude();
    // The source is fixed at 0, the devices' system, which is why the record overloads ignore
    // their first number. Nothing here checks whether the record was converted before, so call it
    // once per record.
    GPSConvert(0, lng, lat, mapType);
    gps->SetLongitude(lng);
    gps->SetLatitude(lat);
}

void CGpsConvert::GPSConvert(int, _tagGPSVehicleGps* gps, int mapType) { ConvertRecord(gps, mapType); }

void CGpsConvert::GPSConvert(int, _tagGPSVehicleGps* gps) { ConvertRecord(gps, -1); }

void CGpsConvert::GPSConvert(char* devIdno, _tagGPSVehicleGps* gps) {
    // The null test comes first and spares the device lookup.
    if (gps && IsDvs(devIdno)) ConvertRecord(gps, -1);
}

void CGpsConvert::GPSConvertEx(int from, int& lng, int& lat) { GPSConvert(from, lng, lat, GetGeocoderMapType()); }

void CGpsConvert::GPSConvertEx(int, _tagGPSVehicleGps* gps) { ConvertRecord(gps, GetGeocoderMapType()); }

void CGpsConvert::GPSConvertEx(char* devIdno, _tagGPSVehicleGps* gps) {
    if (gps && IsDvs(devIdno)) ConvertRecord(gps, GetGeocoderMapType());
}

int CGpsConvert::ConvertStrSTL(int from, const char* lngList, const char* latList, int to, CStringSTL& lngOut,
                               CStringSTL& latOut) {
    std::vector<std::string> lngs;
    std::vector<std::string> lats;
    SplitToStringVector(lngList, ',', lngs);
    SplitToStringVector(latList, ',', lats);
    // Equal systems with equally long lists replace the outputs with the input text unchanged,
    // digits and all. Lists of different length go through the loop, which cuts them to the
    // shorter one.
    if (from == to && lngs.size() == lats.size()) {
        lngOut = lngList ? lngList : "";
        latOut = latList ? latList : "";
        return 0;
    }
    // On this path the outputs are extended, not replaced: points go after the text they already
    // hold.
    std::string lngText = lngOut.GetString();
    std::string latText = latOut.GetString();
    size_t n = lngs.size() < lats.size() ? lngs.size() : lats.size();
    for (size_t i = 0; i < n; ++i) {
        // A point lacking either half is dropped from both lists, which keeps the remaining pieces
        // paired.
        if (lngs[i].empty() || lats[i].empty()) continue;
        if (from == to) {
            AppendPiece(lngText, lngs[i].c_str());
            AppendPiece(latText, lats[i].c_str());
            continue;
        }
        double x = 0;
        double y = 0;
        if (Convert(from, ReadDegrees(lngs[i]), ReadDegrees(lats[i]), to, &x, &y) != 0) continue;
        AppendPiece(lngText, FormatDoubleSTL(x).GetString());
        AppendPiece(latText, FormatDoubleSTL(y).GetString());
    }
    lngOut = lngText.c_str();
    latOut = latText.c_str();
    return 0;
}

int CGpsConvert::ConvertStr(int from, const char* lngList, const char* latList, int to, CString& lngOut,
                            CString& latOut) {
    // Fresh locals, so the caller's old text is replaced here even where ConvertStrSTL would
    // append to it.
    CStringSTL lngs;
    CStringSTL lats;
    ConvertStrSTL(from, lngList, latList, to, lngs, lats);
    lngOut = CString(AnsiToUnicode(lngs.GetString()).c_str());
    latOut = CString(AnsiToUnicode(lats.GetString()).c_str());
    return 0;
}

void CGpsConvert::MarkerConvert(_tagGPSMapMarker* marker) {
    if (!marker) return;
    // The record's map type is not updated afterwards, so a second call would start from the same
    // source system and shift the points again.
    int from = MarkerSystem(marker->GetMapType());
    int to = GetCurMapGPSType();
    if (from == to) return;
    // A pair of systems the library refuses converts nothing: the lists stay.
    double probeLng = 0;
    double probeLat = 0;
    // Without this probe each point would be skipped in the loop and two empty lists stored.
    if (Convert(from, 0.0, 0.0, to, &probeLng, &probeLat) != 0) return;
    std::vector<std::string> lngs;
    std::vector<std::string> lats;
    SplitField(marker->Lng, sizeof(marker->Lng), lngs);
    SplitField(marker->Lat, sizeof(marker->Lat), lats);
    // One byte is kept for the terminating zero. With texts of 10 characters such as "113.123456",
    // 23 points take 23 * 10 + 22 = 252 characters and a 24th no longer fits.
    const size_t limit = _tagGPSMapMarker::kListSize - 1;
    std::string lngText;
    std::string latText;
    for (size_t i = 0; i < lngs.size() && i < lats.size(); ++i) {
        double x = 0;
        double y = 0;
        if (Convert(from, ReadDegrees(lngs[i]), ReadDegrees(lats[i]), to, &x, &y) != 0) continue;
        CStringSTL xs;
        CStringSTL ys;
        xs.Format("%lf", x);
        ys.Format("%lf", y);
        size_t sep = lngText.empty() ? 0 : 1;
        // Stop at the last whole point that fits both fields, so the lists
        // stay paired.
        if (lngText.size() + sep + xs.GetLength() > limit || latText.size() + sep + ys.GetLength() > limit) break;
        AppendPiece(lngText, xs.GetString());
        AppendPiece(latText, ys.GetString());
    }
    StoreList(marker->Lng, sizeof(marker->Lng), lngText);
    StoreList(marker->Lat, sizeof(marker->Lat), latText);
}
