// The step-height frame's settings dialogs: which results it shows, its settings, its filter. Each
// works on copies: Cancel leaves the frame, its bars and its results as they were.
#include <algorithm>
#include <cmath>

#include "FilterSettings.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "SelectParamStyleDlg.h"
#include "StepHeightConfigDlg.h"
#include "StepHeightMeasurementReserve.h"
#include "StepHeightMenus.h"
#include "Units.h"

namespace {

bool IsAutomatic(int nMethod) { return nMethod == STEP_METHOD_AUTOMATIC || nMethod == STEP_METHOD_ISO; }

}  // namespace

// The descriptors hold the summary values first and the per-step values from SUMMARY_VALUE_COUNT
// on. Automatic methods offer the whole summary, the cursor sets the per-step part, and plain
// manual couples the first three summary values.
BOOL CStepHeightMeasurementReserve::EditDisplayedValues() {
  const bool automatic = IsAutomatic(m_nStepMethod);
  const int from = m_bCursorSetMode && !automatic ? SUMMARY_VALUE_COUNT : 0;
  const int count = automatic ? SUMMARY_VALUE_COUNT : m_bCursorSetMode ? PER_STEP_VALUE_COUNT : 3;
  if (m_Descriptors.GetSize() < from + count) return FALSE;
  TDisplayedValueDescriptorArray values;
  // The dialogs edit these copies, which are freed below whether or not OK was pressed.
  for (int v = 0; v < count; ++v) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[from + v]));
  // the summary values by the side of the steps; the frame takes the labels only with OK
  if (from == 0)
    for (int v = 0; v < count; ++v) {
      const UINT label = step_height_tables::SummaryLabel(*this, v);
      values[v]->m_nNameStringId = static_cast<int>(label);
      values[v]->m_strName = LoadStringById(label);
    }
  CWnd* parent = reinterpret_cast<CWnd*>(m_pView);
  BOOL taken = FALSE;
  if (from != 0) {
    C2DDistanceParametersDlg dlg(parent, values, 0);
    // The dialog counts its choices from 0, so a limit of 5 steps is choice 4.
    dlg.m_nChoice = m_nNbStepMaxi - 1;
    dlg.m_bLevel = bLevelProfile;
    if (dlg.DoModal() == IDOK) {
      m_nNbStepMaxi = dlg.m_nChoice + 1 < 0 ? 5 : dlg.m_nChoice + 1;
      bLevelProfile = dlg.m_bLevel;
      dlg.GetDescriptors(values);
      taken = TRUE;
    }
  } else {
    CSelectParamStyleDlg dlg(values, parent);
    if (dlg.DoModal() == IDOK) {
      dlg.GetDescriptors(values);
      taken = TRUE;
    }
  }
  // The copy back is bounded by both sizes, should the dialog hand back a shorter list.
  if (taken)
    for (int v = 0; v < count && v < values.GetSize(); ++v) {
      m_Descriptors[from + v]->m_bVisible = values[v]->m_bVisible;
      m_Descriptors[from + v]->m_Style = values[v]->m_Style;
      m_Descriptors[from + v]->m_nNameStringId = values[v]->m_nNameStringId;
      m_Descriptors[from + v]->m_strName = values[v]->m_strName;
    }
  DeleteObArrayElements(values);
  if (!taken) return FALSE;
  // The results band takes the new list; the graph keeps its size and the frame grows around it.
  const CRect graph = GetGraphRect(TRUE);
  // The band is read after this computation has refreshed the results list. The frame is then laid
  // out from the graph outwards, the reverse of the layout used for drawing.
  ComputeMeasure();
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
  CRect frame;
  GetLayoutRect(&frame, graph.left, graph.top, graph.right, graph.bottom, LAYOUT_GRAPH, LAYOUT_FRAME, TRUE);
  SetRect(frame);
  InvalidateInViews();
  return TRUE;
}

