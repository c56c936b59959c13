// The axes of a study frame's graph: bottom and top across, left and right up; the outer ones carry
// the labels, the inner ones close the box; all take the frame's axis and text colours, and the
// gridded ones the graph background's shade.
#pragma once

#include <initializer_list>
#include <memory>

class CAxis;
class CDC;
class CMetrologyReserve;
class CRect;

// New axes: bottom and top across (orientation 1), left and right up (orientation 0).
void MakeGraphAxes(std::unique_ptr<CAxis>& bottom, std::unique_ptr<CAxis>& top, std::unique_ptr<CAxis>& left,
                   std::unique_ptr<CAxis>& right);
// The axes in one orientation (1 across, 0 up) from dMin to dMax.
void SetAxesRange(std::initializer_list<CAxis*> axes, int nOrientation, double dMin, double dMax);
// An outer axis on side nSide (0 top, 1 right, 2 bottom, 3 left) with its labels, arrow and extension.
void PlaceLabelledAxis(CAxis& axis, int nSide);
// An inner axis on side nSide: no unit, labels, arrow or extension.
void PlacePlainAxis(CAxis& axis, int nSide);
// The frame's axis and text colours on the axes; the grid colour on the gridded ones: the shade of the
// graph background, grey when the graph has none. Null axes are passed over.
void ApplyGraphAxisStyle(const CMetrologyReserve& frame, std::initializer_list<CAxis*> axes,
                         std::initializer_list<CAxis*> gridded);
// Every axis gridded.
void ApplyGraphAxisStyle(const CMetrologyReserve& frame, std::initializer_list<CAxis*> axes);
// The graph's four axes drawn in this order (the later over the earlier); null axes are passed over.
void DrawGraphAxes(CDC* pDC, const CRect& graph, const CRect& frame, CAxis* pLeft, CAxis* pBottom, CAxis* pRight,
                   CAxis* pTop);
