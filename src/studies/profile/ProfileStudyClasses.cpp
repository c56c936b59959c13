#include "ProfileStudyClasses.h"

#include "FilteredProfileReserve.h"
#include "MorphologicalEnvelopeReserve.h"
#include "MotifsReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(CMotifsReserve),
                                               RUNTIME_CLASS(CMorphologicalEnvelopeReserve)};
  AfxRegisterClasses(kClasses);
}
