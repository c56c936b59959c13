/*
 * Keeps equal-sized pictures as separate ARGB images, cut from bitmap strips. Transparency is
 * settled when a picture is added, by setting pixels to alpha 0, so drawing needs no mask colour.
 * Create must come first: until then there is no data, and adding, changing and drawing fail. Both
 * drawing methods end in DrawImage, which goes through a temporary icon.
 */
#include "ImageList.h"

#include <QImage>
#include <QPainter>

#include "DC.h"
#include "GdiQt.h"

struct QImageListData {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<QImage> images;  // ARGB32; transparent pixels have alpha 0
};

namespace {

// The conversion guarantees 32-bit pixels with alpha, which Add relies on when it writes whole
// scan lines as QRgb.
QImage Tile(const QImage& strip, int i, int cx, int cy) {
  return strip.copy(i * cx, 0, cx, cy).convertToFormat(QImage::Format_ARGB32);
}

QRgb RgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (cx <= 0 || cy <= 0) return FALSE;
  // Replaces an earlier list, so its images are lost; a bad size returns before that and leaves
  // them in place.
  m_pData = std::make_unique<QImageListData>();
  m_pData->cx = cx;
  m_pData->cy = cy;
  m_pData->flags = nFlags;
  return TRUE;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  CBitmap bmp;
  if (!bmp.LoadBitmap(nBitmapID)) return FALSE;
  BITMAP bm{};
  bmp.GetBitmap(&bm);
  // The strip's height becomes the image height. Without a mask colour ILC_MASK stays off, and Add
  // then keeps the pixels as they are.
  if (!Create(cx, bm.bmHeight, ILC_COLOR24 | (crMask != CLR_NONE ? ILC_MASK : 0), 0, nGrow)) return FALSE;
  return Add(&bmp, crMask) >= 0;
}

BOOL CImageList::DeleteImageList() {
  const BOOL had = m_pData != nullptr;
  m_pData.reset();
  return had;
}

int CImageList::GetImageCount() const { return m_pData ? static_cast<int>(m_pData->images.size()) : 0; }

BOOL CImageList::GetImageSize(CSize& size) const {
  if (!m_pData) return FALSE;
  size = CSize(m_pData->cx, m_pData->cy);
  return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!m_pData || !pbmImage) return -1;
  QImage strip = QGdiImageFromBitmap(static_cast<HBITMAP>(*pbmImage));
  if (strip.isNull()) return -1;
  // Whole images only: a strip 100 wide with cx 16 gives 6, and the last 4 columns are dropped. A
  // strip narrower than one image is refused.
  const int n = strip.width() / m_pData->cx;
  if (n <= 0) return -1;
  const int first = GetImageCount();
  // Needs both the list's flag and a colour, so a list created without ILC_MASK ignores crMask.
  const bool masked = (m_pData->flags & ILC_MASK) && crMask != CLR_NONE;
  for (int i = 0; i < n; ++i) {
    QImage t = Tile(strip, i, m_pData->cx, m_pData->cy);
    if (masked) {
      const QRgb key = RgbOf(crMask);
      for (int y = 0; y < t.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(t.scanLine(y));
        for (int x = 0; x < t.width(); ++x)
          if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
      }
    }
    m_pData->images.push_back(t);
  }
  return first;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!m_pData || !pbmImage) return -1;
  // Passing CLR_NONE adds the tiles without colour masking, leaving transparency to the mask
  // bitmap.
  const int first = Add(pbmImage, static_cast<COLORREF>(CLR_NONE));
  if (first < 0 || !pbmMask) return first;
  // White mask pixels are transparent.
  const QImage mask = QGdiImageFromBitmap(static_cast<HBITMAP>(*pbmMask));
  for (int i = first; i < GetImageCount(); ++i) {
    QImage& t = m_pData->images[static_cast<size_t>(i)];
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) {
        // The mask starts at its own column 0 even when the list already held images: with first 3
        // and cx 16, image 4 reads from mask column 16.
        const int mx = (i - first) * m_pData->cx + x;
        // Pixels beyond the mask's edges keep their alpha.
        if (mx < mask.width() && y < mask.height() && qRed(mask.pixel(mx, y)) > 127) t.setPixel(x, y, 0);
      }
  }
  return first;
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!m_pData || nImage < 0 || nImage >= GetImageCount() || !pbmImage) return FALSE;
  // Built in a temporary list, so a failed Add leaves this one unchanged. Of a wider strip, just
  // the first image is used.
  CImageList tmp;
  tmp.Create(m_pData->cx, m_pData->cy, m_pData->flags, 1, 0);
  if (tmp.Add(pbmImage, pbmMask) < 0) return FALSE;
  m_pData->images[static_cast<size_t>(nImage)] = tmp.m_pData->images.front();
  return TRUE;
}

