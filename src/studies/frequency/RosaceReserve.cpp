/*
 * Turns a surface into a texture direction chart: an angular power curve over 0 to 180 degrees,
 * drawn as a half disc or a Cartesian graph, with a list of the isotropy and three main
 * directions. ComputeResults does the numeric work: it fetches the surface from the document's
 * bank, builds the curve, derives the values from it and from the surface, and hands them to
 * UpdateResultsTable. DoDrawings only paints what is stored, so a change of band or smoothing must
 * be followed by ComputeResults, while a change of view, grid or colour needs just a repaint. The
 * same two threshold rules guard commands, settings and archives.
 */
#include "RosaceReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AngleFormat.h"
#include "AngularSpectrum.h"
#include "Archive.h"
#include "ArealKernels.h"
#include "Axis.h"
#include "BankItem.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "ComputationSettings.h"
#include "CurveDraw.h"
#include "CurveOutline.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DisplayedValues.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The schema given here must agree with the one passed to ReadStudyFrameBase. VERSIONABLE_SCHEMA
// makes MFC hand older schemas to Serialize instead of throwing on a mismatch.
IMPLEMENT_SERIAL(CRosaceReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Part of the stored layout: Serialize writes this many bytes last and reads them back from schema
// 2 on, so another size would shift everything that follows in the archive.
constexpr size_t kRosaceReservedBytes = 56;
constexpr double kRosacePi = 3.14159265358979323846;
// This table and the two below are indexed by the VALUE_ constants, in the same order as the
// values array of UpdateResultsTable: isotropy first, then the three directions.
constexpr UINT kRosaceNames[CRosaceReserve::VALUE_COUNT] = {IDS_TEXTURE_ISOTROPY, IDS_ROSACE_FIRST_DIRECTION,
                                                           IDS_ROSACE_SECOND_DIRECTION, IDS_ROSACE_THIRD_DIRECTION};
constexpr UINT kRosaceLines[CRosaceReserve::VALUE_COUNT] = {IDS_ROSACE_ISOTROPY_LINE, IDS_ROSACE_FIRST_LINE,
                                                           IDS_ROSACE_SECOND_LINE, IDS_ROSACE_THIRD_LINE};
// These keys identify the visibility settings, so renaming one makes settings saved under the old
// key unreachable.
const WCHAR* const kRosaceKeys[CRosaceReserve::VALUE_COUNT] = {u"Isotropy", u"Angle1", u"Angle2", u"Angle3"};

// Accepts 0, 5, 10, 15, 20 and 25, the six entries of the lower popup. The upper rule below
// accepts 50 to 100 in tens, also six entries, so the lower bound stays below the upper one.
bool IsMinThreshold(int v) { return v >= 0 && v <= 25 && v % 5 == 0; }
bool IsMaxThreshold(int v) { return v >= 50 && v <= 100 && v % 10 == 0; }

}  // namespace

CReserve* NewRosaceReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CRosaceReserve(pView, rect, nBankPosition);
}

CRosaceReserve::CRosaceReserve() { SetDefaults(); }

CRosaceReserve::CRosaceReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
}

CRosaceReserve::CRosaceReserve(const CRosaceReserve& o) : CStudyFrameOf() {
  // The defaults come first because they create the four axes that CopyAxes fills further down.
  // The angular curve is not copied here; ComputeResults builds it.
  SetDefaults();
  o.CopyMetrologyTo(*this);
  TRosaceOptions::operator=(o);
  std::copy(std::begin(o.m_dDirections), std::end(o.m_dDirections), std::begin(m_dDirections));
  CopyAxes({&o.m_pAngleAxis, &o.m_pTopAxis, &o.m_pPercentAxis, &o.m_pRightAxis},
           {&m_pAngleAxis, &m_pTopAxis, &m_pPercentAxis, &m_pRightAxis});
  m_CurveColor = o.m_CurveColor;
}

CRosaceReserve::~CRosaceReserve() {
  m_pAngularProfile.reset();
  m_pRightAxis.reset();
  m_pPercentAxis.reset();
  m_pTopAxis.reset();
  m_pAngleAxis.reset();
}

