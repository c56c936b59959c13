/*
 * Finds the cells holding the extreme heights of a matrix and marks them on a drawing of it.
 * Compute scans the samples and stores column and row of each extreme together with a pointer to
 * the matrix; Draw later reads that matrix again for its display window and, on a profile, its Z
 * limits. The object does not own the matrix, which therefore has to stay alive between the two
 * calls. Draw chooses the profile or the surface form by the number of rows, and both forms map
 * samples to the same rectangle the data was drawn in.
 */
#include "ExtremumPoints.h"

#include <algorithm>

#include "CurveDraw.h"
#include "CurveDescriptor.h"
#include "DC.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfilePlots.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// Converts a length at 96 dpi to printer dots: at 192 dpi, 10 becomes 20. On screen the number
// passes unchanged.
int ScaledY(CDC* pDC, int n) { return pDC->IsPrinting() ? MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSY), 96) : n; }

// The matrix of a profile or surface (binary images, series and discs are other kinds).
const CKXMatrix16* ProfileOrSurface(const CKXObject* p) {
  if (!p) return nullptr;
  const int kind = p->GetStudiableType();
  if (kind != STUDIABLE_PROFILE && kind != STUDIABLE_SURFACE) return nullptr;
  return dynamic_cast<const CKXMatrix16*>(p);
}

// A last row not above the first means that no usable window is set, and the whole height is
// taken: 0 and 0 on a 200-row surface give rows 0 to 199.
void RowWindow(const CKXMatrix16* m, int& h0, int& h1) {
  h0 = m->m_nWindowFirstRow;
  h1 = m->m_nWindowLastRow;
  if (h1 <= h0) {
    h0 = 0;
    h1 = m->GetNy() - 1;
  }
}

}  // namespace

CExtremumPoints& CExtremumPoints::operator=(const CExtremumPoints& o) {
  m_bComputed = o.m_bComputed;
  m_nLowestColumn = o.m_nLowestColumn;
  m_nLowestRow = o.m_nLowestRow;
  m_nHighestColumn = o.m_nHighestColumn;
  m_nHighestRow = o.m_nHighestRow;
  // The pointer is copied, not the matrix; both objects then depend on the same one.
  m_pStudiable = o.m_pStudiable;
  return *this;
}

BOOL CExtremumPoints::Compute(const CKXObject* pStudiable) {
  const CKXMatrix16* m = ProfileOrSurface(pStudiable);
  if (!m) return FALSE;
  m_pStudiable = pStudiable;
  const CMask* mask = m->GetMask();
  // A mask of another size cannot be indexed with this matrix's columns and rows, so it is ignored
  // and every sample counts as measured.
  if (mask && (mask->GetNx() != m->GetNx() || mask->GetNy() != m->GetNy())) mask = nullptr;
  // Each search starts from the opposite limit, so the first sample beyond it is taken. The
  // comparisons are strict, so a later equal value does not replace an earlier position.
  LONG highest = m->GetZMin(), lowest = m->GetZMax();
  for (int r = 0; r < m->GetNy(); ++r)
    for (int c = 0; c < m->GetNx(); ++c) {
      if (mask && mask->Cell(c, r) != MASK_MEASURED) continue;
      const LONG v = m->At(c, r);
      if (v > highest) {
        highest = v;
        m_nHighestColumn = c;
        m_nHighestRow = r;
      } else if (v < lowest) {
        lowest = v;
        m_nLowestColumn = c;
        m_nLowestRow = r;
      }
    }
  m_bComputed = TRUE;
  return TRUE;
}

void CExtremumPoints::Draw(CDC* pDC, LPCRECT lpRect, int nFirst, int nSecond, const CZAxisDisplayPrefs* pPrefs) {
  // Before a successful Compute the pointer is null and nothing is drawn.
  const CKXMatrix16* m = ProfileOrSurface(m_pStudiable);
  if (!pDC || !lpRect || !m) return;
  if (m->GetNy() == 1) DrawOnProfile(pDC, lpRect, nFirst, nSecond, pPrefs);
  else DrawOnSurface(pDC, lpRect, nFirst, nSecond);
}

