/*
 * Zeroes in place the spectrum bins that a centred mask excludes; with nx = 8, bin 0 reads cell 4
 * and bin 4 cell 0.
 */
#include "ComplexMatrix.h"
#include "Mask.h"

BOOL CKXComplexMatrix::ClearMaskedFrequencies(const CMask* pMask) {
  if (pMask == nullptr) return FALSE;
  // A larger mask passes; its extra cells go unread.
  if (pMask->GetNx() < m_nx || pMask->GetNy() < m_ny) return FALSE;
  for (int y = 0; y < m_ny; ++y) {
    const int yc = m_ny == 1 ? 0 : (y + m_ny / 2) % m_ny;
    for (int x = 0; x < m_nx; ++x) {
      const int xc = (x + m_nx / 2) % m_nx;
      if (pMask->Cell(xc, yc) == MASK_NOT_MEASURED) {
        float* z = GetPair(x, y);
        z[0] = 0.0f;
        z[1] = 0.0f;
      }
    }
  }
  return TRUE;
}