// Shared by all three constructors. The axes must be made before the loops and ApplyAxisStyle,
// which use them without a null test.
void CRosaceReserve::SetDefaults() {
  SetStudyFrameKind(*this, IDR_ROSACE_TOOLBAR, IDS_ROSACE_SECTION, FRAME_ACTIVATABLE);
  m_bZScale = FALSE;
  m_bGraphLayout = TRUE;
  m_CurveColor = 8;
  SetStudyMargins(*this, 50, 30, 40, 30);
  MakeGraphAxes(m_pAngleAxis, m_pTopAxis, m_pPercentAxis, m_pRightAxis);
  // Half a turn is enough: the power spectrum of a real surface is the same in opposite
  // directions.
  for (CAxis* a : {m_pAngleAxis.get(), m_pTopAxis.get()}) {
    a->m_dMin = 0;
    a->m_dMax = 180;
  }
  for (CAxis* a : {m_pPercentAxis.get(), m_pRightAxis.get()}) {
    a->m_dMin = 0;
    a->m_dMax = 100;
  }
  m_pAngleAxis->m_strUnit = u"\u00B0";
  m_pAngleAxis->m_nPosition = m_pAngleAxis->m_nLabelSide = 2;
  m_pAngleAxis->m_bLabels = TRUE;
  m_pTopAxis->m_nPosition = m_pTopAxis->m_nLabelSide = 0;
  m_pPercentAxis->m_strUnit = u"%";
  m_pPercentAxis->m_nPosition = m_pPercentAxis->m_nLabelSide = 3;
  m_pPercentAxis->m_bLabels = TRUE;
  m_pRightAxis->m_nPosition = m_pRightAxis->m_nLabelSide = 1;
  // The top and right axes just close the frame, so they carry no arrow, extension or labels.
  for (CAxis* a : {m_pTopAxis.get(), m_pRightAxis.get()}) {
    a->m_bArrow = a->m_bExtension = a->m_bLabels = FALSE;
  }
  ApplyAxisStyle();
  // A descriptor list that already holds the four values is left alone, which avoids adding them
  // twice.
  if (m_Descriptors.GetSize() < VALUE_COUNT) SetValueDescriptors(m_Descriptors, kRosaceNames);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

void CRosaceReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
}

// Run again after whatever may change the axis colour: the defaults, a colour pick handled by the
// base, and the reading of old schemas.
void CRosaceReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pAngleAxis.get(), m_pTopAxis.get(), m_pPercentAxis.get(), m_pRightAxis.get()},
                      {m_pAngleAxis.get(), m_pPercentAxis.get()});
}

// ---- computation ----

BOOL CRosaceReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // The study needs a surface matrix; with another kind of studiable the initialisation fails.
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  m_nResultsLayout = 1;
  // The constructors only set defaults, so the first curve and values come from here.
  ComputeResults();
  return TRUE;
}

void CRosaceReserve::ComputeResults() {
  // Old results are cleared before anything can fail. Without a document, a bank item or usable
  // heights, the curve stays null, the values stay at kNoValue, and the table is still refreshed
  // at the end.
  m_pAngularProfile.reset();
  m_dIsotropy = kNoValue;
  for (double& d : m_dDirections) d = kNoValue;
  const CProxyBarGraph progress;
  // The level is pushed and popped under the same test, so the two calls stay balanced on each
  // path through the method.
  if (progress.GetBarGraph()) progress.PushLevel();
  progress.SetStage(50, 100);
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  int code = 0;
  const auto* surface = item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code)) : nullptr;
  if (surface && !surface->HasNoUsableHeights()) {
    // The angular power spectrum, the measure Std reads: over the whole band, the first direction
    // here is 90 less Std.
    ComputeAngularPowerSpectrum(surface, m_pAngularProfile, m_bSmoothing, m_nMinFrequencyThreshold * 0.01,
                                m_nMaxFrequencyThreshold * 0.01);
    // The curve comes back through the pointer and may still be null, in which case isotropy is
    // not computed either.
    if (m_pAngularProfile) {
      // Fits the display preferences to the new curve; both curve drawings and the filled outline
      // read their scale from them.
      InitZAxisDisplayPrefs(m_pAngularProfile.get(), *m_pZDisplay);
      progress.SetStage(90, 100);
      double length = kNoValue, ratio = kNoValue;
      // The ratio is the isotropy as a fraction; the length is only a required output and is
      // dropped. The call gets the surface but not the frequency band, whereas the directions
      // below are read from the banded curve.
      ComputeStrSal(length, surface, ratio, ParameterComputationContext());
      m_dIsotropy = ratio;
      progress.SetStage(100, 100);
      FindMainDirections(m_pAngularProfile.get(), m_dDirections[0], m_dDirections[1], m_dDirections[2]);
    }
  }
  if (progress.GetBarGraph()) progress.PopLevel();
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

void CRosaceReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  CResultManager* results = BeginResultsTable(*this);
  int row = 0, column = 0;
  // The marker is tested before scaling, since kNoValue times 100 would no longer be recognised as
  // missing. A ratio of 0.42 becomes 42 %.
  const double isotropy = IsNearlyEqual(m_dIsotropy, kNoValue) ? kNoValue : m_dIsotropy * 100.0;
  const double values[VALUE_COUNT] = {isotropy, m_dDirections[0], m_dDirections[1], m_dDirections[2]};
  for (int v = 0; v < VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    // A hidden value is skipped for both the list on the page and the result manager.
    if (!d || !d->m_bVisible) continue;
    const BOOL none = IsNearlyEqual(values[v], kNoValue);
    CString line;
    const CString shown = v == VALUE_ISOTROPY ? FormatDisplayValue(values[v]) : FormatAngleWithPrefs(values[v]);
    // The resource string supplies the whole sentence and the value is inserted into it. The cast
    // is needed because Format takes variadic arguments, which must be plain string pointers.
    line.Format(LoadStringById(kRosaceLines[v]), static_cast<LPCTSTR>(none ? CString(u"*****") : shown));
    // Works on a copy: the full sentence goes in as the name, with unit and value text left empty,
    // and the frame's own descriptor keeps its name and unit.
    CDisplayedValueDescriptor c(*d);
    c.m_strName = SubstituteMicroSign(line);
    c.m_strUnit.Empty();
    AddResultToTable(c, CString(), row, column, TRUE);
    if (results)
      results->AddResult(m_nReserveId, LoadStringById(kRosaceNames[v]), v == VALUE_ISOTROPY ? u"%" : u"\u00B0",
                         none ? kNoValue : values[v], CString());
  }
  // Purging follows the loop because a value hidden since the last pass has not been added again.
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- drawing ----

CPoint CRosaceReserve::PolarLabelAnchor(const CRect& graph, int nDegrees) {
  // Labels sit on an ellipse one thirty-ninth larger than the arc, just outside it. For a graph
  // from (0, 0) to (400, 200), 0 degrees gives (405, 200) and 90 degrees gives (200, -5); the sine
  // is subtracted because y grows downwards.
  const double rx = (graph.right - graph.left) / 2.0, ry = graph.bottom - graph.top;
  const double cx = (graph.left + graph.right) / 2.0, cy = graph.bottom;
  const double a = nDegrees * kRosacePi / 180.0, k = 40.0 / 39.0;
  return CPoint(SaturatedRound(cx + k * rx * std::cos(a)),
                SaturatedRound(cy - k * ry * std::sin(a)));
}

