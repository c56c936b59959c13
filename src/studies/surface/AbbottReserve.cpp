/*
 * Splits the heights of a matrix into classes and shows them as horizontal bars, a cumulative
 * curve, or both, over one vertical height axis. InitReserve fills the distribution and the curve,
 * UpdateAxes then sets up the three axes from the matrix, the display preferences and those
 * results, and DoDrawings paints from this state. The bars are grouped from the distribution at
 * each drawing, so a new bar count needs a redraw but no new computation. Commands and loaded
 * settings change members first, then bring the axes into line, then have the views redrawn.
 */
#include "AbbottReserve.h"

#include <algorithm>

#include "Archive.h"
#include "Axis.h"
#include "BearingCurve.h"
#include "ChartDrawing.h"
#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenus.h"
#include "SurfaceStudyDialogs.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize hands the same 11 to ReadStudyFrameBase and tests it to know which fields follow, so a
// change of the stored layout touches both places.
IMPLEMENT_SERIAL(CAbbottReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 11)

namespace {

// Part of the stored format: another size would shift everything that is read after this object.
constexpr size_t kAbbottReservedBytes = 64;

// Lets Serialize reject a stored LONG that cannot have been written from a BOOL of 0 or 1.
BOOL IsFlag(LONG v) { return v == 0 || v == 1; }

}  // namespace

CReserve* NewAbbottReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CAbbottReserve(pView, rect, nBankPosition);
}

CAbbottReserve::CAbbottReserve() { InitDefaults(); }

CAbbottReserve::CAbbottReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// Starts from a default frame, not from o's base: CopyMetrologyTo carries the common part over.
// Axes and curves are copied by value, so the two frames share no owned object.
CAbbottReserve::CAbbottReserve(const CAbbottReserve& o) : CStudyFrameOf() {
  InitDefaults();
  o.CopyMetrologyTo(*this);
  // InitDefaults has already created this frame's axes, so contents are assigned into them; a
  // missing axis on either side leaves the default one.
  for (auto [from, to] : {std::pair{&o.m_pRatioAxis, &m_pRatioAxis}, std::pair{&o.m_pFrequencyAxis, &m_pFrequencyAxis},
                          std::pair{&o.m_pHeightAxis, &m_pHeightAxis}})
    if (*from && *to) **to = **from;
  if (o.m_pAbbottCurve) m_pAbbottCurve = std::make_unique<CKXMatrix16>(*o.m_pAbbottCurve);
  if (o.m_pDistribution) m_pDistribution = std::make_unique<CKXMatrix16>(*o.m_pDistribution);
  m_NbBars = o.m_NbBars;
  m_nFillColor = o.m_nFillColor;
  m_bBars = o.m_bBars;
  m_bAbbott = o.m_bAbbott;
  m_CurveColor = o.m_CurveColor;
  m_BarsColor = o.m_BarsColor;
}

CAbbottReserve::~CAbbottReserve() = default;

// Runs in the constructor bodies, after the member initialisers, so its values win: m_nFillColor
// starts as kNoColourEntry and not as 7. The bar count and the two display flags are not set here
// and keep their initialisers.
void CAbbottReserve::InitDefaults() {
  SetStudyMargins(*this, 50, 30, 30, 30);
  m_bGraphLayout = TRUE;
  SetStudyFrameKind(*this, IDR_ABBOTT_STUDY_TOOLBAR, IDS_ABBOTTRES_SECTION, FRAME_ACTIVATABLE);
  m_CurveColor = 32;
  m_BarsColor = 13;
  m_nFillColor = kNoColourEntry;
  m_pAbbottCurve.reset();
  m_pDistribution.reset();
  m_pZDisplay->m_bAllowCentered = FALSE;
  m_pZDisplay->m_bAllowAbsolute = FALSE;
  m_pZDisplay->m_bAllowAutomatic = FALSE;
  m_pRatioAxis = std::make_unique<CAxis>();
  m_pFrequencyAxis = std::make_unique<CAxis>();
  m_pHeightAxis = std::make_unique<CAxis>();
  m_pRatioAxis->Reset(1);
  m_pFrequencyAxis->Reset(1);
  m_pHeightAxis->Reset(0);
}

