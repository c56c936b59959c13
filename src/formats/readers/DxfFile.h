// Drawings of a profile outline as DXF text: the lines, arcs and polylines of the ENTITIES section are
// moved to the origin, ordered along X, joined over their gaps, cut where two lines overlap and sampled
// into a profile whose heights are the outline's Y. The writer puts a contour analysis's segments and
// arcs into a DXF file.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CContourAnalysis;
class CKXMatrix16;

struct TDxfPoint {
  double x = 0, y = 0;
};

// One element of the drawing: kind 0 a line (first and second point), kind 1 an arc (centre, radius,
// angles in radians counter-clockwise from X, start and end point, bounding box).
struct CDxfReadObj {
  int kind = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double dCentreX = 0, dCentreY = 0, dRadius = 0, dStartAngle = 0, dEndAngle = 0;
  double dStartX = 0, dStartY = 0, dEndX = 0, dEndY = 0;
  double dBoxXMin = 0, dBoxYMin = 0, dBoxXMax = 0, dBoxYMax = 0;

  void InitArc();
  // Of the two points (a line's first and second, an arc's start and end), the one with the smaller x
  // (left) or the greater x (right); (0, 0) for another kind.
  TDxfPoint GetLeftPoint() const;
  TDxfPoint GetRightPoint() const;
  // A line's smaller or greater x, an arc's bounding box.
  double LeftX() const;
  double RightX() const;
  // End points from the centre, radius and angles; the box over centre, start and end.
  void UpdateArcGeometry();
  void Move(double dx, double dy);
};

class CDxfObjTab : public std::vector<CDxfReadObj> {
 public:
  // A polyline piece from (x1, y1) to (x2, y2): a line for bulge 0, else the arc the bulge gives.
  void AddPolylineSegment(double x1, double y1, double x2, double y2, double dBulge);
};

// Direction of `to` seen from `from`, in [0, 2 pi).
double DxfVectorAngle(const TDxfPoint& from, const TDxfPoint& to);

// 1 when the first four lines are "  0", "SECTION", "  2", "HEADER".
int IsDxfFile(const CString& strPath);
// 1 with a new profile (the caller's), 0 when the drawing yields nothing or the question was closed
// otherwise, 2 on Cancel. bSilent skips the sampling question (spacings 0.1, no units).
int LoadDxfFile(const CString& strPath, CKXMatrix16*& pProfile, BOOL bSilent);
// The entities of the drawing as read (for tests and the loader): reading stops at the end of the
// file or at an entity cut short, keeping what was read.
CDxfObjTab ReadDxfEntities(const CString& strPath);
// 1 written; 0 when the analysis holds neither segments nor arcs, or the file cannot be written.
int SaveDxfFile(const CString& strPath, const CContourAnalysis& analysis);
