/*
 * Hands the runtime classes of six frames to AfxRegisterClasses in one call; a frame class added
 * to this group needs its own entry in kClasses to be registered with them.
 */
#include "FrequencyStudyClasses.h"

#include "DSPReserve.h"
#include "FractalPlotReserve.h"
#include "IsotropyReserve.h"
#include "ProfileSpectrumReserve.h"
#include "RosaceReserve.h"
#include "SpectrumReserve.h"

void RegisterFrequencyStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CSpectrumReserve), RUNTIME_CLASS(C2DSpectrumReserve),
                                            RUNTIME_CLASS(CDSPReserve), RUNTIME_CLASS(CRosaceReserve),
                                            RUNTIME_CLASS(CIsotropyReserve), RUNTIME_CLASS(CFractalPlotReserve)};
  AfxRegisterClasses(kClasses);
}
