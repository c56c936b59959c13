/*
 * Computes and shows the amplitude spectrum of a profile, with a draggable vertical line that
 * reads the wavelength, magnitude and phase of one spectral line. InitReserve makes a power-of-two
 * work copy; InvalidateResults turns it into a cached Fourier transform and then a cropped, zoomed
 * one-sided spectrum; ComputeResults reads the line under the cursor and refreshes the table.
 * Mouse, keyboard and commands change the cursor position, zoom, scale or window, then rerun only
 * the stages concerned. InvalidateResults has to run before ComputeResults, and whatever changes
 * the input of the transform must first set m_bTransformStale.
 */
#include "ProfileSpectrumReserve.h"

#include <algorithm>
#include <cmath>

#include "AngleFormat.h"
#include "ComputationContext.h"
#include "Apodization.h"
#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "ComplexMatrix.h"
#include "DisplayedValues.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "EndEffects.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Resample.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "Spectrum.h"
#include "SpectrumExport.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "Wnd.h"
#include "Zoom.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The schema number 6 is repeated in Serialize, as the limit given to ReadStudyFrameBase and in
// its schema tests. A change of the stored layout has to change them together.
IMPLEMENT_SERIAL(C2DSpectrumReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 6)

namespace {

constexpr double kLineDegreesPerRadian = 57.29577951308232;
constexpr double kLinePi = 3.14159265358979323846;
constexpr UINT kLineValueNames[C2DSpectrumReserve::VALUE_COUNT] = {IDS_SPECTRUM_WAVELENGTH, IDS_SPECTRUM_MAGNITUDE,
                                                              IDS_SPECTRUM_PHASE};

// Converts a single point by passing it as an empty rectangle and taking its top left corner back.
CPoint LineClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

// Used on loading, so that a stored LONG other than 0 or 1 is rejected before it becomes a BOOL.
BOOL IsFlag(LONG v) { return v == 0 || v == 1; }

// The line under a position k / m: truncated, past the rounding of the division that made it.
int LineAt(int m, double dPosition) { return SaturatedLong(m * dPosition + 1e-9); }

}  // namespace

CReserve* New2DSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new C2DSpectrumReserve(pView, rect, nBankPosition);
}

C2DSpectrumReserve::C2DSpectrumReserve() { InitSpectrumDefaults(); }

// The base constructor runs first, so InitSpectrumDefaults overrides what it set for margins,
// layout and kind.
C2DSpectrumReserve::C2DSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitSpectrumDefaults();
}

// The defaults come first because they create the axes and empty the results; the copied values
// then replace them. The transform and the spectrum are not copied: the stale flag stays TRUE, and
// the copy has no spectrum until InitReserve runs on it.
C2DSpectrumReserve::C2DSpectrumReserve(const C2DSpectrumReserve& o) : CStudyFrameOf() {
  InitSpectrumDefaults();
  o.CopyMetrologyTo(*this);
  CopyAxes({&o.m_pBottomAxis, &o.m_pTopAxis, &o.m_pLeftAxis, &o.m_pRightAxis},
           {&m_pBottomAxis, &m_pTopAxis, &m_pLeftAxis, &m_pRightAxis});
  m_nStoredFlag = o.m_nStoredFlag;
  m_bModeLog = o.m_bModeLog;
  m_Zoom = o.m_Zoom;
  m_dCursorPosition = o.m_dCursorPosition;
  m_bUseWindowFunction = o.m_bUseWindowFunction;
  // FALSE keeps the copied zoom and cursor position. Left TRUE, InitReserve would choose a new
  // zoom and move the cursor to the highest line.
  m_bPeak = FALSE;
}

// The pointer's confinement must not outlive the frame if it is destroyed during a drag.
C2DSpectrumReserve::~C2DSpectrumReserve() { ReleaseClip(); }

