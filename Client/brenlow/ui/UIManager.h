// The UI colour scheme: 68 named colours (COLORREF layout, red in the low
// byte) and the video-interval size, read from the theme's
// "color_config.ini" in one of two built-in sets, adjusted for some client
// editions, changeable for the run and savable back; and the list of UI
// styles of "UIStyle.ini". Everything is 0 and the colour file unset until
// the host calls InitUIRGB.
//
// Used on the host's user-interface thread; no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"
#include "platform/ui.h"

class CComboBox;
class UIManagerTestPeer;

class BRENLOW_API CUIManager : public CStaticObject<CUIManager> {
public:
    CUIManager(const CUIManager& other);
    CUIManager& operator=(const CUIManager& other);

    // The colour file becomes folder + "color_config.ini" (the folder text
    // ends with its separator); then the size, the set (blue when setting
    // 432 is 2), then the edition adjustments, which the file cannot change.
    void InitUIRGB(const CString& folder);
    void InitDufaultUISize();
    // [SIZE] key of the colour file, 8 when missing.
    int GetUISize(const WCHAR* key);
    int GetVideoInterval();
    // 1 to 20: the named colours below; otherwise GetDefaultColor(index).
    uint32_t GetUIColorEx(int index);
    // 100 to 167 only, for this run.
    void SetUIColor(int index, uint32_t colour);
    // All 68 colours into [COLOR] of file, or of the colour file when file is
    // null or empty.
    void SavaUIColorToFile(const WCHAR* file);
    // Position i gets the name of style i + 1 and item data i + 1.
    void InitUICombx(CComboBox& box);

    // The cached brush of GetUIColorEx(index); the cache owns it.
    HBRUSH GetHBrushByUI(int index);

    // Painting with the scheme's colours; each takes the device context
    // first, a window is painted over its client rectangle.
    void DrawDlgKESTRO(HDC hdc, CRect rect);
    void DrawDlgTopTag(HDC hdc, CWnd* wnd);
    void DrawDlgPaneNav(HDC hdc, CWnd* wnd);
    void DrawDlgPaneDev(HDC hdc, CWnd* wnd);
    void DrawPaneChannelGroup(HDC hdc, CWnd* wnd);
    void DrawDlgPaneMyMapInfo(HDC hdc, CRect rect);
    // The line's y is measured from the DC's origin, not from rect.top.
    void DrawDlgPaneCam(HDC hdc, CRect rect);
    void DrawDlgBottom(HDC hdc, CRect rect);
    void DrawDlgPaneEvent(HDC hdc, CWnd* wnd);
    void DrawDlgPaneView(HDC hdc, CRect rect, int bodyOnly, const CString& title);
    void DrawPVFramWnd(HDC hdc, CWnd* wnd);
    void DrawPVTitleWnd(HDC hdc, CWnd* wnd, int a, int b);
    void DrawPVTitleWndEx(HDC hdc, CWnd* wnd, int a, int b, int c, int d);
    void DrawPVViewWnd(HDC hdc, CWnd* wnd, int a, int b);
    uint32_t GetPPViewWndRGB(int a, int b);
    void DrawPaneTrackBackControl(HDC hdc, CRect rect);
    void DrawPaneTrackBackControlTitle(HDC hdc, CRect rect, int bottom);
    void DrawDlgRecSearch(HDC hdc, CWnd* wnd);
    void DrawDlgResSearch(HDC hdc, CRect rect);
    void DrawDlgRecPlaybackControlBK(HDC hdc, CWnd* wnd);
    void DrawDlgRecSearchInfoBK(HDC hdc, CWnd* wnd);
    void DrawWndRecordInfoBK(HDC hdc, CWnd* wnd);

    uint32_t GetTreeCtrlBK();
    uint32_t GetDlgPaneEventBKRGB();
    uint32_t GetDlgRecSearchRGB();
    uint32_t GetPaneTrackBackSpeedRGB();
    uint32_t GetPaneTrackBackPosRGB();
    uint32_t GetPaneTrackProgressRGB();
    uint32_t GetPaneTrackProgressBKRGB();
    // The same colour as GetDlgRecSearchRGB; only index 138 gives the radio colour.
    uint32_t GetPaneTrackBackRadioRGB();
    uint32_t GetPlaybackSliderCtrlBKColor();
    uint32_t GetPlaybackSliderCtrlThumbColor();
    uint32_t GetPlaybackSliderCtrlChColor();
    uint32_t GetTopTagLogoTextColor();
    uint32_t GetListHeadColorStart();
    uint32_t GetListHeadColorEnd();
    uint32_t GetListHeadColorStartfFocus();
    uint32_t GetListHeadColorEndFocus();
    uint32_t GetListItemBKColorOdd();
    uint32_t GetListItemBKColorEven();
    uint32_t GetListItemBKColorFocus();
    uint32_t GetHeadCtrlTextColor();

private:
    friend class CStaticObject<CUIManager>;
    friend class UIManagerTestPeer;
    CUIManager();
    virtual ~CUIManager();

    uint32_t GetDefaultColor(int index);
    void InitUIArray(std::vector<CString>& names);
    int GetUIColor(const WCHAR* key, int colour);
    void WriteUIColor(const WCHAR* key, int colour, const WCHAR* file);
    // Splits text (at most 1023 characters) at any separator, runs counting
    // as one, into at most capacity values; further parts are ignored.
    void SplitStringToIntEx(CString text, const WCHAR* separators, uint32_t* values, size_t capacity);
    void InitDufaultUIRGB();
    void InitBlueUIRGB();
    FLEET_HIDDEN void ReadSet(bool blue);
    FLEET_HIDDEN uint32_t* Slot(int index);

    uint32_t m_dwRGBTreeCtrlBK;
    uint32_t m_dwRGBTreeCtrlText;
    uint32_t m_dwRGBKESTRODlg;
    uint32_t m_dwRGBDlgTopTag[4];
    uint32_t m_dwRGBNormalText;
    uint32_t m_dwRGBOverText;
    uint32_t m_dwRGBDlgPaneNav;
    uint32_t m_dwRGBDlgPaneDev[2];
    uint32_t m_dwRGBPaneChannelGroup;
    uint32_t m_dwRGBDlgPaneMyMapInfo[3];
    uint32_t m_dwRGBDlgPaneCam[2];
    uint32_t m_dwRGBDlgBottom[3];
    uint32_t m_dwRGBDlgPaneEvent;
    uint32_t m_dwRGBDlgPaneView[4];
    uint32_t m_dwRGBPVFramWnd;
    uint32_t m_dwRGBPVTitleWnd[6];
    uint32_t m_dwRGBPVViewWnd[4];
    uint32_t m_dwRGBPaneTrackBackControl[2];
    uint32_t m_dwRGBPaneTrackBackControlTitle[2];
    uint32_t m_dwRGBPaneTrackBackControlBottom[2];
    uint32_t m_dwRGBPaneTrackBackRadio;
    uint32_t m_dwRGBPaneTrackBackSpeed;
    uint32_t m_dwRGBPaneTrackBackPos;
    uint32_t m_dwRGBPaneTrackBackProgress[2];
    uint32_t m_dwRGBResSearch[4];
    uint32_t m_dwRGBRecSearch;
    uint32_t m_dwRGBRecInfoBK;
    uint32_t m_dwRGBPlaybackBK;
    uint32_t m_dwRGBPlaybackSilderCtrl[3];
    uint32_t m_dwRGBTopTagText;
    CString m_strColorFile;
    uint32_t m_dwListHead[5];
    uint32_t m_dwListItem[4];
    int32_t m_nSizeVideoInterval;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CUIManager);

