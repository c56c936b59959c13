/*
 * Holds an image of particles on a cleared background and works on its connected regions:
 * labelling, growing and shrinking, tracing outlines and drawing an overlay. Thresholding a
 * surface marks cells as BINARY_SET, and LabelRegions then replaces that mark with a number for
 * each region. Most region work rests on FloodFillLabel, which joins cells through their sides but
 * not their corners. Contours are traced on separate label grids, so extracting them leaves the
 * image unchanged.
 */
#include "BinaryMatrix.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Archive.h"
#include "MaskShapesTrace.h"
#include "ComputationContext.h"
#include "ProxyBarGraph.h"
#include "resource.h"
#include "Utilities.h"

// Reading from an archive creates the object through its default constructor, which is why a 1 by
// 1 image can be built without arguments.
IMPLEMENT_SERIAL(CBinaryMatrix, CKXMatrix16, VERSIONABLE_SCHEMA | 1)

CBinaryMatrix::CBinaryMatrix() : CBinaryMatrix(1, 1) {}

CBinaryMatrix::CBinaryMatrix(int nx, int ny) : CKXMatrix16(nx, ny) {
  std::fill_n(GetSamples(), GetSampleCount(), BINARY_CLEARED);
}

// Copies samples as they are, so the result holds heights until something thresholds it. The mask
// is cloned, so the two objects do not share one.
CBinaryMatrix::CBinaryMatrix(const CKXMatrix<LONG>& other) : CKXMatrix16(other.m_nx, other.m_ny) {
  m_strName = other.m_strName;
  m_strSecondText = other.m_strSecondText;
  m_nAcquisitionType = other.m_nAcquisitionType;
  m_nFlagWord = other.m_nFlagWord;
  m_bNoUsableHeights = other.m_bNoUsableHeights;
  CopyHeader(&other, TRUE);
  if (const CMask* pMask = other.GetMask()) SetMask(new CMask(*pMask));
  if (const size_t n = GetSampleCount()) std::memcpy(GetSamples(), other.GetSamples(), n * sizeof(LONG));
  m_zMin = other.m_zMin;
  m_zMax = other.m_zMax;
}

// Turns positive labels back into the common mark, so that LabelRegions can number the regions
// afresh. Zero and negative samples are left alone.
void CBinaryMatrix::Binarize() {
  LONG* p = GetSamples();
  for (size_t k = 0, n = GetSampleCount(); k < n; ++k)
    if (p[k] > 0) p[k] = BINARY_SET;
  SetZRange(-1, 0);
}

// Replaces the connected region around a cell with the label, using a stack of its own instead of
// recursion, so a large region cannot exhaust the call stack. The arguments are row then column,
// the reverse of At.
void CBinaryMatrix::FloodFillLabel(int nRow, int nColumn, LONG label) {
  if (nRow < 0 || nRow >= m_ny || nColumn < 0 || nColumn >= m_nx) return;
  const LONG old = At(nColumn, nRow);
  // Needed for the loop to end: filling with the value already there would leave every cell still
  // matching.
  if (old == label) return;
  std::vector<POINT> stack;
  stack.push_back({nColumn, nRow});
  while (!stack.empty()) {
    const POINT s = stack.back();
    stack.pop_back();
    if (At(s.x, s.y) != old) continue;  // reached by another run meanwhile
    At(s.x, s.y) = label;
    int right = s.x, left = s.x;
    while (right + 1 < m_nx && At(right + 1, s.y) == old) At(++right, s.y) = label;
    while (left - 1 >= 0 && At(left - 1, s.y) == old) At(--left, s.y) = label;
    // Looks only at the columns of the run just filled, so diagonal contact does not join regions.
    // Each stretch of matching cells gets one seed: a run over columns 2 to 6 with a foreign cell
    // at 4 in the next row pushes seeds at 2 and 5.
    for (int ry : {s.y + 1, s.y - 1}) {
      if (ry < 0 || ry >= m_ny) continue;
      for (int i = left; i <= right;) {
        if (At(i, ry) == old) {
          stack.push_back({i, ry});
          while (i <= right && At(i, ry) == old) ++i;
        } else {
          ++i;
        }
      }
    }
  }
}

