/*
 * Charts one parameter along a series: a value is computed for each member, and the values become
 * a curve with one point per member, drawn like a profile. InitReserve and EditParameterList both
 * run GetSeries, ComputeValues and BuildCurve in that order, because the curve takes its size,
 * unit and scale from the values left in m_Values and m_strValuesUnit. Drawing works from that
 * result: without a curve it shows a message, and it calls UpdateAxes when m_bAxesUpToDate has
 * been cleared. A change of symbol or colour touches the style alone.
 */
#include "GraphicParameterReserve.h"

#include <cmath>

#include "ComputationSettings.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "EditParameterList.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ParameterCatalogue.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyCommandHelpers.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "Units.h"
#include "WinApp.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CGraphicParameterReserve, CProfileReserve, VERSIONABLE_SCHEMA | 10)

namespace {

constexpr UINT kChartLatestSchema = 10;
constexpr int kSymbolColumnLength = 20;

// The symbol commands must stay consecutive, since this range test and the subtraction of
// ID_CHART_SYMBOL_BASE in OnCommand both rely on it.
bool IsSymbolCommand(UINT nID) { return nID >= ID_CHART_PLUS_SYMBOL && nID <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; }

// Halves away from zero, with the bias that keeps a value computed as n + 0.5 from falling short.
LONG RoundSample(double v) { return SaturatedLong(v < 0 ? std::ceil(v - 0.500000001) : std::floor(v + 0.500000001)); }

}  // namespace

CReserve* NewGraphicParameterReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGraphicParameterReserve(pView, rect, nBankPosition);
}

CGraphicParameterReserve::CGraphicParameterReserve() { InitChartDefaults(); }

CGraphicParameterReserve::CGraphicParameterReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitChartDefaults();
}

CGraphicParameterReserve::CGraphicParameterReserve(const CGraphicParameterReserve& o) : CStudyFrameOf(o) {
  InitChartDefaults();
  m_bParamListSet = o.m_bParamListSet;
  // A list the source has not fixed is not copied here; ComputeParameterValue then loads one, as
  // for a new frame. The curve is not taken over either, so the copy has none until InitReserve
  // builds it.
  if (m_bParamListSet) m_ParamList.Copy(o.m_ParamList);
  m_CurveDescriptor = o.m_CurveDescriptor;
}

CGraphicParameterReserve::~CGraphicParameterReserve() = default;

void CGraphicParameterReserve::InitChartDefaults() {
  SetStudyFrameKind(*this, IDR_CONTROL_CHART_TOOLBAR, IDS_GRAPHICAL_PARAMETER_SECTION, 0);
  m_nMarginRight = 50;
  // TRUE before any curve exists, so DoDrawings has to test m_pCurve as well.
  m_bHasCurve = TRUE;
  m_pCurve.reset();
  m_CurveDescriptor = CCurveDescriptor();
  m_CurveDescriptor.m_dThickness = 0.5;
  m_CurveDescriptor.m_bSymbols = 1;
  m_CurveDescriptor.m_nSymbolSize = 6;
  if (m_pZDisplay) {
    // values are shown as they are: no heights, centred or depths display
    m_pZDisplay->m_bAllowHeights = m_pZDisplay->m_bAllowCentered = m_pZDisplay->m_bAllowDepths = FALSE;
    m_pZDisplay->m_bAllowAbsolute = TRUE;
  }
  if (m_pXAxis) m_pXAxis->m_bGrid = FALSE;
  if (m_pZAxis) m_pZAxis->m_bGrid = FALSE;
}

void CGraphicParameterReserve::InitAxisDescriptor() {
  m_pZDisplay->m_nDisplayType = 3;
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->m_bInitialised = TRUE;
}

CKXMatrix16* CGraphicParameterReserve::GetMatrix() const { return m_pCurve.get(); }

CKXObject* CGraphicParameterReserve::GetStudiable() const { return m_pCurve.get(); }

