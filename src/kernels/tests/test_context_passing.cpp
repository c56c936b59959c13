// The kernels that compact a result do so under the context their caller hands them, whatever
// context the thread holds meanwhile; the mean line a load takes keeps the profile's units under any.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "HeightTransforms.h"
#include "KernelTestHelpers.h"
#include "LineCorrection.h"
#include "MicroValleys.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "SharedKernels.h"
#include "SpatialFilter.h"
#include "SurfaceFixtures.h"
#include "Zoom.h"

namespace {

// 0.1 mm long in "mm": normalised, its length unit becomes µm.
std::unique_ptr<CKXMatrix16> ShortProfile() {
  auto p = k2test::MakeSurface(1001, 1, [](int i, int) { return static_cast<LONG>(i % 100); });
  p->m_strXStepUnit = u"\u00B5m";
  p->m_strXLengthUnit = u"mm";
  p->m_dXRatio = 1000;
  p->m_dXStep = 0.1;
  return p;
}

using TKernel = std::function<std::unique_ptr<CKXMatrix16>(const CKXMatrix16&, const CComputationContext&)>;

struct TKernelCase {
  const char* name;
  TKernel run;
  bool bKeepsUnits = false;  // keeps the units it is given, whatever the context says
};

const TKernelCase kKernels[] = {
    {"ZoomMatrix16",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       const double window[4] = {0.0, 0.0, 1.0, 0.0};
       return ZoomMatrix16(window, &p, TRUE, c);
     }},
    {"ResampleNearestMatrix16",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       return ResampleNearestMatrix16(&p, 501, 1, TRUE, nullptr, c);
     }},
    {"ResampleMatrix16",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       std::unique_ptr<CKXMatrix16> r;
       ResampleMatrix16(&p, r, 501, 1, RESAMPLE_DEFAULT_Z_LEVELS, FALSE, FALSE, TRUE, nullptr, c);
       return r;
     }},
    {"ThresholdHeights",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       std::unique_ptr<CKXMatrix16> r;
       ThresholdHeights(&p, r, TRUE, TRUE, 0.9, 0.1, nullptr, c);
       return r;
     }},
    {"MovingAverageSmooth",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       std::unique_ptr<CKXMatrix16> r;
       MovingAverageSmooth(&p, r, 2, 0, c);
       return r;
     }},
    {"SpatialMeanFilter",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       return std::unique_ptr<CKXMatrix16>(SpatialMeanFilter(&p, 3, 1, c));
     }},
    {"ReplaceProfileByMeanLine",
     [](const CKXMatrix16& p, const CComputationContext& c) {
       auto r = std::make_unique<CKXMatrix16>(p);
       return ReplaceProfileByMeanLine(r.get(), 0.01, c.filter, c) ? std::move(r) : nullptr;
     },
     true},
};

}  // namespace

TEST(ContextPassing, EachKernelCompactsUnderTheContextItIsHanded) {
  CComputationContext normalising;
  normalising.filter = TFilterPrefs();
  const CComputationContext keeping = normalising.KeepingUnits();
  struct TWay {
    const CComputationContext& handed;
    const CComputationContext& thread;
    const char16_t* pszUnit;
  };
  const TWay ways[] = {{normalising, keeping, u"\u00B5m"}, {keeping, normalising, u"mm"}};
  for (const TKernelCase& k : kKernels) {
    for (const TWay& w : ways) {
      SCOPED_TRACE(testing::Message() << k.name << (w.handed.units.bNormalise ? " normalising" : " keeping"));
      // The thread holds the other policy meanwhile: the kernel must not look at it.
      CComputationScope scope(w.thread);
      auto source = ShortProfile();
      std::unique_ptr<CKXMatrix16> r = k.run(*source, w.handed);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->m_strXLengthUnit, CString(k.bKeepsUnits ? u"mm" : w.pszUnit));
    }
  }
}

namespace {

// The kernels that may move the Z origin to the mean, each asked to.
const struct {
  const char* name;
  std::function<std::unique_ptr<CKXMatrix16>(const CKXMatrix16&, const CComputationContext&)> run;
} kOriginKernels[] = {
    {"LevelMatrix16",
     [](const CKXMatrix16& s, const CComputationContext& c) {
       return std::unique_ptr<CKXMatrix16>(LevelMatrix16(&s, nullptr, FALSE, FALSE, TRUE, c));
     }},
    {"CorrectLineDefects",
     [](const CKXMatrix16& s, const CComputationContext& c) {
       std::unique_ptr<CKXMatrix16> r;
       return CorrectLineDefects(&s, r, LINE_CORRECTION_MEAN, LINE_CORRECTION_ROWS, nullptr, TRUE, nullptr, c)
                  ? std::move(r)
                  : nullptr;
     }},
};

}  // namespace

TEST(ContextPassing, TheZOriginMovesToTheMeanWhenTheHandedContextSaysHeightsAreAbsolute) {
  // An offset of its own, which an origin moved to the mean replaces.
  const auto source = fixtures::Metric(k2test::MakeSurface(
      40, 12, [](int i, int j) { return static_cast<LONG>(5000 + 3 * i + 40 * (j % 3) + (i * j) % 7); }));
  source->m_dZOffset = 0.25;
  CComputationContext absolute;
  absolute.bAbsoluteHeight = TRUE;
  const CComputationContext relative;
  for (const auto& k : kOriginKernels) {
    // Both threads compute the same input at once, each under its own context.
    std::vector<std::unique_ptr<CKXMatrix16>> onResults(50), offResults(50);
    auto run = [&](const CComputationContext& c, std::vector<std::unique_ptr<CKXMatrix16>>& out) {
      for (auto& r : out) r = k.run(*source, c);
    };
    std::thread on(run, std::cref(absolute), std::ref(onResults));
    std::thread off(run, std::cref(relative), std::ref(offResults));
    on.join();
    off.join();
    for (std::size_t n = 0; n < onResults.size(); ++n) {
      SCOPED_TRACE(testing::Message() << k.name << " run " << n);
      ASSERT_TRUE(onResults[n] && offResults[n]);
      const CKXMatrix16& r = *onResults[n];
      long long sum = 0;
      for (std::size_t i = 0; i < r.GetSampleCount(); ++i) sum += r.GetSamples()[i];
      const long long mean = sum / static_cast<long long>(r.GetSampleCount());
      EXPECT_TRUE(r.m_bZAbsolute);
      EXPECT_DOUBLE_EQ(r.m_dZOffset, -(static_cast<double>(mean) * r.GetStepInLengthUnits(3)));
      EXPECT_NE(r.m_dZOffset, source->m_dZOffset);
      EXPECT_FALSE(offResults[n]->m_bZAbsolute);
    }
  }
}