void CAbbottReserve::InitAxisDescriptor() {
  m_pZDisplay->m_nDisplayType = 1;
  // UpdateAxes takes this mode as the full scale and then fixes the number of graduations to the
  // number of bars.
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->m_bInitialised = TRUE;
}

// The results band comes on top of the 150, so showing results takes nothing from the height
// counted for the graph.
int CAbbottReserve::GetMinHeight() const { return 150 + GetResultsBandHeight(); }

// Fails when the node is not a CKXMatrix16. A flat matrix succeeds without curves.
BOOL CAbbottReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  m_pAbbottCurve.reset();
  m_pDistribution.reset();
  // Equal heights leave no range to divide into classes, so both curves stay null; the drawing
  // code tests for that.
  if (m->GetZMax() != m->GetZMin()) {
    // One row with a point for each class. With the default of 1001 points, kMaxBars gives at most
    // one bar per class.
    m_pAbbottCurve = std::make_unique<CKXMatrix16>(m_nCurvePoints, 1);
    m_pDistribution = std::make_unique<CKXMatrix16>(m_nCurvePoints, 1);
    ComputeAbbottCurve(m_pDistribution.get(), m, m_pAbbottCurve.get());
    // The bars measure shares from zero: a distribution without an empty class would otherwise lose
    // its smallest share from every bar.
    m_pDistribution->SetZRange(0, m_pDistribution->GetZMax());
  }
  // Comes after the computation because the maximum of the frequency axis is read from the new
  // distribution.
  UpdateAxes();
  return TRUE;
}

// ---- axes ----

void CAbbottReserve::UpdateAxes() {
  // Writes the axis settings from scratch, so it can be repeated after any change of matrix,
  // curves or display preferences.
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (m_nBankPosition < 0 || !m_pDocument || !m || !m_pRatioAxis || !m_pFrequencyAxis || !m_pHeightAxis) return;
  m_pRatioAxis->m_strUnit = m_pFrequencyAxis->m_strUnit = u"%";
  m_pHeightAxis->m_strUnit = m->GetLengthUnit(AXIS_Z);
  m_pRatioAxis->m_dMin = 0;
  m_pRatioAxis->m_dMax = 100;
  m_pFrequencyAxis->m_dMin = 0;
  // The largest single class, in percent: a maximum of 250 with a step of 0.1 gives 25. This is
  // provisional while bars are shown, since a bar sums several classes and DoDrawings then puts
  // the largest bar here.
  m_pFrequencyAxis->m_dMax = m_pDistribution ? m_pDistribution->GetZMax() * m_pDistribution->m_dZStep : 100.0;
  for (CAxis* a : {m_pRatioAxis.get(), m_pFrequencyAxis.get()}) {
    a->m_nOrientation = 1;
    a->m_bArrow = FALSE;
    a->m_bExtension = FALSE;
  }
  m_pRatioAxis->m_nPosition = m_pRatioAxis->m_nLabelSide = 0;
  m_pFrequencyAxis->m_nPosition = m_pFrequencyAxis->m_nLabelSide = 2;
  m_pZDisplay->CopyToAxis(m_pHeightAxis.get());
  // Set after CopyToAxis so that these values hold whatever the preferences brought along.
  m_pHeightAxis->m_nPosition = m_pHeightAxis->m_nLabelSide = 3;
  // Full scale: the graduations fall on the bar boundaries.
  m_pHeightAxis->m_bFixedCount = m_pZDisplay->m_nRangeMode == 2;
  // 20 bars give 20 intervals. EditBars and ExchangeSettings write the same field when the count
  // changes.
  m_pHeightAxis->m_nFixedIntervals = m_NbBars;
  m_pHeightAxis->m_bGrid = TRUE;
}

void CAbbottReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pRatioAxis.get(), m_pFrequencyAxis.get(), m_pHeightAxis.get()});
}

// Ratio and frequency share the width but not the scale, so an axis has grid lines when its graph
// is shown alone; with both graphs shown, neither has any.
void CAbbottReserve::ApplyModeGrids() {
  if (m_pRatioAxis) m_pRatioAxis->m_bGrid = m_bAbbott && !m_bBars;
  if (m_pFrequencyAxis) m_pFrequencyAxis->m_bGrid = m_bBars && !m_bAbbott;
}

