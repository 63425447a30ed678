// The scheme's drawing operations on memory DCs: pixels and recorded text;
// DPI scaling and the shared font; the brush cache.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "Client/brenlow/model/text/ExportDataBase.h"
#include "Client/brenlow/ui/UIManager.h"
#include "Client/brenlow/ui/UIPaint.h"
#include "platform/file.h"
#include "platform/string.h"
#include "support/TempDir.h"
#include "SchemeFixture.h"

namespace {

using namespace scheme_test;
// No test colour can equal this: Distinct makes red and green add up to 255, while here they are
// 239 and 205. A pixel with this value was therefore not painted.
constexpr COLORREF kBackground = 0x00ABCDEF;

// Owns its memory DC and deletes it at the end of the scope. It must not be copied, or the DC
// would be deleted twice.
struct Dc {
    Dc(int w, int h) : hdc(CreateMemoryDC(w, h, kBackground)), w(w), h(h) {}
    ~Dc() { DeleteDC(hdc); }
    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }
    // Every pixel of row y from x0 to x1 (exclusive) is c.
    bool Row(int y, int x0, int x1, COLORREF c) const {
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != c) return false;
        return true;
    }
    // Looks at the recorded text as well as the pixels, so a text call that left no visible pixel
    // still counts as drawing.
    bool Untouched() const {
        for (int y = 0; y < h; ++y)
            if (!Row(y, 0, w, kBackground)) return false;
        return GetDrawTextRecords(hdc).empty();
    }
    HDC hdc;
    int w, h;
};

// The per-user database with setting 484.
class Store : public IUserSettingStore {
public:
    bool IsUserDatabaseOpen() override { return true; }
    // The name is ignored: with alarmBk set, every setting reads "1", otherwise the caller's
    // default comes back.
    CString US_GetSetting(const WCHAR*, const WCHAR* def) override { return alarmBk ? CString(u"1") : CString(def); }
    int US_SetSetting(const WCHAR*, const WCHAR*) override { return 1; }
    bool alarmBk = false;
};

void SetFullScreen(int on) {
    CLayoutMgr* layout = CLayoutMgr::GetInstance();
    // FullScreen switches to the other state, so it is called only when the present one differs
    // from the wanted one.
    if (layout->IsFullScreen() != on) layout->FullScreen();
}

class UIPaintTest : public SchemeFixture {
protected:
    void SetUp() override {
        SchemeFixture::SetUp();
        CMgrAppInfo::GetInstance()->TestReload(W(install).GetString());
        SetUserSettingStore(&store);
        SetDpi(96);
        // The colour file must be written before Load reads it. With a colour of its own for each
        // index, a wrong index shows up as a wrong pixel.
        PutAllDistinct();
        Load();
    }
    void TearDown() override {
        // The store, the full-screen state and the DPI outlive a single test, so they are put back
        // here. The store is also a member of this fixture and must be unregistered before it is
        // destroyed.
        SetUserSettingStore(nullptr);
        SetFullScreen(0);
        SetScreenDpi(0);
        TestReloadScreenDpi();
    }
    static void SetDpi(int dpi) {
        SetScreenDpi(dpi);
        // The DPI and the shared font are kept after first use, so a new value takes effect only
        // with this reload.
        TestReloadScreenDpi();
    }
    uint32_t C(int index) { return m->GetUIColorEx(index); }

    Store store;
};

