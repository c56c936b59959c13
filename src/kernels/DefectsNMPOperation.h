// One step of the retouching of points (defects and non-measured points), as the retouching
// operator stores it and the defect-erasing kernel reads it. The operator adds its archive form.
#pragma once

#include <memory>

#include "Object.h"
#include "Snake.h"

// Methods of a retouching step.
enum EDefectsMethod {
  DEFECTS_SMOOTH = 0,
  DEFECTS_LINE_OR_PLANE = 1,
  DEFECTS_NON_MEASURED = 2,
  DEFECTS_MAXIMUM = 3,
  DEFECTS_MINIMUM = 4,
  DEFECTS_MEAN = 5,
};

// Where methods 3 to 5 (and the plane) take their reference values.
enum EDefectsReference {
  DEFECTS_REFERENCE_OUTLINE = 0,
  DEFECTS_REFERENCE_INSIDE = 1,
  DEFECTS_REFERENCE_WHOLE = 2,
};

class CDefectsNMPOperation : public CObject {
 public:
  CDefectsNMPOperation() = default;
  CDefectsNMPOperation(const CDefectsNMPOperation&) = delete;
  CDefectsNMPOperation& operator=(const CDefectsNMPOperation&) = delete;
  ~CDefectsNMPOperation() override = default;

  int m_bRegion = 0;                // non-zero: only inside the selection shape
  std::unique_ptr<CSnake> m_pSnake;  // the selection shape, owned
  BOOL m_bNonMeasuredOnly = FALSE;  // "Retouch only non-measured points"
  int m_nMethod = DEFECTS_SMOOTH;
  int m_nReferenceSource = DEFECTS_REFERENCE_OUTLINE;
  BOOL m_bDilation = FALSE;
  double m_dDilationDistance = 0.0;  // millimetres
  BOOL m_bSmallZones = FALSE;
  int m_nSmallZoneSize = 0;  // points
};
