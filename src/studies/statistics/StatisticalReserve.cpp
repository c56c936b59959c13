/*
 * Gives chart and table frames the values of a parameter from the document's result manager, for
 * one population or for all of them. Those values go through a quantisation step into a masked
 * profile one row high, which a frame can compute on. Colour commands take two passes: the first
 * opens a popup and remembers the command, the second receives the picked entry and applies it to
 * the remembered command. The chart functions share two axis objects, which must exist before a
 * chart is drawn, coloured or copied. Loading reads the schema and the base part before anything a
 * derived frame stores.
 */
#include "StatisticalReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Axis.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StatParametersConfigDlg.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "Units.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CStatisticalReserve, CRectReserve, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr UINT kLatestSchema = 1;
// The getters and setters of the last chosen parameters both use this section, so a changed name
// would lose the stored choices.
constexpr WCHAR kStatSection[] = u"Settings\\Stat";

// Halves away from zero, after a nudge of 1e-9 away from zero.
double RoundAway(double v) { return v < 0 ? std::ceil(v - 0.5 - 1e-9) : std::floor(v + 0.5 + 1e-9); }

// 10^r by repeated multiplication (the reciprocal for a negative r).
double PowerOfTen(int r) {
  // Counting up to |r| and inverting at the end serves both signs: r = 2 gives 100, r = -2 gives 1
  // / 100.
  double p = 1;
  for (int i = 0; i < std::abs(r); ++i) p *= 10;
  return r < 0 ? 1 / p : p;
}

// How many documents of the populations give the parameter a value. A frame may declare one it never
// measured (a spectrum's peak position on a surface without one), or only one document may hold it:
// a chart of it is empty or nearly so.
int MeasuredCount(const CResultManager& results, const CString& strName) {
  // The count runs over all populations, whichever one the frame has chosen.
  CArray<double, double> values;
  CString unit;
  results.GetParameterSiteValues(CString(), TRUE, strName, values, unit);
  int n = 0;
  for (INT_PTR i = 0; i < values.GetSize(); ++i)
    if (values[i] != NO_VALUE && std::isfinite(values[i])) ++n;
  return n;
}

// The parameter stored under the entry when the population has it measured, else the first of those
// most documents measured; never strOther while the population has another.
CString LastParameter(const CResultManager* pResults, const WCHAR* pszEntry, const CString& strOther = CString()) {
  if (!pResults) return CString();
  CStringArray names;
  pResults->GetStatisticsNames(names);
  if (names.GetSize() == 0) return CString();
  // strOther is avoided only when there is a second name to offer; a population with a single
  // parameter returns it even if it equals strOther.
  const BOOL bAvoid = !strOther.IsEmpty() && names.GetSize() > 1;
  auto allowed = [&](const CString& name) { return !bAvoid || name != strOther; };
  const CString last = ShellGetProfileString(kStatSection, pszEntry, u"");
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    if (!last.IsEmpty() && names[i] == last && allowed(last) && MeasuredCount(*pResults, last) > 0) return last;
  // Starting from -1 lets a parameter with no measured value win when none has any. The strict
  // comparison keeps the earliest name on a tie: counts 4, 9, 9 choose the second. If no name is
  // allowed, the first one is returned.
  INT_PTR best = -1;
  int most = -1;
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    if (const int n = MeasuredCount(*pResults, names[i]); allowed(names[i]) && n > most) most = n, best = i;
  return names[best < 0 ? 0 : best];
}

}  // namespace

// ---- parameters the next frame starts with ----

CString GetLastStatParam1Name(const CResultManager* pResults) { return LastParameter(pResults, u"Param1Name"); }
CString GetLastStatParam2Name(const CResultManager* pResults, const CString& strFirst) {
  return LastParameter(pResults, u"Param2Name", strFirst);
}
// The name is stored unchecked; LastParameter tests it against the results when it is read back.
void SetLastStatParam1Name(const CString& strName) { ShellWriteProfileString(kStatSection, u"Param1Name", strName); }
void SetLastStatParam2Name(const CString& strName) { ShellWriteProfileString(kStatSection, u"Param2Name", strName); }

