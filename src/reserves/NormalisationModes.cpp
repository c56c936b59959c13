/*
 * Judges the two normalisation modes from the studiable's sample counts, length units and physical
 * lengths, and passes requests for a mode to a chooser installed at run time as a plain function
 * pointer.
 */
#include "NormalisationModes.h"

#include "KXObject.h"
#include "StudiableAccess.h"
#include "UnitFamilies.h"
#include "Units.h"

void GetPossibleImageNormalizations(const CKXObject* pStudiable, BOOL& bMode0Allowed, int& nCurrentMode,
                                    BOOL& bMode1Allowed) {
  bMode0Allowed = TRUE;
  bMode1Allowed = TRUE;
  if (!pStudiable) return;
  const LONGLONG nx = StudiableGetAxisPointCount(pStudiable, AXIS_X);
  const LONGLONG ny = StudiableGetAxisPointCount(pStudiable, AXIS_Y);
  // The limit is strict and tested both ways: 400 samples against 20 still pass, 401 do not.
  if (nx > 20 * ny || ny > 20 * nx) bMode0Allowed = FALSE;
  if (!IsSameUnitFamily(StudiableGetLengthUnit(pStudiable, AXIS_X), StudiableGetLengthUnit(pStudiable, AXIS_Y))) {
    bMode1Allowed = FALSE;
  } else {
    // Lengths are compared only within one unit family, both in millimetres, so axes in different
    // units of that family compare correctly.
    const double x = StudiableGetXLengthMm(pStudiable), y = StudiableGetYLengthMm(pStudiable);
    if (x > 20 * y || y > 20 * x) bMode1Allowed = FALSE;
  }
  if (!bMode0Allowed && nCurrentMode == 0) nCurrentMode = -1;
  if (!bMode1Allowed && nCurrentMode == 1) nCurrentMode = -1;
}

namespace {
PFN_CHOOSE_NORMALISATION g_pfnChooser = nullptr;
}

void SetNormalisationChooser(PFN_CHOOSE_NORMALISATION pfn) { g_pfnChooser = pfn; }

BOOL ChooseImageNormalisation(int& nSelection, const CKXObject* pStudiable, CWnd* pParent) {
  return g_pfnChooser ? g_pfnChooser(nSelection, pStudiable, pParent) : FALSE;
}
