// Icons and cursors: a mask ANDed onto the background, then the colour bitmap XORed over it.
#include <QImage>
#include <cstring>

#include "DC.h"
#include "DCInternal.h"
#include "GdiQt.h"

using namespace gdi;

namespace {

std::shared_ptr<BitmapData> CopyBitmap(HBITMAP h) {
  auto b = Get<BitmapData>(h, Kind::Bitmap);
  if (!b) return nullptr;
  auto c = NewBitmap_(b->w, b->h, b->bpp, b->dib, b->bottomUp);
  if (!c) return nullptr;
  c->colours = b->colours;
  std::memcpy(c->masks, b->masks, sizeof c->masks);
  Surface s(b.get()), d(c.get());
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) d.Put(x, y, s.Get(x, y));
  return c;
}

}  // namespace

HICON CreateIconIndirect(ICONINFO* ii) {
  if (!ii || !ii->hbmMask) return nullptr;
  auto icon = std::make_shared<IconData>();
  icon->bIcon = ii->fIcon;
  icon->xHot = ii->xHotspot;
  icon->yHot = ii->yHotspot;
  icon->mask = CopyBitmap(ii->hbmMask);
  if (!icon->mask) return nullptr;
  if (ii->hbmColor) {
    icon->colour = CopyBitmap(ii->hbmColor);
    if (!icon->colour) return nullptr;
  }
  return reinterpret_cast<HICON>(Insert(icon));
}

BOOL DestroyIcon(HICON h) {
  if (!Get<IconData>(h, Kind::Icon)) return FALSE;
  return Remove(h) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

BOOL GetIconInfo(HICON h, ICONINFO* ii) {
  auto icon = Get<IconData>(h, Kind::Icon);
  if (!icon || !ii) return FALSE;
  ii->fIcon = icon->bIcon;
  ii->xHotspot = icon->xHot;
  ii->yHotspot = icon->yHot;
  // the caller owns copies, as Win32 gives them
  auto m = std::make_shared<BitmapData>(*icon->mask);
  m->own = icon->mask->own;
  m->bits = m->own.data();
  ii->hbmMask = reinterpret_cast<HBITMAP>(Insert(m));
  ii->hbmColor = nullptr;
  if (icon->colour) {
    auto c = std::make_shared<BitmapData>(*icon->colour);
    c->own = icon->colour->own;
    c->bits = c->own.data();
    ii->hbmColor = reinterpret_cast<HBITMAP>(Insert(c));
  }
  return TRUE;
}

HICON CopyIcon(HICON h) {
  ICONINFO ii;
  if (!GetIconInfo(h, &ii)) return nullptr;
  HICON c = CreateIconIndirect(&ii);
  ::DeleteObject(ii.hbmMask);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  return c;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH hbr, UINT flags) {
  auto icon = Get<IconData>(h, Kind::Icon);
  CDC* dc = CDC::FromHandle(hdc);
  if (!icon || !dc) return FALSE;
  int w = icon->mask->w, ht = icon->colour ? icon->colour->h : icon->mask->h / 2;
  if (cx == 0 || (flags & DI_DEFAULTSIZE)) cx = w;
  if (cy == 0 || (flags & DI_DEFAULTSIZE)) cy = ht;
  if (hbr) {
    CRect r(x, y, x + cx, y + cy);
    dc->FillRect(&r, CBrush::FromHandle(hbr));
  }
  // temporary contexts over the icon's own bitmaps
  auto blit = [&](const std::shared_ptr<BitmapData>& b, int srcY, DWORD rop) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    auto m = GetDC_(mem);
    HGDIOBJ hb = Insert(b);
    m->st.bitmap = Sel{hb, b};
    COLORREF text = dc->SetTextColor(RGB(0, 0, 0)), bk = dc->SetBkColor(RGB(255, 255, 255));
    dc->StretchBlt(x, y, cx, cy, CDC::FromHandle(mem), 0, srcY, w, ht, rop);
    dc->SetTextColor(text);
    dc->SetBkColor(bk);
    ::DeleteDC(mem);
    Remove(hb);
  };
  if (flags & DI_MASK) blit(icon->mask, 0, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  if (flags & DI_IMAGE) {
    if (icon->colour) blit(icon->colour, 0, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    else blit(icon->mask, ht, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);  // monochrome: the mask's lower half
  }
  return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

HICON QGdiIconFromImage(const QImage& image, BOOL bIcon, int xHot, int yHot) {
  if (image.isNull()) return nullptr;
  QImage src = image.convertToFormat(QImage::Format_ARGB32);
  int w = src.width(), h = src.height();
  HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP colour = ::CreateBitmap(w, h, 1, 32, nullptr);
  auto m = Get<BitmapData>(mask, Kind::Bitmap);
  auto c = Get<BitmapData>(colour, Kind::Bitmap);
  if (!m || !c) return nullptr;
  Surface ms(m.get()), cs(c.get());
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      bool clear = qAlpha(row[x]) < 128;
      ms.Put(x, y, clear ? 1 : 0);
      cs.Put(x, y, clear ? 0 : (row[x] & 0xFFFFFF));
    }
  }
  ICONINFO ii{bIcon, static_cast<DWORD>(xHot), static_cast<DWORD>(yHot), mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  ::DeleteObject(mask);
  ::DeleteObject(colour);
  return icon;
}
