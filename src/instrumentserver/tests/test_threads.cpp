// Aborts of worker threads: soft, hard, and deferred while a critical section is held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "RodizThread.h"

namespace {

class CTestThread : public CRodizThread {
 public:
  explicit CTestThread(std::function<UINT(CTestThread&)> body) : CRodizThread(nullptr), m_body(std::move(body)) {
    m_bAutoDelete = FALSE;
  }
  std::function<UINT(CTestThread&)> m_body;
  std::atomic<int> m_stage{0};
  std::atomic<bool> m_bCaught{false};
  using CRodizThread::ThreadSleep;

 private:
  UINT Run(LPVOID) override {
    try {
      return m_body(*this);
    } catch (const CAbortException&) {
      m_bCaught = true;
      throw;  // cleanup code re-throws, as the thread procedure expects
    }
  }
};

void WaitForStage(CTestThread& t, int stage) {
  while (t.m_stage < stage) Sleep(1);
}

DWORD ExitCode(CTestThread& t) {
  DWORD dw = 0;
  GetExitCodeThread(t.m_hThread, &dw);
  return dw;
}

}  // namespace

TEST(RodizThread, MainThreadIsNoRodizThread) {
  EXPECT_EQ(CRodizThread::GetThread(), nullptr);
  CRodizThread::CheckAbort();  // nothing happens
  EXPECT_EQ(CRodizThread::SuspendCurrentThread(nullptr), nullptr);
  CRodizCriticalSection cs;
  EXPECT_FALSE(cs.Unlock());
  EXPECT_TRUE(cs.Lock());
  EXPECT_TRUE(cs.Unlock());
}

TEST(RodizThread, SoftAbortReleasesTheWaitAndThrowsAtTheNextCheck) {
  CEvent event;
  std::atomic<BOOL> waitResult{FALSE};
  CTestThread t([&](CTestThread& self) -> UINT {
    self.m_stage = 1;
    waitResult = CRodizThread::WaitOnEvent(event, 10000);
    self.m_stage = 2;
    CRodizThread::CheckAbort();
    return 7;
  });
  ASSERT_TRUE(t.Start());
  WaitForStage(t, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(t.SoftAbort());
  ASSERT_TRUE(t.WaitToTerminate(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(waitResult.load());
  EXPECT_EQ(t.m_stage, 2);
  EXPECT_TRUE(t.m_bCaught);
  EXPECT_TRUE(t.Stopped());
  EXPECT_EQ(ExitCode(t), 0u);
}

TEST(RodizThread, HardAbortIsDeferredUntilTheLastSectionIsReleased) {
  CRodizCriticalSection cs;
  CEvent go;
  CTestThread t([&](CTestThread& self) -> UINT {
    cs.Lock();
    self.m_stage = 1;
    CRodizThread::WaitOnEvent(go, 10000);  // no abort lands while the section is held
    self.m_stage = 2;
    cs.Unlock();
    self.m_stage = 3;  // never reached
    return 5;
  });
  ASSERT_TRUE(t.Start());
  WaitForStage(t, 1);
  EXPECT_FALSE(t.Abort());
  go.SetEvent();
  ASSERT_TRUE(t.WaitToTerminate(5000));
  EXPECT_EQ(t.m_stage, 2);
  EXPECT_TRUE(t.m_bCaught);
  EXPECT_EQ(ExitCode(t), 0u);
  EXPECT_FALSE(t.Abort());  // finished: nothing to abort
}

TEST(RodizThread, HardAbortEndsAWaitByThrowing) {
  CEvent never;
  CTestThread t([&](CTestThread& self) -> UINT {
    self.m_stage = 1;
    CRodizThread::WaitOnEvent(never, 10000);
    self.m_stage = 2;
    return 1;
  });
  ASSERT_TRUE(t.Start());
  WaitForStage(t, 1);
  EXPECT_TRUE(t.Abort());
  ASSERT_TRUE(t.WaitToTerminate(5000));
  EXPECT_EQ(t.m_stage, 1);
  EXPECT_TRUE(t.m_bCaught);
}

TEST(RodizThread, SuspendedThreadRunsAgainWhenResumed) {
  CTestThread t([&](CTestThread& self) -> UINT {
    self.m_stage = 1;
    CRodizThread::SuspendCurrentThread(nullptr);
    self.m_stage = 2;
    return 3;
  });
  ASSERT_TRUE(t.Start());
  while (!t.Suspended()) Sleep(1);
  EXPECT_EQ(t.m_stage, 1);
  EXPECT_EQ(t.ResumeThread(), 1u);
  ASSERT_TRUE(t.WaitToTerminate(5000));
  EXPECT_EQ(ExitCode(t), 3u);
  EXPECT_EQ(t.ResumeThread(), 0u);
}

TEST(RodizThread, ThreadSleepStopsEarlyWhenStopped) {
  CTestThread t([](CTestThread&) -> UINT { return 0; });
  t.Stop();
  const auto start = std::chrono::steady_clock::now();
  // far apart, so that a loaded machine cannot blur the two
  t.ThreadSleep(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RodizThread, SingleWorkerRunsItsInterface) {
  struct CWorker : CSingleWorkerThreadInterface {
    UINT RunWorker() override { return 42; }
    void StopWorkerThread() override { bStopped = true; }
    bool bStopped = false;
  } worker;
  CSingleWorkerThread t(&worker);
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(t.WaitToTerminate(5000));
  DWORD dw = 0;
  GetExitCodeThread(t.m_hThread, &dw);
  EXPECT_EQ(dw, 42u);
  t.Stop();
  EXPECT_TRUE(worker.bStopped);
  CSingleLock lock(&CRodizThread::m_ThreadListCS, TRUE);
  EXPECT_NE(CRodizThread::m_ThreadList.Find(&t), nullptr);
}
