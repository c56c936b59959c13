// What the frequency study tests share: surfaces and profiles of known waves in the frame tests'
// document, the two frames bound to them as the page view makes them, a main window for the
// commands, pictures at 96 dpi, and archive bytes laid out field by field.
#pragma once

#include "FrequencyStudyClasses.h"
#include "ProfileSpectrumReserve.h"
#include "SpectrumReserve.h"
#include "study_test_fixture.h"

namespace frequency_test {

using namespace study_test;

using FrequencyTest = StudyFramesTest<&RegisterFrequencyStudyClasses>;

// The tests of one frame on square surfaces, nSide samples a side unless told.
template <class TFrame, int nSide>
class SurfaceFrameTest : public FrequencyTest {
 protected:
  std::unique_ptr<TFrame> Frame(const std::function<double(int, int)>& z, int n = nSide) {
    return NewFrameOnSurface<TFrame>(n, z);
  }
};

}  // namespace frequency_test