// Shared by the three constructors. It leaves no computed data behind and marks the transform
// stale, so the first InvalidateResults computes everything.
void C2DSpectrumReserve::InitSpectrumDefaults() {
  SetStudyFrameKind(*this, IDR_2D_SPECTRUM_TOOLBAR, IDS_2D_SPECTRUM_SECTION, FRAME_INTERACTIVE | FRAME_ACTIVATABLE);
  m_bZScale = FALSE;
  m_bGraphLayout = TRUE;
  SetStudyMargins(*this, 60, 30, 30, 30);
  m_CurveColor = 30;
  m_nStoredFlag = 1;
  m_bModeLog = FALSE;
  // A provisional value: while m_bPeak is TRUE, InitReserve replaces it by one that suits the
  // length of the profile.
  m_Zoom = 2;
  m_bPeak = TRUE;
  m_bUseWindowFunction = FALSE;
  m_bTransformStale = TRUE;
  m_dFrequency = m_dPhase = m_dMagnitude = 0;
  m_nCursorIndex = 0;
  m_nDragState = 0;
  m_bLineHit = FALSE;
  m_pTransform.reset();
  m_pSpectrum.reset();
  m_pWindowedMatrix.reset();
  // The axes must exist before ApplyAxisStyle, which passes them on to be styled.
  MakeGraphAxes(m_pBottomAxis, m_pTopAxis, m_pLeftAxis, m_pRightAxis);
  ApplyAxisStyle();
  if (m_Descriptors.GetSize() < VALUE_COUNT) SetValueDescriptors(m_Descriptors, kLineValueNames);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

// Without a spectrum the frame still lays itself out around its profile.
CKXObject* C2DSpectrumReserve::GetStudiable() const {
  return m_pSpectrum ? static_cast<CKXObject*>(m_pSpectrum.get()) : GetNodeStudiable();
}

CString C2DSpectrumReserve::GetTitle() const {
  // A message set by InitReserve takes the place of the title; DoDrawings then stops after the
  // base drawing.
  return m_strMessage.IsEmpty() ? CMetrologyReserve::GetTitle() : m_strMessage;
}

int C2DSpectrumReserve::GetMinHeight() const { return GetResultsBandHeight() + 150; }

void C2DSpectrumReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // One column, because each cell holds a whole sentence of name, value and unit.
  nColumns = 1;
}

CRect C2DSpectrumReserve::GraphArea() const {
  CRect graph;
  GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return graph;
}

int C2DSpectrumReserve::CursorLastIndex() const {
  // The cursor position is a fraction of this index, so n lines give n - 1. Without a spectrum the
  // bottom axis, whose maximum UpdateAxes sets to the same index, stands in for it.
  if (m_pSpectrum) return m_pSpectrum->GetNx() - 1;
  return m_pBottomAxis ? SaturatedLong(m_pBottomAxis->m_dMax) : 0;
}

// ---- computation ----

BOOL C2DSpectrumReserve::InitReserve() {
  // Cleared first, so a message from an earlier profile does not remain when the new one is
  // usable.
  m_strMessage.Empty();
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  if (!item || !item->m_pStudiable) return FALSE;
  int code = 0;
  auto* display = dynamic_cast<CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
  // The filled copy stands for the profile: its spectrum is computed but not shown.
  if (code == 1 || (display && display != item->m_pStudiable)) m_strMessage = LoadStringById(IDS_NMP_STUDY_UNUSABLE);
  if (!display) return FALSE;
  // Both caches belong to the previous profile. If the new one has no usable heights the work
  // matrix stays null, InvalidateResults gives up, ComputeResults fills in "no value" results, and
  // the frame still initialises.
  m_pWorkMatrix.reset();
  m_pTransform.reset();
  m_bTransformStale = TRUE;
  const int nx = display->GetNx();
  const int n2 = NextPowerOfTwo(nx);
  if (!display->HasNoUsableHeights()) {
    // The work matrix is always a separate object: a clone when the length is already a power of
    // two, otherwise a resampling to n2 points. The profile in the bank is left as it is.
    if (nx == n2) {
      m_pWorkMatrix.reset(static_cast<CKXMatrix16*>(display->Clone()));
    } else {
      const int levels = static_cast<int>(std::max<LONG>(0, display->GetZMax() - display->GetZMin()));
      ResampleMatrix16(display, m_pWorkMatrix, n2, 1, levels, FALSE, TRUE, TRUE, ShowUserMessage, CurrentComputationContext(), CProxyBarGraph());
    }
  }
  // Counts the doublings up to n2. With 1024 points levels is 10 and the largest zoom 4; with 4096
  // they are 12 and 6. A new frame starts four below the largest, so at 0 and 2 here, and shorter
  // profiles are held at 0.
  int levels = 0;
  while ((1 << levels) < n2) ++levels;
  m_nMaxZoom = std::max(0, levels - 6);
  // A zoom the profile cannot offer starts over as a new frame's.
  if (m_bPeak || m_Zoom > m_nMaxZoom || m_Zoom < 0) m_Zoom = m_nMaxZoom - 4;
  if (m_Zoom < 0) m_Zoom = 0;
  InvalidateResults();
  ComputeResults();
  return TRUE;
}

