/*
 * Plots measure against scale for a profile or a surface and reports the fractal dimension read
 * from it. InitReserve decides whether the studiable can be analysed and settles the resolution
 * level; InvalidateResults then runs the kernel and refreshes in turn the points and fits, the
 * results table, the document's results and the axis ranges. DoDrawings only reads that state, so
 * a change of method or level must be followed by InvalidateResults. Points and fitted lines are
 * kept as natural logarithms while the two axes hold the real values, and the code converts
 * between them with exp and log.
 */
#include "FractalPlotReserve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DisplayedValues.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FractalDimension.h"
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
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "Saturated.h"
#include "SettingsExchange.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "resource.h"

IMPLEMENT_SERIAL(CFractalPlotReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 14)

namespace {

constexpr UINT kFractalFirstStudyCommand = 32899, kFractalLastStudyCommand = 32997;
const CString kFractalNoValueText(u"*****");

struct TFractalValueRow {
  UINT nNameId;
  const WCHAR* pszKey;
  BOOL bVisible;
};

const TFractalValueRow kFractalValues[CFractalPlotReserve::VALUE_COUNT] = {
    {IDS_FRACTAL_DIMENSION, u"FractalDimension", TRUE},
    {IDS_FRACTAL_SLOPE1, u"FractalSlope1", FALSE},
    {IDS_FRACTAL_R2_1, u"FractalCorrelation1", FALSE},
    {IDS_FRACTAL_SLOPE2, u"FractalSlope2", FALSE},
    {IDS_FRACTAL_R2_2, u"FractalCorrelation2", FALSE}};

const UINT kLevelNames[CFractalPlotReserve::kLevelCount] = {IDS_FRACTAL_COARSE, IDS_FRACTAL_MEDIUM, IDS_FRACTAL_FINE,
                                                            IDS_FRACTAL_EXTRA_FINE};

// Accepts the 1000 ids from KX_FIRST_AUTO_COMMAND up. Different popups share them, so a caller
// must also find out which popup the pick came from.
bool IsPopupPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

void ResetGraphAxis(CLogAxis& a, BOOL bHorizontal) {
  a.Reset(bHorizontal ? 1 : 0);
  a.m_bLogScale = TRUE;
  a.m_nPosition = a.m_nLabelSide = bHorizontal ? 2 : 3;
  a.m_bArrow = FALSE;
  a.m_bExtension = FALSE;
  a.m_bLabels = TRUE;
  a.m_bGrid = TRUE;
}

void CopyLogAxis(const CLogAxis& from, CLogAxis& to) {
  to = from;
  to.m_bLogScale = from.m_bLogScale;
}

}  // namespace

CReserve* NewFractalPlotReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CFractalPlotReserve(pView, rect, nBankPosition);
}

CFractalPlotReserve::CFractalPlotReserve() { InitDefaults(); }

CFractalPlotReserve::CFractalPlotReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// Brings over the base state first, because InitDefaults afterwards puts the frame kind, colours,
// method and axes back to their defaults; what the copy inherits is then assigned on top. The
// points and fits are not taken over, so the copy has no values until InvalidateResults runs on
// it.
CFractalPlotReserve::CFractalPlotReserve(const CFractalPlotReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  CopyLogAxis(*o.m_pXAxis, *m_pXAxis);
  CopyLogAxis(*o.m_pYAxis, *m_pYAxis);
  TFractalPlotOptions::operator=(o);
  m_BkColor = o.m_BkColor;
  m_CurveColor = o.m_CurveColor;
}

CFractalPlotReserve::~CFractalPlotReserve() = default;

void CFractalPlotReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_FRACTAL_TOOLBAR, IDS_FRACTAL_SECTION, FRAME_ACTIVATABLE);
  m_bZScale = FALSE;
  m_bGraphLayout = TRUE;
  m_BkColor = 5;
  m_CurveColor = 8;
  SetStudyMargins(*this, 60, 30, 30, 50);
  m_nMethod = METHOD_BOXES;
  // -1 means that no level has been chosen yet; CheckResolution turns it into a real index once
  // the studiable is known.
  m_nIterations = -1;
  m_pPoints.reset();
  SetNoValues();
  m_pXAxis = std::make_unique<CLogAxis>();
  m_pYAxis = std::make_unique<CLogAxis>();
  ResetGraphAxis(*m_pXAxis, TRUE);
  ResetGraphAxis(*m_pYAxis, FALSE);
  ApplyAxisStyle();
  // Filled only when empty, so descriptors already present keep their visibility when this runs
  // again.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kFractalValues);
  ResetResultsList(*this);
}

