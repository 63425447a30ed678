// The headless GDI: fills, frames, gradients and lines on a memory DC,
// clipped to its buffer whatever the coordinates, against plain per-pixel
// references; objects a DC still holds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/ui.h"

namespace {

constexpr int kW = 64, kH = 48;
// A COLORREF keeps red in the lowest byte, so this is red EF, green CD, blue AB. Three different
// bytes make swapped channels visible.
constexpr COLORREF kBackground = 0x00ABCDEF;

// Holds one memory DC for a scope, so a test that stops at a failed ASSERT still deletes it.
struct Dc {
    Dc(int w = kW, int h = kH) : hdc(CreateMemoryDC(w, h, kBackground)) {}
    ~Dc() { DeleteDC(hdc); }
    // Returns a copy, row by row from the top, with the size taken from the DC itself. Later
    // drawing does not change a result already taken.
    std::vector<COLORREF> Pixels() const {
        int w = 0, h = 0;
        const COLORREF* p = GetMemoryDCPixels(hdc, &w, &h);
        return std::vector<COLORREF>(p, p + static_cast<size_t>(w) * h);
    }
    HDC hdc;
};

// Half-open test: a is in, b is out, and nothing is inside when b <= a, which is how an inverted
// rectangle comes to paint nothing. The 64-bit parameters take the full 32-bit coordinate range.
bool Inside(int64_t v, int64_t a, int64_t b) { return v >= a && v < b; }

TEST(Gdi, FillAndFrameKeepToTheirEdges) {
    Dc dc;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 3, 6, 8};
    ASSERT_TRUE(FillRect(dc.hdc, &r, red));
    EXPECT_EQ(GetPixel(dc.hdc, 2, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc.hdc, 5, 7), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc.hdc, 6, 7), kBackground) << "right edge exclusive";
    EXPECT_EQ(GetPixel(dc.hdc, 5, 8), kBackground) << "bottom edge exclusive";
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT f{10, 10, 15, 14};
    FrameRect(dc.hdc, &f, blue);
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 15; ++x) {
            // The frame is one pixel wide and lies inside the rectangle. With exclusive edges 15
            // and 14, its last column is 14 and its last row 13.
            const bool edge = x == 10 || x == 14 || y == 10 || y == 13;
            EXPECT_EQ(GetPixel(dc.hdc, x, y), edge ? RGB(0, 0, 255) : kBackground) << x << "," << y;
        }
    EXPECT_EQ(GetPixel(dc.hdc, 15, 10), kBackground);
    EXPECT_EQ(GetPixel(dc.hdc, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc.hdc, kW, 0), CLR_INVALID);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Gdi, StateSettersReturnTheOldValue) {
    Dc dc;
    EXPECT_EQ(SetBkMode(dc.hdc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc.hdc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetTextColor(dc.hdc, RGB(1, 2, 3)), 0u);
    EXPECT_EQ(SetTextColor(dc.hdc, 0), RGB(1, 2, 3));
    RECT r{1, 2, 30, 20};
    LOGFONTW lf{};
    lf.lfHeight = -11;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc.hdc, font);
    SetTextColor(dc.hdc, RGB(9, 8, 7));
    SetBkMode(dc.hdc, TRANSPARENT);
    // The count of 5 cuts "hello world" to "hello". Nothing is rasterised: the call leaves a
    // record with the colour, mode and font selected at that moment, so these must be set
    // beforehand.
    DrawText(dc.hdc, u"hello world", 5, &r, DT_SINGLELINE | DT_CENTER);
    const auto texts = GetDrawTextRecords(dc.hdc);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.Str(), u"hello");
    EXPECT_EQ(texts[0].rect.right, 30);
    EXPECT_EQ(texts[0].format, DT_SINGLELINE | DT_CENTER);
    EXPECT_EQ(texts[0].color, RGB(9, 8, 7));
    EXPECT_EQ(texts[0].bkMode, TRANSPARENT);
    EXPECT_EQ(texts[0].font, font);
    EXPECT_EQ(texts[0].fontHeight, -11);
    EXPECT_EQ(dc.Pixels(), std::vector<COLORREF>(kW * kH, kBackground)) << "no glyphs";
    // The font has to leave the DC first, or DeleteObject would return false as it does for a
    // selected pen in the next test.
    SelectObject(dc.hdc, old);
    EXPECT_TRUE(DeleteObject(font));
}

