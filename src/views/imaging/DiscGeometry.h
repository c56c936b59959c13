// The polar geometry of disc studiables and polar / Cartesian conversions.
#pragma once

#include <vector>

#include "WinTypes.h"

class CKXBaseMatrix;
class CKXObject;

struct TDiscGeometry {
  int nAngularCount;
  double dAngularStart;
  double dAngularExtent;
  double dAngularStep;
  int nRadialCount;
  double dRadialStart;
  double dRadialExtent;
  double dRadialStep;
  BOOL bFullTurn;
  BOOL bDiameterSampling;
};

void BuildDiscGeometry(const CKXBaseMatrix* pDisc, TDiscGeometry& geometry);
void DiscPolarToIndex(double dRadius, double dAngle, const TDiscGeometry& geometry, double& dColumn, double& dRow);
void CartesianToPolar(double x, double y, double& dRadius, double& dAngle);
double GetDiscRadialOrigin(const CKXBaseMatrix* pDisc);
double GetDiscAngularOrigin(const CKXBaseMatrix* pDisc);
// the angle the disc covers; diameter-sampled discs cover twice their angular axis
double GetDiscExtent(const CKXBaseMatrix* pDisc);

// Where a frame draws: two points in fractions of the frame (0..1, Y downwards) become its line
// record of six integers.
class IDiscLineView {
 public:
  virtual ~IDiscLineView() = default;
  virtual void FractionsToLine(double x0, double y0, double x1, double y1, int line[6]) const = 0;
};
struct TDiscLine {
  int v[6] = {0, 0, 0, 0, 0, 0};
};

// The radial scan lines of a disc (kind 6: radius along X, angle along Y), one per row. FALSE, the
// array unchanged, for another kind or a disc without radius extent (zero extent, or the offset
// cancelling it); TRUE with an empty array for a disc without rows.
BOOL ComputeDiscRadialLines(const CKXObject* pDisc, const IDiscLineView& view, std::vector<TDiscLine>& lines);
