/*
 * Hands the runtime classes of eight image frames to the class registry in one call, so that
 * reading an archived document can create these frames; a new archived frame class of this family
 * belongs in the same table.
 */
#include "ImageStudyClasses.h"

#include "3DReserve.h"
#include "BinaryImageReserve.h"
#include "ContinuousReserve.h"
#include "DiscImageReserve.h"
#include "ImageSeriesReserve.h"
#include "LevelReserve.h"
#include "PhotoReserve.h"
#include "WiredReserve.h"

void RegisterImageStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CPhotoReserve), RUNTIME_CLASS(CLevelReserve),
                                            RUNTIME_CLASS(CImageSeriesReserve), RUNTIME_CLASS(CDiscImageReserve),
                                            RUNTIME_CLASS(CBinaryImageReserve), RUNTIME_CLASS(C3DReserve),
                                            RUNTIME_CLASS(CWiredReserve), RUNTIME_CLASS(CContinuousReserve)};
  AfxRegisterClasses(kClasses);
}
