/*
 * A single table lists the runtime classes passed to AfxRegisterClasses; another archived class of
 * this study would be added to it.
 */
#include "StressStudyClasses.h"

#include "Stress3DReserve.h"
#include "StressData.h"
#include "StressMapReserve.h"
#include "WaferStressReserve.h"

void RegisterStressStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(C3DStressReserve), RUNTIME_CLASS(C3DStressMapReserve),
                                              RUNTIME_CLASS(CWaferStressReserve), RUNTIME_CLASS(CStressData)};
  AfxRegisterClasses(kClasses);
}
