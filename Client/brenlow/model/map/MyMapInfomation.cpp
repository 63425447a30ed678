/*
 * Holds the user's map objects in memory by id, together with separately set names and remarks and
 * a count per type, all under m_lock. Additions pass through Replace, which uses Forget to undo an
 * existing entry before the new head goes in. Depending on its type an object keeps its coordinate
 * lists inline in the head or as heap strings that the entry owns, and the copy helpers at the top
 * keep that ownership straight. Bulk queries hand the caller newly allocated arrays, while
 * FindMapMarkerEx gives a pointer to the stored entry. The user's map configuration at the end is
 * a separate small holder that takes no lock.
 */
#include "Client/brenlow/model/map/MyMapInfomation.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/map/AdministrativeRegion.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "base/Language.h"
#include "base/TextHelpers.h"

namespace {

// One byte less than the buffer, for the terminating zero.
constexpr size_t kListMax = _tagGPSMapMarkerEx::kListBytes - 1;
constexpr size_t kSearchStop = 500;

size_t BoundedLen(const char* s, size_t max) { return s ? strnlen(s, max) : 0; }

// Allocates even for null, which becomes an empty string. A list longer than kListMax is cut
// there. The result is freed with delete[], as ReleaseGPSMarkerEx does.
char* DupList(const char* s) {
    size_t n = BoundedLen(s, kListMax);
    char* p = new char[n + 1];
    if (n) std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

// The whole field is cleared first, so no bytes of a longer old list remain after the new one. A
// 300-character list is cut to 255. s must not point into field, since the clearing would wipe it.
void SetInline(char* field, const char* s) {
    size_t n = BoundedLen(s, _tagGPSMapMarker::kListSize - 1);
    std::memset(field, 0, _tagGPSMapMarker::kListSize);
    if (n) std::memcpy(field, s, n);
}

// Writes only the text and its zero; bytes further on in the field keep their old content. The
// field must hold kListMax + 1 bytes.
void PutLineList(char* field, const char* s) {
    size_t n = BoundedLen(s, kListMax);
    if (n) std::memcpy(field, s, n);
    field[n] = 0;
}

// The type counters are keyed by the absolute type (3 and -3 share one).
int CountKey(int type) { return (type < 0 && type != INT_MIN) ? -type : type; }

// A text that fills the field completely has no terminator, so the length is bounded by the width.
std::string Field(const char* f, size_t width) { return std::string(f, strnlen(f, width)); }

// ASCII upper case of narrow bytes; other bytes stay.
std::string UpperBytes(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

CString Upper(CString s) {
    s.MakeUpper();
    return s;
}

bool Contains(const CString& hay, const CString& needle) { return Upper(hay).Find(needle.GetString()) >= 0; }

// Copies items into an array that the caller then owns. With no items, a null out or a failed
// allocation *out is not written, so callers must go by count, which is still set to the number of
// items when out is null. T must be trivially copyable because the bytes are copied with memcpy.
template <class T>
void HandOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count <= 0 || !out) return;
    T* array = BrenlowAllocArray<T>(items.size());
    if (!array) {
        count = 0;
        return;
    }
    std::memcpy(static_cast<void*>(array), items.data(), items.size() * sizeof(T));
    *out = array;
}

}  // namespace

// The pointers must be null or own their strings, so a new struct has to be zeroed before it comes
// here. Setting them to null afterwards makes a second release do nothing.
void ReleaseGPSMarkerEx(_tagGPSMapMarkerEx* marker) {
    if (!marker) return;
    delete[] marker->LngList;
    delete[] marker->LatList;
    marker->LngList = nullptr;
    marker->LatList = nullptr;
}

