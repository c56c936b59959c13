/*
 * Draws a profile with its axes, filling, curve and dimensions, and handles the frame's menu,
 * settings and archive. A full drawing goes through the base first, then the axes, the filling,
 * the curve and the dimension line, so that later layers lie on earlier ones. The axes are
 * computed lazily: changes to the profile or the Z display clear m_bAxesUpToDate, and DoDrawings
 * calls UpdateAxes while it is clear. Partial drawing, set through SetPartialDrawing, bypasses all
 * this and redraws only the curve from a given point. The filling is a clip region built from the
 * curve's outline, cut by the mask's gaps when the profile has a mask.
 */
#include "ProfileReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "NumbersPrefs.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ProfilePlots.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA makes MFC pass older schemas on to Serialize instead of rejecting them. A
// change of layout needs a higher number here, in the ReadStudyFrameBase call and in the schema
// tests of Serialize.
IMPLEMENT_SERIAL(CProfileReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Length of the zero block that ends the archived frame. Writing and reading share it, so changing
// it would misalign the reading of frames already stored with schema 3 or 4.
constexpr size_t kProfileReservedBytes = 64;

}  // namespace

CReserve* NewProfileReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CProfileReserve(pView, rect, nBankPosition);
}

CProfileReserve::CProfileReserve() { InitProfileDefaults(); }

CProfileReserve::CProfileReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitProfileDefaults();
}

// The defaults go in first and the copied values replace them. The partial drawing state is left
// at its initial values, so a clone starts with full drawing.
CProfileReserve::CProfileReserve(const CProfileReserve& o) : CMetrologyReserve() {
  InitProfileDefaults();
  o.CopyMetrologyTo(*this);
  m_bWithDimensions = o.m_bWithDimensions;
  CopyAxes({&o.m_pXAxis, &o.m_pXFrameAxis, &o.m_pZAxis, &o.m_pZFrameAxis},
           {&m_pXAxis, &m_pXFrameAxis, &m_pZAxis, &m_pZFrameAxis});
  m_bAxesUpToDate = o.m_bAxesUpToDate;
  m_bWithAxis = o.m_bWithAxis;
  m_FillColor = o.m_FillColor;
}

CProfileReserve::~CProfileReserve() = default;

void CProfileReserve::InitProfileDefaults() {
  m_nToolbarId = IDR_PROFILE_STUDY_TOOLBAR;
  m_nSettingsSectionId = IDS_PROFILERES_SECTION;
  m_bActivatable = TRUE;
  m_bGraphLayout = TRUE;
  m_nMarginLeft = 80;
  m_nMarginTop = 30;
  m_nMarginRight = 30;
  m_nMarginBottom = 30;
  // The four axes exist together or not at all: if one allocation fails, the others are dropped
  // too and the frame goes on without axes. This is why the other methods test the pointers before
  // use.
  try {
    m_pXAxis = std::make_unique<CAxis>();
    m_pXFrameAxis = std::make_unique<CAxis>();
    m_pZAxis = std::make_unique<CAxis>();
    m_pZFrameAxis = std::make_unique<CAxis>();
  } catch (const std::bad_alloc&) {
    m_pXAxis.reset();
    m_pXFrameAxis.reset();
    m_pZAxis.reset();
    m_pZFrameAxis.reset();
    return;
  }
  m_pXAxis->Reset(1);
  m_pXFrameAxis->Reset(1);
  m_pZAxis->Reset(0);
  m_pZFrameAxis->Reset(0);
  // Only the two main axes carry a grid; the facing ones would draw the same lines again.
  for (CAxis* a : {m_pXAxis.get(), m_pZAxis.get()}) {
    a->m_bGrid = TRUE;
    a->m_nGridColor = GetShadeColourIndex(m_BkColor);
  }
}

CReserve* CProfileReserve::Clone() const { return new CProfileReserve(*this); }

BOOL CProfileReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // The next full drawing with axes then computes them for the profile now in place.
  m_bAxesUpToDate = FALSE;
  return TRUE;
}

