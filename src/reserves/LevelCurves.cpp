/*
 * Turns a height matrix into a contour bitmap by sorting samples into bands and drawing a line
 * wherever neighbours fall in different bands. MakeLevelCurvesImage runs the whole path: Setup
 * stores the inputs and the cell scale, Draw derives level step, base, pens and bitmap, and
 * TraceLevels walks the samples and draws. For each sample the four side crossings and, for
 * corners, the eight ring crossings are left in members that the drawing helpers read, so these
 * are valid for the current cell alone. Draw must follow Setup, because it takes matrix, size and
 * settings from there.
 */
#include "LevelCurves.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "CmdTarget.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "StudiableImages.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// One pen slot per colour-table index used here: levels fill the low slots, and slot 253 is set
// apart for the line or background colour.
constexpr int kPenCount = 255;
constexpr int kLinePen = 253;

// a double saturated into a LONG before truncation
LONG SaturatedTrunc(double v) {
  // NaN is the one value unequal to itself; it becomes 0.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return SaturatedLong(v);
}

}  // namespace

// The pens are empty at first; Draw creates them for the level count it is given.
CLevelCurves::CLevelCurves() : m_pPrefs(std::make_unique<CZAxisDisplayPrefs>()), m_pPens(new CPen[kPenCount]) {}

// Defined here because the header merely declares CPen and CZAxisDisplayPrefs, and unique_ptr
// needs the full types to delete them.
CLevelCurves::~CLevelCurves() = default;

void CLevelCurves::Setup(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pMatrix, int nWidth, int nHeight,
                         BOOL bImage) {
  // The settings are copied, so the caller's may go away; the matrix is kept by pointer and must
  // live until Draw has returned.
  if (pPrefs) *m_pPrefs = *pPrefs;
  m_pMatrix = pMatrix;
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  m_bImage = bImage;
  const int nx = pMatrix ? pMatrix->GetNx() : 0, ny = pMatrix ? pMatrix->GetNy() : 0;
  // Two pixels of the size are held back for the offset of 2 in CellCorners: width 102 and 50
  // columns give a scale of 2.
  m_dXScale = nx > 0 ? double(nWidth - 2) / nx : 0;
  m_dYScale = ny > 0 ? double(nHeight - 2) / ny : 0;
}

// The difference of two LONGs can exceed 32 bits, hence long long. Division truncates toward zero:
// with base 100 and step 50, both 60 and 120 are in band 0, and 150 is in band 1.
long long CLevelCurves::Band(LONG s) const { return (static_cast<long long>(s) - m_nBase) / m_nLevelStep; }

// Compares two samples in either order and reports one line at most, that of the higher band. With
// base 0, step 100 and colour step 24, samples 180 and 320 are in bands 1 and 3, giving level 300
// and colour 72; level 200 gets no line of its own on this side.
CLevelCurves::TCrossing CLevelCurves::Crossing(LONG s1, LONG s2) const {
  TCrossing c;
  const long long b1 = Band(s1), b2 = Band(s2);
  if (b1 == b2) return c;
  const long long band = std::max(b1, b2);
  c.bCrosses = TRUE;
  c.nColor = static_cast<int>(std::clamp<long long>(band * m_nColorStep, -1000000, 1000000));
  c.nLevel = SaturatedTrunc(double(m_nBase) + double(band) * m_nLevelStep);
  return c;
}

CLevelCurves::TCrossing CLevelCurves::CrossingDown(LONG s, LONG lower) const {
  // A side counts from its higher sample alone, so a side shared by two cells is not drawn twice.
  if (Band(s) <= Band(lower)) return TCrossing{};
  return Crossing(s, lower);
}

// A cell's right and bottom corners come from the same formula as the next cell's left and top, so
// rounding leaves no gaps between them.
void CLevelCurves::CellCorners(int i, int j, int& x0, int& y0, int& x1, int& y1) const {
  x0 = SaturatedRound(2 + j * m_dXScale);
  y0 = SaturatedRound(2 + i * m_dYScale);
  x1 = SaturatedRound(2 + (j + 1) * m_dXScale);
  y1 = SaturatedRound(2 + (i + 1) * m_dYScale);
}

void CLevelCurves::DrawSegment(CDC* pDC, int nColor, int x0, int y0, int x1, int y1) {
  int pen = kLinePen;
  if (!m_bImage) {
    // Undoes the colour computation of Crossing: 72 / 24 - 1 is pen 2. Bands outside the levels
    // are dropped, such as band 10 at the very top of a range with 9 levels.
    pen = nColor / m_nColorStep - 1;
    if (pen < 0 || pen >= m_nLevels) return;
  }
  m_nCurrentLevel = nColor;
  pDC->SelectObject(&m_pPens[pen]);
  // there and back, so that both end pixels are set
  pDC->MoveTo(x0, y0);
  pDC->LineTo(x1, y1);
  pDC->LineTo(x0, y0);
}

