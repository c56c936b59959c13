// The device client: starts a binding to a device service and sends device requests through it,
// asynchronously (the handled request comes back through Response) or synchronously (the caller
// waits for it). CSyncClient keeps the table of lists that synchronous callers wait for.
#pragma once

#include <map>

#include "RPCBind.h"
#include "Sync.h"

class KELLANT_API CSyncClient : public CSafeClient {
 public:
  CSyncClient() = default;
  ~CSyncClient() override;

  void BindEnded(CBind*) override {}
  // A list of the table has come back: mark it arrived and wake the waiters.
  void Response(CBind* pBind, CRequestList* pList) override;
  // Waits until the list of that id has come back (TRUE), or FALSE when it is not pending.
  virtual BOOL WaitForReply(LONG lId);
  // TRUE when the reply of that id has arrived (it is then collected) or the id is unknown.
  virtual BOOL CollectReply(LONG lId);
  virtual void DiscardArrivedReplies();

  void SendSync(CBind& bind, CRequestList* pList, BOOL bWait);
  void SendSync(CBindPtr& bind, CSafeRequestList* pList, BOOL bWait);

  // The longest a synchronous caller waits in all (INFINITE by default: until the reply arrives or
  // the binding ends). When it passes, a list still out at the service is taken back and its first
  // request fails with error 14 and STDERROR_TIMEOUT; a reply arriving later is ignored.
  void SetSyncTimeout(DWORD dwMilliseconds) { m_dwSyncTimeout = dwMilliseconds; }
  DWORD GetSyncTimeout() const { return m_dwSyncTimeout; }

 protected:
  struct TPending {
    CRequestList* pList;
    int nArrived;  // 0 pending, 1 reply arrived
  };
  // Under m_Lock: marks an entry arrived with its first request failed as given, when the list can
  // be taken back from the transport (a reply being delivered now will mark it itself).
  void FailPending(LONG lId, TPending& entry, const CRodizMessage& error);
  void WakeWaiters();
  // The collected list of that id, out of the table (0 when none).
  CRequestList* TakeCollected(LONG lId);
  static LONG IdOf(CRequestList* pList);

  CCriticalSection m_Lock;
  std::map<LONG, TPending> m_Pending;
  std::map<LONG, CRequestList*> m_Collected;  // arrived and collected, not yet taken by the caller
  CList<CEvent*, CEvent*> m_Waiters;         // one auto-reset event per waiting call: no wake-up is lost

 private:
  void EnterPending(CRequestList* pList);
  DWORD m_dwSyncTimeout = INFINITE;
};

class KELLANT_API CDiClientApi : public CSyncClient {
 public:
  CDiClientApi();
  ~CDiClientApi() override;

  virtual BOOL StartDiClientApi(CString strHost, CString strService, int nSlave);
  virtual void CloseDiClientApi();
  virtual void BindEnded();
  virtual void Response(CDeviceRequestList* pList);
  virtual BOOL Request(LONG& lId, CDeviceRequest* pRequest);
  // Sends the request and waits for its handled version, which replaces pRequest (the object passed
  // in is then gone); returns the id. A failed request is thrown as CDeviceRequest* (error 14 with
  // STDERROR_OPERATION_ABORTED when the binding ends meanwhile, STDERROR_TIMEOUT past the sync time-out).
  // pRequest comes back null when the service's reply holds no request, and it may then be of another
  // request class than the one sent: the service chooses what it returns, so check before casting.
  virtual LONG SyncRequest(CDeviceRequest*& pRequest, int nSlave);
  virtual LONG SyncRequest(CDeviceRequest*& pRequest);
  virtual BOOL ResponseUnknown(CDeviceRequest* pRequest, LONG lId);
  virtual CDeviceRequest* WaitForResponse(LONG lId);
  virtual CDeviceRequest* PollForResponse(LONG lId);

  BOOL IsBound() const { return m_Bind.IsBound(); }
  int GetSlave() const { return m_nSlave; }
  CRPCBind& GetBind() { return m_Bind; }

 protected:
  void BindEnded(CBind* pBind) override;
  void Response(CBind* pBind, CRequestList* pList) override;
  CDeviceRequestList* FormSimpleRequest(LONG& lId, CObject* pRequest);
  BOOL SendRequest(LONG& lId, CDeviceRequest* pRequest);
  LONG SendSyncRequest(CDeviceRequest*& pRequest, int nSlave);

 private:
  // The first request of a collected list, the list deleted; a failed one is completed and thrown.
  CDeviceRequest* TakeRequest(CRequestList* pList);

  CRPCBind m_Bind;
  CRPCServer* m_pServer = nullptr;
  int m_nSlave = 0;
};
