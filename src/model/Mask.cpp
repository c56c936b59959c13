/*
 * Keeps a grid of byte cells with a one-cell border ring in one block, and copies, compares,
 * resamples, recolours, counts and dilates it. Allocate sets the block, both sizes and the cell
 * count together, and the loops rely on that agreement when they walk the cells by pointer.
 * Whole-mask operations run through the block from first cell to last, while interior ones start
 * again at CellIndex(0, y) for each row to step over the border. Fresh cells hold no defined
 * value, so they must be filled or copied into before they are read.
 */
#include "Mask.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Archive.h"
#include "Utilities.h"
#include "resource.h"
#include "KernelClones.h"

IMPLEMENT_SERIAL(CMask, CObject, VERSIONABLE_SCHEMA | 10)

CMask::CMask() : m_nx(0), m_ny(0), m_nCellCount(0) { Allocate(1, 1); }

CMask::CMask(int nx, int ny) : m_nx(0), m_ny(0), m_nCellCount(0) { Allocate(nx, ny); }

CMask::CMask(const CMask& other) : CObject(), m_nx(0), m_ny(0), m_nCellCount(0) {
  Allocate(other.m_nx, other.m_ny);
  if (m_nCellCount) std::memcpy(m_pCells.get(), other.m_pCells.get(), m_nCellCount);
}

CMask& CMask::operator=(const CMask& other) {
  // Without the self test, Allocate would replace the very block that memcpy then reads.
  if (this != &other) {
    Allocate(other.m_nx, other.m_ny);
    if (m_nCellCount) std::memcpy(m_pCells.get(), other.m_pCells.get(), m_nCellCount);
  }
  return *this;
}

CMask::~CMask() = default;

void CMask::Allocate(int nx, int ny) {
  assert(nx >= 0 && ny >= 0);
  nx = std::max(nx, 0);
  ny = std::max(ny, 0);
  // The 64-bit product cannot wrap, so the limit is tested on the true count: 65534 x 65534 points
  // need 65536 * 65536 = 4294967296 cells, one more than a UINT holds, and throw. A 0 x 0 mask
  // still has 4 cells, all of them border.
  const ULONGLONG nCells = static_cast<ULONGLONG>(nx + 2ULL) * static_cast<ULONGLONG>(ny + 2ULL);
  if (nCells > std::numeric_limits<UINT>::max()) throw std::bad_alloc();
  // Allocate first so that a failure leaves the mask as it was.
  std::unique_ptr<BYTE[]> pCells(new BYTE[nCells]);
  m_pCells = std::move(pCells);
  m_nx = nx;
  m_ny = ny;
  m_nCellCount = static_cast<UINT>(nCells);
}

BOOL CMask::IsEqual(const CMask* pOther) const {
  if (pOther == nullptr) return FALSE;
  if (pOther == this) return TRUE;
  if (m_nx != pOther->m_nx || m_ny != pOther->m_ny) return FALSE;
  return std::memcmp(m_pCells.get(), pOther->m_pCells.get(), m_nCellCount) == 0;
}

// ---- resampling -----------------------------------------------------------------------------------

namespace {

// Nearest source index of new index i for a scale s, kept inside 0..n-1 (with the tiny margins
// that make a single-point source give 0).
int NearestSourceIndex(double s, int i, int n) {
  // Going from 6 points to 3 the scale is 2: new 0, 1, 2 read old 0, 2, 4, while the border
  // indices -1 and 3 give -2 and 6, which are held to 0 and 5. The upper limit is applied first so
  // that for n = 1, where it lies just below 0, the lower one wins.
  double v = s * i;
  v = std::min(v, (n - 1) - 1e-12);
  v = std::max(v, 1e-12);
  return RoundToLong(v);
}

}  // namespace

CMask* CMask::Resample(int nx, int ny, PFN_USER_MESSAGE pfnMessage) const {
  assert(nx >= 0 && ny >= 0);
  if (nx < 0 || ny < 0) return nullptr;
  try {
    if (nx == m_nx && ny == m_ny) return new CMask(*this);

    std::unique_ptr<CMask> pNew(new CMask(nx, ny));
    const double sx = nx ? static_cast<double>(m_nx) / nx : 0.0;
    const double sy = ny ? static_cast<double>(m_ny) / ny : 0.0;

    std::vector<int> col(static_cast<size_t>(nx) + 2);  // col[i + 1] = c(i), i = -1..nx
    for (int i = -1; i <= nx; ++i) col[static_cast<size_t>(i + 1)] = NearestSourceIndex(sx, i, m_nx);

    // Top and bottom border rows.
    for (int i = -1; i <= nx; ++i) {
      // The corners use the same index, so the new top left corner copies the cell above old
      // column 0 and not the old corner.
      const int c = col[static_cast<size_t>(i + 1)];
      pNew->Cell(i, -1) = Cell(c, -1);
      pNew->Cell(i, ny) = Cell(c, m_ny);
    }
    for (int j = 0; j < ny; ++j) {
      const int r = NearestSourceIndex(sy, j, m_ny);
      const BYTE* pSrc = m_pCells.get() + CellIndex(0, r);
      BYTE* pDst = pNew->m_pCells.get() + pNew->CellIndex(0, j);
      pDst[-1] = pSrc[-1];
      for (int i = 0; i < nx; ++i) pDst[i] = pSrc[col[static_cast<size_t>(i + 1)]];
      pDst[nx] = pSrc[m_nx];
    }
    return pNew.release();
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, TRUE);
    return nullptr;
  }
}

// ---- whole-mask operations ------------------------------------------------------------------------

