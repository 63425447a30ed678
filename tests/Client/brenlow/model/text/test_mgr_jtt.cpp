// The position-report and audio-video code texts, and the exporter's
// captions and message tips.
#include <gtest/gtest.h>

#include <map>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/text/ExportData.h"
#include "Client/brenlow/model/text/MgrJTT.h"
#include "model_support/TestLanguage.h"
#include "support/U16Printers.h"

namespace {

// Drives CMgrJTT with codes and bit masks, then the exporter with sheet codes and a message tip,
// and compares the texts they return. The fixture installs a language table built by Texts(),
// where each id maps to its L() text, so an expected string such as L631791,3 reads as the text of
// 63179 followed by 1,3. The tip test also uses a process-wide host callback, which records into
// g_tip and is unregistered again at the end.
CString L(int id) { return TestLanguage::L(id); }

// Every id the texts read, but 63101 and 63174, which stay missing.
std::map<int, CString> Texts() {
    // The loop fills the whole range 63100 to 63183, so the two gaps must be cut out after it.
    std::map<int, CString> m;
    for (int id = 63100; id <= 63183; ++id) m[id] = L(id);
    for (int id : {10004, 16054, 16055, 67207, 67208, 30056, 35051, 35052, 35053, 35054, 35055}) m[id] = L(id);
    m.erase(63101);
    m.erase(63174);
    return m;
}

// Members are initialised in the order they are declared, so the language table is in place before
// the CMgrJTT instance is fetched.
class JTTTexts : public ::testing::Test {
protected:
    TestLanguage lang{{}, Texts()};
    CMgrJTT* jtt = CMgrJTT::GetInstance();
};

TEST_F(JTTTexts, ChannelListsAreNumberedFromOneBehindTheirLabel) {
    // 0x1005 has bits 0, 2 and 12 set; the first two give channels 1 and 3, and bit 12 adds
    // nothing. With only bits 12 to 15 set, as in the next check, the label is dropped too.
    EXPECT_EQ(jtt->GetMainStorage(0x1005), u"L631791,3");
    EXPECT_EQ(jtt->GetMainStorage(0xF000), u"");
    // This list starts at bit 12: 0x3000 gives 1 and 2. Bits 16 to 19 of 0xFFFFF add nothing, so
    // it stops at 4.
    EXPECT_EQ(jtt->GetDisasterRecoveryStorage(0x3000), u"L631801,2");
    EXPECT_EQ(jtt->GetDisasterRecoveryStorage(0xFFFFF), u"L631801,2,3,4");
    EXPECT_EQ(jtt->GetDisasterRecoveryStorage(0x0FFF), u"");
    EXPECT_EQ(jtt->GetVideoLostString(0), u"");
    // Bit 31 counts as channel 32 here, unlike in the alarm masks of the next test.
    CString all = L(10004) + u"1";
    for (int n = 2; n <= 32; ++n) all.AppendFormat(u",%d", n);
    EXPECT_EQ(jtt->GetVideoLostString(0xFFFFFFFFu), all);
    EXPECT_EQ(jtt->GetVideoMaskString(0x80000001u), L(10004) + u"1,32");
}

TEST_F(JTTTexts, MaskListsSkipBit31AndMissingTexts) {
    EXPECT_EQ(jtt->GetAlarmMaskString(0x80000001u), L(63100));
    EXPECT_EQ(jtt->GetVideoAlarmMaskString(0x80000001u), L(63140));
    // 63101 is missing: no doubled separator.
    EXPECT_EQ(jtt->GetAlarmMaskString(0x7u), L(63100) + u"," + L(63102));
    EXPECT_EQ(jtt->GetAlarmMaskString(0x2u), u"");
    // Bit n reads id 63100 + n, so bit 30 gives 63130. The video alarms start at 63140, so their
    // bits 2 and 30 give 63142 and 63170.
    EXPECT_EQ(jtt->GetAlarmMaskString(0x40000000u), L(63130));
    EXPECT_EQ(jtt->GetVideoAlarmMaskString(0x40000004u), L(63142) + u"," + L(63170));
    EXPECT_EQ(jtt->GetAlarmMaskString(0), u"");
    EXPECT_EQ(jtt->GetAlarmBitString(30), L(63130));
    EXPECT_EQ(jtt->GetVideoAlarmBitString(0), L(63140));
    // Ids 63131 and 63171 do have texts, so the empty result for bit 31 comes from the range limit
    // and not from the table.
    for (int bit : {-1, 31, 32}) {
        EXPECT_EQ(jtt->GetAlarmBitString(bit), u"") << bit;
        EXPECT_EQ(jtt->GetVideoAlarmBitString(bit), u"") << bit;
    }
}

TEST_F(JTTTexts, TypeCodesFallBackToLabelAndCode) {
    struct Case {
        CString got, want;
    } cases[] = {
        {jtt->GetMediaType(0), L(63173)},        {jtt->GetMediaType(3), L(63176)},
        {jtt->GetMediaType(4), u"L63172:4"},     {jtt->GetMediaType(80), u"Log"},
        {jtt->GetMediaType(1), u"L63172:1"},     {jtt->GetMediaType(-1), u"L63172:-1"},
        {jtt->GetCodeStreamType(0), L(63177)},   {jtt->GetCodeStreamType(2), L(16055)},
        {jtt->GetCodeStreamType(3), u"L67207:3"}, {jtt->GetStorageType(2), L(63180)},
        {jtt->GetStorageType(3), u"L67208:3"},
    };
    // Code 1 falls back because its text, 63174, is left out of the table. Code 80 gives a fixed
    // word that no table entry holds.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(JTTTexts, AbnormalDrivingListsItsFlags) {
    // The leading interface term is the language texts' term 14.
    EXPECT_EQ(jtt->GetAbnormalDrive(7, 5), u"L30056(L63181:5),L63182,L63183");
    // The second argument is printed only within bit 0's term, so with that bit clear the 5
    // vanishes. Bits from 3 up add nothing.
    EXPECT_EQ(jtt->GetAbnormalDrive(6, 5), u"L63182,L63183");
    EXPECT_EQ(jtt->GetAbnormalDrive(0xFFFFFFF8u, 5), u"");
    EXPECT_EQ(jtt->GetAbnormalDrive(0, 5), u"");
}

struct TipCall {
    CString text, caption;
    // Starts at 99 so that the 0 expected later can only come from a call.
    uint32_t type = 99;
    int calls = 0;
};
TipCall g_tip;
int RecordTip(const WCHAR* text, const WCHAR* caption, uint32_t type) {
    g_tip.text = text;
    g_tip.caption = caption;
    g_tip.type = type;
    ++g_tip.calls;
    // An answer other than the 2 returned without a host shows that ShowMessageTip passes the
    // callback's result on.
    return 6;
}

// Reaches the base's two fields.
struct ExportProbe : CExportData {
    using CExportDataBase::m_nValue;
    using CExportDataBase::m_strText;
};

TEST_F(JTTTexts, ExportCaptionsAndTips) {
    ExportProbe e;
    EXPECT_EQ(e.m_nValue, 0);
    e.m_strText = u"sheet";
    e.m_nValue = 7;
    ExportProbe copy(e);
    EXPECT_EQ(copy.m_strText, u"sheet");
    EXPECT_EQ(copy.m_nValue, 7);
    ExportProbe assigned;
    assigned = e;
    EXPECT_EQ(assigned.m_strText, u"sheet");
    EXPECT_EQ(assigned.m_nValue, 7);

    // Sheet codes 101 to 105 map to ids 35051 to 35055, so 103 gives 35053. The neighbours 100 and
    // 106 give an empty text.
    for (int code = 101; code <= 105; ++code)
        EXPECT_EQ(e.GetSheetLang(static_cast<CExportDataBase::enumSheetLangusge>(code)), L(35051 + code - 101));
    for (int code : {0, 100, 106})
        EXPECT_EQ(e.GetSheetLang(static_cast<CExportDataBase::enumSheetLangusge>(code)), u"") << code;

    SetShowMsgTipCB(nullptr, nullptr);
    EXPECT_EQ(e.ShowMessageTip(u"no host"), 2);
    SetShowMsgTipCB(&RecordTip, nullptr);
    EXPECT_EQ(copy.ShowMessageTip(u"exported"), 6);
    EXPECT_EQ(g_tip.calls, 1);
    EXPECT_EQ(g_tip.text, u"exported");
    EXPECT_EQ(g_tip.caption, u"");
    EXPECT_EQ(g_tip.type, 0u);
    // The callback is process-wide and would otherwise stay registered for later tests.
    SetShowMsgTipCB(nullptr, nullptr);
}

}  // namespace
