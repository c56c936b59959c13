// Scan-line flood fills of a mask, with the seeds on a heap stack.
#include <cassert>
#include <vector>

#include "Mask.h"

namespace {

struct Seed {
  int x, y;
};

// Fills the 4-connected region of cells equal to the seed's value with value. Rows yFirst..yLast
// are entered; columns -1..nx always. Returns the number of cells changed.
INT_PTR ScanLineFill(CMask& mask, int x, int y, BYTE value, int yFirst, int yLast) {
  const int nx = mask.GetNx();
  BYTE* const pCells = mask.GetCells();
  const BYTE old = pCells[mask.CellIndex(x, y)];
  if (old == value) return 0;

  INT_PTR nCount = 0;
  std::vector<Seed> stack;
  stack.push_back({x, y});
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    BYTE* const row = pCells + mask.CellIndex(0, s.y);  // row[-1] .. row[nx]
    // A seed may have been reached by another run since it was pushed.
    if (row[s.x] != old) continue;
    row[s.x] = value;
    ++nCount;
    int right = s.x;
    while (right + 1 <= nx && row[right + 1] == old) {
      row[++right] = value;
      ++nCount;
    }
    int left = s.x;
    while (left - 1 >= -1 && row[left - 1] == old) {
      row[--left] = value;
      ++nCount;
    }

    auto scan = [&](int ry) {
      const BYTE* const r = pCells + mask.CellIndex(0, ry);
      int i = left;
      while (i <= right) {
        if (r[i] == old) {
          stack.push_back({i, ry});
          while (i <= right && r[i] == old) ++i;
        } else {
          ++i;
        }
      }
    };
    if (s.y + 1 <= yLast) scan(s.y + 1);
    if (s.y - 1 >= yFirst) scan(s.y - 1);
  }
  return nCount;
}

}  // namespace

void CMask::FloodFillCount(int x, int y, BYTE value, INT_PTR& nCount) {
  nCount = 0;
  assert(x >= -1 && x <= m_nx && y >= -1 && y <= m_ny);
  if (x < -1 || x > m_nx || y < -1 || y > m_ny) return;
  nCount = ScanLineFill(*this, x, y, value, -1, m_ny);
}

void CMask::FloodFillInterior(int x, int y, BYTE value) {
  assert(x >= -1 && x <= m_nx && y >= 0 && y < m_ny);
  if (x < -1 || x > m_nx || y < 0 || y >= m_ny) return;
  ScanLineFill(*this, x, y, value, 0, m_ny - 1);
}

void CMask::FloodFromBorder(BYTE from, BYTE to) {
  if (from == to) return;
  INT_PTR n = 0;
  auto visit = [&](int x, int y) {
    if (Cell(x, y) == from) FloodFillCount(x, y, to, n);
  };
  for (int x = -1; x <= m_nx; ++x) visit(x, -1);
  for (int y = -1; y <= m_ny; ++y) visit(-1, y);
  for (int y = -1; y <= m_ny; ++y) visit(m_nx, y);
  for (int x = -1; x <= m_nx; ++x) visit(x, m_ny);
}
