/*
 * Keeps random ids for live request lists and live binds in two tables under one mutex, so a
 * number coming back from the service is looked up and never used as a pointer. Each list entry
 * has a state: a sender takes it through BeginSend and SetInFlight, a reply through
 * ClaimForDelivery and EndDelivery. A claim succeeds only on a list that is out, so racing
 * claimants cannot both get it. Binds are counted instead: AcquireBind adds a hold, and RemoveBind
 * sleeps until the holds of other threads are gone.
 */
#include "LiveCookies.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

namespace kellant {

namespace {

// The usual round is HOME, SENDING, OUT, DELIVERING, HOME; ClaimList goes from OUT straight to
// HOME. Withdraw refuses the two states in which another thread is using the list.
enum EListState { LIST_HOME, LIST_SENDING, LIST_OUT, LIST_DELIVERING };
struct TListEntry {
  CDeviceRequestList* pList;
  DWORD dwBindCookie;  // of the bind it is out at
  EListState eState;
};
struct TBindEntry {
  CRPCBind* pBind;
  int nHeld;
  // Set when removal starts, so no new hold can prolong its wait.
  bool bGoing;
};

// Never destroyed: the callback server's threads may still look a cookie up while the process ends.
std::mutex& Lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& Released() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
std::unordered_map<DWORD, TListEntry>& Lists() {
  static auto* m = new std::unordered_map<DWORD, TListEntry>;
  return *m;
}
std::unordered_map<DWORD, TBindEntry>& Binds() {
  static auto* m = new std::unordered_map<DWORD, TBindEntry>;
  return *m;
}
thread_local std::vector<DWORD> t_Held;  // binds this thread holds, once per hold

// Under Lock(): a non-zero id that names no live list or bind.
DWORD NewCookie() {
  static auto* gen = new std::mt19937(std::random_device{}());
  for (;;) {
    const DWORD d = static_cast<DWORD>((*gen)());
    // Ids are unique across both tables, and 0 stays free because Claim reads it as "any bind".
    if (d && !Lists().count(d) && !Binds().count(d)) return d;
  }
}

}  // namespace

DWORD AddList(CDeviceRequestList* pList) {
  std::lock_guard<std::mutex> lock(Lock());
  const DWORD d = NewCookie();
  Lists()[d] = {pList, 0, LIST_HOME};
  return d;
}

void RemoveList(DWORD dwIdentity) {
  std::lock_guard<std::mutex> lock(Lock());
  Lists().erase(dwIdentity);
}

bool BeginSend(DWORD dwIdentity) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  if (it == Lists().end() || it->second.eState != LIST_HOME) return false;
  it->second.eState = LIST_SENDING;
  return true;
}

void EndSend(DWORD dwIdentity) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  // Once SetInFlight has made the entry LIST_OUT this does nothing, so a list at the service is
  // not called home by mistake.
  if (it != Lists().end() && it->second.eState == LIST_SENDING) it->second.eState = LIST_HOME;
}

void SetInFlight(DWORD dwIdentity, DWORD dwBindCookie) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  if (it != Lists().end() && (it->second.eState == LIST_HOME || it->second.eState == LIST_SENDING))
    it->second = {it->second.pList, dwBindCookie, LIST_OUT};
}

namespace {
// The test and the change of state share one lock: when a reply and a failed send race, the second
// finds the state changed and gets null.
CDeviceRequestList* Claim(DWORD dwIdentity, DWORD dwBindCookie, EListState eNext) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  if (it == Lists().end() || it->second.eState != LIST_OUT) return nullptr;
  if (dwBindCookie != 0 && it->second.dwBindCookie != dwBindCookie) return nullptr;
  it->second.eState = eNext;
  return it->second.pList;
}
}  // namespace

CDeviceRequestList* ClaimList(DWORD dwIdentity, DWORD dwBindCookie) {
  return Claim(dwIdentity, dwBindCookie, LIST_HOME);
}

CDeviceRequestList* ClaimForDelivery(DWORD dwIdentity, DWORD dwBindCookie) {
  return Claim(dwIdentity, dwBindCookie, LIST_DELIVERING);
}

// Takes the id, not the pointer, because the client may have deleted the list during delivery; the
// id then finds nothing.
void EndDelivery(DWORD dwIdentity) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  if (it != Lists().end() && it->second.eState == LIST_DELIVERING) it->second.eState = LIST_HOME;
}

bool Withdraw(DWORD dwIdentity) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Lists().find(dwIdentity);
  if (it == Lists().end()) return true;
  if (it->second.eState == LIST_SENDING || it->second.eState == LIST_DELIVERING) return false;
  // A reply that arrives after this finds the list at home, and its claim returns null.
  it->second.eState = LIST_HOME;
  return true;
}

DWORD AddBind(CRPCBind* pBind) {
  std::lock_guard<std::mutex> lock(Lock());
  const DWORD d = NewCookie();
  Binds()[d] = {pBind, 0, false};
  return d;
}

void RemoveBind(DWORD dwCookie) {
  std::unique_lock<std::mutex> lock(Lock());
  const auto it = Binds().find(dwCookie);
  if (it == Binds().end()) return;
  it->second.bGoing = true;
  // A thread may remove a bind it holds itself. With nHeld 3, one of them its own, it waits for
  // nHeld to fall to 1; waiting for 0 would never end.
  const int nOwn = static_cast<int>(std::count(t_Held.begin(), t_Held.end(), dwCookie));
  // The entry is looked up afresh because the wait gives up the lock, and an insertion meanwhile
  // may rehash the table and invalidate the iterator.
  Released().wait(lock, [&] { return Binds()[dwCookie].nHeld <= nOwn; });
  Binds().erase(dwCookie);
}

CRPCBind* AcquireBind(DWORD dwCookie) {
  std::lock_guard<std::mutex> lock(Lock());
  const auto it = Binds().find(dwCookie);
  if (it == Binds().end() || it->second.bGoing) return nullptr;
  ++it->second.nHeld;
  t_Held.push_back(dwCookie);
  return it->second.pBind;
}

void ReleaseBind(DWORD dwCookie) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (const auto pos = std::find(t_Held.begin(), t_Held.end(), dwCookie); pos != t_Held.end()) t_Held.erase(pos);
    const auto it = Binds().find(dwCookie);
    // The entry is already gone when the holding thread removed the bind itself.
    if (it != Binds().end()) --it->second.nHeld;
  }
  // Wakes all waiters, since removals of different binds share this one condition variable.
  Released().notify_all();
}

}  // namespace kellant