void CFractalPlotReserve::SetNoValues() {
  m_dDimension = NO_VALUE;
  m_dSlope1 = m_dIntercept1 = m_dR2_1 = NO_VALUE;
  m_dSlope2 = m_dIntercept2 = m_dR2_2 = NO_VALUE;
}

const CKXMatrix16* CFractalPlotReserve::Studiable() const {
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

BOOL CFractalPlotReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

double CFractalPlotReserve::Value(int nValue) const {
  switch (nValue) {
    case VALUE_DIMENSION: return m_dDimension;
    case VALUE_SLOPE1: return m_dSlope1;
    case VALUE_R2_1: return m_dR2_1;
    case VALUE_SLOPE2: return m_dSlope2;
    case VALUE_R2_2: return m_dR2_2;
    default: return NO_VALUE;
  }
}

int CFractalPlotReserve::GetMinHeight() const { return GetResultsBandHeight() + 150; }

// ---- computation ----

void CFractalPlotReserve::CheckResolution(const CKXMatrix16& m) {
  // A chosen level that gives fewer than kMinScales scales on this studiable is dropped and
  // treated as automatic.
  if (m_nIterations >= 0 && m_nIterations < kLevelCount &&
      FractalScaleCount(&m, kReductions[m_nIterations]) < kMinScales)
    m_nIterations = -1;
  // The loop runs from the finest ratio to the coarsest without stopping, so the last hit, the
  // coarsest usable level, wins. With scale counts of 5, 9, 18 and 35 for levels 0 to 3, it sets
  // 3, then 2, then 1 and ends on 1, the 80 percent ratio. When no level qualifies, 0 stands.
  if (m_nIterations < 0 || m_nIterations >= kLevelCount) {
    m_nIterations = 0;
    for (int i = kLevelCount - 1; i >= 0; --i)
      if (FractalScaleCount(&m, kReductions[i]) >= kMinScales) m_nIterations = i;
  }
}

// Returns TRUE even for a studiable that cannot be analysed: the reason goes into m_strMessage,
// the frame is made non-activatable and DoDrawings shows the text. FALSE is kept for a failed base
// class, a missing matrix or a type other than profile and surface.
BOOL CFractalPlotReserve::InitReserve() {
  m_strMessage.Empty();
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_nResultsLayout = 1;
  const CKXMatrix16* m = Studiable();
  if (!m) return FALSE;
  BOOL tooSmall = FALSE;
  const int kind = m->GetStudiableType();
  if (kind == STUDIABLE_PROFILE) {
    tooSmall = m->GetNx() < kMinSide;
  } else if (kind == STUDIABLE_SURFACE) {
    tooSmall = m->GetNx() < kMinSide || m->GetNy() < kMinSide;
  } else {
    SpyLogPrintf(u"ERROR: CFractalPlotReserve::InitReserve(), étudiable de type incorrect (%d) !\n", kind);
    return FALSE;
  }
  if (m->HasNonMeasuredPoints()) m_strMessage = LoadStringById(IDS_NMP_STUDY_UNUSABLE);
  else if (tooSmall) m_strMessage = LoadStringById(IDS_FRACTAL_NOT_ENOUGH_POINTS);
  m_bActivatable = m_strMessage.IsEmpty();
  // Values the popups never offer, from an old document or the settings, take the defaults.
  if (m_nMethod < METHOD_BOXES || m_nMethod > METHOD_RELATIVE) m_nMethod = METHOD_BOXES;
  // Must come before InvalidateResults, which takes its ratio from the level settled here.
  CheckResolution(*m);
  InvalidateResults();
  return TRUE;
}

// Clears everything before computing, so a missing or masked studiable leaves NO_VALUE in the
// figures and no points. The table is rebuilt even then and shows the no-value text in place of
// earlier figures.
BOOL CFractalPlotReserve::InvalidateResults() {
  m_pPoints.reset();
  SetNoValues();
  const CKXMatrix16* m = Studiable();
  if (m && !m->GetMask()) {
    // The level may still be -1 when no InitReserve has settled it; the clamp makes that level 0
    // and keeps the index inside kReductions.
    const int level = std::clamp(m_nIterations, 0, kLevelCount - 1);
    TFractalFit fit;
    std::unique_ptr<CKXComplexMatrix> points;
    m_dDimension = FractalDimension(m, kReductions[level], nullptr, &points, m_nMethod, &fit);
    m_pPoints = std::move(points);
    // The kernel's last fit runs over the finest scales, its first over the coarsest.
    if (m_pPoints && m_pPoints->GetNx() >= kMinScales) {
      // Fit 1 of this class takes the kernel's last fit and fit 2 its first. With fewer than
      // kMinScales points both stay at NO_VALUE, though m_dDimension keeps what the kernel
      // returned.
      m_dSlope1 = fit.dLastSlope;
      m_dIntercept1 = fit.dLastIntercept;
      m_dR2_1 = fit.dLastR2;
      m_dSlope2 = fit.dFirstSlope;
      m_dIntercept2 = fit.dFirstIntercept;
      m_dR2_2 = fit.dFirstR2;
    }
  }
  const CRect results = GetResultsRect();
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
  PublishResults();
  if (m) UpdateAxes();
  return TRUE;
}

// ---- results ----

void CFractalPlotReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  ResetResultsList(*this);
  int row = 0, column = 0;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    // Works on a copy, so the label and the emptied unit do not alter the frame's own descriptor.
    CDisplayedValueDescriptor cell(*m_Descriptors[i]);
    cell.m_strName = LoadStringById(kFractalValues[i].nNameId);
    cell.m_strUnit.Empty();
    const double v = Value(i);
    AddResultToTable(cell, v == NO_VALUE ? kFractalNoValueText : FormatDisplayValue(v), row, column, TRUE);
  }
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// Replaces this frame's entries in the document's results: existing ones are marked stale, visible
// values are added again and what is still stale is purged. A value that has just been hidden is
// therefore dropped. Figures that could not be computed are passed on as NO_VALUE.
void CFractalPlotReserve::PublishResults() {
  const CKXMatrix16* m = Studiable();
  CResultManager* results = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  if (!m || !results) return;
  results->MarkResultsStale(m_nReserveId);
  const CString suffix = m->GetNy() == 1 ? CString(u"(2D)") : CString(u"(3D)");
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    const CString label = LoadStringById(kFractalValues[i].nNameId);
    results->AddResult(m_nReserveId, label, CString(), Value(i), label + suffix);
  }
  results->PurgeStaleResults(m_nReserveId);
}