// Rebuilds the spectrum from the work matrix, redoing the window and the transform only when they
// are stale or absent. The old spectrum goes first, so after a failure m_pSpectrum is null and
// ComputeResults reports no values. TRUE does not promise a spectrum: cropping or zooming may have
// given none.
BOOL C2DSpectrumReserve::InvalidateResults() {
  CWaitCursor wait;
  m_pSpectrum.reset();
  const auto* node = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!node || !m_pWorkMatrix) return FALSE;
  const int nxp = node->GetNx(), nxw = m_pWorkMatrix->GetNx();
  // Splits the points added by the resampling between the two ends. A profile of 1000 points in a
  // work matrix of 1024 gives 12 and 12; one of 1001 gives 12 and 11, the right side taking what
  // the rounding leaves so that the sum is exact.
  const int left = RoundToLong((nxw - nxp) * 0.5), right = nxw - left - nxp;
  const CProxyBarGraph progress;
  // Changing the zoom or the linear or logarithmic scale leaves the transform valid, so those
  // commands skip this block. Switching the window function does not, since the window is applied
  // to the heights before the transform.
  if (m_bTransformStale || !m_pTransform) {
    m_pWindowedMatrix.reset();
    m_pTransform.reset();
    if (!ApplyApodizationWindow(m_pWorkMatrix.get(), m_pWindowedMatrix, progress,
                                m_bUseWindowFunction ? APODIZATION_HANN : APODIZATION_NONE, CurrentComputationContext())) {
      m_pWindowedMatrix.reset();
      return FALSE;
    }
    m_bTransformStale = FALSE;
    if (!MatrixToPaddedComplex(-1, -1, m_pWindowedMatrix.get(), m_pTransform, progress, 0) ||
        !m_pTransform->Transform(1, progress)) {
      // A transform that failed halfway must not be kept as a cache: it is dropped and marked
      // stale again, so the next call starts over.
      m_pTransform.reset();
      m_bTransformStale = TRUE;
      return FALSE;
    }
  }
  std::unique_ptr<CKXMatrix16> cropped;
  {
    CAutoUnitConversionOff noAuto;
    std::unique_ptr<CKXMatrix16> full;
    if (!BuildAmplitudeSpectrumMatrix16(m_pTransform.get(), full, m_pWorkMatrix.get(), m_bModeLog, CurrentComputationContext()) || !full)
      return FALSE;
    const int ncx = full->GetNx();
    cropped = CropProfile(full.get(), left, right);
    if (cropped) {
      // From the zero frequency (line 0) up to 1 / 2^zoom of the positive half.
      const int n = cropped->GetNx();
      // The zero frequency is the middle line of the full spectrum, and the crop moves it left by
      // the lines removed on that side: with 1024 lines and 12 removed, 512 becomes 500.
      const int zero = ncx / 2 - left;
      // The second fraction runs from the middle, 0.5, towards the right end: zoom 0 gives 1.0,
      // the whole positive half, and zoom 2 gives 0.625, a quarter of it. The clamp bounds the
      // exponent, as m_Zoom is loaded without a range check.
      const double window[4] = {n > 1 ? static_cast<double>(zero) / (n - 1) : 0.0, 0.0,
                                0.5 + 0.5 / std::ldexp(1.0, std::clamp(m_Zoom, 0, 30)), 0.0};
      m_pSpectrum = ZoomMatrix16(window, cropped.get(), FALSE, CurrentComputationContext());
    }
  }
  if (!m_pSpectrum) return TRUE;
  CKXMatrix16& s = *m_pSpectrum;
  const int n = s.GetNx();
  if (!m_bModeLog) {
    // One side of the spectrum carries the whole amplitude of each line but the zero frequency's.
    s.SetStep(AXIS_Z, 2.0 * s.GetStep(AXIS_Z));
    if (n / 2 + 1 < n) s.At(0, 0) = s.At(n / 2 + 1, 0) / 2;
  }
  // Needed after a direct write to a height: the peak search below, the magnitude's reference and
  // the Z axis rely on the range.
  s.RecomputeZRange();
  if (m_bPeak) {
    LONG best = s.GetZMin();
    for (int i = 1; i < n; ++i)
      if (s.At(i, 0) > best) {
        best = s.At(i, 0);
        m_dCursorPosition = static_cast<double>(i) / (n - 1);
      }
    m_bPeak = FALSE;
  }
  // The axes take their length and range from the spectrum, so they follow once it is final.
  UpdateAxes();
  return TRUE;
}

