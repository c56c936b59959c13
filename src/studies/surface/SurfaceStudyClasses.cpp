/*
 * Makes the surface study frames known to the class registry, one list of runtime classes after
 * another, and then sets up the drawing of shapes. An MFC archive stores an object's class by name
 * and looks that name up on loading, so the registration has to come before the first document
 * holding such a frame is read.
 */
#include "SurfaceStudyClasses.h"

#include "AbbottReserve.h"
#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "ComplexityReserve.h"
#include "ContourReserve.h"
#include "DistributionReserve.h"
#include "GrainDistributionReserve.h"
#include "GrainMeasurementReserve.h"
#include "GrainMeasures.h"
#include "GrainsVolumeReserve.h"
#include "IAAbbottReserve.h"
#include "HoleVolumeReserve.h"
#include "LpeReserve.h"
#include "MeasurementReserve.h"
#include "MicroValleysNetworkReserve.h"
#include "PcdReserve.h"
#include "SliceReserve.h"
#include "SnakeDrawing.h"
#include "StepHeight3DReserve.h"
#include "VolumeParametersReserve.h"
#include "WrinkleMeasureReserve.h"

void RegisterSurfaceStudyClasses() {
  // A new frame class that documents can hold has to join one of these lists; RUNTIME_CLASS needs
  // the full class declaration, hence the header of each class above.
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAbbottReserve), RUNTIME_CLASS(CMeasurementReserve),
                                              RUNTIME_CLASS(CGrainMeasures),
                                              RUNTIME_CLASS(CGrainsVolumeReserve), RUNTIME_CLASS(CSliceReserve),
                                              RUNTIME_CLASS(CAbbottRkReserve), RUNTIME_CLASS(CAbbottRqReserve),
                                              RUNTIME_CLASS(CVolumeParametersReserve),
                                              RUNTIME_CLASS(CMicroValleysNetworkReserve), RUNTIME_CLASS(CIAAbbottReserve),
                                              RUNTIME_CLASS(CHoleVolumeReserve), RUNTIME_CLASS(CContourReserve)};
  AfxRegisterClasses(kClasses);
  // The entries point to the classes' own static CRuntimeClass objects, so nothing here is
  // allocated or has to be freed.
  static CRuntimeClass* const kGrainClasses[] = {RUNTIME_CLASS(CGrainMeasurementReserve),
                                                   RUNTIME_CLASS(CDistributionReserve),
                                                   RUNTIME_CLASS(CGrainDistributionReserve)};
  AfxRegisterClasses(kGrainClasses);
  static CRuntimeClass* const kWatershedClasses[] = {RUNTIME_CLASS(CLpeReserve), RUNTIME_CLASS(CPcdReserve)};
  AfxRegisterClasses(kWatershedClasses);
  static CRuntimeClass* const kStepClasses[] = {RUNTIME_CLASS(C3DStepHeightReserve)};
  AfxRegisterClasses(kStepClasses);
  static CRuntimeClass* const kRegionClasses[] = {RUNTIME_CLASS(CComplexityReserve),
                                                    RUNTIME_CLASS(CWrinkleMeasureReserve)};
  AfxRegisterClasses(kRegionClasses);
  // The measuring cursor draws through the shapes' drawing table.
  RegisterSnakeDrawing();
}
