// Server vehicle, group and relation records read from golden images, and
// their conversion into the client records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/model/records/ClientRecords.h"
#include "RecordImage.h"
#include "platform/string.h"

namespace {

// Rebuilds server records from raw bytes and checks what the conversions make of them. The usual
// path is an Image filled at stated offsets, ReadRecord to turn it into a record, a Convert call
// into a client record, then comparisons on the client fields. ReadRecord reports a refused image
// and still returns its record, so the test carries on. How text is decoded depends on a
// RecordTextMode, passed in by some tests and derived from the installed server facts in another,
// which must put those shared facts back when it ends.
template <class R>
R ReadRecord(const Image& img) {
    R r;
    // EXPECT and not ASSERT: ASSERT returns without a value and so does not compile in a function
    // that returns R.
    EXPECT_TRUE(R::Read(img.b.data(), img.b.size(), &r));
    return r;
}

std::u16string W(const CString& s) { return s.Str(); }

// "京A12345" in UTF-8 and in GBK.
const std::string kUtf8Jing = "\xE4\xBA\xAC" "A12345";
// The literal is split because a hex escape swallows every hex digit after it: without the break,
// the A of A12345 would join \xA9.
const std::string kGbkJing = "\xBE\xA9" "A12345";
const std::u16string kJing = u"\u4EAC" u"A12345";

// A kind-1 vehicle record with every number set.
Image VehicleImage() {
    // The image starts as zeros, so texts are empty until a test writes them over this base.
    Image img(856);
    img.u32(0, 1001);
    img.u32(84, 1);
    img.u32(92, 77);
    img.u8(104, 4);          // channels
    img.u8(105, 3);          // icon type
    img.u8(216, 1);
    img.u8(217, 12);
    img.u8(218, 6);
    img.u8(219, 0xF6);       // -10 days
    img.u32(220, 1577836800u);
    img.u8(224, 2);
    // -300 is stored as 65236 (0xFED4), bytes D4 FE; the reader has to take it as signed.
    img.u16(230, uint16_t(-300));
    img.u8(232, 2);          // IO inputs
    img.u8(233, 6);          // sensors
    img.u8(234, 5);
    // Types 0 to 4, then 0xFF for the sixth, which must come out as -1 and not 255.
    for (int i = 0; i < 6; ++i) img.u8(816 + i, uint8_t(i == 5 ? -1 : i));
    return img;
}

TEST(DevRecords, GoldenGroupAndRelation) {
    Image g(104);
    g.u32(0, 12);
    g.text(4, "Fleet");
    // Four 0xFF bytes: the parent ID is signed.
    g.u32(36, uint32_t(-1));
    g.text(40, "North");
    g.u32(88, 2);
    auto grp = ReadRecord<_tagGPSDEVGroup>(g);
    EXPECT_EQ(grp.GetID(), 12);
    EXPECT_EQ(grp.GetParentID(), -1);
    EXPECT_EQ(grp.GetLevel(), 2);
    EXPECT_EQ(grp.GetName(), "Fleet");
    EXPECT_EQ(grp.GetNameCont(), "North");
    // One byte less than the 104 of a group record is refused.
    EXPECT_FALSE(_tagGPSDEVGroup::Read(g.b.data(), 103, &grp));

    Image r(960);
    r.u32(0, 501);
    r.text(4, "VEH");
    r.text(36, "DEV-1");
    // The top bit is set, so the capability is negative as an int32_t and has to keep its bit
    // pattern.
    r.u32(244, 0x80000011u);
    r.u32(248, 3);
    r.u32(252, uint32_t(-9));
    const uint8_t bytes[] = {1, 6, 7, 2, 9, 11};
    // Six values that differ from one another, so two swapped fields would show in the checks on
    // the client record.
    for (int i = 0; i < 6; ++i) r.u8(256 + i, bytes[i]);
    r.u32(264, 1);
    r.text(900, "CONT");
    r.u8(952, 3);
    r.u8(953, 4);
    r.u8(954, 5);
    r.u8(955, 1);
    r.u16(956, 0x8001);
    r.u16(958, 0x0102);
    auto rel = ReadRecord<_tagGPSVehiDevRelation>(r);
    EXPECT_EQ(rel.GetDevID(), 501);
    EXPECT_EQ(rel.GetCapability(), int32_t(0x80000011u));
    EXPECT_EQ(rel.GetDevIntA(), -9);
    EXPECT_EQ(rel.GetVehiIDNOCont(), "CONT");
    EXPECT_EQ(rel.GetChnClosedMask(), 0x8001);
    EXPECT_EQ(rel.GetChnPtzClosedMask(), 0x0102);
    EXPECT_FALSE(_tagGPSVehiDevRelation::Read(r.b.data(), 959, &rel));

    _tagGPSDeviceClient dc;
    ConvertDevRelation(&rel, &dc);
    EXPECT_EQ(dc.nID, 501);
    // The vehicle IDNO is stored in two parts, at 4 and at 900, joined with nothing between them.
    EXPECT_EQ(dc.GetVehiIDNO(), "VEHCONT");
    EXPECT_EQ(dc.GetDevIDNO(), "DEV-1");
    EXPECT_EQ(dc.nCapability, int32_t(0x80000011u));
    EXPECT_EQ(dc.nDevType, 3);
    EXPECT_EQ(dc.nDevIntA, -9);
    EXPECT_EQ(dc.cMainDev, 1);
    EXPECT_EQ(dc.cProtocol, 6);
    EXPECT_EQ(dc.cDevByteA, 7);
    EXPECT_EQ(dc.cDiskType, 2);
    EXPECT_EQ(dc.cFactoryType, 9);
    EXPECT_EQ(dc.cFactoryDevType, 11);
    EXPECT_EQ(dc.nOnline, 1);
    EXPECT_EQ(dc.cProtocolVersion, 3);
    EXPECT_EQ(dc.cExtProtocol, 4);
    EXPECT_EQ(dc.cLoginType, 5);
    EXPECT_EQ(dc.cDevByteB, 1);
    EXPECT_EQ(dc.usChnClosedMask, 0x8001);
    EXPECT_EQ(dc.usChnPtzClosedMask, 0x0102);
}

// A text that fills its field has no terminator. Each such field here is followed by a non-zero
// byte, so a read that ran on to the next zero would pick up its neighbour.
TEST(DevRecords, RelationFieldsBoundedWhetherTerminatedOrNot) {
    Image r(960);
    const std::string first(32, 'V');    // fills its field
    const std::string devIdno(32, 'D');  // fills its field; 'R' follows
    const std::string cont(52, 'C');     // fills its field; protocol bytes follow
    r.text(4, first);
    r.text(36, devIdno);
    r.text(68, std::string(16, 'R'));
    // 5 + 35 = 40 bytes from 84 end at 124, exactly where the next text starts.
    r.text(84, "1,,3," + std::string(35, '9'));   // 40 bytes, unterminated
    r.text(124, "\xE4\xB8\x80,2");                 // UTF-8 text
    r.text(900, cont);
    // 900 + 52 = 952, so a continuation read too far would gain a 'P'.
    r.u8(952, 'P');
    auto rel = ReadRecord<_tagGPSVehiDevRelation>(r);
    _tagGPSDeviceClient dc;
    ConvertDevRelation(&rel, &dc);
    // 32 + 52 bytes joined: 84, below the 95-byte limit.
    EXPECT_EQ(dc.GetVehiIDNO(), first + cont);
    // The device IDNO stops at its 32-byte field, not at 95 bytes.
    EXPECT_EQ(dc.GetDevIDNO(), devIdno);
    // Index 32 is the byte right after the 32 kept characters, so the client copy is terminated
    // although the source was not.
    EXPECT_EQ(dc.szDevIDNO[32], 0);
    EXPECT_EQ(W(dc.strTextR1), std::u16string(16, u'R'));
    EXPECT_EQ(W(dc.strChnList), u"1,,3," + std::u16string(35, u'9'));
    EXPECT_EQ(W(dc.strIoInList), u"\u4E00,2");
    EXPECT_EQ(dc.strIoOutList.GetLength(), 0);

    // An empty continuation gives the first part alone.
    Image r2(960);
    r2.text(4, "ONLY");
    auto rel2 = ReadRecord<_tagGPSVehiDevRelation>(r2);
    // dc still holds the long texts of the first conversion, so the checks below also show that
    // old text is replaced, down to a device IDNO that becomes empty.
    ConvertDevRelation(&rel2, &dc);
    EXPECT_EQ(dc.GetVehiIDNO(), "ONLY");
    EXPECT_EQ(dc.GetDevIDNO(), "");

    // A null record changes nothing.
    ConvertDevRelation(nullptr, &dc);
    EXPECT_EQ(dc.GetVehiIDNO(), "ONLY");
}

TEST(DevRecords, VehicleNumbersAndCountLimits) {
    Image img = VehicleImage();
    img.text(4, "CAR");
    img.u8(104, 20);          // more channels than names
    img.u8(232, 14);          // more IO inputs than names
    // The last name starts at 236 + 16 * 15 = 476 and ends at 492, where the IO names begin.
    for (int i = 0; i < 16; ++i) img.text(236 + 16 * i, "ch" + std::to_string(i + 1));
    for (int i = 0; i < 8; ++i) img.text(492 + 16 * i, "io" + std::to_string(i + 1));
    for (int i = 0; i < 4; ++i) img.text(620 + 16 * i, "s" + std::to_string(i + 1));
    // Sensor names 5 and 6 lie apart from the first four, at 824 and 840. Name 6 ends at 840 + 16
    // = 856, the end of the record, so an unbounded read would leave the record.
    img.text(824, "s5");
    img.text(840, std::string(16, 'x'));  // unterminated sensor name 6
    for (int i = 0; i < 7; ++i) img.text(684 + 16 * i, "T" + std::to_string(i + 1));
    auto v = ReadRecord<_tagGPSDevInfo>(img);

    _tagGPSDevInfoClient c;
    ConvertDevInfo(&v, &c, RecordTextMode{});
    EXPECT_EQ(c.nID, 1001);
    EXPECT_EQ(c.nGroupID, 77);
    // The count is kept as sent, 20, although there are 16 names. Code that walks the names must
    // not take this number as its limit.
    EXPECT_EQ(c.cChnCount, 20);
    EXPECT_EQ(c.cIconType, 3);
    EXPECT_EQ(c.cFeeCheck, 1);
    EXPECT_EQ(c.cServiceMonths, 12);
    EXPECT_EQ(c.cFeeMonths, 6);
    EXPECT_EQ(c.cFeeDays, -10);
    EXPECT_EQ(c.nPayStartTime, 1577836800);
    EXPECT_EQ(c.cUseStatus, 2);
    EXPECT_EQ(c.sShortA, -300);
    EXPECT_EQ(c.cIoInCount, 14);
    EXPECT_EQ(c.cSensorCount, 6);
    EXPECT_EQ(c.cColorIndex, 5);
    const int32_t types[6] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.nSensorType[i], types[i]) << i;
    EXPECT_EQ(c.nReserved, 0);
    EXPECT_TRUE(c.strPeopleName.IsEmpty());

