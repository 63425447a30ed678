/*
 * Keeps brushes, pens, fonts and bitmaps as heap objects and draws into plain pixel vectors. A DC
 * starts with shared stock objects; SelectObject swaps others in, and the selection count on each
 * object decides whether DeleteObject frees it at once or leaves that to the DC that drops it
 * last. FillRect, FrameRect and GradientFill clip to the buffer and then fill runs of pixels,
 * while LineTo plots single ones. DrawTextW and MessageBoxW draw nothing and append records to be
 * read back. Object counts, the DPI override and the message box list are process-wide, guarded by
 * atomics or a lock; a DC's own fields have no lock.
 */
#include "platform/gdi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/bmp.h"
#include "platform/string.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Pixels lie row by row, so (x, y) is at y * width + x, and the vector keeps its size after
// CreateMemoryDC. A screen DC leaves it empty with width and height 0. The brush, pen and font
// each count as one selection on their object unless it is stock.
struct GdiDC {
    bool screen = false;
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    POINT position{0, 0};
    int bkMode = OPAQUE;
    COLORREF textColor = 0;
    std::vector<DrawTextRecord> texts;
};

namespace {

// These are statistics only: no decision in the code hangs on them, so relaxed updates are enough.
// The created and freed totals only grow, while the alive counts go both ways.
std::atomic<uint64_t> g_brushes{0}, g_pens{0}, g_fonts{0}, g_freed{0};
std::atomic<int64_t> g_alive{0};
std::atomic<uint64_t> g_bitmaps{0};
std::atomic<int64_t> g_bitmapsAlive{0};
// Selections change on the DCs' threads while other threads delete: one
// lock keeps a selection count and its pending delete together.
std::mutex g_objectLock;
// 0 means the host has set nothing and GetDeviceCaps looks further.
std::atomic<int> g_hostDpi{0};

// One object per type, built on first use. The stock flag is set before the pointer gets out, so
// Hold, Release and DeleteObject can skip the object without taking the lock, and it never enters
// the counts.
template <class T>
T* Stock() {
    static T* object = [] {
        T* o = new T();
        o->stock = true;
        return o;
    }();
    return object;
}

// Colours the one shared GdiBrush white inside the static initialiser, so no thread can see it
// before the colour is set.
HBRUSH StockBrush() {
    static HBRUSH b = [] {
        HBRUSH s = Stock<GdiBrush>();
        s->color = RGB(255, 255, 255);
        return s;
    }();
    return b;
}
HPEN StockPen() { return Stock<GdiPen>(); }
HFONT StockFont();

// The kind must be read before the delete. Callers get here only once no selection is left and
// have already let go of g_objectLock.
void Free(GdiObject* o) {
    if (o->kind == GdiObject::Bitmap) g_bitmapsAlive.fetch_sub(1, std::memory_order_relaxed);
    delete o;
    g_freed.fetch_add(1, std::memory_order_relaxed);
    g_alive.fetch_sub(1, std::memory_order_relaxed);
}

// Takes one selection of o away; frees it when a delete was waiting.
void Release(GdiObject* o) {
    if (!o || o->stock) return;
    bool free = false;
    {
        // Count and flag are tested under one lock, so either this call sees the pending delete or
        // DeleteObject sees the count already lowered; the object is freed exactly once.
        std::lock_guard<std::mutex> g(g_objectLock);
        if (--o->selections == 0 && o->deletePending) free = true;
    }
    if (free) Free(o);
}

// Pairs with Release: one Hold for each DC slot that takes the object.
void Hold(GdiObject* o) {
    if (!o || o->stock) return;
    std::lock_guard<std::mutex> g(g_objectLock);
    ++o->selections;
}

// Fills n pixels; sixteen bytes a store where the processor has them (the
// plain loop is not vectorised at the optimisation level the layer uses).
void FillPixels(COLORREF* p, size_t n, COLORREF c) {
#if defined(__SSE2__)
    // The unaligned store is needed because a span may start at any pixel of a row. For n = 23 the
    // first loop writes 16 pixels, the second 4 and the last one 3.
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; n >= 16; n -= 16, p += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), v);
    }
    for (; n >= 4; n -= 4, p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    for (; n > 0; --n) *p++ = c;
}