void CopyGPSMarkerEx(const _tagGPSMapMarkerEx* src, _tagGPSMapMarkerEx* dst) {
    // Onto itself: freeing first would leave nothing to copy.
    if (src == dst) return;
    // Frees what dst owned, even when src is null, which leaves dst without heap lists. A src that
    // is a shallow copy of dst would lose its lists here, so such a caller must copy to a separate
    // struct first.
    ReleaseGPSMarkerEx(dst);
    if (!src || !dst) return;
    dst->Marker = src->Marker;
    // For other types the lists travel inside Marker, and the pointers stay null after the release
    // above.
    if (_tagGPSMapMarkerEx::HasHeapLists(src->Marker.GetType())) {
        dst->LngList = DupList(src->LngList);
        dst->LatList = DupList(src->LatList);
    }
}

// The type already stored in dst decides where the lists go, so dst->Marker must be set before the
// call. The given texts must not be dst's own heap lists, which are freed first.
void CopyGPSMarkerEx(const char* lngList, const char* latList, _tagGPSMapMarkerEx* dst) {
    if (!dst) return;
    ReleaseGPSMarkerEx(dst);
    if (!_tagGPSMapMarkerEx::HasHeapLists(dst->Marker.GetType())) {
        SetInline(dst->Marker.Lng, lngList);
        SetInline(dst->Marker.Lat, latList);
        return;
    }
    // A null list leaves the pointer null here, whereas copying from another entry turns null into
    // an empty string.
    if (lngList) dst->LngList = DupList(lngList);
    if (latList) dst->LatList = DupList(latList);
}

void CopyGPSMarkerEx(const WCHAR* lngList, const WCHAR* latList, _tagGPSMapMarkerEx* dst) {
    if (!dst) return;
    // Null stays null through the conversion, so the narrow overload can still tell it from an
    // empty text.
    std::string lng = lngList ? UnicodeToAnsi(lngList) : std::string();
    std::string lat = latList ? UnicodeToAnsi(latList) : std::string();
    CopyGPSMarkerEx(lngList ? lng.c_str() : nullptr, latList ? lat.c_str() : nullptr, dst);
}

CVMgrMyMapInfomation::CVMgrMyMapInfomation(CAdministrativeRegion* regions) : m_regions(regions) {}

CVMgrMyMapInfomation::~CVMgrMyMapInfomation() {
    // The map's entries do not free their lists themselves, so each one is released by hand.
    for (auto& kv : m_markers) ReleaseGPSMarkerEx(&kv.second);
}

CAdministrativeRegion* CVMgrMyMapInfomation::Regions() {
    return m_regions ? m_regions : CAdministrativeRegion::GetInstance();
}

// Undoes what an entry added outside the map: its lists, its place in the type count and its
// texts. It must run while entry.Marker still holds the old head, because the count is found by
// that type. The map entry itself stays for the caller to overwrite or erase, and the caller holds
// m_lock.
void CVMgrMyMapInfomation::Forget(int id, _tagGPSMapMarkerEx& entry) {
    ReleaseGPSMarkerEx(&entry);
    auto c = m_typeCounts.find(CountKey(entry.Marker.GetType()));
    if (c != m_typeCounts.end()) --c->second;
    m_names.erase(id);
    m_remarks.erase(id);
}

// The caller holds m_lock. The returned entry has the new head and null list pointers, ready for
// the caller to attach lists. If id 7 changes from type 1 to type 4, Forget lowers the count of 1
// and the count of 4 is raised below.
_tagGPSMapMarkerEx& CVMgrMyMapInfomation::Replace(const _tagGPSMapMarker& head) {
    const int id = head.GetId();
    auto it = m_markers.find(id);
    if (it != m_markers.end()) {
        Forget(id, it->second);
    } else {
        // Zeroed so that the list pointers are null before anything tries to release them.
        _tagGPSMapMarkerEx zero;
        std::memset(static_cast<void*>(&zero), 0, sizeof zero);
        it = m_markers.emplace(id, zero).first;
    }
    it->second.Marker = head;
    ++m_typeCounts[CountKey(head.GetType())];
    return it->second;
}

int CVMgrMyMapInfomation::AddMapMarker(const _tagGPSMapMarker& marker) {
    CAutoLock guard(&m_lock);
    // Only the head is stored; a type with heap lists has none until they are supplied through
    // another call.
    Replace(marker);
    return 1;
}