// The flag is cleared before the base runs, so that a redraw started from there would already
// recompute the axes for the new profile.
void CProfileReserve::OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) {
  m_bAxesUpToDate = FALSE;
  CMetrologyReserve::OnStudiableReplaced(pChange, pNew);
}

void CProfileReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  // The base's row count is taken as the number of results. One result gives a single name and
  // value pair, 2 columns by 1 row; 5 results give 4 columns and (5 + 1) / 2 = 3 rows, the last
  // one half filled. No result gives 0 rows.
  int columns = 1, n = 0;
  CMetrologyReserve::GetResultsTableSize(columns, n);
  if (n == 1) {
    nColumns = 2;
    nRows = 1;
    return;
  }
  nColumns = 4;
  nRows = (n + 1) / 2;
}

int CProfileReserve::GetGraphWidth() const {
  if (!m_bWithAxis) return m_rect.Width();
  return GetGraphRect(TRUE).Width();
}

void CProfileReserve::ApplyAxisStyle() {
  for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get(), m_pZAxis.get(), m_pZFrameAxis.get()}) {
    if (!a) continue;
    a->m_nAxisColor = m_nAxisColor;
    a->m_nTextColor = m_nTextColor;
  }
  // The grid shade follows the graph background; without a background colour there is nothing to
  // derive it from and index 4 is used.
  const int grid = m_GraphBkColor == kNoColourEntry ? 4 : GetShadeColourIndex(m_GraphBkColor);
  for (CAxis* a : {m_pXAxis.get(), m_pZAxis.get()})
    if (a) a->m_nGridColor = grid;
}

// The flag is set only when the computation succeeds. After a failure it stays clear, and the next
// full drawing with axes tries again.
void CProfileReserve::UpdateAxes() {
  if (!m_pXAxis || !m_pXFrameAxis || !m_pZAxis || !m_pZFrameAxis) return;
  if (UpdateProfileGraphAxes(*m_pZDisplay, GetMatrix(), *m_pXAxis, *m_pXFrameAxis, *m_pZAxis, *m_pZFrameAxis))
    m_bAxesUpToDate = TRUE;
}

// ---- drawing ----

namespace {

// The point a partial drawing starts from so that it joins the curve drawn whole. A dense curve
// (under two pixels a point) places each point one index to its right, all but the first one drawn:
// start at a point that shares its column with the next, measured, or from the curve's start.
int JoiningStart(const CKXMatrix16* m, const CRect& graph, int nFirst) {
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  // A start at or before the first point needs no joining, and an empty window would make the
  // division below fail.
  if (nFirst <= 0 || w1 <= w0) return std::max(nFirst, 0);
  // Pixels per point. A graph 400 pixels wide showing a window of 1000 gives p = 0.4, a dense
  // curve; from 2 pixels a point on, the requested start is used as it is.
  const double p = static_cast<double>(graph.right - graph.left + 1) / (w1 - w0);
  if (p >= 2.0) return nFirst;
  const CMask* mask = m->GetMask();
  // Walks back to a measured point that rounds to the same column as its successor. With p = 0.4
  // and nFirst = 11, points 11 and 12 fall at 4.4 and 4.8, columns 4 and 5, so 11 is refused; 10
  // and 11 fall at 4.0 and 4.4, both column 4, so 10 is returned.
  for (int k = std::min(nFirst, m->GetNx() - 1); k > w0; --k)
    if (RoundToLong(k * p) == RoundToLong((k + 1) * p) && (!mask || mask->Cell(k, 0) != MASK_NOT_MEASURED)) return k;
  // No shared column was found, so the curve is drawn from its start. This is the outcome for p
  // between 1 and 2, where neighbours are at least a pixel apart.
  return 0;
}

}  // namespace

// The mode stays on until it is switched off by another call, and until then Draw and DoDrawings
// show nothing but the curve. Switching it off also resets the first point; a negative one counts
// as 0.
void CProfileReserve::SetPartialDrawing(BOOL bPartial, int nFirstPoint) {
  m_bPartialDrawing = bPartial;
  m_nFirstPointToDraw = bPartial ? std::max(0, nFirstPoint) : 0;
}

