/*
 * Draws two kinds of profile view. In the first, each threshold line keeps a height and a ratio as
 * fractions of the plot, and setting one looks the other up on the first curve; Draw then paints
 * through DrawInto, buffered on screen or scaled for a printer. The second draws two profiles
 * against axes prepared from a temporary matrix whose Z range spans both. The Z display
 * preferences are shared state that must be set up before a curve is drawn.
 */
#include "AbbottView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "AmplitudeKernels.h"
#include "Axis.h"
#include "BearingCurve.h"
#include "CurveDraw.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "ProfilePlots.h"
#include "StandardColors.h"
#include "StyledLines.h"
#include "SurfaceView.h"
#include "Units.h"
#include "WndDC.h"
#include "Saturated.h"

namespace {

// Gives null for a null pointer as well as for an object of another type, so callers need a single
// test.
const CKXMatrix16* ProfileOfView(const CKXObject* p) { return dynamic_cast<const CKXMatrix16*>(p); }

constexpr int kViewScreenDpi = 96;

}  // namespace

// ---- CAbbottView ----------------------------------------------------------------------------------

CAbbottView::CAbbottView() { m_bBlank = TRUE; }

// Stores the clamped height, then looks up the ratio there. The lookup answers in percent, hence
// the factor 0.01: 37.5 becomes 0.375 of the plot width. The pair is computed only at this moment,
// so replacing the first curve later leaves both values as they were until a line is set again.
void CAbbottView::SetLineByHeight(int nLine, double dHeight) {
  if (nLine != 1 && nLine != 2) return;
  const double h = std::clamp(dHeight, 0.0, 1.0);
  m_dHeight[nLine - 1] = h;
  const double r = AbbottCurveRatioAt(h, ProfileOfView(m_pFirstCurve));
  m_dRatio[nLine - 1] = std::clamp(r * 0.01, 0.0, 1.0);
}

void CAbbottView::SetLineByRatio(double dRatio, int nLine) {
  if (nLine != 1 && nLine != 2) return;
  m_dRatio[nLine - 1] = std::clamp(dRatio, 0.0, 1.0);
  const double h = AbbottCurvePositionOfRatio(ProfileOfView(m_pFirstCurve), dRatio * 100.0);
  m_dHeight[nLine - 1] = std::clamp(h, 0.0, 1.0);
}

// Runs on each draw that is not blank. The display type and range mode are forced after
// InitZAxisDisplayPrefs and before CopyToAxis, so the axis receives the forced values. Without a
// matrix or either axis it returns before touching the preferences.
void CAbbottView::SetupAxes(CKXObject* pStudiable) {
  auto* m = ProfileOfView(pStudiable);
  if (!m || !m_pXAxis || !m_pZAxis) return;
  InitZAxisDisplayPrefs(pStudiable, m_ZPrefs);
  m_ZPrefs.m_nDisplayType = 1;
  m_ZPrefs.m_nRangeMode = 2;
  m_ZPrefs.CopyToAxis(m_pZAxis);
  m_pXAxis->m_nOrientation = 1;
  m_pXAxis->m_strUnit = m->GetLengthUnit(1);
  m_pXAxis->m_dMin = 0.0;
  m_pXAxis->m_dMax = m->GetXExtent();
}

// With a line width of 1, a client of 0,0,200,100 grows to 201 x 101, shrinks by 3 and 2 on each
// side and moves one left, giving 2,2,197,99. The margins grow with the line width, the one-pixel
// shift does not.
CRect CAbbottView::PlotRect(const CRect& rcClient, int a) {
  CRect r(rcClient.left, rcClient.top, rcClient.right + 1, rcClient.bottom + 1);
  r.InflateRect(-3 * a, -2 * a);
  r.OffsetRect(-1, 0);
  return r;
}

