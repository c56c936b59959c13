#include "ProfileStudyClasses.h"

#include "FilteredProfileReserve.h"
#include "ProfileSeriesReserve.h"
#include "SlopeHistogramReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(CProfileSeriesReserve),
                                               RUNTIME_CLASS(CSlopeHistogramReserve)};
  AfxRegisterClasses(kClasses);
}