int CVMgrMyMapInfomation::AddMapLine(const _tagGPSMapLine& line) {
    CAutoLock guard(&m_lock);
    _tagGPSMapMarkerEx& entry = Replace(line.Marker);
    // Must follow Replace, since the copy looks at the type in the entry's new head.
    CopyGPSMarkerEx(line.Lng, line.Lat, &entry);
    return 1;
}

int CVMgrMyMapInfomation::AddMapMarkerEx(const _tagGPSMapMarkerEx& marker) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(marker.Marker.GetId());
    // The argument is the stored entry itself, as FindMapMarkerEx hands it out, so there is
    // nothing to store.
    if (it != m_markers.end() && &it->second == &marker) return 0;
    // Copied before the old entry's lists are freed: a shallow copy of the
    // stored entry shares them.
    _tagGPSMapMarkerEx copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    CopyGPSMarkerEx(&marker, &copy);
    // The strings duplicated into copy now pass to the entry. copy is not released afterwards, as
    // that would free lists the map is using.
    _tagGPSMapMarkerEx& entry = Replace(copy.Marker);
    entry.LngList = copy.LngList;
    entry.LatList = copy.LatList;
    return 1;
}

int CVMgrMyMapInfomation::FindMapMarker(int id, _tagGPSMapMarker& out) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return 0;
    out = it->second.Marker;
    return 1;
}

int CVMgrMyMapInfomation::MarkerExToLine(const _tagGPSMapMarkerEx& marker, _tagGPSMapLine& line) {
    // Only type 4 is a line; for other types line is left untouched.
    if (marker.Marker.GetType() != 4) return 0;
    line.Marker = marker.Marker;
    PutLineList(line.Lng, marker.LngList);
    PutLineList(line.Lat, marker.LatList);
    return 1;
}

int CVMgrMyMapInfomation::FindMapLine(int id, _tagGPSMapLine& out) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return 0;
    MarkerExToLine(it->second, out);
    return 1;
}

int CVMgrMyMapInfomation::FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return 0;
    // This is the map's own entry, not a copy, and the lock is gone once the method returns. The
    // pointer and its lists can be used only until the marker is replaced or deleted, and the
    // caller must not free them.
    if (out) *out = &it->second;
    return 1;
}

int CVMgrMyMapInfomation::FindMapMarkerEx(const char* name, _tagGPSMapMarkerEx** out) {
    if (!name) return 0;
    CAutoLock guard(&m_lock);
    // Reads one byte more than the field is wide. A name of 33 or more bytes thus stays longer
    // than any stored name and cannot match one that merely shares its first 32 bytes.
    const std::string want(name, strnlen(name, sizeof(_tagGPSMapMarker::Name) + 1));
    for (auto& kv : m_markers) {
        // Compares the raw bytes of the record; names set through SetMapMarkerName are not looked
        // at. The first match in the map's order wins.
        if (Field(kv.second.Marker.Name, sizeof kv.second.Marker.Name) != want) continue;
        if (out) *out = &kv.second;
        return 1;
    }
    return 0;
}

int CVMgrMyMapInfomation::FindMapMarkerType(int id, int& type) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return 0;
    type = it->second.Marker.GetType();
    return 1;
}

void CVMgrMyMapInfomation::DelMapMarkerEx(int id) {
    CAutoLock guard(&m_lock);
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return;
    // Needed before the erase, while the entry's type and list pointers can still be read.
    Forget(id, it->second);
    m_markers.erase(it);
}

void CVMgrMyMapInfomation::DeleteAllMarker() {
    CAutoLock guard(&m_lock);
    for (auto& kv : m_markers) ReleaseGPSMarkerEx(&kv.second);
    m_markers.clear();
    m_typeCounts.clear();
}

void CVMgrMyMapInfomation::SetMapMarkerName(int id, const WCHAR* name) {
    CAutoLock guard(&m_lock);
    // No marker needs to exist for the id. Replacing an existing marker erases this text through
    // Forget, so set the name after adding the marker.
    m_names[id] = CString(name ? name : u"");
}

