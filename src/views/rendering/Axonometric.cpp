/*
 * Draws a matrix of heights as a tilted block in an 8-bit bitmap. Five coefficients project
 * column, row and height to a point, and quads and lines between such points make the block's
 * walls and scales. Init resets the state, StartRender settles the height range and creates the
 * bitmap, and FitDrawing derives the projection from that range, so it has to come after. Height
 * colours span 0 to 249, while walls, scale bands, lines and the surroundings take indices from
 * 250 up.
 */
#include "Axonometric.h"

#include <algorithm>
#include <cmath>

#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// Drops the fraction towards zero, so 13.9 gives 13 and -13.9 gives -13. NaN becomes 0 and
// infinities stop at the limits of a LONG.
LONG TruncToLong(double v) {
  if (!(v == v)) return 0;
  return SaturatedLong(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

CAxonometric::CAxonometric() = default;
CAxonometric::~CAxonometric() = default;

int CAxonometric::GetLabelColour(int) const { return m_nLabelColour; }

// Keeps the matrix by pointer, so it has to outlive the drawing; null is accepted and gives a zero
// height range. Negative sizes become 0, which StartRender and FitDrawing refuse. The divisor
// starts at 1 because SetAngles divides by it.
void CAxonometric::Init(const CKXMatrix16* pStudiable, int nAzimuth, int nElevation, int nWidth, int nHeight,
                        int nStep) {
  m_pStudiable = pStudiable;
  m_nAzimuth = nAzimuth;
  m_nElevation = nElevation;
  m_nWidth = std::max(nWidth, 0);
  m_nHeight = std::max(nHeight, 0);
  m_nStep = std::max(nStep, 1);
  m_dZDivisor = 1.0;
  m_rowPoints.clear();
  m_rowValid.clear();
  m_bFirstLine = m_bLineStart = 1;
  m_nColourOffset = 0;
  m_nZMin = pStudiable ? pStudiable->GetZMin() : 0;
  m_nZRange = pStudiable ? pStudiable->GetZMax() - pStudiable->GetZMin() : 0;
}

// Rebuilds all five coefficients, so any earlier ScaleProjection is lost. At azimuth 0 and
// elevation 0 the view is a plan, with columns along x, rows along y and no effect of height. At
// elevation 90 only height still moves y.
void CAxonometric::SetAngles(int nAzimuth, int nElevation) {
  const double a = nAzimuth * kDegree, e = nElevation * kDegree;
  const double s = m_dXScale, z = m_dZDivisor;
  m_a = s * std::cos(a);
  m_b = std::sin(a);
  m_c = -s * std::sin(a) * std::cos(e);
  m_d = std::cos(a) * std::cos(e);
  m_e = -(s / z) * std::sin(e);
}

void CAxonometric::ScaleProjection(double sx, double sy) {
  m_a *= sx;
  m_b *= sx;
  m_c *= sy;
  m_d *= sy;
  m_e *= sy;
}

// The colour is linear over the range: with m_nZMin 100 and m_nZRange 498, height 200 gets 50.
// Heights outside the range get colours outside 0 to 249, since nothing is clamped here. A flat
// range gives 0.
TAxoPoint CAxonometric::ProjectPoint(double col, double row, double h) const {
  TAxoPoint p;
  p.x = RoundToLong(m_a * col + m_b * row);
  p.y = RoundToLong(m_c * col + m_d * row + m_e * h);
  p.colour = m_nZRange > 0 ? RoundToLong((h - m_nZMin) * 249.0 / m_nZRange) : 0;
  return p;
}

// Mirrors y as well as shifting it. The projection lowers y for greater heights, and the flip
// turns that into higher bitmap rows.
TAxoPoint CAxonometric::ToBitmap(const TAxoPoint& p) const {
  return TAxoPoint{p.x + m_nOriginX, m_nFlipBase - p.y, p.colour};
}

// Measures the eight corners of the block at 36 azimuths and keeps the largest spans. The scale
// derived from them therefore does not depend on the current azimuth, and the block keeps its size
// when it is turned.
void CAxonometric::ComputeMaxExtent() {
  m_nExtentX = m_nExtentY = m_nExtentColour = 0;
  if (!m_pStudiable) return;
  const double cols[2] = {0.0, m_pStudiable->GetNx() - 1.0};
  const double rows[2] = {0.0, m_pStudiable->GetNy() - 1.0};
  const double heights[2] = {static_cast<double>(m_nZMin), static_cast<double>(m_pStudiable->GetZMax())};
  for (int az = 0; az <= 350; az += 10) {
    SetAngles(az, m_nElevation);
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, c0 = 0, c1 = 0;
    bool first = true;
    for (double c : cols)
      for (double r : rows)
        for (double h : heights) {
          const TAxoPoint p = ProjectPoint(c, r, h);
          if (first) {
            x0 = x1 = p.x, y0 = y1 = p.y, c0 = c1 = p.colour;
            first = false;
          }
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
          y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
          c0 = std::min(c0, p.colour), c1 = std::max(c1, p.colour);
        }
    m_nExtentX = std::max(m_nExtentX, x1 - x0);
    m_nExtentY = std::max(m_nExtentY, y1 - y0);
    m_nExtentColour = std::max(m_nExtentColour, c1 - c0);
  }
  // The margin also keeps the divisors in FitDrawing above zero when the block projects to a
  // single line.
  m_nExtentX += 2;
  m_nExtentY += 2;
  // The loop left the coefficients at azimuth 350.
  SetAngles(m_nAzimuth, m_nElevation);
}

// Returns FALSE before changing anything if there is no matrix, no bitmap area or only a single
// point.
BOOL CAxonometric::FitDrawing(double dCentreHeight) {
  if (!m_pStudiable || m_nWidth <= 0 || m_nHeight <= 0) return FALSE;
  const int nx = m_pStudiable->GetNx(), ny = m_pStudiable->GetNy();
  const int h = std::max(nx - 1, ny - 1);
  if (h < 1) return FALSE;
  // Makes the height range half as tall as the longer side is long, before tilt and scale: a range
  // of 1000 over 100 steps gives a divisor of 20, so 50 units. A flat surface would give 0, hence
  // the fallback to 1.
  m_dZDivisor = static_cast<double>(m_nZRange) / h * 2.0;
  if (m_dZDivisor < 1e-10) m_dZDivisor = 1.0;
  SetAngles(m_nAzimuth, m_nElevation);
  ComputeMaxExtent();
  // In floating point: a block wider than 90 % of the bitmap still scales by a factor below 1.
  ScaleProjection(m_nWidth * 90 / 100.0 / m_nExtentX, m_nHeight * 90 / 100.0 / m_nExtentY);
  // The middle sample, taken at the given height, lands in the middle of the bitmap; with 100
  // rows, m_nFlipBase sends it to row 49.
  const TAxoPoint c = ProjectPoint((nx - 1) / 2, (ny - 1) / 2, dCentreHeight);
  m_nCentreX = c.x;
  m_nCentreY = c.y;
  m_nOriginX = m_nWidth / 2 - c.x;
  m_nOriginY = m_nHeight / 2 - c.y;
  m_nFlipBase = m_nHeight + c.y - m_nHeight / 2 - 1;
  return TRUE;
}

void CAxonometric::PutPixel(CDIB* pDIB, int x, int y, int nColour) {
  if (x < 0 || y < 0 || x >= pDIB->Width() || y >= pDIB->Height()) return;
  *pDIB->GetPixelAddress(x, y) = static_cast<BYTE>(nColour);
}

// Clipping is done pixel by pixel in PutPixel, so the ends may lie outside the bitmap.
void CAxonometric::DrawLine(CDIB* pDIB, const TAxoPoint& a, const TAxoPoint& b, int nColour) {
  WalkLine(a.x, a.y, b.x, b.y, [&](int x, int y, long long, long long) { PutPixel(pDIB, x, y, nColour); });
}

// Walks the four edges to find the leftmost and rightmost x of each row, then fills between them.
// Corners have to be given in order around the shape, and each row is filled as one span. The row
// buffers are members that only grow, so repeated calls reuse them.
void CAxonometric::FillQuad(CDIB* pDIB, const TAxoPoint* p, int nColour, BOOL bInnerRows) {
  if (!pDIB || !pDIB->Bits()) return;
  const int H = pDIB->Height(), W = pDIB->Width();
  int low = p[0].y, high = p[0].y;
  for (int k = 1; k < 4; ++k) low = std::min(low, p[k].y), high = std::max(high, p[k].y);
  // Only rows of the bitmap are bounded and filled, wherever the corners fall.
  const int first = std::max(bInnerRows ? low + 1 : low, 0), last = std::min(bInnerRows ? high - 1 : high, H - 1);
  if (first > last) return;
  if (static_cast<int>(m_left.size()) < H) m_left.resize(H), m_right.resize(H);
  // A row that no edge reaches keeps its left above its right and is skipped by the fill.
  for (int y = first; y <= last; ++y) m_left[y] = 32768, m_right[y] = -1;
  WalkLine(p[0].x, p[0].y, p[1].x, p[1].y, [&](int x, int y, long long, long long) {
    if (y >= first && y <= last) m_left[y] = m_right[y] = x;
  });
  const int edges[3][2] = {{1, 2}, {3, 2}, {0, 3}};
  for (const auto& e : edges)
    WalkLine(p[e[0]].x, p[e[0]].y, p[e[1]].x, p[e[1]].y, [&](int x, int y, long long, long long) {
      if (y < first || y > last) return;
      m_left[y] = std::min(m_left[y], x);
      m_right[y] = std::max(m_right[y], x);
    });
  for (int y = first; y <= last; ++y) {
    // The right end is exclusive: edges at 10 and 14 fill 10 to 13. This is why it may equal W.
    const int x0 = std::max(m_left[y], 0), x1 = std::min(m_right[y], W);
    if (x0 < x1) std::fill(pDIB->GetPixelAddress(x0, y), pDIB->GetPixelAddress(x1, y), static_cast<BYTE>(nColour));
  }
}

// Fills the strip between the previous upright and this one, then remembers this one for the next
// call. The start of a wall only records its upright, so it is not joined to the wall before.
void CAxonometric::DrawWallSegment(int i, int j, LONG nHeight, CDIB* pDIB, BOOL bStart) {
  const TAxoPoint top = ProjectToBitmap(i, j, nHeight), bottom = ProjectToBitmap(i, j, m_nZMin);
  if (!bStart) {
    const TAxoPoint q[4] = {m_ptWallTop, top, bottom, m_ptWallBottom};
    FillQuad(pDIB, q, 250);
  }
  m_ptWallTop = top;
  m_ptWallBottom = bottom;
}

void CAxonometric::DrawBlockSides(CDIB* pDIB, CDC* pDC, int nStep, LONG lo, LONG hi) {
  if (!m_pStudiable || !pDIB || !pDIB->Bits()) return;
  const int X = m_pStudiable->GetNx() - 1, Y = m_pStudiable->GetNy() - 1;
  const int az = m_nAzimuth < 0 ? 270 : m_nAzimuth % 360;
  // The corner nearest the viewer and the far ends of the two edges that meet there.
  int si, sj, vi, vj, fi, fj;
  if (az < 90) si = 0, sj = Y, vi = 0, vj = 0, fi = X, fj = Y;
  else if (az < 180) si = 0, sj = 0, vi = X, vj = 0, fi = 0, fj = Y;
  else if (az < 270) si = X, sj = 0, vi = X, vj = Y, fi = 0, fj = 0;
  else si = X, sj = Y, vi = 0, vj = Y, fi = X, fj = 0;
  // Both walls are walked away from the shared corner. When the index falls, steps are counted
  // back from the far side: with X 10 and step 3 the columns are 10, 7, 4, 1, 0.
  auto wall = [&](int i0, int j0, int i1, int j1) {
    const BOOL alongX = j0 == j1;
    const std::vector<int> idx = ScanIndexes((alongX ? X : Y) + 1, nStep);
    BOOL start = TRUE;
    for (int k : idx) {
      const int i = alongX ? (i1 >= i0 ? k : X - k) : i0, j = alongX ? j0 : (j1 >= j0 ? k : Y - k);
      DrawWallSegment(i, j, HeightAt(i, j, lo, hi), pDIB, start);
      start = FALSE;
    }
  };
  wall(si, sj, vi, vj);
  wall(si, sj, fi, fj);
  pDIB->SetColorTableEntry(250, 3);
  pDIB->SetColorTableEntry(251, 4);
  const CMask* mask = m_pStudiable->GetMask();
  const LONG cornerHeight = mask && mask->Cell(si, sj) != MASK_MEASURED
                                ? m_nZMin
                                : std::clamp(m_pStudiable->At(si, sj), std::min(lo, hi), std::max(lo, hi));
  const TAxoPoint s0 = ProjectToBitmap(si, sj, m_nZMin);
  DrawLine(pDIB, ProjectToBitmap(si, sj, cornerHeight), s0, 252);
  DrawLine(pDIB, s0, ProjectToBitmap(vi, vj, m_nZMin), 252);
  DrawLine(pDIB, s0, ProjectToBitmap(fi, fj, m_nZMin), 252);
  DrawScales(pDIB, pDC);
  // Has to come last: the replacement runs inwards from the bitmap's edge and stops at what has
  // been drawn, scales included.
  ReplaceEdgeBackground(pDIB, 253);
}

// The last index is included even when the step misses it, so the block reaches its full size: 10
// points at step 4 give 0, 4, 8, 9.
std::vector<int> CAxonometric::ScanIndexes(int n, int nStep) {
  std::vector<int> v;
  if (n <= 0) return v;
  nStep = std::max(nStep, 1);
  for (int i = 0; i < n; i += nStep) v.push_back(i);
  if (v.back() != n - 1) v.push_back(n - 1);
  return v;
}

BOOL CAxonometric::IsMeasuredAt(int i, int j) const {
  const CMask* mask = m_pStudiable->GetMask();
  return !mask || mask->Cell(i, j) != MASK_NOT_MEASURED;
}

// An unmeasured point drops to the base before the limits apply. The limits are sorted first,
// because std::clamp requires them in order.
LONG CAxonometric::HeightAt(int i, int j, LONG lo, LONG hi) const {
  const LONG h = IsMeasuredAt(i, j) ? m_pStudiable->At(i, j) : m_nZMin;
  return std::clamp(h, std::min(lo, hi), std::max(lo, hi));
}

// Sets the limits that heights are cut to, and the base and range used for colours. For a matrix
// from 100 to 500 and a preferred range of 200, type 1 keeps the top, 300 to 500, and the default
// keeps the bottom, 100 to 300.
BOOL CAxonometric::PrepareHeights(const CZAxisDisplayPrefs* pPrefs, LONG& lo, LONG& hi) {
  if (!m_pStudiable) return FALSE;
  const LONG zmin = m_pStudiable->GetZMin(), zmax = m_pStudiable->GetZMax();
  m_nZMin = zmin;
  m_nZRange = zmax - zmin;
  const double q = m_pStudiable->GetStepInLengthUnits(3);
  // The preferences are in length units and are divided by q, so without a usable step they are
  // ignored and the matrix's own range applies.
  const BOOL scaled = pPrefs && q > 0 && std::isfinite(q);
  const int type = scaled ? pPrefs->m_nDisplayType : 0;
  if (scaled && pPrefs->m_nRangeMode == 1) m_nZRange = std::max<LONG>(TruncToLong(pPrefs->GetRange() / q), 0);
  m_nColourOffset = 0;
  if (type == 1 && m_nZRange > 0)
    m_nColourOffset = static_cast<SHORT>(TruncToLong((static_cast<double>(zmin) + m_nZRange - zmax) / m_nZRange * 249));
  switch (type) {
    case 1:
      lo = zmax - m_nZRange, hi = zmax;
      break;
    case 2:
    case 3: {
      // Absolute bounds include the matrix's offset, which stored heights do not: a minimum of 5
      // with offset 2 and step 0.5 becomes height 6.
      const double offset = m_pStudiable->m_bZAbsolute ? m_pStudiable->m_dZOffset : 0.0;
      lo = TruncToLong((pPrefs->GetMin() - offset) / q);
      hi = TruncToLong((pPrefs->GetMax() - offset) / q);
      if (type == 2) {
        // Colours count from the display's low bound.
        m_nZMin = lo;
        m_nZRange = std::max<LONG>(TruncToLong(pPrefs->GetRange() / q), 0);
      }
      break;
    }
    default:
      lo = zmin, hi = zmin + m_nZRange;
      break;
  }
  return TRUE;
}

// Returns a new bitmap without keeping a pointer to it, or null when there is no matrix, no area
// or no bitmap could be made.
CDIB* CAxonometric::StartRender(const CZAxisDisplayPrefs* pPrefs, int nBackground, int nSecond, int nFill,
                                LONG& lo, LONG& hi) {
  if (!m_pStudiable || m_nWidth <= 0 || m_nHeight <= 0) return nullptr;
  PrepareHeights(pPrefs, lo, hi);
  m_nBackgroundColour = nBackground;
  m_nSecondColour = nSecond;
  CDIB* dib = NewDIB(m_nWidth, m_nHeight, 8);
  if (!dib) return nullptr;
  dib->SetColorTableEntry(253, nBackground);
  dib->SetColorTableEntry(254, nSecond);
  dib->Fill(static_cast<BYTE>(nFill));
  return dib;
}

void CAxonometric::DrawScales(CDIB* pDIB, CDC*) {
  if (!m_bWithScales || !m_pStudiable || !pDIB || !pDIB->Bits()) return;
  const int nx = m_pStudiable->GetNx(), ny = m_pStudiable->GetNy();
  const int X = nx - 1, Y = ny - 1;
  const int az = m_nAzimuth < 0 ? 270 : m_nAzimuth % 360;
  struct TCorner {
    int i, j;
  };
  TCorner V, S, F;
  BOOL firstAlongY;  // the scale along V-S is Y
  // S is the corner shared by the two front edges, and the height scale stands at V. The quarters
  // have to match those in DrawBlockSides, or the scales would leave the walls.
  if (az < 90) V = {0, 0}, S = {0, Y}, F = {X, Y}, firstAlongY = TRUE;
  else if (az < 180) V = {X, 0}, S = {0, 0}, F = {0, Y}, firstAlongY = FALSE;
  else if (az < 270) V = {X, Y}, S = {X, 0}, F = {0, 0}, firstAlongY = TRUE;
  else V = {0, Y}, S = {X, Y}, F = {X, 0}, firstAlongY = FALSE;
  const LONG zmax = m_nZMin + m_nZRange;
  const TAxoPoint v0 = ProjectToBitmap(V.i, V.j, m_nZMin), s0 = ProjectToBitmap(S.i, S.j, m_nZMin);
  const TAxoPoint f0 = ProjectToBitmap(F.i, F.j, m_nZMin), vt = ProjectToBitmap(V.i, V.j, zmax);
  m_anchors[0] = POINT{vt.x, vt.y};
  const int w = 8 * m_nPrintScale;
  // Bands stop at the bitmap's edge and become narrower there.
  auto left = [&](TAxoPoint p) { return TAxoPoint{std::max(p.x - w, 0), p.y, p.colour}; };
  auto down = [&](TAxoPoint p) { return TAxoPoint{p.x, std::max(p.y - w, 0), p.colour}; };
  const TAxoPoint band1[4] = {vt, v0, left(v0), left(vt)};
  const TAxoPoint band2[4] = {v0, s0, down(s0), down(v0)};
  const TAxoPoint band3[4] = {s0, f0, down(f0), down(s0)};
  FillQuad(pDIB, band1, 251);
  FillQuad(pDIB, band2, 251);
  FillQuad(pDIB, band3, 251);
  DrawLine(pDIB, v0, vt, 252);
  DrawLine(pDIB, v0, s0, 252);
  DrawLine(pDIB, s0, f0, 252);
  DrawLine(pDIB, down(v0), down(s0), 252);
  DrawLine(pDIB, down(s0), down(f0), 252);
  m_anchors[1] = POINT{(down(v0).x + down(s0).x) / 2, (down(v0).y + down(s0).y) / 2 - 10};
  m_anchors[2] = POINT{(down(s0).x + down(f0).x) / 2, (down(s0).y + down(f0).y) / 2 - 10};
  // Ticks every tenth of the largest power of ten within the extent.
  auto ticks = [&](double extent, double step, auto&& place) {
    if (!(extent > 0) || !(step > 0) || !std::isfinite(extent)) {
      place(0.0, 0);
      return;
    }
    // Also guards the division below, since a small extent can round to 0 and then gets only the
    // tick at the origin.
    const double p = RoundToLong(std::pow(10.0, std::trunc(std::log10(extent))));
    if (p <= 0) {
      place(0.0, 0);
      return;
    }
    // An extent of 350 gives p 100 and 36 ticks, 10 apart. An extent of 750 gives n 75, so only
    // every fifth is kept, 50 apart. Positions are divided by the step to become sample or height
    // counts.
    const int n = std::min<LONG>(TruncToLong(extent / p * 10), 10000);
    for (int k = 0; k <= n; ++k) {
      if (n >= 50 && k % 5 != 0) continue;
      place(k * p / 10 / step, k);
    }
  };
  auto tickLength = [&](int k) { return k % 10 == 0 ? w : k % 5 == 0 ? 4 * m_nPrintScale : 2 * m_nPrintScale; };
  const double zStep = m_pStudiable->GetStep(3);
  ticks(static_cast<double>(m_nZRange) * zStep, zStep, [&](double counts, int k) {
    const TAxoPoint p = ProjectToBitmap(V.i, V.j, m_nZMin + counts);
    DrawLine(pDIB, p, TAxoPoint{p.x - tickLength(k), p.y, 0}, 252);
  });
  auto baseTicks = [&](TCorner from, TCorner to, BOOL alongY) {
    const double step = m_pStudiable->GetStep(alongY ? 2 : 1);
    const int n = alongY ? Y : X;
    const int dir = alongY ? (to.j > from.j ? 1 : -1) : (to.i > from.i ? 1 : -1);
    ticks(n * step, step, [&](double samples, int k) {
      const double i = alongY ? from.i : from.i + dir * samples, j = alongY ? from.j + dir * samples : from.j;
      const TAxoPoint p = down(ProjectToBitmap(i, j, m_nZMin));
      DrawLine(pDIB, p, TAxoPoint{p.x, p.y + tickLength(k), 0}, 252);
    });
  };
  // Both base scales count from S, so their zero ticks meet at the shared corner.
  baseTicks(S, V, firstAlongY);
  baseTicks(S, F, !firstAlongY);
}

// Gives the anchors left by DrawScales in thousandths of the bitmap, with y measured from the top.
// For the first anchor at row 300 of 400, y is (400 - 300 - 10) * 1000 / 400 = 225. The array
// needs room for three points.
void CAxonometric::GetLabelAnchors(const CDIB* pDIB, POINT* p) const {
  for (int k = 0; k < 3; ++k) p[k] = POINT{0, 0};
  if (!pDIB || pDIB->Width() <= 0 || pDIB->Height() <= 0) return;
  const int W = pDIB->Width(), H = pDIB->Height();
  for (int k = 0; k < 3; ++k) {
    p[k].x = m_anchors[k].x * 1000 / W;
    p[k].y = (H - m_anchors[k].y - (k == 0 ? 10 : 0)) * 1000 / H;
  }
}

void CAxonometric::ReplaceEdgeBackground(CDIB* pDIB, int nColour) {
  if (!pDIB || !pDIB->Bits() || pDIB->BitsPerPixel() != 8) return;
  // The first pixel stands for the background, so that corner has to be free of drawing. Each
  // column is recoloured from both ends up to the first other index; background enclosed by the
  // drawing keeps its index.
  const BYTE b = pDIB->Bits()[0];
  const int W = pDIB->Width(), H = pDIB->Height();
  for (int x = 0; x < W; ++x) {
    for (int y = 0; y < H; ++y) {
      BYTE* p = pDIB->GetPixelAddress(x, y);
      if (*p != b) break;
      *p = static_cast<BYTE>(nColour);
    }
    for (int y = H - 1; y >= 0; --y) {
      BYTE* p = pDIB->GetPixelAddress(x, y);
      if (*p != b) break;
      *p = static_cast<BYTE>(nColour);
    }
  }
}