// ---- the values profile ----

double LargestOfAllValues(const CArray<double, double>& values) {
  // Starting from the first value rather than 0 keeps the result right for negative data: -5 and
  // -2 give -2. Only an empty array gives 0.
  double m = values.GetSize() > 0 ? values[0] : 0;
  for (INT_PTR i = 1; i < values.GetSize(); ++i) m = std::max(m, values[i]);
  return m;
}

// Aims at about a thousand steps over the magnitude. 250 has a logarithm of 2.4, rounded to 2, so
// the step is 0.1; 400 has 2.6, rounded to 3, so the step is 1. For the values -5 and -2 with
// magnitude -2, the largest |value| 5 is used instead: 0.7 rounds to 1 and the step is 0.01.
double ValuesQuantisationStep(double dMagnitude, const CArray<double, double>& values) {
  double largest = 0;
  for (INT_PTR i = 0; i < values.GetSize(); ++i)
    if (values[i] != NO_VALUE && std::isfinite(values[i])) largest = std::max(largest, std::fabs(values[i]));
  // The logarithm needs a positive magnitude: all values zero, negative or missing take the largest
  // |value| instead, and with none of those a step of a thousandth.
  double m = std::isfinite(dMagnitude) && dMagnitude > 0 ? dMagnitude : largest;
  if (!(m > 0)) return 0.001;
  // With magnitude 1 and a value of -1e9, r starts at 0 and the step 0.001 would need samples of
  // 1e12, so the loop below raises r. Its bound of 300 keeps the power of ten within a double's
  // range.
  int r = SaturatedLong(RoundAway(std::log10(m)));
  // A magnitude far below the largest |value| (a large negative value) would leave 32 bits.
  while (largest / (PowerOfTen(r) * 0.001) > COMPACT_Z_MAX && r < 300) ++r;
  return PowerOfTen(r) * 0.001;
}

// The sample index is the index in values: a missing value keeps its place as a masked zero, so
// documents and points stay aligned. A step that is zero, negative or NaN gives null, as no values
// do, so callers must test the result.
std::unique_ptr<CKXMatrix16> MakeValuesProfile(const CArray<double, double>& values, const CString& strUnit,
                                               double dStep) {
  const int n = static_cast<int>(values.GetSize());
  if (n <= 0 || !(dStep > 0)) return nullptr;
  auto profile = std::make_unique<CKXMatrix16>(n, 1);
  auto mask = std::make_unique<CMask>(n, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 0; i < n; ++i) {
    const double v = values[i];
    if (v == NO_VALUE || !std::isfinite(v)) {
      mask->Cell(i, 0) = MASK_NOT_MEASURED;
      profile->At(i, 0) = 0;
    } else {
      // The sample is a count of steps: 2.5 with a step of 0.1 is stored as 25.
      profile->At(i, 0) = SaturatedLong(RoundAway(v / dStep));
    }
  }
  // release() gives up ownership here, so the mask must be filled completely before this line.
  profile->SetMask(mask.release());
  profile->SetStep(AXIS_Z, dStep);
  profile->SetStepUnit(AXIS_Z, strUnit);
  profile->SetLengthUnit(AXIS_Z, strUnit);
  profile->SetUnitRatio(AXIS_Z, 1.0);
  profile->m_bZAbsolute = TRUE;
  // The step keeps the samples well within 32 bits: the heights stay as they are, with no offset and
  // in the parameter's own unit (compaction would convert it to the preferred display unit).
  profile->RecomputeZRange();
  return profile;
}

// ---- the chart layout ----

