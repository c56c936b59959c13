// What the stress study tests share: polar discs in the frame tests' document (caps, tilts and flat
// ones), frames bound to them as the page view makes them (without a view), pictures at 96 dpi and
// archive bytes.
#pragma once

#include "DiscMatrix.h"
#include "KXMatrix16Series.h"
#include "StressStudyClasses.h"
#include "study_test_fixture.h"

namespace stress_test {

using namespace study_test;

class StressTest : public StudyFramesTest<&RegisterStressStudyClasses> {
 protected:
  StressTest() { m_frameRect = CRect(20, 20, 420, 520); }
  // A meridian disc of nx radii (0 to 100 mm) by ny lines over a turn ("rad"), heights z(r mm, angle) in µm
  // on a Z step of 1e-5 µm.
  static CDiscMatrix* NewDisc(int nx, int ny, const std::function<double(double, double)>& z,
                              const CString& angleUnit = u"rad") {
    CKXMatrix16 m(nx, ny);
    const double turn = angleUnit == u"rad" ? 2 * kPi : 360.0;
    m.SetMatrixAxesAndLengths(u"mm", angleUnit, u"\u00B5m", 100.0, turn / ny * (ny - 1), FALSE, 1e-5);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        m.At(i, j) = static_cast<LONG>(std::lround(z(100.0 * i / (nx - 1), 2 * kPi * j / ny) / 1e-5));
    m.RecomputeZRange();
    return new CDiscMatrix(m);
  }
  // A cap of radius R (µm): the height r² / (2R) along every radial line.
  static CDiscMatrix* Cap(double dRadiusUm, int nx = 101, int ny = 36) {
    return NewDisc(nx, ny, [=](double r, double) { return (r * 1000) * (r * 1000) / (2 * dRadiusUm); });
  }
  TMainWindowPresent m_main;
};

}  // namespace stress_test
