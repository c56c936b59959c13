#include "SurfaceStudyClasses.h"

#include "AbbottReserve.h"
#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "GrainMeasures.h"
#include "GrainsVolumeReserve.h"
#include "LpeReserve.h"
#include "MeasurementReserve.h"
#include "SliceReserve.h"
#include "SnakeDrawing.h"
#include "VolumeParametersReserve.h"

void RegisterSurfaceStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAbbottReserve), RUNTIME_CLASS(CMeasurementReserve),
                                              RUNTIME_CLASS(CGrainMeasures),
                                              RUNTIME_CLASS(CGrainsVolumeReserve), RUNTIME_CLASS(CSliceReserve),
                                              RUNTIME_CLASS(CAbbottRkReserve), RUNTIME_CLASS(CAbbottRqReserve),
                                              RUNTIME_CLASS(CVolumeParametersReserve)};
  AfxRegisterClasses(kClasses);
  static CRuntimeClass* const kWatershedClasses[] = {RUNTIME_CLASS(CLpeReserve)};
  AfxRegisterClasses(kWatershedClasses);
  // The measuring cursor draws through the shapes' drawing table.
  RegisterSnakeDrawing();
}