void C2DSpectrumReserve::ComputeResults() {
  if (m_pSpectrum && m_pTransform && m_pWorkMatrix) {
    const CKXMatrix16& s = *m_pSpectrum;
    const int n = s.GetNx();
    // The clamp keeps the index inside the spectrum even where the position is slightly out of 0
    // to 1, as it can be during a drag.
    m_nCursorIndex = std::clamp(LineAt(n - 1, m_dCursorPosition), 0, n - 1);
    const int k = m_nCursorIndex;
    const int ncx = m_pTransform->GetNx();
    m_dFrequency = k / (ncx * m_pWorkMatrix->GetStepMm(AXIS_X));
    // Keeps the read inside the transform, whose width is independent of the displayed spectrum's.
    const int line = std::min(k, ncx - 1);
    const double re = m_pTransform->Re(line, 0), im = m_pTransform->Im(line, 0);
    // Without this test 0 / 0 would give NaN as the phase of an empty line.
    if (re == 0 && im == 0) {
      m_dPhase = 0;
    } else {
      // atan alone covers only the right half-plane, so a negative real part needs half a turn
      // more. For re = -1 and im = 1 it gives -pi/4, and adding pi gives 3pi/4. With re = 0 the
      // quotient is infinite and the result is pi/2 or -pi/2.
      m_dPhase = std::atan(im / re);
      if (re < 0) m_dPhase += im > 0 ? kLinePi : -kLinePi;
    }
    // In logarithmic mode magnitudes are relative to the highest line, which reads 0 dBc, and the
    // others are negative. In linear mode they count up from the lowest level.
    const LONG reference = m_bModeLog ? s.GetZMax() : s.GetZMin();
    m_dMagnitude = static_cast<double>(s.At(k, 0) - reference) * s.GetStepInLengthUnits(AXIS_Z);
  } else {
    // Every value gets the marker that the table shows as asterisks. The index still follows the
    // position on the axis as last set, so the wavelength's label keeps its number.
    m_dFrequency = m_dPhase = m_dMagnitude = kNoValue;
    m_nCursorIndex = SaturatedLong(m_dCursorPosition * (m_pBottomAxis ? m_pBottomAxis->m_dMax : 0));
  }
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

void C2DSpectrumReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  // The frame's earlier results are marked stale here, those published below are renewed, and
  // PurgeStaleResults removes the rest at the end. A value the user has hidden therefore leaves
  // the result manager too.
  CResultManager* results = MarkFrameResultsStale(*this);
  ResetResultsList(*this);
  int row = 0, column = 0;
  auto cell = [&](const CDisplayedValueDescriptor& d, const CString& text) {
    CDisplayedValueDescriptor c(d);
    // The whole sentence goes into the name of a copy, with its unit emptied so that it is not
    // shown twice. The frame's own descriptor keeps its plain name, under which the result is
    // published.
    c.m_strName = SubstituteMicroSign(text);
    c.m_strUnit.Empty();
    AddResultToTable(c, CString(), row, column, TRUE);
    return c.m_strName;
  };
  // A result is named by what it is, never by its value: its column stays the same from one
  // profile to the next, for the statistics and the exports to follow.
  auto publish = [&](const CString& name, const CString& unit, double value) {
    if (results) results->AddResult(m_nReserveId, name, unit, value, CString());
  };
  for (int v = 0; v < VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    if (!d || !d->m_bVisible) continue;
    switch (v) {
      case VALUE_WAVELENGTH: {
        CString text = LoadStringById(IDS_SPECTRUM_WAVELENGTH_NUMBER) + FormatNumberWithPrefs(m_nCursorIndex) + u" :";
        // What the cell shows is what is published: the value in its unit, none on line 0.
        double value = kNoValue;
        CString unit = m->GetStepUnit(AXIS_X);
        if (m_nCursorIndex > 0) {
          CString shown;
          if (SaturatedLong(m_dFrequency) == SaturatedLong(kNoValue)) {
            shown = u"****";
            unit.Empty();
          } else if (GetNumbersPrefs().m_bBestUnitXY) {
            unit = GetUnitFamilyBaseUnit(m->GetStepUnit(AXIS_X));
            value = 1.0 / m_dFrequency;
            if (IsLengthUnit(unit) && !IsMetricSystem()) {
              // The value is converted to inches before the unit is adjusted: 50.8 mm becomes 2
              // in.
              value /= UnitToMillimetreFactor(u"in");
              unit = u"in";
            }
            AdjustValueUnit(value, unit, 1);
            shown = FormatDisplayValue(value);
          } else {
            unit = m->GetLengthUnit(AXIS_X);
            // The inverse of the frequency is in millimetres; dividing by the unit's factor
            // expresses it in the axis's own length unit.
            value = (1.0 / m_dFrequency) / UnitToMillimetreFactor(unit);
            shown = FormatDisplayValue(value);
          }
          text += u" (" + shown + u" " + unit + u" )";
        }
        cell(*d, text);
        publish(d->m_strName, unit, value);
        break;
      }
      case VALUE_MAGNITUDE: {
        CString text = LoadStringById(IDS_SPECTRUM_MAGNITUDE) + u" : " +
                       (m_dMagnitude == kNoValue ? CString(u"****") : FormatDisplayValue(m_dMagnitude));
        text += m_bModeLog ? CString(u" dBc")
                           : u" " + (m_pWorkMatrix ? m_pWorkMatrix->GetLengthUnit(AXIS_Z) : CString());
        cell(*d, text);
        publish(d->m_strName, m_bModeLog ? CString(u"dBc") : m->GetLengthUnit(AXIS_Z), m_dMagnitude);
        break;
      }
      case VALUE_PHASE: {
        const CString rad = LoadStringById(IDS_SPECTRUM_RAD);
        const BOOL none = m_dPhase == kNoValue;
        const CString text = LoadStringById(IDS_SPECTRUM_PHASE) + u" : " +
                             (none ? CString(u"****° (****") + rad + u")"
                                   : FormatAngleWithPrefs(m_dPhase * kLineDegreesPerRadian) + u"° (" +
                                         FormatDisplayValue(m_dPhase) + rad + u")");
        cell(*d, text);
        // The phase is held in radians, and the marker has to be tested before the conversion:
        // multiplied by 57.3 it would no longer be recognised as "no value".
        publish(d->m_strName, u"°", none ? kNoValue : m_dPhase * kLineDegreesPerRadian);
        // In radians too, under a name of its own: one name holds one result.
        publish(d->m_strName + rad, rad, none ? kNoValue : m_dPhase);
        break;
      }
      default: break;
    }
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  // The base class comes last, once the list it works from has been filled.
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- axes ----

void C2DSpectrumReserve::UpdateAxes() {
  // The horizontal axes count spectral lines from 0 to n - 1, not frequencies, which is why they
  // have no unit. Their maximum is also what CursorLastIndex falls back on.
  if (!m_pBottomAxis || !m_pTopAxis || !m_pLeftAxis || !m_pRightAxis) return;
  const double last = m_pSpectrum ? m_pSpectrum->GetNx() - 1 : 0;
  if (m_pSpectrum) {
    // The preferences are initialised from the spectrum before the range mode and display type are
    // set over them; GetRange below depends on all three.
    InitZAxisDisplayPrefs(m_pSpectrum.get(), *m_pZDisplay);
    m_pZDisplay->m_nRangeMode = 2;
    m_pZDisplay->m_nDisplayType = m_bModeLog ? 1 : 0;
  }
  for (CAxis* a : {m_pBottomAxis.get(), m_pTopAxis.get()}) {
    a->m_nOrientation = 1;
    a->m_dMin = 0;
    a->m_dMax = last;
    a->m_strUnit.Empty();
    a->m_bArrow = FALSE;
    a->m_bExtension = FALSE;
  }
  m_pBottomAxis->m_nPosition = m_pBottomAxis->m_nLabelSide = 2;
  m_pBottomAxis->m_bLabels = TRUE;
  m_pTopAxis->m_nPosition = m_pTopAxis->m_nLabelSide = 0;
  m_pTopAxis->m_bLabels = FALSE;
  const double R = m_pZDisplay->GetRange();
  const CString unit = m_bModeLog ? CString(u"dBc") : (m_pSpectrum ? m_pSpectrum->GetLengthUnit(AXIS_Z) : CString());
  for (CAxis* a : {m_pLeftAxis.get(), m_pRightAxis.get()}) {
    a->m_nOrientation = 0;
    // Logarithmic values hang below the peak, so a range of 60 gives an axis from -60 to 0; in
    // linear mode it would go from 0 to 60.
    a->m_dMin = m_bModeLog ? -R : 0.0;
    a->m_dMax = m_bModeLog ? 0.0 : R;
    a->m_strUnit = unit;
  }
  PlaceLabelledAxis(*m_pLeftAxis, 3);
  PlacePlainAxis(*m_pRightAxis, 1);
}

void C2DSpectrumReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pBottomAxis.get(), m_pTopAxis.get(), m_pLeftAxis.get(), m_pRightAxis.get()},
                      {m_pBottomAxis.get(), m_pLeftAxis.get()});
}

