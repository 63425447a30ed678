/*
 * Paints solid areas, frames, gradients and lines on a device context and keeps the shared font in
 * step with the screen DPI. Fills and frames take their brushes from one cache that grows by one
 * brush per new colour, while each line makes and deletes its own pen. ReadScreenDpiAtLoad stores
 * the DPI and raises a flag above 96; the first ScaleByDpi call after that takes the flag and
 * rebuilds the font at the scaled height.
 */
#include "Client/brenlow/ui/UIPaint.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "base/MutexLock.h"

namespace {

std::atomic<int> g_screenDpi{96};
std::atomic<bool> g_rebuildFont{false};
std::atomic<int> g_brushCaches{0};
const WCHAR kFace[] = u"Tahoma";

class BrushCache {
public:
    BrushCache() { g_brushCaches.fetch_add(1); }
    ~BrushCache() {
        for (auto& kv : m_brushes) DeleteObject(kv.second);
    }
    HBRUSH Get(COLORREF colour) {
        // The high byte is dropped, so 0xFF102030 and 0x00102030 share one brush.
        const COLORREF key = colour & 0xFFFFFF;
        // Held across both the search and the creation; otherwise two threads could each create a
        // brush for one colour, and the one emplace rejects would leak.
        CAutoLock lock(&m_lock);
        auto it = m_brushes.find(key);
        if (it != m_brushes.end()) return it->second;
        HBRUSH b = CreateSolidBrush(key);
        m_brushes.emplace(key, b);
        return b;
    }

private:
    CMutexLock m_lock;
    std::unordered_map<COLORREF, HBRUSH> m_brushes;
};

// Made on the first request (once, also when first requests race) and freed
// with its brushes when the library unloads.
BrushCache& Brushes() {
    static BrushCache cache;
    return cache;
}

// GradientFill takes 16-bit channels with the value in the high byte: 0xFF becomes 0xFF00.
COLOR16 Channel16(BYTE c) { return static_cast<COLOR16>(c << 8); }

}  // namespace

void ReadScreenDpiAtLoad() {
    HDC screen = GetDC(nullptr);
    g_screenDpi.store(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    g_rebuildFont.store(g_screenDpi.load() > 96);
}

void TestReloadScreenDpi() {
    ReadScreenDpiAtLoad();
    g_GlobalFont.Rebuild(0);
}

int BrushCacheInstances() { return g_brushCaches.load(); }

int GetScreenDPI() { return g_screenDpi.load(); }

int ScaleByDpi(int v) {
    // The flag must be cleared before Rebuild runs, because Rebuild(1) calls ScaleByDpi itself and
    // would otherwise recurse without end.
    if (g_rebuildFont.exchange(false)) g_GlobalFont.Rebuild(1);
    const int dpi = g_screenDpi.load();
    if (dpi <= 96) return v;
    // The product is formed in 64 bits so that it cannot overflow. Truncation goes towards zero:
    // -11 at 120 DPI gives -13.
    return static_cast<int>(static_cast<int64_t>(v) * dpi / 96);
}

HBRUSH GetColorBrush(COLORREF colour) { return Brushes().Get(colour); }

void FillRectColor(HDC hdc, const CRect& rect, COLORREF colour) {
    if (!hdc || rect.IsRectEmpty()) return;
    FillRect(hdc, &rect, GetColorBrush(colour));
}

void FillWndColor(HDC hdc, CWnd* wnd, COLORREF colour) {
    if (!hdc || !wnd) return;
    CRect rect;
    wnd->GetClientRect(&rect);
    FillRectColor(hdc, rect, colour);
}

void FrameWndColor(HDC hdc, CWnd* wnd, COLORREF colour) {
    if (!hdc || !wnd) return;
    CRect rect;
    wnd->GetClientRect(&rect);
    if (rect.IsRectEmpty()) return;
    FrameRect(hdc, &rect, GetColorBrush(colour));
}

void DrawGradient(HDC hdc, const CRect& rect, COLORREF top, COLORREF bottom) {
    if (!hdc || rect.IsRectEmpty()) return;
    TRIVERTEX v[2] = {
        {rect.left, rect.top, Channel16(GetRValue(top)), Channel16(GetGValue(top)), Channel16(GetBValue(top)), 0},
        {rect.right, rect.bottom, Channel16(GetRValue(bottom)), Channel16(GetGValue(bottom)),
         Channel16(GetBValue(bottom)), 0},
    };
    GRADIENT_RECT r = {0, 1};
    GradientFill(hdc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
}

void DrawLineColor(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour, int penStyle) {
    if (!hdc) return;
    HPEN pen = CreatePen(penStyle, 1, colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    // A pen cannot be deleted properly while it is selected, so the old one goes back first.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

CGlobalFont::CGlobalFont() { Rebuild(0); }
CGlobalFont::~CGlobalFont() = default;

void CGlobalFont::Rebuild(int scaled) {
    m_font.DeleteObject();
    LOGFONTW lf{};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
    lf.lfCharSet = 0;
    // Clears the whole icon-title face name so that no tail of a longer one remains behind the
    // copied name.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, kFace, sizeof kFace);
    lf.lfHeight = scaled ? ScaleByDpi(-11) : -11;
    m_font.CreateFontIndirect(&lf);
}
