// The device, user and server command types against the simulated command
// server: what each sender puts on the wire, the message values, what is
// kept of an answer, the single-send types, bounded lists and passwords.
#include <cctype>
#include <map>
#include <tuple>

#include "MngCmdFixture.h"
#include "md5/MD5Digest.h"
#include "mngcmd/MngCmdDeviceTypes.h"
#include "mngcmd/MngCmdServerTypes.h"
#include "support/LogText.h"

namespace {

constexpr char kIdno[] = "10001";
constexpr char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kMd5AbcUpper[] = "900150983CD24FB0D6963F7D28E17F72";
constexpr char kMd5Def[] = "4ed9407630eb1000c0f6b63842defa7d";

using Bytes = sim::Bytes;

// Bytes expected in the body at an offset.
struct Field {
    size_t at;
    Bytes bytes;
};
// Lowest byte first, as the body carries its numbers: 1234 = 0x04D2 becomes D2 04 00 00.
Field U32(size_t at, uint32_t v) { return {at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}}; }
Field U16(size_t at, uint16_t v) { return {at, {uint8_t(v), uint8_t(v >> 8)}}; }
// The text and its terminator.
Field Text(size_t at, const std::string& s) {
    // Checks the text up to its zero byte; what fills the rest of a fixed-size field is left open,
    // and a row that cares compares it with Raw.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return {at, b};
}
Field Raw(size_t at, const Bytes& b) { return {at, b}; }

// Byte i is seed + 7i, cut to 8 bits: seed 1 gives 1, 8, 15. As 7 is odd, the values repeat only
// after 256 bytes, so a copy shifted by a few bytes doesn't match.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}
Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
// A record that starts with a terminated IDNO.
Bytes WithIdno(Bytes b, const std::string& idno) {
    // Zeroing the 32 bytes first is what ends the text, so the record needs at least 32 bytes and
    // the IDNO at most 31.
    std::memset(b.data(), 0, 32);
    std::memcpy(b.data(), idno.data(), idno.size());
    return b;
}

// Also stops at the end of the body, so a text without a zero byte can't run past it.
std::string TextAt(const Bytes& b, size_t at) {
    std::string s;
    while (at < b.size() && b[at]) s += static_cast<char>(b[at++]);
    return s;
}

// A null pointer turns into a readable mismatch, and stays different from a pointer to an empty
// text.
std::string Str(intptr_t p) { return p ? reinterpret_cast<const char*>(p) : "<null>"; }
// Copies n bytes from a message value that holds a pointer. n bytes must be readable there; null
// gives an empty result.
Bytes At(intptr_t p, size_t n) {
    const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
    return q ? Bytes(q, q + n) : Bytes();
}

using SendFn = std::function<int(void* usr, FUNCmdMsgCB fn, void** handle)>;

// One command type to test: how to send it, what the datagram must hold and what the message must
// say. The lambdas take the sink, its callback and a place for the handle; senders without such
// parameters ignore them and report to the manager's callback.
struct Row {
    const char* name;
    SendFn send;
    uint8_t main;
    uint16_t sub;
    // The exact body length without the 48-byte head; a different one fails the row.
    size_t bodyLength;
    int type;
    // Spot checks; offsets not listed aren't compared.
    std::vector<Field> fields;
    // Runs inside the callback, before the message is released, as its pointers may end there.
    // Null where the row has nothing to check.
    std::function<void(const _tagMngCmdMsg*)> check;  // the message values
};

// The number in each name is the length. The seeds differ, so one record sent in place of another
// is noticed. They live for the whole run because the rows use their addresses.
const Bytes kB44 = Pattern(44, 1), kB108 = Pattern(108, 2), kB672 = Pattern(672, 3), kB36 = Pattern(36, 4),
            kB308 = Pattern(308, 5), kB144 = Pattern(144, 6), kB300 = Pattern(300, 7), kB464 = Pattern(464, 8),
            kB596 = Pattern(596, 9), kB580 = Pattern(580, 10), kB328 = Pattern(328, 11);
const Bytes kFix = WithIdno(Pattern(44, 12), "DEVFIX");
// Its first 32 bytes hold no zero, so reading them as a text would run on; the row expects the
// message's copy cut to 31 letters.
const Bytes kFixLong(44, 'A');  // an IDNO without a terminator
const Bytes kAlarm = WithIdno(Pattern(748, 13), "ALM01");
const int kShield[3] = {5, 6, 7};
const int kAi[2] = {50, 60};

// The first four bytes are a little-endian number chosen by the caller, which must be below 256
// since one byte is written. The FTP rows show that it picks the sub: 1 goes out as 85, 4 as 114.
Bytes Ftp(uint32_t first) {
    Bytes b = Pattern(444, 14);
    b[0] = uint8_t(first), b[1] = b[2] = b[3] = 0;
    return b;
}
const Bytes kFtp1 = Ftp(1), kFtp4 = Ftp(4);