// Numbers the regions from 1 in the order a row by row scan meets them. A filled region no longer
// holds BINARY_SET, so each is counted once.
void CBinaryMatrix::LabelRegions() {
  LONG n = 0;
  for (int j = 0; j < m_ny; ++j)
    for (int i = 0; i < m_nx; ++i)
      if (At(i, j) == BINARY_SET) FloodFillLabel(j, i, ++n);
  SetZRange(0, n);
}

void CBinaryMatrix::LabelRegionsOfValue(LONG value, std::vector<POINT>& points, std::vector<LONG>& labels) {
  points.clear();
  labels.clear();
  LONG label = BINARY_FIRST_TEMPORARY_LABEL - 1;
  for (int j = 0; j < m_ny; ++j)
    for (int i = 0; i < m_nx; ++i) {
      if (At(i, j) != value) continue;
      // Skips the label equal to the value sought: filling with it would change nothing, and the
      // scan would find the same region again at its next cell.
      if (++label == value) ++label;
      labels.push_back(label);
      // The first cell met in scan order, thus the leftmost cell of the region's top row; entry k
      // belongs to labels[k].
      points.push_back({i, j});
      FloodFillLabel(j, i, label);
    }
  SetZRange(0, label);
}

// Gives the value to every region that touches the border and does not hold it yet. Regions cut
// off from the border stay as they are.
void CBinaryMatrix::FillBorderRegions(LONG value) {
  if (m_nx < 1 || m_ny < 1) return;
  auto seed = [&](int i, int j) {
    if (At(i, j) != value) FloodFillLabel(j, i, value);
  };
  for (int i = 0; i < m_nx; ++i) seed(i, 0);
  for (int i = 0; i < m_nx; ++i) seed(i, m_ny - 1);
  // The corners belong to the top and bottom rows already done, so the sides run from 1 to m_ny -
  // 2.
  for (int j = 1; j < m_ny - 1; ++j) seed(0, j);
  for (int j = 1; j < m_ny - 1; ++j) seed(m_nx - 1, j);
}

void CBinaryMatrix::Dilate(int n) {
  // Neighbours are counted in a copy taken beforehand; otherwise cells set in this pass would
  // count for later ones and the growth would run along the scan. A smaller n grows more.
  const CKXMatrix16 before(*this);
  for (int j = 0; j < m_ny; ++j)
    for (int i = 0; i < m_nx; ++i)
      if (before.At(i, j) == BINARY_CLEARED && CountEqualNeighbours(before, j, i, BINARY_SET) >= n)
        At(i, j) = BINARY_SET;
}

void CBinaryMatrix::Erode(int n) {
  // As in Dilate, the copy keeps cells cleared in this pass from wearing away their neighbours in
  // the same pass.
  const CKXMatrix16 before(*this);
  for (int j = 0; j < m_ny; ++j)
    for (int i = 0; i < m_nx; ++i)
      if (before.At(i, j) == BINARY_SET && CountEqualNeighbours(before, j, i, BINARY_CLEARED) >= n)
        At(i, j) = BINARY_CLEARED;
}

BOOL CBinaryMatrix::TraceRegionContour(const RECT& rect, LONG label, POINT start, TContour& points) const {
  // The leading :: reaches the free function; without it the name would resolve to this member.
  return ::TraceRegionContour(
      m_nx, m_ny, rect, [&](int x, int y) { return At(x, y) == label; }, start, points);
}

