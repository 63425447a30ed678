// The drawing operations of the colour scheme.
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/ui/UIManager.h"
#include "Client/brenlow/ui/UIPaint.h"

namespace {

// Any nonzero value of this setting turns the state-dependent colours off: DrawPVTitleWndEx stays
// on its first pair and GetPPViewWndRGB ignores b.
constexpr int kAlarmVideoBKColorSetting = 484;
// In pixels and not scaled by DPI. DrawDlgPaneView draws its separator at the literal offset 24,
// the last row of this bar, so the two must change together.
constexpr int kTitleBarHeight = 25;
constexpr int kTitleRightMargin = 50;

// Version 18 counts only with sub-version 0, while version 28 counts with any sub-version.
bool EditionWhiteTitle() {
    CVersionsMgr* v = CVersionsMgr::GetInstance();
    return (v->IsVersions(18) && v->IsSubVersions(0)) || v->IsVersions(28);
}

}  // namespace

// The cache is keyed by colour, not by index, so a brush fetched before SetUIColor keeps the old
// colour. Ask again after a change.
HBRUSH CUIManager::GetHBrushByUI(int index) { return GetColorBrush(GetUIColorEx(index)); }

// Both ends get the same colour, so the gradient comes out as a flat fill.
void CUIManager::DrawDlgKESTRO(HDC hdc, CRect rect) { DrawGradient(hdc, rect, m_dwRGBKESTRODlg, m_dwRGBKESTRODlg); }

void CUIManager::DrawDlgTopTag(HDC hdc, CWnd* wnd) {
    if (!hdc || !wnd) return;
    CRect rect;
    wnd->GetClientRect(&rect);
    DrawGradient(hdc, rect, m_dwRGBDlgTopTag[0], m_dwRGBDlgTopTag[1]);
    // The rectangle's bottom is exclusive, so bottom - 1 is the last row the gradient painted. The
    // line has to come after it to stay visible.
    DrawLineColor(hdc, rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, m_dwRGBDlgTopTag[2]);
    DrawLineColor(hdc, rect.left, rect.bottom, rect.right, rect.bottom, m_dwRGBDlgTopTag[3]);
}

// FillWndColor returns on a null DC or window, so the one-line window fills in this class need no
// check of their own.
void CUIManager::DrawDlgPaneNav(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBDlgPaneNav); }

// The frame in m_dwRGBDlgPaneDev[0] would be covered by the fill at once.
void CUIManager::DrawDlgPaneDev(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBDlgPaneDev[1]); }

void CUIManager::DrawPaneChannelGroup(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBPaneChannelGroup); }

void CUIManager::DrawDlgPaneMyMapInfo(HDC hdc, CRect rect) {
    if (!hdc) return;
    DrawLineColor(hdc, rect.left, rect.top, rect.right, rect.top, m_dwRGBDlgPaneMyMapInfo[0]);
    // Starts one row down to leave the line visible and covers 31 rows: with top 0, rows 1 to 31.
    DrawGradient(hdc, CRect(rect.left, rect.top + 1, rect.right, rect.top + 32), m_dwRGBDlgPaneMyMapInfo[1],
                 m_dwRGBDlgPaneMyMapInfo[2]);
}

void CUIManager::DrawDlgPaneCam(HDC hdc, CRect rect) {
    if (!hdc) return;
    FillRectColor(hdc, rect, m_dwRGBDlgPaneCam[0]);
    // The row is the last one of a strip 35 or 22 pixels high at 96 DPI, so y is 34 or 21. At 120
    // DPI the heights truncate to 43 and 27, giving 42 and 26.
    const int y = (CVersionsMgr::GetInstance()->IsVersions(18) ? ScaleByDpi(35) : ScaleByDpi(22)) - 1;
    DrawLineColor(hdc, rect.left, y, rect.right, y, m_dwRGBDlgPaneCam[1]);
}

void CUIManager::DrawDlgBottom(HDC hdc, CRect rect) {
    if (!hdc) return;
    DrawGradient(hdc, rect, m_dwRGBDlgBottom[0], m_dwRGBDlgBottom[1]);
    DrawLineColor(hdc, rect.left, rect.top, rect.right, rect.top, m_dwRGBDlgBottom[2]);
}

void CUIManager::DrawDlgPaneEvent(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBDlgPaneEvent); }

void CUIManager::DrawDlgPaneView(HDC hdc, CRect rect, int bodyOnly, const CString& title) {
    if (!hdc) return;
    FillRectColor(hdc, rect, m_dwRGBDlgPaneView[0]);
    // Any nonzero bodyOnly ends here, so neither the bar, the title nor the separator is drawn.
    if (bodyOnly) return;
    CRect bar(rect.left, rect.top, rect.right, rect.top + kTitleBarHeight);
    DrawGradient(hdc, bar, m_dwRGBDlgPaneView[1], m_dwRGBDlgPaneView[2]);
    if (!title.IsEmpty()) {
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(hdc, g_GlobalFont.GetFont()->GetSafeHandle());
        // Other editions draw the title in whatever text colour the caller left in the DC.
        if (EditionWhiteTitle()) SetTextColor(hdc, RGB(255, 255, 255));
        CRect text = bar;
        // The margin also shifts a centred title: in a bar from 0 to 400 the text area is 0 to
        // 350, so the centre lies at 175 instead of 200.
        text.right -= kTitleRightMargin;
        const bool right = CMgrAppInfo::GetInstance()->IsVersionExMutliPlayback() == 1 &&
                           CLayoutMgr::GetInstance()->IsFullScreen() == 0;
        const UINT align = right ? DT_RIGHT : DT_CENTER;
        DrawText(hdc, title.GetString(), title.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | align);
        // SelectObject returns null when it fails, and then there is no earlier font to put back.
        if (oldFont) SelectObject(hdc, oldFont);
        SetBkMode(hdc, oldMode);
    }
    DrawLineColor(hdc, rect.left, rect.top + 24, rect.right, rect.top + 24, m_dwRGBDlgPaneView[3]);
}

