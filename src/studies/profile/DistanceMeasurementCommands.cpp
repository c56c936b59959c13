// The distance frame driven from its context menu, its study toolbar and the profile settings: the
// measure type, the extremums, the values shown and the number of pairs, the vertical scale.
#include <algorithm>

#include "CmdUI.h"
#include "DistanceMeasurementReserve.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ListText.h"
#include "ProfileAccess.h"
#include "SelectParamStyleDlg.h"
#include "SettingsExchange.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "resource.h"

namespace distance_commands {

// The profile names of the sixteen visible flags.
const WCHAR* const kVisibilityKeys[C2DDistanceMeasurementReserve::DISPLAYED_VALUE_COUNT] = {
    u"Horizontal distance", u"Variation in height", u"Oblique distance", u"Slope", u"Angle", u"MeanHeight",
    u"Radius", u"LSSlope", u"LSAngle", u"XPosLeft", u"XPosRight", u"Height Left", u"Height Right", u"Min", u"Max",
    u"Point"};

}  // namespace distance_commands

using namespace distance_commands;

BOOL C2DDistanceMeasurementReserve::BuildContextMenu() {
  // The position after which the entries below are inserted; a negative one means that the menu
  // could not be built. Incrementing it before each insertion keeps the entries in the order of
  // the list.
  int at = BuildMeasureMenu();
  if (at < 0) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {0u, static_cast<UINT>(ID_DISTANCE_COORDINATES), static_cast<UINT>(ID_DISTANCE_MULTIPLE), 0u,
                  static_cast<UINT>(ID_MEASURE_EXTREMUMS), 0u, static_cast<UINT>(ID_STUDY_LINES)})
    menu.InsertTextItem(static_cast<UINT>(++at), MF_BYPOSITION | (id ? 0u : static_cast<UINT>(MF_SEPARATOR)), id);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_PARAMETER_LIST);
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Runs ComputeMeasure as if no bar were being dragged, then puts the drag state back so that a
// drag in progress can go on.
void C2DDistanceMeasurementReserve::RecomputeWithoutDrag() {
  const int drag = m_nDragState;
  m_nDragState = 0;
  ComputeMeasure();
  m_nDragState = drag;
}

void C2DDistanceMeasurementReserve::RefreshResultsArea() {
  // Taken before anything changes. The frame is later laid out around this same rectangle, so a
  // results table that grows or shrinks changes the frame's size and not the graph's.
  const CRect graph = GetGraphRect(TRUE);
  ApplyValueStyles();
  RecomputeWithoutDrag();
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
  CRect frame;
  GetLayoutRect(&frame, graph.left, graph.top, graph.right, graph.bottom, LAYOUT_GRAPH, LAYOUT_FRAME, TRUE);
  SetRect(frame);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  // The menu and the toolbar follow the type and the values shown.
  if (m_bActive) {
    BuildContextMenu();
    ShowPropertiesBar();
  }
}

// The type and the cursor mode are set before the pairs, bar movers and axis style are renewed,
// and the measure is computed only after those. Returns FALSE when the type is already the current
// one.
BOOL C2DDistanceMeasurementReserve::SetMeasureType(int nType) {
  if (m_nType == nType) return FALSE;
  m_nType = nType;
  m_bCursorMode = m_nType == TYPE_COORDINATES;
  ActivatePairs();
  RebuildBarMovers();
  ApplyAxisStyle();
  ComputeMeasure();
  ApplyValueStyles();
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
  InvalidateInViews();
  return TRUE;
}

