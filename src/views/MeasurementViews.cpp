/*
 * Lets the user drag bars over a profile and evaluates the samples between them. InitBars has to
 * run once the pair counts are set, because it creates the bars and links the movers to them. The
 * mouse handlers record what is held in m_nDragState (0 nothing, 1 a bar, 2 a mover) and in the
 * selection flags, change positions and ask for a repaint. Draw then computes each band afresh
 * from those positions. Bands, sample indexes and the step height share one mapping from fraction
 * to sample.
 */
#include "MeasurementViews.h"

#include <algorithm>
#include <cmath>

#include "GdiPlus.h"
#include "KXMatrix16.h"
#include "ObjectView.h"
#include "Utilities.h"
#include "WndDC.h"

int FractionToSampleIndex(double f, int nx) {
  // Returning early also keeps std::clamp from getting an upper bound below its lower one. With
  // 101 samples a fraction of 0.25 gives index 25 and 1.0 gives 100.
  if (nx <= 0) return -1;
  return std::clamp<int>(RoundToLong(f * (nx - 1)), 0, nx - 1);
}

BOOL CMeasurementProfileView::Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int n,
                                     double x, CWnd* pParent, UINT nID) {
  return CProfileView::Create(pStudiable, nLeft, nTop, nRight, nBottom, n, x, pParent, nID) ? 1 : 0;
}

void CMeasurementProfileView::InitBars() {
  // Negative counts become 0 before the cast, which would otherwise turn them into huge sizes.
  m_arrBars1.assign(2 * static_cast<size_t>(std::max(0, m_nPairs1)), CMeasureBar());
  m_arrBars2.assign(2 * static_cast<size_t>(std::max(0, m_nPairs2)), CMeasureBar());
  m_arrMovers1.assign(static_cast<size_t>(std::max(0, m_nPairs1)), CBarMover());
  m_arrMovers2.assign(static_cast<size_t>(std::max(0, m_nPairs2)), CBarMover());
  const size_t total = m_arrBars1.size() + m_arrBars2.size();
  size_t j = 0;
  // The counter j runs on across both groups, so all bars are spread evenly over the plot. With
  // two pairs in the first group and one in the second, the six bars sit at 0.5/6, 1.5/6 and so on
  // up to 5.5/6.
  auto setup = [&](std::vector<CMeasureBar>& bars, std::vector<CBarMover>& movers, int style) {
    for (size_t i = 0; i < bars.size(); ++i, ++j) {
      bars[i].SetLabelNumber(static_cast<int>(i));
      bars[i].m_bLabelShown = FALSE;
      bars[i].m_nPenStyle = style;
      bars[i].SetPosition(std::min((j + 0.5) / static_cast<double>(total), 1.0));
    }
    for (size_t k = 0; k < movers.size(); ++k) {
      movers[k].SetLabelNumber(static_cast<int>(k));
      // The movers keep addresses of vector elements, so resizing a bar vector later would leave
      // them dangling; InitBars must then run again.
      movers[k].Link(&bars[2 * k], &bars[2 * k + 1]);
      movers[k].m_bActive = TRUE;
    }
  };
  setup(m_arrBars1, m_arrMovers1, PS_SOLID);
  setup(m_arrBars2, m_arrMovers2, PS_DOT);
}

CRect CMeasurementProfileView::GetPlotRect() const {
  // A client area of 600 by 400 gives the rectangle (50, 35, 570, 370). The literal 50 in
  // DrawBands and OnMouseMove is this left margin and must change with it.
  return CRect(50, 35, m_rcClient.Width() - 30, m_rcClient.Height() - 30);
}

CMeasureBar* CMeasurementProfileView::GetSelectedBar() {
  for (auto* group : {&m_arrBars1, &m_arrBars2})
    for (CMeasureBar& b : *group)
      if (b.m_bSelected) return &b;
  return nullptr;
}

CBarMover* CMeasurementProfileView::GetSelectedMover() {
  for (auto* group : {&m_arrMovers1, &m_arrMovers2})
    for (CBarMover& m : *group)
      if (m.m_bSelected) return &m;
  return nullptr;
}

// Besides testing, this selects the bar it finds. Where zones overlap, the first group and then
// the lower index wins.
CMeasureBar* CMeasurementProfileView::HitTestBars(const CRect& p, int x, int y) {
  for (auto* group : {&m_arrBars1, &m_arrBars2})
    for (CMeasureBar& b : *group)
      if (b.m_bActive && b.HitTest(p.left, p.top, p.right, p.bottom, CPoint(x, y))) {
        b.m_bSelected = TRUE;
        return &b;
      }
  return nullptr;
}

