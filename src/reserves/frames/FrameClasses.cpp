/*
 * Hands the run-time classes of ten frame and axis types to the class registry in one call, which
 * has to happen before an archive looks one of them up by name; a class missing from the table is
 * not registered here.
 */
#include "FrameClasses.h"

#include "Axis.h"
#include "ImageReserve.h"
#include "OleReserve.h"
#include "ProfileMeasureReserve.h"
#include "ProfileReserve.h"
#include "StaticTextReserve.h"
#include "TextReserve.h"

void RegisterFrameClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CRectReserve),    RUNTIME_CLASS(CMetrologyReserve),
                                            RUNTIME_CLASS(CProfileReserve), RUNTIME_CLASS(CImageReserve),
                                            RUNTIME_CLASS(COleReserve),     RUNTIME_CLASS(CProfileMeasureReserve),
                                            RUNTIME_CLASS(CAxis),           RUNTIME_CLASS(CLogAxis),
                                            RUNTIME_CLASS(CRotaryAxis),     RUNTIME_CLASS(CTextReserve)};
  AfxRegisterClasses(kClasses);
}
