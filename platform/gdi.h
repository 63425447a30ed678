// Headless GDI: rectangles, brushes, pens, fonts and device contexts over a
// pixel buffer that tests read back, the host's window as a client size, the
// screen DPI, and a message box that records what it would show. No window
// system: a memory DC is the only surface that holds pixels; the screen DC
// only answers GetDeviceCaps.
//
// Every drawing operation is clipped to the DC's buffer, with 64-bit
// arithmetic, so any coordinates are safe. A null DC paints nothing.
// Objects are deleted with DeleteObject; one that a DC still has selected
// is kept until the DC lets it go (or is deleted), so a DC never draws with
// a freed object. Creating and deleting objects is safe from any thread; a
// DC is used by one thread at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/wintypes.h"

// --- geometry --------------------------------------------------------------
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINT {
    LONG x;
    LONG y;
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}  // NOLINT: MFC converts implicitly
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    void DeflateRect(int x, int y) { DeflateRect(x, y, x, y); }
    void DeflateRect(int l, int t, int r, int b) {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// --- colours ---------------------------------------------------------------
#define RGB(r, g, b) \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | static_cast<DWORD>(static_cast<BYTE>(g)) << 8 | static_cast<DWORD>(static_cast<BYTE>(b)) << 16))
#define GetRValue(c) static_cast<BYTE>((c) & 0xFF)
#define GetGValue(c) static_cast<BYTE>(((c) >> 8) & 0xFF)
#define GetBValue(c) static_cast<BYTE>(((c) >> 16) & 0xFF)
#define CLR_INVALID 0xFFFFFFFFu

// --- objects ---------------------------------------------------------------
#define LF_FACESIZE 32
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW LOGFONT;

// The object kinds. Fields are the platform's; callers use the functions.
struct GdiObject {
    enum Kind { Brush, Pen, Font, Bitmap } kind;
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    int selections = 0;          // DCs that hold it
    bool deletePending = false;  // freed when the last DC lets it go
    bool stock = false;          // never freed
};
struct GdiBrush : GdiObject {
    GdiBrush() : GdiObject(Brush) {}
    COLORREF color = 0;
};
struct GdiPen : GdiObject {
    GdiPen() : GdiObject(Pen) {}
    int style = 0;
    int width = 1;
    COLORREF color = 0;
};
struct GdiFont : GdiObject {
    GdiFont() : GdiObject(Font) {}
    LOGFONTW logFont{};
};
// A bitmap loaded from a file: what an image list records of it (no pixels
// are kept). Never selected into a DC.
struct GdiBitmap : GdiObject {
    GdiBitmap() : GdiObject(Bitmap) {}
    CString file;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
typedef GdiObject* HGDIOBJ;
typedef GdiBrush* HBRUSH;
typedef GdiPen* HPEN;
typedef GdiFont* HFONT;
typedef GdiBitmap* HBITMAP;

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

WINPORT_API HBRUSH CreateSolidBrush(COLORREF color);
WINPORT_API HPEN CreatePen(int style, int width, COLORREF color);
WINPORT_API HFONT CreateFontIndirectW(const LOGFONTW* logFont);
// FALSE for null, for a stock object, and for an object a DC still holds
// (that one is freed once no DC holds it).
WINPORT_API BOOL DeleteObject(HGDIOBJ object);
WINPORT_API int GetObjectW(HGDIOBJ object, int size, void* out);

// Objects made and freed so far, and alive now (stock objects not counted).
struct GdiCounts {
    uint64_t brushesCreated;
    uint64_t pensCreated;
    uint64_t fontsCreated;
    uint64_t objectsFreed;
    int64_t objectsAlive;
    uint64_t bitmapsCreated;
    int64_t bitmapsAlive;
};
WINPORT_API GdiCounts GetGdiCounts();

// Bitmaps from files only: IMAGE_BITMAP with LR_LOADFROMFILE (other flags
// change nothing here), the file checked by CheckBmpHeader (platform/bmp.h);
// null for a missing, short or malformed file, a folder, another type or no
// LR_LOADFROMFILE. cx and cy are ignored: the bitmap keeps the file's size.
#define IMAGE_BITMAP 0u
#define LR_LOADFROMFILE 0x0010u
WINPORT_API HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageW(instance, name, type, cx, cy, flags);
}

// --- device contexts ---------------------------------------------------------
struct GdiDC;
typedef GdiDC* HDC;

// A DC over width x height pixels (COLORREF each, row by row), all fill.
WINPORT_API HDC CreateMemoryDC(int width, int height, COLORREF fill);
WINPORT_API BOOL DeleteDC(HDC hdc);
// The pixel buffer of a memory DC (null for another DC).
WINPORT_API const COLORREF* GetMemoryDCPixels(HDC hdc, int* width, int* height);
// CLR_INVALID outside the buffer.
WINPORT_API COLORREF GetPixel(HDC hdc, int x, int y);

// The previous object of the same kind; null for a null DC or object.
WINPORT_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
WINPORT_API HGDIOBJ GetCurrentObject(HDC hdc, int kind);
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_FONT 6

// Right and bottom edges are not filled.
WINPORT_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-unit frame along the inside of the rectangle.
WINPORT_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);

