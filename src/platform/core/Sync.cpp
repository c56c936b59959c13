/*
 * Emulates Win32 waitable handles, events, mutexes and critical sections with the C++ standard
 * library, and wraps them in MFC-style lock classes. A HANDLE is a number that a table maps to a
 * shared QWaitable; the wait functions turn handles into shared pointers and pass them to WaitOn,
 * which asks QIsReady, calls QAcquire, and sleeps on one condition variable between looks.
 * Functions that can make an object ready change it under the wait lock and then notify. That lock
 * is not recursive, so code holding it must not call the lookup, register, close or wait
 * functions. Critical sections bypass this machinery and use recursive standard mutexes.
 */
#include "Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

#include "FileSystem.h"
#include "Thread.h"

namespace {

// One lock and one condition for every waitable object: waits on several objects at once stay
// simple, and the objects are few and seldom signalled. They are never destroyed: detached threads
// may still signal while the process runs its exit handlers.
std::mutex& WaitMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& WaitCv() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}
std::uint64_t g_generation = 1;  // bumped by every pulse, under the wait lock

// Guarded by the wait lock. Handle values count up in steps of 4 (0x10000, 0x10004, ...) and a
// closed one is not handed out again, so a stale handle fails the lookup instead of reaching a
// newer object.
struct HandleTable {
  std::unordered_map<std::uintptr_t, std::shared_ptr<QWaitable>> objects;
  std::uintptr_t next = 0x10000;
};
HandleTable& Handles() {
  static HandleTable* t = new HandleTable;
  return *t;
}

// An event can be ready in two ways: through the lasting m_signalled state, or through a pulse,
// which counts only for waits begun before it. A wait begun at generation 1 sees a pulse stamped 2
// as newer and passes; a wait begun after that pulse records 2, and 2 > 2 fails.
class EventObject : public QWaitable {
 public:
  EventObject(bool manual, bool signalled) : m_manual(manual), m_signalled(signalled) {}
  bool QIsReady(DWORD, std::uint64_t gen) override {
    return m_signalled || (m_pulseGen > gen && (m_manual || m_pulsePending));
  }
  // A manual-reset event is left as it is, so other waiters pass too. With an auto-reset event the
  // taker uses up whatever let it in; clearing m_pulsePending hides the pulse from the remaining
  // waiters.
  void QAcquire(DWORD, std::uint64_t gen) override {
    if (m_signalled) {
      if (!m_manual) m_signalled = false;
    } else if (m_pulseGen > gen && !m_manual) {
      m_pulsePending = false;
    }
  }
  void Set() { m_signalled = true; }
  void Reset() { m_signalled = false; }
  void Pulse() {
    m_signalled = false;
    // With nobody waiting, a pulse does no more than reset the event.
    if (m_nWaiters > 0) {
      m_pulseGen = ++g_generation;
      m_pulsePending = true;
    }
  }

 private:
  bool m_manual;
  bool m_signalled;
  // Starts below g_generation's first value of 1, so an event that was never pulsed is not newer
  // than any wait.
  std::uint64_t m_pulseGen = 0;
  bool m_pulsePending = false;
};

// Ownership has two layers: m_owner and m_count for the threads of this process, and an flock on
// m_fd against other processes. An m_fd of -1 leaves only the first layer. m_owner is 0 exactly
// while m_count is 0, and the object closes the descriptor when it dies.
class MutexObject : public QWaitable {
 public:
  explicit MutexObject(int lockFd) : m_fd(lockFd) {}
  ~MutexObject() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  // The owner is ready again at once, which makes the mutex re-entrant. LOCK_NB matters because
  // the caller holds the wait lock: a blocking flock would stall the other waits and signals of
  // the process.
  bool QIsReady(DWORD tid, std::uint64_t) override {
    if (m_owner == tid) return true;
    if (m_owner != 0) return false;
    if (m_fd < 0 || m_fileLocked) return true;
    // Another process may hold the lock file; taking it here is harmless, QAcquire follows.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      m_fileLocked = true;
      return true;
    }
    return false;
  }
  void QAcquire(DWORD tid, std::uint64_t) override {
    m_owner = tid;
    ++m_count;
  }
  // While a thread here owns the mutex, its release notifies the waiters. Without an owner here,
  // only another process can be in the way, and its unlocking wakes nobody in this one, so WaitOn
  // has to look again by itself.
  bool QNeedsPolling() const override { return m_fd >= 0 && m_owner == 0; }
  // Undoes one acquisition. After two acquisitions the first release takes the count from 2 to 1
  // and keeps both layers; the second takes it to 0 and gives up the owner and the file lock.
  bool Release(DWORD tid) {
    if (m_owner != tid || m_count == 0) return false;
    if (--m_count == 0) {
      m_owner = 0;
      if (m_fd >= 0 && m_fileLocked) {
        ::flock(m_fd, LOCK_UN);
        m_fileLocked = false;
      }
    }
    return true;
  }

 private:
  int m_fd;
  bool m_fileLocked = false;
  DWORD m_owner = 0;
  unsigned m_count = 0;
};