    // Channel names 1-16 and no more.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(W(c.strChnName[i]), u"ch" + Utf8ToUtf16(std::to_string(i + 1))) << i;
    // IO names 1-8 from 492, 9-12 from the area of channel names 13-16, 13-14 empty.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(W(c.strIoInName[i]), u"io" + Utf8ToUtf16(std::to_string(i + 1))) << i;
    // With an IO count above 8, names 9 to 12 share the bytes of channel names 13 to 16: index 8
    // gives "ch13", from 236 + 16 * 12 = 428.
    for (int i = 8; i < 12; ++i) EXPECT_EQ(W(c.strIoInName[i]), W(c.strChnName[12 + i - 8])) << i;
    // Indexes 12 and 13 are inside the count of 14 but have no stored name; 14 and 15 are beyond
    // it.
    for (int i = 12; i < 16; ++i) EXPECT_TRUE(c.strIoInName[i].IsEmpty()) << i;
    EXPECT_EQ(W(c.strSensorName[0]), u"s1");
    EXPECT_EQ(W(c.strSensorName[3]), u"s4");
    EXPECT_EQ(W(c.strSensorName[4]), u"s5");
    EXPECT_EQ(W(c.strSensorName[5]), std::u16string(16, u'x'));  // bounded at 16
    for (int i = 0; i < 7; ++i) EXPECT_EQ(W(c.strText[i]), u"T" + Utf8ToUtf16(std::to_string(i + 1))) << i;

