#include "ProfileStudyClasses.h"

#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve)};
  AfxRegisterClasses(kClasses);
}