void CAbbottReserve::FollowDisplayRange() {
  // UpdateAxes returns early on a frame that is not bound to a document; this copy still reaches
  // the axis then.
  if (m_pHeightAxis) m_pZDisplay->CopyToAxis(m_pHeightAxis.get());
  UpdateAxes();
}

// ---- drawing ----

void CAbbottReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  // Paints from back to front: outline, height axis, bars, horizontal axes with their grids, the
  // bars again or the filling, and the curve on top.
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  // One pixel of a 96 dpi screen carried to the printer: 600 dpi gives 6.
  const int w = pDC->IsPrinting() ? std::max(1, MulDiv(pDC->GetDeviceCaps(LOGPIXELSX), 1, 96)) : 1;
  if (!m_pRatioAxis || !m_pFrequencyAxis || !m_pHeightAxis) return;
  {
    CPen pen(PS_SOLID, 1, GetStandardColor(m_nAxisColor));
    CPen* old = pDC->SelectObject(&pen);
    const POINT outline[5] = {{graph.left, graph.top}, {graph.right, graph.top}, {graph.right, graph.bottom},
                              {graph.left, graph.bottom}, {graph.left, graph.top}};
    pDC->Polyline(outline, 5);
    // The pen must be out of the device context before it is destroyed at the end of this block.
    pDC->SelectObject(old);
  }
  m_pHeightAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  const CKXMatrix16* dist = m_pDistribution.get();
  double largest = 0;
  if (m_bBars && dist) {
    // This first pass also finds the largest bar, which the frequency axis needs as its maximum
    // before DrawHorizontal labels it.
    DrawBearingHistogram(dist, pDC, m_NbBars, m_BarsColor, m_pZDisplay.get(), largest, &graph);
    m_pFrequencyAxis->m_dMax = largest * dist->m_dZStep;
  }
  if (m_bAbbott) m_pRatioAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  if (m_bBars) {
    m_pFrequencyAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
    // The bars again, over the grid lines.
    if (dist) DrawBearingHistogram(dist, pDC, m_NbBars, m_BarsColor, m_pZDisplay.get(), largest, &graph);
  } else if (m_nFillColor != kNoColourEntry && m_pAbbottCurve) {
    // The area is filled only while the bars are hidden; OnUpdateCommandUI disables the fill
    // colour under the same condition.
    DrawFilling(pDC, graph, w);
  }
  if (m_bAbbott && m_pAbbottCurve)
    DrawProfileCurve(m_pAbbottCurve.get(), pDC, m_CurveColor, m_pZDisplay.get(), *m_pRatioAxis, &graph);
}

void CAbbottReserve::DrawFilling(CDC* pDC, const CRect& graph, int w) {
  // Saved so that RestoreDC lifts the clip path set below; otherwise the curve and later drawing
  // would be cut to the filled area.
  const int saved = pDC->SaveDC();
  // The curve is recorded, not painted, and led round the lower right, lower left and upper left
  // corners. Used as a clip path, it limits a plain FillRect of the whole graph to the area under
  // the curve. The left side stands w inside the graph, which keeps the filling off the outline.
  pDC->BeginPath();
  DrawProfileCurve(m_pAbbottCurve.get(), pDC, m_CurveColor, m_pZDisplay.get(), *m_pRatioAxis, &graph);
  pDC->LineTo(graph.right, graph.bottom);
  pDC->LineTo(graph.left + w, graph.bottom);
  pDC->LineTo(graph.left + w, graph.top);
  pDC->EndPath();
  pDC->SelectClipPath(RGN_COPY);
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(m_nFillColor));
  pDC->FillRect(&graph, &brush);
  pDC->RestoreDC(saved);
}

// ---- commands ----