std::vector<int> Ids(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(1000 + i);
    return v;
}
const std::vector<int> kIds150 = Ids(150);

// The two numbers after a send lambda are main and sub, then come the body length and the message
// type. Some rows share a main and sub, such as the two Ctrl rows, and the test counts datagrams
// for that reason.
std::vector<Row> Rows() {
    return {
        {"Ctrl", [](void*, FUNCmdMsgCB, void**) { return QUORLIN_MCSendCtrl(kIdno, 5, "reboot", "abc"); }, 2, 7, 548,
         MNGCMD_TYPE_CTRL, {Text(0, kIdno), U32(32, 5), Text(36, "reboot"), Text(292, kMd5AbcUpper)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam1), kIdno);
             EXPECT_EQ(m->lParam2, 5);
             EXPECT_EQ(Str(m->lParam3), "reboot");
             // The message shows the upper-case digest that went out at offset 292, not the
             // password given. The body is 32 + 4 + 256 + 256 = 548 bytes.
             EXPECT_EQ(Str(m->lParam4), kMd5AbcUpper);
         }},
        {"CtrlEmptyPassword", [](void*, FUNCmdMsgCB, void**) { return QUORLIN_MCSendCtrl(kIdno, 5, "x", ""); }, 2, 7,
         548, MNGCMD_TYPE_CTRL, {Raw(292, Bytes(256, 0))},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam4), ""); }},
        {"Ptz", [](void* u, FUNCmdMsgCB f, void**) { return QUORLIN_MCSendPtz(kIdno, 1, 2, 3, 4, u, f); }, 2, 9, 48,
         MNGCMD_TYPE_PTZ, {Text(0, kIdno), U32(32, 1), U32(36, 2), U32(40, 3), U32(44, 4)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam1), kIdno);
             EXPECT_EQ(m->lParam2, 1);
             EXPECT_EQ(m->lParam3, 2);
             EXPECT_EQ(m->lParam4, 3);
             // The fourth number goes out at offset 44 but isn't passed on in the message, where
             // this value stays 0.
             EXPECT_EQ(m->lParam5, 0);
         }},
        {"GpsInterval", [](void*, FUNCmdMsgCB, void**) { return QUORLIN_MCSetGpsInterval(kIdno, 10, 20, 30, -1); }, 2,
         15, 48, MNGCMD_TYPE_GPS_INTERVAL, {Text(0, kIdno), U32(32, 10), U32(40, 30), U32(44, 0xFFFFFFFF)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(m->lParam2, 10);
             // -1 keeps its sign in the message, while the wire shows it as 0xFFFFFFFF.
             EXPECT_EQ(m->lParam5, -1);
         }},
        {"CheckCtrlUsr", [](void*, FUNCmdMsgCB, void**) { return QUORLIN_MCCheckCtrlUsr("operator", "abc"); }, 2, 17,
         288, MNGCMD_TYPE_CHECK_CTRL_USR, {Text(0, "operator"), Text(32, kMd5Abc)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam1), "operator");
             // The digest is in lower case here and in upper case for Ctrl, so the two mustn't
             // share one conversion.
             EXPECT_EQ(Str(m->lParam2), kMd5Abc);
         }},
        {"ChangeUsrPwd", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCChangeUsrPwd("abc", "def", u, f, h); },
         1, 9, 512, MNGCMD_TYPE_CHANGE_USR_PWD, {Text(0, kMd5Abc), Text(256, kMd5Def)},
         [](const _tagMngCmdMsg* m) {
             // The message gives back the two plain passwords, although the wire carries their
             // digests, at 0 and 256.
             EXPECT_EQ(Str(m->lParam1), "abc");
             EXPECT_EQ(Str(m->lParam2), "def");
         }},
        {"ReadMotionParam",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCReadMotionParam(kIdno, 9, u, f, h); }, 2, 19, 36,
         MNGCMD_TYPE_READ_MOTION_PARAM, {Text(0, kIdno), U32(32, 9)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(m->lParam1, 9); }},
        {"SetMotionParam",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetMotionParam(kIdno, 9, kB44.data(), u, f, h); }, 2,
         21, 80, MNGCMD_TYPE_SET_MOTION_PARAM, {Text(0, kIdno), U32(32, 9), Raw(36, kB44)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(m->lParam1, 9);
             EXPECT_EQ(At(m->lParam2, 44), kB44);
         }},
        {"ReadNetFlow", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCReadNetFlowStatistics(kIdno, u, f, h); },
         6, 38, 32, MNGCMD_TYPE_READ_NET_FLOW, {Text(0, kIdno)}, nullptr},
        {"SetNetFlowParam",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetNetFlowParam(kIdno, kB108.data(), u, f, h); }, 6,
         40, 140, MNGCMD_TYPE_SET_NET_FLOW_PARAM, {Text(0, kIdno), Raw(32, kB108)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam1, 108), kB108); }},
        {"ClearNetFlow",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCClearNetFlowStatistics(kIdno, u, f, h); }, 6, 27, 32,
         MNGCMD_TYPE_CLEAR_NET_FLOW, {Text(0, kIdno)}, [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), kIdno); }},
        {"AdjustNetFlow",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAdjustNetFlowStatistics(kIdno, 77, u, f, h); }, 2, 29,
         36, MNGCMD_TYPE_ADJUST_NET_FLOW, {Text(0, kIdno), U32(32, 77)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(m->lParam1, 77); }},
        {"AlarmShield", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetUsrAlarmShield(kShield, 3, u, f, h); },
         6, 1, 16, MNGCMD_TYPE_SET_USR_ALARM_SHIELD, {U32(0, 3), U32(4, 5), U32(8, 6), U32(12, 7)},
         [](const _tagMngCmdMsg* m) {
             // The message points at the bare ids, 3 * 4 = 12 bytes, with the count beside them in
             // lParam2; on the wire the count comes first, making 16.
             EXPECT_EQ(At(m->lParam1, 12), (Bytes{5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0}));
             EXPECT_EQ(m->lParam2, 3);
         }},
        {"AiAlarmShield",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetUsrAiAlarmShield(9, kAi, 2, u, f, h); }, 6, 108, 16,
         MNGCMD_TYPE_SET_USR_AI_ALARM_SHIELD, {U32(0, 9), U32(4, 2), U32(8, 50), U32(12, 60)},
         [](const _tagMngCmdMsg* m) {
             // Order differs between the two sides: the wire has 9, the count and the ids, the
             // message the ids, the count and then 9.
             EXPECT_EQ(At(m->lParam1, 8), (Bytes{50, 0, 0, 0, 60, 0, 0, 0}));
             EXPECT_EQ(m->lParam2, 2);
             EXPECT_EQ(m->lParam3, 9);
         }},
        {"AddMapMarker", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAddMapMarker(kB672.data(), u, f, h); },
         6, 19, 672, MNGCMD_TYPE_ADD_MAP_MARKER, {Raw(0, kB672)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam1, 672), kB672); }},
        {"AddMapMarkerInfo",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAddMapMarkerInfo(kB36.data(), u, f, h); }, 6, 29, 36,
         MNGCMD_TYPE_ADD_MAP_MARKER_INFO, {Raw(0, kB36)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam1, 36), kB36); }},
        {"DelMapMarker", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCDelMapMarker(1234, u, f, h); }, 6, 23,
         8, MNGCMD_TYPE_DEL_MAP_MARKER, {U32(0, 1234), U32(4, 0)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(m->lParam1, 1234); }},
        {"Dispatch",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendDispatchCommand(kIdno, kB308.data(), u, f, h); },
         2, 34, 340, MNGCMD_TYPE_SEND_DISPATCH, {Text(0, kIdno), Raw(32, kB308)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam1, 308), kB308); }},
        {"MapConfig", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetUsrMapConfig(kB144.data(), u, f, h); },
         6, 34, 144, MNGCMD_TYPE_SET_USR_MAP_CONFIG, {Raw(0, kB144)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam1, 144), kB144); }},
        {"TransparentData300",
         [](void* u, FUNCmdMsgCB f, void** h) {
             // 300 bytes are offered and 256 taken: the body is 32 + 4 + 256 + 4 = 296 bytes
             // whatever the data length, and its last number gives the bytes used.
             return QUORLIN_MCTransparentPortData(kIdno, 3, kB300.data(), 300, u, f, h);
         },
         2, 36, 296, MNGCMD_TYPE_TRANSPARENT_DATA, {Text(0, kIdno), U32(32, 3), Raw(36, Head(kB300, 256)), U32(292, 256)},
         [](const _tagMngCmdMsg* m) {
             // This message value points at the whole body sent, not at the data alone, so the
             // data starts at 36 and its length at 292.
             const Bytes body = At(m->lParam1, 296);
             EXPECT_EQ(Head(body, 6), (Bytes{'1', '0', '0', '0', '1', 0}));
             EXPECT_EQ(Bytes(body.begin() + 36, body.begin() + 292), Head(kB300, 256));
             EXPECT_EQ(sim::GetU32(&body[292]), 256u);
         }},
        {"TransparentData10",
         [](void* u, FUNCmdMsgCB f, void** h) {
             // A short piece is padded with zeros, 246 after the 10 given, and the last number
             // says 10.
             return QUORLIN_MCTransparentPortData(kIdno, 3, kB300.data(), 10, u, f, h);
         },
         2, 36, 296, MNGCMD_TYPE_TRANSPARENT_DATA, {Raw(36, Head(kB300, 10)), Raw(46, Bytes(246, 0)), U32(292, 10)},
         nullptr},
        {"GetVideoColor", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCGetVideoColor(kIdno, 2, u, f, h); }, 2,
         52, 36, MNGCMD_TYPE_GET_VIDEO_COLOR, {Text(0, kIdno), U32(32, 2)}, nullptr},
        {"SetVideoColor",
         [](void* u, FUNCmdMsgCB f, void** h) {
             return QUORLIN_MCSetVideoColor(kIdno, 2, 11, 12, 13, 14, 15, u, f, h);
         },
         2, 50, 56, MNGCMD_TYPE_SET_VIDEO_COLOR,
         {Text(0, kIdno), U32(32, 2), U32(36, 11), U32(40, 12), U32(44, 13), U32(48, 14), U32(52, 15)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), kIdno); }},
        {"LastestSnapshot",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCGetLastestSnapshot(kIdno, 4, u, f, h); }, 2, 54, 36,
         MNGCMD_TYPE_GET_VIDEO_COLOR, {Text(0, kIdno), U32(32, 4)}, nullptr},
        {"FreePresetGet", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCFreePresetGet(kIdno, 6, u, f, h); }, 2,
         48, 36, MNGCMD_TYPE_FREE_PRESET_GET, {Text(0, kIdno), U32(32, 6)}, nullptr},
        {"DevFixGPS", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetDevFixGPS(kFix.data(), u, f, h); }, 2,
         56, 44, MNGCMD_TYPE_SET_DEV_FIX_GPS, {Raw(0, kFix)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), "DEVFIX"); }},
        {"DevFixGPSUnterminated",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetDevFixGPS(kFixLong.data(), u, f, h); }, 2, 56, 44,
         MNGCMD_TYPE_SET_DEV_FIX_GPS, {Raw(0, kFixLong)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), std::string(31, 'A')); }},
        {"DevHandleAlarm",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetDevHandleAlarm(kB464.data(), u, f, h); }, 6, 70,
         464, MNGCMD_TYPE_DEV_HANDLE_ALARM, {Raw(0, kB464)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), ""); }},
        {"Ack809", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAck809Platform(kB596.data(), u, f, h); }, 7,
         2, 596, MNGCMD_TYPE_ACK_809_PLATFORM, {Raw(0, kB596)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(Str(m->lParam1), ""); }},
        {"JT809", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCJT809Business(kB580.data(), u, f, h); }, 7, 4,
         580, MNGCMD_TYPE_JT809_BUSINESS, {Raw(0, kB580)}, nullptr},
        {"UserText", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendUserText(8, "note", 3, 4, u, f, h); },
         6, 94, 280, MNGCMD_TYPE_USER_TEXT, {U32(0, 8), Text(4, "note"), U16(260, 3), U16(262, 4)},
         [](const _tagMngCmdMsg* m) {
             // An empty text and not null, so a callback may read it as a text without asking.
             EXPECT_EQ(Str(m->lParam1), "");
             EXPECT_EQ(Str(m->lParam2), "note");
         }},
        {"FtpTask", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendFtpTaskCtrl(kIdno, 99, kFtp1.data(), u, f, h); },
         2, 85, 480, MNGCMD_TYPE_SEND_FTP_TASK_CTRL, {U32(0, 0), Text(4, kIdno), Raw(36, kFtp1)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam1), kIdno);
             EXPECT_EQ(At(m->lParam2, 444), kFtp1);
         }},
        {"FtpTask4", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendFtpTaskCtrl(kIdno, 99, kFtp4.data(), u, f, h); },
         2, 114, 480, MNGCMD_TYPE_SEND_FTP_TASK_CTRL, {Raw(36, kFtp4)}, nullptr},
        {"CreateAlarmNoRecord",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCCreateClientAlarm(kAlarm.data(), nullptr, u, f, h); },
         6, 98, 1212, MNGCMD_TYPE_CREATE_ALARM, {Raw(0, kAlarm), Raw(748, Bytes(464, 0))},
         [](const _tagMngCmdMsg* m) {
             // With no second record given, the body keeps its full length of 748 + 464 = 1212 and
             // the last 464 bytes are zero; lParam3 points at zeros too instead of being null.
             EXPECT_EQ(Str(m->lParam1), "ALM01");
             EXPECT_EQ(At(m->lParam2, 748), kAlarm);
             EXPECT_EQ(At(m->lParam3, 464), Bytes(464, 0));
         }},
        {"CreateAlarm",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCCreateClientAlarm(kAlarm.data(), kB464.data(), u, f, h); },
         6, 98, 1212, MNGCMD_TYPE_CREATE_ALARM, {Raw(748, kB464)},
         [](const _tagMngCmdMsg* m) { EXPECT_EQ(At(m->lParam3, 464), kB464); }},
        {"MediaRemarks",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetMediaFileRemarks(kB328.data(), "remark", u, f, h); },
         6, 106, 456, MNGCMD_TYPE_SET_MEDIA_REMARKS, {Raw(0, kB328), Text(328, "remark")}, nullptr},
        {"ChangeUseStatus150",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCChangeUseStatus(kIds150.data(), 150, 5, u, f, h); },
         6, 104, 404, MNGCMD_TYPE_CHANGE_USE_STATUS, {U32(0, 5), U32(4, 1000), U32(400, 1099)},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam1), "");
             // Of the 150 ids the first 100 are kept: 4 + 100 * 4 = 404 bytes of body, with the
             // last id, 1099, at 4 + 99 * 4 = 400.
             EXPECT_EQ(At(m->lParam2, 400), At(reinterpret_cast<intptr_t>(kIds150.data()), 400));
             // The 5 comes as a pointer to an int, unlike the numbers in the Ptz row, which are
             // the values themselves.
             EXPECT_EQ(*reinterpret_cast<const int*>(m->lParam3), 5);
         }},
        {"SbUpload", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendSbUpload(kIdno, "a1", "b2", u, f, h); },
         2, 112, 160, MNGCMD_TYPE_SEND_SB_UPLOAD, {Text(0, kIdno), Text(32, "a1"), Text(96, "b2")},
         [](const _tagMngCmdMsg* m) {
             EXPECT_EQ(Str(m->lParam2), "a1");
             EXPECT_EQ(Str(m->lParam3), "b2");
         }},
    };
}

