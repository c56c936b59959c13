/*
 * Registers the runtime classes of the eight table frames in one call.
 */
#include "TableStudyClasses.h"

#include "ResultTrackingReserve.h"
#include "GrainStatisticsReserve.h"
#include "PamParametersReserve.h"
#include "PaperParametersReserve.h"
#include "PhaseDisplacementReserve.h"
#include "SeriesParametersReserve.h"
#include "SpreadSheetReserve.h"

void RegisterTableStudyClasses() {
  // A table class added to the program needs an entry here to be registered with the others. The
  // array is static, so the pointers stay valid after the call returns.
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CParametersReserve), RUNTIME_CLASS(CSeriesParametersReserve),
                                            RUNTIME_CLASS(CResultTrackingReserve), RUNTIME_CLASS(CSpreadSheetReserve),
                                            RUNTIME_CLASS(CPaperParametersReserve), RUNTIME_CLASS(CPAMParametersReserve),
                                            RUNTIME_CLASS(CGrainStatisticsReserve),
                                            RUNTIME_CLASS(CPhaseDisplacementReserve)};
  AfxRegisterClasses(kClasses);
}