const CKXMatrix16* CProfileReserve::GetPartialDrawingProfile() const {
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

void CProfileReserve::Draw(CDC* pDC, const CRect& rectIgnored) {
  // The base draws the whole frame and is used only outside partial drawing.
  if (!m_bPartialDrawing) {
    CMetrologyReserve::Draw(pDC, rectIgnored);
    return;
  }
  // Title, border and badge are already on screen: only the curve grows.
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  DoDrawings(pDC, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
  pDC->RestoreDC(saved);
}

void CProfileReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  if (m_bPartialDrawing) {
    // Without axes the curve takes the whole frame rectangle; with them it takes the same graph
    // area as the full drawing must use, or the new piece would not meet the old one.
    CRect graph(left, top, right, bottom);
    if (m_bWithAxis) GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
    const CKXMatrix16* m = GetPartialDrawingProfile();
    if (!m) return;
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m, m_CurveColor, pDC, m_pZDisplay.get(), JoiningStart(m, graph, m_nFirstPointToDraw), &graph,
                              1.0, 0.0);
    pDC->RestoreDC(saved);
    return;
  }
  // The graph layout is switched off only while the base draws a frame without axes. The saved
  // value is put back before any return below, so the setting survives the drawing.
  const BOOL layout = m_bGraphLayout;
  if (!m_bWithAxis) m_bGraphLayout = FALSE;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  m_bGraphLayout = layout;
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph, m_bWithAxis)) return;
  if (m_bWithAxis && HasAxes(TRUE)) {
    if (!m_bAxesUpToDate) UpdateAxes();
    DrawAxes(pDC, frame, graph, FALSE);
  }
  const CKXMatrix16* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  // The filling comes before the curve, which would otherwise be partly painted over.
  if (m_FillColor != kNoColourEntry) DrawFilling(pDC, graph);
  const int saved = pDC->SaveDC();
  DrawCurveWithDefaultStyle(m, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
  pDC->RestoreDC(saved);
  if (m_bWithDimensions && m_bWithAxis) DrawDimensions(pDC, frame, graph);
}

namespace {

// The curve's outline over the rectangle: at most two points a pixel column, as the curve is drawn.
std::vector<POINT> CurveOutline(const CKXMatrix16* m, const CZAxisDisplayPrefs* prefs, const CRect& rc) {
  std::vector<POINT> pts;
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  // An empty window or a flat profile gives no outline, and DrawFilling then paints nothing.
  if (w1 <= w0 || m->GetZMax() == m->GetZMin()) return pts;
  const double W = rc.right - rc.left + 1;
  const double p = W / (w1 - w0);
  double scale, offset;
  // The bottom is passed before the top because pixel rows grow downwards while heights grow
  // upwards.
  prefs->ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  LONG column = 0, lo = 0, hi = 0;
  bool open = false;
  for (int i = std::max(0, w0); i <= w1 && i < m->GetNx(); ++i) {
    // The second term shifts the window's first point onto the left edge. With rc.left = 100, w0 =
    // 200 and p = 0.5 the shift is 100 - 100 = 0, so point 200 falls at x = 100 and point 300 at x
    // = 150.
    const LONG x = RoundToLong(i * p) + SaturatedLong(std::floor(rc.left - w0 * p + 0.5));
    // Heights outside the displayed range are held at the edges, which keeps the outline inside
    // the graph.
    const LONG y = std::clamp<LONG>(RoundToLong(m->At(i, 0) * scale + offset), rc.top, rc.bottom);
    // Points sharing a column only widen its range of rows, so a long profile still yields a short
    // polygon.
    if (open && x == column) {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
      continue;
    }
    if (open) pts.push_back({column, hi}), pts.push_back({column, lo});
    column = x;
    lo = hi = y;
    open = true;
  }
  // The last column is still pending when the loop ends and has to be written here.
  if (open) pts.push_back({column, hi}), pts.push_back({column, lo});
  return pts;
}

}  // namespace

