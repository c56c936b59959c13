/*
 * Sets up and draws the four axes of a graph in stages: they are made with their orientation,
 * given a range, placed on a side, coloured from the frame and then drawn. The middle stages just
 * fill fields of axes the caller owns, and the drawing works from what they left, so it comes
 * last.
 */
#include "StudyGraphAxes.h"

#include "Axis.h"
#include "KXDrawing.h"
#include "MetrologyReserve.h"

void MakeGraphAxes(std::unique_ptr<CAxis>& bottom, std::unique_ptr<CAxis>& top, std::unique_ptr<CAxis>& left,
                   std::unique_ptr<CAxis>& right) {
  // Assigning through the pointers destroys whatever axes the caller held before, so raw pointers
  // to those must not be kept across this call.
  for (std::unique_ptr<CAxis>* a : {&bottom, &top, &left, &right}) *a = std::make_unique<CAxis>();
  bottom->Reset(1);
  top->Reset(1);
  left->Reset(0);
  right->Reset(0);
}

void SetAxesRange(std::initializer_list<CAxis*> axes, int nOrientation, double dMin, double dMax) {
  // Each pointer must be non-null here; ApplyGraphAxisStyle and DrawGraphAxes are the ones that
  // pass over null.
  for (CAxis* a : axes) {
    a->m_nOrientation = nOrientation;
    a->m_dMin = dMin;
    a->m_dMax = dMax;
  }
}

void PlaceLabelledAxis(CAxis& axis, int nSide) {
  axis.m_nPosition = axis.m_nLabelSide = nSide;
  axis.m_bArrow = axis.m_bExtension = axis.m_bLabels = TRUE;
}

void PlacePlainAxis(CAxis& axis, int nSide) {
  axis.m_strUnit.Empty();
  axis.m_nPosition = axis.m_nLabelSide = nSide;
  axis.m_bArrow = axis.m_bExtension = axis.m_bLabels = FALSE;
}

void ApplyGraphAxisStyle(const CMetrologyReserve& frame, std::initializer_list<CAxis*> axes,
                         std::initializer_list<CAxis*> gridded) {
  for (CAxis* a : axes) {
    if (!a) continue;
    a->m_nAxisColor = frame.m_nAxisColor;
    a->m_nTextColor = frame.m_nTextColor;
  }
  const int grid = frame.m_GraphBkColor == kNoColourEntry ? 4 : GetShadeColourIndex(frame.m_GraphBkColor);
  for (CAxis* a : gridded)
    if (a) a->m_nGridColor = grid;
}

void ApplyGraphAxisStyle(const CMetrologyReserve& frame, std::initializer_list<CAxis*> axes) {
  ApplyGraphAxisStyle(frame, axes, axes);
}

void DrawGraphAxes(CDC* pDC, const CRect& graph, const CRect& frame, CAxis* pLeft, CAxis* pBottom, CAxis* pRight,
                   CAxis* pTop) {
  if (pLeft) pLeft->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  if (pBottom) pBottom->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
  if (pRight) pRight->DrawVertical(pDC, &graph, &frame, 1, 0.0);
  if (pTop) pTop->DrawHorizontal(pDC, &graph, &frame, 1, 0.0);
}
