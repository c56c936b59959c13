// Results of the kernels that share their rows out over the worker threads are the same whatever
// the number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BearingCurve.h"
#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "KernelTestHelpers.h"
#include "NumbersPrefs.h"
#include "ParallelFor.h"
#include "Rotation.h"

using namespace k2test;

namespace {

// Copies the samples out, so a result outlives its matrix and two results compare element by
// element.
std::vector<LONG> Samples(const CKXMatrix16& m) {
  return std::vector<LONG>(m.GetSamples(), m.GetSamples() + m.GetSampleCount());
}

// Sets the thread count back to 0 when the test ends, also when a fatal ASSERT returns early, so
// the 5 of the second pass does not reach later tests.
struct ThreadCountGuard {
  ~ThreadCountGuard() { qpar::SetThreadCount(0); }
};

}  // namespace

TEST(ThreadCount, LevellingFormsFiltersTurnsAndBearingCurvesDoNotDependOnIt) {
  ThreadCountGuard guard;
  unsigned seed = 3;
  // Built once, before both passes, so they share one input. The seed wraps as unsigned arithmetic
  // allows, and the noise term lies between 0 and 199.
  auto s = MakeSurface(301, 1100, [&](int i, int j) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<LONG>(40 * i - 7 * j + 900.0 * std::sin(i * 0.05 + j * 0.02) + int((seed >> 8) % 200));
  });
  CMask mask(301, 1100);
  mask.Fill(MASK_MEASURED);
  for (int j = 100; j < 140; ++j) mask.Cell(j, j) = MASK_NOT_MEASURED;

  // Pass 0 runs on one thread and is the reference; pass 1 runs on five. Both must push their
  // results in the same order, since they are compared by index.
  std::vector<std::vector<LONG>> results[2];
  for (int pass = 0; pass < 2; ++pass) {
    qpar::SetThreadCount(pass == 0 ? 1 : 5);
    std::unique_ptr<CKXMatrix16> level(LevelMatrix16(s.get(), nullptr, FALSE, FALSE, FALSE, CurrentComputationContext()));
    std::unique_ptr<CKXMatrix16> masked(LevelMatrix16(s.get(), &mask, FALSE, FALSE, FALSE, CurrentComputationContext()));
    CKXMatrix16* pForm = nullptr;
    ASSERT_TRUE(FitAndRemoveForm(3, s.get(), &pForm, &mask, nullptr, nullptr));
    std::unique_ptr<CKXMatrix16> form(pForm);
    CKXMatrix16* pR = nullptr;
    CKXMatrix16* pW = nullptr;
    ASSERT_TRUE(ApplyStudiableFilter(s.get(), nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE,
                                     CProxyBarGraph(nullptr), 0.05, 0.05, ReadFilterPrefs(), CurrentComputationContext()));
    std::unique_ptr<CKXMatrix16> r(pR), w(pW);
    ASSERT_TRUE(level && masked && r && w);
    results[pass] = {Samples(*level), Samples(*masked), Samples(*form), Samples(*r), Samples(*w)};
    // Turns, plain and with non-measured points, and the bearing-ratio curve with its classes.
    CKXMatrix16 holed(*s);
    // Gets a copy of the mask, because the local one is used again in the second pass.
    holed.SetMask(new CMask(mask));
    for (const CKXMatrix16* p : {static_cast<const CKXMatrix16*>(s.get()), static_cast<const CKXMatrix16*>(&holed)})
      for (BOOL bOuter : {FALSE, TRUE}) {
        std::unique_ptr<CKXMatrix16> turned;
        ASSERT_TRUE(RotateMatrix16(p, turned, bOuter, 30.0, nullptr, CurrentComputationContext()));
        results[pass].push_back(Samples(*turned));
      }
    for (const CKXMatrix16* p : {static_cast<const CKXMatrix16*>(s.get()), static_cast<const CKXMatrix16*>(&holed)}) {
      CKXMatrix16 curve(1001, 1), density(1001, 1);
      ASSERT_TRUE(ComputeAbbottCurve(&density, p, &curve));
      results[pass].push_back(Samples(curve));
      results[pass].push_back(Samples(density));
    }
  }
  // The comparison is exact, without tolerance. Index 0 to 4 are the two levellings, the form and
  // the two filter outputs, 5 to 8 the turns, 9 to 12 curve and density, for the plain surface
  // first.
  for (size_t k = 0; k < results[0].size(); ++k) EXPECT_EQ(results[0][k], results[1][k]) << "result " << k;
}