void CFractalPlotReserve::RegisterResultTitle(UINT nCommandId) {
  if (nCommandId >= kFractalFirstStudyCommand && nCommandId <= kFractalLastStudyCommand)
    CMetrologyReserve::RegisterResultTitle(nCommandId);
  PublishResults();
}

// ---- axes ----

void CFractalPlotReserve::UpdateAxes() {
  const CKXMatrix16* m = Studiable();
  if (!m_pPoints || !m || m_pPoints->GetNx() == 0) return;
  const CKXComplexMatrix& p = *m_pPoints;
  // Re holds the logarithm of the scale and Im that of the measure. The extremes are found on the
  // logarithms and turned back with exp: scales from 0 to 4.605 give an axis from 1 to about 100.
  double xmin = p.Re(0, 0), xmax = xmin, ymin = p.Im(0, 0), ymax = ymin;
  for (int k = 1; k < p.GetNx(); ++k) {
    xmin = std::min<double>(xmin, p.Re(k, 0));
    xmax = std::max<double>(xmax, p.Re(k, 0));
    ymin = std::min<double>(ymin, p.Im(k, 0));
    ymax = std::max<double>(ymax, p.Im(k, 0));
  }
  m_pXAxis->m_dMin = std::exp(xmin);
  m_pXAxis->m_dMax = std::exp(xmax);
  m_pYAxis->m_dMin = std::exp(ymin);
  m_pYAxis->m_dMax = std::exp(ymax);
  const CString unit = m->GetLengthUnit(AXIS_X);
  const BOOL profile = m->GetNy() == 1;
  m_pXAxis->m_strUnit = profile ? unit : unit + u"2";
  // Envelopes enclose an area on a profile and a volume on a surface, the relative method measures
  // a length or an area, and box counts have no unit.
  switch (m_nMethod) {
    case METHOD_RELATIVE: m_pYAxis->m_strUnit = profile ? unit : unit + u"2"; break;
    case METHOD_ENVELOPES: m_pYAxis->m_strUnit = unit + (profile ? u"2" : u"3"); break;
    default: m_pYAxis->m_strUnit.Empty(); break;
  }
}

void CFractalPlotReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pXAxis.get(), m_pYAxis.get()});
}

// ---- drawing ----

BOOL CFractalPlotReserve::ShowsFirstFit() const { return m_dR2_1 != NO_VALUE && m_dR2_1 > 0.5; }

// Accepts the coarse fit only when the slopes differ by more than a tenth of their sum and its
// correlation exceeds 0.5. Slopes -1.2 and -1.5 give 0.3 / 2.7 = 0.11 and pass; -1.2 and -1.4 give
// 0.2 / 2.6 = 0.08 and do not. A zero sum is turned away before the division.
BOOL CFractalPlotReserve::ShowsSecondFit() const {
  if (m_dR2_2 == NO_VALUE || m_dSlope1 == NO_VALUE || m_dSlope2 == NO_VALUE) return FALSE;
  const double sum = m_dSlope2 + m_dSlope1;
  if (sum == 0) return FALSE;
  return std::fabs((m_dSlope2 - m_dSlope1) / sum) > 0.1 && m_dR2_2 > 0.5;
}

// Works in the logarithmic space of the fit and converts to pixels at the end. The range tests are
// written as negations so that a NaN fails them as well as a zero or negative bound.
BOOL CFractalPlotReserve::RegressionLineEnds(double s, double c, const CRect& graph, POINT& from, POINT& to) const {
  if (!(m_pXAxis->m_dMin > 0) || !(m_pXAxis->m_dMax > 0) || !(m_pYAxis->m_dMin > 0) || !(m_pYAxis->m_dMax > 0))
    return FALSE;
  const double x0 = std::log(m_pXAxis->m_dMin), x1 = std::log(m_pXAxis->m_dMax);
  const double y0 = std::log(m_pYAxis->m_dMin), y1 = std::log(m_pYAxis->m_dMax);
  if (x1 == x0 || y1 == y0) return FALSE;
  // The line first spans the left and right edges; a start below the graph is then moved along it
  // to the bottom and an end above the graph to the top. With x from 0 to 5, y from 0 to 4, slope
  // 2 and intercept -2, the ends (0, -2) and (5, 8) become (1, 0) and (3, 4). Other overshoots,
  // such as those of a falling line, are left to the clip region in DrawRegressionLines.
  double ax = x0, ay = s * x0 + c, bx = x1, by = s * x1 + c;
  if (ay < y0 && s != 0) ax = (y0 - c) / s, ay = y0;
  if (by > y1 && s != 0) bx = (y1 - c) / s, by = y1;
  auto px = [&](double x) { return graph.left + SaturatedRoundLongLong((x - x0) * graph.Width() / (x1 - x0)); };
  auto py = [&](double y) { return graph.top + SaturatedRoundLongLong((y1 - y) * graph.Height() / (y1 - y0)); };
  // Ends beyond a million in logarithms, infinite or NaN are refused before they reach the pixel
  // conversion.
  const double limit = 1e6;
  if (!(std::fabs(ax) < limit && std::fabs(ay) < limit && std::fabs(bx) < limit && std::fabs(by) < limit))
    return FALSE;
  from = POINT{static_cast<LONG>(px(ax)), static_cast<LONG>(py(ay))};
  to = POINT{static_cast<LONG>(px(bx)), static_cast<LONG>(py(by))};
  return TRUE;
}

