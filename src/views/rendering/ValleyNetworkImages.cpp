/*
 * Draws line vectors through a memory DC straight into an 8-bit bitmap, skipping those outside the
 * depth limits and deriving each pen's palette index and width from the vector's depth relative to
 * the displayed range.
 */
#include "ValleyNetworkImages.h"

#include <algorithm>

#include "CmdTarget.h"
#include "CurveDraw.h"
#include "DIB.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

std::unique_ptr<CDIB> DrawValleyNetworkBitmap(const CKXObject* pStudiable, const CZAxisDisplayPrefs& prefs,
                                              const CSKVectorArray& vectors, int nCount, int nBackgroundColor,
                                              int nLeft, int nTop, int nRight, int nBottom, double dLowest,
                                              double dHighest) {
  if (pStudiable == nullptr) return nullptr;
  const int w = nRight - nLeft, h = nBottom - nTop;
  // entry 0 stays black, as the new bitmap's grey ramp has it
  std::unique_ptr<CDIB> pDIB(NewCurveBitmap(w, h, 0, nBackgroundColor));
  if (!pDIB) return nullptr;
  const double r = prefs.GetRange();
  // The negated test also stops a NaN range; the caller then gets the bare background and nothing
  // is divided by r.
  if (!(r > 0)) return pDIB;
  CDC mem;
  if (!mem.CreateCompatibleDC(nullptr)) return nullptr;
  CCmdTarget waiter;
  waiter.BeginWaitCursor();
  CBitmap* pOld = mem.SelectObject(pDIB.get());
  nCount = std::min<int>(nCount, static_cast<int>(vectors.GetSize()));
  for (int k = 0; k < nCount; ++k) {
    const CSKVector& v = vectors[k];
    const double d = v.dDepth;
    if (!(d >= dLowest && d <= dHighest)) continue;
    // With r = 10, a depth of 4 gives index 100 and width 2; a depth of 12 gives 300, cut to 255,
    // and width 6.
    const double index = std::min(255.0, std::max(0.0, d * 250 / r));
    const double width = std::min(static_cast<double>(std::max(w, h)), std::max(1.0, d / r * 5));
    CPen pen(PS_SOLID, static_cast<int>(RoundToLong(width)), DIBINDEX(RoundToLong(index)));
    CPen* pOldPen = mem.SelectObject(&pen);
    mem.MoveTo(static_cast<int>(RoundToLong(v.x1 * (w - 1))), static_cast<int>(RoundToLong(v.y1 * (h - 1))));
    mem.LineTo(static_cast<int>(RoundToLong(v.x2 * (w - 1))), static_cast<int>(RoundToLong(v.y2 * (h - 1))));
    // GDI must not delete a selected object, so the pen is deselected before its destructor runs.
    mem.SelectObject(pOldPen);
  }
  mem.SelectObject(pOld);
  waiter.EndWaitCursor();
  return pDIB;
}