    // Counts of zero leave the name lists empty.
    img.u8(104, 0);
    img.u8(232, 0);
    img.u8(233, 0);
    // The image changed, so the record is read again. c keeps its earlier names, which the
    // conversion has to clear.
    v = ReadRecord<_tagGPSDevInfo>(img);
    ConvertDevInfo(&v, &c, RecordTextMode{});
    EXPECT_TRUE(c.strChnName[0].IsEmpty());
    EXPECT_TRUE(c.strIoInName[0].IsEmpty());
    EXPECT_TRUE(c.strSensorName[0].IsEmpty());
    EXPECT_EQ(W(c.strText[0]), u"T1");  // texts do not depend on a count
}

TEST(DevRecords, VehicleNameByServerLevel) {
    const std::string name32(32, 'N');
    const std::string cont94(94, 'c');
    // The mode decides which texts make the name. Current servers join 4 and 106. Old non-V7
    // servers take the longer of 36 and 106, with 36 on a tie. Old V7 servers take the longer of 4
    // and 106, with 4 on a tie, and ignore 36: "SHORT" (5) loses to "SHORTER" (7) while the 18
    // bytes at 36 play no part. The cut case keeps 32 + 63 = 95 bytes.
    struct Case {
        const char* what;
        RecordTextMode mode;
        std::string at4, at36, at106;
        // UTF-8 even where the source bytes are GBK, so the narrow name is converted and not
        // copied.
        std::string narrow;        // expected UTF-8 name
        std::u16string wide;
    } cases[] = {
        {"current UTF-8", {}, kUtf8Jing, "", "-7", kUtf8Jing + "-7", kJing + u"-7"},
        {"current, unterminated first part", {}, name32, "", "TAIL", name32 + "TAIL",
         Utf8ToUtf16(name32 + "TAIL")},
        {"current, joined name cut at 95", {}, name32, "", cont94, (name32 + cont94).substr(0, 95),
         Utf8ToUtf16((name32 + cont94).substr(0, 95))},
        {"old GBK, non-V7, name at 36 longer", {true, false, false}, "ignored-longer-name", kGbkJing, "",
         kUtf8Jing, kJing},
        {"old non-V7, equal lengths take 36", {true, false, false}, "", "AAAA", "BBBB", "AAAA", u"AAAA"},
        {"old non-V7, 106 longer", {true, false, false}, "", "AAAA", kGbkJing, kUtf8Jing, kJing},
        {"old V7, 106 against 4", {true, true, false}, "SHORT", "much-longer-second", "SHORTER", "SHORTER",
         u"SHORTER"},
        {"old V7, tie takes 4", {true, true, false}, "AB", "", "CD", "AB", u"AB"},
    };
    for (const auto& tc : cases) {
        // A new image for each case, so no text of the previous case is left behind a shorter one.
        Image img = VehicleImage();
        img.text(4, tc.at4);
        img.text(36, tc.at36);
        img.text(106, tc.at106);
        auto v = ReadRecord<_tagGPSDevInfo>(img);
        _tagGPSDevInfoClient c;
        ConvertDevInfo(&v, &c, tc.mode);
        EXPECT_EQ(c.GetVehiName(), tc.narrow) << tc.what;
        // A 95-byte name occupies indexes 0 to 94; index 95 has to stay the terminator.
        EXPECT_EQ(c.szVehiName[95], 0) << tc.what;
        EXPECT_EQ(W(c.strVehiName), tc.wide) << tc.what;
    }
}

