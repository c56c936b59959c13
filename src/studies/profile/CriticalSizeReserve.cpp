/*
 * Evaluates one amplitude parameter over and over on ever shorter or ever sparser copies of the
 * bound profile, and plots the results against the iteration number. ComputeCurve does the work:
 * it fills m_pCurve and the extremes m_dSmallest and m_dLargest, sets the vertical display
 * preferences and then the axes. Drawing and export only read that result, so a change of mode,
 * step or parameter has to go through Recompute to become visible. The curve is not archived; only
 * the settings it is computed from are.
 */
#include "CriticalSizeReserve.h"

#include <algorithm>
#include <cmath>

#include "AmplitudeKernels.h"
#include "Axis.h"
#include "CmdUI.h"
#include "CriticalStepSelectionDlg.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "Exporters.h"
#include "FileDialog.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "Resample.h"
#include "SelectCriticalSizeParameters.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyCommandHelpers.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Utilities.h"
#include "Zoom.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CCriticalSizeReserve, CProfileReserve, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr UINT kCriticalLatestSchema = 1;
// The graph inside the frame.
constexpr int kGraphLeft = 60, kGraphTop = 30, kGraphRight = 30, kGraphBottom = 30;

// Profiles under this many points give fewer spacing iterations (one per 16 points).
constexpr int kFullSpacingPoints = 480;

}  // namespace

CReserve* NewCriticalSizeReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CCriticalSizeReserve(pView, rect, nBankPosition);
}

CCriticalSizeReserve::CCriticalSizeReserve() { InitCriticalDefaults(); }

CCriticalSizeReserve::CCriticalSizeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitCriticalDefaults();
}

// The settings are copied but not the curve: the copy starts with a null m_pCurve and draws
// nothing until ComputeCurve has run on it.
CCriticalSizeReserve::CCriticalSizeReserve(const CCriticalSizeReserve& o) : CStudyFrameOf(o) {
  InitCriticalDefaults();
  m_bCriticalSize = o.m_bCriticalSize;
  m_nParameter = o.m_nParameter;
  m_dStep = o.m_dStep;
  m_dReserved = o.m_dReserved;
}

CCriticalSizeReserve::~CCriticalSizeReserve() = default;

void CCriticalSizeReserve::InitCriticalDefaults() {
  SetStudyFrameKind(*this, IDR_CRITICAL_SIZE_TOOLBAR, IDS_CRITICAL_SIZE_SECTION, 0);
  SetStudyMargins(*this, kGraphLeft, kGraphTop, kGraphRight, kGraphBottom);
  m_bCriticalSize = TRUE;
  m_nParameter = PARAMETER_PA;
  m_dStep = 400.0;
  m_dReserved = 1.0;
  m_pCurve.reset();
}

// Null without a document, when the node holds something other than a CKXMatrix16, or when the
// matrix is not of the profile type.
const CKXMatrix16* CCriticalSizeReserve::BoundProfile() const {
  const auto* m = m_pDocument ? dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) : nullptr;
  return m && m->GetStudiableType() == STUDIABLE_PROFILE ? m : nullptr;
}

// Hands out the computed curve, not the profile it came from. The frame keeps ownership, and the
// next ComputeCurve destroys the object, so the pointer must not be held across a recomputation.
CKXMatrix16* CCriticalSizeReserve::GetMatrix() const { return m_pCurve.get(); }

// Fails when no profile is bound, since ComputeCurve does. A profile too short for a single point
// still succeeds, without a curve.
BOOL CCriticalSizeReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  return ComputeCurve();
}

// ---- computation ----

double CCriticalSizeReserve::ComputeParameter(const CKXMatrix16* p) const {
  if (!p || p->GetNx() < 2) return NO_VALUE;
  const int n = p->GetNx();
  // Each part of the primary profile about its own mean line, as the parameter table reads P.
  const std::unique_ptr<CKXMatrix16> levelled = ProfileAboutMeanLine(p);
  // From here on p points into the matrix owned by levelled, which therefore has to live until the
  // function returns.
  p = levelled.get();
  // Starting from NO_VALUE makes a result that the kernels leave unwritten read as "no value"
  // instead of as an arbitrary number.
  double v[6] = {NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE};
  if (m_nParameter == PARAMETER_PA) {
    ComputeRaRtRpRvRz(p, n, 1, v[0], v[1], v[2], v[3], v[4], v[5]);
    return v[0];
  }
  ComputeRqRskRku(p, n, 1, v[0], v[1], v[2]);
  if (m_nParameter == PARAMETER_PSK) return v[1];
  if (m_nParameter == PARAMETER_PKU) return v[2];
  // Pq is the remaining case: the kernel returns the root mean square first, then skewness and
  // kurtosis.
  return v[0];
}

