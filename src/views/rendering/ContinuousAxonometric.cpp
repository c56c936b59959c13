/*
 * Paints a height surface as a solid block, cell by cell from far to near, so that nearer
 * quadrilaterals cover those behind them. InitContinuous comes before Render, which picks a scan
 * order from the azimuth and passes each visited sample to DrawFacet. DrawFacet closes a cell with
 * the sample before it and two from the previous scan line, gets a shade from FacetColour and
 * paints through FillFacet. The two latest scan lines are kept in two pairs of arrays, and the
 * block's sides are drawn last.
 */
#include "ContinuousAxonometric.h"

#include <algorithm>
#include <cmath>

#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StudiableImages.h"
#include "Utilities.h"

CContinuousAxonometric::CContinuousAxonometric() = default;
CContinuousAxonometric::~CContinuousAxonometric() = default;

void CContinuousAxonometric::InitContinuous(int nStep, int nHeight, const CKXMatrix16* pSurface, int nAzimuth,
                                            int nElevation, int nWidth) {
  Init(pSurface, nAzimuth, nElevation, nWidth, nHeight, nStep);
  m_left.clear();
  m_right.clear();
  m_bSmoothing = 0;
}

// Types 0 and 2 walk along rows, so the inner index is the column; types 1 and 3 walk along
// columns. For type 1, outer 7 and inner 3 give i = 7, j = 3.
void CContinuousAxonometric::CellCorner(int nOuter, int nInner, int& i, int& j) const {
  if (m_nScanType == 0 || m_nScanType == 2)
    i = nInner, j = nOuter;
  else
    i = nOuter, j = nInner;
}

