// What the step-height frame draws over its profile graph: the zones the automatic methods found
// (filled over their heights, steps limited by solid lines and plateaus by dotted ones), the
// reference and detection levels, the step numbers; in the bar-couple method the couples' bands.
#include <algorithm>
#include <cmath>

#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StandardColors.h"
#include "StepHeightMeasurementReserve.h"
#include "StyleDescriptor.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// The highest and lowest measured samples of [first, last]; FALSE when none is measured.
bool MeasuredExtremes(const CKXMatrix16& p, int first, int last, LONG& high, LONG& low) {
  // Without a mask every sample counts as measured. The first measured sample sets both extremes,
  // so high and low are left untouched when the function returns FALSE.
  const CMask* mask = p.GetMask();
  bool any = false;
  for (int i = std::max(first, 0); i <= last && i < p.m_nx; ++i) {
    if (mask && mask->Cell(i, 0) != MASK_MEASURED) continue;
    const LONG z = p.GetSamples()[i];
    if (!any || z > high) high = z;
    if (!any || z < low) low = z;
    any = true;
  }
  return any;
}

}  // namespace

// Draws what the last computation left in the zone mask, the levels and the bars, without
// computing any of it again. The pen, font, text settings and background mode are put back before
// returning.
void CStepHeightMeasurementReserve::DrawMeasureAnnotations(CDC* pDC, const CRect& graph) {
  // The width is divided by the number of samples below, so a profile without samples has to leave
  // here.
  if (!pDC || !m_pProfile || m_pProfile->m_nx < 1 || graph.IsRectEmpty()) return;
  const CKXMatrix16& p = *m_pProfile;
  const int n = p.m_nx;
  // Pixels per sample: 1000 samples on 500 pixels give 0.5, which puts sample 300 at left + 150.
  const double step = static_cast<double>(graph.Width()) / n;
  auto xOf = [&](int i) { return graph.left + SaturatedLong(i * step); };
  auto yOf = [&](double z) { return MapToPixel(graph, z); };
  const COLORREF zoneColour = GetStandardColor(m_MarginColor);
  // GDI draws dotted pens only at a width of one, so these are not scaled to the device as the
  // solid ones are.
  CPen redSolid(PS_SOLID, ScaleYToDeviceDpi(pDC, 1), kRed), redDotted(PS_DOT, 1, kRed);
  CPen zoneSolid(PS_SOLID, ScaleYToDeviceDpi(pDC, 1), zoneColour), zoneDotted(PS_DOT, 1, zoneColour);
  CBrush zoneBrush(zoneColour);
  CPen* oldPen = pDC->SelectObject(&redSolid);
  const int oldBk = pDC->SetBkMode(TRANSPARENT);
  auto fill = [&](CRect r) {
    r.IntersectRect(&r, &graph);
    if (!r.IsRectEmpty()) pDC->FillRect(&r, &zoneBrush);
  };
  auto horizontal = [&](CPen& pen, double z) {
    // A level outside the graph is drawn along its edge; the last row is bottom - 1 because a
    // rectangle excludes its bottom.
    const int y = std::clamp(yOf(z), static_cast<int>(graph.top), static_cast<int>(graph.bottom) - 1);
    pDC->SelectObject(&pen);
    pDC->MoveTo(graph.left, y);
    pDC->LineTo(graph.right, y);
  };

  const bool automatic = m_nStepMethod == STEP_METHOD_AUTOMATIC || m_nStepMethod == STEP_METHOD_ISO;
  // Above the maximum ComputeStepResults produces no results, and the zones are not drawn either.
  if (automatic && m_nbSteps <= m_nMaxNbStepsForAutomaticMethod2 && m_pZoneMask) {
    const CMask& zones = *m_pZoneMask;
    const int band = ScaleYToDeviceDpi(pDC, 2);
    // The code of the steps on the chosen side; a zone with another non-zero code is limited by
    // dotted lines.
    const BYTE stepCode = m_bPositiveSteps ? 10 : 20;
    const int count = std::min(n, zones.GetNx());
    // Walks the mask in runs of equal codes: cells 0 0 10 10 20 give the runs 0-1, 2-3 and 4. A
    // run of code 0 belongs to no zone and draws nothing.
    for (int s = 0; s < count;) {
      const BYTE code = zones.Cell(s, 0);
      int e = s;
      while (e + 1 < count && zones.Cell(e + 1, 0) == code) ++e;
      if (code != 0) {
        pDC->SelectObject(code == stepCode ? &zoneSolid : &zoneDotted);
        for (int x : {xOf(s), xOf(e)}) {
          pDC->MoveTo(x, graph.top);
          pDC->LineTo(x, graph.bottom);
        }
        LONG high = 0, low = 0;
        // The band above and below keeps a flat zone visible: with equal extremes the strip is
        // still 2 * band + 1 pixels high.
        if (MeasuredExtremes(p, s, e, high, low)) fill(CRect(xOf(s), yOf(high) - band, xOf(e) + 1, yOf(low) + band + 1));
      }
      s = e + 1;
    }
    horizontal(redSolid, m_dReferenceLevel);
    horizontal(redDotted, static_cast<double>(m_nDetectionLevel));
    // Steps numbered above the graph, or just inside its top when it shows heights (under the graph
    // they would run into the X axis labels).
    if (static_cast<int>(m_aStepPositions.size()) >= m_nbSteps && m_nbSteps > 0) {
      CStyleDescriptor style;
      style.m_bBold = TRUE;
      LOGFONTW lf{};
      style.MakeLogFont(lf, pDC);
      CFont font;
      font.CreateFontIndirect(&lf);
      CFont* oldFont = pDC->SelectObject(&font);
      const bool below = m_pZDisplay && m_pZDisplay->m_nDisplayType == 0;
      const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | (below ? TA_TOP : TA_BOTTOM));
      const COLORREF oldColour = pDC->SetTextColor(GetStandardColor(m_nAxisColor));
      for (int k = 0; k < m_nbSteps; ++k) {
        const LONG at = m_aStepPositions[static_cast<size_t>(k)];
        // A position outside the profile is skipped without changing the numbers of the steps
        // after it.
        if (at < 0 || at >= n) continue;
        CString number;
        number.Format(u"%d", k + 1);
        pDC->TextOut(xOf(static_cast<int>(at)), below ? graph.top + ScaleYToDeviceDpi(pDC, 2) : graph.top, number);
      }
      pDC->SetTextColor(oldColour);
      pDC->SetTextAlign(oldAlign);
      pDC->SelectObject(oldFont);
    }
  } else if (m_nStepMethod == STEP_METHOD_MANUAL) {
    // Fills the stretch between two bars over the heights measured there. The bars may stand in
    // either order; a couple with an inactive bar or without measured points draws nothing.
    auto couple = [&](const CMeasureBar& a, const CMeasureBar& b) {
      if (!a.m_bActive || !b.m_bActive) return;
      const int ia = BarSampleIndex(a.m_dPosition), ib = BarSampleIndex(b.m_dPosition);
      LONG high = 0, low = 0;
      if (!MeasuredExtremes(p, std::min(ia, ib), std::max(ia, ib), high, low)) return;
      // The heights came from sample indexes, but the edges follow the bars' own fractions: 0.25
      // on a 400 pixel graph is left + 100.
      const int xa = graph.left + RoundToLong(a.m_dPosition * graph.Width());
      const int xb = graph.left + RoundToLong(b.m_dPosition * graph.Width());
      fill(CRect(std::min(xa, xb), yOf(high) - 2, std::max(xa, xb) + 1, yOf(low) + 3));
    };
    for (int k = 0; k < nCoupleOfBarsNb && 2 * k + 1 < static_cast<int>(m_Bars.size()); ++k)
      couple(m_Bars[2 * k], m_Bars[2 * k + 1]);
    for (int k = 0; k < nCoupleOfBarsForRefLineNb && 2 * k + 1 < static_cast<int>(m_aRefLineBars.size()); ++k)
      couple(m_aRefLineBars[2 * k], m_aRefLineBars[2 * k + 1]);
    // The cursor-set results are not computed from this level, so that mode shows no line for it.
    if (!m_bCursorSetMode) horizontal(redSolid, m_dReferenceLevel);
  }
  pDC->SetBkMode(oldBk);
  // Takes the local pen out of the device context before its destructor runs, since GDI does not
  // delete a pen that is still selected.
  pDC->SelectObject(oldPen);
}
