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
#include "SettingsExchange.h"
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
      // Leaving the parameter dialog without a choice ends here, before any value, range or axis
      // is touched.
      if (!EditParameters(m_sParamName, ID_STATISTICS_CONTROL_CHART)) return FALSE;
      ComputeValues();
      // A user range made for the previous values does not suit the new ones. The data range takes
      // its place: the automatic range of absolute values labels its axis apart from where the values fall.
      if (m_pZDisplay->m_nRangeMode == 1) m_pZDisplay->m_nRangeMode = 2;
      // The axes are set up after the values have been computed and the range mode settled, since
      // both have changed by now.
      SetupAxes();
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  // Zero and negative results both become FALSE.
  return OnChartCommand(nID, ID_STUDY_CURVE_COLOR, m_CurveColor) > 0;
}

void CTrendPlotReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  UINT id = 0;
  // The null test has to come first, as the shared handler gets the pointer. That handler deals
  // with the common chart commands; for the rest the id it puts out drives the switch below.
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
  // The dialog edits a copy, so Cancel leaves the chart's axis settings alone.
  dlg.m_Prefs = *m_pZDisplay;
  if (dlg.DoModal() != IDOK) return FALSE;
  // The dialog offers the heights, depths and centred displays only: the values stay as they are.
  const int type = m_pZDisplay->m_nDisplayType;
  *m_pZDisplay = dlg.m_Prefs;
  // The assignment above replaces the whole object, display type included, so the type saved
  // before it is put back.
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
  // The dialog counts its choices from zero, the chart its multiples from one: 2 sigma goes in as
  // 1 and comes back as 1 + 1 = 2.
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
  // Symbol kinds count from one, the dialog's list from zero. The clamp gives a kind outside the
  // range a valid entry: kind 0 selects the first one and is stored as kind 1 after OK.
  dlg.m_nSymbol = std::clamp(m_CurveStyle.m_nSymbolKind, 1, kChartSymbolKinds) - 1;
  // The dialog offers a choice of sizes, not a number, so after OK the stored size is one from
  // kChartSymbolSizes even if it was another before.
  dlg.m_nSymbolSize = ChartSymbolSizeChoice(m_CurveStyle.m_nSymbolSize);
  // Nothing has been written to the chart up to here, so Cancel needs no undoing.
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
  // Limits entered the wrong way round are exchanged: an upper limit of 2 and a lower one of 5 are
  // stored as 5 and 2.
  m_dUcl = std::max(dlg.m_dUpperControlLimit, dlg.m_dLowerControlLimit);
  m_dLcl = std::min(dlg.m_dUpperControlLimit, dlg.m_dLowerControlLimit);
  m_CurveStyle.m_bSymbols = dlg.m_bDrawSymbols ? 1 : 0;
  m_CurveStyle.m_nSymbolKind = std::clamp(dlg.m_nSymbol, 0, kChartSymbolKinds - 1) + 1;
  // The clamp keeps the index between 0 and 2 whatever the dialog returns.
  m_CurveStyle.m_nSymbolSize = kChartSymbolSizes[std::clamp(dlg.m_nSymbolSize, 0, 2)];
  // These colours come straight from the dialog; one outside 0 to kMaxFrameColorIndex becomes 0,
  // so later use as an index stays in range.
  for (int* c : {&m_MeanColor, &m_StdDevColor, &m_MinMaxColor, &m_UclLclColor})
    if (*c < 0 || *c > kMaxFrameColorIndex) *c = 0;
  // The options change how the values are drawn and not the values, so a redraw is enough and
  // nothing is recomputed.
  InvalidateInViews();
  return TRUE;
}

// ---- settings ----

BOOL CTrendPlotReserve::ExchangeSettings(CSettingsExchange& x) {
  // This one key decides for the whole section: without it nothing is exchanged, the base part
  // included, and the caller gets FALSE.
  if (!x.Has(u"m_BkColor")) return FALSE;
  CStatisticalReserve::ExchangeSettings(x);
  const int kMax = kMaxFrameColorIndex;
  // These three have no single member to exchange directly. The background merges a flag and a
  // colour, with kNoColourEntry for transparent, and the axis and text colours are taken from the
  // X axis on behalf of both axes.
  int background = m_bTransparent ? kNoColourEntry : m_BkColor, axis = m_pXAxis->m_nAxisColor,
      text = m_pXAxis->m_nTextColor;
  x.Colour(u"m_BkColor", background, 6, kMax);
  x.Colour(u"m_CurveColor", m_CurveColor, 10, kMax, TRUE);
  x.Colour(u"m_nAxisColor", axis, 0, kMax, TRUE);
  x.Colour(u"m_MeanColor", m_MeanColor, 10, kMax, TRUE);
  x.Colour(u"m_StdDevColor", m_StdDevColor, 2, kMax, TRUE);
  x.Colour(u"m_MinMaxColor", m_MinMaxColor, 4, kMax, TRUE);
  x.Colour(u"m_UclLclColor", m_UclLclColor, 32, kMax, TRUE);
  x.Colour(u"m_nTextColor", text, 0, kMax, TRUE);
  x.Flag(u"m_bDisplayMean", m_bDisplayMean, 1);
  x.Flag(u"m_bDisplayStdDev", m_bDisplayStdDev, 1);
  x.Int(u"m_nSigma", m_nSigma, 1, CSettingsExchange::InRange(1, 3));
  x.Flag(u"m_bDisplayMinMax", m_bDisplayMinMax, 0);
  x.Flag(u"m_bDisplayUclLcl", m_bDisplayUclLcl, 0);
  x.Flag(u"m_bDisplayVariance", m_bDisplayVariance, 0);
  x.Flag(u"m_bDisplayGroupLimits", m_bDisplayGroupLimits, 0);
  x.Double(u"m_dUcl", m_dUcl, 0.0, CSettingsExchange::Finite());
  x.Double(u"m_dLcl", m_dLcl, 0.0, CSettingsExchange::Finite());
  x.Flag(u"m_bDisplayGrid", m_bDisplayGrid, 0);
  // Saving ends inside this block, so the assignments after it run on loading alone.
  if (x.IsSaving()) {
    // For information only: a new frame starts on all populations with the last parameter chosen.
    CString group = GetGroupName();
    x.Int(u"m_bAllData", m_bAllData, 0);
    x.String(u"m_sParamName", m_sParamName, u"");
    x.String(u"m_sGroupName", group, u"");
    return TRUE;
  }
  // The loaded locals go back into the frame here; without these steps the colours read above
  // would be lost.
  SetBackground(background);
  m_pXAxis->m_nAxisColor = m_pYAxis->m_nAxisColor = axis;
  m_pXAxis->m_nTextColor = m_pYAxis->m_nTextColor = text;
  // The grid flag was read into the frame's member, but the axes hold copies of their own, which
  // have to agree with it.
  m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = m_bDisplayGrid;
  return TRUE;
}
