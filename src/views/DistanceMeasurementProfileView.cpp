/*
 * Sets up a measuring profile view with a single pair of bars, paints the inherited drawing
 * through a buffer and turns the gap between the bars into millimetres.
 */
#include "DistanceMeasurementProfileView.h"

#include <cmath>

#include "KXMatrix16.h"
#include "ObjectView.h"
#include "Units.h"

CDistanceMeasurementProfileView::CDistanceMeasurementProfileView() {
  m_nPairs1 = 1;
  m_nPairs2 = 0;
}

BOOL CDistanceMeasurementProfileView::PreCreateWindow(CREATESTRUCT& cs) {
  // Windows sends double-click messages only to classes with this style. A class already chosen is
  // kept.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  return TRUE;
}

BOOL CDistanceMeasurementProfileView::Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom,
                                             int nZoomDivisions, double dZoomStart, CWnd* pParent, UINT nID) {
  return CProfileView::Create(pStudiable, nLeft, nTop, nRight, nBottom, nZoomDivisions, dZoomStart, pParent, nID) ? 1
                                                                                                                  : 0;
}

void CDistanceMeasurementProfileView::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) { CMeasurementProfileView::Draw(dc); });
}

double CDistanceMeasurementProfileView::GetCursorDistanceMm() const {
  auto* m = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
  if (!m || m_arrBars1.size() + m_arrBars2.size() != 2) return 0.0;
  const std::vector<CMeasureBar>& bars = m_arrBars1.size() == 2 ? m_arrBars1 : m_arrBars2;
  // Positions are fractions of the profile's length, which has one interval fewer than points.
  // Bars at 0.2 and 0.7 on 1001 points 0.5 µm apart are 250 µm, or 0.25 mm, apart; their order
  // does not matter.
  return std::fabs(bars[0].m_dPosition - bars[1].m_dPosition) * (m->GetNx() - 1) * m->m_dXStep *
         UnitToMillimetreFactor(m->m_strXStepUnit);
}