// ---- drawing ----

void C2DSpectrumReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  if (!m_strMessage.IsEmpty()) return;
  TImageResultsLayout layout;
  if (!LayOutGraphAndResults(*this, pDC, left, top, right, bottom, FALSE, TRUE, layout)) return;
  const CRect &frame = layout.frame, &graph = layout.graph, &results = layout.results;
  DrawGraphAxes(pDC, graph, frame, m_pLeftAxis.get(), m_pBottomAxis.get(), m_pRightAxis.get(), m_pTopAxis.get());
  if (m_pSpectrum) DrawSpectrumBarsOneColour(pDC, m_CurveColor, TRUE, 1, &graph, 0.0, m_pZDisplay.get(), m_pSpectrum.get());
  CPen pen(PS_SOLID, 1, GetStandardColor(GetContrastColourIndex(m_GraphBkColor)));
  CPen* old = pDC->SelectObject(&pen);
  const int x = graph.left + RoundToLong((graph.right - graph.left) * m_dCursorPosition);
  pDC->MoveTo(x, graph.top);
  pDC->LineTo(x, graph.bottom);
  // The pen is a local object and must not be destroyed while still selected into the device
  // context.
  pDC->SelectObject(old);
  DrawResultsList(pDC, frame, results);
}

void C2DSpectrumReserve::DrawResultsList(CDC* pDC, const CRect&, const CRect& results) {
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
}