void CUIManager::DrawPVFramWnd(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBPVFramWnd); }

// With c and d at 0 the third colour pair is out of reach; only a, b and the setting choose.
void CUIManager::DrawPVTitleWnd(HDC hdc, CWnd* wnd, int a, int b) { DrawPVTitleWndEx(hdc, wnd, a, b, 0, 0); }

void CUIManager::DrawPVTitleWndEx(HDC hdc, CWnd* wnd, int a, int b, int c, int d) {
    if (!hdc || !wnd) return;
    int pair = 0;  // m_dwRGBPVTitleWnd[pair] when a is not 0, [pair + 1] otherwise
    // The order sets the priority: the setting wins over every state, and b or d wins over c. With
    // the setting at 0, a = 0 and only c set, pair is 4 and colour 5 is used; with the setting on,
    // the same call uses colour 1.
    if (CConfigPlenvoINI::GetInstance()->ReadIniInt(kAlarmVideoBKColorSetting) != 0)
        pair = 0;
    else if (b != 0 || d != 0)
        pair = 2;
    else if (c != 0)
        pair = 4;
    FillWndColor(hdc, wnd, m_dwRGBPVTitleWnd[pair + (a ? 0 : 1)]);
}

void CUIManager::DrawPVViewWnd(HDC hdc, CWnd* wnd, int a, int b) { FillWndColor(hdc, wnd, GetPPViewWndRGB(a, b)); }

uint32_t CUIManager::GetPPViewWndRGB(int a, int b) {
    // b is tested first, so the setting is read only when it can matter. With b set and the
    // setting at 0 the result is colour 2 for a nonzero a and colour 3 for a = 0; otherwise it is
    // 0 or 1.
    const bool alarm = b != 0 && CConfigPlenvoINI::GetInstance()->ReadIniInt(kAlarmVideoBKColorSetting) == 0;
    return m_dwRGBPVViewWnd[(alarm ? 2 : 0) + (a ? 0 : 1)];
}

void CUIManager::DrawPaneTrackBackControl(HDC hdc, CRect rect) {
    if (!hdc) return;
    // This fill stays visible as a border around the gradient, 1 pixel at the left and right and 5
    // at the top and bottom.
    FillRectColor(hdc, rect, m_dwRGBKESTRODlg);
    CRect inner = rect;
    inner.DeflateRect(1, 5, 1, 5);
    DrawGradient(hdc, inner, m_dwRGBPaneTrackBackControl[0], m_dwRGBPaneTrackBackControl[1]);
}

void CUIManager::DrawPaneTrackBackControlTitle(HDC hdc, CRect rect, int bottom) {
    if (bottom)
        DrawGradient(hdc, rect, m_dwRGBPaneTrackBackControlBottom[0], m_dwRGBPaneTrackBackControlBottom[1]);
    else
        DrawGradient(hdc, rect, m_dwRGBPaneTrackBackControlTitle[0], m_dwRGBPaneTrackBackControlTitle[0]);
}

void CUIManager::DrawDlgRecSearch(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBRecSearch); }

void CUIManager::DrawDlgResSearch(HDC hdc, CRect rect) {
    if (!hdc) return;
    FillRectColor(hdc, rect, m_dwRGBResSearch[0]);
    DrawGradient(hdc, CRect(rect.left, rect.top, rect.right, rect.top + kTitleBarHeight), m_dwRGBResSearch[1],
                 m_dwRGBResSearch[2]);
    // This line lies just below the bar, whose 25 rows end at top + 24, so it takes no row from
    // the gradient.
    DrawLineColor(hdc, rect.left, rect.top + kTitleBarHeight, rect.right, rect.top + kTitleBarHeight,
                  m_dwRGBResSearch[3]);
    // This line and the next cross the bar, so both must follow the gradient or it would paint
    // over them.
    DrawLineColor(hdc, rect.left, rect.top, rect.right, rect.top, m_dwRGBResSearch[3]);
    DrawLineColor(hdc, rect.left + 1, rect.top, rect.left + 1, rect.bottom, m_dwRGBResSearch[3]);
}

void CUIManager::DrawDlgRecPlaybackControlBK(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBPlaybackBK); }

void CUIManager::DrawDlgRecSearchInfoBK(HDC hdc, CWnd* wnd) {
    FillWndColor(hdc, wnd, m_dwRGBRecInfoBK);
    // The frame must follow the fill, which covers the whole client rectangle. Its grey is fixed
    // and does not follow the scheme.
    FrameWndColor(hdc, wnd, RGB(210, 210, 210));
}

void CUIManager::DrawWndRecordInfoBK(HDC hdc, CWnd* wnd) { FillWndColor(hdc, wnd, m_dwRGBRecInfoBK); }