TEST_F(UIPaintTest, TopTagGradientAndItsTwoLines) {
    // The DC is 10 rows taller than the window, which makes the line at y = 20, just below the
    // window, visible. The line at y = 19 covers the gradient's last row.
    Dc dc(40, 30);
    CWnd wnd(40, 20);
    m->DrawDlgTopTag(dc.hdc, &wnd);
    EXPECT_TRUE(dc.Row(0, 0, 40, C(102))) << "first gradient row: the top colour";
    EXPECT_TRUE(dc.Row(19, 0, 40, C(104))) << "y = bottom - 1";
    EXPECT_TRUE(dc.Row(20, 0, 40, C(105))) << "y = bottom";
    EXPECT_TRUE(dc.Row(21, 0, 40, kBackground));
    EXPECT_NE(dc.At(0, 10), C(102));
    // On a DC no taller than the window the y = bottom line is clipped away.
    Dc exact(40, 20);
    m->DrawDlgTopTag(exact.hdc, &wnd);
    EXPECT_TRUE(exact.Row(19, 0, 40, C(104)));
    // The gradient alone ends in the bottom colour.
    Dc g(4, 10);
    // Both ends are exact: over 10 rows, row 0 has the first colour and row 9 the second.
    DrawGradient(g.hdc, CRect(0, 0, 4, 10), C(102), C(103));
    EXPECT_TRUE(g.Row(0, 0, 4, C(102)));
    EXPECT_TRUE(g.Row(9, 0, 4, C(103)));
}

TEST_F(UIPaintTest, MyMapInfoResSearchAndTrackBackRows) {
    Dc map(30, 60);
    // The strip has a fixed height measured from the top of the rectangle: the line at 10, then
    // rows 11 to 41. The rest of the rectangle, down to 59, isn't painted.
    m->DrawDlgPaneMyMapInfo(map.hdc, CRect(0, 10, 30, 60));
    EXPECT_TRUE(map.Row(9, 0, 30, kBackground));
    EXPECT_TRUE(map.Row(10, 0, 30, C(110)));
    EXPECT_TRUE(map.Row(11, 0, 30, C(111)));
    EXPECT_TRUE(map.Row(41, 0, 30, C(112)));
    EXPECT_TRUE(map.Row(42, 0, 30, kBackground));

    Dc res(50, 70);
    // From the top: the line at 5, the title gradient to 29, the line at 30, then the body. The
    // left line is at x = 6, one pixel inside the rectangle, so column 5 keeps the body colour.
    m->DrawDlgResSearch(res.hdc, CRect(5, 5, 45, 60));
    EXPECT_TRUE(res.Row(5, 5, 45, C(146))) << "the top line";
    EXPECT_NE(res.At(10, 6), C(143)) << "the gradient under it";
    EXPECT_TRUE(res.Row(29, 7, 45, C(145)));
    EXPECT_TRUE(res.Row(30, 5, 45, C(146))) << "the line under the title";
    EXPECT_TRUE(res.Row(40, 7, 45, C(143))) << "the body";
    for (int y = 5; y < 60; ++y) EXPECT_EQ(res.At(6, y), C(146)) << "the left line, y " << y;
    // The right and bottom edges of a rectangle are exclusive, so x = 45 and y = 60 keep the
    // background.
    EXPECT_EQ(res.At(6, 60), kBackground);
    EXPECT_EQ(res.At(45, 40), kBackground);
    EXPECT_EQ(res.At(5, 40), C(143));

    Dc track(20, 30);
    m->DrawPaneTrackBackControl(track.hdc, CRect(0, 0, 20, 30));
    // Bands of 5 rows at the top and bottom and a border one pixel wide at the sides have the
    // frame colour, which leaves rows 5 to 24 and columns 1 to 18 for the inner gradient.
    for (int y : {0, 4, 25, 29}) EXPECT_TRUE(track.Row(y, 0, 20, C(101))) << y;
    EXPECT_TRUE(track.Row(5, 1, 19, C(132)));
    EXPECT_TRUE(track.Row(24, 1, 19, C(133)));
    EXPECT_EQ(track.At(0, 10), C(101));
    EXPECT_EQ(track.At(19, 10), C(101));
}