BOOL CGraphicParameterReserve::GetSeries(CKXMatrix16Series*& pSeries, CKXMatrix16Series*& pDisplay) const {
  // Cleared first, so a caller may test the pointers after a failure. pSeries can be set even when
  // the result is FALSE, if only the display series is missing; ComputeParameterValue makes use of
  // that.
  pSeries = pDisplay = nullptr;
  if (!m_pDocument || m_nBankPosition < 0) return FALSE;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  if (!item) return FALSE;
  pSeries = dynamic_cast<CKXMatrix16Series*>(item->m_pStudiable);
  int code = 0;
  pDisplay = pSeries ? dynamic_cast<CKXMatrix16Series*>(item->GetDisplayStudiable(FALSE, code)) : nullptr;
  return pSeries && pDisplay;
}

BOOL CGraphicParameterReserve::InitReserve() {
  CWaitCursor wait;
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  CKXMatrix16Series* series = nullptr;
  CKXMatrix16Series* display = nullptr;
  if (!GetSeries(series, display)) return FALSE;
  if (ComputeValues(series, display)) {
    m_bHasCurve = TRUE;
    BuildCurve(series);
    // From here on the list belongs to the frame, and ComputeParameterValue no longer loads one
    // over it.
    m_bParamListSet = TRUE;
  } else {
    // An empty series is not a failure: the frame stays, and DoDrawings shows its message instead
    // of a curve.
    m_bHasCurve = FALSE;
    m_pCurve.reset();
  }
  return TRUE;
}

// ---- values and curve ----

TParamEntry* CGraphicParameterReserve::ComputeParameterValue(CKXMatrix16* pMember, CKXMatrix16* pDisplayMember) {
  if (!pMember) return nullptr;
  if (!m_bParamListSet) {
    CKXMatrix16Series* series = nullptr;
    CKXMatrix16Series* display = nullptr;
    GetSeries(series, display);
    m_ParamList.Set2D(series && series->GetStudiableType() == STUDIABLE_PROFILE_SERIES);
    m_ParamList.LoadFromProfile();
  }
  if (m_ParamList.GetCount() <= 0) return nullptr;
  m_ParamList.Compute(pMember, pDisplayMember ? pDisplayMember : pMember, ParameterComputationContext());
  // Only the first entry of the list is charted. The pointer leads into m_ParamList, which is
  // computed anew for the next member, so the caller has to copy the entry at once.
  return m_ParamList.GetEntry(0);
}

// Fills m_Values with one entry per member, in order, so that index i is also point i of the
// curve. Members without a result keep their place with NO_VALUE, which GetValueRange skips and
// BuildCurve masks. FALSE means a null or empty series only; a series in which no member has a
// value still returns TRUE.
BOOL CGraphicParameterReserve::ComputeValues(CKXMatrix16Series* pSeries, CKXMatrix16Series* pDisplaySeries) {
  m_Values.RemoveAll();
  const int count = pSeries ? static_cast<int>(pSeries->GetMemberArraySize()) : 0;
  // nothing to plot along an empty series
  if (count <= 0) return FALSE;
  m_Values.SetSize(count);
  // members may hold their heights in different length units: every value is brought to the unit
  // of the first member's
  m_strValuesUnit.Empty();
  bool haveUnit = false;
  for (int i = 0; i < count; ++i) {
    TParamEntry* values = m_Values.GetEntry(i);
    *values = TParamEntry{};
    values->value = NO_VALUE;
    CKXMatrix16* member = pSeries->GetMember(i);
    CKXMatrix16* display = pDisplaySeries ? pDisplaySeries->GetItemClamped(i) : nullptr;
    const TParamEntry* computed = ComputeParameterValue(member, display);
    if (!computed) continue;  // a missing member has no value
    *values = *computed;
    // Only the number is withheld: the name can still serve the caption, and the entry can still
    // settle the common unit.
    if (member->m_bNoUsableHeights) values->value = NO_VALUE;
    const CString unit = GetParameterUnit(*values, member, ParameterComputationContext());
    if (!haveUnit) {
      m_strValuesUnit = unit;
      haveUnit = true;
    } else if (values->value != NO_VALUE && unit != m_strValuesUnit) {
      const double from = UnitToMillimetreFactor(unit), to = UnitToMillimetreFactor(m_strValuesUnit);
      // With µm as the common unit, 0.002 mm gives 0.002 * (1 / 0.001) = 2. A unit without a
      // positive factor on either side leaves the number unconverted.
      if (from > 0 && to > 0) values->value *= from / to;
    }
  }
  return TRUE;
}

