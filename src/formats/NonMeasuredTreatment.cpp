/*
 * Runs the fill-in dialog for a studiable with non-measured points. The kind picks the profile
 * section that holds the last choices; they go into the dialog data, come back after IDOK and are
 * stored again. The filled copy the dialog hands back then overwrites the samples and mask of the
 * studiable. The dialog is a function pointer, so it has to be installed before a treatment can do
 * more than report a cancel.
 */
#include "NonMeasuredTreatment.h"

#include <algorithm>

#include "Exceptions.h"
#include "FillNonMeasured.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "afxres.h"
#include "ComputationContext.h"

namespace {
PFN_NON_MEASURED_POINTS_DIALOG g_pfnNonMeasuredPointsDialog = nullptr;
}

PFN_NON_MEASURED_POINTS_DIALOG SetNonMeasuredPointsDialog(PFN_NON_MEASURED_POINTS_DIALOG pfn) {
  PFN_NON_MEASURED_POINTS_DIALOG pOld = g_pfnNonMeasuredPointsDialog;
  g_pfnNonMeasuredPointsDialog = pfn;
  return pOld;
}

BOOL IsNonMeasuredPointsDialogInstalled() { return g_pfnNonMeasuredPointsDialog != nullptr; }

// A cancel also returns 1, so the caller has to look at bCancelled before the result. It is set to
// TRUE here but never reset, hence the caller starts it at FALSE.
int RunNonMeasuredPointsTreatment(CKXObject* pStudiable, BOOL& bCancelled, BOOL bFlag) {
  if (pStudiable == nullptr) return 0;
  const WCHAR* pszSection;
  CKXMatrix16* pMatrix = nullptr;
  CKXMatrix16Series* pSeries = nullptr;
  const CKXMatrix16* pStepSource = nullptr;
  switch (pStudiable->GetStudiableType()) {
    case STUDIABLE_PROFILE:
      pszSection = u"NMPManagementForProfilesLoading";
      pMatrix = dynamic_cast<CKXMatrix16*>(pStudiable);
      pStepSource = pMatrix;
      break;
    case STUDIABLE_SURFACE:
      pszSection = u"NMPManagementForSurfacesLoading";
      pMatrix = dynamic_cast<CKXMatrix16*>(pStudiable);
      pStepSource = pMatrix;
      break;
    case STUDIABLE_PROFILE_SERIES:
      pszSection = u"NMPManagementForSeriesProfilesLoading";
      pSeries = dynamic_cast<CKXMatrix16Series*>(pStudiable);
      if (pSeries) {
        // A series has no step of its own to show, so its summary matrix supplies the X step and
        // is built here if it does not exist yet.
        if (pSeries->GetSummaryMatrix() == nullptr) pSeries->UpdateSummaryMatrix();
        pStepSource = pSeries->GetSummaryMatrix();
      }
      break;
    default: return 0;
  }
  if (pMatrix == nullptr && pSeries == nullptr) return 0;

  try {
    TNonMeasuredPointsDialogData data;
    data.pStudiable = pStudiable;
    data.bFlag = !bFlag;
    data.nMethod = static_cast<int>(ShellGetProfileInt(pszSection, u"Method", 0));
    data.nValue = static_cast<int>(ShellGetProfileInt(pszSection, u"Value", 0));
    data.nSmallZoneSize = static_cast<int>(ShellGetProfileInt(pszSection, u"SmallZoneSize", 0));
    data.nCheckOnlySmallZones = static_cast<int>(ShellGetProfileInt(pszSection, u"CheckOnlySmallZones", 0));
    data.nDilationBeforeFilling = static_cast<int>(ShellGetProfileInt(pszSection, u"DilationBeforeFilling", 0));
    if (pStepSource) {
      data.dXStep = pStepSource->GetStep(AXIS_X);
      data.strXStepUnit = pStepSource->GetStepUnit(AXIS_X);
    }
    // Nothing has been written yet at this point, so a cancel leaves the stored choices as they
    // were.
    if (g_pfnNonMeasuredPointsDialog == nullptr || g_pfnNonMeasuredPointsDialog(data) != IDOK) {
      bCancelled = TRUE;
      return 1;
    }
    ShellWriteProfileInt(pszSection, u"Method", data.nMethod);
    ShellWriteProfileInt(pszSection, u"Value", data.nValue);
    ShellWriteProfileInt(pszSection, u"SmallZoneSize", data.nSmallZoneSize);
    ShellWriteProfileInt(pszSection, u"CheckOnlySmallZones", data.nCheckOnlySmallZones);
    ShellWriteProfileInt(pszSection, u"DilationBeforeFilling", data.nDilationBeforeFilling);
    // With method 0 the choices are stored but the samples stay untouched.
    if (data.nMethod != 0 && data.pResult) {
      if (pMatrix) {
        CopySamplesAndMask(pMatrix, dynamic_cast<const CKXMatrix16*>(data.pResult.get()), CurrentComputationContext());
      } else if (auto* pFilled = dynamic_cast<const CKXMatrix16Series*>(data.pResult.get())) {
        // The shorter of the two series sets the limit, so neither is read past its end; surplus
        // members keep their samples.
        const INT_PTR n = std::min(pSeries->GetMemberArraySize(), pFilled->GetMemberArraySize());
        for (INT_PTR i = 0; i < n; ++i) CopySamplesAndMask(pSeries->GetMember(i), pFilled->GetMember(i), CurrentComputationContext());
        pSeries->UpdateSummaryMatrix();
      }
    }
    return 1;
  } catch (CUserException&) {
    return 0;
  }
}
