// The tables of the per-user database and the address cache: one class a
// table, each with its name, its creation statement and its operations.
// Every value enters its statement as a bound parameter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Client/brenlow/model/localdb/GPSAddressInfo.h"
#include "Client/brenlow/model/localdb/LocalDatabaseBase.h"
#include "Client/brenlow/model/records/GPSTime.h"
#include "Client/Network/vessick/vessick_api.h"

// One snapshot or recording of the client: 2592 bytes.
struct _tagCaptureImage_S {
    int32_t nVehiID;
    int32_t nChannel;
    int32_t nMediaType;
    int32_t nUnionType;
    int32_t nAlarmInfo;
    _tagGPSTime Time;
    WCHAR szPath[260];
    WCHAR szNote[1024];
};
static_assert(sizeof(_tagCaptureImage_S) == 2592, "_tagCaptureImage_S is 2592 bytes");
static_assert(offsetof(_tagCaptureImage_S, Time) == 20 && offsetof(_tagCaptureImage_S, szPath) == 24 &&
                  offsetof(_tagCaptureImage_S, szNote) == 544,
              "_tagCaptureImage_S");

// One row of the text-message history. The four texts are CStrings, so the
// record is 152 bytes on 64-bit (36 on the 32-bit original).
struct _tagQueryJTSendTextTask_S {
    SYSTEMTIME Time;
    int32_t nLable;
    CString strText;
    CString strDevIDNO;
    CString strSuccess;
    CString strFail;
};
static_assert(sizeof(_tagQueryJTSendTextTask_S) == 16 + 8 + 4 * sizeof(CString), "_tagQueryJTSendTextTask_S");
static_assert(sizeof(void*) != 8 || sizeof(_tagQueryJTSendTextTask_S) == 152, "_tagQueryJTSendTextTask_S on 64-bit");

// The stamp written with every address row; older rows count as missing.
constexpr int kAddressFlag = 20180808;
// Rows written by one statement of a batch (5 parameters each).
constexpr int kAddressBatchRows = 500;

class CLocalDatabaseClientImage : public CLocalDatabaseBase {
public:
    explicit CLocalDatabaseClientImage(int rowLimit = 10000);
    int CreateTable() override;
    bool LoadCount() { return m_limit.Load(*this); }
    int InsertData(const _tagCaptureImage_S& image);
    int UpdateData(const WCHAR* path, const WCHAR* note);
    int DeleteData(const WCHAR* path);
    // The parsed query of CI_SearchData; vehicle ids already resolved.
    struct Query {
        bool byVehicleList = false;
        std::vector<int> vehicleIds;
        bool byVehicle = false;
        int vehicleId = 0;
        bool byChannel = false;
        int channel = 0;
        int unionMode = -1;  // 0: -1 or 0; 1: unionType; else none
        int unionType = 0;
        CString timeFrom;
        CString timeTo;
    };
    std::vector<_tagCaptureImage_S> Search(const Query& query);

private:
    CRowLimit m_limit;
};

class CLocalDatabaseServerImage : public CLocalDatabaseBase {
public:
    explicit CLocalDatabaseServerImage(int rowLimit = 1000000);
    int CreateTable() override;
    bool LoadCount() { return m_limit.Load(*this); }
    int InsertData(int vehicleId, const _tagGPSFile& file, const WCHAR* path);

private:
    CRowLimit m_limit;
};

// A table of keys and values (the settings and the common texts share it).
class CLocalDatabaseKeyValue : public CLocalDatabaseBase {
public:
    using CLocalDatabaseBase::CLocalDatabaseBase;
    int CreateTable() override;
    // 0 and the value when exactly one row has the key, else 1 (or the code).
    int Get(const CString& key, CString& value);
    // Replaces the key's row; a null value deletes it. The SQLite code.
    int Set(const CString& key, const WCHAR* value);
};

class CLocalDatabaseSetting : public CLocalDatabaseKeyValue {
public:
    CLocalDatabaseSetting() : CLocalDatabaseKeyValue(u"TableSetting") {}
};

class CLocalDatabaseCommonText : public CLocalDatabaseKeyValue {
public:
    CLocalDatabaseCommonText() : CLocalDatabaseKeyValue(u"TableCommonText") {}
};

class CLocalDatabaseJTSendTextResult : public CLocalDatabaseBase {
public:
    explicit CLocalDatabaseJTSendTextResult(int rowLimit = 200);
    int CreateTable() override;
    bool LoadCount() { return m_limit.Load(*this); }
    int InsertData(const _tagQueryJTSendTextTask_S& task);
    // The oldest (at most) 100 rows in ID order.
    void GetAllData(std::vector<_tagQueryJTSendTextTask_S>& out);

private:
    CRowLimit m_limit;
};

class CLocalDatabaseMapAddress : public CLocalDatabaseBase {
public:
    // "TableAddressMap_<mapType>_<language>".
    CLocalDatabaseMapAddress(int mapType, int language);
    int CreateTable() override;
    int GetMapType() const { return m_mapType; }
    int InsertData(int lng, int lat, const WCHAR* address, const WCHAR* city);
    // All records in one transaction, kAddressBatchRows a statement.
    int BatchInsert(_tagGPSAddressInfoEx_S* const* items, int count);
    // 0 and both texts for one current row of the cell, else 1.
    int Find(int lng, int lat, CString& address, CString& city);
    // The same lookup through a statement of FindSql() on another
    // connection of the same file.
    static int Find(SqlStatement& q, int lng, int lat, CString& address, CString& city);
    CString FindSql() const { return u"SELECT Address, City, Flag FROM " + m_name + u" WHERE JingDu=? AND WeiDu=?"; }
    // Millionths of a degree toward zero to a multiple of 4.
    static int RoundCell(int v) { return v / 4 * 4; }

private:
    int m_mapType;
    std::unique_ptr<SqlStatement> m_find;  // finalized before the handle closes
};

// Texts of times as the tables store them.
CString CaptureTimeText(const _tagGPSTime& time);
// A stored time text read back by character position.
_tagGPSTime ParseGpsTimeText(const CString& text);
SYSTEMTIME ParseSystemTimeText(const CString& text);
