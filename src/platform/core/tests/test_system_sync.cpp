// Interlocked operations, events, critical sections, mutexes (also between processes) and threads.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "Sync.h"
#include "Thread.h"
#include "test_system_util.h"

// Checks the Win32-style synchronisation and thread calls on a POSIX system by making threads, and
// in one case a second process, compete for the same objects. Outcomes come back as wait codes,
// counters, log entries and exit codes, compared once the threads have been joined or waited for.
// The inter-process test starts this same executable again with an environment variable set; a
// static initialiser sees it, tries the mutex and exits before the test framework runs. The thread
// tests hand workers pointers to locals of the test body, so those locals must outlive the
// thread's use of them.
extern char** environ;

namespace {

// A child process started by the named-mutex test: it tries the mutex without waiting and reports
// through its exit code (0 acquired, 1 refused). Runs before any test when the variable is set.
const int g_mutexProbe = [] {
  if (const char* name = std::getenv("Q_SYSTEM_MUTEX_PROBE")) {
    CMutex mutex(FALSE, CString::FromUtf8(name));
    CSingleLock lock(&mutex);
    // Lock(0) tries once without blocking. _Exit then ends the child during static initialisation,
    // so main and the tests don't run a second time in it.
    std::_Exit(lock.Lock(0) ? 0 : 1);
  }
  return 0;
}();

// Starts this executable again with the probe variable added and returns the child's exit code.
// The result is -1 if the child can't be started or doesn't exit normally, which matches neither
// answer the test expects.
int RunMutexProbe(const std::string& name) {
  WCHAR exe[4096];
  EXPECT_GT(GetModuleFileName(nullptr, exe, 4096), 0u);
  const std::string path = CString(exe).ToUtf8();
  std::vector<std::string> env;
  // The child gets a copy of the current environment, so settings the calling test has put in
  // place, such as TMPDIR, apply to it too.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("Q_SYSTEM_MUTEX_PROBE=" + name);
  std::vector<char*> envp;
  // The pointers are taken only after env is complete. A later push_back could move the strings
  // and leave envp dangling. posix_spawn finds the end of the list by the null pointer added last.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SystemInterlocked, AtomicUnderContention) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Two increments and one decrement add 1 per pass, so 4 threads of 20000 passes give 80000.
      // A single lost update would change the total.
      for (int i = 0; i < 20000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  volatile LONG v = 5;
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, -3), 9);
  // The exchange calls return the value from before the change: this one hands back -3 and leaves
  // -3 + 10 = 7.
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), -3);
  EXPECT_EQ(v, 7);
}