BOOL CCriticalSizeReserve::ComputeCurve() {
  m_pCurve.reset();
  const CKXMatrix16* profile = BoundProfile();
  if (!profile) return FALSE;
  const int nx = profile->GetNx();
  // Micrometres, because m_dStep is in micrometres and both are divided by one another below.
  const double length = profile->GetXLengthMm() * 1000.0;  // µm
  std::vector<double> values;
  if (m_bCriticalSize) {
    // At most three quarters of the length is cut away. As the count is rounded to the nearest
    // whole number and the first window is uncut, the last window still keeps more than a quarter
    // of the profile.
    const double lmax = 0.75 * length;
    // a step that is no finite positive length counts as one giving too many iterations
    const bool usable = std::isfinite(m_dStep) && m_dStep > 0;
    // Reads m_dStep at each call, so it can be called again after the step is replaced. The ratio
    // is capped before rounding because a tiny step would give a number too large for a LONG.
    auto count = [&] {
      const double r = lmax / m_dStep;
      return r > 1e6 ? LONG{1000000} : RoundToLong(r);
    };
    // An unusable step is given a count just over the maximum, so that the next test replaces it.
    LONG n = usable ? count() : kMaxSizeIterations + 1;
    if (n > kMaxSizeIterations) {
      // 0.00375 is 0.75 / 200, the step that would give exactly the maximum count; adding 1 keeps
      // the count from exceeding it. For 40000 µm and a step of 100 µm the count is 300, so the
      // step becomes 151 and the count 199. The new step stays in m_dStep, where the caption, the
      // step dialog and the archive find it.
      m_dStep = static_cast<double>(RoundToLong(length * 0.00375 + 1));
      n = count();
    }
    if (n < kMinSizeIterations) {
      // The same for too few points, with 0.075 = 0.75 / 10. For 4000 µm and the default step of
      // 400 µm the ratio is only 7.5, so the step becomes 301 and the count 10.
      m_dStep = static_cast<double>(RoundToLong(length * 0.075 + 1));
      n = count();
    }
    for (LONG i = 0; i < n; ++i) {
      // The third entry is the fraction of the length kept, measured from the start of the
      // profile. It is 1 for i = 0, so the first point belongs to the whole profile. Each window
      // is cut from the original profile, not from the previous part.
      const double window[4] = {0.0, 0.0, (length - i * m_dStep) / length, 0.0};
      std::unique_ptr<CKXMatrix16> part = ZoomMatrix16(window, profile, FALSE, CurrentComputationContext());
      // A failed cut still adds an entry, so that a point's position remains its iteration number.
      values.push_back(part ? ComputeParameter(part.get()) : NO_VALUE);
    }
  } else {
    // 160 points give 10 iterations and fewer than 16 give none. At 480 points the quotient
    // reaches 30, the fixed count used from there on. Either way the sparsest profile keeps at
    // least 16 points.
    const int n = nx < kFullSpacingPoints ? nx / 16 : kSpacingIterations;
    for (int i = 0; i < n; ++i) {
      // The length stays the same while the points thin out: 1000 points become 1000, 500, 333,
      // 250 and so on.
      const int points = nx / (i + 1);
      std::unique_ptr<CKXMatrix16> resampled;
      // fewer than 2 points hold no parameter
      if (points < 2 || !ResampleMatrix16(profile, resampled, points, 1, 0, FALSE, FALSE, FALSE,
                                          ShowUserMessage, CurrentComputationContext()) || !resampled) {
        values.push_back(NO_VALUE);
        continue;
      }
      values.push_back(ComputeParameter(resampled.get()));
    }
  }
  m_bAxesUpToDate = FALSE;
  // a curve needs a point
  if (values.empty()) return TRUE;
  const int n = static_cast<int>(values.size());
  auto curve = std::make_unique<CKXMatrix16>(n, 1);
  // Starting values outside the expected range, so that the first result replaces both.
  m_dSmallest = 1000000.0;
  m_dLargest = -1000000.0;
  for (int i = 0; i < n; ++i) {
    // Heights are stored as whole hundredths, which the Z step of 0.01 set below turns back into
    // values: 1.237 is stored as 124 and reads as 1.24. The two extremes keep the unrounded
    // values.
    curve->At(i, 0) = RoundToLong(values[i] * 100.0);
    m_dSmallest = std::min(m_dSmallest, values[i]);
    m_dLargest = std::max(m_dLargest, values[i]);
  }
  const CString zUnit = profile->GetLengthUnit(AXIS_Z);
  curve->SetStep(AXIS_Z, 0.01);
  curve->SetStepUnit(AXIS_Z, zUnit);
  curve->SetLengthUnit(AXIS_Z, zUnit);
  curve->SetUnitRatio(AXIS_Z, 1.0);
  curve->SetStep(AXIS_X, 1.0);
  curve->SetStepUnit(AXIS_X, CString());
  curve->SetLengthUnit(AXIS_X, CString());
  curve->SetUnitRatio(AXIS_X, 1.0);
  // Has to follow the writing of the points: DoDrawings compares the curve's Z minimum and maximum
  // to recognise a flat curve.
  curve->RecomputeZRange();
  m_pCurve = std::move(curve);
  // The preferences are initialised from the curve first and adjusted afterwards; in the other
  // order the initialisation could undo the adjustments. m_pZDisplay must already exist here.
  InitZAxisDisplayPrefs(m_pCurve.get(), *m_pZDisplay);
  m_pZDisplay->m_nDisplayType = 0;
  m_pZDisplay->m_nRangeMode = 2;
  if (!(m_pZDisplay->GetRange() > 0)) {
    // a flat curve (one value at every iteration) gets a height of its own, the curve across its middle
    const double pad = std::max(std::fabs(m_dSmallest) * 0.1, 0.01);
    m_pZDisplay->m_nDisplayType = 2;
    m_pZDisplay->m_nRangeMode = 1;
    m_pZDisplay->m_dUserMin = m_dSmallest - pad;
    m_pZDisplay->m_dUserMax = m_dSmallest + pad;
  }
  UpdateAxes();
  return TRUE;
}