void CLevelCurves::DrawCellSides(CDC* pDC, int i, int j) {
  int x0, y0, x1, y1;
  CellCorners(i, j, x0, y0, x1, y1);
  // Relies on TraceLevels having set the four sides for this same cell.
  if (m_U.bCrosses) DrawSegment(pDC, m_U.nColor, x0, y0, x1, y0);
  if (m_D.bCrosses) DrawSegment(pDC, m_D.nColor, x0, y1, x1, y1);
  if (m_R.bCrosses) DrawSegment(pDC, m_R.nColor, x1, y0, x1, y1);
  if (m_L.bCrosses) DrawSegment(pDC, m_L.nColor, x0, y0, x0, y1);
}

// Changes nothing despite its name: it returns the colour of the first crossing side in the order
// left, right, down, up.
int CLevelCurves::SetLevelFromEdges() const {
  if (m_L.bCrosses) return m_L.nColor;
  if (m_R.bCrosses) return m_R.nColor;
  if (m_D.bCrosses) return m_D.nColor;
  return m_U.nColor;
}

// Compares each corner neighbour with the two side neighbours next to it. Edges 1 and 2 meet at
// the upper left, 3 and 4 at the upper right, 5 and 6 at the lower right, 7 and 8 at the lower
// left.
void CLevelCurves::AnalyseRing(int i, int j) {
  const CKXMatrix16& m = *m_pMatrix;
  const LONG up = m.At(j, i - 1), down = m.At(j, i + 1), right = m.At(j + 1, i), left = m.At(j - 1, i);
  const LONG ul = m.At(j - 1, i - 1), ur = m.At(j + 1, i - 1), dl = m.At(j - 1, i + 1), dr = m.At(j + 1, i + 1);
  m_E[1] = Crossing(up, ul);
  m_E[2] = Crossing(left, ul);
  m_E[3] = Crossing(ur, up);
  m_E[4] = Crossing(ur, right);
  m_E[5] = Crossing(down, dr);
  m_E[6] = Crossing(right, dr);
  m_E[7] = Crossing(dl, down);
  m_E[8] = Crossing(dl, left);
}