void CGraphicParameterReserve::GetValueRange(double& dMin, double& dMax) const {
  dMin = dMax = 0;
  bool first = true;
  for (int i = 0; i < m_Values.GetCount(); ++i) {
    const double v = m_Values.GetEntry(i)->value;
    if (v == NO_VALUE) continue;
    // The first value starts both ends, so a range of 3 to 5 isn't widened to 0; with no value at
    // all both ends stay 0.
    if (first) dMin = dMax = v;
    first = false;
    dMin = std::min(dMin, v);
    dMax = std::max(dMax, v);
  }
}

void CGraphicParameterReserve::BuildCurve(CKXObject* pSeries) {
  auto* series = dynamic_cast<CKXMatrix16Series*>(pSeries);
  if (!series || m_Values.GetCount() <= 0) return;
  double lo = 0, hi = 0;
  GetValueRange(lo, hi);
  // Samples are whole numbers, so the range is cut into 10000 steps. Values from 2 to 5 give a
  // step of 0.0003: 2 is stored as 6667 and 5 as 16667.
  const double zStep = (hi - lo) * 0.0001;
  // The step is 0 when there is no value and also when all values are equal. The message is asked
  // for only while the frame is bound to a studiable.
  if (zStep == 0 && GetNodeStudiable())
    ShowMaskableMessageBoxById(series->GetStudiableType() == STUDIABLE_SURFACE_SERIES ? IDS_CHART_NO_SURFACE_VALUE
                                                                                      : IDS_CHART_NO_PROFILE_VALUE,
                               MB_ICONEXCLAMATION, TRUE);
  const int n = m_Values.GetCount();
  auto curve = std::make_unique<CKXMatrix16>(n, 1);
  const CString unit = m_strValuesUnit;
  curve->SetStepUnit(AXIS_Z, unit);
  curve->SetLengthUnit(AXIS_Z, unit);
  curve->SetStep(AXIS_Z, zStep);
  curve->SetUnitRatio(AXIS_Z, 1.0);
  curve->m_bZAbsolute = TRUE;
  curve->SetStepUnit(AXIS_X, series->m_strSeriesAxisName);
  curve->SetLengthUnit(AXIS_X, series->m_strSeriesLengthUnit);
  curve->SetStep(AXIS_X, series->m_dSeriesStep);
  curve->SetUnitRatio(AXIS_X, series->m_dSeriesRatio);
  auto mask = std::make_unique<CMask>(n, 1);
  mask->Fill(MASK_MEASURED);
  bool missing = false;
  for (int i = 0; i < n; ++i) {
    const double v = m_Values.GetEntry(i)->value;
    // Masking every point when the step is 0 avoids a division by zero; the sample of a masked
    // point is set to 0.
    if (v == NO_VALUE || zStep == 0) {
      mask->Cell(i, 0) = MASK_NOT_MEASURED;
      curve->At(i, 0) = 0;
      missing = true;
    } else {
      curve->At(i, 0) = RoundSample(v / zStep);
    }
  }
  // release() gives the mask up to the curve. When nothing is missing, the unique_ptr frees it at
  // the end and the curve goes without one.
  if (missing) curve->SetMask(mask.release());
  // Needs the final samples and mask, and has to precede the height display below, which is set up
  // from this curve.
  curve->RecomputeZRange();
  m_pCurve = std::move(curve);
  if (GetStudiable() == m_pCurve.get()) InitZDisplayFromStudiable();
  m_bAxesUpToDate = FALSE;
}

// ---- axes and drawing ----

void CGraphicParameterReserve::UpdateAxes() {
  if (!m_pCurve || !m_pXAxis || !m_pXFrameAxis || !m_pZAxis || !m_pZFrameAxis) return;
  CProfileReserve::UpdateAxes();
  const CKXMatrix16& c = *m_pCurve;
  // Without a length unit the axis counts members: 12 of them at a step of 1 run from 1 to 12.
  // With a unit it runs from 0 to the position of the last point.
  double from = 1, to = c.GetNx() * c.GetStep(AXIS_X);
  if (!c.GetLengthUnit(AXIS_X).IsEmpty()) {
    from = 0;
    to = c.XPositionFromIndex(c.GetNx() - 1);
  }
  for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get()}) {
    a->m_dMin = from;
    a->m_dMax = to;
    a->m_strUnit = c.GetLengthUnit(AXIS_X);
  }
  m_pZDisplay->CopyToAxis(m_pZAxis.get());
  m_pZDisplay->CopyToAxis(m_pZFrameAxis.get());
  m_bAxesUpToDate = TRUE;
}