BOOL CAbbottReserve::BuildContextMenu() {
  // The base has to succeed first, as m_pMenu is dereferenced next.
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  PrepareGraphFrameMenu(menu);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_TEXT_COLOR, ID_STUDY_HISTOGRAM_COLOR, ID_ABBOTT_CURVE_COLOR,
                            ID_ABBOTT_FILL_COLOR},
                     TRUE);
  AppendMenuItems(menu, {0, ID_ABBOTT_BARS_ONLY, ID_ABBOTT_CURVE_AND_BARS, ID_ABBOTT_CURVE_ONLY, 0,
                         ID_ABBOTT_BARS_SETTINGS, 0, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, 0,
                         ID_STUDY_FIXED_SCALE, 0, ID_ABBOTT_EXPORT_DISTRIBUTION, ID_ABBOTT_EXPORT_CURVE});
  // The zeros above are separators, and some can meet those already in the menu.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CAbbottReserve::SetDisplayMode(BOOL bBars, BOOL bAbbott) {
  // An unchanged mode returns FALSE, so the caller does not take it for a modification.
  if (m_bBars == bBars && m_bAbbott == bAbbott) return FALSE;
  m_bBars = bBars;
  m_bAbbott = bAbbott;
  ApplyModeGrids();
  InvalidateInViews();
  return TRUE;
}

BOOL CAbbottReserve::EditBars() {
  if (!m_pHeightAxis) return FALSE;
  // Absolute, because the axis may run downwards when depths are shown.
  const double range = std::fabs(m_pHeightAxis->m_dMax - m_pHeightAxis->m_dMin);
  int bars = m_NbBars;
  if (!RunDensitySettings(reinterpret_cast<CWnd*>(m_pView), range, bars, m_pHeightAxis->m_strUnit)) return FALSE;
  // The dialog edits a copy, so a count outside 1 to kMaxBars leaves the study as it was.
  if (bars == m_NbBars || bars < 1 || bars > kMaxBars) return FALSE;
  m_NbBars = bars;
  m_pHeightAxis->m_nFixedIntervals = bars;
  InvalidateInViews();
  return TRUE;
}

BOOL CAbbottReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  switch (nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // the base changes the orientation and redraws; the height axis follows it
      if (!CMetrologyReserve::OnCommand(nID)) return FALSE;
      FollowDisplayRange();
      return TRUE;
    case ID_STUDY_FIXED_SCALE:
      if (!EditZDisplay()) return FALSE;
      // The axis has to take the new range before the views redraw from it.
      FollowDisplayRange();
      InvalidateInViews();
      return TRUE;
    case ID_ABBOTT_CURVE_COLOR:
    case ID_ABBOTT_FILL_COLOR:
      // This only opens the palette, hence FALSE. The pick arrives as a later command, and
      // m_nPendingFillInCommand tells which colour it is for.
      PopupColourChoices(nID, nID == ID_ABBOTT_CURVE_COLOR ? m_CurveColor : m_nFillColor);
      return FALSE;
    case ID_ABBOTT_CURVE_AND_BARS: return SetDisplayMode(TRUE, TRUE);
    case ID_ABBOTT_BARS_ONLY: return SetDisplayMode(TRUE, FALSE);
    case ID_ABBOTT_CURVE_ONLY: return SetDisplayMode(FALSE, TRUE);
    case ID_ABBOTT_BARS_SETTINGS: return EditBars();
    case ID_ABBOTT_EXPORT_DISTRIBUTION: ExportCurveData(FALSE); return FALSE;
    case ID_ABBOTT_EXPORT_CURVE: ExportCurveData(TRUE); return FALSE;
    default: break;
  }
  if (!IsColourPick(nID)) return CMetrologyReserve::OnCommand(nID);
  if (m_nPendingFillInCommand == ID_ABBOTT_CURVE_COLOR)
    return AfterColourPick(TakeColourPick(nID, m_CurveColor, kMaxFrameColorIndex, TRUE));
  if (m_nPendingFillInCommand == ID_ABBOTT_FILL_COLOR)
    return AfterColourPick(TakeColourPick(nID, m_nFillColor, kMaxFrameColorIndex, FALSE));
  // Picks for the colours kept by the base still pass through AfterColourPick like the two above.
  return AfterColourPick(CMetrologyReserve::OnCommand(nID));
}

void CAbbottReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  // Stays negative when the update concerns the command itself and not one entry of its palette.
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_ABBOTT_CURVE_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_CurveColor);
      return;
    case ID_ABBOTT_FILL_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_nFillColor);
      pCmdUI->Enable(!m_bBars);
      return;
    case ID_ABBOTT_CURVE_AND_BARS: pCmdUI->SetRadio(m_bBars && m_bAbbott); return;
    case ID_ABBOTT_BARS_ONLY: pCmdUI->SetRadio(m_bBars && !m_bAbbott); return;
    case ID_ABBOTT_CURVE_ONLY: pCmdUI->SetRadio(!m_bBars && m_bAbbott); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CAbbottReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without m_bBars do not belong to this study; the FALSE also stops the derived class.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bBars")) return FALSE;
  x.Flag(u"m_bBars", m_bBars, TRUE);
  x.Flag(u"m_bAbbott", m_bAbbott, TRUE);
  // The grids depend on the two flags just read.
  if (x.IsLoading()) ApplyModeGrids();
  x.Int(u"zOrientation", m_pZDisplay->m_nDisplayType, 0, CSettingsExchange::InRange(0, 2));
  if (x.IsLoading()) FollowDisplayRange();
  x.Int(u"m_NbBars", m_NbBars, kDefaultBars, CSettingsExchange::InRange(1, kMaxBars));
  if (x.IsSaving()) return TRUE;
  // FollowDisplayRange ran before the bar count was read and used the old one, so the intervals
  // are set again.
  if (m_pHeightAxis) m_pHeightAxis->m_nFixedIntervals = m_NbBars;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

// ---- archive ----

void CAbbottReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar.WriteObject(m_pRatioAxis.get());
    ar.WriteObject(m_pFrequencyAxis.get());
    ar.WriteObject(m_pHeightAxis.get());
    // Written as LONG to match the types read below; the order of the fields is the format.
    ar << static_cast<LONG>(m_NbBars) << static_cast<LONG>(m_bBars) << static_cast<LONG>(m_bAbbott)
       << static_cast<LONG>(m_nFillColor);
    model_archive::WriteZeros(ar, kAbbottReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 11);
  BOOL ratioRead = FALSE;
  for (std::unique_ptr<CAxis>* owner : {&m_pRatioAxis, &m_pFrequencyAxis, &m_pHeightAxis}) {
    // Owned at once, so a later exception frees it. A null entry in the archive keeps the axis
    // made by InitDefaults, and the three pointers stay valid.
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CAxis)));
    if (!p) continue;
    if (owner == &m_pRatioAxis) ratioRead = TRUE;
    owner->reset(static_cast<CAxis*>(p.release()));
  }
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  if (schema <= 10) {
    // Up to schema 10 the axis and text colours are taken from the ratio axis, which is possible
    // only if one was really stored.
    if (ratioRead) {
      int a = m_pRatioAxis->m_nAxisColor, t = m_pRatioAxis->m_nTextColor;
      // Remapped before the range check, because the check applies to the present colour table.
      if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
      if (a < 0 || a > kMaxFrameColorIndex || t < 0 || t > kMaxFrameColorIndex) bad();
      m_nAxisColor = a;
      m_nTextColor = t;
    }
    // One stored colour serves both the frame and the graph background in these schemas.
    m_BkColor = m_GraphBkColor = ReadColourIndex(ar, version);
    ApplyAxisStyle();
    m_CurveColor = ReadColourIndex(ar, version);
    m_BarsColor = ReadColourIndex(ar, version);
  }
  LONG bars = 0, showBars = 0, showCurve = 0;
  ar >> bars;
  if (bars <= 0) bad();
  ar >> showBars;
  if (!IsFlag(showBars)) bad();
  ar >> showCurve;
  if (!IsFlag(showCurve)) bad();
  // More bars than classes would group nothing.
  m_NbBars = bars <= kMaxBars ? bars : kDefaultBars;
  m_bBars = showBars;
  m_bAbbott = showCurve;
  m_nFillColor = kNoColourEntry;
  if (schema >= 10) {
    LONG fill = 0;
    ar >> fill;
    if (fill < 0 || fill > kMaxFrameColorIndex) bad();
    m_nFillColor = fill;
  }
  // Has to be consumed even though it holds nothing: a derived class reads its own fields straight
  // after it.
  if (schema >= 2) model_archive::SkipBytes(ar, kAbbottReservedBytes, CArchiveException::endOfFile);
}