void InitChartAxes(CAxis& horizontal, CAxis& vertical) {
  // Reset comes before the other settings of each axis, so that it cannot undo them.
  horizontal.Reset(1);
  horizontal.m_nPosition = 2;
  horizontal.m_nLabelSide = 2;
  vertical.Reset(0);
  vertical.m_nPosition = 3;
  vertical.m_nLabelSide = 3;
  for (CAxis* a : {&horizontal, &vertical}) {
    a->m_bArrow = TRUE;
    a->m_bExtension = TRUE;
    a->m_nExtensionLength = 25;
    a->m_bMajorTicks = TRUE;
    a->m_nFixedIntervals = 10;
    a->m_bLabels = TRUE;
    a->m_nAxisColor = 0;
    a->m_nTextColor = 0;
  }
}

// With margins 60, 50, 50, 50 and a title, a frame of (0, 0, 400, 300) gives a plot of (60, 70,
// 350, 250). A frame smaller than its margins is not caught and gives an inverted rectangle.
CRect ChartPlotRect(const CRect& frame, int nLeft, int nTop, int nRight, int nBottom, BOOL bTitleBand) {
  return CRect(frame.left + nLeft, frame.top + nTop + (bTitleBand ? 20 : 0), frame.right - nRight,
               frame.bottom - nBottom);
}

// ---- the frame ----

CStatisticalReserve::CStatisticalReserve() { m_bActivatable = TRUE; }

CStatisticalReserve::CStatisticalReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition) {
  m_bActivatable = TRUE;
}

// The result manager is reached through m_pDocument, so the document must still exist when the
// frame goes, or the pointer must be null.
CStatisticalReserve::~CStatisticalReserve() {
  // A frame not numbered yet (a copy on its way to the clipboard) owns nothing: id 0 is the owner of
  // the document's own results, the population among them.
  CResultManager* results = GetResultManager();
  if (results && m_nReserveId > 0) results->RemoveResultsOfOwner(m_nReserveId, TRUE);
}

// The frame part is copied first, then the population choice. The results the frame owns are not
// handed over here.
void CStatisticalReserve::CopyStatisticalTo(CStatisticalReserve& other) const {
  CopyTo(other);
  other.m_bAllData = m_bAllData;
  other.m_nGroupUid = m_nGroupUid;
}

// The pointer stays owned by the document. It is null for a frame without a document, which is why
// the callers test it.
CResultManager* CStatisticalReserve::GetResultManager() const {
  return m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
}

CString CStatisticalReserve::GetGroupName() const {
  const CResultManager* results = GetResultManager();
  return results ? results->GetStatisticsGroupNameByUid(m_nGroupUid) : CString();
}

// m_strName holds the message here, not a name. Without a result manager it stays empty, so an
// empty message does not prove that the parameter is declared.
void CStatisticalReserve::CheckParameterDeclared(const CString& strName) {
  m_strName.Empty();
  const CResultManager* results = GetResultManager();
  if (results && !results->IsStatisticsParameter(strName))
    m_strName.Format(LoadStringById(IDS_STAT_PARAMETER_NOT_DECLARED).GetString(), strName.GetString());
}

void CStatisticalReserve::GetStatisticsValues(const CString& strName, CArray<double, double>& values,
                                              CString& strUnit) const {
  // Both outputs are emptied before the first return, so a caller never sees values left from an
  // earlier query.
  values.RemoveAll();
  strUnit.Empty();
  const CResultManager* results = GetResultManager();
  if (!results) return;
  CString group = m_bAllData ? CString() : GetGroupName();
  // A document of one population answers for it whatever its name.
  if (!m_bAllData && group.IsEmpty()) {
    CStringArray names;
    results->GetStatisticsGroupNames(names);
    if (names.GetSize() == 1) group = names[0];
  }
  results->GetParameterSiteValues(group, m_bAllData, strName, values, strUnit);
}

// The new studiable is ignored: the values come from the result manager, so computing again is
// enough.
void CStatisticalReserve::OnStudiableReplaced(const CStudiableRef*, CKXObject*) {
  InitReserve();
  InvalidateInViews();
}

