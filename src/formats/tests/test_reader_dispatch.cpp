// A reader's detector and loader run only through the dispatcher's two calls, which run them in the
// metric system whatever the caller's: a matrix a reader makes takes the metric axes, so steps that
// its format gives in micrometres and nanometres are read as such for an imperial user too.
#include <gtest/gtest.h>

#include <memory>

#include "Array.h"
#include "ComputationContext.h"
#include "FormatReaders.h"
#include "KXMatrix16.h"
#include "LoadingStudiableParams.h"
#include "ProxyBarGraph.h"

namespace {

// A private member stays out of reach: the requirement is unsatisfied, not an error.
template <class R>
concept DetectorCallable = requires(const R& r, const CString& s) { r.m_pfnDetect(s); };
template <class R>
concept LoaderCallable = requires(const R& r, TLoadCall& c) { r.m_pfnLoad(c); };
// The same members, public: the concepts see them.
struct TOpenReader {
  PFN_DETECT m_pfnDetect;
  PFN_LOAD m_pfnLoad;
};
static_assert(DetectorCallable<TOpenReader> && LoaderCallable<TOpenReader>);

// What a probe reader sees of the matrices it makes: their X and Z step units and X step in mm, a
// step of 0.5 and a Z step of 2 written into a new matrix as the readers of micrometre formats do.
struct TSeen {
  bool bRan = false;
  CString strXUnit, strZUnit;
  double dXStepMm = 0, dZStepMm = 0;
};
thread_local TSeen t_seenByDetector, t_seenByLoader;

TSeen MakeOne() {
  CKXMatrix16 m(4, 3);
  m.SetStep(1, 0.5);
  m.SetStep(3, 2.0);
  return {true, m.GetStepUnit(1), m.GetStepUnit(3), m.GetStepMm(1), m.GetStepMm(3)};
}
BOOL ProbeDetect(const CString&) {
  t_seenByDetector = MakeOne();
  return TRUE;
}
TLoadResult ProbeLoad(TLoadCall&) {
  t_seenByLoader = MakeOne();
  return {true, 0};
}

BOOL MetricNow() { return CurrentComputationContext().units.bMetricSystem; }

}  // namespace

TEST(ReaderDispatch, NoReaderIsCalledButThroughTheDispatcher) {
  static_assert(!DetectorCallable<TReader> && !LoaderCallable<TReader>,
                "a reader's detector and loader are reached only through DetectWithReader and LoadWithReader");
}

TEST(ReaderDispatch, AReaderMakesMetricAxesWhateverTheCallersUnitSystem) {
  const TReader probe{"probe", ProbeDetect, ProbeLoad};
  for (const BOOL bMetric : {TRUE, FALSE}) {
    CComputationContext context = CurrentComputationContext();
    context.units.bMetricSystem = bMetric;
    CComputationScope scope(context);
    // The caller's own new matrix takes its unit system.
    EXPECT_EQ(MakeOne().strXUnit, CString(bMetric ? u"\u00B5m" : u"\u00B5in"));

    t_seenByDetector = t_seenByLoader = {};
    EXPECT_TRUE(DetectWithReader(probe, u"any"));
    CObArray results;
    CLoadingStudiableParams params;
    const CProxyBarGraph progress(nullptr);
    int nMark = 0;
    CUIntArray flags;
    TLoadCall call{u"any", results, TRUE, TRUE, params, progress, nMark, flags, false};
    EXPECT_TRUE(LoadWithReader(probe, call).bDelivered);
    for (const TSeen* seen : {&t_seenByDetector, &t_seenByLoader}) {
      ASSERT_TRUE(seen->bRan);
      EXPECT_EQ(seen->strXUnit, CString(u"\u00B5m")) << "imperial caller: " << !bMetric;
      EXPECT_EQ(seen->strZUnit, CString(u"nm"));
      EXPECT_DOUBLE_EQ(seen->dXStepMm, 0.0005);
      EXPECT_DOUBLE_EQ(seen->dZStepMm, 2e-6);
    }
    // The caller's context is its own again.
    EXPECT_EQ(MetricNow(), bMetric);
  }
}
