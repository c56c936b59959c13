#include "SurfaceStudyClasses.h"

#include "AbbottReserve.h"
#include "GrainMeasures.h"
#include "GrainsVolumeReserve.h"
#include "MeasurementReserve.h"
#include "SliceReserve.h"
#include "SnakeDrawing.h"

void RegisterSurfaceStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAbbottReserve), RUNTIME_CLASS(CMeasurementReserve),
                                              RUNTIME_CLASS(CGrainMeasures),
                                              RUNTIME_CLASS(CGrainsVolumeReserve), RUNTIME_CLASS(CSliceReserve)};
  AfxRegisterClasses(kClasses);
  // The measuring cursor draws through the shapes' drawing table.
  RegisterSnakeDrawing();
}
