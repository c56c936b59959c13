/*
 * Paints a disc image with an optional angular scale and an optional dotted line at an angle, all
 * through a buffer. Draw fixes the image rectangle first, because RenderImage takes its size from
 * it, and the scale and the line are then placed on the same rectangle.
 */
#include "DiscView.h"

#include <cmath>

#include "Axis.h"
#include "DIB.h"
#include "DiscMatrix.h"
#include "ObjectView.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "Saturated.h"

namespace {
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
// Room left around the disc for the angular scale and its labels.
constexpr int kScaleMarginX = 34;
// Taken off on both sides: a client of 300 x 200 leaves 232 x 144 for the image.
constexpr int kScaleMarginY = 28;
}  // namespace

CDiscMatrix* CDiscView::GetDisc() const { return dynamic_cast<CDiscMatrix*>(m_pStudiable); }

void CDiscView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    m_rcImage = m_rcView = m_rcClient;
    if (m_bWithRotaryAxis) {
      m_rcImage.DeflateRect(kScaleMarginX, kScaleMarginY);
      dc->FillSolidRect(&m_rcClient, kLightGrey);
    }
    // Rendered only when no image is held; otherwise the held one is stretched into the current
    // rectangle.
    if (!m_pImage) m_pImage = RenderImage();
    if (m_pImage)
      m_pImage->DrawInRect(dc, m_rcImage.left, m_rcImage.top, m_rcImage.right, m_rcImage.bottom, 1, nullptr, FALSE,
                           253, SRCCOPY, COLORONCOLOR);
    if (m_bWithRotaryAxis) {
      CRotaryAxis axis;
      axis.m_strUnit = u"°";
      axis.DrawRotary(dc, &m_rcImage, &m_rcClient);
    }
    DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
    if (m_bShowAngle) {
      const int cx = (m_rcImage.left + m_rcImage.right) / 2, cy = (m_rcImage.top + m_rcImage.bottom) / 2;
      // Separate radii keep the line's end on the rim when the image is not square. Screen y grows
      // downwards, so the sine is subtracted: a quarter turn points to the top centre.
      const double rx = m_rcImage.Width() / 2.0, ry = m_rcImage.Height() / 2.0;
      const double c = std::cos(m_dAngle), s = std::sin(m_dAngle);
      CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
      CPen* old = dc->SelectObject(&dotted);
      dc->MoveTo(SaturatedLong(cx + c * rx), SaturatedLong(cy - s * ry));
      // A disc measured across its centre shows the whole diameter.
      const CDiscMatrix* disc = GetDisc();
      if (disc && disc->GetAxisOffset(AXIS_X) < 0.0)
        dc->LineTo(SaturatedLong(cx - c * rx), SaturatedLong(cy + s * ry));
      else
        dc->LineTo(cx, cy);
      dc->SelectObject(old);
    }
  });
}

CDIB* CDiscView::RenderImage() {
  const CDiscMatrix* disc = GetDisc();
  if (!disc) return nullptr;
  CZAxisDisplayPrefs prefs;
  // Another studiable, when set, supplies the Z scale, so the colours of this disc can follow its
  // range.
  InitZAxisDisplayPrefs(m_pScaleStudiable ? m_pScaleStudiable : m_pStudiable, prefs);
  CDIB* dib = MakeDiscImage(disc, m_rcImage.Width(), m_rcImage.Height(), TRUE, NonMeasuredColor(), 4, &prefs);
  if (dib) ApplyPaletteToDIB(250, m_pPalette, dib);
  return dib;
}