CBarMover* CMeasurementProfileView::HitTestMovers(const CRect& p, int x, int y) {
  for (auto* group : {&m_arrMovers1, &m_arrMovers2})
    for (CBarMover& m : *group)
      if (m.HitTest(p.left, p.top, p.right, p.bottom, CPoint(x, y))) {
        m.m_bSelected = TRUE;
        return &m;
      }
  return nullptr;
}

int CMeasurementProfileView::GetBarSampleIndex(int n) const {
  auto* m = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
  if (!m || n < 1 || n > static_cast<int>(m_arrBars2.size())) return -1;
  // With one pair in the second group and none in the first, InitBars puts the bars at 0.25 and
  // 0.75; for 101 samples, bar 2 then gives index 75.
  return FractionToSampleIndex(m_arrBars2[static_cast<size_t>(n - 1)].m_dPosition, m->GetNx());
}

BOOL CMeasurementProfileView::ComputeBandStatistics(int x1, int x2, int& nLowest, int& nHighest, int& nMean) const {
  auto* m = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
  if (!m || m->GetNx() <= 0) return FALSE;
  const CRect p = GetPlotRect();
  const int nx = m->GetNx();
  // The same sample mapping as the curve: the plot's width spans nx - 1 steps.
  auto index = [&](int x) {
    // In a plot from 50 to 570, column 180 is the fraction 0.25, which is index 25 of 101 samples.
    // A plot without width gives index 0 instead of a division by zero.
    return p.Width() > 0 ? FractionToSampleIndex(static_cast<double>(x - p.left) / p.Width(), nx) : 0;
  };
  int i1 = index(x1), i2 = index(x2);
  if (i1 > i2) std::swap(i1, i2);
  LONG lo = m->At(i1, 0), hi = lo;
  long long sum = 0;
  for (int i = i1; i <= i2; ++i) {
    const LONG v = m->At(i, 0);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  // Both end samples count, so the divisor is at least 1. The integer division drops the fraction:
  // a sum of 7 over 2 samples gives 3.
  const long long mean = sum / (i2 - i1 + 1);
  double scale, offset;
  m_ZPrefs.ComputeSampleMapping(m, p.bottom, p.top, scale, offset);
  nLowest = RoundToLong(offset + lo * scale);
  nHighest = RoundToLong(offset + hi * scale);
  nMean = RoundToLong(offset + static_cast<double>(mean) * scale);
  return TRUE;
}

void CMeasurementProfileView::DrawBands(CDC* pDC, const std::vector<CMeasureBar>& bars, DWORD argb) {
  const CRect p = GetPlotRect();
  Gdiplus::Graphics g(pDC->GetSafeHdc());
  Gdiplus::SolidBrush brush{Gdiplus::Color(argb)};
  Gdiplus::Pen pen{Gdiplus::Color(argb), 1.0f};
  // The test on k + 1 skips an empty group and never reads past a last bar without a partner.
  for (size_t k = 0; k + 1 < bars.size(); k += 2) {
    int x1 = RoundToLong(bars[k].m_dPosition * (p.right - 50)) + 50;
    int x2 = RoundToLong(bars[k + 1].m_dPosition * (p.right - 50)) + 50;
    if (x1 > x2) std::swap(x1, x2);
    int lo, hi, mean;
    if (!ComputeBandStatistics(x1, x2, lo, hi, mean)) continue;
    // The lowest sample may lie on the larger pixel row, as rows grow downwards, so the top is the
    // smaller row and the height the absolute difference.
    g.FillRectangle(&brush, x1, std::min(lo, hi), x2 - x1, std::abs(lo - hi));
    g.DrawLine(&pen, 50, mean, p.right, mean);
  }
}

void CMeasurementProfileView::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    CProfileView::Draw(dc);
    if (!m_pStudiable) return;
    // The top byte is the alpha: 0x80 is about half, so the curve painted before stays visible
    // through the band. Bars come last and lie over both.
    DrawBands(dc, m_arrBars1, 0x80FF8000);
    if (m_bShowSecondGroup) DrawBands(dc, m_arrBars2, 0x804080FF);
    const CRect p = GetPlotRect();
    auto drawGroup = [&](std::vector<CMeasureBar>& bars, std::vector<CBarMover>& movers) {
      for (CMeasureBar& b : bars) b.Draw(dc, p.left, p.top, p.right, p.bottom);
      for (CBarMover& m : movers)
        if (m.m_bSelected) m.Draw(dc, p.left, p.top, p.right, p.bottom);
    };
    drawGroup(m_arrBars1, m_arrMovers1);
    if (m_bShowSecondGroup) drawGroup(m_arrBars2, m_arrMovers2);
  });
}