TEST_F(UIPaintTest, PaneCamLineFromTheDcOriginByDpiAndEdition) {
    // At 96 DPI the line is at 21, at 144 DPI at 32: one less than 22 and its scaled value 33.
    // Scaling 21 itself would give 31.5, cut to 31. Edition 18 moves the line down to 34 and 51.
    const struct {
        int dpi;
        int mask;
        int y;
    } cases[] = {{96, 0, 21}, {144, 0, 32}, {96, 1 << 18, 34}, {144, 1 << 18, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        SetDpi(c.dpi);
        SetEditions(c.mask, 0);
        Dc dc(50, 220);
        // The rectangle begins at y = 100, yet the line is expected near the top of the DC: its
        // position is counted from the DC's origin, while the fill keeps to rows 100 to 199.
        m->DrawDlgPaneCam(dc.hdc, CRect(0, 100, 50, 200));
        EXPECT_TRUE(dc.Row(c.y, 0, 50, C(114)));
        EXPECT_TRUE(dc.Row(c.y - 1, 0, 50, kBackground));
        EXPECT_TRUE(dc.Row(100, 0, 50, C(113)));
        EXPECT_TRUE(dc.Row(199, 0, 50, C(113)));
        EXPECT_TRUE(dc.Row(200, 0, 50, kBackground));
    }
}

TEST_F(UIPaintTest, ScaleAndTheSharedFontByDpi) {
    // Scaling is value * dpi / 96, cut toward zero: at 120 DPI, 22 gives 27.5 and so 27, and -11
    // gives -13.75 and so -13. Below 96 nothing shrinks, so 72 behaves like 96.
    const struct {
        int dpi;
        int minus11, twentyTwo;
        LONG fontHeight;
    } cases[] = {{72, -11, 22, -11}, {96, -11, 22, -11}, {120, -13, 27, -13}, {144, -16, 33, -16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        SetDpi(c.dpi);
        LOGFONTW lf{};
        // The font is looked at before the first ScaleByDpi call, because that call is what
        // rebuilds it for the DPI.
        ASSERT_TRUE(g_GlobalFont.GetFont()->GetLogFont(&lf));
        EXPECT_EQ(lf.lfHeight, -11) << "unscaled at load";
        EXPECT_EQ(lf.lfCharSet, 0);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
        EXPECT_EQ(GetScreenDPI(), c.dpi);

        // Counted after the font is loaded, so the difference covers just the three scaling calls
        // below.
        const uint64_t fonts = GetGdiCounts().fontsCreated;
        EXPECT_EQ(ScaleByDpi(-11), c.minus11);
        EXPECT_EQ(ScaleByDpi(22), c.twentyTwo);
        EXPECT_EQ(ScaleByDpi(0), 0);
        g_GlobalFont.GetFont()->GetLogFont(&lf);
        EXPECT_EQ(lf.lfHeight, c.fontHeight);
        EXPECT_EQ(GetGdiCounts().fontsCreated - fonts, c.dpi > 96 ? 1u : 0u) << "rebuilt once at most";
    }
}

TEST_F(UIPaintTest, ADcHoldingTheOldFontKeepsWorkingAfterTheRebuild) {
    SetDpi(144);
    Dc dc(10, 10);
    // This handle belongs to the unscaled font. The DC keeps it selected across the rebuild, and
    // GDI doesn't free an object while a DC still holds it.
    HFONT before = g_GlobalFont.GetFont()->GetSafeHandle();
    HGDIOBJ old = SelectObject(dc.hdc, before);
    const uint64_t freed = GetGdiCounts().objectsFreed;
    ScaleByDpi(1);  // rebuilds the shared font
    EXPECT_NE(g_GlobalFont.GetFont()->GetSafeHandle(), before);
    EXPECT_EQ(GetGdiCounts().objectsFreed, freed) << "the DC still holds the old font";
    RECT r{0, 0, 10, 10};
    DrawText(dc.hdc, u"x", -1, &r, 0);
    // Height -11 shows that the text was drawn with the old font, although the shared one has been
    // scaled for 144 DPI by now.
    EXPECT_EQ(GetDrawTextRecords(dc.hdc).back().fontHeight, -11);
    // Selecting the earlier font back lets go of the last use of the old one, which raises the
    // count of freed objects by exactly one.
    SelectObject(dc.hdc, old);
    EXPECT_EQ(GetGdiCounts().objectsFreed, freed + 1) << "freed once let go";
}

TEST_F(UIPaintTest, ViewPaneTable) {
    // Right alignment needs level 7 and no full screen; otherwise the title is centred. The text
    // is white for edition 28, and for edition 18 only together with bit 0 of the sub mask, as the
    // last two rows show.
    const struct {
        const char* what;
        int bodyOnly;
        const char16_t* title;
        int featureLevel, fullScreen, mask, sub;
        bool text;
        UINT align;
        COLORREF color;  // the text colour when drawn
    } cases[] = {
        {"body only", 1, u"Title", 7, 0, 0, 0, false, 0, 0},
        {"empty title", 0, u"", 7, 0, 0, 0, false, 0, 0},
        {"title, level 7, not full screen", 0, u"Title", 7, 0, 0, 0, true, DT_RIGHT, RGB(1, 2, 3)},
        {"title, level 6", 0, u"Title", 6, 0, 0, 0, true, DT_CENTER, RGB(1, 2, 3)},
        {"title, full screen", 0, u"Title", 7, 1, 0, 0, true, DT_CENTER, RGB(1, 2, 3)},
        {"title, edition 28", 0, u"Title", 7, 0, 1 << 28, 0, true, DT_RIGHT, RGB(255, 255, 255)},
        {"title, edition 18 and sub 0", 0, u"Title", 0, 0, 1 << 18, 1, true, DT_CENTER, RGB(255, 255, 255)},
        {"title, edition 18 alone", 0, u"Title", 0, 0, 1 << 18, 0, true, DT_CENTER, RGB(1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        _tagGPSAppInfo info{};
        info.SetFeatureLevel(static_cast<int8_t>(c.featureLevel));
        info.SetVersionLevel(3);
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
        SetFullScreen(c.fullScreen);
        SetEditions(c.mask, c.sub);
        Dc dc(100, 60);
        // An unusual colour set beforehand: where a row expects RGB(1, 2, 3), the drawing must
        // leave the DC's text colour alone.
        SetTextColor(dc.hdc, RGB(1, 2, 3));
        HGDIOBJ fontBefore = GetCurrentObject(dc.hdc, OBJ_FONT);
        m->DrawDlgPaneView(dc.hdc, CRect(0, 0, 100, 60), c.bodyOnly, CString(c.title));
        const auto texts = GetDrawTextRecords(dc.hdc);
        if (c.bodyOnly) {
            for (int y = 0; y < 60; ++y) EXPECT_TRUE(dc.Row(y, 0, 100, C(119))) << y;
        } else {
            // The title strip takes rows 0 to 23, the line is row 24 and the body starts at 25.
            // With bodyOnly the body colour covers all 60 rows instead.
            EXPECT_TRUE(dc.Row(0, 0, 100, C(120)));
            EXPECT_TRUE(dc.Row(24, 0, 100, C(122))) << "the line";
            EXPECT_TRUE(dc.Row(25, 0, 100, C(119)));
        }
        ASSERT_EQ(texts.size(), c.text ? 1u : 0u);
        if (c.text) {
            const DrawTextRecord& t = texts[0];
            EXPECT_EQ(t.text.Str(), c.title);
            EXPECT_EQ(t.rect.left, 0);
            EXPECT_EQ(t.rect.top, 0);
            // The text rectangle ends at half the width, 100 / 2 = 50, so right-aligned text ends
            // in the middle of the pane.
            EXPECT_EQ(t.rect.right, 50);
            EXPECT_EQ(t.rect.bottom, 25);
            EXPECT_EQ(t.format, DT_SINGLELINE | DT_VCENTER | c.align);
            EXPECT_EQ(t.color, c.color);
            EXPECT_EQ(t.bkMode, TRANSPARENT);
            EXPECT_EQ(t.font, g_GlobalFont.GetFont()->GetSafeHandle());
        }
        EXPECT_EQ(GetBkMode(dc.hdc), OPAQUE) << "restored";
        EXPECT_EQ(GetCurrentObject(dc.hdc, OBJ_FONT), fontBefore) << "restored";
        // Unlike the font and the background mode, the text colour isn't put back: a white title
        // leaves the DC with white text.
        EXPECT_EQ(GetTextColor(dc.hdc), c.text ? c.color : RGB(1, 2, 3)) << "left as set";
    }
}

TEST_F(UIPaintTest, TitleAndViewColoursOverTheFlagsAndSetting484) {
    // The flags a to d are passed on in this order. With the setting off, d chooses the pair 2/3
    // even beside c, c alone 4/5, and b without them 2/3; otherwise it is 0/1. Within a pair, a =
    // 1 takes the first. With the setting on, the rows fall back to 0/1.
    struct Case {
        int a, b, c, d, setting;
        int title;  // index of m_dwRGBPVTitleWnd
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, 2}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 3}, {0, 1, 0, 0, 1, 1}, {1, 0, 0, 1, 0, 2},
        {1, 0, 1, 0, 0, 4}, {0, 0, 1, 0, 0, 5}, {0, 0, 1, 1, 0, 3}, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1},
        {0, 0, 1, 0, 1, 1},
    };
    // Turns a position in the member array into an index of the colour table. The last two are not
    // next to the others: position 4 is 166, not 128.
    const int titleIndex[6] = {124, 125, 126, 127, 166, 167};
    CWnd wnd(8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << c.b << c.c << c.d << " 484=" << c.setting);
        store.alarmBk = c.setting != 0;
        CConfigPlenvoINI::GetInstance()->Init();  // 484 read again from the store
        Dc dc(8, 4);
        // The call with two flags stands for c = d = 0, so both entry points are covered by one
        // table.
        if (c.c == 0 && c.d == 0)
            m->DrawPVTitleWnd(dc.hdc, &wnd, c.a, c.b);
        else
            m->DrawPVTitleWndEx(dc.hdc, &wnd, c.a, c.b, c.c, c.d);
        EXPECT_TRUE(dc.Row(3, 0, 8, C(titleIndex[c.title])));
        // For a = 0, b = 1 and the setting off this is 130 + 1 = 131; with the setting on it is
        // 128 + 1 = 129. The flags c and d have no part in it.
        const int view = (c.b && !c.setting ? 130 : 128) + (c.a ? 0 : 1);
        EXPECT_EQ(m->GetPPViewWndRGB(c.a, c.b), C(view));
        Dc v(8, 4);
        m->DrawPVViewWnd(v.hdc, &wnd, c.a, c.b);
        EXPECT_TRUE(v.Row(0, 0, 8, C(view)));
        EXPECT_EQ(m->GetPPViewWndRGB(0, 0), C(129)) << "whatever 484 holds";
    }
}

