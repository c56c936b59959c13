/*
 * Measures how far a profile dips below, and for two methods rises above, a reference line set
 * between two cursors, and fills those areas in the graph. ComputeMeasures turns the cursor
 * fractions into a sample range, applies the chosen method and leaves the stretch, the mean level,
 * the peaks flag and the converted values in members. DrawHoleAreas rebuilds the line from those
 * members, so they must be current before a drawing. A change of method recomputes before the
 * views are invalidated. Cursor dragging and the drawing of axes and cursors come from
 * CMeasurement2DReserve, whose mouse handler calls the ComputeMeasures override here.
 */
#include "HoleSurface2DReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DisplayedValues.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "SelectParamStyleDlg.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyCommandHelpers.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CHoleSurface2DReserve, CMeasurement2DReserve, VERSIONABLE_SCHEMA | 10)

namespace {

// A pick of this index leaves the hole or peak colour as it was; OnCommand tests for it before
// storing.
constexpr int kNoColourPick = 7;

struct THoleSurfaceValue {
  UINT nNameId;
  const WCHAR* pszKey;
};

// The order must match the VALUE_ enum and the value and unit arrays in UpdateResultsTable, which
// share one index. The keys name the visibility entries in the settings, so renaming one loses
// what was saved under it.
const THoleSurfaceValue kSurfaceValues[CHoleSurface2DReserve::VALUE_COUNT] = {
    {IDS_HOLE_MAX_DEPTH, u"MaxDepth"},
    {IDS_HOLE_AREA, u"HoleSurface"},
    {IDS_HOLE_MAX_HEIGHT, u"MaxHeight"},
    {IDS_HOLE_OUTSIDE_AREA, u"OutsideHoleSurface"}};

// Shown in place of a number and its unit when a value is NO_VALUE.
const CString kSurfaceNoValueText(u"*****");

// Turns a sample index into a position from 0 to 1, the last sample being 1: index 50 of 101
// samples gives 0.5. A profile of one sample gives 0, which avoids a division by zero.
double Fraction(long long i, int nx) { return nx > 1 ? std::clamp(static_cast<double>(i) / (nx - 1), 0.0, 1.0) : 0.0; }

}  // namespace

CReserve* NewHoleSurface2DReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CHoleSurface2DReserve(pView, rect, nBankPosition);
}

CHoleSurface2DReserve::CHoleSurface2DReserve() { InitDefaults(); }

CHoleSurface2DReserve::CHoleSurface2DReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// The defaults go in first because InitDefaults would otherwise overwrite the copied colours,
// flags and method.
CHoleSurface2DReserve::CHoleSurface2DReserve(const CHoleSurface2DReserve& o) : CStudyFrameOf(o) {
  InitDefaults();
  THoleSurface2DOptions::operator=(o);
  m_nMethod = o.m_nMethod;
}

CHoleSurface2DReserve::~CHoleSurface2DReserve() = default;

// Runs in the constructor body, after the base constructors, so the toolbar, section and frame
// flags set here replace those of CMeasurement2DReserve.
void CHoleSurface2DReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_HOLE_SURFACE_TOOLBAR, IDS_HOLESURFACE2D_SECTION, FRAME_ACTIVATABLE);
  m_bWithPeaks = m_bShowMaxHeight = m_bShowOutsideArea = TRUE;
  m_bDragging = 0;
  m_nGrabbedCursor = 0;
  m_nMeanLevel = 0;
  m_HoleColor = 32;
  m_PeakColor = 17;
  m_nMethod = METHOD_MEAN_LINE;
  m_nReserved1 = IDS_HOLE_DESCRIPTION;
  m_nReserved2 = IDS_HOLE_DESCRIPTION_DETAIL;
  // A list that already has descriptors is kept, with the visibility they carry.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kSurfaceValues);
  ResetResultsList(*this);
}

// An index out of range or a null descriptor counts as hidden, so callers need no test of their
// own.
BOOL CHoleSurface2DReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

int CHoleSurface2DReserve::GetMinHeight() const { return m_pListText ? m_pListText->GetHeight() + 90 : 130; }