// Named objects of this process, so two CMutex or CEvent objects of one name are one object.
std::map<std::u16string, std::weak_ptr<QWaitable>>& Names() {
  // The pointers are weak so that a name does not keep its object alive. Once the last handle and
  // wait are gone, lock() gives null and the next create under that name replaces the entry.
  static auto* names = new std::map<std::u16string, std::weak_ptr<QWaitable>>;
  return *names;
}

// Processes meet on the same lock file only if they compute the same name, so a change here breaks
// exclusion between old and new builds. The readable part keeps at most 48 characters and turns
// others than ASCII letters and digits into '_': "a b" and "a_b" both become "a_b". The hash over
// the full, unaltered name tells such names apart.
std::string LockFileName(const std::u16string& name) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char16_t c : name) {
    h ^= static_cast<std::uint64_t>(c);
    h *= 1099511628211ULL;
  }
  std::string safe;
  for (char16_t c : name) {
    if (safe.size() >= 48) break;
    safe += ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) ? static_cast<char>(c)
                                                                                               : '_';
  }
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return "mutex-" + safe + "-" + hex + ".lock";
}

// Checking and taking happen in one hold of the wait lock, so no other thread here can slip in
// between. When waiting for any object, the lowest ready index wins: with objects 1 and 2 ready
// the result is WAIT_OBJECT_0 + 1, and object 2 is not touched.
DWORD WaitOn(std::vector<std::shared_ptr<QWaitable>>& objs, bool waitAll, DWORD ms) {
  using clock = std::chrono::steady_clock;
  const DWORD tid = GetCurrentThreadId();
  const auto deadline = clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  std::unique_lock<std::mutex> lk(WaitMutex());
  // The generation must be read in the same hold of the lock that counts this wait in m_nWaiters.
  // A later Pulse then finds a waiter and stamps a number above gen.
  const std::uint64_t gen = g_generation;
  for (auto& o : objs) ++o->m_nWaiters;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (auto& o : objs) all = all && o->QIsReady(tid, gen);
      if (all) {
        for (auto& o : objs) o->QAcquire(tid, gen);
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      bool done = false;
      for (size_t i = 0; i < objs.size(); ++i) {
        if (objs[i]->QIsReady(tid, gen)) {
          objs[i]->QAcquire(tid, gen);
          result = static_cast<DWORD>(WAIT_OBJECT_0 + i);
          done = true;
          break;
        }
      }
      if (done) break;
    }
    if (ms == 0) break;
    bool poll = false;
    for (auto& o : objs) poll = poll || o->QNeedsPolling();
    // An INFINITE wait sleeps for up to an hour and goes round the loop again; its deadline is
    // only a placeholder. Polling shortens the sleep to 10 ms, but min keeps it from running past
    // a real deadline.
    auto until = ms == INFINITE ? clock::now() + std::chrono::hours(1) : deadline;
    if (poll) until = std::min(until, clock::now() + std::chrono::milliseconds(10));
    WaitCv().wait_until(lk, until);
    // If the last look succeeds, the loop runs once more and takes what it found; the lock stays
    // held in between, so no other thread here can take it first.
    if (ms != INFINITE && clock::now() >= deadline) {
      // one last look before giving up
      bool ready = waitAll;
      for (auto& o : objs) ready = waitAll ? (ready && o->QIsReady(tid, gen)) : (ready || o->QIsReady(tid, gen));
      if (!ready) break;
    }
  }
  for (auto& o : objs) --o->m_nWaiters;
  return result;
}

// Gives null for an unknown handle and for an object of another kind. The lookup has let go of the
// wait lock by the time it returns, so callers take it again for their change; the shared pointer
// keeps the object alive if the handle is closed meanwhile.
template <class T>
std::shared_ptr<T> LookupAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(QLookupWaitable(h));
}

}  // namespace