void CVMgrMyMapInfomation::SetMapMarkerRemark(int id, const WCHAR* remark) {
    CAutoLock guard(&m_lock);
    m_remarks[id] = CString(remark ? remark : u"");
}

// Decoding happens at reading time, so a change of m_utf8 affects markers already stored. Callers
// hold m_lock, which guards the flag.
CString CVMgrMyMapInfomation::Decode(const char* field, size_t width) {
    const int n = static_cast<int>(strnlen(field, width));
    return CString(m_utf8 ? UTF8ToUnicode(field, n) : AnsiToUnicode(field, n));
}

// A name set separately comes first, then the one in the record, and an id with neither is tried
// as an administrative region.
CString CVMgrMyMapInfomation::GetMarkerName(int id) {
    {
        CAutoLock guard(&m_lock);
        auto n = m_names.find(id);
        if (n != m_names.end()) return n->second;
        auto it = m_markers.find(id);
        if (it != m_markers.end()) return Decode(it->second.Marker.Name, sizeof it->second.Marker.Name);
    }
    // The region lookup takes the region and database locks: not under ours.
    CString name;
    GetAdminRegionName(id, name);
    return name;
}

// The given record supplies the fallback text, so it need not be stored here; only its id is
// looked up.
CString CVMgrMyMapInfomation::GetMarkerName(const _tagGPSMapMarker& marker) {
    CAutoLock guard(&m_lock);
    auto n = m_names.find(marker.GetId());
    if (n != m_names.end()) return n->second;
    return Decode(marker.Name, sizeof marker.Name);
}

CString CVMgrMyMapInfomation::GetMarkerRemark(int id) {
    CAutoLock guard(&m_lock);
    auto r = m_remarks.find(id);
    if (r != m_remarks.end()) return r->second;
    auto it = m_markers.find(id);
    if (it == m_markers.end()) return CString();
    return Decode(it->second.Marker.Remark, sizeof it->second.Marker.Remark);
}

CString CVMgrMyMapInfomation::GetMarkerRemark(const _tagGPSMapMarker& marker) {
    CAutoLock guard(&m_lock);
    auto r = m_remarks.find(marker.GetId());
    if (r != m_remarks.end()) return r->second;
    return Decode(marker.Remark, sizeof marker.Remark);
}

CString CVMgrMyMapInfomation::GetMarkerType(int id) {
    int type = 0;
    if (!FindMapMarkerType(id, type)) return CString();
    return GetMarkerTypeFromTypeID(type);
}

CString CVMgrMyMapInfomation::GetMarkerType(const _tagGPSMapMarker& marker) {
    return GetMarkerTypeFromTypeID(marker.GetType());
}

int CVMgrMyMapInfomation::GetMarkerTypeCount(int type) {
    CAutoLock guard(&m_lock);
    auto c = m_typeCounts.find(type);
    return c == m_typeCounts.end() ? 0 : c->second;
}

int CVMgrMyMapInfomation::GetMarkerTypeCount(const _tagGPSMapMarker& marker) {
    return GetMarkerTypeCount(marker.GetType());
}

CString CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(int type) {
    int textId = 0;
    switch (type) {
    case 1: textId = 69109; break;
    case 2: textId = 84125; break;
    case 3:
    case -3: textId = 84126; break;
    case 4: textId = 69110; break;
    case 10: textId = 84124; break;
    default: return CString();
    }
    CLanguage* lang = GetLanguageInstance();
    return lang ? lang->GetString(textId) : CString();
}

void CVMgrMyMapInfomation::GetAllMyMapMarker(_tagGPSMapMarker** out, int& count) {
    // Heads are copied under the lock and handed out after it is released, so the allocation does
    // not hold up other threads. A head carries only its inline lists, not heap ones.
    std::vector<_tagGPSMapMarker> heads;
    {
        CAutoLock guard(&m_lock);
        for (const auto& kv : m_markers) {
            const int t = kv.second.Marker.GetType();
            if (t == 2 || t == 3 || t == 10 || t == -3) heads.push_back(kv.second.Marker);
        }
    }
    HandOut(heads, out, count);
}