BOOL C2DDistanceMeasurementReserve::EditParameterList() {
  // Entry k is the descriptor index behind row k of the dialog. With the extremums shown, for
  // example, row 2 is the cursor value.
  std::vector<int> indexes;
  if (m_nType == TYPE_DISTANCES) {
    for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) indexes.push_back(v);
  } else {
    if (m_bDisplayExtremums) indexes = {VALUE_MIN_HEIGHT, VALUE_MAX_HEIGHT};
    indexes.push_back(VALUE_CURSOR);
  }
  TDisplayedValueDescriptorArray values;
  // The dialog works on copies, so cancelling leaves the frame's descriptors as they were. The
  // copies are deleted below on both paths.
  for (int i : indexes) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
  C2DDistanceParametersDlg dlg(reinterpret_cast<CWnd*>(m_pView), values, 1);
  // The dialog's choice counts from 0, so three pairs are choice 2; the 1 is added back when the
  // choice is read.
  dlg.m_nChoice = m_nNbMeasures - 1;
  dlg.m_bLevel = 0;
  const BOOL taken = dlg.DoModal() == IDOK;
  if (taken) {
    dlg.GetDescriptors(values);
    // No more pairs than the frame has bars for.
    const int pairs = std::clamp(dlg.m_nChoice + 1, 1, std::min(MAX_MEASURES, GetPairCount()));
    if (pairs != m_nNbMeasures) {
      m_nNbMeasures = pairs;
      ActivatePairs();
      RebuildBarMovers();
    }
    // Contents are assigned and the descriptor objects stay in place. The loop stops at the
    // shorter of the two lists.
    for (size_t k = 0; k < indexes.size() && static_cast<INT_PTR>(k) < values.GetSize(); ++k)
      *m_Descriptors[indexes[k]] = *values[static_cast<INT_PTR>(k)];
  }
  DeleteObArrayElements(values);
  if (!taken) return FALSE;
  RefreshResultsArea();
  return TRUE;
}

BOOL C2DDistanceMeasurementReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_DISTANCE_COORDINATES: return SetMeasureType(TYPE_COORDINATES);
    case ID_DISTANCE_MULTIPLE: return SetMeasureType(TYPE_DISTANCES);
    case ID_MEASURE_EXTREMUMS:
      m_bDisplayExtremums = !m_bDisplayExtremums;
      // The list never ends empty by hiding the extremums.
      if (!m_bDisplayExtremums) m_Descriptors[VALUE_CURSOR]->m_bVisible = TRUE;
      RefreshResultsArea();
      return TRUE;
    case ID_STUDY_PARAMETER_LIST: return EditParameterList();
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
    case ID_STUDY_FIXED_SCALE:
      // The base class changes the scale first; if it declines, the measures are still valid and
      // nothing is recomputed.
      if (!CProfileMeasureReserve::OnCommand(nID)) return FALSE;
      // Heights are read through the vertical scale.
      RecomputeWithoutDrag();
      InvalidateInViews();
      return TRUE;
    default: return CProfileMeasureReserve::OnCommand(nID);
  }
}

void C2DDistanceMeasurementReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_DISTANCE_COORDINATES: pCmdUI->SetRadio(m_nType == TYPE_COORDINATES); return;
    case ID_DISTANCE_MULTIPLE: pCmdUI->SetRadio(m_nType == TYPE_DISTANCES); return;
    case ID_MEASURE_EXTREMUMS:
      pCmdUI->SetCheck(m_bDisplayExtremums);
      // Extremums belong to the coordinates type only, as in EditParameterList.
      pCmdUI->Enable(m_nType == TYPE_COORDINATES);
      return;
    default: CProfileMeasureReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL C2DDistanceMeasurementReserve::ExchangeSettings(CSettingsExchange& x) {
  // Values outside their ranges count as never stored.
  int type = m_nType, measures = m_nNbMeasures;
  // A type outside the two known ones ends the loading here, before the pairs, the visible flags
  // and the base class settings are read.
  x.Int(u"m_nType", type, -1);
  if (x.IsLoading()) {
    if (type != TYPE_DISTANCES && type != TYPE_COORDINATES) return FALSE;
    m_nType = type;
  }
  x.Int(u"Nb Measures", measures, -1);
  if (x.IsLoading()) {
    if (measures < 1 || measures > MAX_MEASURES) return FALSE;
    // The stored number may exceed what this frame has bars for: 3 stored with 2 pairs present
    // gives 2. The pairs and their movers are then renewed to match.
    m_nNbMeasures = std::min(measures, GetPairCount());
    ActivatePairs();
    RebuildBarMovers();
  }
  // Keys are looked up by descriptor index, so kVisibilityKeys has to keep the order of the
  // descriptors.
  x.Visibility(m_Descriptors, DISPLAYED_VALUE_COUNT, [](int i) { return kVisibilityKeys[i]; }, IsShownByDefault);
  // Follows the visible flags, so that the results list is reset with the values just loaded.
  if (x.IsLoading()) ResetResultsList(*this, 1, 3);
  return CProfileMeasureReserve::ExchangeSettings(x);
}