CDIB* CContinuousAxonometric::Render(CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nBackground, int nSecond,
                                     double dExaggeration, double dContrast) {
  LONG lo = 0, hi = 0;
  std::unique_ptr<CDIB> dib(StartRender(pPrefs, nBackground, nSecond, 253, lo, hi));
  if (!dib) return nullptr;
  try {
    if (m_nRenderingMode == 5 && !m_pLitImage) {
      m_pLitImage.reset(MakeLitSurfaceImage(m_pStudiable, TRUE, FALSE, nullptr, -m_nAzimuth, 45, dExaggeration,
                                            dContrast));
      if (m_pLitImage && m_pStudiable->GetMask()) PaintNonMeasuredPoints(6, m_pLitImage.get(), m_pStudiable->GetMask());
    }
    if (!FitDrawing(RoundToLong((static_cast<double>(m_nZMin) + m_pStudiable->GetZMax()) / 2))) return dib.release();
    const int nx = m_pStudiable->GetNx(), ny = m_pStudiable->GetNy();
    const int m = std::max(nx - 1, ny - 1);
    // Either axis can be the inner one, so the line arrays are sized for the longer of the two.
    m_rowPoints.assign(static_cast<size_t>(m) + 2, TAxoPoint{});
    m_rowValid.assign(static_cast<size_t>(m) + 2, 1);
    m_linePoints.assign(static_cast<size_t>(m) + 2, TAxoPoint{});
    m_lineValid.assign(static_cast<size_t>(m) + 2, 1);
    m_left.assign(static_cast<size_t>(m_nHeight) + 20, 0);
    m_right.assign(static_cast<size_t>(m_nHeight) + 20, 0);
    if (std::min(m_nWidth, m_nHeight) > 20) {
      const int az = NormalisedAzimuth();
      // Each type covers a quarter turn around 0, 90, 180 or 270 degrees: azimuth 100 gives type
      // 1, and -30, normalised to 330, gives type 0. The reversals below make each scan begin at
      // the far side, on which the painting order depends.
      m_nScanType = az < 45 || az >= 315 ? 0 : az < 135 ? 1 : az < 225 ? 2 : 3;
      const BOOL outerColumns = m_nScanType == 1 || m_nScanType == 3;
      std::vector<int> outer = ScanIndexes(outerColumns ? nx : ny, m_nStep);
      std::vector<int> inner = ScanIndexes(outerColumns ? ny : nx, m_nStep);
      if (m_nScanType == 1 || m_nScanType == 2) std::reverse(outer.begin(), outer.end());
      if (m_nScanType == 2 || m_nScanType == 3) std::reverse(inner.begin(), inner.end());
      m_bFirstLine = 1;
      m_nPrevOuter = -1;
      for (int o : outer) {
        m_bLineStart = 1;
        m_nPrevInner = -1;
        m_nOuter = o;
        for (size_t k = 0; k < inner.size(); ++k) {
          m_nInner = inner[k];
          int i, j;
          CellCorner(o, inner[k], i, j);
          DrawFacet(i, j, HeightAt(i, j, lo, hi), static_cast<int>(k), dib.get());
          m_bLineStart = 0;
          m_nPrevInner = inner[k];
        }
        m_bFirstLine = 0;
        m_nPrevOuter = o;
        // The finished line becomes the previous one by a swap; the old contents are overwritten
        // position by position on the next line.
        m_rowPoints.swap(m_linePoints);
        m_rowValid.swap(m_lineValid);
      }
    }
    DrawSides(dib.get(), pDC, m_nStep, lo, hi);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  m_rowPoints.clear();
  m_rowValid.clear();
  m_linePoints.clear();
  m_lineValid.clear();
  return dib.release();
}

int CContinuousAxonometric::FacetColour(const TAxoPoint& C, const TAxoPoint& P, const TAxoPoint& L,
                                        const TAxoPoint& Q, int i, int j, LONG h) const {
  switch (m_nRenderingMode) {
    case 2:
    case 3:
      // With Z min 0 and a range of 1000, height 400 gives 99.6, so entry 100. A flat surface
      // gives 0 instead of a division by zero.
      return m_nZRange > 0 ? RoundToLong((static_cast<double>(h) - m_nZMin) * 249 / m_nZRange) : 0;
    case 5: {
      const int row = m_pStudiable->GetNy() - j - 1;
      if (!m_pLitImage || i >= m_pLitImage->Width() || row < 0 || row >= m_pLitImage->Height()) return 0;
      return *m_pLitImage->GetPixelAddress(i, row);
    }
    default: {
      // The colour differences along the two diagonals measure the slope. At step 1 a level cell
      // has shade 249, while differences of 3 and 0 give 778.125 / 4.33, about 180. Slope counts
      // for one third and height for two: shade 249, offset 0 and colour 150 give 183. The offset
      // enters here because FillFacet adds none in this mode.
      const double k = 3.125 * m_nStep, A = 249 * k, B = k * k;
      const double d1 = L.colour - P.colour, d2 = C.colour - Q.colour;
      const int shade = RoundToLong(A / std::sqrt(d1 * d1 + d2 * d2 + B));
      return (shade + 2 * m_nColourOffset + 2 * C.colour) / 3;
    }
  }
}

void CContinuousAxonometric::DrawFacet(int i, int j, LONG h, int k, CDIB* pDIB) {
  const TAxoPoint C = ProjectToBitmap(i, j, h);
  const BOOL first = m_bFirstLine, start = m_bLineStart;
  // P is the sample before C on the line, L the same position on the previous line and Q the one
  // before L. Corners that do not exist yet take C's place and count as valid.
  const TAxoPoint P = start ? C : m_ptPrevious;
  const TAxoPoint L = first ? C : m_rowPoints[k];
  const TAxoPoint Q = first || start ? C : m_rowPoints[k - 1];
  const BOOL cValid = IsMeasuredAt(i, j);
  const BOOL pValid = start || m_bValid;
  const BOOL lValid = first || m_rowValid[k];
  const BOOL qValid = first || start || m_rowValid[k - 1];
  int f = 0;
  if (!cValid || !pValid || !lValid || !qValid) {
    f = 250;
  } else {
    f = FacetColour(C, P, L, Q, i, j, h);
    // Decimated drawings average each facet with the one before it on the line.
    const int own = f;
    if (m_nStep > 1 && !start) f = (f + m_nPreviousColour) / 2;
    // Keeping the unaveraged colour stops the averaging from building up along the line: 100 then
    // 120 paints 110 and remembers 120.
    m_nPreviousColour = own;
  }
  if (!first && !start) {
    const BOOL all = cValid && pValid && lValid && qValid;
    const int offset = !cValid && !pValid && !lValid && !qValid ? 0 : m_nColourOffset;
    if (all) {
      const TAxoPoint quad[4] = {P, C, L, Q};
      FillFacet(pDIB, quad, f, offset);
    } else {
      int ci, cj, pi, pj, li, lj, qi, qj;
      CellCorner(m_nOuter, m_nPrevInner, pi, pj);
      CellCorner(m_nPrevOuter, m_nInner, li, lj);
      CellCorner(m_nPrevOuter, m_nPrevInner, qi, qj);
      ci = i, cj = j;
      const TAxoPoint C0 = ProjectToBitmap(ci, cj, m_nZMin), P0 = ProjectToBitmap(pi, pj, m_nZMin);
      const TAxoPoint L0 = ProjectToBitmap(li, lj, m_nZMin), Q0 = ProjectToBitmap(qi, qj, m_nZMin);
      auto wall = [&](const TAxoPoint& a, const TAxoPoint& a0, const TAxoPoint& b, const TAxoPoint& b0) {
        const TAxoPoint quad[4] = {a, b, b0, a0};
        FillFacet(pDIB, quad, f, offset);
      };
      const int invalid = !cValid + !pValid + !lValid + !qValid;
      // With one corner missing, walls stand on the two cell sides that do not touch it.
      if (invalid == 1) {
        if (!cValid) wall(Q, Q0, P, P0), wall(Q, Q0, L, L0);
        else if (!pValid) wall(Q, Q0, L, L0), wall(C, C0, L, L0);
        else if (!qValid) wall(P, P0, C, C0), wall(L, L0, C, C0);
        else wall(Q, Q0, P, P0), wall(P, P0, C, C0);
      } else if (invalid == 2) {
        // With two missing, one wall joins the measured corners, along a side or a diagonal. With
        // three or four missing only the floor is painted.
        if (!cValid && !pValid) wall(Q, Q0, L, L0);
        else if (!cValid && !qValid) wall(P, P0, L, L0);
        else if (!cValid && !lValid) wall(P, P0, Q, Q0);
        else if (!pValid && !lValid) wall(Q, Q0, C, C0);
        else if (!qValid && !lValid) wall(P, P0, C, C0);
        else wall(L, L0, C, C0);
      }
      const TAxoPoint floor[4] = {P0, C0, L0, Q0};
      FillFacet(pDIB, floor, 254, offset);
    }
  }
  // This goes to a separate array because the next position still needs m_rowPoints[k] as its Q.
  m_linePoints[k] = C;
  m_lineValid[k] = cValid;
  m_ptPrevious = C;
  m_bValid = cValid;
  m_ptCurrent = C;
}

void CContinuousAxonometric::FillFacet(CDIB* pDIB, const TAxoPoint* p, int nColour, int nOffset) {
  // Reserved entries (walls, floor, mesh) keep their colours whatever the offset of depth display.
  const int colour = nColour >= 250 ? nColour : std::clamp(nColour + nOffset, 0, 249);
  switch (m_nRenderingMode) {
    case 2:
      FillQuad(pDIB, p, colour, TRUE);
      for (int e = 0; e < 4; ++e) DrawEdgeLine(p[e], p[(e + 1) % 4], pDIB, FALSE, 254);
      break;
    case 3:
      FillQuad(pDIB, p, colour);
      break;
    default:
      FillQuad(pDIB, p, nColour);
      break;
  }
}

void CContinuousAxonometric::DrawEdgeLine(const TAxoPoint& a, const TAxoPoint& b, CDIB* pDIB, BOOL bInterpolate,
                                          int nColour) {
  WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y, long long k, long long n) {
    // When both ends share a pixel, n is 0 and the colour of a is used. From 10 to 50 over 8
    // steps, step 2 gives 20 before the offset.
    const int c = bInterpolate ? std::clamp(static_cast<int>(a.colour + (n ? (b.colour - a.colour) * k / n : 0)) +
                                                m_nColourOffset,
                                            0, 249)
                               : nColour;
    PutPixel(pDIB, x, y, c);
  });
}

void CContinuousAxonometric::DrawSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh) {
  DrawBlockSides(pDIB, pDC, nStep, nLow, nHigh);
}