// ---- mouse and keys ----

BOOL C2DSpectrumReserve::HitTestCursorLine(const CPoint& pt) {
  const CRect graph = GraphArea();
  const int x = graph.left + RoundToLong((graph.right - graph.left) * m_dCursorPosition);
  // PtInRect leaves out the right and bottom edges, so the line is caught from 3 pixels on its
  // left to 2 on its right.
  const CRect hit(x - 3, graph.top, x + 3, graph.bottom);
  if (!hit.PtInRect(pt)) return FALSE;
  // The hit is remembered as well as returned: OnMouseMove moves the line only with this flag set,
  // and OnLButtonUp clears it. UpdateCursor sets it too on a mere hover, so m_nDragState is what
  // tells a drag from a hover.
  m_bLineHit = TRUE;
  return TRUE;
}

void C2DSpectrumReserve::UpdateCursor(UINT nFlags, int x, int y) {
  if (HitTestCursorLine(LineClientToPage(m_pView, x, y))) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
    return;
  }
  CMetrologyReserve::UpdateCursor(nFlags, x, y);
}

void C2DSpectrumReserve::ReleaseClip() {
  m_dragClip.Release();
}

void C2DSpectrumReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = LineClientToPage(m_pView, x, y);
  m_ptLast = pt;
  m_nDragState = 0;
  const CRect graph = GraphArea();
  const CRect zone(graph.left - 3 - 6, graph.top, graph.right - 3 + 6, graph.bottom);
  // A press away from the line belongs to the base class, and no drag starts.
  if (!zone.PtInRect(pt) || !HitTestCursorLine(pt)) {
    CMetrologyReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_nDragState = 1;
  // The line may reach both edges of the graph and no further.
  const int d = pt.x - (graph.left + RoundToLong(graph.Width() * m_dCursorPosition));
  m_rcClip = graph;
  m_rcClip.OffsetRect(d, 0);
  m_dragClip.Confine(m_pView, m_rcClip);
}

void C2DSpectrumReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragState == 0) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  CPoint pt = LineClientToPage(m_pView, x, y);
  // The confinement, also for moves that do not come from the system's pointer.
  pt.x = std::clamp<int>(pt.x, m_rcClip.left, std::max(m_rcClip.left, m_rcClip.right));
  const CRect graph = GraphArea();
  const int width = graph.Width();
  // Measured from the line's present place rather than from the last pointer position, so small
  // moves are not lost when the line snaps back. With 64 intervals over 640 pixels and the line at
  // 32 (pixel 320), pixel 325 leaves it on 32 and pixel 330 takes it to 33.
  const int dx = pt.x - graph.left - SaturatedLong(width * m_dCursorPosition);
  if (dx == 0) return;
  if (m_bLineHit && width > 0) {
    m_dCursorPosition += static_cast<double>(dx) / width;
    const int m = CursorLastIndex();
    if (m != 0) {
      // The position is stored again as an exact k / m, so the line drawn, the index and the
      // values shown agree after each move.
      const int k = std::clamp(LineAt(m, std::clamp(m_dCursorPosition, 0.0, 1.0)), 0, m);
      m_dCursorPosition = static_cast<double>(k) / m;
      ComputeResults();
    }
  }
  if (m_pView) DocWindows().InvalidateReserve(m_pView, this);
  m_ptLast = pt;
}