void CFractalPlotReserve::DrawRegressionLines(CDC* pDC, const CRect& graph, int nPenWidth) const {
  if (!pDC || !m_pPoints) return;
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(graph.left, graph.top, graph.right, graph.bottom);
  CPen pen(PS_SOLID, nPenWidth, RGB(0, 0, 0));
  pDC->SelectObject(&pen);
  auto line = [&](double s, double c) {
    POINT a{}, b{};
    if (!RegressionLineEnds(s, c, graph, a, b)) return;
    pDC->MoveTo(a);
    pDC->LineTo(b);
  };
  if (ShowsFirstFit()) line(m_dSlope1, m_dIntercept1);
  if (ShowsSecondFit()) line(m_dSlope2, m_dIntercept2);
  // Restoring lifts the clip and deselects the pen, which has to happen before the pen object is
  // destroyed at the end of the function.
  pDC->RestoreDC(saved);
}

void CFractalPlotReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout)) return;
  const CRect &content = layout.frame, &graph = layout.graph, &results = layout.results;
  const int pen = layout.nPen;
  const int size = pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, StudyCaptionHeight()) : StudyCaptionHeight();
  const int saved = pDC->SaveDC();
  pDC->SetTextColor(GetStandardColor(m_nTextColor));
  pDC->SetBkMode(TRANSPARENT);
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  // A message takes the place of the graph and of the parameter list too, as the function returns
  // here.
  if (!m_strMessage.IsEmpty()) {
    CFont font;
    font.CreateFont(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                    CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, face);
    pDC->SelectObject(&font);
    CRect text = graph;
    pDC->DrawText(SubstituteMicroSign(m_strMessage), &text, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    pDC->RestoreDC(saved);
    return;
  }
  DrawGraphAxes(pDC, graph, content, m_pYAxis.get(), m_pXAxis.get(), nullptr, nullptr);
  if (m_pPoints) {
    std::vector<std::pair<float, float>> points;
    points.reserve(static_cast<size_t>(m_pPoints->GetNx()));
    for (int k = 0; k < m_pPoints->GetNx(); ++k) points.emplace_back(m_pPoints->Re(k, 0), m_pPoints->Im(k, 0));
    DrawFractalPoints(pDC, points, m_CurveColor, &graph);
  }
  DrawRegressionLines(pDC, graph, pen);
  {
    CFont turned, italic;
    // Angles are in tenths of a degree, so 900 turns the caption to read upwards along the
    // vertical axis; the negative height asks for character height rather than cell height.
    turned.CreateFont(-size, 0, 900, 900, FW_NORMAL, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, face);
    italic.CreateFont(-size, 0, 0, 0, FW_NORMAL, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, face);
    const CKXMatrix16* m = Studiable();
    UINT yCaption = IDS_FRACTAL_BOX_COUNT;
    if (m_nMethod != METHOD_BOXES)
      yCaption = m && m->GetNy() > 1 ? IDS_FRACTAL_ENCLOSED_VOLUME : IDS_FRACTAL_ENCLOSED_AREA;
    pDC->SetTextAlign(TA_CENTER | TA_TOP);
    pDC->SelectObject(&turned);
    pDC->TextOut(content.left + size / 2, (graph.top + graph.bottom) / 2, LoadStringById(yCaption));
    pDC->SelectObject(&italic);
    const int middle = (content.left + content.right) / 2;
    pDC->TextOut(middle, graph.bottom + 2 * size, LoadStringById(IDS_FRACTAL_SCALE));
    UINT title = 0;
    switch (m_nMethod) {
      case METHOD_BOXES: title = IDS_FRACTAL_TITLE_BOXES; break;
      case METHOD_ENVELOPES: title = IDS_FRACTAL_TITLE_ENVELOPES; break;
      case METHOD_RELATIVE: title = IDS_FRACTAL_TITLE_RELATIVE; break;
      default: break;
    }
    if (title) pDC->TextOut(middle, content.top + size / 2, LoadStringById(title));
  }
  pDC->RestoreDC(saved);
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
}

// ---- commands ----

CKXMenu* CFractalPlotReserve::NewResolutionMenu() const {
  // Entries follow the order of kReductions, because OnCommand takes the distance of the picked id
  // from KX_FIRST_AUTO_COMMAND as the level. The caller owns the menu returned.
  std::vector<TPopupDesc> descs(kLevelCount);
  for (int i = 0; i < kLevelCount; ++i) {
    descs[static_cast<size_t>(i)].m_nKind = TPopupDesc::kText;
    descs[static_cast<size_t>(i)].m_strText = LoadStringById(kLevelNames[i]);
  }
  auto* menu = new CKXMenu;
  if (menu->BuildFromDescs(kLevelCount, descs.data(), m_nIterations, kLevelCount, TRUE, ID_FRACTAL_RESOLUTION))
    return menu;
  delete menu;
  return nullptr;
}

