/*
 * Paints overlays on a surface view by letting CSurfaceView draw first and then adding to the same
 * buffer. Both classes convert sample steps and lengths into pixels through m_rcImage and place
 * the result relative to m_rcView. The rotation view stores its corners and origin in members
 * while drawing, and GetCornerFractions reads them later, so ComputeRotatedFrame must have
 * succeeded before the fractions mean anything. The filter view keeps no such state and works out
 * its rectangle anew on each call.
 */
#include "SurfaceViewPreviews.h"

#include <cmath>

#include "KXMatrix16.h"
#include "Utilities.h"
#include "WndDC.h"

namespace {

// Gives null both for a null object and for one that is not a surface, so callers need a single
// test.
const CKXMatrix16* PreviewSurface(const CKXObject* p) { return dynamic_cast<const CKXMatrix16*>(p); }

// Snaps a fraction lying within a degree's worth of a view edge onto that edge.
double SnapCornerFraction(double v) {
  constexpr double kNear = 0.017525;
  if (v > -kNear && v < kNear) return 0.0;
  if (v > 1.0 - kNear && v < 1.0 + kNear) return 1.0;
  return v;
}

}  // namespace

// ---- CSurfaceViewRotation -------------------------------------------------------------------------

void CSurfaceViewRotation::SetResultSize(CKXObject* pResult) {
  // An object that is not a surface leaves the previous size in place.
  if (auto* m = PreviewSurface(pResult)) SetResultSize(m->GetNx(), m->GetNy());
}

// Works in source samples around the surface's centre, then scales to pixels. A and W are the
// result's row and column steps, blended from dx and dy by the angle; B, V, A2 and W2 express them
// in source samples. At 0 degrees with equal sizes the corners are (0, 0), (0, ny - 1), (nx - 1,
// ny - 1) and (nx - 1, 0). On failure the old corners remain.
BOOL CSurfaceViewRotation::ComputeRotatedFrame(CKXObject* pStudiable, double dAngle) {
  auto* m = PreviewSurface(pStudiable);
  if (!m || m->GetNx() < 2 || m->GetNy() < 2 || m_nResultX < 1 || m_nResultY < 1) return FALSE;
  const double a = dAngle * M_PI / 180.0, s = std::sin(a), c = std::cos(a);
  const int nx = m->GetNx(), ny = m->GetNy();
  const double dx = m->GetStepMm(1), dy = m->GetStepMm(2);
  if (!(dx > 0) || !(dy > 0)) return FALSE;
  // Pixels per sample interval: a width of 202 and 101 samples give 200 / 100 = 2.
  const double mx = static_cast<double>(m_rcImage.Width() - 2) / (nx - 1);
  const double my = static_cast<double>(m_rcImage.Height() - 2) / (ny - 1);
  const double ox = (nx - 1) * 0.5, oy = (ny - 1) * 0.5;
  const double t = (m_nResultY - 1) * 0.5;
  const double E = (m_nResultX - 1) * 0.5, D = (m_nResultX - 1) - E;
  const double w = 1.0 / (std::fabs(s) + std::fabs(c));
  const double A = w * (std::fabs(s * dx) + std::fabs(dy * c));
  const double B = s / dx * A;
  const double W = w * (std::fabs(dy * s) + std::fabs(dx * c));
  const double V = c / dx * W;
  const double A2 = A * c / dy;
  const double H = A2 * t;
  const double W2 = -(W * s / dy);
  const double corners[4][2] = {{ox + t * B - E * V, oy - (H - E * W2)},
                                {ox - E * V - t * B, oy - (-E * W2 - A2 * t)},
                                {ox + V * D - B * t, oy - (D * W2 - A2 * t)},
                                {ox + t * B + V * D, oy - (H + D * W2)}};
  // A view with a left margin of 8 starts at 8; a view at 0 whose image begins at -40 starts at
  // -40.
  m_ptOrigin.x = m_rcView.left > 0 ? m_rcView.left : m_rcImage.left - m_rcView.left;
  m_ptOrigin.y = m_rcView.top > 0 ? m_rcView.top : m_rcImage.top - m_rcView.top;
  for (int k = 0; k < 4; ++k) {
    m_ptCorners[k].x = m_ptOrigin.x + RoundToLong(mx * corners[k][0]);
    m_ptCorners[k].y = m_ptOrigin.y + RoundToLong(my * corners[k][1]);
  }
  return TRUE;
}