// Returns early, leaving m_bAxesUpToDate FALSE, while the curve or an axis is missing; DoDrawings
// then tries again. The base class runs first because the limits and units set below must replace
// its own.
void CCriticalSizeReserve::UpdateAxes() {
  if (!m_pCurve || !m_pXAxis || !m_pXFrameAxis || !m_pZAxis || !m_pZFrameAxis) return;
  CProfileReserve::UpdateAxes();
  for (CAxis* a : {m_pZAxis.get(), m_pZFrameAxis.get()}) {
    a->m_nOrientation = 0;
    // With display type 0 the axis starts at the smallest parameter value and spans the display
    // range. Other types, such as the one chosen for a flat curve, bring their own limits.
    const bool heights = m_pZDisplay->m_nDisplayType == 0;
    a->m_dMin = heights ? m_dSmallest : m_pZDisplay->GetMin();
    a->m_dMax = heights ? m_dSmallest + m_pZDisplay->GetRange() : m_pZDisplay->GetMax();
    a->m_strUnit = m_pZDisplay->m_strUnit;
  }
  for (CAxis* a : {m_pXAxis.get(), m_pXFrameAxis.get()}) {
    // The horizontal axis counts iterations from 1 and has no unit, so the point stored at index 0
    // stands at 1.
    a->m_dMin = 1;
    a->m_dMax = m_pCurve->GetNx();
    a->m_strUnit.Empty();
  }
  m_bAxesUpToDate = TRUE;
}

// The result of ComputeCurve is not needed: when it fails the old curve is already gone, and the
// repaint leaves the frame without one.
void CCriticalSizeReserve::Recompute() {
  ComputeCurve();
  InvalidateInViews();
}

// ---- export ----

CString CCriticalSizeReserve::GetDefaultExportName() const {
  const CKXObject* studiable = GetNodeStudiable();
  const CString root = studiable ? studiable->GetRootName() : CString();
  return root + u" - " + (m_bCriticalSize ? u"CriticalSize.txt" : u"CriticalSpacing.txt");
}