TEST(SystemEvent, AutoResetReleasesOneWaiterAtATime) {
  CEvent ev;  // auto reset, not signalled
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(ev, 5000) == WAIT_OBJECT_0) ++woken;
    });
  // An auto-reset event stays signalled until a wait takes it, so this works even if neither
  // thread has reached its wait yet.
  ev.SetEvent();
  // Exactly one waiter gets through; the event is reset by it, so the other waits for a second set.
  while (woken.load() < 1) Sleep(1);
  // The pause gives a wrongly released second waiter time to raise the count before it is checked.
  Sleep(30);
  EXPECT_EQ(woken.load(), 1);
  ev.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(SystemEvent, ManualResetStaysSignalledAndPulseReleasesOnlyCurrentWaiters) {
  // The arguments are the initial state, then manual reset: this event starts unsignalled and a
  // successful wait doesn't clear it, which is why the waits after SetEvent succeed repeatedly.
  CEvent ev(FALSE, TRUE);
  ev.SetEvent();
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  CSingleLock lock(&ev);
  EXPECT_TRUE(lock.Lock(0));
  ev.ResetEvent();
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  ev.PulseEvent();  // nobody waiting: nothing happens
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(ev, 5000); });
  // Pulse only once the waiter is really waiting.
  auto object = QLookupWaitable(ev);
  for (;;) {
    // The waiter count is read under the state lock, which is let go before sleeping so that the
    // other thread can get in and register. A pulse sent too early would be lost, and the waiter
    // would run into its 5 second timeout.
    auto lk = QWaitStateLock();
    if (object->m_nWaiters == 1) break;
    lk.unlock();
    Sleep(1);
  }
  ev.PulseEvent();
  waiter.join();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(SystemEvent, WaitForMultipleAnyAndAll) {
  // h[0] is a manual-reset event and h[1] an auto-reset one, both unsignalled. The later checks
  // depend on that difference.
  HANDLE h[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(h[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A failed wait-all consumes nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  // The wait-any above used up the signal of h[1], so it has to be set again before the wait-all
  // can succeed.
  SetEvent(h[0]);
  SetEvent(h[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(h[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));  // auto reset taken
  EXPECT_EQ(WaitForSingleObject(h[0], 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(CloseHandle(h[0]));
  EXPECT_TRUE(CloseHandle(h[1]));
  EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(h[0]));
}

TEST(SystemCriticalSection, RecursiveAndExclusive) {
  CCriticalSection cs;
  ASSERT_TRUE(cs.Lock());
  ASSERT_TRUE(cs.Lock());  // the owner may enter again
  BOOL otherGot = TRUE;
  // The temporary thread is joined within the same statement, so otherGot can be read right after.
  // It starts as TRUE so that a refusal has to overwrite it.
  std::thread([&] { otherGot = cs.Lock(10); }).join();
  EXPECT_FALSE(otherGot);
  cs.Unlock();
  std::thread([&] { otherGot = cs.Lock(10); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  cs.Unlock();

  long long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // The lock is released at the end of each pass. total is a plain integer, so reaching 4 *
        // 10000 = 40000 relies on the critical section alone.
        CSingleLock lock(&cs, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        total = total + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 40000);

  CSingleLock lock(&cs);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.Unlock());
  EXPECT_FALSE(lock.IsLocked());
}

TEST(SystemMutex, OwnedByOneThreadAndReentrant) {
  CMutex mutex;
  CSingleLock first(&mutex);
  ASSERT_TRUE(first.Lock(0));
  CSingleLock again(&mutex);
  EXPECT_TRUE(again.Lock(0));  // same thread
  BOOL otherGot = TRUE;
  DWORD releaseError = 0;
  std::thread([&] {
    otherGot = CSingleLock(&mutex).Lock(0);
    // Only the owning thread may release a mutex. The attempt from this thread has to fail and
    // leave the owner's hold in place.
    releaseError = ReleaseMutex(mutex.m_hObject) ? 0 : GetLastError();
  }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_EQ(releaseError, static_cast<DWORD>(ERROR_NOT_OWNER));
  // The same thread has locked the mutex twice, so both locks must be given back before another
  // thread can take it.
  again.Unlock();
  first.Unlock();
  std::thread([&] {
    CSingleLock l(&mutex);
    otherGot = l.Lock(0);
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(SystemMutex, NamedMutexIsExclusiveBetweenProcesses) {
  systest::ScratchDir dir;
  systest::ScopedEnv env("TMPDIR", dir.native("tmp").c_str());
  // The process id keeps test runs going on at the same time from competing for one name.
  const std::string name = "QuorlandsTest-" + std::to_string(::getpid());
  {
    CMutex held(FALSE, CString::FromUtf8(name));
    CSingleLock lock(&held);
    ASSERT_TRUE(lock.Lock(0));
    // A second object of the same name in this process is the same mutex.
    CMutex same(FALSE, CString::FromUtf8(name));
    // Creating the second object succeeds; the last error is what tells that the name was already
    // in use, so it is read before other calls can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    BOOL otherThread = TRUE;
    // This has to be another thread, because the owning thread would be allowed to enter again.
    std::thread([&] { otherThread = CSingleLock(&same).Lock(0); }).join();
    EXPECT_FALSE(otherThread);

    EXPECT_EQ(RunMutexProbe(name), 1);
  }
  // Both mutex objects went out of scope with the block, so the child can now acquire the name.
  EXPECT_EQ(RunMutexProbe(name), 0);
}

// ---- threads -------------------------------------------------------------------------------------

namespace {

struct WorkItem {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> tid{0};
  int input = 0;
};

UINT Worker(LPVOID p) {
  auto* w = static_cast<WorkItem*>(p);
  w->tid = GetCurrentThreadId();
  w->ran = true;
  // The return value becomes the thread's exit code: an input of 21 is reported as 42.
  return static_cast<UINT>(w->input * 2);
}

struct Flag {
  bool* p;
  ~Flag() { *p = true; }
};

// Ends the thread from a nested call while a local with a destructor is alive. The flag is set
// only if the stack is unwound. FALSE tells AfxEndThread not to delete the thread object, which
// the test still needs.
void DeepEnd(bool* unwound) {
  Flag f{unwound};
  AfxEndThread(77, FALSE);
}

UINT Ender(LPVOID p) {
  DeepEnd(static_cast<bool*>(p));
  // Reached only if AfxEndThread returned; the exit code would then be 1 instead of 77.
  return 1;
}

}  // namespace

TEST(SystemThread, SuspendedThreadRunsAfterResumeAndReportsExitCode) {
  WorkItem w;
  w.input = 21;
  CWinThread* t = AfxBeginThread(Worker, &w, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  // Done while the thread is still suspended. Once running, it could finish and delete its own
  // object before the flag is cleared.
  t->m_bAutoDelete = FALSE;
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(w.ran.load());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  // ResumeThread returns the previous suspend count; 1 means that this call set the thread
  // running.
  EXPECT_EQ(t->ResumeThread(), 1u);
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(w.ran.load());
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(t->m_nThreadID, w.tid.load());
  EXPECT_NE(t->m_nThreadID, GetCurrentThreadId());
  delete t;
}

TEST(SystemThread, AutoDeleteThreadCompletes) {
  CEvent done(FALSE, TRUE);
  struct Ctx {
    CEvent* done;
    std::atomic<int> value{0};
  } ctx{&done};
  CWinThread* t = AfxBeginThread(
      [](LPVOID p) -> UINT {
        auto* c = static_cast<Ctx*>(p);
        c->value = 5;
        c->done->SetEvent();
        return 0;
      },
      &ctx);
  ASSERT_NE(t, nullptr);
  // The thread object deletes itself here, so the test waits on its own event and doesn't touch t
  // again. The value is stored before the event is set.
  EXPECT_EQ(WaitForSingleObject(done, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(ctx.value.load(), 5);
}

TEST(SystemThread, AfxEndThreadUnwindsWithItsCode) {
  bool unwound = false;
  CWinThread* t = AfxBeginThread(Ender, &unwound, THREAD_PRIORITY_NORMAL, 64 * 1024, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 77u);
  EXPECT_TRUE(unwound);
  delete t;
}

namespace {
// Writes its life cycle into a log owned by the test. The destructor adds its entry before setting
// the event, so a test woken by that event finds "dtor" already there. The log has no lock: the
// tests read it only after waiting for the thread or the event.
class CountingThread : public CWinThread {
 public:
  explicit CountingThread(std::vector<std::string>* log, bool init, CEvent* gone)
      : m_log(log), m_init(init), m_gone(gone) {}
  ~CountingThread() override {
    m_log->push_back("dtor");
    if (m_gone) m_gone->SetEvent();
  }
  BOOL InitInstance() override {
    m_log->push_back(AfxGetThread() == this ? "init" : "init-wrong-thread");
    return m_init;
  }
  int Run() override {
    m_log->push_back("run");
    return CWinThread::Run();
  }
  // This value becomes the exit code, also when InitInstance returned FALSE and Run was skipped.
  int ExitInstance() override {
    m_log->push_back("exit");
    return 9;
  }

 private:
  std::vector<std::string>* m_log;
  bool m_init;
  CEvent* m_gone;
};
}  // namespace

TEST(SystemThread, DerivedThreadRunsItsOverrides) {
  for (bool init : {true, false}) {
    std::vector<std::string> log;
    auto* t = new CountingThread(&log, init, nullptr);
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    ASSERT_EQ(WaitForSingleObject(*t, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(log, init ? std::vector<std::string>({"init", "run", "exit"})
                        : std::vector<std::string>({"init", "exit"}));
    delete t;
  }

  // Auto-delete: the object goes when the thread ends.
  std::vector<std::string> log;
  CEvent gone(FALSE, TRUE);
  auto* t = new CountingThread(&log, true, &gone);
  ASSERT_TRUE(t->CreateThread());
  ASSERT_EQ(WaitForSingleObject(gone, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(log.back(), "dtor");
}

TEST(SystemThread, DeletingANeverResumedThreadLetsItGo) {
  WorkItem w;
  CWinThread* t = AfxBeginThread(Worker, &w, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  delete t;
  // Gives a wrongly started worker time to show itself while w still exists.
  Sleep(20);
  EXPECT_FALSE(w.ran.load());
}
