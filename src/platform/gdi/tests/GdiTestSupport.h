// Small bitmaps and contexts for the drawing tests.
#pragma once

#include <vector>

#include "DC.h"

// An 8-bit bottom-up DIB section with a grey table (entry i = i, i, i), selected into a memory context.
struct IndexedCanvas {
  CDC dc;
  CBitmap bm;
  BYTE* bits = nullptr;
  int w, h, stride;
  CBitmap* old = nullptr;
  IndexedCanvas(int width, int height) : w(width), h(height), stride((width + 3) & ~3) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biWidth = width;
    bmi->bmiHeader.biHeight = height;
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = 8;
    for (int i = 0; i < 256; ++i) bmi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    void* p = nullptr;
    bm.Attach(::CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &p, nullptr, 0));
    bits = static_cast<BYTE*>(p);
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bm);
  }
  ~IndexedCanvas() { dc.SelectObject(old); }
  // index at (x, y) counted from the top
  BYTE At(int x, int y) const { return bits[(h - 1 - y) * stride + x]; }
};

// A 32-bit bitmap filled white, selected into a memory context.
struct RgbCanvas {
  CDC dc;
  CBitmap bm;
  CBitmap* old = nullptr;
  RgbCanvas(int w, int h) {
    CDC screen;
    screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
    bm.CreateCompatibleBitmap(&screen, w, h);
    dc.CreateCompatibleDC(&screen);
    old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  ~RgbCanvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};