namespace {

// Labels the regions where matches holds on a grid of their own (so no label can meet a sample
// value) and appends their outlines shifted by (dx, dy).
template <class Matches>
void AppendRegionOutlines(int nx, int ny, Matches matches, int dx, int dy, std::vector<TContour>& contours) {
  std::vector<LONG> grid, labels;
  std::vector<POINT> seeds;
  LabelMatchingRegions(nx, ny, matches, 1, grid, labels, seeds);
  // Right and bottom are the last column and row themselves, not one past them.
  const RECT whole{0, 0, nx - 1, ny - 1};
  for (size_t k = 0; k < labels.size(); ++k) {
    TContour c;
    const LONG label = labels[k];
    // A region whose outline cannot be traced is left out, and the others are still appended.
    if (!TraceRegionContour(
            nx, ny, whole, [&](int x, int y) { return grid[static_cast<size_t>(y) * nx + x] == label; }, seeds[k], c))
      continue;
    for (POINT& p : c) {
      p.x += dx;
      p.y += dy;
    }
    contours.push_back(std::move(c));
  }
}

}  // namespace

BOOL CBinaryMatrix::ExtractContours(std::vector<TContour>& contours, LONG value, const RECT& rectIn) const {
  RECT rect = rectIn;
  // A rectangle over the whole image may also be given with its size as right and bottom: for 10
  // by 8, {0, 0, 10, 8} becomes {0, 0, 9, 7}. A partial rectangle must already name its last
  // column and row.
  if (rect.left == 0 && rect.top == 0 && rect.right == m_nx && rect.bottom == m_ny)
    rect = RECT{0, 0, m_nx - 1, m_ny - 1};
  if (rect.left < 0 || rect.top < 0 || rect.right > m_nx - 1 || rect.bottom > m_ny - 1 || rect.left > rect.right ||
      rect.top > rect.bottom)
    return FALSE;
  const int w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
  // Working on a cut-out closes regions at the edge of the rectangle. The offsets passed below
  // move the outlines back to image coordinates.
  CBinaryMatrix sub(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) sub.At(i, j) = At(rect.left + i, rect.top + j);

  AppendRegionOutlines(
      w, h, [&](int x, int y) { return sub.At(x, y) == value; }, rect.left, rect.top, contours);

  // Joining the background that touches the border to the particles leaves the enclosed holes as
  // the remaining regions of 0.
  CBinaryMatrix holes(sub);
  holes.FillBorderRegions(value);
  AppendRegionOutlines(
      w, h, [&](int x, int y) { return holes.At(x, y) == BINARY_CLEARED; }, rect.left, rect.top, contours);
  return TRUE;
}

BOOL CBinaryMatrix::AppendContourSnakes(CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pReference,
                                        LONG value, const RECT& rect) const {
  if (pReference == nullptr) return FALSE;
  std::vector<TContour> contours;
  if (!ExtractContours(contours, value, rect)) return FALSE;
  AppendContoursAsSnakes(contours, snakes, templateSnake, pReference->m_nx, pReference->m_ny);
  return TRUE;
}

// ---- free functions -------------------------------------------------------------------------------