BOOL CFractalPlotReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteImageScaleCommands(menu);
  InsertAfterBackgroundColour(menu).ColourPopup(ID_STUDY_GRAPH_BK_COLOR, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_LINES, 0, ID_FRACTAL_BOXES, ID_FRACTAL_ENVELOPES, 0});
  CKXMenu* popup = NewResolutionMenu();
  if (!popup) return FALSE;
  // The popup passes to the menu only when the append succeeds; otherwise it has to be deleted
  // here.
  if (!menu.AppendPopup(popup, KXMenuTextFromResource(ID_FRACTAL_RESOLUTION))) {
    delete popup;
    return FALSE;
  }
  AppendMenuItems(menu, {0, ID_STUDY_PARAMETER_LIST});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CFractalPlotReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  auto updateViews = [&] {
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  };
  BOOL handled = FALSE;
  if (IsPopupPick(nID)) {
    // The picked id does not name its popup; the command stored when the popup was opened does.
    if (m_nPendingFillInCommand == ID_FRACTAL_RESOLUTION) {
      const int level = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      if (level < kLevelCount && level != m_nIterations) {
        m_nIterations = level;
        InvalidateResults();
        handled = TRUE;
      }
      updateViews();
    } else {
      handled = CMetrologyReserve::OnCommand(nID);
    }
    ApplyAxisStyle();
    return handled;
  }
  switch (nID) {
    case ID_STUDY_LINES: {
      // The horizontal axis holds the state for both: its flag is inverted and written to the two,
      // so they cannot drift apart.
      const BOOL lines = !m_pXAxis->m_bGrid;
      m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = lines;
      InvalidateInViews();
      handled = TRUE;
      break;
    }
    case ID_FRACTAL_BOXES:
    case ID_FRACTAL_ENVELOPES:
    case ID_FRACTAL_RELATIVE:
      m_nMethod = nID == ID_FRACTAL_BOXES ? METHOD_BOXES : nID == ID_FRACTAL_ENVELOPES ? METHOD_ENVELOPES : METHOD_RELATIVE;
      InvalidateResults();
      if (nID == ID_FRACTAL_BOXES) InvalidateInViews();
      else updateViews();
      handled = TRUE;
      break;
    case ID_FRACTAL_RESOLUTION: {
      // Noted before the popup opens, because the pick comes back as a separate command and is
      // matched against it above. FALSE is returned as nothing has changed yet, and the popup is
      // freed on leaving the block.
      m_nPendingFillInCommand = nID;
      std::unique_ptr<CKXMenu> popup(NewResolutionMenu());
      if (popup) FrameTrackMenuUnderToolbarButton(nID, popup.get());
      return FALSE;
    }
    case ID_STUDY_PARAMETER_LIST:
      handled = CMetrologyReserve::OnCommand(nID);
      PublishResults();
      break;
    default: handled = CMetrologyReserve::OnCommand(nID); break;
  }
  if (handled) ApplyAxisStyle();
  return handled;
}

void CFractalPlotReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  if (IsPopupPick(id) && menu && menu->m_nMenuId == ID_FRACTAL_RESOLUTION) {
    pCmdUI->SetCheck(static_cast<int>(id - KX_FIRST_AUTO_COMMAND) == m_nIterations);
    return;
  }
  switch (id) {
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_pXAxis && m_pXAxis->m_bGrid); return;
    case ID_FRACTAL_BOXES: pCmdUI->SetCheck(m_nMethod == METHOD_BOXES); return;
    case ID_FRACTAL_ENVELOPES: pCmdUI->SetCheck(m_nMethod == METHOD_ENVELOPES); return;
    case ID_FRACTAL_RELATIVE: pCmdUI->SetCheck(m_nMethod == METHOD_RELATIVE); return;
    case ID_FRACTAL_RESOLUTION: pCmdUI->SetCheck(FALSE); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CFractalPlotReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bWithLinesAccross")) return FALSE;
  BOOL lines = m_pXAxis->m_bGrid;
  x.Flag(u"m_bWithLinesAccross", lines, 1);
  // Method and level are not checked against their ranges at this point; InitReserve replaces
  // values outside them.
  x.Int(u"m_nMethod", m_nMethod, m_nMethod);
  x.Int(u"m_nIterations", m_nIterations, m_nIterations);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kFractalValues[i].pszKey; },
               [](int i) { return kFractalValues[i].bVisible; }, TRUE);
  if (x.IsLoading()) m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = lines;
  return TRUE;
}