TEST_F(MngCmdTest, EveryTypeOnTheWireAndInItsMessage) {
    // Senders without an own callback report to the manager's.
    QUORLIN_MCRegMsgCB(&m_sink, &MsgSink::Callback);
    // In several rows lParam1 is a plain number, such as 9 for ReadMotionParam; taken as a text it
    // would be followed as an address.
    m_sink.text1 = false;
    std::function<void(const _tagMngCmdMsg*)> check;
    // Runs on the receive thread and reads check, which this thread assigns. That works because
    // the sink counts a message after onMsg has returned, and a row waits for its count before the
    // next one changes check.
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) {
        if (check) check(m);
    };
    std::map<std::pair<uint8_t, uint16_t>, size_t> seen;
    size_t messages = 0;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        m_srv.SetRule(row.main, row.sub, sim::CmdRule{});
        check = row.check;
        void* handle = nullptr;
        ASSERT_EQ(row.send(&m_sink, &MsgSink::Callback, &handle), 0);
        // The n-th datagram with this main and sub belongs to this row, however many earlier rows
        // used the same pair.
        const size_t n = ++seen[{row.main, row.sub}];
        ASSERT_TRUE(m_srv.WaitDatagrams(row.main, row.sub, n, 5000));
        ASSERT_TRUE(m_sink.WaitFor(++messages));
        const sim::CmdDatagram d = m_srv.Datagrams(row.main, row.sub)[n - 1];
        EXPECT_EQ(d.head.total, 48u + row.bodyLength);
        ASSERT_EQ(d.body.size(), row.bodyLength);
        for (const Field& f : row.fields) {
            // Must stop the test here: with a shorter body, the iterators below would point past
            // its end.
            ASSERT_LE(f.at + f.bytes.size(), d.body.size()) << f.at;
            EXPECT_EQ(Bytes(d.body.begin() + static_cast<long>(f.at),
                            d.body.begin() + static_cast<long>(f.at + f.bytes.size())),
                      f.bytes)
                << "at " << f.at;
        }
        // The sink has released this message already, so its pointers must not be followed any
        // more; the type, result and handle are plain values.
        const _tagMngCmdMsg m = m_sink.Get().back().msg;
        EXPECT_EQ(m.nCmdType, row.type);
        EXPECT_EQ(m.nResult, 0);
        // Stays null for the types that give no handle. Where there is one it must be given back,
        // or it keeps the command alive into the next rows.
        if (handle) {
            EXPECT_EQ(m.hCmd, handle);
            EXPECT_EQ(QUORLIN_MCReleaseHandle(handle), 0);
        }
    }
    check = nullptr;
    EXPECT_TRUE(m_srv.TcpRequests().empty());
}

