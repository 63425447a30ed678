// Active-safety alarm code classes, the upload-alarm test, the customer
// switches and the key-array helper.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/MapKeys.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "registry_fixture.h"

namespace {

// Checks the alarm code classes, the upload test built on them, two customer switches and the
// helper that copies map keys to an array. The class, upload and key tests are plain calls without
// setup. The switches read the library's shared registry, so their fixture points it at temporary
// folders and resets it afterwards.
TEST(AlarmClientRanges, EachCodeAgainstTheFourTests) {
    struct Row { int type, begin, end, any, simple; };
    // The rows sit on the edges of the ranges. Begin codes are 600-635, 639-645 and 700-744, end
    // codes 650-685, 689-695 and 750-794. The third test is true for either kind, the simple one
    // for all of 600-799, so 636 passes only the last.
    const Row rows[] = {
        {599, 0, 0, 0, 0}, {600, 1, 0, 1, 1}, {635, 1, 0, 1, 1}, {636, 0, 0, 0, 1}, {638, 0, 0, 0, 1},
        {639, 1, 0, 1, 1}, {645, 1, 0, 1, 1}, {646, 0, 0, 0, 1}, {649, 0, 0, 0, 1}, {650, 0, 1, 1, 1},
        {685, 0, 1, 1, 1}, {686, 0, 0, 0, 1}, {689, 0, 1, 1, 1}, {695, 0, 1, 1, 1}, {696, 0, 0, 0, 1},
        {699, 0, 0, 0, 1}, {700, 1, 0, 1, 1}, {744, 1, 0, 1, 1}, {745, 0, 0, 0, 1}, {749, 0, 0, 0, 1},
        {750, 0, 1, 1, 1}, {794, 0, 1, 1, 1}, {795, 0, 0, 0, 1}, {799, 0, 0, 0, 1}, {800, 0, 0, 0, 0},
        {-600, 0, 0, 0, 0}, {600 - 65536, 0, 0, 0, 0},
    };
    // The final row is 600 - 65536 = -64936, whose low 16 bits are 600. Cutting the code to 16
    // bits would put it in the begin class.
    for (const Row& r : rows) {
        EXPECT_EQ(IsSubiaoBeginAlarmClient(r.type), r.begin) << r.type;
        EXPECT_EQ(IsSubiaoEndAlarmClient(r.type), r.end) << r.type;
        EXPECT_EQ(IsSubiaoAlarmClient(r.type), r.any) << r.type;
        EXPECT_EQ(IsSubiaoAlarmSimpleClient(r.type), r.simple) << r.type;
    }
}

TEST(AlarmClientUpload, TypeAndText) {
    struct Row { int type; const char* text; int expected; };
    // Both parts must hold: a begin or end code, and a text starting with SBAC= in any letter
    // case. What follows the equals sign does not matter, and a null text gives 0.
    const Row rows[] = {
        {600, "sbac=1", 1}, {600, "SBAC=", 1}, {600, "SBAC", 0}, {600, "", 0}, {600, nullptr, 0},
        {600, "xSBAC=1", 0}, {636, "SBAC=1", 0}, {794, "Sbac=zz", 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsSBUploadAlarmClient(r.type, r.text), r.expected) << r.type << " " << (r.text ? r.text : "null");
}

TEST(AlarmClientUpload, RecordForm) {
    uint8_t raw[_tagGPSAlarmInfo::kSize];
    std::memset(raw, 'S', sizeof raw);  // decoys everywhere
    raw[112] = 0x58;
    // Low byte first: 0x58 + 0x02 * 256 = 88 + 512 = 600.
    raw[113] = 0x02;  // 600
    std::memcpy(raw + 132, "sBaC=9", 7);
    _tagGPSAlarmInfo a;
    ASSERT_TRUE(_tagGPSAlarmInfo::Read(raw, sizeof raw, &a));
    ASSERT_EQ(a.GetAlarmType(), 600);
    EXPECT_EQ(IsSBUploadAlarmClient(a), 1);

    // A text filling the record from 132 to its end, unterminated.
    std::memset(raw + 132, 'x', sizeof raw - 132);
    // Five bytes without a terminator, so reading the text has to stop at the end of the record.
    std::memcpy(raw + 132, "SBAC=", 5);
    ASSERT_TRUE(_tagGPSAlarmInfo::Read(raw, sizeof raw, &a));
    EXPECT_EQ(IsSBUploadAlarmClient(a), 1);

    // The fourth byte is the terminator and replaces the C, so the text ends as SBA although the
    // old equals sign still follows it.
    std::memcpy(raw + 132, "SBA", 4);
    ASSERT_TRUE(_tagGPSAlarmInfo::Read(raw, sizeof raw, &a));
    EXPECT_EQ(IsSBUploadAlarmClient(a), 0);

    std::memcpy(raw + 132, "SBAC=1", 7);
    // Only the low byte changes, 0x027C being 636. The text is valid again, so the code alone
    // causes the refusal.
    raw[112] = 0x7C;  // 636: outside both ranges
    ASSERT_TRUE(_tagGPSAlarmInfo::Read(raw, sizeof raw, &a));
    EXPECT_EQ(IsSBUploadAlarmClient(a), 0);
}

class CustomerSwitches : public RegistryFixture {
protected:
    void TearDown() override {
        // Resets the shared instance, so later tests do not find values cached from these folders.
        CConfigPlenvoINI::GetInstance()->Init();
        RegistryFixture::TearDown();
    }
    // The library's own registry over the fixture's folders, nothing cached.
    void Use() {
        CConfigPlenvoINI* r = CConfigPlenvoINI::GetInstance();
        r->Init();
        r->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
    }
};

TEST_F(CustomerSwitches, ReadFromTheirFiles) {
    struct Row { const char* value; int expected; };
    const Row rows[] = {{"1", 1}, {"7", 1}, {"0", 0}, {nullptr, 0}};
    for (const Row& r : rows) {
        // Each row starts without either file, so the null row really tests missing keys.
        std::remove(AppIni().c_str());
        std::remove(ConfigIni().c_str());
        if (r.value) {
            IniPut(AppIni(), "TRASKEL", "Custom", r.value);
            IniPut(ConfigIni(), "CONFIG", "IsTmpsParseWord", r.value);
        }
        // Must come after the files are written, or the reads could return the previous row's
        // cached values.
        Use();
        EXPECT_EQ(IsTRASKELCustom(), r.expected) << (r.value ? r.value : "missing");
        EXPECT_EQ(IsTmpsParseWord(), r.expected) << (r.value ? r.value : "missing");
    }
}

TEST(MapKeys, CountAlwaysArrayOnlyWithKeys) {
    int count = -1;
    // A marker address that is only compared, never read through. An empty map must set the count
    // and leave this pointer alone.
    int* out = reinterpret_cast<int*>(0x1);
    std::map<int, int> empty;
    MapKeysToArray(count, empty, &out);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, reinterpret_cast<int*>(0x1)) << "untouched";

    std::map<int, bool> m{{680, true}, {-3, true}, {12, false}};
    count = 0;
    // A null array pointer asks for the count only.
    MapKeysToArray(count, m, nullptr);
    EXPECT_EQ(count, 3);
    out = nullptr;
    MapKeysToArray(count, m, &out);
    ASSERT_EQ(count, 3);
    ASSERT_NE(out, nullptr);
    // The keys come out in ascending order. The map's values play no part, as 12 is there although
    // it maps to false.
    EXPECT_EQ(out[0], -3);
    EXPECT_EQ(out[1], 12);
    EXPECT_EQ(out[2], 680);
    // The array is allocated for the caller, who gives it back through the library's own release
    // function.
    BRENLOW_Release(out);
}

}  // namespace