CString CGraphicParameterReserve::GetCaption() const {
  // Empty until values exist, and also when the first entry has no name: the name is taken from
  // that entry for the whole chart.
  if (m_Values.GetCount() <= 0 || !m_Values.GetEntry(0)->name[0]) return CString();
  CString text;
  text.Format(LoadStringById(IDS_CHART_TITLE_FORMAT), m_Values.GetEntry(0)->name);
  return SubstituteMicroSign(text);
}

void CGraphicParameterReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame(left, top, right, bottom);
  CRect graph = frame;
  if (m_pCurve) {
    GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  } else {
    // the layout needs a studiable: the graph area within the frame's margins
    graph = CRect(left + m_nMarginLeft, top + m_nMarginTop, right - m_nMarginRight, bottom - m_nMarginBottom);
  }
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  }
  pDC->SetTextColor(GetStandardColor(m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor));
  pDC->SetBkMode(TRANSPARENT);
  if (m_bHasCurve && m_pCurve) {
    if (!m_bAxesUpToDate) UpdateAxes();
    DrawAxes(pDC, frame, graph, TRUE);
    // A copy of the style takes the frame's curve colour, so the colour in m_CurveDescriptor,
    // which is archived, stays as it was.
    CCurveDescriptor style(m_CurveDescriptor);
    style.m_nColor = m_CurveColor;
    const int saved = pDC->SaveDC();
    DrawCurve(m_pCurve.get(), pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0, style);
    pDC->RestoreDC(saved);
  } else {
    CFont big;
    big.CreateFont(ScaleYToDeviceDpi(pDC, 20), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                   CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
    CFont* old = pDC->SelectObject(&big);
    CRect box = graph;
    pDC->DrawText(LoadStringById(IDS_NO_RESULT_AVAILABLE), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font goes back before big is destroyed, because GDI must not be asked to delete a
    // font still selected into a device context.
    pDC->SelectObject(old);
  }
  DrawStudyCaption(pDC, GetCaption(), m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor, frame, graph, FALSE);
}

// ---- commands ----

CKXMenu* CGraphicParameterReserve::NewSymbolMenu() const {
  // The caller takes over the new menu: the toolbar popup holds it in a unique_ptr, the context
  // menu passes it on to AppendPopup.
  CKXMenu* popup = NewChartSymbolMenu();
  popup->BreakIntoColumns(kSymbolColumnLength);
  return popup;
}

BOOL CGraphicParameterReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The height, depth and centred displays go because InitChartDefaults disallows them.
  for (UINT id : {static_cast<UINT>(ID_STUDY_FILL_COLOR), static_cast<UINT>(ID_STUDY_WITH_AXIS),
                  static_cast<UINT>(ID_STUDY_DIMENSIONS), static_cast<UINT>(ID_STUDY_SCALE_HEIGHTS),
                  static_cast<UINT>(ID_STUDY_SCALE_DEPTHS), static_cast<UINT>(ID_STUDY_SCALE_CENTERED)})
    DeleteMenuCommand(menu, id);
  menu.AppendTextItem(MF_SEPARATOR);
  const int kind = m_CurveDescriptor.m_nSymbolKind;
  const UINT shown = kind >= 1 && kind <= kSymbolKinds ? ID_CHART_SYMBOL_BASE + kind : ID_CHART_POINTS_MOTIF;
  menu.AppendPopup(NewSymbolMenu(), KXMenuTextFromResource(shown));
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_PARAMETER_LIST);
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CGraphicParameterReserve::CustomizeToolbar() {
  const int kind = m_CurveDescriptor.m_nSymbolKind;
  if (kind >= 1 && kind <= kSymbolKinds)
    UpdateToolbarCommand(ID_CHART_POINTS_MOTIF, IDR_CHART_SYMBOL_TOOLBAR, ID_CHART_SYMBOL_BASE + kind);
}

