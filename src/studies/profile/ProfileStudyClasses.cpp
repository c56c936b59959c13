/*
 * Hands the runtime classes of the profile study frames to the framework in one call, so that an
 * archive naming one of them can find the class and create the object. It creates no frame itself,
 * and must have run before a document containing such frames is read.
 */
#include "ProfileStudyClasses.h"

#include "DistanceMeasurementReserve.h"
#include "CriticalSizeReserve.h"
#include "FilteredProfileReserve.h"
#include "GraphicParameterReserve.h"
#include "HoleSurface2DReserve.h"
#include "ProfilesRkReserve.h"
#include "SpiralStepHeightReserve.h"
#include "MorphologicalEnvelopeReserve.h"
#include "MotifsReserve.h"
#include "ProfileSeriesReserve.h"
#include "SlopeHistogramReserve.h"
#include "StepHeightMeasurementReserve.h"

void RegisterProfileStudyClasses() {
  // RUNTIME_CLASS needs the full class declaration, hence the study headers above. A frame class
  // added to the profile studies needs an entry here as well as its own serial macros.
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CStepHeightMeasurementReserve),
                                               RUNTIME_CLASS(CFilteredProfileReserve),
                                               RUNTIME_CLASS(C2DDistanceMeasurementReserve),
                                               RUNTIME_CLASS(CProfilesRkReserve),
                                               RUNTIME_CLASS(CGraphicParameterReserve),
                                               RUNTIME_CLASS(CCriticalSizeReserve),
                                               RUNTIME_CLASS(CSpiralStepHeightReserve),
                                               RUNTIME_CLASS(CMotifsReserve),
                                               RUNTIME_CLASS(CMorphologicalEnvelopeReserve),
                                               RUNTIME_CLASS(CProfileSeriesReserve),
                                               RUNTIME_CLASS(CSlopeHistogramReserve),
                                               RUNTIME_CLASS(CMeasurement2DReserve),
                                               RUNTIME_CLASS(CHoleSurface2DReserve)};
  AfxRegisterClasses(kClasses);
}
