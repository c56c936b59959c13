// "Deflection/Curvature Map": one value per radial line of a disc plotted over the angle, either the
// line's deflection (its height range) or the radius of the circle through the line with that sagitta.
#pragma once

#include <vector>

#include "GraphicParameterReserve.h"
#include "StudyFrameOf.h"

class CDiscMatrix;

class C3DStressMapReserve : public CStudyFrameOf<C3DStressMapReserve, CGraphicParameterReserve> {
  DECLARE_SERIAL(C3DStressMapReserve)
 public:
  enum { PARAMETER_DEFLECTION = 0, PARAMETER_RADIUS = 1 };

  C3DStressMapReserve();
  C3DStressMapReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C3DStressMapReserve(const C3DStressMapReserve& other);
  ~C3DStressMapReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  BOOL OnCommand(UINT nID) override;
  // The curve of the disc's radial lines; anything but a disc of radial lines keeps the curve there.
  void BuildCurve(CKXObject* pStudiable) override;

  // The parameter and the one record of the value list that names it (other fields zero).
  void SetParameter(int nParameter);

  int m_nParameter = PARAMETER_DEFLECTION;
};

// The value of each radial line of a meridian disc: its height range in Z steps, or (bRadius) the radius
// in mm of the circle through the line whose sagitta that range is; a flat line has no radius (-8888).
// Empty for anything but a meridian disc.
std::vector<double> RadialLineValues(const CDiscMatrix& disc, BOOL bRadius);

CReserve* New3DStressMapReserve(CView* pView, const CRect& rect, int nBankPosition);
