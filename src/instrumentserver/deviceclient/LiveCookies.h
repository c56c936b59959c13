// The 32-bit cookies that name this process's binds and request lists to the device service. A
// cookie is a random id from a table of live objects, never an address: a cookie that names nothing
// live (a list discarded or deleted, a bind gone) finds nothing, and ids are hard to guess.
#pragma once

#include "WinTypes.h"

class CRPCBind;
class CDeviceRequestList;

namespace kellant {

// Request lists: every device request list has an identity from construction to destruction. While
// a sender works on it (from the moment a synchronous caller enters it in its table until the bind has
// sent it) it is "being sent"; while it is out at the service it is "in flight" for the bind that sent
// it; exactly one of the reply, a discard, a failed send or a withdrawing caller claims it back.
DWORD AddList(CDeviceRequestList* pList);
void RemoveList(DWORD dwIdentity);
// A list at home becomes "being sent"; false when it already was (or names nothing).
bool BeginSend(DWORD dwIdentity);
// A list still being sent is at home again (it was not sent, or came back at once).
void EndSend(DWORD dwIdentity);
// A list at home or being sent is out at the service for that bind.
void SetInFlight(DWORD dwIdentity, DWORD dwBindCookie);
// The list when it is in flight for that bind (any bind for 0); it is no longer in flight then.
CDeviceRequestList* ClaimList(DWORD dwIdentity, DWORD dwBindCookie);
// The same for the reply: the list is being delivered until EndDelivery, and cannot be withdrawn.
CDeviceRequestList* ClaimForDelivery(DWORD dwIdentity, DWORD dwBindCookie);
void EndDelivery(DWORD dwIdentity);
// Takes a list back from the transport for its owner: false while a sender still works on it or
// its reply is being delivered (the sender or the delivery will hand it over).
bool Withdraw(DWORD dwIdentity);

// Binds: registered for their whole life. Acquire keeps a bind from being destroyed until Release;
// a bind's removal waits for the calls that hold it (other than the removing thread's own).
DWORD AddBind(CRPCBind* pBind);
void RemoveBind(DWORD dwCookie);
CRPCBind* AcquireBind(DWORD dwCookie);
void ReleaseBind(DWORD dwCookie);

class CHeldBind {
 public:
  explicit CHeldBind(DWORD dwCookie) : m_dwCookie(dwCookie), m_pBind(AcquireBind(dwCookie)) {}
  ~CHeldBind() {
    if (m_pBind) ReleaseBind(m_dwCookie);
  }
  CHeldBind(const CHeldBind&) = delete;
  CHeldBind& operator=(const CHeldBind&) = delete;
  CRPCBind* Get() const { return m_pBind; }

 private:
  DWORD m_dwCookie;
  CRPCBind* m_pBind;
};

}  // namespace kellant
