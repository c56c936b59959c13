/*
 * Projects a surface's samples line by line and joins them with segments tested against two
 * per-column horizons. Render chooses the scan order from the azimuth, sizes the horizons and
 * passes each pair of neighbours to DrawSampleSegment, which picks the end points for
 * DrawWireSegment. That method tests against m_lowerHorizon but records new heights in
 * m_upperHorizon; AdvanceHorizon copies them over once a line is complete. The horizons hold
 * values only during Render, and the block's sides are drawn after the wires.
 */
#include "WiredAxonometric.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "DIB.h"
#include "KXMatrix16.h"

CWiredAxonometric::CWiredAxonometric() = default;
CWiredAxonometric::~CWiredAxonometric() = default;

void CWiredAxonometric::InitWired(const CKXMatrix16* pSurface, int nAzimuth, int nElevation, int nWidth,
                                  int nHeight, int nStep) {
  Init(pSurface, nAzimuth, nElevation, nWidth, nHeight, nStep);
  m_lowerHorizon.clear();
  m_upperHorizon.clear();
  m_nSecondColour = 0;
}

// Limits the range to the horizon's columns, so an empty range or empty horizons copy nothing.
void CWiredAxonometric::AdvanceHorizon(int nFirst, int nLast) {
  nFirst = std::max(nFirst, 0);
  nLast = std::min(nLast, static_cast<int>(m_upperHorizon.size()) - 1);
  for (int x = nFirst; x <= nLast; ++x) m_lowerHorizon[x] = m_upperHorizon[x];
}

void CWiredAxonometric::DrawWireSegment(const TAxoPoint& a, CDIB* pDIB, const TAxoPoint& b, BOOL bDraw,
                                        BOOL bVisible) {
  if (!bDraw) return;
  const int W = pDIB->Width(), H = pDIB->Height();
  const int mode = m_nRenderingMode;
  WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y, long long k, long long n) {
    if (x < 0 || x >= W) return;
    m_nLineLeft = std::min(m_nLineLeft, x);
    m_nLineRight = std::max(m_nLineRight, x);
    // Bitmap y grows upwards. The horizons start at -1, so row 0 can be drawn and negative rows
    // are rejected here.
    if (y <= m_lowerHorizon[x]) return;
    // Raised before the test against H, so a line passing above the bitmap still hides what lies
    // behind it.
    m_upperHorizon[x] = std::max(m_upperHorizon[x], y);
    if (y >= H) return;
    // Height colours are interpolated along the segment: from 100 to 140, step 5 of 10 gives 120
    // before the offset. The clamp keeps them off the reserved entries, and n = 0 (a single point)
    // avoids the division.
    int c;
    if (!bVisible)
      c = mode == 2 ? 250 : 254;
    else if (mode == 6 || mode == 7)
      c = 255;
    else
      c = std::clamp(static_cast<int>(a.colour + (n ? (b.colour - a.colour) * k / n : 0)) + m_nColourOffset, 0, 249);
    *pDIB->GetPixelAddress(x, y) = static_cast<BYTE>(c);
  });
}

// a0 and b0 are the floor points below a and b: with only a measured, the segment runs from a to
// b0.
void CWiredAxonometric::DrawSampleSegment(const TAxoPoint& a, BOOL aValid, const TAxoPoint& a0, const TAxoPoint& b,
                                          BOOL bValid, const TAxoPoint& b0, CDIB* pDIB) {
  if (aValid && bValid) {
    DrawWireSegment(a, pDIB, b, TRUE, TRUE);
  } else if (aValid || bValid) {
    // Falls to the floor at the non-measured end; curves without a floor colour leave it out.
    const BOOL draw = m_nRenderingMode == 2 || m_nRenderingMode == 6 || m_nRenderingMode == 7;
    if (aValid)
      DrawWireSegment(a, pDIB, b0, draw, FALSE);
    else
      DrawWireSegment(a0, pDIB, b, draw, FALSE);
  }
}