// Drawing calls ask this before they touch the buffer; a screen DC or one with a zero side still
// accepts calls but has nothing to paint.
bool HasPixels(HDC hdc) { return hdc && !hdc->screen && hdc->width > 0 && hdc->height > 0; }

// The part of [a, b) inside [0, limit), as 32-bit bounds; false when empty.
bool Clip(int64_t a, int64_t b, int limit, int* from, int* to) {
    // For example [-3, 5) with limit 4 becomes [0, 4), and [6, 9) is empty. On false the outputs
    // are left unset, so callers must not read them.
    if (a < 0) a = 0;
    if (b > limit) b = limit;
    if (a >= b) return false;
    *from = static_cast<int>(a);
    *to = static_cast<int>(b);
    return true;
}

// Takes 64-bit edges so that callers can add or subtract one from any 32-bit coordinate without
// overflow. Right and bottom are exclusive.
void FillSpan(HDC hdc, int64_t left, int64_t top, int64_t right, int64_t bottom, COLORREF color) {
    int x0, x1, y0, y1;
    if (!Clip(left, right, hdc->width, &x0, &x1) || !Clip(top, bottom, hdc->height, &y0, &y1)) return;
    // With full width the rows touch in memory, so rows y0 to y1 can be filled as one run.
    if (x0 == 0 && x1 == hdc->width) {  // whole rows: one run
        COLORREF* first = hdc->pixels.data() + static_cast<size_t>(y0) * static_cast<size_t>(hdc->width);
        FillPixels(first, static_cast<size_t>(y1 - y0) * static_cast<size_t>(hdc->width), color);
        return;
    }
    for (int y = y0; y < y1; ++y) {
        COLORREF* row = hdc->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(hdc->width);
        FillPixels(row + x0, static_cast<size_t>(x1 - x0), color);
    }
}

void Plot(HDC hdc, int64_t x, int64_t y, COLORREF color) {
    if (x < 0 || y < 0 || x >= hdc->width || y >= hdc->height) return;
    hdc->pixels[static_cast<size_t>(y) * static_cast<size_t>(hdc->width) + static_cast<size_t>(x)] = color;
}

// Rounds n / d to the nearest integer, halves away from zero (d > 0).
int64_t RoundDiv(__int128 n, __int128 d) {
    // Adds half the divisor before the truncating division and mirrors negatives: 7 / 2 gives (7 +
    // 1) / 2 = 4, and -7 / 2 gives -4. The 128-bit operands matter to LineTo, whose product of two
    // 33-bit distances can exceed 64 bits.
    return static_cast<int64_t>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

// Returns 0 for unset, empty or unusable text. The whole string must be a number, so "120x" is
// refused, as is 5 or 2000.
int EnvDpi() {
    const char* e = std::getenv("FLEET_SCREEN_DPI");
    if (!e || !*e) return 0;
    char* end = nullptr;
    const long v = std::strtol(e, &end, 10);
    if (*end || v < 10 || v > 960) return 0;
    return static_cast<int>(v);
}

std::mutex g_boxLock;
std::vector<MessageBoxRecord> g_boxes;

const WCHAR kIconFontFace[] = u"Sans";

}  // namespace

namespace {
// Passing the full structure size makes the query succeed, so its result needs no check. Sharing
// that source keeps the default DC font equal to what SystemParametersInfoW reports.
HFONT StockFont() {
    static HFONT f = [] {
        HFONT s = Stock<GdiFont>();
        SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(LOGFONTW), &s->logFont, 0);
        return s;
    }();
    return f;
}
}  // namespace

