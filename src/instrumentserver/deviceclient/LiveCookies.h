// The 32-bit cookies that name this process's binds and request lists to the device service. A
// cookie is a random id from a table of live objects, never an address: a cookie that names nothing
// live (a list discarded or deleted, a bind gone) finds nothing, and ids are hard to guess.
#pragma once

#include "WinTypes.h"

class CRPCBind;
class CDeviceRequestList;

namespace kellant {

// Request lists: every device request list has an identity from construction to destruction. While
// it is out at the service it is "in flight" for the bind that sent it; exactly one of the reply,
// a discard, a failed send or a withdrawing caller claims it back.
DWORD AddList(CDeviceRequestList* pList);
void RemoveList(DWORD dwIdentity);
void SetInFlight(DWORD dwIdentity, DWORD dwBindCookie);
// The list when it is in flight for that bind (any bind for 0); it is no longer in flight then.
CDeviceRequestList* ClaimList(DWORD dwIdentity, DWORD dwBindCookie);
// The same for the reply: the list is being delivered until EndDelivery, and cannot be withdrawn.
CDeviceRequestList* ClaimForDelivery(DWORD dwIdentity, DWORD dwBindCookie);
void EndDelivery(DWORD dwIdentity);
// Takes a list back from the transport for its owner: false only while its reply is being
// delivered (the delivery will hand it over).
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
