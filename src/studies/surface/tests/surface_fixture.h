// What the surface study tests share: studiables put in the frame tests' document and the two
// frames bound to them, initialised as the page view makes them.
#pragma once

#include "AbbottReserve.h"
#include "MeasurementReserve.h"
#include "SurfaceStudyClasses.h"
#include "study_test_fixture.h"

namespace surface_test {

using namespace study_test;

// The surface tests' pictures are all of one size.
struct Picture : study_test::Picture {
  using study_test::Picture::Picture;
  Picture() : study_test::Picture(460, 420) {}
};

using SurfaceStudyTest = StudyFramesTest<&RegisterSurfaceStudyClasses>;

}  // namespace surface_test