// What a command keeps of its answer, by the answer's body length.
struct KeepRow {
    const char* name;
    SendFn send;
    uint8_t main;
    uint16_t sub;
    size_t length;                                  // the length that is kept
    // Exact takes this length and no other, AtLeast4 takes 4 bytes or more, Over1 takes 2 or more.
    // An answer body of another length still completes the command with result 0 and leaves zeros.
    enum { Exact, AtLeast4, Over1 } rule;
    std::function<Bytes(const _tagMngCmdMsg*)> read;  // the kept bytes, through the message
};

// Turns a number from the message back into wire order, to be compared with the answer's first 4
// bytes.
Bytes Le32(uint32_t v) { return U32(0, v).bytes; }

TEST_F(MngCmdTest, AnswersAreKeptOnlyAtTheirLength) {
    const std::vector<KeepRow> rows = {
        {"ReadMotionParam", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCReadMotionParam(kIdno, 1, u, f, h); },
         2, 19, 44, KeepRow::Exact, [](const _tagMngCmdMsg* m) { return At(m->lParam2, 44); }},
        {"ReadNetFlow", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCReadNetFlowStatistics(kIdno, u, f, h); },
         6, 38, 108, KeepRow::Exact, [](const _tagMngCmdMsg* m) { return At(m->lParam1, 108); }},
        {"GetVideoColor", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCGetVideoColor(kIdno, 1, u, f, h); }, 2,
         52, 20, KeepRow::Exact, [](const _tagMngCmdMsg* m) { return At(m->lParam1, 20); }},
        {"LastestSnapshot",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCGetLastestSnapshot(kIdno, 1, u, f, h); }, 2, 54, 328,
         KeepRow::Exact, [](const _tagMngCmdMsg* m) { return At(m->lParam1, 328); }},
        {"FreePresetGet", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCFreePresetGet(kIdno, 1, u, f, h); }, 2,
         48, 36, KeepRow::Exact, [](const _tagMngCmdMsg* m) { return At(m->lParam1, 4); }},
        {"AddMapMarker", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAddMapMarker(kB672.data(), u, f, h); },
         6, 19, 4, KeepRow::AtLeast4, [](const _tagMngCmdMsg* m) { return Le32(static_cast<uint32_t>(m->lParam2)); }},
        {"AddMapMarkerInfo",
         [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCAddMapMarkerInfo(kB36.data(), u, f, h); }, 6, 29, 4,
         KeepRow::AtLeast4, [](const _tagMngCmdMsg* m) { return Le32(static_cast<uint32_t>(m->lParam2)); }},
        {"FtpTask", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSendFtpTaskCtrl(kIdno, 0, kFtp1.data(), u, f, h); },
         2, 85, 2, KeepRow::Over1, [](const _tagMngCmdMsg* m) { return At(m->lParam3, 4); }},
    };
    Bytes kept;
    m_sink.onMsg = nullptr;
    m_sink.text1 = false;
    std::function<Bytes(const _tagMngCmdMsg*)> read;
    // The copy is made inside the callback, as the sink releases the message right after. kept and
    // read are touched by both threads in turn, held in order by WaitFor.
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) { kept = read(m); };
    size_t messages = 0;
    for (const KeepRow& row : rows) {
        // One byte short, right, and one too many; for FtpTask that is 1, 2 and 3, for the map
        // markers 3, 4 and 5.
        for (const size_t length : {row.length - 1, row.length, row.length + 1}) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(length));
            sim::CmdRule r;
            r.bodyLength = length;
            m_srv.SetRule(row.main, row.sub, r);
            read = row.read;
            ASSERT_EQ(row.send(&m_sink, &MsgSink::Callback, nullptr), 0);
            ASSERT_TRUE(m_sink.WaitFor(++messages));
            EXPECT_EQ(m_sink.Get().back().msg.nResult, 0);
            const Bytes counting = sim::CmdServer::CountingBody(length);
            Bytes want;
            switch (row.rule) {
            case KeepRow::Exact:
                // Takes its size from what was read, since a row may look at part of the answer:
                // FreePresetGet reads 4 bytes of 36.
                want = length == row.length ? Head(counting, kept.size()) : Bytes(kept.size(), 0);
                break;
            case KeepRow::AtLeast4: want = length >= 4 ? Head(counting, 4) : Bytes(4, 0); break;
            // Just the first two bytes are taken, and the upper two of the 4-byte value stay zero,
            // also when the answer has 3 bytes.
            case KeepRow::Over1: want = length > 1 ? Bytes{counting[0], counting[1], 0, 0} : Bytes(4, 0); break;
            }
            EXPECT_EQ(kept, want);
        }
    }
}

