// The control chart's commands, context menu and settings.

#include <algorithm>

#include "Axis.h"
#include "CmdUI.h"
#include "DocView.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "StatChartOptionDlgs.h"
#include "StudyDialogs.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "TrendPlotReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

BOOL CTrendPlotReserve::BuildContextMenu() {
  return BuildChartMenu({ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_TEXT_COLOR}, TRUE,
                        {0, ID_STUDY_LINES, ID_STAT_GRAPH_OPTIONS, 0, ID_STUDY_FIXED_SCALE, 0,
                         ID_STUDY_PARAMETER_LIST});
}

BOOL CTrendPlotReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STAT_GRAPH_OPTIONS: return EditOptions();
    case ID_STUDY_FIXED_SCALE: return EditZAxisDisplay();
    case ID_STUDY_PARAMETER_LIST: {
      if (!EditParameters(m_sParamName, ID_STATISTICS_CONTROL_CHART)) return FALSE;
      ComputeValues();
      // A user range made for the previous values does not suit the new ones. The data range takes
      // its place: the automatic range of absolute values labels its axis apart from where the values fall.
      if (m_pZDisplay->m_nRangeMode == 1) m_pZDisplay->m_nRangeMode = 2;
      SetupAxes();
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  return OnChartCommand(nID, ID_STUDY_CURVE_COLOR, m_CurveColor) > 0;
}

void CTrendPlotReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  UINT id = 0;
  if (!pCmdUI || UpdateChartCommand(pCmdUI, ID_STUDY_CURVE_COLOR, m_CurveColor, id)) return;
  switch (id) {
    case ID_STAT_GRAPH_OPTIONS:
    case ID_STUDY_FIXED_SCALE:
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(TRUE); break;
    default: break;
  }
}

BOOL CTrendPlotReserve::EditZAxisDisplay() {
  CZAxisDisplayPrefsDlg dlg(m_pView);
  dlg.m_Prefs = *m_pZDisplay;
  if (dlg.DoModal() != IDOK) return FALSE;
  // The dialog offers the heights, depths and centred displays only: the values stay as they are.
  const int type = m_pZDisplay->m_nDisplayType;
  *m_pZDisplay = dlg.m_Prefs;
  m_pZDisplay->m_nDisplayType = type;
  SetupAxes();
  InvalidateInViews();
  return TRUE;
}

BOOL CTrendPlotReserve::EditOptions() {
  CTrendPlotOptionDlg dlg(m_pView);
  dlg.m_bDrawCurve = m_CurveStyle.m_bJoined;
  dlg.m_bDrawMeanLine = m_bDisplayMean;
  dlg.m_nMeanLineColour = m_MeanColor;
  dlg.m_bDrawStdDevLimits = m_bDisplayStdDev;
  dlg.m_nSigmaMultiple = m_nSigma - 1;
  dlg.m_nStdDevLineColour = m_StdDevColor;
  dlg.m_bDrawMinMaxLimits = m_bDisplayMinMax;
  dlg.m_nMinMaxLineColour = m_MinMaxColor;
  dlg.m_bDrawControlLimits = m_bDisplayUclLcl;
  dlg.m_nControlLimitsColour = m_UclLclColor;
  dlg.m_bDrawPopulationLimits = m_bDisplayGroupLimits;
  dlg.m_bDisplayVariance = m_bDisplayVariance;
  dlg.m_bDisplayYield = m_bDisplayYield;
  dlg.m_dUpperControlLimit = m_dUcl;
  dlg.m_dLowerControlLimit = m_dLcl;
  dlg.m_bDrawSymbols = m_CurveStyle.m_bSymbols;
  dlg.m_nSymbol = std::clamp(m_CurveStyle.m_nSymbolKind, 1, kChartSymbolKinds) - 1;
  dlg.m_nSymbolSize = ChartSymbolSizeChoice(m_CurveStyle.m_nSymbolSize);
  if (dlg.DoModal() != IDOK) return FALSE;
  m_CurveStyle.m_bJoined = dlg.m_bDrawCurve ? 1 : 0;
  m_bDisplayMean = dlg.m_bDrawMeanLine ? 1 : 0;
  m_MeanColor = dlg.m_nMeanLineColour;
  m_bDisplayStdDev = dlg.m_bDrawStdDevLimits ? 1 : 0;
  m_nSigma = std::clamp(dlg.m_nSigmaMultiple + 1, 1, 3);
  m_StdDevColor = dlg.m_nStdDevLineColour;
  m_bDisplayMinMax = dlg.m_bDrawMinMaxLimits ? 1 : 0;
  m_MinMaxColor = dlg.m_nMinMaxLineColour;
  m_bDisplayUclLcl = dlg.m_bDrawControlLimits ? 1 : 0;
  m_UclLclColor = dlg.m_nControlLimitsColour;
  m_bDisplayGroupLimits = dlg.m_bDrawPopulationLimits ? 1 : 0;
  m_bDisplayVariance = dlg.m_bDisplayVariance ? 1 : 0;
  m_bDisplayYield = dlg.m_bDisplayYield ? 1 : 0;
  m_dUcl = std::max(dlg.m_dUpperControlLimit, dlg.m_dLowerControlLimit);
  m_dLcl = std::min(dlg.m_dUpperControlLimit, dlg.m_dLowerControlLimit);
  m_CurveStyle.m_bSymbols = dlg.m_bDrawSymbols ? 1 : 0;
  m_CurveStyle.m_nSymbolKind = std::clamp(dlg.m_nSymbol, 0, kChartSymbolKinds - 1) + 1;
  m_CurveStyle.m_nSymbolSize = kChartSymbolSizes[std::clamp(dlg.m_nSymbolSize, 0, 2)];
  for (int* c : {&m_MeanColor, &m_StdDevColor, &m_MinMaxColor, &m_UclLclColor})
    if (*c < 0 || *c > kMaxFrameColorIndex) *c = 0;
  InvalidateInViews();
  return TRUE;
}