// --- objects -----------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
    HBRUSH b = new GdiBrush();
    // Drops the top byte, so 0xFF112233 is stored as 0x112233 and painted pixels compare equal to
    // RGB values.
    b->color = color & 0xFFFFFF;
    g_brushes.fetch_add(1, std::memory_order_relaxed);
    g_alive.fetch_add(1, std::memory_order_relaxed);
    return b;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    HPEN p = new GdiPen();
    p->style = style;
    p->width = width;
    p->color = color & 0xFFFFFF;
    g_pens.fetch_add(1, std::memory_order_relaxed);
    g_alive.fetch_add(1, std::memory_order_relaxed);
    return p;
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (!logFont) return nullptr;
    HFONT f = new GdiFont();
    f->logFont = *logFont;
    // Forces a terminator: a face name that fills all 32 units is cut to 31.
    f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    g_fonts.fetch_add(1, std::memory_order_relaxed);
    g_alive.fetch_add(1, std::memory_order_relaxed);
    return f;
}

// A FALSE for a selected object still registers the delete, and the Release that takes the count
// to 0 completes it. A second call while that is pending changes nothing.
BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->stock) return FALSE;
    {
        std::lock_guard<std::mutex> g(g_objectLock);
        if (object->deletePending) return FALSE;
        if (object->selections > 0) {
            object->deletePending = true;
            return FALSE;
        }
    }
    // Runs after the lock's scope has ended, as the object is no longer selected and needs no
    // further bookkeeping.
    Free(object);
    return TRUE;
}