int BinaryImageFromThresholds(CBinaryMatrix** ppImage, BOOL bBelow, BOOL bBetween, BOOL bAbove,
                              const CProxyBarGraph& progress, double dUpper, double dLower,
                              const CKXMatrix16* pStudiable, PFN_USER_MESSAGE pfnMessage) {
  if (pStudiable == nullptr || ppImage == nullptr) return 0;
  const CProxyBarGraph& level = progress;
  level.PushLevel();
  level.SetTextFromResource(IDS_PROGRESS_THRESHOLDING);
  level.SetStage(100, 100);

  // Converted before subtracting, since the span of two LONG values may not fit a LONG.
  const double dRange = static_cast<double>(pStudiable->m_zMax) - pStudiable->m_zMin;
  // The thresholds are fractions of the height range. For heights from -100 to 300, an upper
  // fraction of 0.75 gives -100 + 300 = 200 and a lower one of 0.25 gives 0.
  const double t1 = pStudiable->m_zMin + static_cast<double>(SaturatedLongLong(dRange * dUpper));
  const double t2 = pStudiable->m_zMin + static_cast<double>(SaturatedLongLong(dRange * dLower));

  std::unique_ptr<CBinaryMatrix> pImage;
  try {
    pImage = std::make_unique<CBinaryMatrix>(*pStudiable);
  } catch (const std::bad_alloc&) {
    // The caller's previous image is still intact here, as it is deleted only once the new one
    // exists.
    level.Reset();
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return 0;
  }
  const CMask* pMask = pStudiable->GetMask();
  // Non-measured cells become cleared below, so the result carries no mask. pMask points to the
  // source's mask, not to this copy.
  pImage->DeleteMask();
  // The old image is deleted, so *ppImage must be null or point to an object made with new.
  delete *ppImage;
  *ppImage = pImage.release();
  CBinaryMatrix& image = **ppImage;

  const int nx = image.m_nx, ny = image.m_ny;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      LONG& s = image.At(i, j);
      if (pMask && pMask->Cell(i, j) == MASK_NOT_MEASURED) {
        s = BINARY_CLEARED;
        continue;
      }
      // Both comparisons are strict: a height equal to t1 counts as between, one equal to t2 as
      // below.
      const BOOL bFlag = s > t1 ? bAbove : (s > t2 ? bBetween : bBelow);
      s = bFlag ? BINARY_SET : BINARY_CLEARED;
    }
    // When progress is refused, *ppImage already holds the new, partly thresholded image, which
    // the caller owns despite the 0.
    if (j % 5 == 0 && !level.SetProgress(j, ny)) return 0;  // the window has been reset
  }
  level.PopLevel();
  image.SetZRange(-1, 0);
  image.LabelRegions();
  return 1;
}

// Clears the cells whose label is not listed; the kept regions retain their numbers. An empty list
// clears them all. The caller owns the copy.
CBinaryMatrix* BinaryImageKeepingLabels(const CBinaryMatrix* pImage, const std::vector<LONG>& labels) {
  if (pImage == nullptr) return nullptr;
  auto pCopy = std::make_unique<CBinaryMatrix>(*pImage);
  LONG* p = pCopy->GetSamples();
  for (size_t k = 0, n = pCopy->GetSampleCount(); k < n; ++k) {
    if (p[k] == 0) continue;
    if (std::find(labels.begin(), labels.end(), p[k]) == labels.end()) p[k] = 0;
  }
  return pCopy.release();
}

// ---- overlay bitmap --------------------------------------------------------------------------------

namespace {
PFN_RENDER_STUDIABLE_8BIT g_pfnRenderer = nullptr;
}

// Returns the renderer set before, so a caller can put it back. While none is set,
// BinaryOverlayDIB returns null.
PFN_RENDER_STUDIABLE_8BIT SetStudiableRenderer8(PFN_RENDER_STUDIABLE_8BIT pfn) {
  PFN_RENDER_STUDIABLE_8BIT pOld = g_pfnRenderer;
  g_pfnRenderer = pfn;
  return pOld;
}

IPaletteImage8* BinaryOverlayDIB(const CBinaryMatrix* pBinary, const CKXObject* pStudiable, COLORREF colour) {
  if (pBinary == nullptr || pStudiable == nullptr || g_pfnRenderer == nullptr) return nullptr;
  std::unique_ptr<IPaletteImage8> pImage(g_pfnRenderer(pStudiable));
  // The rendering must cover the binary image, or the loops below would write past its rows.
  if (!pImage || pImage->GetWidth() < pBinary->m_nx || pImage->GetHeight() < pBinary->m_ny) return nullptr;
  pImage->SetColorTableEntry(BINARY_OVERLAY_INDEX, colour);
  const int ny = pBinary->m_ny;
  for (int y = 0; y < ny; ++y) {
    // Rows are stored from the bottom up: with ny = 3, image row 0 goes to bitmap row 2.
    BYTE* row = pImage->GetRowBits(ny - 1 - y);
    // The background is painted and the particles keep their rendered colours.
    for (int x = 0; x < pBinary->m_nx; ++x)
      if (pBinary->At(x, y) == BINARY_CLEARED) row[x] = static_cast<BYTE>(BINARY_OVERLAY_INDEX);
  }
  return pImage.release();
}
