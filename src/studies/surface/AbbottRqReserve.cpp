/*
 * Replots the bearing-ratio curve against standard deviations of a normal distribution, where
 * Gaussian heights give a straight line, and finds where the plateau line and the valley line
 * cross. InitReserve sets the number of depth classes, runs the parent's initialisation and calls
 * ComputeRq, which converts the curve, resamples it evenly, fits the lines and solves for their
 * crossing. DoDrawings only reads what ComputeRq left, and m_bConstruction tells it whether the
 * lines and the cross go with the curve shown. No result is archived or copied, so a loaded or
 * copied frame needs InitReserve before it shows a curve.
 */
#include "AbbottRqReserve.h"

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
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "RkKernels.h"
#include "ShellState.h"
#include "StudyFrameKind.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CAbbottRqReserve, CAbbottReserve, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr size_t kRqReservedBytes = 64;
// Samples of the height curve per standard deviation, as the regions' windows count them.
constexpr int kSamplesPerDeviation = 100;

struct TPoint {
  double q, h;
};

}  // namespace

CReserve* NewAbbottRqReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CAbbottRqReserve(pView, rect, nBankPosition);
}

CAbbottRqReserve::CAbbottRqReserve() { InitRqDefaults(); }

CAbbottRqReserve::CAbbottRqReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitRqDefaults();
}

// Copies the parent's part only: the curves stay null and m_bConstruction FALSE in the copy until
// ComputeRq runs on it.
CAbbottRqReserve::CAbbottRqReserve(const CAbbottRqReserve& o) : CStudyFrameOf(o) { InitRqDefaults(); }

CAbbottRqReserve::~CAbbottRqReserve() {
  m_pProbabilityHeightCurve.reset();
  m_pProbabilityCurve.reset();
}

void CAbbottRqReserve::InitRqDefaults() {
  SetStudyFrameKind(*this, IDR_RK_STUDY_TOOLBAR, IDS_ABBOTTRK_SECTION, FRAME_OWN_VERTICAL_SCALE);
}

BOOL CAbbottRqReserve::InitReserve() {
  if (!m_pDocument || m_nBankPosition < 0 || !m_pDocument->m_Bank.GetItemAt(m_nBankPosition)) return FALSE;
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!GetNodeStudiable()) return FALSE;
  m_nCurvePoints = 0;
  if (m) {
    // One class per raw height step, capped: a range of 1200 steps gives 1200 classes, one of
    // 90000 gives 65536. A flat surface gives 0, which ComputeRq refuses. The subtraction is done
    // in doubles so that it cannot overflow an integer.
    const double range = static_cast<double>(m->GetZMax()) - m->GetZMin();
    m_nCurvePoints = SaturatedLong(std::min<double>(kMaxClasses, range));
  }
  if (!CAbbottReserve::InitReserve()) return FALSE;
  return ComputeRq();
}