void C2DSpectrumReserve::OnLButtonUp(UINT, int, int) {
  m_nDragState = 0;
  ReleaseClip();
  m_bLineHit = FALSE;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Moves the cursor one line with the left or right arrow, stopping at either end; other keys are
// ignored without recomputing.
void C2DSpectrumReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  const int m = CursorLastIndex();
  if (m <= 0) return;
  const int k = LineAt(m, m_dCursorPosition);
  if (nChar == VK_LEFT) {
    if (k - 1 >= 0) m_dCursorPosition = static_cast<double>(k - 1) / m;
  } else if (nChar == VK_RIGHT) {
    // The last line is reachable from the keyboard as by dragging.
    if (k + 1 <= m) m_dCursorPosition = static_cast<double>(k + 1) / m;
  } else {
    return;
  }
  ComputeResults();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- commands ----

CKXMenu* C2DSpectrumReserve::NewZoomMenu() const {
  auto* menu = new CKXMagnifyPowOf2Menu;
  if (menu->Fill(m_nMaxZoom, m_Zoom, 8, TRUE, ID_SPECTRUM_ZOOM)) return menu;
  delete menu;
  return nullptr;
}

BOOL C2DSpectrumReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteImageScaleCommands(menu);
  // The base menu's colour commands are removed and inserted again, which puts them in this
  // frame's order without duplicates.
  for (UINT id : {static_cast<UINT>(ID_STUDY_GRAPH_BK_COLOR), static_cast<UINT>(ID_STUDY_AXES_COLOR),
                  static_cast<UINT>(ID_STUDY_CURVE_COLOR), static_cast<UINT>(ID_STUDY_TEXT_COLOR)})
    DeleteMenuCommand(menu, id);
  InsertAfterBackgroundColour(menu).ColourPopup(ID_STUDY_GRAPH_BK_COLOR);
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_LINES, 0, ID_SPECTRUM_LINEAR, ID_SPECTRUM_LOG, 0, ID_SPECTRUM_WINDOW, 0,
                         ID_SPECTRUM_EXPORT, 0});
  if (CKXMenu* zoom = NewZoomMenu()) {
    // Once appended, the popup belongs to the menu; it is deleted here only if that failed.
    if (!menu.AppendPopup(zoom, KXMenuTextFromResource(ID_SPECTRUM_ZOOM)))
      delete zoom;
  }
  AppendMenuItems(menu, {ID_STUDY_PARAMETER_LIST});
  // Groups that turn out empty, such as a zoom popup that could not be made, would otherwise leave
  // separators side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL C2DSpectrumReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  // Zoom entries and colours share one range of command identifiers, and only the pending command
  // tells them apart. This test must stay ahead of the colour one, which would take the zoom for a
  // colour.
  if (IsColourPick(nID) && m_nPendingFillInCommand == ID_SPECTRUM_ZOOM) {
    const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    if (i != m_Zoom) {
      m_Zoom = i;
      // The cursor position is a fraction of the lines displayed, so after a zoom it would point
      // at another frequency. The cursor is sent to the highest line instead.
      m_bPeak = TRUE;
      InvalidateResults();
      ComputeResults();
      changed = TRUE;
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  if (IsColourPick(nID)) {
    const BOOL result = CMetrologyReserve::OnCommand(nID);
    // The base class changes the frame's colours; the axes hold their own and have to be given
    // them again.
    ApplyAxisStyle();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  switch (nID) {
    case ID_STUDY_LINES:
      for (CAxis* a : {m_pLeftAxis.get(), m_pBottomAxis.get()})
        if (a) a->m_bGrid = !a->m_bGrid;
      InvalidateInViews();
      return TRUE;
    case ID_SPECTRUM_LINEAR:
    case ID_SPECTRUM_LOG: {
      const BOOL log = nID == ID_SPECTRUM_LOG;
      if (m_bModeLog == log) return FALSE;
      m_bModeLog = log;
      InvalidateResults();
      ComputeResults();
      InvalidateInViews();
      return TRUE;
    }
    case ID_SPECTRUM_ZOOM: {
      // Set before the menu opens, so that the pick which follows is recognised as a zoom at the
      // top of this method.
      m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
      std::unique_ptr<CKXMenu> zoom(NewZoomMenu());
      if (zoom) FrameTrackMenuUnderToolbarButton(ID_SPECTRUM_ZOOM, zoom.get());
      return FALSE;
    }
    case ID_SPECTRUM_EXPORT: ExportSpectrum(); return FALSE;
    case ID_SPECTRUM_WINDOW:
      m_bUseWindowFunction = !m_bUseWindowFunction;
      // The window acts on the heights before the transform, so the cached transform no longer
      // applies.
      m_bTransformStale = TRUE;
      InvalidateResults();
      ComputeResults();
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      return FALSE;
    default: return CMetrologyReserve::OnCommand(nID);
  }
}

void C2DSpectrumReserve::ExportSpectrum() { ExportFrameSpectrum(*this, TRUE); }

void C2DSpectrumReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_pBottomAxis && m_pBottomAxis->m_bGrid); return;
    case ID_SPECTRUM_LINEAR: pCmdUI->SetRadio(!m_bModeLog); return;
    case ID_SPECTRUM_LOG: pCmdUI->SetRadio(m_bModeLog); return;
    case ID_SPECTRUM_ZOOM:
      // The index is that of an entry in the zoom popup; a negative one means the command itself,
      // which has no check mark.
      if (index >= 0) pCmdUI->SetCheck(index == m_Zoom);
      pCmdUI->Enable(m_nMaxZoom > 0);
      return;
    case ID_SPECTRUM_WINDOW: pCmdUI->SetCheck(m_bUseWindowFunction); return;
    case ID_SPECTRUM_EXPORT: pCmdUI->Enable(TRUE); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL C2DSpectrumReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without this key are refused before anything of this class is exchanged. The key's
  // spelling is part of the stored format and must stay as it is.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_bWithLinesAccross")) return FALSE;
  BOOL lines = m_pBottomAxis ? m_pBottomAxis->m_bGrid : TRUE;
  x.Flag(u"m_bWithLinesAccross", lines, 1);
  x.Flag(u"m_bModeLog", m_bModeLog, 0);
  x.Int(u"m_Zoom", m_Zoom, 2);
  x.Flag(u"m_bUseWindowFunction", m_bUseWindowFunction, 0);
  // One flag stands for the grid of both axes, as with the menu command; it is read from the
  // bottom axis and applied to the two.
  if (x.IsLoading())
    for (CAxis* a : {m_pLeftAxis.get(), m_pBottomAxis.get()})
      if (a) a->m_bGrid = lines;
  return TRUE;
}