TEST(DevRecords, OldLevelTextsFromAnsiCodePage) {
    Image img = VehicleImage();
    // Counts of one, because a single name of each kind is written below.
    img.u8(104, 1);
    img.u8(232, 1);
    img.u8(233, 1);
    img.text(36, kGbkJing);
    img.text(236, "\xCA\xD3\xC6\xB5");     // GBK "视频"
    img.text(492, "\xC3\xC5");             // GBK "门"
    img.text(620, "\xCE\xC2\xB6\xC8");     // GBK "温度"
    img.text(684, "\xB2\xE2");             // GBK "测"
    auto v = ReadRecord<_tagGPSDevInfo>(img);
    _tagGPSDevInfoClient c;
    ConvertDevInfo(&v, &c, RecordTextMode{true, false, false});
    // Taken from 36, as 106 is empty in this image.
    EXPECT_EQ(W(c.strVehiName), kJing);
    EXPECT_EQ(W(c.strChnName[0]), u"\u89C6\u9891");
    EXPECT_EQ(W(c.strIoInName[0]), u"\u95E8");
    EXPECT_EQ(W(c.strSensorName[0]), u"\u6E29\u5EA6");
    EXPECT_EQ(W(c.strText[0]), u"\u6D4B");

    // The same bytes on a current server are not UTF-8: replaced, not kept.
    ConvertDevInfo(&v, &c, RecordTextMode{});
    // 0xCA opens a two-byte UTF-8 sequence, but 0xD3 is no continuation byte, so the text cannot
    // decode to the same characters.
    EXPECT_NE(W(c.strChnName[0]), u"\u89C6\u9891");
}