BOOL CCriticalSizeReserve::ExportCurve() {
  if (!GetNodeStudiable() || !m_pCurve) return FALSE;
  CFileDialog dlg(FALSE, nullptr, GetDefaultExportName(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  u"Ascii file|*.txt||", reinterpret_cast<CWnd*>(m_pView));
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString path = dlg.GetPathName();
  if (ExportMatrixToCsv(m_pCurve.get(), path)) return TRUE;
  // a file that was not written is not passed over in silence
  const CString text = LoadStringById(IDS_SAVE_FAILED) + u"\n" + path;
  ShowMaskableMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION, TRUE);
  return FALSE;
}

// ---- drawing ----

CString CCriticalSizeReserve::GetCaption() const {
  // Indexed by m_nParameter, so the order has to follow the PARAMETER_ values.
  static const UINT kParameters[] = {IDS_CRITICAL_PARAMETER_PA, IDS_CRITICAL_PARAMETER_PQ, IDS_CRITICAL_PARAMETER_PSK,
                                     IDS_CRITICAL_PARAMETER_PKU};
  CString text = LoadStringById(m_bCriticalSize ? IDS_CRITICAL_SIZE_TITLE : IDS_CRITICAL_SPACING_TITLE);
  if (m_bCriticalSize) {
    CString step;
    step.Format(LoadStringById(IDS_CRITICAL_STEP_FORMAT), FormatNumberWithPrefs(m_dStep).GetString());
    text += u" / " + step;
  }
  const int k = m_nParameter >= 0 && m_nParameter <= 3 ? m_nParameter : 0;
  text += u" / " + LoadStringById(kParameters[k]);
  return SubstituteMicroSign(text);
}

void CCriticalSizeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC || !m_pCurve) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame(left, top, right, bottom);
  CRect graph(left + kGraphLeft, top + kGraphTop, right - kGraphRight, bottom - kGraphBottom);
  // The margins are added in unscaled coordinates and the finished rectangles scaled afterwards,
  // so the margins grow with the printer's resolution too.
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  }
  if (!m_bAxesUpToDate) UpdateAxes();
  DrawAxes(pDC, frame, graph, TRUE, FALSE);
  {
    // the box closed along the top and down the right side
    CPen pen;
    // The pen must be deselected before the block ends, because a GDI object should not be
    // destroyed while a device context still holds it.
    pen.CreatePen(PS_SOLID, 1, GetStandardColor(m_pXAxis ? m_pXAxis->m_nAxisColor : m_nAxisColor));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(graph.left, graph.top);
    pDC->LineTo(graph.right + 1, graph.top);
    pDC->LineTo(graph.right + 1, graph.bottom);
    pDC->SelectObject(old);
  }
  // This compares the stored hundredths, so values of 0.501 and 0.502, both stored as 50, count as
  // flat.
  if (m_pCurve->GetZMax() == m_pCurve->GetZMin()) {
    // the curve drawing leaves a flat curve out: its line across the middle of its range
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, GetStandardColor(m_CurveColor));
    CPen* old = pDC->SelectObject(&pen);
    const int y = (graph.top + graph.bottom) / 2;
    pDC->MoveTo(graph.left, y);
    pDC->LineTo(graph.right + 1, y);
    pDC->SelectObject(old);
  } else {
    // Saving and restoring the context keeps whatever the curve drawing selects or clips from
    // reaching the caption.
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m_pCurve.get(), m_CurveColor, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(saved);
  }
  DrawStudyCaption(pDC, GetCaption(), m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor, frame, graph, FALSE);
}

// ---- commands ----