// Answers for fonts only. A null out asks for the size needed; a buffer smaller than LOGFONTW gets
// 0 and is not written.
int GetObjectW(HGDIOBJ object, int size, void* out) {
    if (!object) return 0;
    if (object->kind == GdiObject::Font) {
        if (!out) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &static_cast<HFONT>(object)->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    return 0;
}

// Each counter is loaded on its own, so totals may disagree while other threads create or free
// objects. At rest, alive equals everything created minus freed.
GdiCounts GetGdiCounts() {
    return GdiCounts{g_brushes.load(), g_pens.load(), g_fonts.load(), g_freed.load(),
                     g_alive.load(),   g_bitmaps.load(), g_bitmapsAlive.load()};
}

namespace {
// The file's head and length, for a regular file only (a folder opens for
// reading here).
bool ReadBmpHead(const std::string& path, uint8_t* head, size_t* have, uint64_t* size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t n = 0;
    if (ok) {
        *size = static_cast<uint64_t>(st.st_size);
        // A file shorter than kBmpHeadBytes is read whole and still succeeds; judging whether that
        // is enough is left to CheckBmpHeader.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(*size, kBmpHeadBytes));
        // A read may deliver less than asked or be interrupted, so it repeats until want is
        // reached. An error or an early end, as when the file shrinks meanwhile, leaves n short
        // and the result false.
        while (n < want) {
            const ssize_t r = read(fd, head + n, want - n);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            n += static_cast<size_t>(r);
        }
        ok = n == want;
    }
    close(fd);
    *have = n;
    return ok;
}
}  // namespace

HANDLE LoadImageW(HINSTANCE, const WCHAR* name, UINT type, int, int, UINT flags) {
    if (!name || !*name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
    const std::u16string wide(name);
    uint8_t head[kBmpHeadBytes];
    size_t have = 0;
    uint64_t size = 0;
    BmpInfo info;
    // Both checks come before the object is made, so a refused file leaves nothing to free or
    // count.
    if (!ReadBmpHead(Utf16ToUtf8(wide), head, &have, &size) || !CheckBmpHeader(head, have, size, &info))
        return nullptr;
    HBITMAP b = new GdiBitmap();
    b->file = CString(name);
    b->width = info.width;
    b->height = info.height;
    b->bitsPerPixel = info.bitsPerPixel;
    g_bitmaps.fetch_add(1, std::memory_order_relaxed);
    g_bitmapsAlive.fetch_add(1, std::memory_order_relaxed);
    g_alive.fetch_add(1, std::memory_order_relaxed);
    return static_cast<HGDIOBJ>(b);
}

// --- device contexts ---------------------------------------------------------

HDC CreateMemoryDC(int width, int height, COLORREF fill) {
    // The product is taken in 64 bits and capped at 2^28 pixels: 16384 x 16384 just passes. A zero
    // side is allowed and gives a DC that keeps state but has no pixels.
    if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > (int64_t(1) << 28)) return nullptr;
    HDC dc = new GdiDC();
    dc->width = width;
    dc->height = height;
    dc->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    dc->brush = StockBrush();
    dc->pen = StockPen();
    dc->font = StockFont();
    return dc;
}

// Gives back the three selections first, which may free objects whose delete was waiting. Screen
// DCs are refused here and go through ReleaseDC.
BOOL DeleteDC(HDC hdc) {
    if (!hdc || hdc->screen) return FALSE;
    Release(hdc->brush);
    Release(hdc->pen);
    Release(hdc->font);
    delete hdc;
    return TRUE;
}

// The pointer goes straight into the DC's buffer: it shows later drawing and is valid until
// DeleteDC.
const COLORREF* GetMemoryDCPixels(HDC hdc, int* width, int* height) {
    if (!hdc || hdc->screen) return nullptr;
    if (width) *width = hdc->width;
    if (height) *height = hdc->height;
    return hdc->pixels.data();
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    if (!HasPixels(hdc) || x < 0 || y < 0 || x >= hdc->width || y >= hdc->height) return CLR_INVALID;
    return hdc->pixels[static_cast<size_t>(y) * static_cast<size_t>(hdc->width) + static_cast<size_t>(x)];
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (!hdc || !object) return nullptr;
    GdiObject** slot = nullptr;
    switch (object->kind) {
        case GdiObject::Brush: slot = reinterpret_cast<GdiObject**>(&hdc->brush); break;
        case GdiObject::Pen: slot = reinterpret_cast<GdiObject**>(&hdc->pen); break;
        case GdiObject::Font: slot = reinterpret_cast<GdiObject**>(&hdc->font); break;
        case GdiObject::Bitmap: return nullptr;  // no bitmap surfaces in this model
    }
    GdiObject* old = *slot;
    // Reselecting the same object must not count twice, since the DC will release it only once.
    if (old == object) return old;
    Hold(object);
    *slot = object;
    // The old object goes back to the caller, who may select it again: it is
    // freed here only when its delete was already waiting.
    Release(old);
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, int kind) {
    if (!hdc) return nullptr;
    switch (kind) {
        case OBJ_PEN: return hdc->pen;
        case OBJ_BRUSH: return hdc->brush;
        case OBJ_FONT: return hdc->font;
        default: return nullptr;
    }
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    if (HasPixels(hdc)) FillSpan(hdc, rect->left, rect->top, rect->right, rect->bottom, brush->color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    const int64_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (l >= r || t >= b) return 1;
    if (HasPixels(hdc)) {
        // Top and bottom rows, then left and right columns. The corners are painted twice in the
        // same colour, and a rectangle one unit wide or high simply overlaps itself.
        FillSpan(hdc, l, t, r, t + 1, brush->color);
        FillSpan(hdc, l, b - 1, r, b, brush->color);
        FillSpan(hdc, l, t, l + 1, b, brush->color);
        FillSpan(hdc, r - 1, t, r, b, brush->color);
    }
    return 1;
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode) {
    if (!hdc || !vertices || !mesh || mode != GRADIENT_FILL_RECT_V) return FALSE;
    const GRADIENT_RECT* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < meshCount; ++m) {
        // Indexes are checked as each rectangle is reached, so those before a bad one have already
        // been painted when this returns FALSE.
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) return FALSE;
        const TRIVERTEX& a = vertices[rects[m].UpperLeft];
        const TRIVERTEX& b = vertices[rects[m].LowerRight];
        const int64_t left = a.x, top = a.y, right = b.x, bottom = b.y;
        if (!HasPixels(hdc) || left >= right || top >= bottom) continue;
        int x0, x1, y0, y1;
        if (!Clip(left, right, hdc->width, &x0, &x1) || !Clip(top, bottom, hdc->height, &y0, &y1)) continue;
        // The distance from first to last row, so the last row gets exactly the second colour. It
        // is 0 for a single row, which then takes the first colour and avoids a division by zero.
        const int64_t span = bottom - top - 1;
        // Interpolates at 16 bits and keeps the high byte. With 5 rows (span 4) from 0 to 0xFF00,
        // row 2 gives 65280 * 2 / 4 = 32640, and shifted by 8 that is 127.
        auto channel = [&](COLOR16 from, COLOR16 to, int64_t t) {
            const int64_t v = span > 0 ? from + (int64_t(to) - from) * t / span : from;
            return static_cast<COLORREF>(v >> 8);
        };
        for (int y = y0; y < y1; ++y) {
            // Counted from the unclipped top, so clipping hides rows without shifting the colours
            // of the rest.
            const int64_t t = y - top;
            const COLORREF c = channel(a.Red, b.Red, t) | channel(a.Green, b.Green, t) << 8 |
                               channel(a.Blue, b.Blue, t) << 16;
            COLORREF* row = hdc->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(hdc->width);
            FillPixels(row + x0, static_cast<size_t>(x1 - x0), c);
        }
    }
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    if (!hdc) return FALSE;
    if (previous) *previous = hdc->position;
    hdc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    if (!hdc) return FALSE;
    const int64_t x0 = hdc->position.x, y0 = hdc->position.y, x1 = x, y1 = y;
    // Moves before the checks for pixels and pen, so a line that paints nothing still advances the
    // position for the next one.
    hdc->position = POINT{x, y};
    if (!HasPixels(hdc) || !hdc->pen || hdc->pen->style == PS_NULL) return TRUE;
    const COLORREF color = hdc->pen->color;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) return TRUE;
    // Step i of n along the major axis lands on the minor coordinate rounded
    // to the nearest; only the steps whose major coordinate is inside the
    // buffer are visited, so a line of any length costs one buffer span.
    const bool xMajor = adx >= ady;
    const int64_t n = xMajor ? adx : ady;
    const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t limit = xMajor ? hdc->width : hdc->height;
    // Steps with major0 + i * majorStep in [0, limit), i in [0, n).
    int64_t iFrom, iTo;
    // Solves for the steps inside the buffer. With limit 10, going up from -5 gives steps 5 to 14,
    // and going down from 12 gives 3 (coordinate 9) to 12 (coordinate 0).
    if (majorStep > 0) {
        iFrom = -major0;
        iTo = limit - major0;
    } else {
        iFrom = major0 - limit + 1;
        iTo = major0 + 1;
    }
    if (iFrom < 0) iFrom = 0;
    // Capping at n leaves out the end point, which is step n itself.
    if (iTo > n) iTo = n;
    for (int64_t i = iFrom; i < iTo; ++i) {
        const int64_t major = major0 + i * majorStep;
        // From (0, 0) to (4, 2), n is 4 and the minor offsets for steps 0 to 3 are 0, 1, 1, 2.
        const int64_t minor = minor0 + RoundDiv(static_cast<__int128>(minorDelta) * i, n);
        if (xMajor)
            Plot(hdc, major, minor, color);
        else
            Plot(hdc, minor, major, color);
    }
    return TRUE;
}