BOOL CHoleSurface2DReserve::InitReserve() {
  // Calls CMetrologyReserve directly, passing over the InitReserve of CMeasurement2DReserve; the
  // measures are computed below, once the Z display is set up.
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // Makes the next drawing rebuild the axes.
  m_bAxesUpToDate = FALSE;
  if (const CKXObject* s = GetNodeStudiable()) InitZAxisDisplayPrefs(s, *m_pZDisplay);
  m_bShowParameters = TRUE;
  ComputeMeasures();
  return TRUE;
}

// ---- measures ----

BOOL CHoleSurface2DReserve::ComputeMeasures() {
  // Without a profile the earlier measures and table stay as they are.
  const CKXMatrix16* m = Profile();
  if (!m) return FALSE;
  const int nx = m->GetNx();
  const CMask* mask = m->GetMask();
  // Samples are widened to 64 bits so that the sums and the products of the sloping line have
  // room.
  auto z = [&](int x) { return static_cast<long long>(m->At(x, 0)); };
  auto missing = [&](int x) { return mask && mask->Cell(x, 0) == MASK_NOT_MEASURED; };
  // Cursors read from an archive are clamped but not ordered, so the indices are swapped here if
  // needed.
  int i1 = m->XIndexFromFraction(m_dCursor1), i2 = m->XIndexFromFraction(m_dCursor2);
  if (i1 > i2) std::swap(i1, i2);
  // Both ends move inwards to measured samples. If the whole stretch is missing they meet on a
  // missing sample, which the test after the unit conversion turns into NO_VALUE.
  if (mask) {
    while (missing(i1) && i1 < i2) ++i1;
    while (i1 != i2 && missing(i2) && i2 > i1) --i2;
  }
  // The lowest measured sample splits the stretch into a left and a right bank. The strict
  // comparison keeps the leftmost of equal minima.
  long long zmin = z(i1);
  int xmin = i1;
  for (int x = i1; x <= i2; ++x)
    if (!missing(x) && z(x) < zmin) zmin = z(x), xmin = x;
  // The bank tops are the highest samples on either side of the minimum. With ties, the left one
  // nearest the minimum and the right one farthest from it win: 5, 9, 9, 2, 8, 8 gives tops at
  // indices 2 and 5.
  long long leftTop = zmin, rightTop = zmin;
  int leftX = xmin, rightX = xmin;
  for (int x = i1; x <= xmin; ++x)
    if (!missing(x) && z(x) >= leftTop) leftTop = z(x), leftX = x;
  for (int x = xmin; x <= i2; ++x)
    if (!missing(x) && z(x) >= rightTop) rightTop = z(x), rightX = x;
  long long hole = 0, peak = 0, maxDepth = 0, maxHeight = 0;
  m_nMeanLevel = 0;
  switch (m_nMethod) {
    // The level is the whole-number mean of the measured samples outside the cursors, or 0 when
    // there are none. Outside samples 10 and 12 give 11; inside, 4, 9 and 15 then add 7 + 2 = 9 to
    // the hole and 4 to the peak.
    case METHOD_MEAN_LINE: {
      m_dHoleStart = Fraction(i1, nx);
      m_dHoleEnd = Fraction(i2, nx);
      long long sum = 0, count = 0;
      for (int x = 0; x < nx; ++x)
        if ((x < i1 || x > i2) && !missing(x)) sum += z(x), ++count;
      const long long mean = count > 0 ? sum / count : 0;
      m_nMeanLevel = static_cast<int>(mean);
      // A sample stands for the step to its right, so the one at the right end is left out: n
      // samples span n - 1 steps.
      for (int x = i1; x < i2; ++x) {
        if (missing(x)) continue;
        if (z(x) < mean) hole += mean - z(x);
        else peak += z(x) - mean;
      }
      // Height and depth come from the extremes found above and are held at 0 when the whole
      // stretch lies on one side of the mean.
      maxHeight = std::max(0LL, std::max(leftTop, rightTop) - mean);
      maxDepth = std::max(0LL, mean - zmin);
      m_bWithPeaks = TRUE;
      break;
    }
    // The level is that of the lower bank. The stretch begins at that bank's top and ends where
    // the profile, followed from the minimum up the other side, reaches the same level. Tops of 8
    // and 12 give level 8: the start is the left top, the end the first sample of at least 8 right
    // of the minimum.
    case METHOD_WATER_LINE: {
      const long long w = std::min(leftTop, rightTop);
      int start = leftX, end = rightX;
      if (leftTop < rightTop) {
        end = xmin;
        while (end < nx - 1 && z(end) < w) ++end;
      } else {
        start = xmin;
        while (start > 0 && z(start) < w) --start;
      }
      m_dHoleStart = Fraction(start, nx);
      m_dHoleEnd = Fraction(end, nx);
      for (int x = start; x < end; ++x)
        if (!missing(x) && z(x) < w) hole += w - z(x);
      maxDepth = w - zmin;
      m_bWithPeaks = FALSE;
      break;
    }
    // Both methods use a straight line between two points: the bank tops, or the samples at the
    // cursors. They differ also in that the parts above the line are counted just for the cursors'
    // line.
    case METHOD_PEAKS_LINE:
    case METHOD_BETWEEN_BARS: {
      const bool bars = m_nMethod == METHOD_BETWEEN_BARS;
      const int s = bars ? i1 : leftX, e = bars ? i2 : rightX;
      const long long zs = bars ? z(i1) : leftTop, ze = bars ? z(i2) : rightTop;
      m_dHoleStart = Fraction(s, nx);
      m_dHoleEnd = Fraction(e, nx);
      for (int x = s; x < e; ++x) {
        if (missing(x)) continue;
        // Multiplying before dividing keeps the whole-number line accurate: from 100 at index 10
        // to 200 at index 20, index 15 gives 150. The divisor is not zero, since the loop body
        // needs s < e.
        const long long line = zs + (ze - zs) * (x - s) / (e - s);
        if (z(x) < line) {
          hole += line - z(x);
          maxDepth = std::max(maxDepth, line - z(x));
        } else if (bars) {
          peak += z(x) - line;
          maxHeight = std::max(maxHeight, z(x) - line);
        }
      }
      // Decides how many values the table and the parameter dialog offer, and whether
      // DrawHoleAreas fills the peaks.
      m_bWithPeaks = bars;
      break;
    }
    // Serialize stores the method as read, so a value outside the four can arrive here; it gives
    // an empty stretch and zero measures.
    default: m_dHoleStart = m_dHoleEnd = 0; break;
  }
  // The sums so far are in sample units. Heights take the Z step, areas the Z and X steps: a sum
  // of 9 with steps of 0.001 mm and 0.01 mm is 0.00009 square mm.
  const double xmm = m->GetStepMm(AXIS_X), zmm = m->GetStepMm(AXIS_Z);
  const BOOL metric = IsMetricSystem();
  ChooseLengthUnitForValue(static_cast<double>(maxHeight) * zmm, metric, m_strMaxHeightUnit, m_dMaxHeight);
  ChooseLengthUnitForValue(static_cast<double>(maxDepth) * zmm, metric, m_strMaxDepthUnit, m_dMaxDepth);
  ChooseAreaUnitForValue(static_cast<double>(peak) * zmm * xmm, metric, m_strOutsideAreaUnit, m_dOutsideArea);
  ChooseAreaUnitForValue(static_cast<double>(hole) * zmm * xmm, metric, m_strHoleAreaUnit, m_dHoleArea);
  m_strOutsideAreaUnit += u"2";
  m_strHoleAreaUnit += u"2";
  // Must follow the unit choices above, which write these same four values.
  if (mask && i1 == i2 && missing(i1)) m_dMaxHeight = m_dMaxDepth = m_dOutsideArea = m_dHoleArea = NO_VALUE;
  RefreshResults();
  return TRUE;
}