TEST_F(UIPaintTest, WindowFillsFramesAndNothingForNull) {
    // The window is smaller than the 8 by 8 DCs, so column 6 and row 5 show whether a fill stops
    // at the window's edge.
    CWnd wnd(6, 5);
    const struct {
        void (CUIManager::*draw)(HDC, CWnd*);
        int index;
    } fills[] = {
        {&CUIManager::DrawDlgPaneNav, 106},          {&CUIManager::DrawDlgPaneDev, 108},
        {&CUIManager::DrawPaneChannelGroup, 109},    {&CUIManager::DrawDlgPaneEvent, 118},
        {&CUIManager::DrawPVFramWnd, 123},           {&CUIManager::DrawDlgRecSearch, 147},
        {&CUIManager::DrawDlgRecPlaybackControlBK, 149}, {&CUIManager::DrawWndRecordInfoBK, 148},
    };
    for (const auto& f : fills) {
        SCOPED_TRACE(f.index);
        Dc dc(8, 8);
        (m.get()->*f.draw)(dc.hdc, &wnd);
        EXPECT_TRUE(dc.Row(0, 0, 6, C(f.index)));
        EXPECT_TRUE(dc.Row(4, 0, 6, C(f.index)));
        EXPECT_EQ(dc.At(6, 0), kBackground);
        EXPECT_TRUE(dc.Row(5, 0, 8, kBackground));
        // A null window must leave the DC as it was. For a null DC there is nothing to look at, so
        // that call just has to return.
        Dc none(8, 8);
        (m.get()->*f.draw)(none.hdc, nullptr);
        EXPECT_TRUE(none.Untouched());
        (m.get()->*f.draw)(nullptr, &wnd);
    }
    Dc info(8, 8);
    m->DrawDlgRecSearchInfoBK(info.hdc, &wnd);
    // The frame is a fixed grey and not a colour of the table, so the colour file can't change it;
    // the inside follows index 148.
    EXPECT_TRUE(info.Row(0, 0, 6, RGB(210, 210, 210)));
    EXPECT_TRUE(info.Row(4, 0, 6, RGB(210, 210, 210)));
    EXPECT_EQ(info.At(2, 2), C(148));

    Dc k(8, 8);
    m->DrawDlgKESTRO(k.hdc, CRect(1, 1, 4, 4));
    EXPECT_EQ(k.At(1, 1), C(101));
    EXPECT_EQ(k.At(3, 3), C(101));
    EXPECT_EQ(k.At(4, 4), kBackground);
    Dc title(8, 8);
    // The last argument selects the colours: 0 ends in 134, 1 runs from 136 to 137. The second
    // call paints over the first on the same DC.
    m->DrawPaneTrackBackControlTitle(title.hdc, CRect(0, 0, 8, 4), 0);
    EXPECT_TRUE(title.Row(3, 0, 8, C(134)));
    m->DrawPaneTrackBackControlTitle(title.hdc, CRect(0, 0, 8, 4), 1);
    EXPECT_TRUE(title.Row(0, 0, 8, C(136)));
    EXPECT_TRUE(title.Row(3, 0, 8, C(137)));
    Dc bottom(8, 8);
    m->DrawDlgBottom(bottom.hdc, CRect(0, 2, 8, 8));
    // The line takes the rectangle's first row, so row 3 is already a step into the gradient and
    // no longer pure 115, while the last row reaches 116 exactly.
    EXPECT_TRUE(bottom.Row(2, 0, 8, C(117)));
    EXPECT_TRUE(bottom.Row(3, 0, 8, C(115)) == false);
    EXPECT_TRUE(bottom.Row(7, 0, 8, C(116)));

    // Empty rectangles and null DCs paint nothing.
    Dc empty(8, 8);
    // One rectangle has no width, the other has its right and bottom before its left and top. Both
    // must count as empty.
    for (const CRect& r : {CRect(3, 3, 3, 6), CRect(5, 5, 2, 2)}) {
        m->DrawDlgKESTRO(empty.hdc, r);
        m->DrawPaneTrackBackControlTitle(empty.hdc, r, 1);
        FillRectColor(empty.hdc, r, 1);
        DrawGradient(empty.hdc, r, 1, 2);
    }
    EXPECT_TRUE(empty.Untouched());
    // These methods share one signature, which lets a single list of member pointers cover them.
    // The others follow one by one.
    for (auto draw : {&CUIManager::DrawDlgKESTRO, &CUIManager::DrawDlgPaneMyMapInfo, &CUIManager::DrawDlgPaneCam,
                      &CUIManager::DrawDlgBottom, &CUIManager::DrawPaneTrackBackControl,
                      &CUIManager::DrawDlgResSearch})
        (m.get()->*draw)(nullptr, CRect(0, 0, 5, 5));
    m->DrawDlgPaneView(nullptr, CRect(0, 0, 5, 5), 0, CString(u"t"));
    m->DrawDlgTopTag(nullptr, &wnd);
    m->DrawPVTitleWnd(nullptr, &wnd, 1, 1);
}