void CMeasurementProfileView::DeselectAll() {
  // Clearing one bar and one mover is enough, because the mouse handlers call this before hit
  // testing and a hit selects a single object.
  if (CMeasureBar* b = GetSelectedBar()) b->m_bSelected = FALSE;
  if (CBarMover* m = GetSelectedMover()) m->m_bSelected = FALSE;
}

void CMeasurementProfileView::OnMouseDown(UINT, int x, int y) {
  if (!m_pStudiable) return;
  DeselectAll();
  const CRect p = GetPlotRect();
  // Bars are tried before movers: when a pair is close together the mover's zone covers both bars,
  // and the other order would keep them from being pulled apart.
  if (HitTestBars(p, x, y))
    m_nDragState = 1;
  else if (HitTestMovers(p, x, y))
    m_nDragState = 2;
  else
    m_nDragState = 0;
  if (m_hWnd) Invalidate(FALSE);
}

void CMeasurementProfileView::OnMouseMove(UINT, int x, int y) {
  if (!m_pStudiable) return;
  const CRect p = GetPlotRect();
  const double f = p.right > 50 ? static_cast<double>(x - 50) / (p.right - 50) : 0.0;
  const HCURSOR sizeWE = LoadViewCursor(32644), arrow = LoadViewCursor(32512);
  if (m_nDragState == 0) {
    // While nothing is held the selection follows the cursor, which is what makes a mover appear
    // when the mouse passes over it.
    DeselectAll();
    const bool over = HitTestBars(p, x, y) || HitTestMovers(p, x, y);
    if (m_hWnd) Invalidate(FALSE);
    ::SetCursor(over ? sizeWE : arrow);
  } else if (m_nDragState == 2) {
    CBarMover* m = GetSelectedMover();
    if (!m || !m->m_pBar1 || !m->m_pBar2) {
      ::SetCursor(arrow);
      return;
    }
    const double a = m->m_pBar1->m_dPosition, b = m->m_pBar2->m_dPosition;
    // The pair's midpoint follows the cursor. For bars at 0.2 and 0.4 and f = 0.95, d is 0.65, cut
    // to 0.6 by the upper bar, so they end at 0.8 and 1.0.
    double d = f - (a + b) / 2;
    // The pair keeps its gap and stops at the ends.
    d = d > 0 ? std::min(d, 1 - std::max(a, b)) : std::max(d, -std::min(a, b));
    m->m_pBar1->SetPosition(a + d);
    m->m_pBar2->SetPosition(b + d);
    if (m_hWnd) Invalidate(FALSE);
    ::SetCursor(sizeWE);
  } else if (m_nDragState == 1) {
    if (CMeasureBar* b = GetSelectedBar()) {
      b->SetPosition(std::clamp(f, 0.0, 1.0));
      if (m_hWnd) Invalidate(FALSE);
    }
    ::SetCursor(sizeWE);
  }
}

// The selection stays until the next move, which evaluates it again in state 0.
void CMeasurementProfileView::OnMouseUp(UINT, int, int) { m_nDragState = 0; }

void CStepHeightMeasurementProfileView::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) { CMeasurementProfileView::Draw(dc); });
}

double CStepHeightMeasurementProfileView::ComputeStepHeight() const {
  auto* m = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
  // Four bars are needed, so the result is 0 until InitBars has run with two pairs.
  if (!m || m_arrBars1.size() < 4 || m->GetNx() <= 0) return 0;
  const int nx = m->GetNx();
  auto regionMean = [&](size_t a, size_t b) {
    int i1 = FractionToSampleIndex(m_arrBars1[a].m_dPosition, nx);
    int i2 = FractionToSampleIndex(m_arrBars1[b].m_dPosition, nx);
    if (i1 > i2) std::swap(i1, i2);
    long long sum = 0;
    for (int i = i1; i <= i2; ++i) sum += m->At(i, 0);
    // Unlike the band mean, this one keeps its fraction. It works on samples, not pixels, so the
    // window size does not affect the height.
    return static_cast<double>(sum) / (i2 - i1 + 1);
  };
  return m->GetStepMm(3) * std::fabs(regionMean(0, 1) - regionMean(2, 3));
}

CObject* GetListItemAt(const CObList& list, int n) {
  if (n < 0) return nullptr;
  POSITION pos = list.GetHeadPosition();
  for (int i = 0; pos; ++i) {
    CObject* p = list.GetNext(pos);
    // A node holding null also returns null, so the result does not tell such a node from an index
    // past the end.
    if (i == n) return p;
  }
  return nullptr;
}

BOOL ListContainsClass(const CObList& list, const CRuntimeClass* pClass) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const CObject* p = list.GetNext(pos);
    if (p && pClass && p->GetRuntimeClass() == pClass) return TRUE;
  }
  return FALSE;
}