// Carries the population choice between documents whose unique ids differ. With bToIndex,
// m_nGroupUid is replaced by the population's position in the list of names; without it, that
// position is turned back into the unique id found under the name there. In between, the member is
// not a unique id and GetGroupName must not be used.
void CStatisticalReserve::ConvertPopulationReference(BOOL bToIndex) {
  if (m_bAllData) return;
  const CResultManager* results = GetResultManager();
  if (bToIndex) {
    m_nGroupUid = results ? results->FindStatisticsGroupIndex(GetGroupName()) : -1;
    return;
  }
  CStringArray names;
  if (results) results->GetStatisticsGroupNames(names);
  // An index outside the list, or no results at all, falls back to all populations instead of
  // keeping a reference to nothing. A valid index implies that results is not null, since names
  // was filled from it.
  if (m_nGroupUid >= 0 && m_nGroupUid < names.GetSize()) {
    m_nGroupUid = results->GetStatisticsGroupUidByName(names[m_nGroupUid]);
  } else {
    m_bAllData = TRUE;
    m_nGroupUid = -1;
  }
}

// Cancelling leaves the parameter, the population and the message untouched. After OK only the
// first parameter is taken from the dialog, and nothing is computed again here: that is left to
// the caller.
BOOL CStatisticalReserve::EditParameters(CString& strParameter, UINT nCommand) {
  CResultManager* results = GetResultManager();
  if (!results) return FALSE;
  CStatParametersConfigDlg dlg(results, reinterpret_cast<CWnd*>(m_pView));
  dlg.SetFirstParameterName(strParameter);
  dlg.SetPopulationMode(m_bAllData);
  if (!m_bAllData) dlg.SetPopulationName(GetGroupName());
  dlg.m_bSingleChoice = TRUE;
  dlg.m_bTwoParameters = nCommand == ID_STATISTICS_SCATTER_PLOT;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_strName.Empty();
  strParameter = dlg.GetFirstParameterName();
  m_bAllData = dlg.m_nPopulationMode == 0;
  // When all populations are chosen, the earlier unique id is kept but is not used by
  // GetStatisticsValues.
  if (!m_bAllData) m_nGroupUid = dlg.GetSelectedPopulationUid();
  return TRUE;
}

void CStatisticalReserve::PopupColours(UINT nID, int nChecked, BOOL bAllColours) {
  // TakeChartColour reads this command to know what a pick is for, since the picked entry's id
  // tells only the colour.
  m_nPendingFillInCommand = nID;
  std::vector<TPopupDesc> descs;
  const int n = bAllColours ? MakeColourMenuItems(descs) : MakeColourMenuItemsWithNone(descs);
  FramePopupStyleMenu(descs.data(), n, nID, nChecked, 8);
}

BOOL CStatisticalReserve::AfterColourPick(BOOL bTaken) {
  // The update is sent whether or not the pick was taken; bTaken is only passed through.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return bTaken;
}

// ---- the chart frames' background and axes ----

void CStatisticalReserve::MakeChartAxes() {
  // Existing axes are destroyed and replaced, so pointers to them become invalid and their
  // settings are lost.
  m_pXAxis = std::make_unique<CAxis>();
  m_pYAxis = std::make_unique<CAxis>();
  InitChartAxes(*m_pXAxis, *m_pYAxis);
}

// The axes are copied by content, so each frame keeps axis objects of its own. Both frames must
// have theirs before the call.
void CStatisticalReserve::CopyChartTo(CStatisticalReserve& other) const {
  other.m_bTransparent = m_bTransparent;
  other.m_BkColor = m_BkColor;
  other.m_bDisplayGrid = m_bDisplayGrid;
  *other.m_pXAxis = *m_pXAxis;
  *other.m_pYAxis = *m_pYAxis;
}

void CStatisticalReserve::SetBackground(int nColour) {
  m_bTransparent = nColour == kNoColourEntry;
  // The last solid colour is kept while the background is transparent. The grid colour depends on
  // both members, so a change should come through here rather than set them directly.
  if (!m_bTransparent) m_BkColor = nColour;
  const int grid = m_bTransparent ? 4 : GetShadeColourIndex(m_BkColor);
  m_pXAxis->m_nGridColor = m_pYAxis->m_nGridColor = grid;
}

