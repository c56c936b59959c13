// Level guards of the progress handle: each closes its own level, and nothing after a STOP. The
// current progress window is the thread's own.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "FakeBarGraph.h"
#include "ProxyBarGraph.h"

namespace {

// The fake without a reset count, as a window that does not report one.
class CUncountedBarGraph : public CFakeBarGraph {
 public:
  using CFakeBarGraph::CFakeBarGraph;
  UINT GetResetCount() const override { return 0; }
};

}  // namespace

TEST(ProxyBarGraphLevel, NestedGuardsCloseTheirOwnLevels) {
  CFakeBarGraph window;
  const CProxyBarGraph proxy(&window);
  {
    CNewProxyBagraphLevel outer(proxy);
    {
      CNewProxyBagraphLevel inner(outer);
      EXPECT_EQ(window.GetDepth(), 2);
    }
    EXPECT_EQ(window.GetDepth(), 1);
    // A level opened directly inside ours and never closed goes with ours.
    proxy.PushLevel();
    {
      CNewProxyBagraphLevel inner(outer);
      proxy.PushLevel();
      EXPECT_EQ(window.GetDepth(), 4);
    }
    EXPECT_EQ(window.GetDepth(), 2);
  }
  EXPECT_EQ(window.GetDepth(), 0);

  // An unbound handle opens and closes nothing.
  const CNewProxyBagraphLevel none{CProxyBarGraph(nullptr)};
  EXPECT_EQ(none.GetDepth(), 0);
  EXPECT_EQ(none.SetProgress(1, 2), 1);
}

TEST(ProxyBarGraphLevel, AfterAStopInANestedLevelNoGuardClosesALevelOpenedSince) {
  for (bool bCounted : {true, false}) {
    SCOPED_TRACE(bCounted ? "window counts its resets" : "window without a reset count");
    std::unique_ptr<CFakeBarGraph> pWindow =
        bCounted ? std::make_unique<CFakeBarGraph>(1) : std::make_unique<CUncountedBarGraph>(1);
    CFakeBarGraph& window = *pWindow;
    const CProxyBarGraph proxy(&window);
    {
      CNewProxyBagraphLevel outer(proxy);
      {
        CNewProxyBagraphLevel inner(outer);
        EXPECT_EQ(inner.SetProgress(1, 2), 0);  // STOP: the window closed every level
        EXPECT_EQ(window.GetDepth(), 0);
        // The caller's preview opens a level of its own before the cancelled guards unwind.
        proxy.PushLevel();
      }
      EXPECT_EQ(window.GetDepth(), 1) << "the cancelled level closed someone else's";
    }
    // Telling the preview's level from the outer guard's needs the reset count: same depth.
    EXPECT_EQ(window.GetDepth(), bCounted ? 1 : 0);
  }
}

// A window belongs to the thread that drives it (the GUI's): a computation on a worker, whose handles
// bind the current window by default, must neither reach it nor take it away from that thread.
TEST(ProxyBarGraph, TheCurrentWindowIsTheInstallingThreadsOwn) {
  CFakeBarGraph window;
  IBarGraph* pPrevious = SetCurrentBarGraph(&window);
  IBarGraph* pWorkerBound = &window;
  IBarGraph* pWorkerOwnBound = nullptr;
  std::promise<void> silenced, checked;
  std::thread worker([&] {
    {
      const CNewProxyBagraphLevel level;
      pWorkerBound = level.GetBarGraph();
      level.SetProgress(1, 2);
    }
    CFakeBarGraph own;
    SetCurrentBarGraph(&own);
    pWorkerOwnBound = CProxyBarGraph().GetBarGraph();
    // A worker's computation without progress, while the GUI thread goes on with its window.
    const CNoBarGraphScope quiet;
    silenced.set_value();
    checked.get_future().wait();
  });
  silenced.get_future().wait();
  IBarGraph* pMeanwhile = GetCurrentBarGraph();
  checked.set_value();
  worker.join();

  EXPECT_EQ(pWorkerBound, nullptr);
  EXPECT_EQ(window.m_nPushes, 0);
  EXPECT_EQ(window.m_nProgressCalls, 0);
  EXPECT_NE(pWorkerOwnBound, nullptr);
  EXPECT_NE(pWorkerOwnBound, &window);
  EXPECT_EQ(pMeanwhile, &window) << "the worker's scope took the window from the thread that installed it";
  EXPECT_EQ(GetCurrentBarGraph(), &window);
  EXPECT_EQ(CProxyBarGraph().GetBarGraph(), &window);
  SetCurrentBarGraph(pPrevious);
}