TEST(Gdi, AnObjectADcHoldsIsFreedOnlyWhenLetGo) {
    Dc dc;
    // GetGdiCounts takes no DC, so its counts may include objects from elsewhere. The checks
    // therefore compare with this baseline and not with fixed numbers.
    const GdiCounts before = GetGdiCounts();
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(dc.hdc, pen);
    // The refused delete is remembered: selecting the old pen back below frees this one without a
    // second DeleteObject call.
    EXPECT_FALSE(DeleteObject(pen)) << "still selected";
    EXPECT_EQ(GetGdiCounts().objectsFreed, before.objectsFreed);
    // The DC still draws with it.
    MoveToEx(dc.hdc, 0, 0, nullptr);
    // The end point is not drawn, so the line covers x = 0 to 2, and pixel 2 is the last one set.
    LineTo(dc.hdc, 3, 0);
    EXPECT_EQ(GetPixel(dc.hdc, 2, 0), RGB(0, 255, 0));
    SelectObject(dc.hdc, old);
    EXPECT_EQ(GetGdiCounts().objectsFreed, before.objectsFreed + 1);
    EXPECT_EQ(GetGdiCounts().objectsAlive, before.objectsAlive);
    // Freed with the DC as well.
    HBRUSH b = CreateSolidBrush(1);
    {
        Dc other;
        SelectObject(other.hdc, b);
        // Still selected here, so the brush lives until the destructor of other deletes its DC at
        // the end of the block.
        DeleteObject(b);
    }
    EXPECT_EQ(GetGdiCounts().objectsAlive, before.objectsAlive);
    EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(Gdi, ScreenDpiAndTheIconTitleFont) {
    HDC screen = GetDC(nullptr);
    SetScreenDpi(144);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 144);
    // Zero drops the value set above and lets the environment variable decide. The variable is
    // looked up on each query, and text that is no number gives 96, as does an unset variable.
    SetScreenDpi(0);
    setenv("FLEET_SCREEN_DPI", "120", 1);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 120);
    setenv("FLEET_SCREEN_DPI", "junk", 1);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    unsetenv("FLEET_SCREEN_DPI");
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    RECT r{0, 0, 5, 5};
    HBRUSH b = CreateSolidBrush(0);
    EXPECT_TRUE(FillRect(screen, &r, b) != 0) << "draws nothing, fails nothing";
    DeleteObject(b);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
    EXPECT_NE(lf.lfFaceName[0], 0);
    // Four bytes cannot hold a LOGFONTW, so the size argument is checked and the call fails.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, 4, &lf, 0));
    // Returns at once without waiting for a user and leaves a record, which TakeMessageBoxRecords
    // hands over.
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"cap", MB_OK), IDOK);
    const auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.Str(), u"text");
}