int SetBkMode(HDC hdc, int mode) {
    if (!hdc) return 0;
    const int old = hdc->bkMode;
    hdc->bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc) { return hdc ? hdc->bkMode : 0; }

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    if (!hdc) return CLR_INVALID;
    const COLORREF old = hdc->textColor;
    hdc->textColor = color;
    return old;
}

COLORREF GetTextColor(HDC hdc) { return hdc ? hdc->textColor : CLR_INVALID; }

int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format) {
    if (!hdc || !text || !rect) return 0;
    size_t n = 0;
    if (count < 0)
        while (text[n]) ++n;
    else
        n = static_cast<size_t>(count);
    // Copies the text, rectangle and colours as they are now. The font is kept as a bare pointer
    // without a selection, so the record does not keep it alive; the copied height stays readable.
    DrawTextRecord r{CString(text, static_cast<int>(n)), *rect, format, hdc->textColor, hdc->bkMode, hdc->font,
                     hdc->font ? hdc->font->logFont.lfHeight : 0};
    hdc->texts.push_back(r);
    // A negative lfHeight is turned positive, so the stock font's -12 returns 12. A height of 0
    // returns 1, as 0 is the answer for failure.
    const LONG h = r.fontHeight < 0 ? -r.fontHeight : r.fontHeight;
    return h ? h : 1;
}