// The width a is 1 on screen and the printer's equivalent of one screen pixel otherwise; pens,
// margins and insets are multiples of it. Background, frame and border are painted even when the
// view is blank.
void CAbbottView::DrawInto(CDC* dc, const CRect& client, int a) {
  const BOOL blank = m_bBlank || !m_pStudiable;
  dc->FillSolidRect(&client, GetStandardColor(blank ? m_nBackgroundColour : 6));
  CRect frame(client.left, client.top, client.right + 1 - a, client.bottom + 1 - a);
  CBrush frameBrush;
  frameBrush.CreateSolidBrush(GetStandardColor(m_nFrameColour));
  dc->FrameRect(&frame, &frameBrush);
  if (m_bBorder) {
    if (a == 1) {
      DrawSunkenBorder(dc, client.Width(), client.Height());
    } else {
      // The same border with its one-pixel insets scaled to the printer.
      const int w = client.Width(), h = client.Height();
      CPen grey(PS_SOLID, a, RGB(132, 132, 132)), light(PS_SOLID, a, RGB(192, 192, 192));
      CPen black(PS_SOLID, a, RGB(0, 0, 0)), white(PS_SOLID, a, RGB(255, 255, 255));
      // One pen is selected after another while LineTo goes on from the last point, so the order
      // of these calls shapes the border. The first pen is put back at the end, before the local
      // pens are destroyed.
      CPen* old = dc->SelectObject(&grey);
      dc->MoveTo(a, h - 2 * a);
      dc->LineTo(a, a);
      dc->LineTo(w - 2 * a, a);
      dc->SelectObject(&light);
      dc->LineTo(w - 2 * a, h - 2 * a);
      dc->LineTo(a, h - 2 * a);
      dc->SelectObject(&black);
      dc->MoveTo(0, h - a);
      dc->LineTo(0, 0);
      dc->LineTo(w - a, 0);
      dc->SelectObject(&white);
      dc->LineTo(w - a, h - a);
      dc->LineTo(a, h - a);
      dc->SelectObject(old);
    }
  }
  if (blank) return;
  const CRect plot = PlotRect(client, a);
  SetupAxes(m_pStudiable);
  const int orientation = m_pXAxis ? m_pXAxis->m_nOrientation : 1;
  // The second curve goes first, so the first curve lies on top where they cross.
  if (m_bShowSecondCurve && m_pSecondCurve)
    DrawProfileCurve(ProfileOfView(m_pSecondCurve), dc, m_nSecondCurveColour, &m_ZPrefs, orientation, &plot);
  if (m_bShowFirstCurve && m_pFirstCurve)
    DrawProfileCurve(ProfileOfView(m_pFirstCurve), dc, m_nFirstCurveColour, &m_ZPrefs, orientation, &plot);
  const COLORREF lineColour = GetStandardColor(GetContrastColourIndex(m_nBackgroundColour));
  const double W = plot.Width(), H = plot.Height();
  CPen solid(PS_SOLID, a, lineColour);
  CPen* old = dc->SelectObject(&solid);
  // Each line runs from the left edge to its ratio and then down to the bottom. In a plot 400 wide
  // and 200 high, height 0.25 and ratio 0.5 give a corner 200 right of and 50 below the top left.
  for (int k = 0; k < 2; ++k) {
    const int y = plot.top + SaturatedLong(H * m_dHeight[k]);
    const int x = plot.left + SaturatedLong(W * m_dRatio[k]);
    dc->MoveTo(plot.left, y);
    dc->LineTo(x, y);
    dc->LineTo(x, plot.bottom);
  }
  dc->SelectObject(old);
  const COLORREF oldBk = dc->SetBkColor(GetStandardColor(m_nBackgroundColour));
  // The dotted part continues the same height from the right edge back to the corner.
  for (int k = 0; k < 2; ++k) {
    const int y = plot.top + SaturatedLong(H * m_dHeight[k]);
    const POINT line[2] = {{plot.right, y}, {plot.left + SaturatedLong(W * m_dRatio[k]), y}};
    StyledPolyline(dc, line, 2, PS_DOT, a, lineColour);
  }
  dc->SetBkColor(oldBk);
}

void CAbbottView::Draw(CDC* pDC) {
  if (pDC->IsPrinting()) {
    // The client rectangle is in screen pixels at 96 dpi. At 600 dpi a right edge of 480 becomes
    // 3000 and the line width 6; the lower bound of 1 keeps the width from rounding to 0 on a
    // coarse device.
    const int sx = pDC->GetDeviceCaps(LOGPIXELSX), sy = pDC->GetDeviceCaps(LOGPIXELSY);
    const CRect scaled(MulDiv(m_rcClient.left, sx, kViewScreenDpi), MulDiv(m_rcClient.top, sy, kViewScreenDpi),
                       MulDiv(m_rcClient.right, sx, kViewScreenDpi), MulDiv(m_rcClient.bottom, sy, kViewScreenDpi));
    DrawInto(pDC, scaled, std::max(1, MulDiv(1, sx, kViewScreenDpi)));
    return;
  }
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) { DrawInto(dc, m_rcClient, 1); });
}

// ---- CDoubleProfileView ---------------------------------------------------------------------------

