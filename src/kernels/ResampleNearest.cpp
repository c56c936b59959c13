/*
 * Builds a new matrix in which each point copies a single source sample, with no averaging, and
 * mask cells follow the same index mapping. A null source or a size below 1 returns null before
 * anything is allocated.
 */
#include "ResampleNearest.h"

#include <algorithm>
#include <memory>
#include <new>

#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "resource.h"

CKXMatrix16* ResampleNearestMatrix16(const CKXMatrix16* src, int nx, int ny, BOOL bCompact) {
  if (!src || nx <= 0 || ny <= 0) return nullptr;
  try {
    auto out = std::make_unique<CKXMatrix16>(nx, ny);
    out->CopyHeader(src, FALSE);
    const CMask* sm = src->GetMask();
    std::unique_ptr<CMask> mask(sm ? new CMask(nx, ny) : nullptr);
    if (src->HasNoUsableHeights()) {
      out->SetNoUsableHeights(TRUE);
      std::fill(out->GetSamples(), out->GetSamples() + out->GetSampleCount(), 0);
      if (!mask) mask = std::make_unique<CMask>(nx, ny);
      mask->Fill(MASK_NOT_MEASURED);
      out->SetMask(mask.release());
      return out.release();
    }
    const int sx = src->GetNx(), sy = src->GetNy();
    for (int g = 0; g < ny; ++g) {
      // Rounds down: with sy = 10 and ny = 4, rows 0 to 3 read source rows 0, 2, 5 and 7. Since g
      // < ny, h stays below sy, and the 64-bit product cannot overflow.
      int h = static_cast<int>(static_cast<long long>(g) * sy / ny);
      for (int m = 0; m < nx; ++m) {
        int t = static_cast<int>(static_cast<long long>(m) * sx / nx);
        out->At(m, g) = src->At(t, h);
        if (mask) mask->Cell(m, g) = sm->Cell(t, h);
      }
    }
    // Step times point count stays equal to the source's on each axis.
    out->m_dXStep = sx * src->m_dXStep / nx;
    out->m_dYStep = sy * src->m_dYStep / ny;
    out->SetMask(mask.release());
    if (bCompact) out->CompactZRange();
    else out->SetZRange(src->GetZMin(), src->GetZMax());
    return out.release();
  } catch (const std::bad_alloc&) {
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return nullptr;
  }
}