void CProfileReserve::DrawFilling(CDC* pDC, const CRect& graph) {
  const CKXMatrix16* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  const CKXMatrix16* curve = m;
  CRgn area;
  const CMask* mask = m->GetMask();
  // With a mask, the outline is taken from the display version held by the bank item, and the mask
  // only decides which columns are kept. If the document, the item or that version is missing,
  // nothing is filled.
  if (mask) {
    CBankItem* item = m_pDocument ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    int code = 0;
    curve = item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code)) : nullptr;
    const int n = m->GetNx();
    // a one-point profile has no width to fill
    if (!curve || n < 2) return;
    // the graph less the columns of the runs of non-measured points
    const long long w = graph.right - graph.left + 1;
    // The product is computed in 64 bits, since width times point index can exceed 32 bits on a
    // long profile.
    auto X = [&](long long k) { return graph.left + RoundToLong(static_cast<double>(w * k / (n - 1)) + 0.5); };
    // The polygon runs along the top edge and dips to the bottom and back at each gap, which cuts
    // the gap's columns out.
    std::vector<POINT> outline{{graph.left + 1, graph.top}};
    for (int i = 0; i < n;) {
      if (mask->Cell(i, 0) != MASK_NOT_MEASURED) {
        ++i;
        continue;
      }
      int j = i;
      while (j < n && mask->Cell(j, 0) == MASK_NOT_MEASURED) ++j;
      // The gap reaches from the last measured point before the run to the first one after it: for
      // points 3 to 5 not measured, from X(2) to X(6). A run at either end uses index -1 or n,
      // which can fall outside the graph; the FillRect below is limited to the graph and paints
      // nothing there.
      const LONG a = X(i - 1), b = X(j);
      outline.insert(outline.end(), {{a, graph.top}, {a, graph.bottom}, {b, graph.bottom}, {b, graph.top}});
      i = j;
    }
    outline.insert(outline.end(), {{graph.right, graph.top}, {graph.right, graph.bottom}, {graph.left + 1, graph.bottom}});
    // Under the alternate rule the columns between each pair of vertical edges are filled in turn,
    // so left edge to a and b to right edge are kept while a to b is left out.
    area.CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), ALTERNATE);
  }
  std::vector<POINT> under = CurveOutline(curve, m_pZDisplay.get(), graph);
  if (under.empty()) return;
  // Closes the curve's outline along the bottom of the graph, turning it into the area under the
  // curve.
  under.insert(under.end(), {{graph.right, graph.bottom}, {graph.left + 1, graph.bottom}});
  CRgn below;
  below.CreatePolygonRgn(under.data(), static_cast<int>(under.size()), ALTERNATE);
  if (mask) below.CombineRgn(&below, &area, RGN_AND);
  const int saved = pDC->SaveDC();
  // The clip region shapes the paint, so one FillRect of the whole graph is enough. RestoreDC
  // brings back the previous clipping, without which the curve drawn next would be cut as well.
  pDC->SelectClipRgn(&below);
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(m_FillColor));
  pDC->FillRect(&graph, &brush);
  pDC->RestoreDC(saved);
}

void CProfileReserve::DrawDimensions(CDC* pDC, const CRect& frame, const CRect& graph) {
  const CKXMatrix16* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || !m_pXAxis) return;
  const CString zUnit = m->GetLengthUnit(AXIS_Z);
  // Pt is the sample range turned into a height: with ZMax = 1500, ZMin = -500, a step of 0.5 and
  // a ratio of 10 it is 2000 x 0.5 / 10 = 100. The subtraction is done in double, so extreme
  // samples cannot overflow. The last figure is the range of the display, not of the profile.
  CString text = LoadStringById(IDS_DIMENSION_LENGTH) + u" = " + FormatDisplayValue(m->GetXExtent()) + u" " +
                 m->GetLengthUnit(AXIS_X) + u"  Pt = " +
                 FormatDisplayValue((static_cast<double>(m->GetZMax()) - m->GetZMin()) * m->m_dZStep / m->m_dZRatio) +
                 u" " + zUnit + u"  " + LoadStringById(IDS_DIMENSION_SCALE) + u" = " +
                 FormatDisplayValue(m_pZDisplay->GetRange()) + u" " + zUnit;
  DrawStudyCaption(pDC, SubstituteMicroSign(text), m_pXAxis->m_nTextColor, frame, graph,
                   m_pZDisplay->m_nDisplayType == 1);
}

