// The bind that carries device request lists to the device service by RPC, and the server object
// that names the service. Replies come back through the process's callback server.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceRequest.h"
#include "Ndr.h"

class CRpcClientBinding;

class KELLANT_API CRPCServer : public CServer {
 public:
  CRPCServer(const CString& strServiceName, const CString& strHostName)
      : m_strServiceName(strServiceName), m_strHostName(strHostName) {}
  CString GetBindName() override { return m_strServiceName; }
  CString GetBindHost() override { return m_strHostName; }

 private:
  CString m_strServiceName;
  CString m_strHostName;
};

class KELLANT_API CRPCBind : public CBind {
 public:
  CRPCBind();
  ~CRPCBind() override;

  // The parameter is the slave number as a NUL-terminated wide decimal text.
  // Bound, client and server are read by the callers' threads and the RPC threads while an end on
  // another thread clears them: this bind keeps them itself, atomically.
  BOOL IsBound() const override { return m_bBound.load(); }
  CServer* GetServer() const override { return m_bBound ? m_pServerNow.load() : nullptr; }
  CClient* GetClient() const override { return m_bBound ? m_pClientNow.load() : nullptr; }
  // To the client of the binding the list was sent on, also when that binding has ended since: a
  // list claimed back from the transport (its reply, its failed send, its discard) always reaches
  // the client that waits for it.
  void Reply(CRequestList* pList) override;
  BOOL Bind(CClient* pClient, CServer* pServer, const void* pParam) override;
  BOOL BindSecondary(CClient* pClient, CServer* pServer, const void*) override { return Bind(pClient, pServer, nullptr); }
  void Unbind() override;
  void Send(CRequestList* pList) override;
  BOOL IsRemote() const override { return TRUE; }
  // Ends the binding without calling the service: the service closed it or went away.
  virtual void EndedByPeer();

  // The cookie that names this bind's current binding to the service and its callbacks.
  DWORD GetCookie() const { return m_dwCookie; }

  // The longest the service may take to accept the connection and to answer each call (opening,
  // sending a list, closing), 60 s unless set; INFINITE for no limit. A call past it fails and its
  // connection is dropped: the binding is refused, the list comes back failed (status 1), the close
  // ends on this side. Holds for the calls that begin from then on.
  void SetCallTimeout(DWORD dwMilliseconds);
  DWORD GetCallTimeout() const { return m_dwCallTimeout; }

  // Once per process: the callback server on the protocol sequence ("ncacn_ip_tcp" on every
  // interface, "ncalrpc" on the loopback interface only, empty for all), at most nMaxCalls at once.
  static BOOL StartCallbackServer(const CString& strProtseq, unsigned nMaxCalls);
  static BOOL IsCallbackServerStarted();
  static WORD GetCallbackPort();

 private:
  friend class CCallbackInterface;
  LONG OpenBind(const std::shared_ptr<CRpcClientBinding>& pBinding, const CString& strService, const WCHAR* pszSlave);
  void EndBinding(bool bCloseAtService);
  void DeliverReply(const std::vector<BYTE>& bytes);
  void DiscardRequestList(DWORD dwListCookie);
  bool AcceptsCallbackFrom(bool bPeerIsLoopback) const;
  // The binding's own callback context is the first opened for it (by the service, while it opens
  // the binding); the end of another connection that opened one with the cookie ends nothing.
  void NoteCallbackContext(const TRpcContextHandle& h);
  bool IsOwnCallbackContext(const TRpcContextHandle& h);

  std::mutex m_HandleLock;  // the two handles; never held during a call
  TRpcContextHandle m_Context;
  std::shared_ptr<CRpcClientBinding> m_pBinding;
  std::atomic<bool> m_bBound{false};
  std::atomic<CClient*> m_pClientNow{nullptr};
  std::atomic<CServer*> m_pServerNow{nullptr};
  std::atomic<CClient*> m_pReplyClient{nullptr};  // of the current or last binding
  std::atomic<LONG> m_lEnding{0};
  std::atomic<DWORD> m_dwEndingThread{0};
  DWORD m_dwCookie;
  std::atomic<bool> m_bServiceLocal{false};
  std::atomic<DWORD> m_dwCallTimeout{60000};
  TRpcContextHandle m_CallbackContext;  // under m_HandleLock; null until the callback is opened
};
