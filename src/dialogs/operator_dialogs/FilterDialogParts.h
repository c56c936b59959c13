// What the surface and profile filtering dialogs share: the five suggested cut-offs of a source, the
// check of a typed cut-off, and the filtering of the preview by the operator's filter code.
#pragma once

#include <memory>

#include "CString.h"
#include "WinTypes.h"

class CCustomEdit;
class CKXMatrix16;
class CMask;

constexpr int CUTOFF_CHOICES = 5;
// The cut-off choice of the value typed in the edit.
constexpr int CUTOFF_CHOICE_TYPED = 5;

struct TCutoffChoices {
  double dValue[CUTOFF_CHOICES] = {};  // mm
  CString strLabel[CUTOFF_CHOICES];    // in the source's X length unit
  BOOL bUsable[CUTOFF_CHOICES] = {};
};

// The suggestions for the source; the choice the cut-off (mm) matches, or CUTOFF_CHOICE_TYPED. A
// matching suggestion that the source cannot use gives way to the nearest lower usable one, never
// below the first.
int FillCutoffSuggestions(const CKXMatrix16& source, double dCutoffMm, TCutoffChoices& choices);

// The millimetre factor of the source's X length unit (1 when the unit is unknown).
double XUnitMmFactor(const CKXMatrix16& source);

// The cut-off typed in the edit, in mm. With the ends cut it must lie within the source's cut-off
// limits (61715); with end effects managed any positive number is taken, and zero or below is
// refused as no number (61713) since the filters need a positive length. FALSE when refused: the
// edit shows the previous cut-off again.
BOOL ReadTypedCutoff(CCustomEdit& edit, const CKXMatrix16& source, BOOL bManageEndEffects, double& dCutoffMm);

// The waviness and roughness of the source by the filter code, as the operator filters them; FALSE
// when the filter fails (the results it gave are kept).
BOOL FilterForPreview(const CKXMatrix16& source, const CMask* pMask, int nFilterCode, BOOL bCutEnds,
                      double dCutoffMm, std::unique_ptr<CKXMatrix16>& waviness,
                      std::unique_ptr<CKXMatrix16>& roughness);
