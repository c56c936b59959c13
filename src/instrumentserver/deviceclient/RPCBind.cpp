#include "RPCBind.h"

#include "Archive.h"
#include "DeviceServiceIf.h"
#include "File.h"
#include "LiveCookies.h"
#include "Registry.h"
#include "RpcTransport.h"
#include "Sync.h"
#include "Thread.h"

namespace kellant {
const TRpcSyntaxId kDeviceServiceIf = {RpcUuidFromText("d1a15800-5da6-11cf-8a43-444553540000"), 1, 0};
const TRpcSyntaxId kCallbackIf = {RpcUuidFromText("d8c558c0-5da6-11cf-8a43-444553540000"), 1, 0};
}  // namespace kellant

using namespace kellant;

namespace {

std::u16string Wide(const CString& s) { return std::u16string(s.GetString()); }

// String bindings are ASCII; anything else is no binding of ours.
bool Narrow(const std::u16string& w, std::string& out) {
  out.clear();
  for (char16_t c : w) {
    if (c < 0x20 || c > 0x7E) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

// ---- the callback server ---------------------------------------------------------------------------

class CCallbackInterface : public IRpcInterface {
 public:
  TRpcSyntaxId GetSyntax() const override { return kCallbackIf; }

  void Dispatch(CRpcServerCall& call, WORD wOpnum, CNdrReader& in, CNdrWriter& out) override {
    switch (wOpnum) {
      case PROC_OPEN_CALLBACK: {
        const DWORD dwCookie = in.U32();
        in.ExpectEnd();
        // Only a bind that this process opened, and only from this host when the service is here.
        CHeldBind held(dwCookie);
        if (!held.Get() || !held.Get()->IsBound() || !held.Get()->AcceptsCallbackFrom(call.PeerIsLoopback()))
          RpcThrow(static_cast<RPC_STATUS>(NCA_S_FAULT_ACCESS_DENIED), "callback for no bind of this process");
        const TRpcContextHandle h = call.NewContext(dwCookie);
        held.Get()->NoteCallbackContext(h);
        out.ContextHandle(h);
        out.U32(1);
        return;
      }
      case PROC_DELIVER_REPLY: {
        const TRpcContextHandle h = in.ContextHandle();
        const DWORD n = in.U32();
        const std::vector<BYTE> bytes = in.ConformantBytes(n);
        in.ExpectEnd();
        CHeldBind held(Cookie(call, h));
        if (held.Get()) held.Get()->DeliverReply(bytes);
        return;
      }
      case PROC_CLOSE_CALLBACK: {
        const TRpcContextHandle h = in.ContextHandle();
        in.ExpectEnd();
        const DWORD dwCookie = Cookie(call, h);
        call.DestroyContext(h);
        CHeldBind held(dwCookie);
        if (held.Get()) held.Get()->EndedByPeer();
        out.ContextHandle(TRpcContextHandle());
        return;
      }
      case PROC_DISCARD_REQUEST_LIST: {
        const TRpcContextHandle h = in.ContextHandle();
        const DWORD dwList = in.U32();
        in.ExpectEnd();
        CHeldBind held(Cookie(call, h));
        if (held.Get()) held.Get()->DiscardRequestList(dwList);
        return;
      }
    }
    RpcThrow(static_cast<RPC_STATUS>(NCA_S_OP_RNG_ERROR), "no such callback procedure");
  }

  // The service's connection ended with the binding's callback context open: the service is gone.
  void RundownContext(const TRpcContextHandle& h, DWORD dwCookie) override {
    CHeldBind held(dwCookie);
    if (held.Get() && held.Get()->IsOwnCallbackContext(h)) held.Get()->EndedByPeer();
  }

 private:
  static DWORD Cookie(CRpcServerCall& call, const TRpcContextHandle& h) {
    DWORD dwCookie = 0;
    if (!call.LookupContext(h, dwCookie))
      RpcThrow(static_cast<RPC_STATUS>(NCA_S_FAULT_CONTEXT_MISMATCH), "unknown callback context");
    return dwCookie;
  }
};

namespace {

struct TCallbackServer {
  std::mutex lock;
  bool bStarted = false;
  CCallbackInterface iface;
  CRpcTcpServer server;
};

// Listens until the process ends: never destroyed, so no call thread outlives its objects.
TCallbackServer& Callback() {
  static auto* p = new TCallbackServer();
  return *p;
}

}  // namespace

BOOL CRPCBind::StartCallbackServer(const CString& strProtseq, unsigned nMaxCalls) {
  TCallbackServer& cb = Callback();
  std::lock_guard<std::mutex> lock(cb.lock);
  if (cb.bStarted) return TRUE;
  std::string protseq;
  if (!Narrow(Wide(strProtseq), protseq)) return FALSE;
  if (cb.server.Listen(protseq, 0, nMaxCalls, &cb.iface) != RPC_S_OK) return FALSE;
  cb.bStarted = true;
  return TRUE;
}

BOOL CRPCBind::IsCallbackServerStarted() {
  TCallbackServer& cb = Callback();
  std::lock_guard<std::mutex> lock(cb.lock);
  return cb.bStarted;
}

WORD CRPCBind::GetCallbackPort() {
  TCallbackServer& cb = Callback();
  std::lock_guard<std::mutex> lock(cb.lock);
  return cb.bStarted ? cb.server.GetPort() : 0;
}

// ---- the bind --------------------------------------------------------------------------------------

CRPCBind::CRPCBind() : m_dwCookie(AddBind(this)) {}

CRPCBind::~CRPCBind() {
  RemoveBind(m_dwCookie);  // waits for callbacks that are using this bind
  std::shared_ptr<CRpcClientBinding> pBinding;
  {
    std::lock_guard<std::mutex> lock(m_HandleLock);
    pBinding.swap(m_pBinding);
    m_Context = TRpcContextHandle();
  }
  if (pBinding) pBinding->Shutdown();
}

void CRPCBind::SetCallTimeout(DWORD dwMilliseconds) {
  std::lock_guard<std::mutex> lock(m_HandleLock);
  m_dwCallTimeout = dwMilliseconds;
  if (m_pBinding) m_pBinding->SetTimeLimit(dwMilliseconds);
}

bool CRPCBind::AcceptsCallbackFrom(bool bPeerIsLoopback) const { return bPeerIsLoopback || !m_bServiceLocal; }

void CRPCBind::NoteCallbackContext(const TRpcContextHandle& h) {
  std::lock_guard<std::mutex> lock(m_HandleLock);
  if (m_CallbackContext.IsNull()) m_CallbackContext = h;
}

bool CRPCBind::IsOwnCallbackContext(const TRpcContextHandle& h) {
  std::lock_guard<std::mutex> lock(m_HandleLock);
  return !m_CallbackContext.IsNull() && m_CallbackContext == h;
}

BOOL CRPCBind::Bind(CClient* pClient, CServer* pServer, const void* pParam) {
  if (!IsCallbackServerStarted()) return FALSE;
  if (m_bBound) return FALSE;
  // A new cookie for every binding, before it is bound: a late callback of an earlier binding (the
  // rundown of its connection) finds nothing.
  RemoveBind(m_dwCookie);
  m_dwCookie = AddBind(this);
  {
    std::lock_guard<std::mutex> lock(m_HandleLock);
    m_CallbackContext = TRpcContextHandle();
  }
  if (!CBind::Bind(pClient, pServer, pParam)) return FALSE;
  m_pClientNow = pClient;
  m_pServerNow = pServer;
  m_pReplyClient = pClient;
  m_bBound = true;
  const CString strService = pServer->GetBindName();
  const auto* pszSlave = static_cast<const WCHAR*>(pParam);

  // No name service here: the registry names the service's binding, with its endpoint.
  LONG lResult = 0;
  HKEY hKey = nullptr;
  const CString strKey = CString(u"SOFTWARE\\Quandrisel\\Binds\\") + strService;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, strKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    BYTE buf[200] = {};
    DWORD cb = sizeof buf - sizeof(WCHAR);  // room kept for the NUL
    DWORD dwType = 0;
    const LONG lRead = RegQueryValueExW(hKey, u"Bind", nullptr, &dwType, buf, &cb);
    RegCloseKey(hKey);
    std::u16string text;
    for (DWORD i = 0; i + 1 < cb && i < 198; i += 2) {
      const char16_t c = static_cast<char16_t>(buf[i] | (buf[i + 1] << 8));
      if (!c) break;
      text.push_back(c);
    }
    std::string narrow;
    TRpcStringBinding sb;
    if (lRead == ERROR_SUCCESS && dwType == REG_SZ && Narrow(text, narrow) &&
        RpcParseStringBinding(narrow, sb) == RPC_S_OK) {
      auto pBinding = std::make_shared<CRpcClientBinding>(sb, kDeviceServiceIf);
      pBinding->SetTimeLimit(m_dwCallTimeout);
      if (pBinding->Connect() == RPC_S_OK) {  // listening
        m_bServiceLocal = pBinding->PeerIsThisHost();
        lResult = OpenBind(pBinding, strService, pszSlave);
      }
    }
  }
  if (lResult == 0 && m_bBound.exchange(false)) {
    m_pClientNow = nullptr;
    m_pServerNow = nullptr;
    CBind::Unbind();
    std::lock_guard<std::mutex> lock(m_HandleLock);
    m_pBinding.reset();
    m_Context = TRpcContextHandle();
  }
  return lResult != 0;
}

LONG CRPCBind::OpenBind(const std::shared_ptr<CRpcClientBinding>& pBinding, const CString& strService,
                        const WCHAR* pszSlave) {
  {
    std::lock_guard<std::mutex> lock(m_HandleLock);
    m_pBinding = pBinding;
    m_Context = TRpcContextHandle();
  }
  try {
    // The service reaches our callback server by the address it sees us at.
    TRpcStringBinding callback;
    callback.strProtseq = "ncacn_ip_tcp";
    callback.strNetworkAddress = m_bServiceLocal ? std::string("127.0.0.1") : pBinding->LocalAddress();
    callback.strEndpoint = std::to_string(GetCallbackPort());
    const std::string strCallback = RpcComposeStringBinding(callback);
    CNdrWriter w;
    w.U32(m_dwCookie);
    w.WideString(Wide(strService));
    w.WideString(std::u16string(strCallback.begin(), strCallback.end()));
    w.WideString(pszSlave ? std::u16string(pszSlave) : std::u16string());
    const std::vector<BYTE> reply = pBinding->Call(PROC_OPEN_BIND, w.Data());
    CNdrReader r(reply);
    const TRpcContextHandle h = r.ContextHandle();
    const LONG lResult = static_cast<LONG>(r.U32());
    r.ExpectEnd();
    std::lock_guard<std::mutex> lock(m_HandleLock);
    m_Context = h;
    return lResult;
  } catch (const CRpcException&) {
    return 0;
  }
}

void CRPCBind::Unbind() { EndBinding(true); }

void CRPCBind::EndedByPeer() { EndBinding(false); }

void CRPCBind::EndBinding(bool bCloseAtService) {
  // An end in progress on another thread (the service's) is waited for even when the bind already
  // reads unbound: it still calls the server and the client, which the caller may free next.
  if (m_lEnding && m_dwEndingThread != GetCurrentThreadId()) {
    while (m_lEnding) Sleep(1);
    return;
  }
  if (!m_bBound) return;
  LONG lIdle = 0;
  if (!m_lEnding.compare_exchange_strong(lIdle, 1)) {
    // Being ended already: nested on this thread, return at once; on another (the client and the
    // peer at the same moment), wait until it is over, so the caller may free the server after us.
    if (m_dwEndingThread != GetCurrentThreadId())
      while (m_lEnding) Sleep(1);
    return;
  }
  m_dwEndingThread = GetCurrentThreadId();
  if (!m_bBound.exchange(false)) {  // another end was over before this one began
    m_dwEndingThread = 0;
    m_lEnding = 0;
    return;
  }
  // Unbound before the client hears of it: a sender that finds the binding still there has its list
  // in the client's table already, and one that finds it gone fails its own list (CDiClientApi).
  m_pClientNow = nullptr;
  m_pServerNow = nullptr;
  CBind::Unbind();  // the server's EndBind, then the client's BindEnded
  std::shared_ptr<CRpcClientBinding> pBinding;
  TRpcContextHandle h;
  {
    std::lock_guard<std::mutex> lock(m_HandleLock);
    pBinding.swap(m_pBinding);
    h = m_Context;
    m_Context = TRpcContextHandle();
  }
  if (bCloseAtService && pBinding && !h.IsNull()) {
    try {
      CNdrWriter w;
      w.ContextHandle(h);
      pBinding->Call(PROC_CLOSE_BIND, w.Data());
    } catch (const CRpcException&) {
    }
  }
  if (pBinding) pBinding->Shutdown();
  m_dwEndingThread = 0;
  m_lEnding = 0;
}

void CRPCBind::Reply(CRequestList* pList) {
  if (CClient* pClient = m_pReplyClient.load()) pClient->Response(this, pList);
}

void CRPCBind::Send(CRequestList* pList) {
  if (!IsBound()) {
    pList->SetStatus(REQUEST_NOT_HANDLED);
    Reply(pList);
    return;
  }
  pList->SetBindPointer(this);
  // Only device request lists cross: the reply is read back as one. From here until it is in flight
  // the list is this thread's: neither the end of the binding nor a time-out touches it.
  auto* pDevList = dynamic_cast<CDeviceRequestList*>(pList);
  const DWORD dwIdentity = pDevList ? pDevList->GetIdentity() : 0;
  const bool bBegan = pDevList && BeginSend(dwIdentity);
  std::vector<BYTE> bytes;
  bool bImage = false;
  if (pDevList) {
    const DWORD dwSaved = pList->GetOriginCookie();
    try {
      CMemFile file(20480);
      CArchive ar(&file, CArchive::store, 4096);
      pList->SetOriginCookie(dwIdentity);
      CObList one(10);
      one.AddTail(static_cast<CObject*>(pList));  // the list itself, not its elements
      one.Serialize(ar);
      one.RemoveAll();
      ar.Close();
      bytes.assign(file.GetBuffer(), file.GetBuffer() + file.GetLength());
      bImage = true;
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    pList->SetOriginCookie(dwSaved);
  }
  if (!bImage) {
    // Never sent: it comes back at once, still this thread's while the client takes it.
    pList->SetStatus(REQUEST_FAILED);
    Reply(pList);
    if (bBegan) EndSend(dwIdentity);
    return;
  }
  SetInFlight(dwIdentity, m_dwCookie);  // before the call: its reply may come before the call returns
  std::shared_ptr<CRpcClientBinding> pBinding;
  TRpcContextHandle h;
  {
    std::lock_guard<std::mutex> lock(m_HandleLock);
    pBinding = m_pBinding;
    h = m_Context;
  }
  bool bSent = false;
  if (pBinding && !h.IsNull()) {
    try {
      CNdrWriter w;
      w.ContextHandle(h);
      w.U32(static_cast<DWORD>(bytes.size()));
      w.ConformantBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
      pBinding->Call(PROC_SEND_REQUEST_LIST, w.Data());
      bSent = true;
    } catch (const CRpcException&) {
    }
  }
  if (bSent) return;
  // Failed: the list comes back now, unless its reply or its owner has claimed it already. Held as a
  // delivery until the client has it, so that nothing withdraws it meanwhile.
  CDeviceRequestList* pBack = ClaimForDelivery(dwIdentity, m_dwCookie);
  if (!pBack) return;
  pBack->SetStatus(REQUEST_FAILED);
  Reply(pBack);
  EndDelivery(dwIdentity);
}

void CRPCBind::DeliverReply(const std::vector<BYTE>& bytes) {
  std::unique_ptr<CDeviceRequestList> pReceived;
  try {
    std::vector<BYTE> copy(bytes);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load, 4096);
    // one request list, and only of our own class (its elements only requests)
    if (ar.ReadCount() != 1) RpcThrow(RPC_X_BAD_STUB_DATA, "reply holds no single request list");
    pReceived.reset(static_cast<CDeviceRequestList*>(ar.ReadOwnedObject(RUNTIME_CLASS(CDeviceRequestList))));
    if (!pReceived) RpcThrow(RPC_X_BAD_STUB_DATA, "reply holds no request list");
  } catch (const CException&) {
    RpcThrow(RPC_X_BAD_STUB_DATA, "reply image cannot be read");
  }
  const DWORD dwIdentity = pReceived->GetOriginCookie();
  CDeviceRequestList* pSent = ClaimForDelivery(dwIdentity, m_dwCookie);
  if (!pSent) return;  // names no list this bind has out at the service
  pSent->DeleteAll();
  while (!pReceived->IsEmpty()) pSent->AddTail(pReceived->RemoveHead());
  pSent->SetStatus(pReceived->GetStatus());
  pReceived.reset();
  pSent->Reply();  // the client owns it from here (it may be gone when this returns)
  EndDelivery(dwIdentity);
}

void CRPCBind::DiscardRequestList(DWORD dwListCookie) {
  CDeviceRequestList* pList = ClaimForDelivery(dwListCookie, m_dwCookie);
  if (!pList) return;
  if (pList->SyncReply()) {
    // A caller waits for this list: fail it rather than free the list under its wait.
    pList->SetStatus(REQUEST_FAILED);
    pList->Reply();
    EndDelivery(dwListCookie);
    return;
  }
  pList->SetOriginCookie(0);
  try {
    delete pList;
  } catch (...) {
  }
}
