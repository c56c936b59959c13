// The treatment offered when a studiable with non-measured points is loaded: the fill-in dialog that
// the window layer installs, with the choices kept in the profile.
#pragma once

#include <memory>

#include "CString.h"
#include "KXObject.h"
#include "WinTypes.h"

// What the fill-in dialog is given and hands back. The window layer installs the dialog.
struct TNonMeasuredPointsDialogData {
  CKXObject* pStudiable = nullptr;
  BOOL bFlag = FALSE;  // the inverse of the treatment's flag
  int nMethod = 0;
  int nValue = 0;
  int nSmallZoneSize = 0;
  int nCheckOnlySmallZones = 0;
  int nDilationBeforeFilling = 0;
  double dXStep = 0;
  CString strXStepUnit;
  // After IDOK: the filled copy, of the studiable's kind.
  std::unique_ptr<CKXObject> pResult;
};

// Shows the dialog modally; IDOK or IDCANCEL.
using PFN_NON_MEASURED_POINTS_DIALOG = int (*)(TNonMeasuredPointsDialogData& data);
// Returns the previous one.
PFN_NON_MEASURED_POINTS_DIALOG SetNonMeasuredPointsDialog(PFN_NON_MEASURED_POINTS_DIALOG pfn);
// Whether the window layer installed the dialog.
BOOL IsNonMeasuredPointsDialogInstalled();

// Shows the fill-in dialog with the settings of the profile section of the studiable's kind
// ("NMPManagementForProfilesLoading", "...SurfacesLoading", "...SeriesProfilesLoading"), stores the
// choices back and, when the method is not 0, puts the filled samples into the studiable. 1, or 0 for
// null or another kind. A cancel (or no dialog installed) sets bCancelled to 1 and changes nothing.
int RunNonMeasuredPointsTreatment(CKXObject* pStudiable, BOOL& bCancelled, BOOL bFlag);