// Sent once: no resend after 10 s, 101 at 21 s.
TEST_F(MngCmdTest, SingleSendTypesFailAfterTheirOnlySend) {
    const std::vector<std::tuple<const char*, SendFn, uint8_t, uint16_t>> rows = {
        {"ChangeUsrPwd", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCChangeUsrPwd("a", "b", u, f, h); }, 1, 9},
        {"AlarmShield", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetUsrAlarmShield(kShield, 3, u, f, h); },
         6, 1},
        {"MapConfig", [](void* u, FUNCmdMsgCB f, void** h) { return QUORLIN_MCSetUsrMapConfig(kB144.data(), u, f, h); },
         6, 34},
    };
    m_sink.text1 = false;  // the first value is not always a text
    size_t messages = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::get<0>(row));
        const uint8_t main = std::get<2>(row);
        const uint16_t sub = std::get<3>(row);
        ASSERT_EQ(std::get<1>(row)(&m_sink, &MsgSink::Callback, nullptr), 0);
        ASSERT_TRUE(m_srv.WaitDatagrams(main, sub, 1, 5000));
        // Past the 10 s at which other types are sent again; the second jump makes 21 s since the
        // only send, when the command fails. No rule is set for these pairs, so nothing answers.
        JumpTick(10500);
        SleepRealMs(50);
        EXPECT_EQ(m_srv.Datagrams(main, sub).size(), 1u);
        EXPECT_EQ(m_sink.Count(), messages);
        JumpTick(10500);
        ASSERT_TRUE(m_sink.WaitFor(++messages));
        EXPECT_EQ(m_sink.Get().back().msg.nResult, 101);
        EXPECT_EQ(m_srv.Datagrams(main, sub).size(), 1u);
    }
}

