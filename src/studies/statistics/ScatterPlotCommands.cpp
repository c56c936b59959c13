// The scatter plot's archive, commands and context menu.

#include <algorithm>
#include <memory>

#include "Axis.h"
#include "CmdUI.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ResultManager.h"
#include "ScatterPlotReserve.h"
#include "StatChartOptionDlgs.h"
#include "StatParametersConfigDlg.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// The newest layout Serialize reads and the same number as in this class's IMPLEMENT_SERIAL; a new
// stored field raises both.
constexpr UINT kScatterSchema = 4;

}  // namespace

// Storing writes the newest layout alone; loading takes every schema from 1 to 4, and its reads
// must follow the order of the writes above. The options wait in locals until the reserved block
// is read, so a failure part way leaves them as they were; the base part and the old all-data flag
// go straight into the frame.
void CScatterPlotReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CStatisticalReserve>(ar, *this);
    for (int v : {m_bTransparent ? 1 : 0, m_BkColor, m_nPointColor, m_nSpareColor}) ar << static_cast<LONG>(v);
    ar.WriteObject(&m_PointStyle);
    ar << m_sParam1Name << m_sParam2Name;
    for (int v : {m_bDisplayRegression ? 1 : 0, m_nRegressionColor, m_bDisplayR2 ? 1 : 0}) ar << static_cast<LONG>(v);
    ar << m_strXTitle << m_strYTitle;
    ar << static_cast<LONG>(m_bDisplayGrid ? 1 : 0);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadSchemaAndBase(ar, kScatterSchema, 3);
  const BOOL transparent = ReadFlag(ar);
  const int background = ReadColourIndex(ar, version);
  const int points = ReadColourIndex(ar, version);
  // Not used, but kept as it came so that a stored frame loses nothing.
  LONG spare = 0;
  ar >> spare;
  CCurveDescriptor style;
  {
    // ReadObject hands over a new object; the unique_ptr frees it on every way out, also when the
    // checks below fail.
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CCurveDescriptor)));
    auto* loaded = dynamic_cast<CCurveDescriptor*>(read.get());
    // Fail must not return, since the pointer is dereferenced right after.
    if (!loaded) study_archive::Fail(ar, CArchiveException::badClass);
    // Symbol kinds count from 1, so 0 is refused as well as a kind past the last one.
    if (loaded->m_nSymbolKind < 1 || loaded->m_nSymbolKind > kChartSymbolKinds)
      study_archive::Fail(ar, CArchiveException::badIndex);
    // Only these six fields are taken over; whatever else the style holds stays as a fresh
    // descriptor has it.
    style.m_dThickness = loaded->m_dThickness;
    style.m_nColor = loaded->m_nColor;
    style.m_bJoined = loaded->m_bJoined;
    style.m_bSymbols = loaded->m_bSymbols;
    style.m_nSymbolKind = loaded->m_nSymbolKind;
    style.m_nSymbolSize = loaded->m_nSymbolSize;
  }
  // Up to schema 2 the population is stored among the plot's own fields: the flag before the
  // parameter names, the population's name after them. Both reads must stay at their places or all
  // that follows shifts.
  if (schema <= 2) m_bAllData = ReadFlag(ar);
  CString first, second;
  ar >> first >> second;
  if (schema <= 2) ReadPopulationName(ar);
  const BOOL regression = ReadFlag(ar);
  const int regressionColour = ReadColourIndex(ar, version);
  const BOOL r2 = ReadFlag(ar);
  CString xTitle, yTitle;
  // A schema 1 frame has no titles, and both strings stay empty.
  if (schema >= 2) ar >> xTitle >> yTitle;
  BOOL grid = FALSE;
  if (schema >= 4) grid = ReadFlag(ar);
  study_archive::SerializeReserved(ar);
  m_BkColor = background;
  // The flag and the colour are stored apart; a transparent plot passes kNoColourEntry in place of
  // its colour.
  SetBackground(transparent ? kNoColourEntry : background);
  m_nPointColor = points;
  m_nSpareColor = spare;
  m_PointStyle = style;
  m_sParam1Name = first;
  m_sParam2Name = second;
  m_bDisplayRegression = regression;
  m_nRegressionColor = regressionColour;
  m_bDisplayR2 = r2;
  m_strXTitle = xTitle;
  m_strYTitle = yTitle;
  SetChartGrid(grid);
}

BOOL CScatterPlotReserve::BuildContextMenu() {
  return BuildChartMenu({ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_TEXT_COLOR}, TRUE,
                        {0, ID_STUDY_LINES, ID_STAT_GRAPH_OPTIONS, 0, 0, ID_STUDY_PARAMETER_LIST});
}