BOOL CCriticalSizeReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {41014u, 41006u, static_cast<UINT>(ID_STUDY_SCALE_HEIGHTS), static_cast<UINT>(ID_STUDY_SCALE_DEPTHS),
                  static_cast<UINT>(ID_STUDY_SCALE_CENTERED), static_cast<UINT>(ID_STUDY_FIXED_SCALE), 41077u,
                  static_cast<UINT>(ID_STUDY_PARAMETER_LIST)})
    DeleteMenuCommand(menu, id);
  // The colour entries are removed and put back so that they stand together in the order given
  // below.
  for (UINT id : {static_cast<UINT>(ID_STUDY_GRAPH_BK_COLOR), static_cast<UINT>(ID_STUDY_AXES_COLOR),
                  static_cast<UINT>(ID_STUDY_CURVE_COLOR), static_cast<UINT>(ID_STUDY_TEXT_COLOR)})
    DeleteMenuCommand(menu, id);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.ColourPopup(ID_STUDY_GRAPH_BK_COLOR);
  after.Separator();
  after.ColourPopup(ID_STUDY_AXES_COLOR);
  after.ColourPopup(ID_STUDY_CURVE_COLOR);
  after.ColourPopup(ID_STUDY_TEXT_COLOR);
  InsertMenuItems(after, {0, ID_CRITICAL_SIZE_MODE, ID_CRITICAL_SPACING_MODE, 0, ID_CRITICAL_STEP, 0,
                          ID_CRITICAL_EXPORT, 0, ID_CRITICAL_PARAMETER});
  // Runs last, since both the deletions and the insertions can leave separators side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CCriticalSizeReserve::OnCommand(UINT nID) {
  if (!study_commands::HasMainWindow()) return FALSE;
  CWaitCursor wait;
  switch (nID) {
    case ID_CRITICAL_PARAMETER: {
      CSelectCriticalSizeParameters dlg(reinterpret_cast<CWnd*>(m_pView));
      dlg.m_nParameter = m_nParameter;
      // The range test matters beyond this dialog: Serialize refuses a document whose parameter
      // lies outside 0 to 3.
      if (dlg.DoModal() != IDOK || dlg.m_nParameter < 0 || dlg.m_nParameter > 3) return FALSE;
      m_nParameter = dlg.m_nParameter;
      Recompute();
      return TRUE;
    }
    case ID_CRITICAL_SIZE_MODE:
    case ID_CRITICAL_SPACING_MODE: {
      const BOOL size = nID == ID_CRITICAL_SIZE_MODE;
      // Choosing the mode already shown neither recomputes nor reports a change.
      if (size == m_bCriticalSize) return FALSE;
      m_bCriticalSize = size;
      Recompute();
      return TRUE;
    }
    case ID_CRITICAL_STEP: {
      if (!m_bCriticalSize) return FALSE;
      CCriticalStepSelectionDlg dlg(reinterpret_cast<CWnd*>(m_pView));
      dlg.m_dStep = m_dStep;
      dlg.m_nMode = m_bCriticalSize;
      if (dlg.DoModal() != IDOK) return FALSE;
      // Taken as entered; ComputeCurve replaces it if it gives too many or too few iterations.
      m_dStep = dlg.m_dStep;
      Recompute();
      return TRUE;
    }
    case ID_CRITICAL_EXPORT:
      ExportCurve();
      // the document is not changed
      return FALSE;
    default: break;
  }
  const BOOL done = CProfileReserve::OnCommand(nID);
  if (IsColourPick(nID) && m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return done;
}

void CCriticalSizeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_CRITICAL_PARAMETER:
    case ID_CRITICAL_EXPORT: pCmdUI->Enable(TRUE); return;
    case ID_CRITICAL_SIZE_MODE: pCmdUI->SetRadio(m_bCriticalSize); return;
    case ID_CRITICAL_SPACING_MODE: pCmdUI->SetRadio(!m_bCriticalSize); return;
    case ID_CRITICAL_STEP: pCmdUI->Enable(m_bCriticalSize); return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- archive ----

void CCriticalSizeReserve::Serialize(CArchive& ar) {
  study_archive::SerializeBase<CProfileReserve>(ar, *this, kCriticalLatestSchema, kCriticalLatestSchema,
                                                study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    // The reader depends on this order, with the reserved value before the step, and on the 64
    // bytes that follow.
    ar << static_cast<LONG>(m_bCriticalSize) << static_cast<LONG>(m_nParameter) << m_dReserved << m_dStep;
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // Reduced to TRUE or FALSE because OnCommand compares the mode for equality with a BOOL.
  m_bCriticalSize = study_commands::ReadLong(ar) != 0;
  m_nParameter = study_commands::ReadLong(ar);
  if (m_nParameter < 0 || m_nParameter > 3) study_commands::Fail(ar, CArchiveException::badIndex);
  ar >> m_dReserved >> m_dStep;
  // any step is kept as stored: the computation replaces one it cannot use
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}
