#include "ProfileStudyClasses.h"

#include "FilteredProfileReserve.h"
#include "SpiralStepHeightReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(CSpiralStepHeightReserve)};
  AfxRegisterClasses(kClasses);
}