BOOL CProfileReserve::HasAxes(BOOL bFrameAxes) const {
  return m_pXAxis && m_pZAxis && (!bFrameAxes || (m_pXFrameAxis && m_pZFrameAxis));
}

void CProfileReserve::DrawAxes(CDC* pDC, const CRect& frame, const CRect& graph, BOOL bApplyStyle, BOOL bFrameAxes) {
  if (!HasAxes(bFrameAxes)) return;
  // The colours are written into the axes and stay there after this drawing.
  if (bApplyStyle) ApplyAxisStyle();
  m_pZAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pXAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  if (!bFrameAxes) return;
  m_pZFrameAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  m_pXFrameAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
}

// ---- commands ----

BOOL CProfileReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  PrepareGraphFrameMenu(menu);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR}, FALSE);
  AppendColourPopups(menu, {ID_STUDY_FILL_COLOR}, TRUE);
  AppendColourPopups(menu, {ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_WITH_AXIS, ID_STUDY_LINES, ID_STUDY_DIMENSIONS, 0, ID_STUDY_SCALE_HEIGHTS,
                         ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED, 0, ID_STUDY_FIXED_SCALE});
  // Runs last, once the base's entries and those added above are all in the menu.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CProfileReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED:
      // the base changes the type and redraws; the axes follow it
      if (!CMetrologyReserve::OnCommand(nID)) return FALSE;
      // Cleared before the call because UpdateAxes only ever sets the flag: if it fails, the old
      // axes are not taken for current ones.
      m_bAxesUpToDate = FALSE;
      UpdateAxes();
      return TRUE;
    case ID_STUDY_FIXED_SCALE:
      if (!EditZDisplay()) return FALSE;
      m_bAxesUpToDate = FALSE;
      UpdateAxes();
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_LINES:
      if (m_pZAxis) m_pZAxis->m_bGrid = !m_pZAxis->m_bGrid;
      if (m_pXAxis) m_pXAxis->m_bGrid = !m_pXAxis->m_bGrid;
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_DIMENSIONS:
      m_bWithDimensions = !m_bWithDimensions;
      InvalidateInViews();
      return TRUE;
    // This only opens the choice of colours. The pick comes back as another command, handled after
    // the switch, so nothing has changed yet and FALSE is returned.
    case ID_STUDY_FILL_COLOR: PopupColourChoices(nID, m_FillColor); return FALSE;
    case ID_STUDY_WITH_AXIS:
      m_bWithAxis = !m_bWithAxis;
      // The minimum size rises from 200 x 60 to 340 x 120 when the axes come on, so a small frame
      // may have to grow.
      if (m_bWithAxis) EnforceMinimumSize();
      InvalidateInViews();
      return TRUE;
    default: break;
  }
  if (!IsColourPick(nID, kWideColourPickSpan)) return CMetrologyReserve::OnCommand(nID);
  // Picks for different popups share one range of ids; the pending command tells whose colour was
  // chosen. Those not meant for the filling go to the base.
  if (m_nPendingFillInCommand == ID_STUDY_FILL_COLOR)
    return AfterColourPick(TakeColourPick(nID, m_FillColor, kMaxFrameColorIndex, FALSE));
  return AfterColourPick(CMetrologyReserve::OnCommand(nID));
}

void CProfileReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  // The index stays negative unless the entry is one of a popup's colours, hence the tests before
  // the check marks below.
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  switch (id) {
    case ID_STUDY_LINES:
      pCmdUI->SetCheck(m_pXAxis && m_pXAxis->m_bGrid);
      pCmdUI->Enable(m_bWithAxis);
      return;
    case ID_STUDY_DIMENSIONS:
      pCmdUI->SetCheck(m_bWithDimensions);
      pCmdUI->Enable(m_bWithAxis);
      return;
    case ID_STUDY_FILL_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_FillColor);
      return;
    case ID_STUDY_WITH_AXIS: pCmdUI->SetCheck(m_bWithAxis); return;
    case ID_STUDY_GRAPH_BK_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_GraphBkColor);
      pCmdUI->Enable(m_bWithAxis);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CProfileReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without this key are refused before any of this class's values are touched, though
  // the base has exchanged its own by then.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bWithAxis")) return FALSE;
  x.Flag(u"m_bWithAxis", m_bWithAxis, TRUE);
  x.Flag(u"m_bWithDimensions", m_bWithDimensions, TRUE);
  x.Int(u"zOrientation", m_pZDisplay->m_nDisplayType, 0, CSettingsExchange::InRange(0, 3));
  // Only mode 2 is kept as such; any other is stored as 0, and loading applies the same reduction.
  int rangeMode = m_pZDisplay->m_nRangeMode == 2 ? 2 : 0;
  x.Int(u"zScaleType", rangeMode, 0);
  // One value stands for the grid of both main axes; the X axis supplies it and loading gives it
  // to both.
  BOOL lines = m_pXAxis ? m_pXAxis->m_bGrid : TRUE;
  x.Flag(u"m_bWithLinesAccross", lines, TRUE);
  x.Colour(u"m_FillColor", m_FillColor, 29, kMaxFrameColorIndex);
  // What follows applies loaded values, so saving must stop here and leave the frame as it is.
  if (x.IsSaving()) return TRUE;
  m_pZDisplay->m_nRangeMode = rangeMode == 2 ? 2 : 0;
  if (m_pZAxis) m_pZAxis->m_bGrid = lines;
  if (m_pXAxis) m_pXAxis->m_bGrid = lines;
  m_bAxesUpToDate = FALSE;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

// ---- archive ----

void CProfileReserve::Serialize(CArchive& ar) {
  // This order, X, Z, X frame, Z frame, differs from that of the members and is part of the
  // format; ReadAxes below must list the axes the same way.
  CAxis* const axes[4] = {m_pXAxis.get(), m_pZAxis.get(), m_pXFrameAxis.get(), m_pZFrameAxis.get()};
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    ar << static_cast<LONG>(m_bWithDimensions) << static_cast<LONG>(m_bAxesUpToDate);
    for (CAxis* a : axes) ar.WriteObject(a);
    // The presence of a filling is stored apart from its colour, and reading relies on that flag
    // rather than on the index.
    ar << static_cast<LONG>(m_bWithAxis) << static_cast<LONG>(m_FillColor != kNoColourEntry)
       << static_cast<LONG>(m_FillColor);
    model_archive::WriteZeros(ar, kProfileReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 4);
  if (schema < 4) {
    // the old background: -1 for none
    LONG bk = 0;
    ar >> bk;
    int c = bk;
    if (c == -1) c = kNoColourEntry;
    else if (version >= 0 && version <= 5) RemapLegacyColorIndex(c);
    if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // Before schema 4 a single background was stored, so it serves both the frame and the graph.
    m_BkColor = m_GraphBkColor = c;
    m_CurveColor = ReadColourIndex(ar, version);
  }
  m_bWithDimensions = ReadFlag(ar);
  m_bAxesUpToDate = ReadFlag(ar);
  ReadAxes(ar, {&m_pXAxis, &m_pZAxis, &m_pXFrameAxis, &m_pZFrameAxis});
  // Older schemas hold the axis and text colours only in the axes. Those of the X axis become the
  // frame's, and ApplyAxisStyle gives them to all four. An index out of range is ignored here and
  // the frame's colour kept, whereas a bad background above ends the reading.
  if (schema < 4 && m_pXAxis) {
    int a = m_pXAxis->m_nAxisColor, t = m_pXAxis->m_nTextColor;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
    if (a >= 0 && a <= kMaxFrameColorIndex) m_nAxisColor = a;
    if (t >= 0 && t <= kMaxFrameColorIndex) m_nTextColor = t;
    ApplyAxisStyle();
  }
  // Schema 1 has neither value, so the frame keeps the ones it had before reading.
  if (schema >= 2) {
    m_bWithAxis = ReadFlag(ar);
    const BOOL filled = ReadFlag(ar);
    // The colour is read even when there is no filling, because it is in the archive either way
    // and skipping it would shift what follows.
    const int c = ReadColourIndex(ar, version);
    m_FillColor = filled ? c : kNoColourEntry;
  }
  if (schema >= 3) model_archive::SkipBytes(ar, kProfileReservedBytes, CArchiveException::endOfFile);
}
