/*
 * A pool built on first use shares one loop at a time between its workers and the calling thread.
 * Run publishes the function, context and item count under m_mutex and raises m_generation to wake
 * the workers; then all of them draw indexes from the atomic m_next until none are left. The
 * caller returns once m_nActive is back to zero. m_busy is held through a pooled loop and through
 * a resize, so the worker list cannot change under a running loop.
 */
#include "ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qpar {

namespace {

class ThreadPool {
 public:
  static ThreadPool& Instance() {
    static ThreadPool pool;
    return pool;
  }

  ~ThreadPool() { StopWorkers(); }

  int GetThreadCount() {
    // Waits for a running pooled loop to end, so an item of that loop must not call this or
    // SetThreadCount.
    std::lock_guard<std::mutex> busy(m_busy);
    return static_cast<int>(m_workers.size()) + 1;
  }

  void SetThreadCount(int nThreads) {
    std::lock_guard<std::mutex> busy(m_busy);
    StopWorkers();
    StartWorkers(nThreads);
  }

  void Run(int n, void (*pfn)(void*, int), void* pContext) {
    std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
    if (!busy.owns_lock() || m_workers.empty() || n < 2) {
      for (int i = 0; i < n; ++i) pfn(pContext, i);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pfn = pfn;
      m_pContext = pContext;
      m_nItems = n;
      m_next.store(0);
      // Each worker is counted, even one that wakes too late to get an item: Run waits for all to
      // check in, so none can still be reading these fields when the next loop overwrites them.
      m_nActive = static_cast<int>(m_workers.size());
      ++m_generation;
    }
    m_wake.notify_all();
    Drain();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_nActive == 0; });
    m_pfn = nullptr;
  }

 private:
  ThreadPool() { StartWorkers(0); }

  void StartWorkers(int nThreads) {
    if (nThreads <= 0) nThreads = static_cast<int>(std::thread::hardware_concurrency());
    // An unknown hardware concurrency is reported as 0 and becomes 1 here: no workers, and loops
    // run on their caller. Asking for 8 starts 7 workers.
    nThreads = std::clamp(nThreads, 1, 64);
    unsigned long long nSeen;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = false;
      nSeen = m_generation;
    }
    try {
      // A new worker has seen every loop already run: waking for the last one would count it
      // twice, and the loop would return while an item is still running.
      for (int i = 1; i < nThreads; ++i) m_workers.emplace_back([this, nSeen] { WorkerLoop(nSeen); });
    } catch (...) {
      // Fewer workers than asked is still correct.
    }
  }

  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_workers) t.join();
    m_workers.clear();
  }

  void Drain() {
    for (;;) {
      const int i = m_next.fetch_add(1);
      if (i >= m_nItems) break;
      m_pfn(m_pContext, i);
    }
  }

  void WorkerLoop(unsigned long long seen) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_bStop || m_generation != seen; });
        if (m_bStop) return;
        seen = m_generation;
      }
      Drain();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_nActive == 0) m_done.notify_one();
      }
    }
  }

  std::mutex m_busy;  // one loop at a time
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::vector<std::thread> m_workers;
  bool m_bStop = false;
  unsigned long long m_generation = 0;
  void (*m_pfn)(void*, int) = nullptr;
  void* m_pContext = nullptr;
  int m_nItems = 0;
  std::atomic<int> m_next{0};
  int m_nActive = 0;
};

}  // namespace

void SetThreadCount(int nThreads) { ThreadPool::Instance().SetThreadCount(nThreads); }
int GetThreadCount() { return ThreadPool::Instance().GetThreadCount(); }

void ParallelFor(int n, void (*pfn)(void* pContext, int i), void* pContext) {
  ThreadPool::Instance().Run(n, pfn, pContext);
}

}  // namespace qpar