void CHoleSurface2DReserve::RefreshResults() {
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

// Two values share a row, and a value takes a name cell and a number cell. One visible value gives
// 2 columns and 1 row, three give 4 columns and 2 rows. Without peaks, the first two values of the
// enum are the candidates.
void CHoleSurface2DReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  const int n = m_bWithPeaks ? 4 : 2;
  int b = 0;
  for (int i = 0; i < n; ++i) b += Visible(i) ? 1 : 0;
  nColumns = b == 1 ? 2 : 4;
  nRows = (b + 1) / 2;
}

void CHoleSurface2DReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  CResultManager* results = BeginResultsTable(*this);
  const double values[VALUE_COUNT] = {m_dMaxDepth, m_dHoleArea, m_dMaxHeight, m_dOutsideArea};
  const CString* units[VALUE_COUNT] = {&m_strMaxDepthUnit, &m_strHoleAreaUnit, &m_strMaxHeightUnit,
                                       &m_strOutsideAreaUnit};
  // Counts the values shown, not those passed over, so hidden ones leave no gap: the third shown
  // has k = 2 and goes to column 0, row 1.
  int k = 0;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i) || (i >= VALUE_MAX_HEIGHT && !m_bWithPeaks)) continue;
    const int id = static_cast<int>(kSurfaceValues[i].nNameId);
    const CString name = LoadStringById(kSurfaceValues[i].nNameId) + u" : ";
    const CString text = values[i] == NO_VALUE ? kSurfaceNoValueText : FormatDisplayValue(values[i]) + u" " + *units[i];
    if (m_pListText) {
      m_pListText->SetCell((k % 2) * 2, k / 2, id, SubstituteMicroSign(name), 1, 2);
      m_pListText->SetCell((k % 2) * 2 + 1, k / 2, id, SubstituteMicroSign(text), 1, 2);
    }
    // The result manager gets the number itself, NO_VALUE included, while the list gets formatted
    // text.
    if (results) results->AddResult(m_nReserveId, name, *units[i], values[i], CString());
    ++k;
  }
  // Comes after the loop, once the current results have been added.
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- drawing ----

