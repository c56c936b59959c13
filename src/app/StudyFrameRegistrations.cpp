#include "StudyFrameRegistrations.h"

#include "AbbottReserve.h"
#include "ImageReserve.h"
#include "MeasurementReserve.h"
#include "ProfileReserve.h"
#include "ReserveClassTable.h"
#include "StepHeightMeasurementReserve.h"
#include "resource.h"

void RegisterStudyFrames() {
  // Each kind's display study; it also answers the kind's study commands whose frame is not built.
  RegisterStudyReserve(1, ID_STUDIES_PROFILE, &NewProfileReserve, "CProfileReserve");
  RegisterStudyReserve(1, ID_STUDIES_STEP_HEIGHT, &NewStepHeightMeasurementReserve, "CStepHeightMeasurementReserve");
  RegisterStudyReserve(2, ID_STUDIES_PSEUDO_COLOR, &NewImageReserve, "CImageReserve");
  for (int kind : {1, 2, 6}) RegisterStudyReserve(kind, ID_STUDIES_ABBOTT, &NewAbbottReserve, "CAbbottReserve");
  RegisterStudyReserve(2, ID_STUDIES_DISTANCE, &NewMeasurementReserve, "CMeasurementReserve");
}
