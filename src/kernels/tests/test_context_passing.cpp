// The kernels that compact a result do so under the context their caller hands them, whatever
// context the thread holds meanwhile; the mean line a load takes keeps the profile's units under any.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "HeightTransforms.h"
#include "KernelTestHelpers.h"
#include "MicroValleys.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "SharedKernels.h"
#include "SpatialFilter.h"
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