TEST_F(UIPaintTest, BrushesAreCachedPerColour) {
    // The top byte isn't part of the colour: 0xFF123456 and 0x7F123456 get the brush of
    // 0x00123456, so they take no further place in the cache.
    EXPECT_EQ(GetColorBrush(0x00123456), GetColorBrush(0xFF123456));
    EXPECT_EQ(GetColorBrush(0x7F123456), GetColorBrush(0x00123456));
    EXPECT_NE(GetColorBrush(0x00123456), GetColorBrush(0x00123457));
    EXPECT_EQ(m->GetHBrushByUI(106), GetColorBrush(C(106)));
    // Index 8 isn't used as a table index here: it leads to the brush of colour 147, while 106
    // leads to its own.
    EXPECT_EQ(m->GetHBrushByUI(8), GetColorBrush(C(147)));

    CWnd wnd(20, 20);
    // Each call draws on a new DC, so a brush that is used again must come from the shared cache
    // and not from the DC.
    auto paint = [&] {
        Dc dc(40, 40);
        m->DrawDlgPaneNav(dc.hdc, &wnd);
        m->DrawDlgPaneCam(dc.hdc, CRect(0, 0, 40, 40));
        m->DrawDlgResSearch(dc.hdc, CRect(0, 0, 40, 40));
        m->DrawDlgRecSearchInfoBK(dc.hdc, &wnd);
        m->DrawDlgPaneView(dc.hdc, CRect(0, 0, 40, 40), 0, CString(u"x"));
    };
    paint();
    // Taken after one full round, when the brushes for these colours exist. Five more rounds must
    // not raise it.
    const uint64_t brushes = GetGdiCounts().brushesCreated;
    for (int i = 0; i < 5; ++i) paint();
    EXPECT_EQ(GetGdiCounts().brushesCreated, brushes) << "every colour's brush made once";
}