TEST(DevRecords, GroupNameByServerLevel) {
    // Either versionOld or groupNameAnsi alone is enough to drop the second part and decode the
    // first as GBK. Otherwise both parts are joined as UTF-8, up to 32 + 48 = 80 bytes.
    struct Case {
        const char* what;
        RecordTextMode mode;
        std::string first, cont;
        std::u16string name;
    } cases[] = {
        {"current: both parts, UTF-8", {}, kUtf8Jing, "-Depot", kJing + u"-Depot"},
        {"current: unterminated first part", {}, std::string(32, 'g'), std::string(48, 'h'),
         std::u16string(32, u'g') + std::u16string(48, u'h')},
        {"old level: first part only, GBK", {true, false, false}, kGbkJing, "-Depot", kJing},
        {"edition 15: first part only, GBK", {false, false, true}, kGbkJing, "-Depot", kJing},
        {"old level: unterminated first part", {true, false, false}, std::string(32, 'g'), "zz",
         std::u16string(32, u'g')},
    };
    for (const auto& tc : cases) {
        Image g(104);
        g.u32(0, 5);
        g.text(4, tc.first);
        // The parent ID directly follows the first name part, so an unbounded read of a 32-byte
        // name would take in its byte 4.
        g.u32(36, 4);
        g.text(40, tc.cont);
        g.u32(88, 2);
        auto grp = ReadRecord<_tagGPSDEVGroup>(g);
        _tagGPSDEVGroupClient c;
        ConvertGroupInfo(&grp, &c, tc.mode);
        EXPECT_EQ(c.nID, 5) << tc.what;
        EXPECT_EQ(c.nParentID, 4) << tc.what;
        EXPECT_EQ(c.nLevel, 2) << tc.what;
        EXPECT_EQ(W(c.strName), tc.name) << tc.what;
    }
}

// The conversions without an explicit mode ask the installed server facts.
int g_old = 0;
int g_v7 = 0;
int g_bits = 0;
int Old() { return g_old; }
int V7() { return g_v7; }
// Gives 0 or 1 for one bit: with g_bits = 1 << 15, Bits(15) is 1 and Bits(14) is 0.
int Bits(int bit) { return (g_bits >> bit) & 1; }