void CHoleSurface2DReserve::DrawMeasures(CDC* pDC, const CRect& results, const CRect&) {
  // Draws the text list filled by UpdateResultsTable instead of the distance lines of the base
  // class.
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
}

void CHoleSurface2DReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame, graph, results;
  if (!DrawFrameBase(pDC, left, top, right, bottom, frame, graph, results)) return;
  const CKXMatrix16* m = Profile();
  if (!m || m->GetStudiableType() != 1) return;
  // The fills follow the bank item's display version when that is a matrix, otherwise the profile
  // itself. The curve and the mask are taken from the profile in both cases.
  const CKXMatrix16* displayed = m;
  if (CBankItem* item = m_pDocument ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr) {
    int code = 0;
    if (auto* d = dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code))) displayed = d;
  }
  const int saved = pDC->SaveDC();
  if (!m_bAxesUpToDate) UpdateAxes();
  // The fills come first so that the curve, axes and cursors are drawn over them.
  DrawHoleAreas(pDC, displayed, m->GetMask(), graph);
  {
    const int curve = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(curve);
  }
  DrawAxes(pDC, graph, frame);
  DrawCursors(pDC, graph);
  DrawMeasures(pDC, results, frame);
  pDC->RestoreDC(saved);
}

void CHoleSurface2DReserve::DrawHoleAreas(CDC* pDC, const CKXMatrix16* pDisplayed, const CMask* pMask,
                                          const CRect& graph) {
  // The polygon below divides by nx - 1, so at least two points are needed.
  if (!pDisplayed || pDisplayed->GetNx() < 2) return;
  const int saved = pDC->SaveDC();
  const int p = pDC->IsPrinting() ? std::max(1, ScaleYToDeviceDpi(pDC, 1)) : 1;
  const int nx = pDisplayed->GetNx();
  double scale = 0, offset = 0;
  // Gives the linear map from a sample to a y pixel that the curve outline and the reference line
  // share.
  m_pZDisplay->ComputeSampleMapping(pDisplayed, graph.bottom, graph.top, scale, offset);
  auto pixel = [&](double sample) { return SaturatedLong(sample * scale + offset); };
  const int x1 = graph.left + SaturatedRound(graph.Width() * m_dHoleStart);
  const int x2 = graph.left + SaturatedRound(graph.Width() * m_dHoleEnd);
  // The y of sample 0, kept for both ends when the display range is 0.
  int y1 = SaturatedLong(offset), y2 = y1;
  if (m_pZDisplay->GetRange() != 0) {
    if (m_nMethod == METHOD_MEAN_LINE) {
      y1 = y2 = pixel(m_nMeanLevel);
    } else {
      // The line's ends take the heights of the displayed samples at the ends of the stretch.
      y1 = pixel(pDisplayed->At(pDisplayed->XIndexFromFraction(m_dHoleStart), 0));
      y2 = pixel(pDisplayed->At(pDisplayed->XIndexFromFraction(m_dHoleEnd), 0));
      // The water line is level. As y grows downwards, the larger value is the end lower on the
      // page.
      if (m_nMethod == METHOD_WATER_LINE) y1 = y2 = std::max(y1, y2);
    }
  }
  y1 += p;
  y2 += p;
  // Region A: above the curve.
  std::vector<POINT> above;
  for (int i = 0; i < nx; ++i)
    above.push_back({graph.left + SaturatedRound(static_cast<double>(graph.Width()) * i / (nx - 1)),
                     std::clamp<LONG>(pixel(pDisplayed->At(i, 0)), graph.top, graph.bottom)});
  // The two top corners close the outline, making region A the area between the curve and the top
  // of the graph.
  above.push_back({graph.right, graph.top});
  above.push_back({graph.left, graph.top});
  CRgn regionA;
  regionA.CreatePolygonRgn(above.data(), static_cast<int>(above.size()), ALTERNATE);
  // The reference line's y at a pixel column.
  auto lineY = [&](int x) {
    // Interpolates between the two ends of the line; a stretch without width has a single y.
    return x2 == x1 ? y1 : y1 + SaturatedRound(static_cast<double>(y2 - y1) * (x - x1) / (x2 - x1));
  };
  // Regions B (to the bottom) and C (to the top): along the line, away from it over the runs of
  // non-measured columns.
  auto side = [&](CRgn& r, int edge) {
    // The outline starts at the chosen edge, follows the line and returns along that edge. At a
    // run of missing samples it steps to the edge and back, so the run encloses nothing and stays
    // unfilled.
    std::vector<POINT> pts{{x1, edge}, {x1, y1}};
    if (pMask) {
      const int first = SaturatedLong(nx * m_dHoleStart), last = SaturatedLong(nx * m_dHoleEnd);
      for (int i = first; i < last && i < nx;) {
        if (pMask->Cell(i, 0) != MASK_NOT_MEASURED) {
          ++i;
          continue;
        }
        int j = i;
        while (j < nx && pMask->Cell(j, 0) == MASK_NOT_MEASURED) ++j;
        // The run covers columns i to j - 1. With a width of 200 and 100 samples, a run from 40 up
        // to 50 goes from pixel 80 to 100 of the graph.
        const int a = graph.left + static_cast<int>(static_cast<long long>(graph.Width()) * i / nx);
        const int b = graph.left + static_cast<int>(static_cast<long long>(graph.Width()) * j / nx);
        pts.insert(pts.end(), {{a, lineY(a)}, {a, edge}, {b, edge}, {b, lineY(b)}});
        i = j;
      }
    }
    pts.insert(pts.end(), {{x2, y2}, {x2, edge}});
    r.CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), ALTERNATE);
  };
  CRgn hole;
  side(hole, graph.bottom);
  // Below the line and above the curve: what is left is the hole. Filling the whole graph through
  // this clip paints just that shape.
  hole.CombineRgn(&hole, &regionA, RGN_AND);
  pDC->SelectClipRgn(&hole);
  CBrush holeBrush;
  holeBrush.CreateSolidBrush(GetStandardColor(m_HoleColor));
  pDC->FillRect(&graph, &holeBrush);
  if (m_bWithPeaks) {
    CRgn peak;
    side(peak, graph.top);
    // Above the line but not above the curve: what is left is the peaks.
    peak.CombineRgn(&peak, &regionA, RGN_DIFF);
    pDC->SelectClipRgn(&peak);
    CBrush peakBrush;
    peakBrush.CreateSolidBrush(GetStandardColor(m_PeakColor));
    pDC->FillRect(&graph, &peakBrush);
  }
  pDC->SelectClipRgn(nullptr);
  pDC->RestoreDC(saved);
}

