#include "GLTexture.h"

#include <memory>
#include <new>

#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "SpyLog.h"
#include "StudiableImages.h"

template <class TPixel>
BOOL CGLTexture<TPixel>::LoadFromDIB(CDIB* pDIB) {
  if (!pDIB || pDIB->Width() <= 0 || pDIB->Height() <= 0) return FALSE;
  const int w = pDIB->Width(), h = pDIB->Height();
  std::unique_ptr<CDIB> section(NewDIB(w, h, 32));
  if (!section) return FALSE;
  CDC screen, mem;
  screen.CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!mem.CreateCompatibleDC(&screen)) return FALSE;
  CBitmap* old = mem.SelectObject(section.get());
  const BOOL drawn = pDIB->DrawInRect(&mem, 0, 0, w, h);
  mem.SelectObject(old);
  if (!drawn) return FALSE;
  std::vector<TPixel> pixels;
  try {
    pixels.resize(static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // both bottom-up: memory row r is texture row r
  for (int r = 0; r < h; ++r) {
    const BYTE* src = section->GetPixelAddress(0, r);
    TPixel* dst = pixels.data() + static_cast<size_t>(r) * w;
    for (int x = 0; x < w; ++x, src += 4) {
      dst[x].red = src[2];
      dst[x].green = src[1];
      dst[x].blue = src[0];
      dst[x].alpha = 255;
    }
  }
  m_Pixels.swap(pixels);
  m_nWidth = w;
  m_nHeight = h;
  return TRUE;
}

template <class TPixel>
BOOL CGLTexture<TPixel>::AddMask(const CMask* pMask, DWORD v) {
  if (!pMask || pMask->GetNx() != m_nWidth || pMask->GetNy() != m_nHeight) {
    SpyLogWrite(u"ERROR: CGLTexture::AddMask(), masque et texture de tailles différentes !");
    return FALSE;
  }
  TPixel value;
  value.red = BYTE(v & 0xFF);
  value.green = BYTE((v >> 8) & 0xFF);
  value.blue = BYTE((v >> 16) & 0xFF);
  value.alpha = BYTE(v >> 24);
  for (int i = 0; i < m_nHeight; ++i)
    for (int x = 0; x < m_nWidth; ++x)
      if (pMask->Cell(x, m_nHeight - 1 - i) == MASK_NOT_MEASURED) m_Pixels[static_cast<size_t>(i) * m_nWidth + x] = value;
  return TRUE;
}

template class CGLTexture<CGLRGBATRIPLE>;

BOOL MakeShadedTexture(const CKXMatrix16* m, CGLTexture<CGLRGBATRIPLE>* pTexture, const CKXPalette* pPalette,
                       DWORD dwNonMeasured) {
  if (!m || !pTexture) return FALSE;
  std::unique_ptr<CDIB> dib(m->GetZMin() == m->GetZMax() ? NewDIB(m->GetNx(), m->GetNy(), 8)
                                                         : MakeShadedSurfaceImage(m, FALSE, nullptr, TRUE));
  if (!dib) return FALSE;
  const CMask* mask = m->GetMask();
  if (mask) PaintNonMeasuredPoints(6, dib.get(), mask);
  ApplyPaletteToDIB(250, pPalette, dib.get());
  const BOOL taken = pTexture->LoadFromDIB(dib.get());
  if (taken && mask) pTexture->AddMask(mask, dwNonMeasured);
  return taken;
}