TEST(DevRecords, InstalledServerFactsChooseTheCodePage) {
    // The facts are shared by the whole process. The checks below are EXPECTs, which do not leave
    // the test, so a failed one still reaches the restore at the end.
    const RecordServerFacts saved = GetRecordServerFacts();
    SetRecordServerFacts(RecordServerFacts{&Old, &V7, &Bits});

    Image img = VehicleImage();
    img.text(4, kUtf8Jing);
    img.text(36, kGbkJing);
    auto v = ReadRecord<_tagGPSDevInfo>(img);
    Image g(104);
    g.text(4, kGbkJing);
    auto grp = ReadRecord<_tagGPSDEVGroup>(g);
    _tagGPSDevInfoClient c;
    _tagGPSDEVGroupClient gc;

    g_old = 0;
    ConvertDevInfo(&v, &c);
    EXPECT_EQ(W(c.strVehiName), kJing);    // UTF-8 at 4
    g_old = 1;
    ConvertDevInfo(&v, &c);
    EXPECT_EQ(W(c.strVehiName), kJing);    // GBK at 36
    EXPECT_EQ(c.GetVehiName(), kUtf8Jing);

    g_old = 0;
    // Bit 15 alone, with g_old at 0, switches group names to GBK; once it is cleared, the same
    // bytes no longer give the name.
    g_bits = 1 << 15;
    ConvertGroupInfo(&grp, &gc);
    EXPECT_EQ(W(gc.strName), kJing);
    g_bits = 0;
    ConvertGroupInfo(&grp, &gc);
    EXPECT_NE(W(gc.strName), kJing);

    // With nothing installed every fact answers 0.
    SetRecordServerFacts(RecordServerFacts{nullptr, nullptr, nullptr});
    // Null function pointers are allowed and leave each flag of the mode false.
    const RecordTextMode m = CurrentRecordTextMode();
    EXPECT_FALSE(m.versionOld || m.svrV7 || m.groupNameAnsi);
    SetRecordServerFacts(saved);
}

TEST(DevRecords, SmallRecordsAndEmptyClientRecords) {
    // At most 31 bytes are kept and byte 32 stays zero.
    _tagGPSDeviceIDNO* ids = new _tagGPSDeviceIDNO[2];
    ids[0].Set(std::string(40, 'I').c_str());
    // The second argument limits how many characters are taken.
    ids[1].Set("ABCDEF", 3);
    EXPECT_EQ(ids[0].Get(), std::string(31, 'I'));
    EXPECT_EQ(ids[0].szDevIDNO[31], 0);
    EXPECT_EQ(ids[1].Get(), "ABC");
    delete[] ids;

    Image ex(260);
    // 0x63 sets bits 0, 1, 5 and 6; the HasBlock checks below find the area and upgrade blocks but
    // no route block.
    ex.u32(0, 0x63);
    ex.u32(24, 9876);
    ex.u32(256, uint32_t(-5));
    _tagGPSVehicleStateExDataAlarm e;
    ASSERT_TRUE(_tagGPSVehicleStateExDataAlarm::Read(ex.b.data(), 260, &e));
    EXPECT_TRUE(e.HasBlock(_tagGPSVehicleStateExDataAlarm::EX_AREA));
    EXPECT_FALSE(e.HasBlock(_tagGPSVehicleStateExDataAlarm::EX_ROUTE));
    EXPECT_TRUE(e.HasBlock(_tagGPSVehicleStateExDataAlarm::EX_UPGRADE));
    EXPECT_EQ(e.GetInt(_tagGPSVehicleStateExDataAlarm::OFF_AREA_ID), 9876);
    // Bytes 256 to 259, the last four of the record; one offset further would need byte 260.
    EXPECT_EQ(e.GetInt(256), -5);
    EXPECT_EQ(e.GetInt(257), 0);  // would run past the record
    EXPECT_FALSE(_tagGPSVehicleStateExDataAlarm::Read(ex.b.data(), 259, &e));

    _tagGPSDevInfoClient c;
    // Fields of different kinds are dirtied first, among them a string inside a list and the last
    // array element, so that a partial reset would show.
    c.nID = 3;
    c.strChnName[2] = u"x";
    c.szVehiName[0] = 'q';
    c.nSensorType[5] = 4;
    InitDevInfoClient(&c);
    EXPECT_EQ(c.nID, 0);
    EXPECT_TRUE(c.strChnName[2].IsEmpty());
    EXPECT_EQ(c.szVehiName[0], 0);
    EXPECT_EQ(c.nSensorType[5], 0);
    _tagGPSDeviceClient d;
    // Far into the buffer, so clearing the first character alone would not pass.
    d.szDevIDNO[94] = 'z';
    d.nOnline = 1;
    InitDeviceClient(&d);
    EXPECT_EQ(d.szDevIDNO[94], 0);
    EXPECT_EQ(d.nOnline, 0);
}

}  // namespace