// ---- commands ----

BOOL CHoleSurface2DReserve::BuildContextMenu() {
  // Starts from the menu of CProfileReserve, then removes the entries this study does not offer.
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {static_cast<UINT>(ID_STUDY_WITH_AXIS), static_cast<UINT>(ID_STUDY_DIMENSIONS),
                  static_cast<UINT>(ID_STUDY_FILL_COLOR)})
    DeleteMenuCommand(menu, id);
  // In menu order, with 0 for a separator. The rising offset after the text colour entry keeps
  // this order; a colour menu that could not be made takes no offset.
  const UINT after[] = {ID_HOLE_COLOR, ID_PEAK_COLOR, 0, ID_HOLE_MEAN_LINE, ID_HOLE_WATER_LINE, ID_HOLE_PEAKS_LINE,
                        ID_HOLE_BETWEEN_BARS, 0};
  int offset = 0;
  for (UINT id : after) {
    if (id == 0) {
      menu.InsertTextItemAfter(ID_STUDY_TEXT_COLOR, offset++, MF_SEPARATOR, 0);
    } else if (id == ID_HOLE_COLOR || id == ID_PEAK_COLOR) {
      if (CKXColorMenu* c = NewStudyColourMenu(TRUE, id))
        menu.InsertPopupAfter(ID_STUDY_TEXT_COLOR, offset++, c, KXMenuTextFromResource(id));
    } else {
      menu.InsertTextItemAfter(ID_STUDY_TEXT_COLOR, offset++, 0, id);
    }
  }
  menu.AppendTextItem(0, ID_STUDY_PARAMETER_LIST);
  // The removals and insertions can leave separators next to one another.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CHoleSurface2DReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (!study_commands::HasMainWindow()) return FALSE;
  BOOL result = FALSE;
  // A colour pick tells just the colour's index. Which colour it is for comes from the pending
  // command, set when the popup was opened; picks for other commands go to CProfileReserve.
  if (IsColourPick(nID)) {
    if (m_nPendingFillInCommand == ID_HOLE_COLOR || m_nPendingFillInCommand == ID_PEAK_COLOR) {
      int& target = m_nPendingFillInCommand == ID_HOLE_COLOR ? m_HoleColor : m_PeakColor;
      const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      if (k != target && k != kNoColourPick && k < STANDARD_COLOR_COUNT) {
        target = k;
        result = TRUE;
      }
    } else {
      result = CProfileReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  } else if (nID >= ID_HOLE_MEAN_LINE && nID <= ID_HOLE_BETWEEN_BARS) {
    // The four command ids must be consecutive and in the order of the METHOD_ enum, as the
    // difference is used as the method.
    if (static_cast<int>(nID - ID_HOLE_MEAN_LINE) != m_nMethod) {
      m_nMethod = static_cast<int>(nID - ID_HOLE_MEAN_LINE);
      ComputeMeasures();
      InvalidateInViews();
      result = TRUE;
    }
  } else if (nID == ID_HOLE_COLOR || nID == ID_PEAK_COLOR) {
    // Stored before the menu opens, so that the pick that follows finds its target.
    m_nPendingFillInCommand = nID;
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
      FrameTrackMenuUnderToolbarButton(nID, sub);
  } else if (nID == ID_STUDY_PARAMETER_LIST) {
    const int n = m_bWithPeaks ? 4 : 2;
    // The dialog works on copies, so cancelling leaves the descriptors unchanged. Just the values
    // the present method yields are offered.
    TDisplayedValueDescriptorArray values;
    for (int i = 0; i < n && i < m_Descriptors.GetSize(); ++i)
      if (m_Descriptors[i]) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
    CSelectParamStyleDlg dlg(values, reinterpret_cast<CWnd*>(m_pView));
    if (dlg.DoModal() == IDOK) {
      dlg.GetDescriptors(values);
      for (INT_PTR i = 0; i < values.GetSize() && i < m_Descriptors.GetSize(); ++i)
        if (m_Descriptors[i]) *m_Descriptors[i] = *values[i];
      RefreshResults();
      ComputeMeasures();
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      result = TRUE;
    }
    // The copies belong to this function and are freed whether or not the dialog was accepted.
    DeleteObArrayElements(values);
  } else {
    result = CProfileReserve::OnCommand(nID);
  }
  // Without peaks the two flags keep their last state, as the peak values were not offered.
  if (m_bWithPeaks) {
    m_bShowMaxHeight = Visible(VALUE_MAX_HEIGHT);
    m_bShowOutsideArea = Visible(VALUE_OUTSIDE_AREA);
  }
  return result;
}

