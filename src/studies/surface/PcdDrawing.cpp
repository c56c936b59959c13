// The peak count frame: its axes (ranges, titles, density units) and its three views.
#include <cmath>

#include "Axis.h"
#include "ChartDrawing.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "PcdReserve.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"


// Sets the units, the scale of the count profile and the range of the count axis. The altitude
// axis is set even before there is a profile, so an empty frame still has its unit and intervals.
void CPcdReserve::UpdateAxes() {
  auto* s = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!s || !m_pAltitudeAxis) return;
  m_pAltitudeAxis->m_nFixedIntervals = m_nSlices;
  m_pAltitudeAxis->m_strUnit = s->GetLengthUnit(AXIS_Z);
  if (!m_pCountProfile) return;
  const double area = s->GetXLengthMm() * s->GetYLengthMm();
  if (m_bUseDensity) {
    // One count is worth 1 / area: on 4 mm2 the step is 0.25 and 12 peaks read as 3 per mm2. An
    // area of zero falls back to a step of 1.
    m_pCountProfile->m_dZStep = area > 0 ? 1.0 / area : 1.0;
    m_pCountAxis->m_bIntegerLabels = FALSE;
  } else {
    m_pCountProfile->m_dZStep = 1.0;
    m_pCountAxis->m_bIntegerLabels = TRUE;
  }
  // The lower bound becomes 0 instead of the smallest count, which matches the axis minimum set
  // below.
  m_pCountProfile->SetZRange(0, m_pCountProfile->GetZMax());
  const double ratio = m_pCountProfile->GetUnitRatio(AXIS_Z);
  // The raw maximum is divided by the unit ratio and multiplied by the step to get the axis value;
  // a zero ratio is left out of the division.
  double dMax = (ratio != 0 ? m_pCountProfile->GetZMax() / ratio : m_pCountProfile->GetZMax()) *
                m_pCountProfile->GetStep(AXIS_Z);
  const CString peaks = LoadStringById(IDS_PCD_PEAKS);
  if (m_bUseDensity) {
    CString unit = m_bMetric ? u"mm" : u"in";
    // The density is per mm2 up to here: 3 per mm2 become 1935.48 per in2. This comes before the
    // prefix adjustment, which takes both the value and its unit by address, so the unit text is
    // built after it.
    if (!m_bMetric) dMax *= kMm2PerIn2;
    AdjustInverseUnitPrefix(&dMax, &unit, 2);
    m_pCountAxis->m_strUnit.Format(u"%s/%s%d", peaks.GetString(), unit.GetString(), 2);
  } else {
    m_pCountAxis->m_strUnit = peaks;
  }
  m_pCountAxis->m_dMin = 0;
  m_pCountAxis->m_dMax = dMax;
  m_pAreaAxis->m_strUnit = u"%";
  m_pLogAxis->m_strUnit = LoadStringById(m_bMetric ? IDS_PCD_PKS_PER_MM2 : IDS_PCD_PKS_PER_IN2);
}

const CKXMatrix16* CPcdReserve::GetDrawnProfile() const {
  switch (m_nDisplay) {
    case DISPLAY_AREA: return m_pAreaProfile.get();
    case DISPLAY_LOG: return m_pLogProfile.get();
    default: return m_pCountProfile.get();
  }
}

// The order decides what covers what: the axes and their grid come first, the bars or the curve go
// over them, and the border and the title are drawn last.
void CPcdReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  const int height = pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, StudyCaptionHeight()) : StudyCaptionHeight();
  const CKXMatrix16* drawn = GetDrawnProfile();
  // The altitude axis spans the slices the drawn profile holds: the log curve cut at its base
  // level starts at the altitude of that slice.
  const CKXMatrix16* spanned = m_nDisplay == DISPLAY_LOG ? m_pLogProfile.get() : m_pCountProfile.get();
  m_pAltitudeAxis->m_bGrid = m_bWithLines;
  // Altitudes start at 0 on the lowest point, because NewResultProfile sets the X offset to 0.
  // Without a profile both bounds are 0.
  m_pAltitudeAxis->m_dMin = spanned ? spanned->GetAxisOffset(AXIS_X) : 0;
  m_pAltitudeAxis->m_dMax = m_pAltitudeAxis->m_dMin + (spanned ? spanned->GetXExtent() : 0);
  m_pAltitudeAxis->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  CAxis* vertical = m_nDisplay == DISPLAY_AREA  ? m_pAreaAxis.get()
                    : m_nDisplay == DISPLAY_LOG ? static_cast<CAxis*>(m_pLogAxis.get())
                                                : m_pCountAxis.get();
  for (CAxis* a : {m_pCountAxis.get(), m_pAreaAxis.get(), static_cast<CAxis*>(m_pLogAxis.get())}) a->m_bGrid = m_bWithLines;
  vertical->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  if (drawn) {
    CZAxisDisplayPrefs& prefs = *m_pZDisplay;
    // The defaults are filled in first, so that the display type and range mode set below stay in
    // force.
    InitZAxisDisplayPrefs(drawn, prefs);
    prefs.m_nDisplayType = 0;
    if (m_nDisplay == DISPLAY_HISTOGRAM) {
      // No range of its own: the bars scale to the largest count.
      prefs.m_nRangeMode = 1;
      prefs.m_dUserMin = prefs.m_dUserMax = 0;
      double largest = 0;
      DrawHistogramBars(largest, drawn, pDC, m_nSlices, m_BarsColor, &prefs, &graph);
    } else {
      prefs.m_nRangeMode = 2;
      DrawCurveWithDefaultStyle(drawn, m_CurveColor, pDC, &prefs, 0, &graph, 1.0, 0.0);
    }
  }
  {
    CBrush border(GetStandardColor(m_nAxisColor));
    // FrameRect leaves out the right and bottom coordinates of its rectangle. With the added 1, a
    // graph ending at x = 110 gets its right border on 110.
    CRect edge(graph.left, graph.top, graph.right + 1, graph.bottom + 1);
    pDC->FrameRect(&edge, &border);
  }
  DrawTitle(pDC, frame, height);
}

void CPcdReserve::DrawTitle(CDC* pDC, const CRect& frame, int nHeight) const {
  static const UINT kTitles[] = {IDS_PCD_HISTOGRAM_TITLE, IDS_PCD_AREA_TITLE, IDS_PCD_LOG_TITLE};
  // Views are numbered from 1 and the table from 0, so DISPLAY_LOG (3) reads kTitles[2]. A value
  // outside the range takes the histogram title, as GetDrawnProfile takes the count profile.
  const int view = m_nDisplay >= DISPLAY_HISTOGRAM && m_nDisplay <= DISPLAY_LOG ? m_nDisplay : DISPLAY_HISTOGRAM;
  CFont font;
  // A negative height asks for the character height and not the cell height.
  font.CreateFont(-nHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = pDC->SelectObject(&font);
  const int mode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF colour = pDC->SetTextColor(GetStandardColor(m_nTextColor));
  const UINT align = pDC->SetTextAlign(TA_CENTER | TA_TOP);
  pDC->TextOut((frame.left + frame.right) / 2, frame.top + nHeight, SubstituteMicroSign(LoadStringById(kTitles[view - 1])));
  pDC->SetTextAlign(align);
  pDC->SetTextColor(colour);
  pDC->SetBkMode(mode);
  // The old font goes back before the local one is destroyed, as a font must not be deleted while
  // a device context holds it.
  pDC->SelectObject(old);
}
