#include "DiClientApi.h"

#include <algorithm>
#include <chrono>

#include "DateTime.h"
#include "LiveCookies.h"

#include "RodizThread.h"
#include "StdErrors.h"
#include "WinApp.h"

namespace {

// The texts of the two failures the client reports itself.
const CString kNotBoundText(u"4109F472-64B6-11D1-9F5E-0020AFBCE516");
const CString kRequestFailedText(u"75BF72C2-AFF7-11D0-AC4C-00A02453F27F");
constexpr LONG kClientError = 14;
constexpr DWORD kWaitStep = 10000;
}  // namespace

// ---- the table of synchronous lists ----------------------------------------------------------------

CSyncClient::~CSyncClient() {
  // The client's bind is gone by now, with every callback that was using it: nothing writes into
  // these lists any more.
  for (auto& [id, entry] : m_Pending) delete entry.pList;
  for (auto& [id, pList] : m_Collected) delete pList;
}

LONG CSyncClient::IdOf(CRequestList* pList) {
  auto* p = dynamic_cast<CDeviceRequestList*>(pList);
  return p ? static_cast<LONG>(p->GetIdentity()) : 0;
}

void CSyncClient::WakeWaiters() {
  for (POSITION pos = m_Waiters.GetHeadPosition(); pos;) m_Waiters.GetNext(pos)->SetEvent();
}

void CSyncClient::EnterPending(CRequestList* pList) {
  CSingleLock lock(&m_Lock, TRUE);
  const LONG lId = IdOf(pList);
  // The sender's until the bind has sent it: an end of the binding meanwhile leaves it to the sender.
  if (lId) kellant::BeginSend(static_cast<DWORD>(lId));
  m_Collected.erase(lId);
  m_Pending[lId] = {pList, 0};
}

void CSyncClient::SendSync(CBind& bind, CRequestList* pList, BOOL bWait) {
  EnterPending(pList);
  const LONG lId = IdOf(pList);
  bind.Send(pList);
  if (lId) kellant::EndSend(static_cast<DWORD>(lId));
  if (bWait) WaitForReply(lId);
}

void CSyncClient::SendSync(CBindPtr& bind, CSafeRequestList* pList, BOOL bWait) {
  EnterPending(pList);
  const LONG lId = IdOf(pList);
  bind.Send(pList);
  if (lId) kellant::EndSend(static_cast<DWORD>(lId));
  if (bWait) WaitForReply(lId);
}

void CSyncClient::Response(CBind*, CRequestList* pList) {
  CSingleLock lock(&m_Lock, TRUE);
  const auto it = m_Pending.find(IdOf(pList));
  if (it == m_Pending.end() || it->second.pList != pList) return;
  it->second.nArrived = 1;
  WakeWaiters();
}

BOOL CSyncClient::CollectReply(LONG lId) {
  CSingleLock lock(&m_Lock, TRUE);
  const auto it = m_Pending.find(lId);
  if (it == m_Pending.end()) return TRUE;
  if (!it->second.nArrived) return FALSE;
  m_Collected[lId] = it->second.pList;
  m_Pending.erase(it);
  return TRUE;
}

CRequestList* CSyncClient::TakeCollected(LONG lId) {
  CSingleLock lock(&m_Lock, TRUE);
  const auto it = m_Collected.find(lId);
  if (it == m_Collected.end()) return nullptr;
  CRequestList* p = it->second;
  m_Collected.erase(it);
  return p;
}

void CSyncClient::FailPending(LONG, TPending& entry, const CRodizMessage& error) {
  if (entry.nArrived) return;
  if (auto* p = dynamic_cast<CDeviceRequestList*>(entry.pList)) {
    if (!kellant::Withdraw(p->GetIdentity())) return;  // its reply is being delivered now
  }
  if (!entry.pList->IsEmpty()) {
    if (auto* pRequest = dynamic_cast<CDeviceRequest*>(entry.pList->GetHead())) {
      pRequest->SetError(kClientError);
      pRequest->SetTranslatedError(error);
    }
  }
  entry.nArrived = 1;
  WakeWaiters();
}