void CRosaceReserve::DrawPolarGrid(CDC* pDC, const CRect& frameIn) {
  // The saved state brings back the caller's clip region, which the fills below replace and then
  // remove.
  const int saved = pDC->SaveDC();
  CRect frame = frameIn, graph;
  GetLayoutRect(&graph, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  int fontHeight = StudyCaptionHeight() - 1, penWidth = 1;
  // When printing, the rectangles, font height and pen width are all brought to the device
  // resolution together, so that regions and lines coincide. The pen never gets thinner than 1.
  if (pDC->IsPrinting()) {
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    fontHeight = ScaleYToDeviceDpi(pDC, fontHeight);
    penWidth = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  // The box of the full ellipse, whose upper half fills the graph. With top 0 and bottom 200 it
  // reaches down to 400, which puts the centre on the graph's bottom edge.
  const CRect box(graph.left, graph.top, graph.right, 2 * graph.bottom - graph.top);
  const int cx = (graph.left + graph.right) / 2, cy = graph.bottom;
  CPen solid(PS_SOLID, penWidth, GetStandardColor(m_nAxisColor));
  CPen dotted(PS_DOT, penWidth, GetStandardColor(m_nAxisColor));
  CPen gridPen(PS_DOT, penWidth, GetStandardColor(m_pPercentAxis ? m_pPercentAxis->m_nGridColor : 4));
  CRgn disc, upper, half, outside, whole;
  disc.CreateEllipticRgnIndirect(&box);
  upper.CreateRectRgn(graph.left, graph.top, graph.right, graph.bottom);
  // CombineRgn needs a destination region that already exists, hence the empty rectangles. The
  // half disc is the ellipse cut by the graph, and the outside is the frame less that half disc.
  half.CreateRectRgn(0, 0, 0, 0);
  half.CombineRgn(&disc, &upper, RGN_AND);
  whole.CreateRectRgnIndirect(&frame);
  outside.CreateRectRgn(0, 0, 0, 0);
  outside.CombineRgn(&whole, &half, RGN_DIFF);
  // Each fill covers the whole frame but is clipped to its own region, so the two colours meet
  // along the arc without overlapping. With kNoColourEntry the area is left unpainted.
  if (m_BkColor != kNoColourEntry) {
    CBrush b;
    b.CreateSolidBrush(GetStandardColor(m_BkColor));
    pDC->SelectClipRgn(&outside);
    pDC->FillRect(&frame, &b);
  }
  if (m_GraphBkColor != kNoColourEntry) {
    CBrush b;
    b.CreateSolidBrush(GetStandardColor(m_GraphBkColor));
    pDC->SelectClipRgn(&half);
    pDC->FillRect(&frame, &b);
  }
  // The clip must go before the labels are drawn, as they lie outside the half disc.
  pDC->SelectClipRgn(nullptr);
  CPen* oldPen = pDC->SelectObject(&solid);
  // GDI draws arcs counterclockwise by default, so going from the right end to the left gives the
  // upper half; swapping the points would give the lower one.
  pDC->Arc(&box, CPoint(graph.right, cy), CPoint(graph.left, cy));
  pDC->MoveTo(graph.left, cy);
  pDC->LineTo(graph.right, cy);
  CFont font;
  // A negative height asks for the character height rather than the cell height.
  font.CreateFont(-fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  const COLORREF oldText = pDC->SetTextColor(GetStandardColor(m_nTextColor));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const UINT oldAlign = pDC->SetTextAlign(TA_BASELINE);
  const double rx = (graph.right - graph.left) / 2.0, ry = graph.bottom - graph.top;
  if (m_bLines) {
    // The radii run from 10 to 170 degrees, since the base line already shows 0 and 180. Each
    // third one, at 30, 60 and so on, takes the axis colour instead of the grid colour.
    for (int i = 1; i <= 17; ++i) {
      const double a = i * 10 * kRosacePi / 180.0;
      pDC->SelectObject(i % 3 == 0 ? &dotted : &gridPen);
      pDC->MoveTo(cx, cy);
      pDC->LineTo(SaturatedRound(cx + rx * std::cos(a)),
                  SaturatedRound(cy - ry * std::sin(a)));
    }
  }
  for (int deg = 0; deg <= 180; deg += 10) {
    // The text grows away from the disc: 40 degrees is anchored at its left edge, 140 at its right
    // edge and 90 at its centre.
    pDC->SetTextAlign(TA_BOTTOM | (deg < 90 ? TA_LEFT : deg == 90 ? TA_CENTER : TA_RIGHT));
    const CPoint at = PolarLabelAnchor(graph, deg);
    pDC->TextOut(at.x, at.y, FormatAngleWithPrefs(deg) + u"\u00B0");
  }
  // The former pen and font go back in before the local ones are destroyed, as GDI objects must
  // not be deleted while selected.
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldFont);
  pDC->SetTextAlign(oldAlign);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(oldText);
  pDC->RestoreDC(saved);
}

void CRosaceReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  if (m_bCartesianView) CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutGraphAndResults(*this, pDC, left, top, right, bottom, TRUE, TRUE, layout)) return;
  const CRect &frame = layout.frame, &graph = layout.graph, &results = layout.results;
  const int saved = pDC->SaveDC();
  if (!saved) return;
  if (!m_bCartesianView) {
    // DrawPolarGrid does its own layout and printer scaling, so it is given the rectangle as it
    // came in.
    DrawPolarGrid(pDC, CRect(left, top, right, bottom));
  } else {
    for (CAxis* a : {m_pPercentAxis.get(), m_pAngleAxis.get()}) a->m_bGrid = m_bLines;
    DrawGraphAxes(pDC, graph, frame, m_pPercentAxis.get(), m_pAngleAxis.get(), m_pRightAxis.get(), m_pTopAxis.get());
  }
  if (m_pAngularProfile) {
    // Called twice in the polar view: once to record the path for the filled shape, once to draw
    // the visible line.
    auto curve = [&] {
      if (!m_bCartesianView) {
        DrawRosaceCurve(m_CurveColor, m_pZDisplay.get(), TRUE, &graph, pDC, m_pAngularProfile.get());
      } else {
        DrawCurveWithDefaultStyle(m_pAngularProfile.get(), m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0,
                                  0.0);
      }
    };
    CRgn shape;
    BOOL made = FALSE;
    if (!m_bCartesianView) {
      // Between BeginPath and EndPath nothing is painted; the calls are recorded, closed into a
      // figure and turned into a region.
      pDC->BeginPath();
      curve();
      pDC->CloseFigure();
      pDC->EndPath();
      made = shape.CreateFromPath(pDC);
    } else {
      // The curve drawing may end in figures of its own: the area under it as one polygon.
      std::vector<POINT> under = CurveOutlinePoints(m_pAngularProfile.get(), *m_pZDisplay, graph);
      // The two bottom corners close the outline down to the base line. Requiring more than 3
      // points means that at least two came from the curve itself.
      under.push_back(POINT{graph.right, graph.bottom});
      under.push_back(POINT{graph.left, graph.bottom});
      made = under.size() > 3 && shape.CreatePolygonRgn(under.data(), static_cast<int>(under.size()), ALTERNATE);
    }
    if (made) {
      // GetClipRgn returns 1 only when a clip region is set; otherwise the clip is removed after
      // the fill rather than restored.
      CRgn previous;
      const BOOL hadClip = pDC->GetClipRgn(&previous) == 1;
      pDC->SelectClipRgn(&shape);
      CBrush b;
      b.CreateSolidBrush(GetStandardColor(m_CurveColor));
      pDC->FillRect(&graph, &b);
      pDC->SelectClipRgn(hadClip ? &previous : nullptr);
    }
    // Drawn after the fill, which would otherwise cover the line.
    curve();
  }
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  pDC->RestoreDC(saved);
}