TEST(Gdi, GradientRowsRunFromTopToBottomColour) {
    Dc dc;
    // Vertex colours have 16 bits per channel, and the pixel shows the high byte: 0x1000 becomes
    // 0x10.
    TRIVERTEX v[2] = {{0, 0, 0x1000, 0x8000, 0xFF00, 0}, {10, 5, 0x5000, 0x0000, 0x0000, 0}};
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(dc.hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(GetPixel(dc.hdc, 0, 0), RGB(0x10, 0x80, 0xFF));
    EXPECT_EQ(GetPixel(dc.hdc, 9, 4), RGB(0x50, 0, 0));
    // Row 2 of rows 0 to 4 is halfway. Red goes from 0x1000 to 0x5000 and gives 0x3000, green
    // 0x4000, and blue falls from 0xFF00 to 0x7F80, whose high byte is 0x7F.
    EXPECT_EQ(GetPixel(dc.hdc, 4, 2), RGB(0x30, 0x40, 0x7F));
    EXPECT_EQ(GetPixel(dc.hdc, 10, 0), kBackground);
    EXPECT_EQ(GetPixel(dc.hdc, 0, 5), kBackground);
    EXPECT_FALSE(GradientFill(dc.hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    // Index 2 lies past the two vertices passed, so the call must refuse it instead of reading
    // there.
    GRADIENT_RECT bad{0, 2};
    EXPECT_FALSE(GradientFill(dc.hdc, v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
    EXPECT_FALSE(GradientFill(nullptr, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
}

// Random shapes partly or wholly outside, with small, negative and huge
// coordinates: the buffer matches a per-pixel reference and nothing is
// written outside it (the sanitized build checks the latter).
TEST(Gdi, ClippingAgainstPerPixelReferences) {
    // The fixed seed repeats the same shapes on each run with the same standard library, so a
    // failing round can be replayed.
    std::mt19937 rng(20261227);
    auto coord = [&](bool huge) -> int64_t {
        if (huge) {
            std::uniform_int_distribution<int64_t> d(INT32_MIN, INT32_MAX);
            return d(rng);
        }
        // Reaches beyond the 64 by 48 buffer on both sides, so shapes fall inside, across and
        // outside its edges.
        std::uniform_int_distribution<int64_t> d(-80, 140);
        return d(rng);
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // One round in four is huge, while the shape changes every round modulo 3. As 3 and 4
        // share no factor, each shape meets both kinds of coordinates within twelve rounds.
        const bool huge = round % 4 == 3;
        Dc dc;
        std::vector<COLORREF> want = dc.Pixels();
        const int64_t a = coord(huge), b = coord(huge), c = coord(huge), d = coord(huge);
        const COLORREF col = RGB(round & 0xFF, 7, 9);
        switch (round % 3) {
            case 0: {  // fill
                HBRUSH br = CreateSolidBrush(col);
                RECT r{LONG(a), LONG(b), LONG(c), LONG(d)};
                FillRect(dc.hdc, &r, br);
                DeleteObject(br);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        if (Inside(x, a, c) && Inside(y, b, d)) want[y * kW + x] = col;
                break;
            }
            case 1: {  // gradient
                TRIVERTEX v[2] = {{LONG(a), LONG(b), 0x0000, 0xFF00, 0x1200, 0}, {LONG(c), LONG(d), 0xFF00, 0x0000, 0x3400, 0}};
                GRADIENT_RECT g{0, 1};
                GradientFill(dc.hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        if (!Inside(x, a, c) || !Inside(y, b, d)) continue;
                        // The divisor is the height minus one, so the last row reaches t = 1 and
                        // shows the second colour exactly. A single row takes t = 0, which avoids
                        // dividing by zero. The 64-bit d - b cannot overflow for 32-bit edges.
                        const long double t = d - b > 1 ? static_cast<long double>(y - b) / (d - b - 1) : 0;
                        auto ch = [&](int from, int to) {
                            // Truncates the change towards zero before adding it, then drops the
                            // low byte. Rounding differently would shift some rows by one step.
                            return static_cast<COLORREF>(static_cast<int64_t>(from + std::trunc((to - from) * t)) >> 8);
                        };
                        want[y * kW + x] = ch(0, 0xFF00) | ch(0xFF00, 0) << 8 | ch(0x1200, 0x3400) << 16;
                    }
                break;
            }
            case 2: {  // line; huge ones horizontal or vertical
                int64_t x0 = a, y0 = b, x1 = c, y1 = d;
                if (huge) {
                    if (round % 2) {
                        y0 = y1 = 20;
                    } else {
                        x0 = x1 = 30;
                    }
                }
                HPEN pen = CreatePen(PS_SOLID, 1, col);
                HGDIOBJ old = SelectObject(dc.hdc, pen);
                MoveToEx(dc.hdc, int(x0), int(y0), nullptr);
                LineTo(dc.hdc, int(x1), int(y1));
                SelectObject(dc.hdc, old);
                DeleteObject(pen);
                if (huge) {
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            // The start pixel is drawn and the end pixel is not, in either
                            // direction: from 5 to 8 covers 5, 6, 7, and from 8 to 5 covers 8, 7,
                            // 6. Equal ends draw nothing.
                            const bool on = y0 == y1 ? y == y0 && (x0 <= x1 ? Inside(x, x0, x1) : x <= x0 && x > x1)
                                                     : x == x0 && (y0 <= y1 ? Inside(y, y0, y1) : y <= y0 && y > y1);
                            if (on) want[y * kW + x] = col;
                        }
                } else {
                    const int64_t dx = x1 - x0, dy = y1 - y0;
                    // The number of steps is the longer axis, and stopping before n leaves out the
                    // end point. For dx = 4, dy = 2 the offsets are (0,0), (1,1), (2,1), (3,2), as
                    // llround takes halves away from zero. With n = 0 the loop does not run, so
                    // nothing is divided by zero.
                    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
                    for (int64_t i = 0; i < n; ++i) {
                        const int64_t x = x0 + std::llround(static_cast<double>(dx) * i / n);
                        const int64_t y = y0 + std::llround(static_cast<double>(dy) * i / n);
                        if (Inside(x, 0, kW) && Inside(y, 0, kH)) want[y * kW + x] = col;
                    }
                }
                break;
            }
        }
        // Stops at the first differing round and prints its four coordinates.
        ASSERT_EQ(dc.Pixels(), want) << a << " " << b << " " << c << " " << d;
    }
}

TEST(Gdi, ANullDcPaintsNothingAndFailsQuietly) {
    HBRUSH b = CreateSolidBrush(0);
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(FillRect(nullptr, &r, b), 0);
    EXPECT_EQ(FrameRect(nullptr, &r, b), 0);
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
    EXPECT_EQ(SelectObject(nullptr, b), nullptr);
    EXPECT_EQ(DrawText(nullptr, u"x", -1, &r, 0), 0);
    EXPECT_EQ(CreateMemoryDC(-1, 5, 0), nullptr);
    // 2^20 by 2^20 is 2^40 pixels, a product that does not fit in 32 bits. Creation must fail with
    // null.
    EXPECT_EQ(CreateMemoryDC(1 << 20, 1 << 20, 0), nullptr);
    DeleteObject(b);
}

}  // namespace
