// The filter settings dialog of the profile studies that filter at a cut-off: the suggested
// cut-offs and the limits offered in the suggestions' unit, the frame's choice shown and taken back.
#pragma once

#include "CString.h"
#include "UnitFamilies.h"

class CWnd;

struct TCutoffDialogChoice {
  int nFilterType = 0;
  int nCutoffChoice = 0;  // a suggestion's index, or the free value
  double dCutoff = 0;     // in mm
  BOOL bEndEffects = FALSE;
};

// The choice edited in the dialog: FALSE when cancelled (the choice then stays). The dialog offers
// every filter type but the first, or none with bFixedType (nFilterType then stays).
BOOL EditCutoffChoice(CWnd* pParent, const TCutoffSuggestion (&suggestions)[CUTOFF_SUGGESTION_COUNT], double dMinCutoff,
                      double dMaxCutoff, const CString& strUnit, BOOL bFixedType, TCutoffDialogChoice& choice);