TEST_F(MngCmdTest, NegativeAndOversizedCountsAreRefusedWithoutACommand) {
    std::vector<int> values(1000, 3);
    const std::vector<std::pair<const char*, std::function<int(void**)>>> rows = {
        {"shield 1000", [&](void** h) { return QUORLIN_MCSetUsrAlarmShield(values.data(), 1000, &m_sink, &MsgSink::Callback, h); }},
        {"shield 718", [&](void** h) { return QUORLIN_MCSetUsrAlarmShield(values.data(), 718, &m_sink, &MsgSink::Callback, h); }},
        {"shield -1", [&](void** h) { return QUORLIN_MCSetUsrAlarmShield(values.data(), -1, &m_sink, &MsgSink::Callback, h); }},
        {"ai 717", [&](void** h) { return QUORLIN_MCSetUsrAiAlarmShield(1, values.data(), 717, &m_sink, &MsgSink::Callback, h); }},
        {"ai -1", [&](void** h) { return QUORLIN_MCSetUsrAiAlarmShield(1, values.data(), -1, &m_sink, &MsgSink::Callback, h); }},
        {"use status -1", [&](void** h) { return QUORLIN_MCChangeUseStatus(values.data(), -1, 0, &m_sink, &MsgSink::Callback, h); }},
        {"data -1", [&](void** h) { return QUORLIN_MCTransparentPortData(kIdno, 0, values.data(), -1, &m_sink, &MsgSink::Callback, h); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        // Must stay as it is: a refused call writes no handle.
        void* handle = reinterpret_cast<void*>(0x55);
        EXPECT_EQ(row.second(&handle), 1);
        EXPECT_EQ(handle, reinterpret_cast<void*>(0x55));
    }
    EXPECT_EQ(m_destroyed.Count(), 0u);  // never made
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 0u);
    // The largest lists that fit are taken.
    EXPECT_EQ(QUORLIN_MCSetUsrAlarmShield(values.data(), 717, nullptr, nullptr, nullptr), 0);
    // Both limits come to the same body: 4 + 717 * 4 = 2872 bytes for the plain list and 8 + 716 *
    // 4 = 2872 with the extra leading number. One id more is refused above.
    EXPECT_EQ(QUORLIN_MCSetUsrAiAlarmShield(1, values.data(), 716, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 2u);
    SleepRealMs(50);
    EXPECT_EQ(m_sink.Count(), 0u);
    EXPECT_TRUE(m_srv.Datagrams().empty());  // both too long for a datagram
}

TEST_F(MngCmdTest, ALongShieldListGoesByTcpWithItsSequence) {
    // Both list types need a TCP rule, as 700 ids don't go out as a datagram.
    m_srv.SetTcpRule(6, 1, 0, 0);
    m_srv.SetTcpRule(6, 108, 0, 0);
    m_sink.text1 = false;
    std::vector<int> values(700);
    // The value tells its position, so a lost or moved id shows: the last is 699 * 3 = 2097.
    for (int i = 0; i < 700; ++i) values[static_cast<size_t>(i)] = i * 3;
    void* handle = nullptr;
    ASSERT_EQ(QUORLIN_MCSetUsrAlarmShield(values.data(), 700, &m_sink, &MsgSink::Callback, &handle), 0);
    // Read before the second send, which would move the number on.
    const uint16_t seq = GetMngCmdMgr()->GetLastSequence();
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 0);
    EXPECT_EQ(m_sink.Get()[0].msg.lParam2, 700);
    ASSERT_EQ(QUORLIN_MCSetUsrAiAlarmShield(4, values.data(), 700, &m_sink, &MsgSink::Callback, nullptr), 0);
    ASSERT_TRUE(m_sink.WaitFor(2));
    EXPECT_EQ(m_sink.Get()[1].msg.nResult, 0);
    auto t = m_srv.TcpRequests();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].head.seq, seq);
    EXPECT_EQ(t[0].head.main, 6);
    EXPECT_EQ(t[0].head.sub, 1);
    ASSERT_EQ(t[0].body.size(), 4u + 2800u);
    EXPECT_EQ(sim::GetU32(&t[0].body[0]), 700u);
    // The last id lies at 4 + 4 * 699 = 2800 and ends the body of 2804 bytes.
    EXPECT_EQ(sim::GetU32(&t[0].body[4 + 4 * 699]), 699u * 3);
    EXPECT_EQ(t[1].head.sub, 108);
    ASSERT_EQ(t[1].body.size(), 8u + 2800u);
    // The extra number comes first here and moves the count to 4 and the ids to 8.
    EXPECT_EQ(sim::GetU32(&t[1].body[0]), 4u);
    EXPECT_EQ(sim::GetU32(&t[1].body[4]), 700u);
    EXPECT_TRUE(m_srv.Datagrams().empty());
    EXPECT_EQ(QUORLIN_MCReleaseHandle(handle), 0);
}