void CExtremumPoints::DrawOnProfile(CDC* pDC, LPCRECT lpRect, int nFirst, int nSecond,
                                    const CZAxisDisplayPrefs* pPrefs) {
  if (!pPrefs) return;
  const auto* m = static_cast<const CKXMatrix16*>(m_pStudiable);
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  if (w1 <= w0) return;
  const CRect rc(lpRect);
  CCurveDescriptor style;
  style.m_dThickness = 1.0;
  style.m_nColor = nFirst;
  style.m_bJoined = FALSE;
  style.m_bSymbols = TRUE;
  style.m_nSymbolSize = 6;
  // The fill area reaches past the plot on all sides, because a triangle at an extreme near the
  // edge sticks out of the rectangle.
  CRect fill = rc;
  const int grow = ScaledY(pDC, 7);
  fill.InflateRect(grow, grow);
  CPen pen(PS_SOLID, 1, GetStandardColor(nFirst));
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(nSecond));
  CPen* oldPen = pDC->SelectObject(&pen);
  // The samples span the width from first to last: with left 10, right 109 and a window of 0 to
  // 50, xs is 2 and column 20 lands at x = 50.
  const double xs = (rc.right - rc.left + 1.0) / (w1 - w0);
  auto X = [&](int i) { return RoundToLong(i * xs + rc.left - w0 * xs); };
  double scale, offset;
  // Bottom and top go in as the two ends of the Z axis; the result is a linear map from sample
  // value to y.
  pPrefs->ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  auto Y = [&](LONG v) { return RoundToLong(v * scale + offset); };
  const struct {
    int kind;
    POINT at;
  } markers[] = {{5, {X(m_nLowestColumn), Y(m->GetZMin()) + 4}}, {7, {X(m_nHighestColumn), Y(m->GetZMax()) - 4}}};
  // The lowest point's symbol sits 4 units further down and the highest point's 4 further up, so
  // that they stand clear of the curve.
  for (const auto& mk : markers) {
    style.m_nSymbolKind = mk.kind;
    // the triangle's outline as a clip, so that filling the area fills the triangle only
    pDC->BeginPath();
    DrawCurveSymbols(style, pDC, {mk.at});
    pDC->EndPath();
    pDC->SelectClipPath(RGN_COPY);
    pDC->FillRect(&fill, &brush);
    // The clip goes before the outline is drawn, or it would cut off the outer part of the pen
    // stroke.
    pDC->SelectClipRgn(nullptr);
    DrawCurveSymbols(style, pDC, {mk.at});
  }
  pDC->SelectObject(oldPen);
}

void CExtremumPoints::DrawOnSurface(CDC* pDC, LPCRECT lpRect, int nFirst, int nSecond) {
  const auto* m = static_cast<const CKXMatrix16*>(m_pStudiable);
  const int A = ScaledY(pDC, 10), G = ScaledY(pDC, 2), W = std::max(1, ScaledY(pDC, 1));
  int w0, w1, h0, h1;
  GetProfileDisplayWindow(m, w0, w1);
  RowWindow(m, h0, h1);
  const CRect rc(lpRect);
  // Here a sample is a cell with a width of its own, hence the + 1 and the half cell in At: for
  // left 0, right 99 and columns 0 to 9, xs is 10 and column 3 is centred at 35.
  const double xs = (rc.right - rc.left + 1.0) / (w1 - w0 + 1), ys = (rc.bottom - rc.top + 1.0) / (h1 - h0 + 1);
  auto At = [&](int c, int r) {
    POINT p{RoundToLong((c + 0.5) * xs + rc.left - w0 * xs), RoundToLong((r + 0.5) * ys + rc.top - h0 * ys)};
    p.x = ScaledY(pDC, p.x);
    p.y = ScaledY(pDC, p.y);
    return p;
  };
  const int saved = pDC->SaveDC();
  CRect device(ScaledY(pDC, rc.left), ScaledY(pDC, rc.top), ScaledY(pDC, rc.right), ScaledY(pDC, rc.bottom));
  pDC->IntersectClipRect(&device);
  // With a hollow brush the circle leaves the surface inside it visible.
  CGdiObject* oldBrush = pDC->SelectStockObject(HOLLOW_BRUSH);
  auto mark = [&](POINT p, int nColor) {
    LOGBRUSH lb{BS_SOLID, GetStandardColor(nColor), 0};
    CPen arms;
    arms.CreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, W, &lb);
    CPen* old = pDC->SelectObject(&arms);
    // Each arm runs from distance A to distance G of the centre, leaving a gap so that the marked
    // point itself stays uncovered.
    pDC->MoveTo(p.x - A, p.y);
    pDC->LineTo(p.x - G, p.y);
    pDC->MoveTo(p.x + G, p.y);
    pDC->LineTo(p.x + A, p.y);
    pDC->MoveTo(p.x, p.y - A);
    pDC->LineTo(p.x, p.y - G);
    pDC->MoveTo(p.x, p.y + G);
    pDC->LineTo(p.x, p.y + A);
    CPen ring(PS_SOLID, 2 * W, GetStandardColor(nColor));
    pDC->SelectObject(&ring);
    pDC->Ellipse(p.x - A, p.y - A, p.x + A, p.y + A);
    // The previous pen returns before the two local pens are destroyed, since a selected pen must
    // not be deleted.
    pDC->SelectObject(old);
  };
  mark(At(m_nHighestColumn, m_nHighestRow), nFirst);
  mark(At(m_nLowestColumn, m_nLowestRow), nSecond);
  pDC->SelectObject(oldBrush);
  pDC->RestoreDC(saved);
  pDC->SelectClipRgn(nullptr);
}