// ---- commands ----

CKXMenu* CRosaceReserve::NewThresholdMenu(UINT nID) const {
  // The caller owns the returned menu. The current value is passed as an entry index: a lower
  // bound of 15 is entry 3, and an upper bound of 80 is entry 3 as well. OnCommand does the
  // reverse conversion.
  auto* menu = new CKXPercentMenu;
  const BOOL ok = nID == ID_ROSACE_MIN_THRESHOLD
                      ? menu->Fill(0, 25, 5, m_nMinFrequencyThreshold / 5, 6, TRUE, nID)
                      : menu->Fill(50, 100, 10, (m_nMaxFrequencyThreshold - 50) / 10, 6, TRUE, nID);
  if (ok) return menu;
  delete menu;
  return nullptr;
}

BOOL CRosaceReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  // The base call is needed for m_pMenu to exist; its entries are then removed and the menu is
  // filled anew.
  CKXMenu& menu = *m_pMenu;
  while (menu.GetItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  // A popup belongs to the menu once it is appended, so it is deleted here only when appending
  // fails.
  for (UINT id : {static_cast<UINT>(ID_STUDY_BACKGROUND_COLOR), static_cast<UINT>(ID_STUDY_GRAPH_BK_COLOR)})
    if (CKXColorMenu* c = NewStudyColourMenu(TRUE, id))
      if (!menu.AppendPopup(c, KXMenuTextFromResource(id))) delete c;
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_ROSACE_GRAPH_COLOR, ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_LINES, 0, ID_ROSACE_POLAR_VIEW, ID_ROSACE_CARTESIAN_VIEW, 0, ID_STUDY_SMOOTHING,
                         0});
  for (UINT id : {static_cast<UINT>(ID_ROSACE_MIN_THRESHOLD), static_cast<UINT>(ID_ROSACE_MAX_THRESHOLD)})
    if (CKXMenu* p = NewThresholdMenu(id))
      if (!menu.AppendPopup(p, KXMenuTextFromResource(id))) delete p;
  AppendMenuItems(menu, {0, ID_STUDY_PARAMETER_LIST});
  // When no threshold popup could be made, the separators on either side of that group would meet.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CRosaceReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  auto updateViews = [&] {
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  };
  // Second half of a popup choice: the id only gives the entry index, and m_nPendingFillInCommand
  // tells which popup it belongs to.
  if (IsColourPick(nID)) {
    const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    switch (m_nPendingFillInCommand) {
      case ID_ROSACE_GRAPH_COLOR:
        if (i != kNoColourEntry && i != m_CurveColor && i <= kMaxFrameColorIndex) m_CurveColor = i, changed = TRUE;
        break;
      case ID_ROSACE_MIN_THRESHOLD:
      case ID_ROSACE_MAX_THRESHOLD: {
        const BOOL low = m_nPendingFillInCommand == ID_ROSACE_MIN_THRESHOLD;
        // Entry 3 means 15 % in the lower popup and 80 % in the upper one. The result is checked
        // again before it is stored, and picking the current value does not trigger a computation.
        const int value = low ? 5 * i : 10 * i + 50;
        int& field = low ? m_nMinFrequencyThreshold : m_nMaxFrequencyThreshold;
        if ((low ? IsMinThreshold(value) : IsMaxThreshold(value)) && value != field) {
          field = value;
          ComputeResults();
          InvalidateInViews();
          changed = TRUE;
        }
        break;
      }
      default: {
        const BOOL result = CMetrologyReserve::OnCommand(nID);
        // The base may just have changed the axis colour, so the axes are styled again before the
        // views are updated.
        ApplyAxisStyle();
        updateViews();
        return result;
      }
    }
    updateViews();
    return changed;
  }
  switch (nID) {
    case ID_STUDY_LINES: m_bLines = !m_bLines; break;
    case ID_STUDY_SMOOTHING:
      // Smoothing changes the curve and so the directions, hence the new computation; the grid and
      // view switches affect the drawing alone.
      m_bSmoothing = !m_bSmoothing;
      ComputeResults();
      break;
    case ID_ROSACE_POLAR_VIEW: m_bCartesianView = 0; break;
    case ID_ROSACE_CARTESIAN_VIEW: m_bCartesianView = 1; break;
    case ID_ROSACE_GRAPH_COLOR:
    case ID_ROSACE_MIN_THRESHOLD:
    case ID_ROSACE_MAX_THRESHOLD: {
      // First half of a popup choice: the command is remembered for the pick that follows. FALSE
      // is returned because nothing has changed yet.
      m_nPendingFillInCommand = nID;
      std::unique_ptr<CKXMenu> popup;
      if (nID == ID_ROSACE_GRAPH_COLOR) popup.reset(NewStudyColourMenu(FALSE, nID));
      else popup.reset(NewThresholdMenu(nID));
      if (popup) FrameTrackMenuUnderToolbarButton(nID, popup.get());
      return FALSE;
    }
    default: return CMetrologyReserve::OnCommand(nID);
  }
  updateViews();
  return TRUE;
}

void CRosaceReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  // The index stays at -1 unless a popup entry is being updated, which is why the colour and
  // threshold cases test for index >= 0 before comparing.
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_ROSACE_POLAR_VIEW: pCmdUI->SetCheck(!m_bCartesianView); return;
    case ID_ROSACE_CARTESIAN_VIEW: pCmdUI->SetCheck(m_bCartesianView != 0); return;
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_bLines != 0); return;
    case ID_STUDY_SMOOTHING: pCmdUI->SetCheck(m_bSmoothing != 0); return;
    case ID_ROSACE_GRAPH_COLOR: pCmdUI->SetCheck(index >= 0 && index == m_CurveColor); return;
    case ID_ROSACE_MIN_THRESHOLD: pCmdUI->SetCheck(index >= 0 && index == m_nMinFrequencyThreshold / 5); return;
    case ID_ROSACE_MAX_THRESHOLD:
      pCmdUI->SetCheck(index >= 0 && index == (m_nMaxFrequencyThreshold - 50) / 10);
      return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CRosaceReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without the view key are refused before any of this class's own values is exchanged.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bCartesianView")) return FALSE;
  x.Flag(u"m_bCartesianView", m_bCartesianView, 0);
  x.Flag(u"m_bSmoothing", m_bSmoothing, 0);
  // The rule passed last is the one the popups follow, so the value always matches an entry.
  x.Int(u"m_nMinFrequencyThreshold", m_nMinFrequencyThreshold, kDefaultMinThreshold, IsMinThreshold);
  x.Int(u"m_nMaxFrequencyThreshold", m_nMaxFrequencyThreshold, kDefaultMaxThreshold, IsMaxThreshold);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int k) { return kRosaceKeys[k]; },
               [this](int k) { return m_Descriptors[k]->m_bVisible; }, TRUE);
  return TRUE;
}