TEST(BrushCache, EightFirstRequestsAtOnceMakeOneCache) {
    std::vector<HBRUSH> got(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that already has its full size, so no lock is
    // needed. The index is captured by value, because the loop changes it while threads start.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&got, i] { got[i] = GetColorBrush(0x00445566); });
    for (auto& t : threads) t.join();
    // The threads are joined before anything is read; a second cache, made in a race for the first
    // request, would be counted here.
    EXPECT_EQ(BrushCacheInstances(), 1);
    for (HBRUSH b : got) EXPECT_EQ(b, got[0]);
}

// Opens the base class to the test: public wrappers reach its message tip and its two fields, and
// the override makes captions that show which code was passed.
class Exporter : public CExportDataBase {
public:
    CString GetSheetLang(enumSheetLangusge code) override {
        CString s;
        s.Format(u"caption %d", static_cast<int>(code));
        return s;
    }
    CString Caption(enumSheetLangusge c) { return GetSheetLang(c); }
    int Tip(const WCHAR* text) { return ShowMessageTip(text); }
    // Returned by reference, so the test can write the base's field as well as read it.
    CString& Text() { return m_strText; }
    int32_t& Value() { return m_nValue; }
};

TEST(ExportDataBase, BaseMessageTipAndFields) {
    Exporter e;
    EXPECT_TRUE(e.Text().IsEmpty());
    EXPECT_EQ(e.Value(), 0);
    EXPECT_EQ(e.Caption(CExportDataBase::SHEET_LANG_103).Str(), u"caption 103");
    // Clears records left by earlier tests; otherwise the count of one box below could be off.
    TakeMessageBoxRecords();
    EXPECT_EQ(e.Tip(u"done"), IDOK);
    const auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.Str(), u"done");
    EXPECT_EQ(boxes[0].type, MB_OK);
    e.Text() = u"t";
    e.Value() = 5;
    // Copied after both fields were changed, so an empty text or a 0 in the copy would mean that a
    // field was left out.
    Exporter copy(e);
    EXPECT_EQ(copy.Text().Str(), u"t");
    EXPECT_EQ(copy.Value(), 5);
    // Checked when the test is compiled: a changed code stops the build instead of failing a run.
    static_assert(CExportDataBase::SHEET_LANG_101 == 101 && CExportDataBase::SHEET_LANG_105 == 105, "codes");
}

}  // namespace