// TRUE means that something changed or was handled; a cancelled dialog or missing results give
// FALSE and leave the frame untouched.
BOOL CScatterPlotReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STAT_GRAPH_OPTIONS: return EditOptions();
    case ID_STUDY_PARAMETER_LIST: {
      CResultManager* results = GetResultManager();
      if (!results) return FALSE;
      CStatParametersConfigDlg dlg(results, reinterpret_cast<CWnd*>(m_pView));
      dlg.m_bSingleChoice = TRUE;
      dlg.m_bTwoParameters = TRUE;
      dlg.m_strTabTitles[0] = LoadStringById(IDS_STAT_HORIZONTAL_AXIS);
      dlg.m_strTabTitles[1] = LoadStringById(IDS_STAT_VERTICAL_AXIS);
      dlg.SetFirstParameterName(m_sParam1Name);
      dlg.m_strSecondParameter = m_sParam2Name;
      dlg.SetPopulationMode(m_bAllData);
      if (!m_bAllData) dlg.SetPopulationName(GetGroupName());
      if (dlg.DoModal() != IDOK) return FALSE;
      // The old message goes first, so that the check below starts from an empty one.
      m_strName.Empty();
      // A new parameter also replaces the typed title. With the same parameter confirmed again, a
      // title typed in the options survives.
      if (dlg.m_strFirstParameter != m_sParam1Name) m_sParam1Name = m_strXTitle = dlg.m_strFirstParameter;
      if (dlg.m_strSecondParameter != m_sParam2Name) m_sParam2Name = m_strYTitle = dlg.m_strSecondParameter;
      m_bAllData = dlg.m_nPopulationMode == 0;
      if (!m_bAllData) m_nGroupUid = dlg.GetSelectedPopulationUid();
      // The order matters: the axes take their ranges from the profiles, which must be those of
      // the new choice by then.
      ComputeValues();
      SetupAxis(m_pXProfile.get(), *m_pXAxis, *m_pXScale);
      SetupAxis(m_pYProfile.get(), *m_pYAxis, *m_pYScale);
      CheckParametersDeclared();
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  // A pick changes the colour only when it is another one: the points' style follows it then.
  const int before = m_nPointColor;
  // The colour goes in by reference and may come back changed, which is why it was noted before
  // the call.
  const int done = OnChartCommand(nID, ID_STUDY_CURVE_COLOR, m_nPointColor);
  if (m_nPointColor != before) m_PointStyle.m_nColor = m_nPointColor;
  return done > 0;
}

void CScatterPlotReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  UINT id = 0;
  // TRUE from the helper means that the command is already dealt with; otherwise the switch below
  // looks at the id.
  if (!pCmdUI || UpdateChartCommand(pCmdUI, ID_STUDY_CURVE_COLOR, m_nPointColor, id)) return;
  switch (id) {
    case ID_STAT_GRAPH_OPTIONS:
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(TRUE); break;
    default: break;
  }
}

BOOL CScatterPlotReserve::EditOptions() {
  CScatterPlotOptionsDlg dlg(m_pView);
  dlg.m_bTraceRegression = m_bDisplayRegression;
  dlg.m_nRegressionColour = m_nRegressionColor;
  dlg.m_bDisplayR2 = m_bDisplayR2;
  // The title choice is an index: 0 for the parameter's name, 1 for the typed text.
  dlg.m_nHorizontalName = m_bXTitleFromParam ? 0 : 1;
  dlg.m_strHorizontalName = m_strXTitle;
  dlg.m_nVerticalName = m_bYTitleFromParam ? 0 : 1;
  dlg.m_strVerticalName = m_strYTitle;
  dlg.m_bDrawSymbols = m_PointStyle.m_bSymbols;
  // The dialog counts symbols from 0 and the style from 1: kind 3 is shown as index 2 and comes
  // back as 3.
  dlg.m_nSymbol = std::clamp(m_PointStyle.m_nSymbolKind, 1, kChartSymbolKinds) - 1;
  dlg.m_nSymbolSize = ChartSymbolSizeChoice(m_PointStyle.m_nSymbolSize);
  if (dlg.DoModal() != IDOK) return FALSE;
  m_bDisplayRegression = dlg.m_bTraceRegression ? 1 : 0;
  // A colour outside the palette's range is ignored and the present one stays.
  if (dlg.m_nRegressionColour >= 0 && dlg.m_nRegressionColour <= kMaxFrameColorIndex)
    m_nRegressionColor = dlg.m_nRegressionColour;
  m_bDisplayR2 = dlg.m_bDisplayR2 ? 1 : 0;
  m_bXTitleFromParam = dlg.m_nHorizontalName == 0;
  m_bYTitleFromParam = dlg.m_nVerticalName == 0;
  if (dlg.m_strHorizontalName != m_strXTitle) m_strXTitle = dlg.m_strHorizontalName;
  if (dlg.m_strVerticalName != m_strYTitle) m_strYTitle = dlg.m_strVerticalName;
  m_PointStyle.m_bSymbols = dlg.m_bDrawSymbols ? 1 : 0;
  m_PointStyle.m_nSymbolKind = std::clamp(dlg.m_nSymbol, 0, kChartSymbolKinds - 1) + 1;
  // The dialog deals in three sizes, so a confirmed size is one of the table's three entries,
  // whatever it was before.
  m_PointStyle.m_nSymbolSize = kChartSymbolSizes[std::clamp(dlg.m_nSymbolSize, 0, 2)];
  // Redrawing is enough: the fit is computed whether or not the line and its coefficient are
  // shown.
  InvalidateInViews();
  return TRUE;
}