BOOL CImageList::Remove(int nImage) {
  if (!m_pData) return FALSE;
  if (nImage == -1) {
    m_pData->images.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // Later images move down by one, so indexes held elsewhere must be adjusted.
  m_pData->images.erase(m_pData->images.begin() + nImage);
  return TRUE;
}

BOOL CImageList::Copy(int nDst, CImageList* pSrc, int nSrc) {
  if (!m_pData || !pSrc || !pSrc->m_pData || nDst < 0 || nDst >= GetImageCount() || nSrc < 0 ||
      nSrc >= pSrc->GetImageCount())
    return FALSE;
  const QImage& src = pSrc->m_pData->images[static_cast<size_t>(nSrc)];
  // A different size is refused, because the drawing and size methods assume the list's own cx and
  // cy.
  if (src.size() != QSize(m_pData->cx, m_pData->cy)) return FALSE;
  m_pData->images[static_cast<size_t>(nDst)] = src;
  return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF cr) {
  if (!m_pData) return CLR_NONE;
  const COLORREF old = m_pData->bk;
  m_pData->bk = cr;
  return old;
}

COLORREF CImageList::GetBkColor() const { return m_pData ? m_pData->bk : static_cast<COLORREF>(CLR_NONE); }

namespace {

BOOL DrawImage(CDC* pDC, QImage t, POINT pt, COLORREF bk) {
  // With a background colour the image is painted over a solid tile, so the result is opaque and
  // covers the destination completely.
  if (bk != CLR_NONE) {
    QImage filled(t.size(), QImage::Format_ARGB32);
    filled.fill(QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)));
    QPainter p(&filled);
    p.drawImage(0, 0, t);
    p.end();
    t = filled;
  }
  // Through an icon: its mask keeps the destination where the image is transparent.
  HICON hIcon = QGdiIconFromImage(t, TRUE, 0, 0);
  if (!hIcon) return FALSE;
  const BOOL ok = DrawIconEx(pDC->GetSafeHdc(), pt.x, pt.y, hIcon, t.width(), t.height(), 0, nullptr, DI_NORMAL);
  // The icon is made for this one call and must be destroyed whether or not drawing worked.
  DestroyIcon(hIcon);
  return ok;
}

}  // namespace

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  if (!m_pData || !pDC || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // Without ILD_TRANSPARENT the list's background is used, but its initial value is CLR_NONE, so
  // transparent pixels stay so until SetBkColor is called.
  const COLORREF bk = (nStyle & ILD_TRANSPARENT) ? static_cast<COLORREF>(CLR_NONE) : m_pData->bk;
  return DrawImage(pDC, m_pData->images[static_cast<size_t>(nImage)], pt, bk);
}

BOOL CImageList::DrawDisabled(CDC* pDC, int nImage, POINT pt) {
  if (!m_pData || !pDC || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // Dark pixels become the shadow colour over a highlight offset by one pixel; light ones vanish.
  const QImage& src = m_pData->images[static_cast<size_t>(nImage)];
  QImage shadow(src.size(), QImage::Format_ARGB32), light(src.size(), QImage::Format_ARGB32);
  // A new QImage's pixels are uninitialized, so both layers must be cleared to transparent before
  // single pixels are set.
  shadow.fill(0);
  light.fill(0);
  const QRgb sh = RgbOf(::GetSysColor(COLOR_BTNSHADOW)), hi = RgbOf(::GetSysColor(COLOR_BTNHIGHLIGHT));
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = src.pixel(x, y);
      // Skips mostly transparent pixels and light ones: grey 192 vanishes, 191 is still drawn.
      if (qAlpha(c) < 128 || qGray(c) >= 192) continue;
      shadow.setPixel(x, y, sh | 0xFF000000u);
      // Pixels in the last row or column have no highlight, since the offset would put it outside
      // the image.
      if (x + 1 < src.width() && y + 1 < src.height()) light.setPixel(x + 1, y + 1, hi | 0xFF000000u);
    }
  // The highlight goes first so that the shadow covers it where they overlap. The result reports
  // the shadow's drawing alone.
  DrawImage(pDC, light, pt, CLR_NONE);
  return DrawImage(pDC, shadow, pt, CLR_NONE);
}