typedef USHORT COLOR16;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
#define GRADIENT_FILL_RECT_H 0x0u
#define GRADIENT_FILL_RECT_V 0x1u
// Rectangle mode, vertical: the first row in the upper-left vertex's colour,
// the last row in the lower-right one's, rows between interpolated. Other
// modes are refused (FALSE).
WINPORT_API BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh,
                              ULONG meshCount, ULONG mode);

WINPORT_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// From the current position to (x, y), the end point not drawn, in the
// selected pen's colour (one unit wide; PS_NULL draws nothing); the end
// becomes the current position.
WINPORT_API BOOL LineTo(HDC hdc, int x, int y);

#define TRANSPARENT 1
#define OPAQUE 2
WINPORT_API int SetBkMode(HDC hdc, int mode);
WINPORT_API int GetBkMode(HDC hdc);
WINPORT_API COLORREF SetTextColor(HDC hdc, COLORREF color);
WINPORT_API COLORREF GetTextColor(HDC hdc);

#define DT_TOP 0x0u
#define DT_LEFT 0x0u
#define DT_CENTER 0x1u
#define DT_RIGHT 0x2u
#define DT_VCENTER 0x4u
#define DT_BOTTOM 0x8u
#define DT_SINGLELINE 0x20u
#define DT_NOPREFIX 0x800u
#define DT_END_ELLIPSIS 0x8000u
// No glyphs: the call is recorded with the DC's state.
struct DrawTextRecord {
    CString text;
    RECT rect;
    UINT format;
    COLORREF color;
    int bkMode;
    HFONT font;
    LONG fontHeight;
};
// count -1: up to the terminator. Returns the line height (0 for a null DC).
WINPORT_API int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format);
inline int DrawText(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format) {
    return DrawTextW(hdc, text, count, rect, format);
}
WINPORT_API std::vector<DrawTextRecord> GetDrawTextRecords(HDC hdc);

// --- the screen --------------------------------------------------------------
// The screen DC (hwnd null) answers GetDeviceCaps and draws nothing.
WINPORT_API HDC GetDC(HWND hwnd);
WINPORT_API int ReleaseDC(HWND hwnd, HDC hdc);
#define LOGPIXELSX 88
#define LOGPIXELSY 90
WINPORT_API int GetDeviceCaps(HDC hdc, int index);
// The screen's DPI: what the host set (0 clears), else FLEET_SCREEN_DPI from
// the environment (10 to 960), else 96.
WINPORT_API void SetScreenDpi(int dpi);

#define SPI_GETICONTITLELOGFONT 0x001Fu
// The built-in icon-title font; FALSE for anything else.
WINPORT_API BOOL SystemParametersInfoW(UINT action, UINT param, void* out, UINT winIni);

// --- windows -------------------------------------------------------------------
// The host's window as far as painting needs it: a client area at 0,0.
class CWnd {
public:
    CWnd() = default;
    CWnd(int width, int height) : m_width(width), m_height(height) {}
    virtual ~CWnd() = default;
    void SetClientSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    void GetClientRect(LPRECT rect) const {
        if (rect) *rect = RECT{0, 0, m_width, m_height};
    }

private:
    int m_width = 0;
    int m_height = 0;
};

// A font object owned by its holder.
class WINPORT_API CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONTW* logFont);
    BOOL DeleteObject();
    int GetLogFont(LOGFONTW* out) const;
    HFONT GetSafeHandle() const { return m_font; }
    operator HFONT() const { return m_font; }

private:
    HFONT m_font = nullptr;
};

// --- message box ---------------------------------------------------------------
#define MB_OK 0x0u
#define IDOK 1
struct MessageBoxRecord {
    CString text;
    CString caption;
    UINT type;
};
// Records the box and answers IDOK.
WINPORT_API int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
WINPORT_API std::vector<MessageBoxRecord> TakeMessageBoxRecords();