BOOL CStatisticalReserve::PopupChartColours(UINT nID, UINT nCurveCommand, int nCurve) {
  // A result of -1 from ChartColour is what separates foreign commands from the chart's own; no
  // popup opens for them.
  const int current = ChartColour(nID, nCurveCommand, nCurve);
  if (current < 0) return FALSE;
  // Only the background offers every colour (its transparent entry among them).
  PopupColours(nID, current, nID == ID_STUDY_BACKGROUND_COLOR);
  return TRUE;
}

// The result has three states: -1 leaves the command to the caller, FALSE means the pick was
// recognised but changed nothing, TRUE means it was applied.
int CStatisticalReserve::TakeChartColour(UINT nID, UINT nCurveCommand, int& nCurve) {
  if (!IsColourPick(nID)) return -1;
  switch (m_nPendingFillInCommand) {
    case ID_STUDY_BACKGROUND_COLOR: {
      const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      // Picking the colour already shown is refused; for a transparent background that is the
      // transparent entry, not the kept m_BkColor.
      if (n > kMaxFrameColorIndex || n == (m_bTransparent ? kNoColourEntry : m_BkColor)) return FALSE;
      SetBackground(n);
      return TRUE;
    }
    case ID_STUDY_AXES_COLOR:
    case ID_STUDY_TEXT_COLOR: {
      // The member pointer lets one path serve both colours. The horizontal axis gives the current
      // colour and both axes receive the result, so they agree afterwards even when the pick is
      // refused.
      int CAxis::*colour = m_nPendingFillInCommand == ID_STUDY_AXES_COLOR ? &CAxis::m_nAxisColor : &CAxis::m_nTextColor;
      int c = (*m_pXAxis).*colour;
      const BOOL taken = TakeColourPick(nID, c, kMaxFrameColorIndex, TRUE);
      (*m_pXAxis).*colour = (*m_pYAxis).*colour = c;
      return taken;
    }
    default:
      if (m_nPendingFillInCommand != nCurveCommand) return -1;
      return TakeColourPick(nID, nCurve, kMaxFrameColorIndex, TRUE);
  }
}

int CStatisticalReserve::ChartColour(UINT nCommand, UINT nCurveCommand, int nCurve) const {
  switch (nCommand) {
    case ID_STUDY_BACKGROUND_COLOR: return m_bTransparent ? kNoColourEntry : m_BkColor;
    // The horizontal axis answers for both, as TakeChartColour sets them together.
    case ID_STUDY_AXES_COLOR: return m_pXAxis->m_nAxisColor;
    case ID_STUDY_TEXT_COLOR: return m_pXAxis->m_nTextColor;
    default: return nCommand == nCurveCommand ? nCurve : -1;
  }
}

BOOL CStatisticalReserve::UpdateChartColourCommand(CCmdUI* pCmdUI, UINT nCommand, int nIndex, UINT nCurveCommand,
                                                   int nCurve) const {
  // A negative nIndex stands for the command itself, any other for an entry of its popup. With
  // background colour 6, entry 6 is checked and the others are unchecked.
  const int current = ChartColour(nCommand, nCurveCommand, nCurve);
  if (nIndex < 0 && current < 0) return FALSE;
  // An entry of a popup that is not one of the chart's stays as it is.
  if (current < 0) return TRUE;
  pCmdUI->Enable(TRUE);
  if (nIndex >= 0) pCmdUI->SetCheck(nIndex == current);
  return TRUE;
}

void CStatisticalReserve::SetChartGrid(BOOL bGrid) {
  // The flag and both axes change together: the flag drives the menu check, the axes carry the
  // setting for drawing.
  m_bDisplayGrid = bGrid;
  m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = bGrid;
}

