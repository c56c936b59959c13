// The polar geometry of disc studiables and polar / Cartesian conversions.
#pragma once

#include "WinTypes.h"

class CKXBaseMatrix;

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