// ---- archive ----

void C2DSpectrumReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order of writing is the format: the loading branch reads the same sequence. The
    // transform and the spectrum are not stored, and are computed again from the profile.
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_nStoredFlag) << static_cast<LONG>(m_bModeLog) << static_cast<LONG>(m_Zoom);
    for (CAxis* a : {m_pBottomAxis.get(), m_pTopAxis.get(), m_pLeftAxis.get(), m_pRightAxis.get()}) ar.WriteObject(a);
    ar << m_dCursorPosition << static_cast<LONG>(m_bUseWindowFunction);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 6);
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  // Before schema 6 the colours were stored here, one index serving both the frame's and the
  // graph's background.
  if (schema < 6) {
    m_BkColor = m_GraphBkColor = ReadColourIndex(ar, version);
    m_CurveColor = ReadColourIndex(ar, version);
  }
  LONG stored = 0, log = 0, zoom = 0;
  ar >> stored >> log >> zoom;
  if (!IsFlag(log)) bad();
  m_nStoredFlag = stored;
  m_bModeLog = log;
  // A zoom the profile cannot offer is recomputed when the frame is initialised.
  m_Zoom = zoom;
  TAxisOwners axes = {&m_pBottomAxis, &m_pTopAxis, &m_pLeftAxis, &m_pRightAxis};
  ReadAxes(ar, axes);
  if (schema >= 2) {
    double position = 0;
    ar >> position;
    // Tested before the clamp, because std::clamp lets NaN through and it would then reach every
    // cursor computation.
    if (!std::isfinite(position)) bad();
    m_dCursorPosition = std::clamp(position, 0.0, 1.0);
  }
  // Older schemas have no such field, and the window is off for them.
  m_bUseWindowFunction = FALSE;
  if (schema >= 6) {
    LONG window = 0;
    ar >> window;
    if (!IsFlag(window)) bad();
    m_bUseWindowFunction = window;
  }
  // These two schemas hold data no longer used. It still has to be read, or everything after it
  // would be taken from the wrong place.
  if (schema == 2 || schema == 3) {
    LONG discarded = 0;
    ar >> discarded;
    ReadAndDiscardDefineDrawParam(ar);
  }
  if (schema >= 3) study_archive::SerializeReserved(ar);
  // Older schemas kept the axis and text colours only in the axes, so the frame takes them from
  // the bottom one. Indexes from format versions 0 to 5 are remapped before the range check, which
  // applies to the present palette.
  if (schema < 6 && m_pBottomAxis) {
    int a = m_pBottomAxis->m_nAxisColor, t = m_pBottomAxis->m_nTextColor;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
    if (a < 0 || a > kMaxFrameColorIndex || t < 0 || t > kMaxFrameColorIndex) bad();
    m_nAxisColor = a;
    m_nTextColor = t;
  }
  // Has to follow the colours above, which it passes on to the axes.
  ApplyAxisStyle();
  // Schema 1 has no cursor position, so the frame is treated as new: InitReserve picks the zoom
  // and the cursor goes to the highest line.
  m_bPeak = schema < 2;
  m_bTransformStale = TRUE;
}