void CVMgrMyMapInfomation::GetAllMyMapPoint(_tagGPSMapMarker** out, int& count) {
    std::vector<_tagGPSMapMarker> heads;
    {
        CAutoLock guard(&m_lock);
        for (const auto& kv : m_markers)
            if (kv.second.Marker.GetType() == 1) heads.push_back(kv.second.Marker);
    }
    HandOut(heads, out, count);
}

void CVMgrMyMapInfomation::GetAllMyMapLine(_tagGPSMapLine** out, int& count) {
    CAutoLock guard(&m_lock);
    // Counting and filling happen under one hold of the lock, so the second pass finds exactly n
    // lines and cannot run past the array.
    size_t n = 0;
    for (const auto& kv : m_markers)
        if (kv.second.Marker.GetType() == 4) ++n;
    count = static_cast<int>(n);
    if (n == 0 || !out) return;
    // Filled in place: a line record is far too big to stage in a vector.
    _tagGPSMapLine* lines = BrenlowAllocArray<_tagGPSMapLine>(n);
    if (!lines) {
        count = 0;
        return;
    }
    size_t i = 0;
    for (const auto& kv : m_markers)
        if (kv.second.Marker.GetType() == 4) MarkerExToLine(kv.second, lines[i++]);
    *out = lines;
}

// Bit (type & 31) of the mask leaves that type out: 0x12 has bits 1 and 4 set and drops points and
// lines. Negative types wrap, so -3 uses bit 29 and is separate from 3. A mask of 0 returns all
// ids.
void CVMgrMyMapInfomation::GetAllMyMapMarkerEx(int** ids, int& count, int excludeMask) {
    std::vector<int> found;
    const uint32_t mask = static_cast<uint32_t>(excludeMask);
    {
        CAutoLock guard(&m_lock);
        for (const auto& kv : m_markers) {
            const uint32_t bit = static_cast<uint32_t>(kv.second.Marker.GetType()) & 31u;
            if (!((mask >> bit) & 1u)) found.push_back(kv.first);
        }
    }
    HandOut(found, ids, count);
}

void CVMgrMyMapInfomation::GetAllMyMapMarkerExFormType(int** ids, int& count, int* types, int typeCount) {
    if (!types) {
        GetAllMyMapMarkerEx(ids, count, 0);
        return;
    }
    // Turns a list of wanted types into the mask of unwanted ones. Types 1 and 4 give keep = 0x12
    // and the mask 0xFFFFFFED. A non-null list with a count of 0 keeps nothing, unlike a null
    // list, which returns everything.
    uint32_t keep = 0;
    for (int i = 0; i < typeCount; ++i) keep |= 1u << (static_cast<uint32_t>(types[i]) & 31u);
    GetAllMyMapMarkerEx(ids, count, static_cast<int>(~keep));
}

int CVMgrMyMapInfomation::SearchMarker(const WCHAR* text, _tagGPSMapMarker** out, int& count) {
    const CString want = Upper(CString(text ? text : u""));
    // The name is searched as raw UTF-8 bytes, so the wanted text is brought into the same
    // encoding once, before the loop.
    const std::string wantUtf8 = UnicodeToUTF8(want.GetString());
    std::vector<_tagGPSMapMarker> found;
    {
        CAutoLock guard(&m_lock);
        for (const auto& kv : m_markers) {
            const _tagGPSMapMarker& m = kv.second.Marker;
            // An empty search text matches each marker.
            bool match = want.IsEmpty();
            if (!match && m_utf8)
                match = UpperBytes(Field(m.Name, sizeof m.Name)).find(wantUtf8) != std::string::npos;
            // GetMarkerRemark takes m_lock again while it is held here, so the lock has to allow
            // re-entry by the same thread.
            if (!match) match = Contains(GetMarkerRemark(m), want);
            if (!match) match = Contains(GetMarkerTypeFromTypeID(m.GetType()), want);
            if (!match) match = Contains(FormatStringMgr::GetMarkerTypeName(m.GetKind()), want);
            if (!match) continue;
            found.push_back(m);
            // Tested after the push, so up to 501 markers can come back.
            if (found.size() > kSearchStop) break;
        }
    }
    HandOut(found, out, count);
    return count;
}