TEST_F(MngCmdTest, NoLogLineCarriesAPasswordOrItsDigest) {
    const char* secrets[] = {"Old-Secret-1", "New-Secret-2", "Chk-Secret-3", "Ctl-Secret-4"};
    std::vector<std::string> digests;
    for (const char* s : secrets) {
        char d[33] = {};
        ASSERT_EQ(Md5Encrypt(s, d, sizeof d), 0);
        // Each secret adds two entries, lower case at 2k and upper case at 2k + 1, so digests[4]
        // is the lower-case digest of secrets[2]. Both forms are searched for, as the control
        // command sends the upper-case one.
        digests.push_back(d);
        std::string upper = d;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        digests.push_back(upper);
    }
    QUORLIN_MCRegMsgCB(&m_sink, &MsgSink::Callback);
    sim::CmdRule answer;
    m_srv.SetRule(1, 9, answer);
    sim::CmdRule refused;  // a retransmission asked for (logged), then a refusal
    // 22 to the first send makes the command wait for its resend, and 7 then ends it.
    refused.statuses = {22, 7};
    m_srv.SetRule(2, 17, refused);
    ASSERT_EQ(QUORLIN_MCChangeUsrPwd(secrets[0], secrets[1], &m_sink, &MsgSink::Callback, nullptr), 0);
    ASSERT_EQ(QUORLIN_MCCheckCtrlUsr("operator", secrets[2]), 0);
    // No rule answers this one, so it stays pending through the steps below and ends by timing
    // out.
    ASSERT_EQ(QUORLIN_MCSendCtrl(kIdno, 1, "x", secrets[3]), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 17, 1, 5000));
    SleepRealMs(50);
    // Over 10 s: the user check is resent and refused, which gives the second message.
    JumpTick(10500);
    ASSERT_TRUE(m_sink.WaitFor(2));
    // Lines about the pending control's answers: a wrong sub, a torn datagram.
    Answer(m_srv.Datagrams(2, 7)[0].head.seq, 2, 18, 0);
    // 10 bytes are fewer than the 48 of a head, so no command can be read from them.
    ASSERT_TRUE(m_srv.SendToClient(Bytes(10, 0)));
    SleepRealMs(100);
    // Over 21 s after the control's resend, so it fails and gives the third message.
    JumpTick(21500);
    ASSERT_TRUE(m_sink.WaitFor(3));
    // The digests did go out.
    EXPECT_EQ(TextAt(m_srv.Datagrams(1, 9)[0].body, 0), digests[0]);
    EXPECT_EQ(TextAt(m_srv.Datagrams(2, 17)[0].body, 32), digests[4]);
    // Stopped first, so the manager adds no lines while the log is read.
    QUORLIN_MCStopWork();

    const std::string all = CurrentLogText();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.find("does not match"), std::string::npos);  // the run did log
    for (const char* s : secrets) EXPECT_EQ(all.find(s), std::string::npos) << s;
    for (const std::string& d : digests) EXPECT_EQ(all.find(d), std::string::npos) << d;
}

}  // namespace