void CHoleSurface2DReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // The popup's own id tells hole from peak, and the item's index in it is the colour index.
  if (IsColourPick(id) && menu &&
      (menu->m_nMenuId == ID_HOLE_COLOR || menu->m_nMenuId == ID_PEAK_COLOR)) {
    const int current = menu->m_nMenuId == ID_HOLE_COLOR ? m_HoleColor : m_PeakColor;
    pCmdUI->SetCheck(static_cast<int>(pCmdUI->m_nIndex) == current);
    return;
  }
  if (id >= ID_HOLE_MEAN_LINE && id <= ID_HOLE_BETWEEN_BARS) {
    pCmdUI->SetRadio(static_cast<int>(id - ID_HOLE_MEAN_LINE) == m_nMethod);
    return;
  }
  CProfileReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CHoleSurface2DReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without the hole colour are taken as not belonging to this study.
  if (!CMeasurement2DReserve::ExchangeSettings(x) || !x.Has(u"m_HoleColor")) return FALSE;
  x.Int(u"m_HoleColor", m_HoleColor, 32, CSettingsExchange::InRange(0, STANDARD_COLOR_COUNT - 1));
  x.Int(u"m_PeakColor", m_PeakColor, 17, CSettingsExchange::InRange(0, STANDARD_COLOR_COUNT - 1));
  x.Int(u"m_nMethod", m_nMethod, 0);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kSurfaceValues[i].pszKey; }, [](int) { return 1; });
  // When loading, the two flags must follow the visibility just read into the descriptors.
  if (x.IsSaving()) return TRUE;
  m_bShowMaxHeight = Visible(VALUE_MAX_HEIGHT);
  m_bShowOutsideArea = Visible(VALUE_OUTSIDE_AREA);
  return TRUE;
}

