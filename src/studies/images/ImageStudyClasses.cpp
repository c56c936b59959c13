#include "ImageStudyClasses.h"

#include "BinaryImageReserve.h"
#include "DiscImageReserve.h"
#include "ImageSeriesReserve.h"
#include "LevelReserve.h"
#include "PhotoReserve.h"

void RegisterImageStudyClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CPhotoReserve), RUNTIME_CLASS(CLevelReserve),
                                            RUNTIME_CLASS(CImageSeriesReserve), RUNTIME_CLASS(CDiscImageReserve),
                                            RUNTIME_CLASS(CBinaryImageReserve)};
  AfxRegisterClasses(kClasses);
}