BOOL CSyncClient::WaitForReply(LONG lId) {
  CEvent wake(FALSE, FALSE);
  {
    CSingleLock lock(&m_Lock, TRUE);
    if (!m_Pending.count(lId)) return FALSE;
    m_Waiters.AddTail(&wake);
  }
  struct CUnregister {
    CSyncClient& c;
    CEvent* p;
    ~CUnregister() {
      CSingleLock lock(&c.m_Lock, TRUE);
      if (POSITION pos = c.m_Waiters.Find(p)) c.m_Waiters.RemoveAt(pos);
    }
  } unregister{*this, &wake};
  const DWORD dwLimit = m_dwSyncTimeout;
  // The library's own clock: a program's function of the same name as the platform's never changes it.
  const auto tStart = std::chrono::steady_clock::now();
  for (;;) {
    if (CollectReply(lId)) return TRUE;
    DWORD dwStep = kWaitStep;
    if (dwLimit != INFINITE) {
      const ULONGLONG tElapsed = static_cast<ULONGLONG>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count());
      if (tElapsed >= dwLimit) {
        CSingleLock lock(&m_Lock, TRUE);
        const auto it = m_Pending.find(lId);
        if (it != m_Pending.end()) FailPending(lId, it->second, STDERROR_TIMEOUT);
        if (it == m_Pending.end() || it->second.nArrived) continue;
        dwStep = 100;  // its reply is being delivered now
      } else {
        dwStep = static_cast<DWORD>(std::min<ULONGLONG>(kWaitStep, dwLimit - tElapsed));
      }
    }
    CRodizThread::WaitOnEvent(wake, dwStep);
  }
}