BOOL CGraphicParameterReserve::EditParameterList() {
  CKXMatrix16Series* series = nullptr;
  CKXMatrix16Series* display = nullptr;
  if (!GetSeries(series, display)) return FALSE;
  CString name, comment;
  if (!EditParameterListSimple(&m_ParamList, 1, &name, &comment, m_pCurve.get(), reinterpret_cast<CWnd*>(m_pView)))
    return FALSE;
  // Must come before ComputeValues: while it is FALSE, ComputeParameterValue would load a list
  // over the one just edited.
  m_bParamListSet = TRUE;
  {
    CWaitCursor wait;
    if (ComputeValues(series, display)) {
      m_bHasCurve = TRUE;
      BuildCurve(series);
    } else {
      m_bHasCurve = FALSE;
    }
  }
  InvalidateInViews();
  return TRUE;
}

BOOL CGraphicParameterReserve::OnCommand(UINT nID) {
  if (!study_commands::HasMainWindow()) return FALSE;
  if (nID == ID_STUDY_PARAMETER_LIST) return EditParameterList();
  if (IsSymbolCommand(nID)) {
    // The values stay the same, so only the style changes and the views are refreshed; no curve is
    // rebuilt.
    m_CurveDescriptor.m_nSymbolKind = static_cast<int>(nID - ID_CHART_SYMBOL_BASE);
    CustomizeToolbar();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return TRUE;
  }
  if (nID == ID_CHART_POINTS_MOTIF) {
    std::unique_ptr<CKXMenu> popup(NewSymbolMenu());
    FrameTrackMenuUnderToolbarButton(nID, popup.get());
    // FALSE because nothing has changed yet; the chosen symbol arrives as a command of its own and
    // is handled above.
    return FALSE;
  }
  const BOOL done = CProfileReserve::OnCommand(nID);
  if (IsColourPick(nID) && m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return done;
}

void CGraphicParameterReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  if (IsSymbolCommand(id)) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(static_cast<int>(id - ID_CHART_SYMBOL_BASE) == m_CurveDescriptor.m_nSymbolKind);
    return;
  }
  if (id == ID_CHART_POINTS_MOTIF || id == ID_STUDY_PARAMETER_LIST) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CProfileReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- archive ----

void CGraphicParameterReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileReserve>(ar, *this, kChartLatestSchema, 1,
                                                                    study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_bParamListSet);
    ar.WriteObject(&m_ParamList);
    ar.WriteObject(&m_CurveDescriptor);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  m_bParamListSet = study_commands::ReadLong(ar) != 0;
  {
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CParamList)));
    auto* list = dynamic_cast<CParamList*>(read.get());
    if (!list) study_commands::Fail(ar, CArchiveException::badClass);
    m_ParamList.Copy(*list);
  }
  // Up to schema 9 two doubles stand here, the bounds of a fixed range for the values. They have
  // to be read in this place, or whatever follows would be looked for 16 bytes too early. The
  // display takes them as an imposed range that is still pending.
  if (schema <= 9) {
    double lo = 0, hi = 0;
    ar >> lo >> hi;
    if (!std::isfinite(lo) || !std::isfinite(hi)) study_commands::Fail(ar, CArchiveException::badIndex);
    m_pZDisplay->m_nDisplayType = 3;
    m_pZDisplay->m_nRangeMode = 1;
    m_pZDisplay->m_dAbsUserMin = lo;
    m_pZDisplay->m_dAbsUserMax = hi;
    m_pZDisplay->m_bImposedRangePending = TRUE;
    m_pZDisplay->m_dImposedRange = 0;
    m_pZDisplay->m_strImposedRangeUnit = IMPOSED_RANGE_FROM_GRAPHIC_RESERVE;
  }
  if (schema >= 2) {
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CCurveDescriptor)));
    auto* style = dynamic_cast<CCurveDescriptor*>(read.get());
    if (!style) study_commands::Fail(ar, CArchiveException::badClass);
    const int kind = m_CurveDescriptor.m_nSymbolKind;
    m_CurveDescriptor = *style;
    // a symbol of no known kind keeps the default one
    if (m_CurveDescriptor.m_nSymbolKind < 1 || m_CurveDescriptor.m_nSymbolKind > kSymbolKinds)
      m_CurveDescriptor.m_nSymbolKind = kind;
  }
  // Matches the 64 zeros written above; a field added later can take its bytes from them under a
  // new schema.
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}