void CMask::Fill(BYTE value) {
  if (m_nCellCount) std::memset(m_pCells.get(), value, m_nCellCount);
}

void CMask::SwapValues(BYTE a, BYTE b) {
  BYTE* p = m_pCells.get();
  BYTE* const pEnd = p + m_nCellCount;
  for (; p != pEnd; ++p) {
    // The else keeps a cell just turned from a into b from being turned back in the same pass.
    if (*p == a)
      *p = b;
    else if (*p == b)
      *p = a;
  }
}

namespace {

inline void GrowBox(RECT* pBox, int x, int y) {
  // The box is inclusive and is only extended here, so the caller must set its start: one that
  // starts as all zeros keeps point (0, 0) whatever is found.
  if (x < pBox->left) pBox->left = x;
  if (y < pBox->top) pBox->top = y;
  if (x > pBox->right) pBox->right = x;
  if (y > pBox->bottom) pBox->bottom = y;
}

}  // namespace

BOOL CMask::SetWhereOtherEquals(const CMask& other, BYTE a, BYTE b, RECT* pBox, BOOL bGrowBox) {
  assert(other.m_nx == m_nx && other.m_ny == m_ny);
  if (other.m_nx != m_nx || other.m_ny != m_ny) return FALSE;
  BYTE* p = m_pCells.get();
  const BYTE* q = other.m_pCells.get();
  // Positions matter only for the box, so a flat loop is enough without one. A null pBox takes
  // this path even when bGrowBox is set.
  if (!bGrowBox || pBox == nullptr) {
    for (UINT n = m_nCellCount; n; --n, ++p, ++q)
      if (*q == b) *p = a;
    return TRUE;
  }
  for (int y = -1; y <= m_ny; ++y) {
    // x runs over the nx + 2 cells of a stored row, so both pointers stay in step with (x, y) with
    // no jump between rows.
    for (int x = -1; x <= m_nx; ++x, ++p, ++q) {
      if (*q == b) *p = a;
      if (*p == a) GrowBox(pBox, x, y);
    }
  }
  return TRUE;
}

BOOL CMask::KeepWhereBothEqual(const CMask& other, BYTE a, BYTE b, RECT* pBox) {
  assert(other.m_nx == m_nx && other.m_ny == m_ny);
  if (other.m_nx != m_nx || other.m_ny != m_ny) return FALSE;
  BYTE* p = m_pCells.get();
  const BYTE* q = other.m_pCells.get();
  for (int y = -1; y <= m_ny; ++y) {
    for (int x = -1; x <= m_nx; ++x, ++p, ++q) {
      if (*p == b && *q == b) {
        if (pBox) GrowBox(pBox, x, y);
      } else {
        *p = a;
      }
    }
  }
  return TRUE;
}

BOOL CMask::IsUniform(BYTE value) const {
  for (int y = 0; y < m_ny; ++y) {
    const BYTE* p = m_pCells.get() + CellIndex(0, y);
    for (int x = 0; x < m_nx; ++x)
      if (p[x] != value) return FALSE;
  }
  return TRUE;
}

namespace {

Q_CLONED_KERNEL INT_PTR CountInRow(const BYTE* __restrict p, int n, BYTE value) {
  int k = 0;
  for (int x = 0; x < n; ++x) k += p[x] == value;
  return k;
}

}  // namespace

INT_PTR CMask::CountValue(BYTE value) const {
  INT_PTR n = 0;
  // Rows are counted one at a time because border cells lie between them.
  for (int y = 0; y < m_ny; ++y) n += CountInRow(m_pCells.get() + CellIndex(0, y), m_nx, value);
  return n;
}

BOOL CMask::ContainsValue(BYTE value) const {
  for (int y = 0; y < m_ny; ++y)
    if (std::memchr(m_pCells.get() + CellIndex(0, y), value, static_cast<size_t>(m_nx)) != nullptr) return TRUE;
  return FALSE;
}

// ---- dilation -------------------------------------------------------------------------------------

void DilateMaskWithEllipse(CMask* pMask, int dx, int dy) {
  assert(pMask != nullptr && dx >= 0 && dy >= 0);
  if (pMask == nullptr || dx < 0 || dy < 0) return;

  struct Offset {
    int i, j;
  };
  std::vector<Offset> element;
  // The strict test below drops the ends of the axes, so dx = dy = 1 would keep the centre alone;
  // its four neighbours are therefore listed here. With dx = dy = 2 the test keeps a 3 x 3 block:
  // (1, 1) gives 0.25 + 0.25, but (2, 0) gives 1.
  if (dx == 1 && dy == 1) {
    element = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  } else {
    for (int j = -dy; j <= dy; ++j) {
      for (int i = -dx; i <= dx; ++i) {
        const double u = dx ? static_cast<double>(i) / dx : 0.0;
        const double v = dy ? static_cast<double>(j) / dy : 0.0;
        if (u * u + v * v < 1.0) element.push_back({i, j});
      }
    }
  }

  // The scan reads a copy because in the live mask a cell just stamped would stamp again when the
  // scan reached it, and the region would run on to the right and downwards.
  const CMask source(*pMask);
  const int nx = pMask->GetNx();
  const int ny = pMask->GetNy();
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x) {
      if (source.Cell(x, y) != MASK_NOT_MEASURED) continue;
      for (const Offset& o : element) {
        const int tx = x + o.i;
        const int ty = y + o.j;
        if (tx < 0 || tx >= nx || ty < 0 || ty >= ny) continue;
        pMask->Cell(tx, ty) = MASK_NOT_MEASURED;
      }
    }
  }
}