namespace {

// A raw height in millimetres, with the Z offset for absolute display.
double DoubleViewRawToMm(const CKXMatrix16* m, double raw, BOOL bAbsolute) {
  double mm = raw * m->GetStepMm(3);
  if (bAbsolute) mm += m->m_dZOffset * UnitToMillimetreFactor(m->GetLengthUnit(3));
  return mm;
}

}  // namespace

// Both ranges are compared in millimetres because the profiles may have different steps, then
// turned back into raw units of the first. With steps 0.25 and 0.5 mm, raw ranges -100..200 and
// -60..150 are -25..50 and -30..75 mm, so the copy gets -120..300. For absolute display the first
// profile's offset is taken off again before dividing.
void CDoubleProfileView::PrepareCommonAxes(const CKXMatrix16* a, const CKXMatrix16* b) {
  const BOOL absolute = m_ZPrefs.m_nDisplayType == 3;
  const double lo = std::min(DoubleViewRawToMm(a, a->GetZMin(), absolute), DoubleViewRawToMm(b, b->GetZMin(), absolute));
  const double hi = std::max(DoubleViewRawToMm(a, a->GetZMax(), absolute), DoubleViewRawToMm(b, b->GetZMax(), absolute));
  const double step = a->GetStepMm(3);
  const double offset = absolute ? a->m_dZOffset * UnitToMillimetreFactor(a->GetLengthUnit(3)) : 0.0;
  std::unique_ptr<CKXMatrix16> both;
  try {
    both = std::make_unique<CKXMatrix16>(*a);
  } catch (const std::bad_alloc&) {
    // Without memory for the copy, the axes follow the view's own profile alone.
    PrepareAxes(m_pStudiable);
    return;
  }
  // A zero, negative or non-finite step cannot be divided by; the copy then keeps the first
  // profile's range.
  if (step > 0 && std::isfinite(step))
    both->SetZRange(SaturatedLong(std::trunc((lo - offset) / step)),
                    SaturatedLong(std::trunc((hi - offset) / step)));
  // Display type and range mode are carried over the call, so that the chosen display survives new
  // limits.
  const int type = m_ZPrefs.m_nDisplayType, mode = m_ZPrefs.m_nRangeMode;
  InitZAxisDisplayPrefs(both.get(), m_ZPrefs);
  m_ZPrefs.m_nDisplayType = type;
  m_ZPrefs.m_nRangeMode = mode;
  PrepareAxes(both.get());
}

void CDoubleProfileView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    const auto* first = ProfileOfView(m_pStudiable);
    const auto* second = ProfileOfView(m_pSecondProfile);
    const BOOL blank = m_bBlank || (!first && !second);
    dc->FillSolidRect(&m_rcClient, GetStandardColor(blank ? 4 : 6));
    if (m_bFrame) DrawBlackFrame(dc, m_rcClient);
    if (m_bBorder) DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
    if (blank) return;
    // Used only when one of the two profiles is missing; it is then the one that exists.
    CKXObject* only = first ? m_pStudiable : m_pSecondProfile;
    if (first && second) {
      PrepareCommonAxes(first, second);
      m_bSharedScale = TRUE;
    } else {
      // Done once, on the first draw after a shared one; later draws with a single profile leave
      // the preferences alone.
      if (m_bSharedScale) {
        // The scale both profiles shared must not outlive the second one.
        const int type = m_ZPrefs.m_nDisplayType, mode = m_ZPrefs.m_nRangeMode;
        InitZAxisDisplayPrefs(only, m_ZPrefs);
        m_ZPrefs.m_nDisplayType = type;
        m_ZPrefs.m_nRangeMode = mode;
        m_bSharedScale = FALSE;
      }
      PrepareAxes(only);
    }
    const CRect plot = ProfilePlotRect(m_rcClient);
    if (m_bZAxis && m_pZAxis) m_pZAxis->DrawVertical(dc, &plot, &m_rcClient, 1, 0.0);
    if (m_bXAxis && m_pXAxis) m_pXAxis->DrawHorizontal(dc, &plot, &m_rcClient, m_nZoomDivisions, m_dZoomStart);
    const int orientation = m_pXAxis ? m_pXAxis->m_nOrientation : 1;
    const std::pair<const CKXMatrix16*, int> curves[2] = {{first, m_nCurveColor}, {second, m_nSecondColour}};
    for (const auto& [m, colour] : curves) {
      if (!m) continue;
      if (m_bZoomedCurve)
        DrawCurveWithDefaultStyle(m, colour, dc, &m_ZPrefs, 0, &plot, m_nZoomDivisions, m_dZoomStart);
      else
        DrawProfileCurve(m, dc, colour, &m_ZPrefs, orientation, &plot);
    }
  });
}