BOOL CAbbottRqReserve::ComputeRq() {
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  if (!item || !dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  int code = 0;
  if (!dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code))) return FALSE;
  const int N = m_nCurvePoints;
  if (N < 1) return FALSE;
  m_pProbabilityCurve = std::make_unique<CKXMatrix16>(N, 1);
  if (m_pAbbottCurve) ConvertAbbottCurveToNormalScale(m_pProbabilityCurve.get(), m_pAbbottCurve.get());
  const CKXMatrix16& prob = *m_pProbabilityCurve;
  const CMask* mask = prob.GetMask();
  if (!mask || !m_pAbbottCurve) return FALSE;

  // One point per class where the rounded material ratio changes, the first class of each run.
  const double classMm = prob.GetStepMm(AXIS_X);
  std::vector<TPoint> points;
  // Starts at 1 because each class is compared with the one before. Ratios are stored in
  // thousandths of a deviation, so 1500 becomes q = 1.5, and heights go down from 0 at class 0.
  for (int i = 1; i < N; ++i)
    if (mask->Cell(i, 0) == MASK_MEASURED && prob.At(i, 0) != prob.At(i - 1, 0))
      points.push_back({prob.At(i, 0) * 0.001, -i * classMm});
  if (points.empty()) return FALSE;

  // l samples lie left of the mean, one falls on it and the rest lie right. With q running from
  // -2.5 to 3.1, l = 250 and n = 250 + 310 + 1 = 561, so sample 250 stands at q = 0 and the axis
  // starts at -2.5.
  const int l = std::abs(SaturatedLong(std::trunc(kSamplesPerDeviation * points.front().q)));
  const int n = l + SaturatedLong(std::trunc(kSamplesPerDeviation * points.back().q)) + 1;
  if (n < 1 || classMm <= 0) return FALSE;
  auto curve = std::make_unique<CKXMatrix16>(n, 1);
  curve->SetLengthUnit(AXIS_X, u"s");
  curve->SetStepUnit(AXIS_X, u"s");
  curve->SetUnitRatio(AXIS_X, 1.0);
  curve->SetStep(AXIS_X, 1.0 / kSamplesPerDeviation);
  curve->SetAxisOffset(AXIS_X, -l * (1.0 / kSamplesPerDeviation));
  curve->SetLengthUnit(AXIS_Z, prob.GetLengthUnit(AXIS_X));
  curve->SetStepUnit(AXIS_Z, prob.GetLengthUnit(AXIS_X));
  curve->SetUnitRatio(AXIS_Z, 1.0);
  curve->SetStep(AXIS_Z, prob.GetStep(AXIS_X) / prob.GetUnitRatio(AXIS_X));
  const size_t last = points.size() - 1;
  // k only moves forward, since t grows with j; the whole resampling is therefore a single pass
  // over the points.
  size_t k = 0;
  for (int j = 0; j < n; ++j) {
    const double t = (j - l) * (1.0 / kSamplesPerDeviation);
    while (k < last && points[k + 1].q < t) ++k;
    // Linear interpolation between the points around t; from the last point on, its height is
    // held. Between (0.10, -0.004) and (0.26, -0.008), t = 0.16 gives -0.0055 mm, stored as -5
    // with classes of 0.001 mm because the division is truncated towards zero.
    double h = points[k].h;
    if (k < last)
      h = points[k].h + (t - points[k].q) / (points[k + 1].q - points[k].q) * (points[k + 1].h - points[k].h);
    curve->At(j, 0) = SaturatedLong(std::trunc(h / classMm));
  }
  curve->RecomputeZRange();
  curve->CompactZRange(CurrentComputationContext());
  // Puts the highest point of the curve at height 0, so every other height is negative; Y in
  // DoDrawings relies on this. It comes after the range is recomputed and compacted because it
  // uses the resulting maximum and step.
  curve->SetAxisOffset(AXIS_Z, -(curve->GetZMax() * curve->GetStep(AXIS_Z) / curve->GetUnitRatio(AXIS_Z)));
  m_pProbabilityHeightCurve = std::move(curve);

  // The fits need a window of one standard deviation and room beyond it; a shorter curve shows
  // without construction, the values found before kept.
  if (n <= 2 * kSamplesPerDeviation) {
    // Clears the flag so that lines fitted to an earlier curve are not drawn over this one.
    m_bConstruction = FALSE;
    UpdateAxes();
    return FALSE;
  }
  FindRqLinearRegions(m_pProbabilityHeightCurve.get(), m_dPlateauStart, m_dPlateauEnd, m_dValleyStart, m_dValleyEnd,
                      m_dPlateauSlope, m_dPlateauIntercept, m_dValleySlope, m_dValleyIntercept);
  m_bConstruction = TRUE;
  // Parallel lines have no crossing, and the division below would be by zero.
  if (m_dValleySlope == m_dPlateauSlope) {
    UpdateAxes();
    return FALSE;
  }
  // Equates the two lines and solves for q. With a plateau of slope -0.001 and intercept -0.002
  // and a valley of slope -0.004 and intercept 0.001, q = -(0.003) / (-0.003) = 1, and the height
  // there is -0.003 on both lines.
  m_dTransitionQuantile = -(m_dValleyIntercept - m_dPlateauIntercept) / (m_dValleySlope - m_dPlateauSlope);
  m_dTransitionHeight = m_dTransitionQuantile * m_dPlateauSlope + m_dPlateauIntercept;
  UpdateAxes();
  return TRUE;
}

// ComputeRq calls this on every exit after it has stored a new height curve, so the axes follow
// the curve even when no construction was made.
void CAbbottRqReserve::UpdateAxes() {
  const CKXMatrix16* c = m_pProbabilityHeightCurve.get();
  if (!c || !m_pRatioAxis || !m_pHeightAxis) return;
  // The display preferences are set from the curve first, because CopyToAxis below hands them to
  // the height axis.
  InitZAxisDisplayPrefs(c, *m_pZDisplay);
  m_pRatioAxis->m_strUnit = u"s";
  m_pRatioAxis->m_dMin = c->GetAxisOffset(AXIS_X);
  m_pRatioAxis->m_dMax = c->GetAxisOffset(AXIS_X) + c->GetXExtent();
  m_pRatioAxis->m_nPosition = m_pRatioAxis->m_nLabelSide = 2;
  m_pRatioAxis->m_nOrientation = 1;
  m_pRatioAxis->m_bArrow = m_pRatioAxis->m_bExtension = FALSE;
  m_pHeightAxis->m_strUnit = c->GetLengthUnit(AXIS_Z);
  m_pZDisplay->CopyToAxis(m_pHeightAxis.get());
  m_pHeightAxis->m_nPosition = m_pHeightAxis->m_nLabelSide = 3;
  m_pHeightAxis->m_nOrientation = 2;
  m_pHeightAxis->m_bArrow = m_pHeightAxis->m_bExtension = FALSE;
  m_pHeightAxis->m_bGrid = FALSE;
  m_pHeightAxis->m_bFixedCount = FALSE;
}