// ---- archive ----

void CRosaceReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The order and the LONG size are the file format; the reading branch below takes the same
    // fields in the same order.
    ar << static_cast<LONG>(m_bCartesianView) << static_cast<LONG>(m_bSmoothing)
       << static_cast<LONG>(m_nMinFrequencyThreshold) << static_cast<LONG>(m_nMaxFrequencyThreshold);
    study_archive::SerializeReserved(ar, kRosaceReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 4);
  // Throws, so the code after a call to it is not reached with a bad value.
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  // Up to schema 3 the colours are stored here as background, curve and axes. The one background
  // serves both frame and graph, and the text takes the axis colour.
  if (schema <= 3) {
    LONG background = 0;
    ar >> background;
    int bk = background;
    if (background == -1) {
      bk = kNoColourEntry;
    } else {
      // Old indices are remapped before the range check, which applies to the current palette.
      if (version >= 0 && version <= 5) RemapLegacyColorIndex(bk);
      if (bk < 0 || bk > kMaxFrameColorIndex) bad();
    }
    m_CurveColor = ReadColourIndex(ar, version);
    m_nAxisColor = ReadColourIndex(ar, version);
    m_nTextColor = m_nAxisColor;
    m_BkColor = m_GraphBkColor = bk;
    ApplyAxisStyle();
  }
  // Schema 1 holds neither flag, so the view and smoothing keep their present values. Anything but
  // 0 or 1 rejects the archive.
  if (schema >= 2) {
    LONG cartesian = 0, smoothing = 0;
    ar >> cartesian >> smoothing;
    if ((cartesian != 0 && cartesian != 1) || (smoothing != 0 && smoothing != 1)) bad();
    m_bCartesianView = cartesian;
    m_bSmoothing = smoothing;
  }
  // A stored frame reads the band it was made with: documents written before the band was stored,
  // and bounds the popups do not offer, take the band of those days, 5 to 50 %.
  if (schema >= 3) {
    // Unlike the flags, an unsuitable bound is replaced rather than rejected: a stored 7 is read
    // as 5, and a stored 55 as 50.
    LONG low = 0, high = 0;
    ar >> low >> high;
    m_nMinFrequencyThreshold = IsMinThreshold(low) ? low : 5;
    m_nMaxFrequencyThreshold = IsMaxThreshold(high) ? high : 50;
  } else {
    m_nMinFrequencyThreshold = 5;
    m_nMaxFrequencyThreshold = 50;
  }
  // The reserved bytes come last and must be consumed, or the next read from the archive would
  // start in the middle of them.
  if (schema >= 2) study_archive::SerializeReserved(ar, kRosaceReservedBytes);
}