// ---- archive ----

void CFractalPlotReserve::Serialize(CArchive& ar) {
  // Storing writes only the newest layout: base, horizontal axis, vertical axis, method, level,
  // reserved part. The reading half must take them in the same order.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar.WriteObject(m_pXAxis.get());
    ar.WriteObject(m_pYAxis.get());
    ar << static_cast<LONG>(m_nMethod) << static_cast<LONG>(m_nIterations);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 14);
  // Takes ownership of the object read and checks its class before the cast; the later casts to
  // CLogAxis rest on this check. An axis stored as null is let through, so the code below tests
  // for it.
  auto readAxis = [&](CRuntimeClass* pClass) {
    std::unique_ptr<CObject> o(ar.ReadOwnedObject(pClass));
    if (o && !o->IsKindOf(pClass)) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    return std::unique_ptr<CAxis>(static_cast<CAxis*>(o.release()));
  };
  auto remapped = [](int c) {
    RemapLegacyColorIndex(c);
    return c;
  };
  // Up to schema 10 the frame stored two plain axes. The first is read only to move the archive
  // past it; the second supplies the axis and text colours, with indexes remapped for format
  // versions up to 5.
  if (schema <= 10) {
    readAxis(RUNTIME_CLASS(CAxis));
    std::unique_ptr<CAxis> second = readAxis(RUNTIME_CLASS(CAxis));
    if (second) {
      m_nAxisColor = version <= 5 ? remapped(second->m_nAxisColor) : second->m_nAxisColor;
      m_nTextColor = version <= 5 ? remapped(second->m_nTextColor) : second->m_nTextColor;
    }
  } else {
    std::unique_ptr<CAxis> x = readAxis(RUNTIME_CLASS(CLogAxis));
    std::unique_ptr<CAxis> y = readAxis(RUNTIME_CLASS(CLogAxis));
    if (x) CopyLogAxis(static_cast<const CLogAxis&>(*x), *m_pXAxis);
    if (y) CopyLogAxis(static_cast<const CLogAxis&>(*y), *m_pYAxis);
    if (x) {
      m_nAxisColor = version <= 5 ? remapped(x->m_nAxisColor) : x->m_nAxisColor;
      m_nTextColor = version <= 5 ? remapped(x->m_nTextColor) : x->m_nTextColor;
    }
  }
  // These indexes were copied straight from the axis objects, so a value outside the colour range
  // is stopped here, before drawing can use it.
  for (int* c : {&m_nAxisColor, &m_nTextColor})
    if (*c < 0 || *c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // The archive holds background, graph background and curve colour in this order. Only schema 12
  // has the middle one; older documents use the frame's background for the graph.
  if (schema <= 12) {
    m_BkColor = ReadColourIndex(ar, version);
    ApplyAxisStyle();
    m_GraphBkColor = schema == 12 ? ReadColourIndex(ar, version) : m_BkColor;
    m_CurveColor = ReadColourIndex(ar, version);
  }
  // Schemas 10 to 13 carry the method without a level. A method outside the range falls back to
  // boxes, and a level outside it to automatic below, rather than rejecting the document.
  if (schema >= 10) {
    LONG method = 0;
    ar >> method;
    m_nMethod = method >= METHOD_BOXES && method <= METHOD_RELATIVE ? static_cast<int>(method) : METHOD_BOXES;
  }
  if (schema >= 14) {
    LONG level = 0;
    ar >> level;
    m_nIterations = level >= -1 && level < kLevelCount ? static_cast<int>(level) : -1;
  }
  if (schema >= 2) study_archive::SerializeReserved(ar);
  ApplyAxisStyle();
}