// ---- settings ----

void CTrendPlotReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  CStatisticalReserve::SaveSettings(bFullPath, strProfile);
  const CString key = GetSettingsKey(bFullPath, strProfile);
  const struct {
    const WCHAR* name;
    int value;
  } ints[] = {{u"m_BkColor", m_bTransparent ? kNoColourEntry : m_BkColor},
              {u"m_CurveColor", m_CurveColor},
              {u"m_nAxisColor", m_pXAxis->m_nAxisColor},
              {u"m_MeanColor", m_MeanColor},
              {u"m_StdDevColor", m_StdDevColor},
              {u"m_MinMaxColor", m_MinMaxColor},
              {u"m_UclLclColor", m_UclLclColor},
              {u"m_nTextColor", m_pXAxis->m_nTextColor},
              {u"m_bDisplayMean", m_bDisplayMean},
              {u"m_bDisplayStdDev", m_bDisplayStdDev},
              {u"m_nSigma", m_nSigma},
              {u"m_bDisplayMinMax", m_bDisplayMinMax},
              {u"m_bDisplayUclLcl", m_bDisplayUclLcl},
              {u"m_bDisplayVariance", m_bDisplayVariance},
              {u"m_bDisplayGroupLimits", m_bDisplayGroupLimits}};
  for (const auto& e : ints) ShellWriteProfileInt(key, e.name, e.value);
  CRegistryHelpers::WriteUserRegistryDouble(key, u"m_dUcl", m_dUcl);
  CRegistryHelpers::WriteUserRegistryDouble(key, u"m_dLcl", m_dLcl);
  ShellWriteProfileInt(key, u"m_bDisplayGrid", m_bDisplayGrid);
  // For information only: a new frame starts on all populations with the last parameter chosen.
  ShellWriteProfileInt(key, u"m_bAllData", m_bAllData);
  ShellWriteProfileString(key, u"m_sParamName", m_sParamName);
  ShellWriteProfileString(key, u"m_sGroupName", GetGroupName());
}

BOOL CTrendPlotReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  const CString key = GetSettingsKey(bFullPath, strProfile);
  const CStudySettings settings(key);
  if (!settings.Has(u"m_BkColor")) return FALSE;
  CStatisticalReserve::LoadSettings(bFullPath, strProfile);
  SetBackground(settings.Colour(u"m_BkColor", 6, kMaxFrameColorIndex));
  m_CurveColor = settings.Colour(u"m_CurveColor", 10, kMaxFrameColorIndex, TRUE);
  m_pXAxis->m_nAxisColor = m_pYAxis->m_nAxisColor = settings.Colour(u"m_nAxisColor", 0, kMaxFrameColorIndex, TRUE);
  m_MeanColor = settings.Colour(u"m_MeanColor", 10, kMaxFrameColorIndex, TRUE);
  m_StdDevColor = settings.Colour(u"m_StdDevColor", 2, kMaxFrameColorIndex, TRUE);
  m_MinMaxColor = settings.Colour(u"m_MinMaxColor", 4, kMaxFrameColorIndex, TRUE);
  m_UclLclColor = settings.Colour(u"m_UclLclColor", 32, kMaxFrameColorIndex, TRUE);
  m_pXAxis->m_nTextColor = m_pYAxis->m_nTextColor = settings.Colour(u"m_nTextColor", 0, kMaxFrameColorIndex, TRUE);
  m_bDisplayMean = settings.Flag(u"m_bDisplayMean", 1);
  m_bDisplayStdDev = settings.Flag(u"m_bDisplayStdDev", 1);
  const int sigma = settings.Int(u"m_nSigma", 1);
  m_nSigma = sigma >= 1 && sigma <= 3 ? sigma : 1;
  m_bDisplayMinMax = settings.Flag(u"m_bDisplayMinMax", 0);
  m_bDisplayUclLcl = settings.Flag(u"m_bDisplayUclLcl", 0);
  m_bDisplayVariance = settings.Flag(u"m_bDisplayVariance", 0);
  m_bDisplayGroupLimits = settings.Flag(u"m_bDisplayGroupLimits", 0);
  const double ucl = CRegistryHelpers::ReadUserRegistryDouble(key, u"m_dUcl", 0.0);
  const double lcl = CRegistryHelpers::ReadUserRegistryDouble(key, u"m_dLcl", 0.0);
  m_dUcl = std::isfinite(ucl) ? ucl : 0.0;
  m_dLcl = std::isfinite(lcl) ? lcl : 0.0;
  m_bDisplayGrid = settings.Flag(u"m_bDisplayGrid", 0);
  m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = m_bDisplayGrid;
  return TRUE;
}