// Translates the frame's settings into the dialog's codes and back. Reference mode 0 is reference
// method 0, modes 1 and 2 are the number of reference couples, and 3 marks the automatic methods;
// 3 has no case on the way back and so leaves the reference settings alone.
BOOL CStepHeightMeasurementReserve::EditStepSettings() {
  CStepHeightConfigDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_nMaxPairs = MAX_BAR_COUPLES;
  dlg.m_nPairs = std::clamp(nCoupleOfBarsNb, 1, MAX_BAR_COUPLES);
  if (IsAutomatic(m_nStepMethod)) {
    dlg.m_nReferenceMode = 3;
    dlg.m_bFixedMargin = m_nStepMethod == STEP_METHOD_ISO;
  } else {
    dlg.m_nReferenceMode = nRefLineCalculationMethod == 0 ? 0 : nCoupleOfBarsForRefLineNb == 1 ? 1 : 2;
  }
  dlg.m_bLevel = bLevelProfile;
  // Remains the code when the margin is automatic or equals no table entry.
  int code = CStepHeightConfigDlg::kAutomaticMarginCode;
  if (!m_bAutomaticMargin)
    for (int i = 0; i < kStepMarginCount; ++i)
      if (kStepMargins[i] == m_dMarginSize) {
        code = i;
        break;
      }
  dlg.m_nMarginCode = code;
  dlg.m_nStepLimit = m_nNbStepMaxi;
  dlg.m_nMinStepLimit = 1;
  // The limit stays below the maximum: with a maximum of 100 the dialog offers 1 to 99, the range
  // the archive and the settings accept too.
  dlg.m_nMaxStepLimit = std::max(1, m_nMaxNbStepsForAutomaticMethod2 - 1);
  dlg.m_dDiscrimination = m_dHorizontalDiscrimination;
  if (dlg.DoModal() != IDOK) return FALSE;

  m_dHorizontalDiscrimination = dlg.m_dDiscrimination;
  m_nNbStepMaxi = dlg.m_nStepLimit;
  nCoupleOfBarsNb = dlg.m_nPairs;
  switch (dlg.m_nReferenceMode) {
    case 0: nRefLineCalculationMethod = 0; break;
    case 1:
    case 2:
      nRefLineCalculationMethod = 1;
      nCoupleOfBarsForRefLineNb = dlg.m_nReferenceMode;
      break;
    default: break;
  }
  const int picked = dlg.m_nMarginCode;
  // Width mode 0, a code outside the table and a negative table entry all mean automatic. The
  // range tests come first, so that the table is indexed with a valid code.
  if (dlg.m_nWidthMode == 0 || picked < 0 || picked >= kStepMarginCount || kStepMargins[picked] < 0) {
    m_bAutomaticMargin = TRUE;
    m_dMarginSize = kStepAutomaticMargin;
  } else {
    m_bAutomaticMargin = FALSE;
    m_dMarginSize = kStepMargins[picked];
  }
  bLevelProfile = dlg.m_bLevel;
  // Two bars per step: a limit of 10 asks for 20 bars. They must exist before ActivateBarCouples,
  // which switches bars on and off but adds none.
  SetMaxBarCount(2 * m_nNbStepMaxi);
  EnsureBaseBars(2 * m_nNbStepMaxi);
  ActivateBarCouples();
  RecomputeFromBars();
  // A smaller number of couples may have switched the selected bar off, and an inactive bar must
  // not keep the selection.
  if (CMeasureBar* bar = GetSelectedBar(); bar && !bar->m_bActive) bar->m_bSelected = FALSE;
  if (CBarMover* mover = GetSelectedBarMover(); mover && !mover->m_bActive) mover->m_bSelected = FALSE;
  InvalidateInViews();
  return TRUE;
}

BOOL CStepHeightMeasurementReserve::EditFilterSettings() {
  if (!m_pBankProfile) return FALSE;
  // Brings the limits, suggested cutoffs, unit and index in line with the profile before the
  // dialog copies them.
  FitCutoffToProfile();
  CFilterSettings dlg(reinterpret_cast<CWnd*>(m_pView));
  // the frame filters with types 1 to 6 only
  dlg.m_bTypeEnabled[0] = FALSE;
  dlg.m_nFilterType = m_nFilterType;
  dlg.m_strUnit = dlg.m_strUnitLabel = m_strCutoffUnit;
  double factor = UnitToMillimetreFactor(m_strCutoffUnit);
  // Keeps the division below away from zero; the negated test also catches NaN.
  if (!(factor > 0)) factor = 1.0;
  for (int i = 0; i < CFilterSettings::kStandardCutoffs; ++i) {
    dlg.m_dCutoffs[i] = m_aSuggestedCutoffs[i].dValue;
    dlg.m_bCutoffEnabled[i] = m_aSuggestedCutoffs[i].bUsable;
  }
  dlg.m_dMinCutoff = m_dMinCutoff;
  dlg.m_dMaxCutoff = m_dMaxCutoff;
  dlg.m_nCutoffChoice = m_nCutoffIndex;
  // m_dCutoff is in millimetres and the dialog in its own unit: with a factor of 0.001, 0.8 mm is
  // shown as 800 and multiplied back on OK.
  dlg.m_dOtherCutoff = m_dCutoff / factor;
  dlg.m_bEndEffects = m_bFilterEndEffects;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_nCutoffIndex = dlg.m_nCutoffChoice;
  m_dCutoff = factor * dlg.m_dOtherCutoff;
  m_nFilterType = dlg.m_nFilterType;
  m_bFilterEndEffects = dlg.m_bEndEffects;
  // Filtering goes first, since the cursor-set results are computed from the roughness and
  // waviness profiles it renews.
  FilterProfile();
  ComputeMeasure();
  InvalidateInViews();
  return TRUE;
}