CDIB* CWiredAxonometric::Render(CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nMode, int nBackground,
                                int nSecond) {
  m_nRenderingMode = nMode;
  LONG lo = 0, hi = 0;
  std::unique_ptr<CDIB> dib(StartRender(pPrefs, nBackground, nSecond, 254, lo, hi));
  if (!dib) return nullptr;
  try {
    // Summed as double so that two large heights cannot overflow; trunc rounds towards zero, so -5
    // and 2 give -1.
    const double centre = std::trunc((static_cast<double>(m_nZMin) + m_pStudiable->GetZMax()) / 2);
    if (!FitDrawing(centre)) {
      ReplaceEdgeBackground(dib.get(), 253);
      return dib.release();
    }
    const int nx = m_pStudiable->GetNx(), ny = m_pStudiable->GetNy();
    const int m = std::max(nx - 1, ny - 1);
    // Sized from the longer side, so the same buffers serve whether rows or columns form the inner
    // loop.
    std::vector<TAxoPoint> prevLine(static_cast<size_t>(m) + 2), prevFloor(prevLine.size());
    std::vector<TAxoPoint> line(prevLine.size()), floor(prevLine.size());
    std::vector<int> prevValid(prevLine.size(), 1), valid(prevLine.size(), 1);
    m_lowerHorizon.assign(static_cast<size_t>(m_nWidth) + 20, -1);
    m_upperHorizon.assign(static_cast<size_t>(m_nWidth) + 20, -1);
    const int az = NormalisedAzimuth();
    // The order must run from near to far, because a line can only hide those drawn after it.
    // Azimuth 30 gives type 1: rows from last to first, each walked by increasing column. Azimuth
    // 270 gives type 3, with both directions reversed.
    const int type = az < 45 || az >= 315 ? 1 : az < 135 ? 0 : az < 225 ? 2 : 3;
    const BOOL outerColumns = type == 0 || type == 3;
    std::vector<int> outer = ScanIndexes(outerColumns ? nx : ny, m_nStep);
    std::vector<int> inner = ScanIndexes(outerColumns ? ny : nx, m_nStep);
    if (type == 1 || type == 3) std::reverse(outer.begin(), outer.end());
    if (type == 2 || type == 3) std::reverse(inner.begin(), inner.end());
    BOOL firstLine = TRUE;
    for (int o : outer) {
      // An inverted range marks the line as empty until DrawWireSegment widens it.
      m_nLineLeft = m_nWidth;
      m_nLineRight = -1;
      for (size_t k = 0; k < inner.size(); ++k) {
        const int i = outerColumns ? o : inner[k], j = outerColumns ? inner[k] : o;
        line[k] = ProjectToBitmap(i, j, HeightAt(i, j, lo, hi));
        floor[k] = ProjectToBitmap(i, j, m_nZMin);
        valid[k] = IsMeasuredAt(i, j);
        if (k > 0) DrawSampleSegment(line[k - 1], valid[k - 1], floor[k - 1], line[k], valid[k], floor[k], dib.get());
        // A mesh links every sample to the previous line; curves link only their first samples,
        // which draws one edge of the block.
        if (!firstLine && (IsMesh() || k == 0))
          DrawSampleSegment(prevLine[k], prevValid[k], prevFloor[k], line[k], valid[k], floor[k], dib.get());
      }
      // Waits for the whole line, so its own segments and links do not hide each other.
      AdvanceHorizon(m_nLineLeft, m_nLineRight);
      prevLine.swap(line);
      prevFloor.swap(floor);
      prevValid.swap(valid);
      firstLine = FALSE;
    }
    if (!IsMesh()) {
      // The block's edge across the curves, which no curve draws.
      int fixed = -1;
      BOOL alongRows = FALSE;
      if (az <= 45) fixed = nx - 1, alongRows = TRUE;
      else if (az >= 90 && az <= 135) fixed = ny - 1;
      else if (az >= 180 && az <= 225) fixed = 0, alongRows = TRUE;
      else if (az >= 270 && az <= 315) fixed = 0;
      // At azimuth 60, for example, fixed stays -1 and no closing edge is drawn. Otherwise the
      // edge comes after all curves and shows only where it rises above them.
      if (fixed >= 0) {
        m_nLineLeft = m_nWidth;
        m_nLineRight = -1;
        const std::vector<int> idx = ScanIndexes(alongRows ? ny : nx, m_nStep);
        TAxoPoint prev, prev0;
        BOOL prevOk = TRUE;
        for (size_t k = 0; k < idx.size(); ++k) {
          const int i = alongRows ? fixed : idx[k], j = alongRows ? idx[k] : fixed;
          const TAxoPoint p = ProjectToBitmap(i, j, HeightAt(i, j, lo, hi)), p0 = ProjectToBitmap(i, j, m_nZMin);
          const BOOL ok = IsMeasuredAt(i, j);
          if (k > 0) DrawSampleSegment(prev, prevOk, prev0, p, ok, p0, dib.get());
          prev = p, prev0 = p0, prevOk = ok;
        }
        AdvanceHorizon(m_nLineLeft, m_nLineRight);
      }
    }
    m_left.assign(static_cast<size_t>(m_nHeight), 0);
    m_right.assign(static_cast<size_t>(m_nHeight), 0);
    DrawSides(dib.get(), pDC, m_nStep, lo, hi);
  } catch (const std::bad_alloc&) {
    // The unique_ptr frees the partly drawn bitmap.
    return nullptr;
  }
  m_lowerHorizon.clear();
  m_upperHorizon.clear();
  return dib.release();
}

void CWiredAxonometric::DrawSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh) {
  DrawBlockSides(pDIB, pDC, nStep, nLow, nHigh);
}
