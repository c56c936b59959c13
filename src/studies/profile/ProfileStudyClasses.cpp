#include "ProfileStudyClasses.h"

#include "FilteredProfileReserve.h"
#include "MotifsReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(CMotifsReserve)};
  AfxRegisterClasses(kClasses);
}