// ---- archive ----

void CHoleSurface2DReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMeasurement2DReserve>(ar, *this);
    // The order of these writes is the order of the reads below; a change needs a new schema.
    ar << m_dHoleStart << m_dHoleEnd;
    ar << static_cast<LONG>(m_nMethod) << static_cast<LONG>(m_bWithPeaks);
    ar << static_cast<LONG>(m_bShowMaxHeight) << static_cast<LONG>(m_bShowOutsideArea);
    ar << static_cast<LONG>(m_HoleColor) << static_cast<LONG>(m_PeakColor);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT stored = ar.GetObjectSchema();
  // Format versions below 3 are read as schema 1. A schema of -1 is taken as the current one, 10.
  const UINT schema = version >= 3 ? (stored == static_cast<UINT>(-1) ? 10 : stored) : 1;
  if (schema < 1 || schema > 10) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  // From version 3 on, the base class has a class record of its own ahead of its data.
  if (version >= 3) ar.SerializeClass(RUNTIME_CLASS(CMeasurement2DReserve));
  CMeasurement2DReserve::Serialize(ar);
  double start = 0, end = 0;
  LONG method = 0, peaks = 0, showHeight = 1, showOutside = 1;
  ar >> start >> end >> method >> peaks;
  // Tested before the clamping below, which would let a NaN through.
  if (!std::isfinite(start) || !std::isfinite(end))
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  // Older schemas lack these flags, and both then stay at 1.
  if (schema > 9) ar >> showHeight >> showOutside;
  m_HoleColor = ReadColourIndex(ar, version);
  m_PeakColor = ReadColourIndex(ar, version);
  // Schemas 2 and 3 hold a number and a drawing record no longer used. They are read and dropped
  // to keep the archive position right for what follows.
  if (schema > 1 && schema < 4) {
    LONG skipped = 0;
    ar >> skipped;
    ReadAndDiscardDefineDrawParam(ar);
  }
  if (schema > 2) study_archive::SerializeReserved(ar);
  m_dHoleStart = std::clamp(start, 0.0, 1.0);
  m_dHoleEnd = std::clamp(end, 0.0, 1.0);
  m_nMethod = method;
  m_bWithPeaks = peaks != 0;
  m_bShowMaxHeight = showHeight != 0;
  m_bShowOutsideArea = showOutside != 0;
}
