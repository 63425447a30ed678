// What the drawing operations of CUIManager stand on: the cached solid
// brushes, a few painting primitives, the screen DPI read at load with its
// scaling, and the shared text font.
//
// The brush cache may be asked from any thread; the primitives, the font and
// the DPI are used on the host's user-interface thread. A null DC, a null
// window or an empty rectangle paints nothing.
#pragma once
#include <cstddef>

#include "Client/brenlow/brenlow_api.h"
#include "platform/ui.h"

// The cached solid brush of a colour's low 24 bits. The cache owns it until
// the library unloads; callers never delete it.
BRENLOW_API HBRUSH GetColorBrush(COLORREF colour);
BRENLOW_API void FillRectColor(HDC hdc, const CRect& rect, COLORREF colour);
// Over the window's client rectangle.
BRENLOW_API void FillWndColor(HDC hdc, CWnd* wnd, COLORREF colour);
BRENLOW_API void FrameWndColor(HDC hdc, CWnd* wnd, COLORREF colour);
// A vertical two-vertex gradient from top to bottom colour.
BRENLOW_API void DrawGradient(HDC hdc, const CRect& rect, COLORREF top, COLORREF bottom);
// A line of width 1 from (x0, y0) to (x1, y1), the end point excluded, with
// a pen of its own that is deleted after.
BRENLOW_API void DrawLineColor(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour, int penStyle = PS_SOLID);
// v scaled by the screen DPI above 96 (v x DPI / 96, truncated); the first
// call after load on such a screen rebuilds the shared font once, scaled.
BRENLOW_API int ScaleByDpi(int v);
// The screen DPI read at load.
BRENLOW_API int GetScreenDPI();

// The shared text font: the icon-title font with charset 0, face "Tahoma",
// height -11 (or the scaled -11 once rebuilt).
class BRENLOW_API CGlobalFont {
public:
    CGlobalFont();
    virtual ~CGlobalFont();
    CGlobalFont(const CGlobalFont&) = delete;
    CGlobalFont& operator=(const CGlobalFont&) = delete;

    CFont* GetFont() { return &m_font; }
    // A DC that still has the old font selected keeps it until it selects
    // another: the platform frees a selected font only once it is let go.
    void Rebuild(int scaled);

private:
    CFont m_font;
};

BRENLOW_API extern CGlobalFont g_GlobalFont;

// Tests only: the DPI read again from the platform, the rebuild flag set as
// at load; and how many brush caches were made in this process.
FLEET_HIDDEN void TestReloadScreenDpi();
FLEET_HIDDEN int BrushCacheInstances();
// Read at load, before the singletons (Singletons.cpp calls it first).
void ReadScreenDpiAtLoad();