// The caller provides room for eight doubles. An empty view gives zeros instead of a division by
// zero.
void CSurfaceViewRotation::GetCornerFractions(double* p) const {
  // Measured from the frame's origin: a margin or a normalisation moves the view, not the fractions.
  const double w = m_rcView.Width(), h = m_rcView.Height();
  for (int k = 0; k < 4; ++k) {
    p[2 * k] = w > 0 ? SnapCornerFraction((m_ptCorners[k].x - m_ptOrigin.x) / w) : 0.0;
    p[2 * k + 1] = h > 0 ? SnapCornerFraction((m_ptCorners[k].y - m_ptOrigin.y) / h) : 0.0;
  }
}

void CSurfaceViewRotation::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    CSurfaceView::Draw(dc);
    // The frame is computed before the flag is tested, so the corners stay current even when the
    // frame is hidden.
    if (!ComputeRotatedFrame(m_pStudiable, m_dAngle) || !m_bShowFrame) return;
    dc->MoveTo(m_ptCorners[0]);
    for (int k = 1; k <= 4; ++k) dc->LineTo(m_ptCorners[k % 4]);
    CRect inner = m_rcView;
    inner.DeflateRect(1, 1);
    CRgn outside, frame;
    // The whole interior is inverted first and the frame's polygon inverted back, which leaves the
    // inversion outside the frame only.
    if (outside.CreateRectRgnIndirect(&inner)) dc->InvertRgn(&outside);
    if (frame.CreatePolygonRgn(m_ptCorners, 4, ALTERNATE)) dc->InvertRgn(&frame);
  });
}

// ---- CSurfaceViewWithFilter -----------------------------------------------------------------------

CRect CSurfaceViewWithFilter::CutOffRect() const {
  auto* m = PreviewSurface(m_pStudiable);
  if (!m || !m_bShowCutOff || m_bSuppressCutOff) return CRect(0, 0, 0, 0);
  // A surface of one column or row, or a zero step, has no length to scale the cut-off by.
  const double lx = (m->GetNx() - 1) * m->GetStepMm(1), ly = (m->GetNy() - 1) * m->GetStepMm(2);
  if (!(lx > 0) || !(ly > 0)) return CRect(0, 0, 0, 0);
  // With 400 pixels over 10 mm, a cut-off of 0.8 mm is 32 pixels, so the half width is 16.
  const int hw = RoundToLong(m_rcImage.Width() / lx * m_dCutOffX) / 2;
  const int hh = RoundToLong(m_rcImage.Height() / ly * m_dCutOffY) / 2;
  CRect r(-hw, -hh, hw, hh);
  r.OffsetRect((m_rcView.left + m_rcView.right) / 2, (m_rcView.top + m_rcView.bottom) / 2);
  return r;
}

void CSurfaceViewWithFilter::Draw(CDC* pDC) {
  if (m_bMessageMode) return;
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    CSurfaceView::Draw(dc);
    CRect r = CutOffRect();
    if (r.IsRectEmpty()) return;
    CBrush hatch, black, white;
    hatch.CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 0));
    black.CreateSolidBrush(RGB(0, 0, 0));
    white.CreateSolidBrush(RGB(255, 255, 255));
    const int oldBk = dc->SetBkMode(TRANSPARENT);
    dc->FillRect(&r, &hatch);
    dc->SetBkMode(oldBk);
    // A black line inside a white one stays visible on dark and light images alike.
    dc->FrameRect(&r, &black);
    r.InflateRect(1, 1);
    dc->FrameRect(&r, &white);
  });
}
