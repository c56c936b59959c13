#include "ProfileStudyClasses.h"

#include "DistanceMeasurementReserve.h"
#include "FilteredProfileReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(C2DDistanceMeasurementReserve)};
  AfxRegisterClasses(kClasses);
}
