// Cell-by-cell value edits of the mask editors and selection tools (border cells included).
#include <cassert>

#include "Mask.h"

// Every cell that is not a becomes a, whatever it held, not just those holding b. The box grows
// only over cells that become a and is never reset here, so the caller must initialise it; border
// cells can push it to -1 or to nx and ny.
void CMask::ToggleValue(BYTE a, BYTE b, BOOL bGrowBox, RECT* pBox) {
  BYTE* p = m_pCells.get();
  for (int y = -1; y <= m_ny; ++y) {
    for (int x = -1; x <= m_nx; ++x, ++p) {
      if (*p == a) {
        *p = b;
      } else {
        *p = a;
        if (bGrowBox && pBox) {
          if (x < pBox->left) pBox->left = x;
          if (y < pBox->top) pBox->top = y;
          if (x > pBox->right) pBox->right = x;
          if (y > pBox->bottom) pBox->bottom = y;
        }
      }
    }
  }
}

// Equal sizes mean equal layouts, so both arrays can be walked in step. Where assert is disabled,
// a size mismatch counts as nothing in common.
BOOL CMask::HasCommonValue(const CMask& other, BYTE value) const {
  assert(other.m_nx == m_nx && other.m_ny == m_ny);
  if (other.m_nx != m_nx || other.m_ny != m_ny) return FALSE;
  const BYTE* p = m_pCells.get();
  const BYTE* q = other.m_pCells.get();
  for (UINT n = m_nCellCount; n; --n, ++p, ++q)
    if (*p == value && *q == value) return TRUE;
  return FALSE;
}

// FALSE means only that the sizes differ; TRUE does not tell whether a cell changed.
BOOL CMask::ReplaceWhereOtherDiffers(const CMask& other, BYTE value, BYTE newValue) {
  assert(other.m_nx == m_nx && other.m_ny == m_ny);
  if (other.m_nx != m_nx || other.m_ny != m_ny) return FALSE;
  BYTE* p = m_pCells.get();
  const BYTE* q = other.m_pCells.get();
  for (UINT n = m_nCellCount; n; --n, ++p, ++q)
    if (*p == value && *q != value) *p = newValue;
  return TRUE;
}