// Popup commands are tried first and return FALSE, since no colour has changed until the pick
// arrives as a second command. On -1 a derived frame goes on to its own commands.
int CStatisticalReserve::OnChartCommand(UINT nID, UINT nCurveCommand, int& nCurve) {
  if (PopupChartColours(nID, nCurveCommand, nCurve)) return FALSE;
  if (nID == ID_STUDY_LINES) {
    SetChartGrid(!m_bDisplayGrid);
    InvalidateInViews();
    return TRUE;
  }
  const int taken = TakeChartColour(nID, nCurveCommand, nCurve);
  return taken < 0 ? -1 : AfterColourPick(taken);
}

BOOL CStatisticalReserve::UpdateChartCommand(CCmdUI* pCmdUI, UINT nCurveCommand, int nCurve, UINT& nCommand) const {
  int index = -1;
  // nCommand is filled before any test, so that after FALSE the caller can continue with it.
  nCommand = CommandOfUpdate(*pCmdUI, index);
  if (UpdateChartColourCommand(pCmdUI, nCommand, index, nCurveCommand, nCurve)) return TRUE;
  if (nCommand != ID_STUDY_LINES) return FALSE;
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(m_bDisplayGrid);
  return TRUE;
}

BOOL CStatisticalReserve::BuildChartMenu(std::initializer_list<UINT> nColours, BOOL bSeparated,
                                         std::initializer_list<UINT> items) {
  // The qualified call bypasses virtual dispatch: a derived BuildContextMenu that calls this
  // function would otherwise be entered again without end.
  if (!CStatisticalReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  AppendColourPopups(menu, {ID_STUDY_BACKGROUND_COLOR}, TRUE);
  if (bSeparated) menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, nColours, FALSE);
  AppendMenuItems(menu, items);
  // Runs last, because the separators can only meet once all the groups are appended.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CStatisticalReserve::GetChartRects(CDC* pDC, const CRect& rect, int nLeft, int nTop, int nRight, int nBottom,
                                        CRect& frame, CRect& plot) {
  frame = rect;
  // The plot is worked out in unscaled units and scaled afterwards, so margins and title band grow
  // with the frame on a printer.
  plot = ChartPlotRect(frame, nLeft, nTop, nRight, nBottom, GetShowTitle());
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return FALSE;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    plot = ScaleRectToDeviceDpi(pDC, plot.left, plot.top, plot.right, plot.bottom);
  }
  return TRUE;
}

void CStatisticalReserve::DrawChartFrame(CDC* pDC, const CRect& frame, const CRect& plot) {
  // On a printer the line is widened to about the thickness of one screen pixel, but on screen it
  // is 1.
  const int width = pDC->IsPrinting() ? MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch) : 1;
  // The background goes first, as it would cover anything drawn before it.
  if (!m_bTransparent) pDC->FillSolidRect(&frame, GetStandardColor(m_BkColor));
  CPen axisPen(PS_SOLID, width, GetStandardColor(m_pXAxis->m_nAxisColor));
  CPen* old = pDC->SelectObject(&axisPen);
  m_pXAxis->DrawHorizontal(pDC, &plot, &frame, 1, 0.0);
  m_pYAxis->DrawVertical(pDC, &plot, &frame, 1, 0.0);
  // Selecting the pen again makes the box sides use it whatever pen the axis calls leave behind.
  pDC->SelectObject(&axisPen);
  pDC->MoveTo(plot.left, plot.top);
  pDC->LineTo(plot.right, plot.top);
  pDC->LineTo(plot.right, plot.bottom);
  // axisPen is destroyed at the end of the function, and GDI must not have it selected then.
  pDC->SelectObject(old);
}

// ---- archive ----