// Calls the drawing of CMetrologyReserve directly, passing over that of CAbbottReserve, and then
// draws its own axes and curve. Without a height curve the axes still appear.
void CAbbottRqReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  if (!m_pRatioAxis || !m_pHeightAxis) return;
  m_pRatioAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  m_pHeightAxis->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  const CKXMatrix16* c = m_pProbabilityHeightCurve.get();
  if (!c) return;
  {
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(c, m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(saved);
  }
  if (!m_bConstruction) return;
  const int saved = pDC->SaveDC();
  // Fitted lines and the cross can run past the graph; the clip cuts them at its edge and lasts
  // until RestoreDC.
  pDC->IntersectClipRect(&graph);
  const int L = graph.left, T = graph.top, R = graph.right, B = graph.bottom, W = R - L, H = B - T;
  // The X axis has a unit ratio of 1, so these "mm" values are in fact standard deviations, the
  // unit of the fitted slopes.
  const double x0 = c->GetAxisOffsetMm(AXIS_X), x1 = x0 + c->GetXLengthMm();
  const double D = (static_cast<double>(c->GetZMax()) - c->GetZMin()) * c->GetStepMm(AXIS_Z);
  // Height 0 is the top edge and -D the bottom one: with D = 0.01 and H = 400, y = -0.0025 falls
  // 100 pixels below T. A curve without height range puts everything at T instead of dividing by
  // zero.
  auto Y = [&](double y) { return D > 0 ? T + SaturatedLong(std::trunc(-y / D * H)) : T; };
  // Region limits are fractions of the curve's width: 0.25 on a graph 400 pixels wide is drawn at
  // L + 100.
  for (double f : {m_dPlateauStart, m_dPlateauEnd, m_dValleyStart, m_dValleyEnd}) {
    const int x = L + SaturatedLong(std::trunc(W * f));
    pDC->MoveTo(x, T);
    pDC->LineTo(x, B);
  }
  pDC->MoveTo(L, Y(m_dPlateauSlope * x0 + m_dPlateauIntercept));
  pDC->LineTo(R, Y(m_dPlateauSlope * x1 + m_dPlateauIntercept));
  pDC->MoveTo(L, Y(m_dValleySlope * x0 + m_dValleyIntercept));
  pDC->LineTo(R, Y(m_dValleySlope * x1 + m_dValleyIntercept));
  if (x1 > x0) {
    // Device pixels, printing included.
    const double xc = L + std::trunc((m_dTransitionQuantile - x0) / (x1 - x0) * W);
    // Nearly parallel lines can cross extremely far away; such a position is dropped before it is
    // converted to an integer pixel.
    if (std::isfinite(xc) && std::fabs(xc) < 1e8) {
      const int cx = SaturatedLong(xc), cy = Y(m_dTransitionHeight);
      pDC->MoveTo(cx - 10, cy);
      pDC->LineTo(cx + 10, cy);
      pDC->MoveTo(cx, cy - 10);
      pDC->LineTo(cx, cy + 10);
    }
  }
  pDC->RestoreDC(saved);
}

// ---- commands ----

BOOL CAbbottRqReserve::BuildContextMenu() {
  if (!CAbbottReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {ID_STUDY_HISTOGRAM_COLOR, ID_ABBOTT_FILL_COLOR, ID_ABBOTT_BARS_ONLY, ID_ABBOTT_CURVE_AND_BARS,
                  ID_ABBOTT_CURVE_ONLY, ID_ABBOTT_BARS_SETTINGS, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                  ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  // The deletions above can leave two separators next to each other.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CAbbottRqReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame() || !dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  return CAbbottReserve::OnCommand(nID);
}

void CAbbottRqReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && (pCmdUI->m_nID == ID_RK_AREAS_COLOR || pCmdUI->m_nID == ID_STUDY_FILTER_SETTINGS)) {
    pCmdUI->Enable(FALSE);
    return;
  }
  CAbbottReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- archive ----

void CAbbottRqReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CAbbottReserve>(ar, *this);
    model_archive::WriteZeros(ar, kRqReservedBytes);
    return;
  }
  if (ArchiveFormatVersion(ar) >= 2) {
    // no field depends on the schema
    GetPrefsReadSchema(ar, 1);
    // Reads the parent's class record, which stands in the archive before the parent's own data.
    ar.SerializeClass(RUNTIME_CLASS(CAbbottReserve));
  }
  CAbbottReserve::Serialize(ar);
  // Must match the count written when storing, or whatever follows this frame would be read from
  // the wrong place.
  model_archive::SkipBytes(ar, kRqReservedBytes, CArchiveException::endOfFile);
}