void CLevelCurves::TraceLevels(CDC* pDC) {
  const CKXMatrix16& m = *m_pMatrix;
  const int nx = m.GetNx(), ny = m.GetNy();
  auto e = [this](int k) { return bool(m_E[k].bCrosses); };
  auto same = [this](int a, int b) { return m_E[a].bCrosses && m_E[b].bCrosses && m_E[a].nLevel == m_E[b].nLevel; };
  // The outermost rows and columns are skipped as centres, because AnalyseRing reads all eight
  // neighbours.
  for (int i = 1; i + 1 < ny; ++i) {
    for (int j = 1; j + 1 < nx; ++j) {
      const LONG s = m.At(j, i);
      const LONG up = m.At(j, i - 1), down = m.At(j, i + 1), right = m.At(j + 1, i), left = m.At(j - 1, i);
      // A side is set when the neighbour lies in a lower band: base 0, step 100, s = 250 and up =
      // 150 give level 200 on the upper side.
      m_U = up < s ? CrossingDown(s, up) : TCrossing{};
      m_D = down < s ? CrossingDown(s, down) : TCrossing{};
      m_R = right < s ? CrossingDown(s, right) : TCrossing{};
      m_L = left < s ? CrossingDown(s, left) : TCrossing{};
      const int count = int(bool(m_U.bCrosses)) + bool(m_D.bCrosses) + bool(m_R.bCrosses) + bool(m_L.bCrosses);
      if (count == 0) continue;
      // One side, three sides or two opposite ones have no single corner to cut, so the line
      // follows the sides.
      if (count == 1 || count == 3 || (count == 2 && ((m_U.bCrosses && m_D.bCrosses) || (m_R.bCrosses && m_L.bCrosses)))) {
        DrawCellSides(pDC, i, j);
        continue;
      }
      AnalyseRing(i, j);
      // The same level leaves the ring at the upper left and at the lower right, so a line passes
      // through this cell from one corner to the other.
      const bool falling = (e(1) && (same(1, 5) || same(1, 6))) || (e(2) && (same(2, 5) || same(2, 6)));
      const bool rising = (e(3) && (same(3, 8) || same(3, 7))) || (e(4) && (same(4, 8) || same(4, 7)));
      int x0, y0, x1, y1;
      CellCorners(i, j, x0, y0, x1, y1);
      auto fallingDiagonal = [&](int c) { DrawSegment(pDC, c, x0, y0, x1, y1); };
      auto risingDiagonal = [&](int c) { DrawSegment(pDC, c, x0, y1, x1, y0); };
      // A diagonal replaces the four sides when the line passes through one pair of corners and
      // the other pair has no crossing; otherwise the cell is outlined.
      if (count == 4) {
        // a local top
        if (falling && !e(3) && !e(4) && !e(7) && !e(8)) fallingDiagonal(m_U.nColor);
        else if (!rising || e(1) || e(2) || e(5) || e(6)) DrawCellSides(pDC, i, j);
        else risingDiagonal(m_U.nColor);
        continue;
      }
      // two adjacent sides: a corner
      if (falling) {
        // Here top stands for the upper right corner and bottom for the lower left, the two that
        // the falling diagonal does not touch.
        const bool top = e(3) || e(4), bottom = e(7) || e(8);
        if (!top && !bottom) {
          fallingDiagonal(SetLevelFromEdges());
        } else if ((e(3) && e(4) && !bottom) || (e(7) && e(8) && !top)) {
          // One of those corners is cut off on both its edges and the other is quiet. The colour
          // is the highest found at the ends of the diagonal; an edge without a crossing enters
          // with colour 0.
          fallingDiagonal(std::max({m_E[6].nColor, m_E[2].nColor, m_E[5].nColor, m_E[1].nColor}));
        } else if (e(3) && e(4) && e(7) && e(8) && m_E[7].nLevel == m_E[8].nLevel && m_E[3].nLevel == m_E[4].nLevel) {
          fallingDiagonal(SetLevelFromEdges());
        } else if (m_D.bCrosses && m_L.bCrosses && m_L.nLevel == m_D.nLevel && same(7, 8) && m_L.nLevel != m_E[7].nLevel) {
          // Both sides carry one level and the lower left corner another, so they are two separate
          // lines and the diagonal can stand for the first.
          fallingDiagonal(m_L.nColor);
        } else if (m_U.bCrosses && m_R.bCrosses && m_R.nLevel == m_U.nLevel && same(3, 4) && m_R.nLevel != m_E[3].nLevel) {
          fallingDiagonal(m_U.nColor);
        } else {
          DrawCellSides(pDC, i, j);
        }
      } else if (rising) {
        // The mirror image of the falling case: the corners to check are now the upper left and
        // the lower right.
        const bool top = e(1) || e(2), bottom = e(5) || e(6);
        if (!top && !bottom) {
          risingDiagonal(SetLevelFromEdges());
        } else if ((e(1) && e(2) && !bottom) || (e(5) && e(6) && !top)) {
          risingDiagonal(std::max({m_E[8].nColor, m_E[4].nColor, m_E[7].nColor, m_E[3].nColor}));
        } else if (e(1) && e(2) && e(5) && e(6) && m_E[2].nLevel == m_E[1].nLevel && m_E[5].nLevel == m_E[6].nLevel) {
          risingDiagonal(SetLevelFromEdges());
        } else if (m_U.bCrosses && m_L.bCrosses && m_L.nLevel == m_U.nLevel && same(2, 1) && m_L.nLevel != m_E[2].nLevel) {
          risingDiagonal(m_U.nColor);
        } else if (m_D.bCrosses && m_R.bCrosses && m_R.nLevel == m_D.nLevel && same(5, 6) && m_R.nLevel != m_E[5].nLevel) {
          risingDiagonal(m_D.nColor);
        } else {
          DrawCellSides(pDC, i, j);
        }
      } else {
        DrawCellSides(pDC, i, j);
      }
    }
  }
}