UINT CStatisticalReserve::ReadSchemaAndBase(CArchive& ar, UINT nCurrentSchema, UINT nFirstStatisticalSchema) {
  const int version = ArchiveFormatVersion(ar);
  // With a current schema of 3 and a first statistical schema of 2, a stored 2 or 3 reads this
  // class's part, a stored 1 reads the bare frame part, and a stored 4 fails as a bad schema.
  const UINT schema = version >= 2 ? GetPrefsReadSchema(ar, nCurrentSchema) : 1;
  if (schema < 1 || schema > nCurrentSchema) study_archive::Fail(ar, CArchiveException::badSchema);
  if (schema >= nFirstStatisticalSchema) {
    if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CStatisticalReserve));
    CStatisticalReserve::Serialize(ar);
  } else {
    if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    m_bAllData = TRUE;
    m_nGroupUid = -1;
  }
  return schema;
}

// The document's results must be available already, or the name cannot be resolved. A name that is
// found sets only the unique id; m_bAllData keeps the value it had.
void CStatisticalReserve::ReadPopulationName(CArchive& ar) {
  CString population;
  ar >> population;
  const CResultManager* results = GetResultManager();
  m_nGroupUid = results ? results->GetStatisticsGroupUidByName(population) : -1;
  if (m_nGroupUid == -1) m_bAllData = TRUE;
}

void CStatisticalReserve::Serialize(CArchive& ar) {
  study_archive::SerializeBase<CRectReserve>(ar, *this, kLatestSchema, 1, study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    // The layout depends on the flag: all populations write 1 and the reserved bytes, population
    // 17 writes 0, 17 and the reserved bytes. Loading must test the same flag, or everything after
    // it shifts.
    ar << static_cast<LONG>(m_bAllData ? 1 : 0);
    if (!m_bAllData) ar << static_cast<LONG>(m_nGroupUid);
    study_archive::SerializeReserved(ar);
    return;
  }
  m_bAllData = ReadFlag(ar);
  m_nGroupUid = -1;
  if (!m_bAllData) {
    LONG uid = -1;
    ar >> uid;
    m_nGroupUid = uid;
  }
  study_archive::SerializeReserved(ar);
}

// A result of -1 must be tested before restoring: passed to RestoreDC it would mean the most
// recently saved state. The device context is saved before the frame is drawn, so restoring also
// undoes what the drawing changed.
int CStatisticalReserve::BeginChartDrawing(CDC* pDC, const CRect& rect, int nLeft, int nTop, int nRight, int nBottom,
                                           CRect& frame, CRect& plot) {
  if (!GetChartRects(pDC, rect, nLeft, nTop, nRight, nBottom, frame, plot)) return -1;
  const int saved = pDC->SaveDC();
  DrawChartFrame(pDC, frame, plot);
  return saved;
}

// Makes new axes, so it belongs before loading or CopyChartTo, whose axis settings it would
// discard.
void CStatisticalReserve::SetChartDefaults(int nToolbarId) {
  SetStudyFrameKind(*this, nToolbarId, IDS_GRAPHICAL_PARAMETER_SECTION, FRAME_ACTIVATABLE);
  m_bShowTitle = TRUE;
  MakeChartAxes();
}

// Each format string must take exactly the names passed: one or two parameters, plus the
// population name last for nGroup. Only strParam1 decides whether there is a parameter; an empty
// strParam2 is still formatted in.
CString CStatisticalReserve::ChartTitle(const CString& strNone, UINT nAll, UINT nGroup, const CString& strParam1,
                                        const CString& strParam2, int nParams) const {
  CString title;
  if (strParam1.IsEmpty()) {
    title = strNone;
  } else if (nParams == 1) {
    if (m_bAllData) title.Format(LoadStringById(nAll).GetString(), strParam1.GetString());
    else title.Format(LoadStringById(nGroup).GetString(), strParam1.GetString(), GetGroupName().GetString());
  } else {
    if (m_bAllData) title.Format(LoadStringById(nAll).GetString(), strParam1.GetString(), strParam2.GetString());
    else
      title.Format(LoadStringById(nGroup).GetString(), strParam1.GetString(), strParam2.GetString(),
                   GetGroupName().GetString());
  }
  return SubstituteMicroSign(title);
}