// ---- the wait machinery --------------------------------------------------------------------------

std::unique_lock<std::mutex> QWaitStateLock() { return std::unique_lock<std::mutex>(WaitMutex()); }
void QNotifyWaiters() { WaitCv().notify_all(); }
void QWaitForChange(std::unique_lock<std::mutex>& lock) { WaitCv().wait(lock); }
std::uint64_t QWaitGeneration() { return g_generation; }

HANDLE QRegisterWaitable(std::shared_ptr<QWaitable> object) {
  std::lock_guard<std::mutex> lk(WaitMutex());
  HandleTable& t = Handles();
  const std::uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<QWaitable> QLookupWaitable(HANDLE h) {
  std::lock_guard<std::mutex> lk(WaitMutex());
  HandleTable& t = Handles();
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// Removes the table entry only. A wait in progress has its own shared pointer and carries on, and
// the object dies with the last pointer to it.
BOOL CloseHandle(HANDLE hObject) {
  std::shared_ptr<QWaitable> doomed;  // released outside the lock
  {
    std::lock_guard<std::mutex> lk(WaitMutex());
    HandleTable& t = Handles();
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::vector<std::shared_ptr<QWaitable>> objs;
  if (auto o = QLookupWaitable(hHandle)) {
    objs.push_back(std::move(o));
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitOn(objs, false, dwMilliseconds);
}

// Takes 1 to 64 handles; 65 is refused. They are looked up before the wait begins, so one bad
// handle fails the call before any object is taken.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > 64 || lpHandles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<QWaitable>> objs;
  for (DWORD i = 0; i < nCount; ++i) {
    auto o = QLookupWaitable(lpHandles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(o));
  }
  return WaitOn(objs, bWaitAll != FALSE, dwMilliseconds);
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

// ---- events and mutexes --------------------------------------------------------------------------

HANDLE CreateEvent(LPVOID, BOOL bManualReset, BOOL bInitialState, LPCTSTR lpName) {
  std::shared_ptr<QWaitable> obj;
  bool existed = false;
  {
    std::lock_guard<std::mutex> lk(WaitMutex());
    if (lpName && *lpName) {
      auto& names = Names();
      auto it = names.find(lpName);
      if (it != names.end()) obj = it->second.lock();
      // Events and mutexes share one name table, so a name held by a live mutex cannot be opened
      // as an event.
      if (obj && !std::dynamic_pointer_cast<EventObject>(obj)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      existed = obj != nullptr;
      // For an event that exists already, the manual-reset and initial-state arguments have no
      // effect.
      if (!obj) {
        obj = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
        names[lpName] = obj;
      }
    } else {
      obj = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    }
  }
  // Opening an existing name still yields a new handle, so each successful create needs its own
  // CloseHandle.
  HANDLE h = QRegisterWaitable(obj);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL SetEvent(HANDLE hEvent) {
  auto ev = LookupAs<EventObject>(hEvent);
  if (!ev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lk(WaitMutex());
    ev->Set();
  }
  QNotifyWaiters();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto ev = LookupAs<EventObject>(hEvent);
  if (!ev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(WaitMutex());
  ev->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE hEvent) {
  auto ev = LookupAs<EventObject>(hEvent);
  if (!ev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lk(WaitMutex());
    ev->Pulse();
  }
  QNotifyWaiters();
  return TRUE;
}

// A new name is looked up twice. The lock file is opened in between without the wait lock, so that
// file access does not hold up waits. If another thread registers the name in that gap, its object
// is used, and the one made here closes its descriptor on leaving the block.
HANDLE CreateMutex(LPVOID, BOOL bInitialOwner, LPCTSTR lpName) {
  std::shared_ptr<QWaitable> obj;
  bool existed = false;
  if (lpName && *lpName) {
    std::lock_guard<std::mutex> lk(WaitMutex());
    auto& names = Names();
    auto it = names.find(lpName);
    if (it != names.end()) obj = it->second.lock();
    if (obj && !std::dynamic_pointer_cast<MutexObject>(obj)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    existed = obj != nullptr;
  }
  if (!obj) {
    int fd = -1;
    if (lpName && *lpName) {
      // Without the private folder the mutex still works inside this process.
      const CString file = CString(Utf8ToUtf16(LockFileName(lpName)));
      fd = QOpenPrivateTempFile(file, O_RDWR | O_CREAT, 0600);
    }
    auto created = std::make_shared<MutexObject>(fd);
    std::lock_guard<std::mutex> lk(WaitMutex());
    if (lpName && *lpName) {
      auto& names = Names();
      auto it = names.find(lpName);
      std::shared_ptr<QWaitable> raced = it != names.end() ? it->second.lock() : nullptr;
      if (raced) {
        obj = raced;
        existed = true;
      } else {
        names[lpName] = created;
        obj = created;
      }
    } else {
      obj = created;
    }
  }
  HANDLE h = QRegisterWaitable(obj);
  // Ownership is taken through an ordinary wait of 0 ms. A mutex that already existed is not taken
  // here; that caller has to wait for it.
  if (bInitialOwner && !existed) WaitForSingleObject(h, 0);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto m = LookupAs<MutexObject>(hMutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool ok;
  {
    std::lock_guard<std::mutex> lk(WaitMutex());
    ok = m->Release(GetCurrentThreadId());
  }
  if (!ok) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  QNotifyWaiters();
  return TRUE;
}

// ---- Win32 critical sections ---------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->m_pImpl = new std::recursive_mutex; }
// m_pImpl owns a heap mutex made by InitializeCriticalSection. The enter, try and leave functions
// use it unchecked, so they are valid only between initialisation and this call, and no thread may
// still hold the mutex here.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->m_pImpl);
  cs->m_pImpl = nullptr;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->m_pImpl)->lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return static_cast<std::recursive_mutex*>(cs->m_pImpl)->try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->m_pImpl)->unlock(); }

// ---- MFC classes ---------------------------------------------------------------------------------

CSyncObject::CSyncObject(LPCTSTR) : m_hObject(nullptr) {}

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

// With a null handle this returns FALSE without waiting. CCriticalSection creates no handle and
// therefore overrides it.
BOOL CSyncObject::Lock(DWORD dwTimeout) {
  return m_hObject != nullptr && WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

CCriticalSection::CCriticalSection() : CSyncObject(nullptr) {}
CCriticalSection::~CCriticalSection() = default;

BOOL CCriticalSection::Lock() {
  m_sect.lock();
  return TRUE;
}

// Lock() through a CSyncObject pointer arrives here with the default INFINITE and goes on to the
// untimed overload. A time-out of 0 tries without waiting.
BOOL CCriticalSection::Lock(DWORD dwTimeout) {
  if (dwTimeout == INFINITE) return Lock();
  return m_sect.try_lock_for(std::chrono::milliseconds(dwTimeout)) ? TRUE : FALSE;
}

BOOL CCriticalSection::Unlock() {
  m_sect.unlock();
  return TRUE;
}

// The handle stays null when creation fails, for example because the name belongs to a live event;
// Lock then returns FALSE.
CMutex::CMutex(BOOL bInitiallyOwn, LPCTSTR lpszName, LPVOID lpsaAttribute) : CSyncObject(lpszName) {
  m_hObject = CreateMutex(lpsaAttribute, bInitiallyOwn, lpszName);
}

CMutex::~CMutex() = default;

BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCTSTR lpszName, LPVOID lpsaAttribute)
    : CSyncObject(lpszName) {
  // For an event, bInitiallyOwn means initially signalled. CreateEvent takes the two flags in the
  // opposite order.
  m_hObject = CreateEvent(lpsaAttribute, bManualReset, bInitiallyOwn, lpszName);
}

CEvent::~CEvent() = default;

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

// The pointer is borrowed: the object must outlive this lock, whose destructor may still unlock
// it.
CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock)
    : m_pObject(pObject), m_hObject(pObject ? pObject->m_hObject : nullptr), m_bAcquired(FALSE) {
  if (bInitialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
  if (m_pObject == nullptr) return FALSE;
  m_bAcquired = m_pObject->Lock(dwTimeOut);
  return m_bAcquired;
}

// With nothing held this returns TRUE and leaves the object alone, so the destructor can follow an
// explicit Unlock.
BOOL CSingleLock::Unlock() {
  if (m_pObject != nullptr && m_bAcquired) m_bAcquired = !m_pObject->Unlock();
  // After Unlock the lock is released whatever the object said.
  return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG lCount, LPLONG lPrevCount) {
  if (m_pObject != nullptr && m_bAcquired) m_bAcquired = !m_pObject->Unlock(lCount, lPrevCount);
  return !m_bAcquired;
}