CDIB* CLevelCurves::Draw(CDC* pDC, int nLineColor, int nLevelCount) {
  if (!pDC || !m_pMatrix || m_nWidth <= 0 || m_nHeight <= 0) return nullptr;
  CWaitCursor wait;
  const int saved = pDC->SaveDC();
  if (saved == 0) return nullptr;
  try {
    // more levels than colour-table indices below the background would divide by a zero colour step
    m_nLevels = std::clamp(nLevelCount, 0, kMaxLevels);
    const CKXMatrix16& m = *m_pMatrix;
    double F = UnitToMillimetreFactor(m_pPrefs->m_strUnit) / UnitToMillimetreFactor(m.m_strZLengthUnit);
    if (!std::isfinite(F) || F == 0) F = 1;
    const double q = m.m_dZRatio != 0 ? m.m_dZStep / m.m_dZRatio : 0;
    // Converts the displayed range to sample counts: a range of 2 with F = 1000 and q = 0.5 is
    // 4000 counts. An unusable q gives 0.
    const double rangeCounts = (q != 0 && std::isfinite(q)) ? m_pPrefs->GetRange() * F / q : 0;
    // At least 1, since Band divides by it. A range of 1000 counts with 9 levels gives steps of
    // 100.
    m_nLevelStep = std::max<LONG>(1, SaturatedTrunc(rangeCounts / (m_nLevels + 1)));
    // Spreads the levels over the colour table below the line entry: 9 levels give a step of 24
    // and indices 24 to 216.
    m_nColorStep = 249 / (m_nLevels + 1);
    // The levels start at the bottom of the displayed range: the data's own, or the part of it that
    // holds the surface when the frame narrowed it to leave a few spikes out.
    double zMin = m.GetZMin(), zMax = m.GetZMax();
    if (q != 0 && std::isfinite(q)) {
      const double lo = std::round(m_pPrefs->m_dDataMin * F / q), hi = std::round(m_pPrefs->m_dDataMax * F / q);
      // The displayed limits count only when they lie within the data and cut something off.
      if (lo >= zMin && hi <= zMax && lo < hi && (lo > zMin || hi < zMax)) zMin = lo, zMax = hi;
    }
    // Display type 1 hangs the range from the top value, the others start it at the bottom.
    m_nBase = m_pPrefs->m_nDisplayType == 1 ? SaturatedTrunc(zMax - SaturatedTrunc(rangeCounts)) : SaturatedTrunc(zMin);

    // Pens of an earlier Draw are released first, as their colours depend on the level count.
    for (int i = 0; i < kPenCount; ++i) m_pPens[i].DeleteObject();
    // DIBINDEX makes a pen write a colour-table index, not an RGB colour, into the 8-bit bitmap.
    for (int i = 0; i < m_nLevels; ++i) m_pPens[i].CreatePen(PS_SOLID, 1, DIBINDEX((i + 1) * m_nColorStep));
    m_pPens[kLinePen].CreatePen(PS_SOLID, 1, DIBINDEX(kLinePen));

    std::unique_ptr<CDIB> dib(NewDIB(m_nWidth, m_nHeight, 8));
    if (!dib) {
      pDC->RestoreDC(saved);
      return nullptr;
    }
    dib->SetColorTableEntry(kLinePen, nLineColor);
    CBitmap* old = pDC->SelectObject(dib.get());
    if (m_bImage) {
      std::unique_ptr<CDIB> image(MakeSurfaceImage(m_pPrefs.get(), 1, 1, nullptr, 0, 0, m_pMatrix));
      if (image) {
        // equal colour tables, so that the stretch copies indices
        image->SetColorTableEntry(kLinePen, nLineColor);
        CopyColorTable(image.get(), dib.get());
        image->DrawInRect(pDC, 0, 0, m_nWidth, m_nHeight);
      }
    } else {
      dib->Fill(kLinePen);
    }
    if (m_nLevels > 0 || m_bImage) {
      pDC->SelectObject(&m_pPens[m_bImage ? kLinePen : 0]);
      TraceLevels(pDC);
    }
    // The bitmap has to leave the device context before it is handed to the caller.
    pDC->SelectObject(old);
    pDC->RestoreDC(saved);
    return dib.release();
  } catch (const std::bad_alloc&) {
    pDC->RestoreDC(saved);
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONERROR, TRUE);
    return nullptr;
  }
}

CDIB* MakeLevelCurvesImage(const CKXMatrix16* pMatrix, int nWidth, int nHeight, const CZAxisDisplayPrefs* pPrefs,
                           BOOL bImage, int nLineColor, int nLevelCount, int nNonMeasuredColor) {
  if (!pMatrix) return nullptr;
  CZAxisDisplayPrefs tmp;
  if (!pPrefs) {
    InitZAxisDisplayPrefs(pMatrix, tmp);
    pPrefs = &tmp;
  }
  CLevelCurves curves;
  curves.Setup(pPrefs, pMatrix, nWidth, nHeight, bImage);
  CDC mem;
  if (!mem.CreateCompatibleDC(nullptr)) return nullptr;
  // 10 and -10 both ask for 9 levels. INT_MIN is caught first because its absolute value does not
  // fit an int; Draw then limits the count to kMaxLevels.
  const int levels = nLevelCount == INT_MIN ? INT_MAX : std::abs(nLevelCount) - 1;
  CDIB* dib = curves.Draw(&mem, nLineColor, levels);
  if (dib && pMatrix->GetMask() && nLineColor != 7) {
    // The mask has one cell per sample, so it is resampled to the bitmap's pixels first. If that
    // fails, the curves are returned without the painting.
    std::unique_ptr<CMask> resampled(pMatrix->GetMask()->Resample(dib->Width(), dib->Height(), ShowUserMessage));
    if (resampled) PaintNonMeasuredPoints(nNonMeasuredColor, dib, resampled.get());
  }
  return dib;
}