std::vector<DrawTextRecord> GetDrawTextRecords(HDC hdc) { return hdc ? hdc->texts : std::vector<DrawTextRecord>(); }

// --- the screen --------------------------------------------------------------

HDC GetDC(HWND hwnd) {
    if (hwnd) return nullptr;
    HDC dc = new GdiDC();
    dc->screen = true;
    dc->brush = StockBrush();
    dc->pen = StockPen();
    dc->font = StockFont();
    return dc;
}

int ReleaseDC(HWND, HDC hdc) {
    if (!hdc || !hdc->screen) return 0;
    Release(hdc->brush);
    Release(hdc->pen);
    Release(hdc->font);
    delete hdc;
    return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!hdc || (index != LOGPIXELSX && index != LOGPIXELSY)) return 0;
    // The environment is read on each call, so a change there shows at once unless the host value
    // overrides it.
    const int host = g_hostDpi.load();
    if (host > 0) return host;
    const int env = EnvDpi();
    return env ? env : 96;
}

void SetScreenDpi(int dpi) { g_hostDpi.store(dpi > 0 ? dpi : 0); }

BOOL SystemParametersInfoW(UINT action, UINT param, void* out, UINT) {
    // Here param is the size of out in bytes, and a buffer too small is refused before anything is
    // written.
    if (action != SPI_GETICONTITLELOGFONT || !out || param < sizeof(LOGFONTW)) return FALSE;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    std::memcpy(lf.lfFaceName, kIconFontFace, sizeof kIconFontFace);
    std::memcpy(out, &lf, sizeof lf);
    return TRUE;
}

// --- CFont ---------------------------------------------------------------------

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* logFont) {
    // Holds one font at a time: DeleteObject must come before a second create, or the call returns
    // FALSE and keeps the first.
    if (m_font || !logFont) return FALSE;
    m_font = CreateFontIndirectW(logFont);
    return m_font ? TRUE : FALSE;
}

// TRUE means the holder has given up its font, even if a DC keeps that alive for now. Clearing
// m_font first makes a repeated call, or the destructor after it, do nothing.
BOOL CFont::DeleteObject() {
    if (!m_font) return FALSE;
    HFONT f = m_font;
    m_font = nullptr;
    // A DC that still holds the font keeps it until it lets it go.
    ::DeleteObject(f);
    return TRUE;
}

int CFont::GetLogFont(LOGFONTW* out) const {
    if (!m_font || !out) return 0;
    *out = m_font->logFont;
    return sizeof(LOGFONTW);
}

// --- message box -----------------------------------------------------------------

int MessageBoxW(HWND, const WCHAR* text, const WCHAR* caption, UINT type) {
    std::lock_guard<std::mutex> g(g_boxLock);
    g_boxes.push_back(MessageBoxRecord{CString(text), CString(caption), type});
    return IDOK;
}

std::vector<MessageBoxRecord> TakeMessageBoxRecords() {
    std::lock_guard<std::mutex> g(g_boxLock);
    std::vector<MessageBoxRecord> out;
    // Swapping empties the shared list under the lock, so each record is handed out once.
    out.swap(g_boxes);
    return out;
}
