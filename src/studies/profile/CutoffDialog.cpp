/*
 * Carries the caller's cut-off choice into the filter settings dialog and back, converting the
 * free cut-off between millimetres and the display unit; the choice is written only after OK.
 */
#include "CutoffDialog.h"

#include "FilterSettings.h"
#include "Units.h"

BOOL EditCutoffChoice(CWnd* pParent, const TCutoffSuggestion (&suggestions)[CUTOFF_SUGGESTION_COUNT], double dMinCutoff,
                      double dMaxCutoff, const CString& strUnit, BOOL bFixedType, TCutoffDialogChoice& choice) {
  CFilterSettings dlg(pParent);
  const double f = UnitToMillimetreFactor(strUnit);
  // An unknown unit leaves the value unscaled and avoids a division by zero. With µm the factor is
  // 0.001, so 0.8 mm is shown as 800 and multiplied back on return.
  const double factor = f > 0 ? f : 1.0;
  if (bFixedType)
    for (BOOL& enabled : dlg.m_bTypeEnabled) enabled = FALSE;
  else
    dlg.m_bTypeEnabled[0] = FALSE;
  dlg.m_nFilterType = choice.nFilterType;
  dlg.m_nCutoffChoice = choice.nCutoffChoice;
  dlg.m_dOtherCutoff = choice.dCutoff / factor;
  dlg.m_strUnit = dlg.m_strUnitLabel = strUnit;
  dlg.m_bEndEffects = choice.bEndEffects;
  for (int i = 0; i < CFilterSettings::kStandardCutoffs; ++i) {
    dlg.m_dCutoffs[i] = suggestions[i].dValue;
    dlg.m_bCutoffEnabled[i] = suggestions[i].bUsable;
  }
  dlg.m_dMinCutoff = dMinCutoff;
  dlg.m_dMaxCutoff = dMaxCutoff;
  if (dlg.DoModal() != IDOK) return FALSE;
  choice.nCutoffChoice = dlg.m_nCutoffChoice;
  choice.dCutoff = dlg.m_dOtherCutoff * factor;
  choice.nFilterType = dlg.m_nFilterType;
  choice.bEndEffects = dlg.m_bEndEffects;
  return TRUE;
}
