#include "SurfaceStudyClasses.h"

#include "AbbottReserve.h"
#include "MeasurementReserve.h"
#include "SnakeDrawing.h"

void RegisterSurfaceStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAbbottReserve), RUNTIME_CLASS(CMeasurementReserve)};
  AfxRegisterClasses(kClasses);
  // The measuring cursor draws through the shapes' drawing table.
  RegisterSnakeDrawing();
}