void CSyncClient::DiscardArrivedReplies() {
  CSingleLock lock(&m_Lock, TRUE);
  for (auto it = m_Pending.begin(); it != m_Pending.end();) {
    if (it->second.nArrived) {
      delete it->second.pList;
      it = m_Pending.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [id, pList] : m_Collected) delete pList;
  m_Collected.clear();
}

// ---- the device client -----------------------------------------------------------------------------

CDiClientApi::CDiClientApi() {
  const CString strSection(u"SdlcDeviceIf"), strKey(u"NetworkProtocol"), strDefault(u"ncalrpc");
  CString strProtseq;
  if (CWinApp* pApp = AfxGetApp()) {
    strProtseq = pApp->GetProfileString(strSection, strKey, strDefault);
    pApp->WriteProfileString(strSection, strKey, strProtseq);
  } else {
    WCHAR buf[100] = {};
    GetPrivateProfileStringW(strSection, strKey, strDefault, buf, 100, u"client.ini");
    strProtseq = buf;
    WritePrivateProfileStringW(strSection, strKey, strProtseq, u"client.ini");
  }
  CRPCBind::StartCallbackServer(strProtseq, 20);  // a failure shows when binding
}

CDiClientApi::~CDiClientApi() {
  if (m_pServer) {
    m_Bind.Unbind();  // nothing when unbound, but waits for an end the service is making now
    delete m_pServer;
    m_pServer = nullptr;
  }
  // The bind goes with the members, after its callbacks are done; the base deletes what is
  // still in the table.
}

BOOL CDiClientApi::StartDiClientApi(CString strHost, CString strService, int nSlave) {
  const BOOL bWasBound = m_Bind.IsBound();
  m_Bind.Unbind();  // as above: also waits for an end in progress before the server goes
  if (bWasBound) {
    delete m_pServer;
    m_pServer = nullptr;
  }
  if (nSlave < 0 || nSlave > 16) return FALSE;
  CString strSlave;
  strSlave.Format(u"%d", nSlave);
  delete m_pServer;
  m_pServer = new CRPCServer(strService, strHost);
  const BOOL bBound = m_Bind.Bind(this, m_pServer, strSlave.GetString());
  if (!bBound) {
    delete m_pServer;
    m_pServer = nullptr;
  }
  m_nSlave = nSlave;
  return bBound;
}

void CDiClientApi::CloseDiClientApi() {
  if (m_pServer && m_Bind.IsBound()) m_Bind.Unbind();
}

CDeviceRequestList* CDiClientApi::FormSimpleRequest(LONG& lId, CObject* pRequest) {
  if (!m_Bind.IsBound()) return nullptr;
  auto* pList = new CDeviceRequestList(0);
  pList->SetStatus(REQUEST_NOT_HANDLED);
  pList->AddHead(pRequest);
  if (lId == 0) lId = static_cast<LONG>(pList->GetIdentity());
  pList->SetRequestId(lId);
  return pList;
}

BOOL CDiClientApi::Request(LONG& lId, CDeviceRequest* pRequest) {
  if (!m_Bind.IsBound()) return FALSE;
  return SendRequest(lId, pRequest);
}

BOOL CDiClientApi::SendRequest(LONG& lId, CDeviceRequest* pRequest) {
  CDeviceRequestList* pList = FormSimpleRequest(lId, pRequest);
  if (!pList) return FALSE;
  pList->SetSlaveId(m_nSlave);
  pList->SyncReply(FALSE);
  m_Bind.Send(pList);
  return TRUE;
}

LONG CDiClientApi::SendSyncRequest(CDeviceRequest*& pRequest, int nSlave) {
  LONG lId = 0;
  CDeviceRequestList* pList = FormSimpleRequest(lId, pRequest);
  if (!pList) return 0;
  pList->SetSlaveId(nSlave);
  pList->SyncReply(TRUE);
  SendSync(m_Bind, pList, FALSE);
  if (!m_Bind.IsBound()) {
    // The binding ended around the send: a list the bind could no longer send went nowhere, and
    // BindEnded may have come before its entry existed. Fail it now unless its reply is back.
    CSingleLock lock(&m_Lock, TRUE);
    const auto it = m_Pending.find(lId);
    if (it != m_Pending.end()) FailPending(lId, it->second, STDERROR_OPERATION_ABORTED);
  }
  return lId;
}

LONG CDiClientApi::SyncRequest(CDeviceRequest*& pRequest, int nSlave) {
  if (m_Bind.IsBound()) {
    const LONG lId = SendSyncRequest(pRequest, nSlave);
    if (lId != 0) {
      pRequest = WaitForResponse(lId);
      return lId;
    }
    // The binding ended between the check and the send: the request is still the caller's.
  }
  pRequest->SetError(kClientError);
  pRequest->SetTranslatedError(CFatalError(CFormattedString(CUuid(kNotBoundText))));
  throw pRequest;
}

LONG CDiClientApi::SyncRequest(CDeviceRequest*& pRequest) { return SyncRequest(pRequest, m_nSlave); }

CDeviceRequest* CDiClientApi::TakeRequest(CRequestList* pList) {
  if (!pList) return nullptr;
  if (pList->IsEmpty()) {
    delete pList;
    return nullptr;
  }
  auto* pRequest = dynamic_cast<CDeviceRequest*>(pList->RemoveHead());
  delete pList;
  if (!pRequest) return nullptr;
  if (pRequest->GetStatus() == 0) return pRequest;
  if (pRequest->GetError() == 0) pRequest->SetError(kClientError);
  if (pRequest->GetTranslatedError().IsNull()) {
    CFormattedString reason{CUuid(kRequestFailedText)};
    reason.Format(u"%d", static_cast<int>(pRequest->GetError()));
    pRequest->SetTranslatedError(CFatalError(reason));
  }
  throw pRequest;
}

CDeviceRequest* CDiClientApi::WaitForResponse(LONG lId) {
  if (lId == 0 || !WaitForReply(lId)) return nullptr;
  return TakeRequest(TakeCollected(lId));
}

CDeviceRequest* CDiClientApi::PollForResponse(LONG lId) {
  if (lId == 0) return nullptr;
  {
    CSingleLock lock(&m_Lock, TRUE);
    if (!m_Pending.count(lId) && !m_Collected.count(lId)) return nullptr;
  }
  if (!CollectReply(lId)) return nullptr;
  return TakeRequest(TakeCollected(lId));
}

void CDiClientApi::Response(CBind* pBind, CRequestList* pList) {
  auto* pDevList = dynamic_cast<CDeviceRequestList*>(pList);
  if (pDevList && pDevList->SyncReply()) {
    // A list that comes back unsent once the binding has ended was cut off by that end: its caller
    // learns it as every other caller of the binding does.
    if (pDevList->GetStatus() != REQUEST_REPLIED && !m_Bind.IsBound() && !pDevList->IsEmpty()) {
      auto* pRequest = dynamic_cast<CDeviceRequest*>(pDevList->GetHead());
      if (pRequest && pRequest->GetStatus() != 0) {
        pRequest->SetError(kClientError);
        pRequest->SetTranslatedError(STDERROR_OPERATION_ABORTED);
      }
    }
    CSyncClient::Response(pBind, pList);
    return;
  }
  if (!pDevList) {
    delete pList;
    return;
  }
  Response(pDevList);
}

void CDiClientApi::Response(CDeviceRequestList* pList) {
  if (!pList) return;
  if (!pList->IsEmpty()) {
    auto* pRequest = dynamic_cast<CDeviceRequest*>(pList->RemoveHead());
    if (pRequest) ResponseUnknown(pRequest, pList->GetRequestId());
  }
  delete pList;
}

BOOL CDiClientApi::ResponseUnknown(CDeviceRequest* pRequest, LONG) {
  delete pRequest;
  return TRUE;
}

void CDiClientApi::BindEnded(CBind*) { BindEnded(); }

void CDiClientApi::BindEnded() {
  CSingleLock lock(&m_Lock, TRUE);
  for (auto& [id, entry] : m_Pending) {
    // Only a list taken back from the transport is looked at: one that a sender or a delivery holds
    // is theirs to hand over.
    if (!entry.nArrived) FailPending(id, entry, STDERROR_OPERATION_ABORTED);
  }
}