int CVMgrMyMapInfomation::GetCurMapJingWeiDu(const _tagGPSMapMarkerEx* marker, CString& lngList, CString& latList) {
    if (!marker) return 0;
    CGpsConvert* conv = CGpsConvert::GetInstance();
    const int m = conv->GetCurMapType();
    const int t = marker->Marker.GetMapType();
    // With equal map types both systems stay 0, and ConvertStr passes lists of equal length
    // through unchanged.
    int source = 0;
    int target = 0;
    if (m != t) {
        target = conv->MapType2MapGPSType(m);
        // A marker type not listed here takes the target system, which also means no conversion.
        // With the current map at 3 and a marker of type 0, the lists go from system 1 to system
        // 2.
        source = t == 0 ? 1 : t == 3 ? 2 : t == 13 ? 5 : target;
    }
    std::string lng;
    std::string lat;
    if (_tagGPSMapMarkerEx::HasHeapLists(marker->Marker.GetType())) {
        // Missing heap lists count as empty text.
        lng = marker->LngList ? Field(marker->LngList, kListMax) : std::string();
        lat = marker->LatList ? Field(marker->LatList, kListMax) : std::string();
    } else {
        lng = Field(marker->Marker.Lng, sizeof marker->Marker.Lng);
        lat = Field(marker->Marker.Lat, sizeof marker->Marker.Lat);
    }
    conv->ConvertStr(source, lng.c_str(), lat.c_str(), target, lngList, latList);
    return 1;
}

int CVMgrMyMapInfomation::GetAdminRegionName(int id, CString& name) {
    // Region ids are mapped by subtraction: id -10000 asks for district 110000. The arithmetic is
    // in long long because a very negative id would overflow an int; INT_MIN gives 2147583648,
    // which is out of range and yields an empty name.
    const long long district = 100000LL - id;
    name = (district < INT_MIN || district > INT_MAX) ? CString()
                                                        : Regions()->GetName(static_cast<int>(district));
    return name.IsEmpty() ? 0 : 1;
}

int CVMgrMyMapInfomation::GetAdminRegionAreaName(int id, CString& name) { return GetAdminRegionName(id, name); }

int CVMgrMyMapInfomation::GetFormatUtf8() {
    CAutoLock guard(&m_lock);
    return m_utf8;
}

void CVMgrMyMapInfomation::SetFormatUtf8(int utf8) {
    CAutoLock guard(&m_lock);
    m_utf8 = utf8;
}

// Zeroed so that the centre reads as unset until a configuration arrives.
CUserMapConfig::CUserMapConfig() { std::memset(&m_config, 0, sizeof m_config); }
CUserMapConfig::~CUserMapConfig() = default;

void CUserMapConfig::SetUserMapConfig(int valid, const _tagUserMapConfig* config) {
    if (valid && config) m_config = *config;
    // Set even when no valid configuration came: it says that the loading is over, not that it
    // brought values. The earlier values then stay.
    m_loaded = 1;
}

_tagUserMapConfig CUserMapConfig::GetUserMapConfig() { return m_config; }
int CUserMapConfig::IsLoadUserMapConfigFinish() { return m_loaded; }
int CUserMapConfig::GetMapType() { return m_config.GetMapType(); }

CString CUserMapConfig::GetCentreLong() {
    int v = m_config.GetCentreLng();
    // Longitude 0 stands for no centre and gives an empty text.
    return v == 0 ? CString() : GetLang(v);
}

CString CUserMapConfig::GetCentreLat() {
    // The longitude decides here as well, so a centre on the equator, with latitude 0 and a
    // non-zero longitude, still gets its latitude text.
    if (m_config.GetCentreLng() == 0) return CString();
    int v = m_config.GetCentreLat();
    return GetLang(v);
}
