/*
 * Archives a disc surface and measures matrices of any kind in millimetres or radians. The kind
 * comes from the axis units, and the length helpers ask for it on every call: for a polar disc
 * they exchange the axes, so X answers for the angle and Y for the radius.
 */
#include "DiscMatrix.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "UnitFamilies.h"
#include "Units.h"

IMPLEMENT_SERIAL(CDiscMatrix, CKXMatrix16, VERSIONABLE_SCHEMA | 1)

void CDiscMatrix::Serialize(CArchive& ar) {
  if (ar.IsLoading()) ar.GetObjectSchema();
  ar.SerializeClass(RUNTIME_CLASS(CKXMatrix16));
  // The qualified call goes straight to the sample form, past any override in CKXMatrix16, whose
  // class reference is already handled above.
  CKXMatrix<LONG>::Serialize(ar);
}

int CDiscMatrix::GetStudiableType() const {
  // Worked out from the unit strings at each call, so changing a unit can change the kind.
  const BOOL bRadius = IsMetricLengthUnit(m_strXLengthUnit) || IsImperialLengthUnit(m_strXLengthUnit);
  return bRadius && IsAngleUnit(m_strYLengthUnit) ? STUDIABLE_DISC : STUDIABLE_DISC_2;
}

namespace {

bool IsPolar(const CKXBaseMatrix& m) { return m.GetStudiableType() == STUDIABLE_DISC; }

double AxisLengthMm(const CKXBaseMatrix& m, SHORT nAxis) {
  const int n = nAxis == AXIS_X ? m.m_nx : m.m_ny;
  // n points span n - 1 steps: 5 points 2 mm apart give 8 mm, a single point 0.
  return UnitToMillimetreFactor(m.GetStepUnit(nAxis)) * (n - 1) * m.GetStep(nAxis);
}

}  // namespace

double AngleUnitToRadianFactor(const CString& strUnit) {
  if (strUnit == u"\u00B0" || strUnit.CompareNoCase(u"deg") == 0) return 3.14159265358979323846 / 180.0;
  return UnitToMillimetreFactor(strUnit);
}

double GetMatrixLengthX(const CKXBaseMatrix& m) {
  // The angle axis of a disc: the unit factors would take degrees for radians.
  if (IsPolar(m)) return AngleUnitToRadianFactor(m.GetStepUnit(AXIS_Y)) * (m.m_ny - 1) * m.GetStep(AXIS_Y);
  return AxisLengthMm(m, AXIS_X);
}

double GetMatrixLengthY(const CKXBaseMatrix& m) { return AxisLengthMm(m, IsPolar(m) ? AXIS_X : AXIS_Y); }

double GetMatrixStepYMm(const CKXBaseMatrix& m) {
  const SHORT nAxis = IsPolar(m) ? AXIS_X : AXIS_Y;
  return UnitToMillimetreFactor(m.GetStepUnit(nAxis)) * m.GetStep(nAxis);
}

CString GetMatrixLengthUnitY(const CKXBaseMatrix& m) { return m.GetLengthUnit(IsPolar(m) ? AXIS_X : AXIS_Y); }

double GetMatrixOuterCoordinateMm(const CKXBaseMatrix& m) {
  if (IsPolar(m)) {
    const double dLast = (m.m_nx - 1) / m.m_dXRatio * m.m_dXStep + m.m_dXOffset;
    // Radii may run from -5 to 3, where the outermost is 5.
    return std::max(std::fabs(dLast), std::fabs(m.m_dXOffset)) * UnitToMillimetreFactor(m.m_strXLengthUnit);
  }
  return ((m.m_ny - 1) / m.m_dYRatio * m.m_dYStep + m.m_dYOffset) * UnitToMillimetreFactor(m.m_strYLengthUnit);
}
