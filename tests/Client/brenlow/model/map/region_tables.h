// The region tables of "app.db" as the installer ships them, for the sqlite3
// tool; fixtures add their own rows.
#pragma once

inline constexpr const char* kRegionTables =
    "CREATE TABLE AdminRegion_Province (ID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT);"
    "CREATE TABLE AdminRegion_City (ID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT, ProvinceID INT);"
    "CREATE TABLE AdminRegion_District (ID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT, "
    "MapName1 TEXT, MapName2 TEXT, MapName3 TEXT, CityID INT);"
    "CREATE TABLE AdminRegion_JWD (ID INT, JingDu INT, WeiDu INT);";
