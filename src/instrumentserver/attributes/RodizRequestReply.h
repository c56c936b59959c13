// One operation of the object-server protocol: the request a client sends and, filled in by the
// server, its reply; with the nineteen kinds that name the operations and carry their parameters.
#pragma once

#include "Privilege.h"
#include "RequestList.h"
#include "RodizHandle.h"
#include "RodizMessage.h"
#include "RodizNameFilter.h"

// A forward declaration is enough here because a request holds and passes the session just by
// pointer. RodizSession.h includes this header, so including it back would make the two circular.
class CRodizSession;

// One object serves both directions: CRodizSession moves the same pointer from list to list
// instead of copying it, and the reply is written into the object that carried the request. The
// pointer members are raw and the destructor is defaulted, so destroying a request deletes no
// list, session, parent or notify source; their owners must keep them alive while the request uses
// them.
class AMBRULE_API CRodizRequestReply : public CObject {
  DECLARE_SERIAL(CRodizRequestReply)
 public:
  // The modes are alternatives stored whole in m_eMode, not bits to combine, even though their
  // values are 0, 2 and 4.
  enum REQUEST_MODE { MODE_SERIAL = 0, MODE_NO_SUSPEND = 2, MODE_DEFAULT = 4 };
  // These are bit masks for m_dwFlags. A value of 80 (16 + 64) makes both IsClientOriginated and
  // IsRunningProgram true.
  enum { FLAG_CLIENT_ORIGINATED = 16, FLAG_RUNNING_PROGRAM = 64 };

  CRodizRequestReply();
  explicit CRodizRequestReply(const CRodizOpName& name);
  // Delegates with a null list source, so the private two-argument constructor is the one place
  // where copies are built. A new field that is not handled there starts from its default
  // initializer, not from the source's value.
  CRodizRequestReply(const CRodizRequestReply& other) : CRodizRequestReply(other, nullptr) {}
  ~CRodizRequestReply() override = default;
  void Serialize(CArchive& ar) override;

  const CRodizOpName& GetRequestName() const { return m_RequestName; }
  void SetRequestName(const CRodizOpName& name) { m_RequestName = name; }
  // CRodizSession files the waiting client list under this id and finds it again by the id in the
  // reply. The id must therefore stay unchanged while the request is under way, and differ from
  // that of other requests pending in the same session.
  LONG GetRequestId() const { return m_lRequestId; }
  void SetRequestId(LONG l) { m_lRequestId = l; }
  const CRodizHandle& GetHandle() const { return m_Handle; }
  void SetHandle(const CRodizHandle& h) { m_Handle = h; }
  CRodizSession* GetSession() const { return m_pSession; }
  void SetSession(CRodizSession* p) { m_pSession = p; }
  // Errors and notifications share the single member m_NotifyReason, so SetError and
  // SetNotifyReason overwrite each other, and IsOK, IsNotify and IsSuspended are three questions
  // put to the same message.
  const CRodizMessage& GetError() const { return m_NotifyReason; }
  const CRodizMessage& GetNotifyReason() const { return m_NotifyReason; }
  void SetError(const CRodizMessage& m) { m_NotifyReason = m; }
  void SetNotifyReason(const CRodizMessage& m) { m_NotifyReason = m; }
  DWORD GetFlags() const { return m_dwFlags; }
  // Replaces the whole word. To add one flag and keep the others, pass GetFlags() |
  // FLAG_RUNNING_PROGRAM.
  void SetFlags(DWORD dw) { m_dwFlags = dw; }
  BOOL IsClientOriginated() const { return (m_dwFlags & FLAG_CLIENT_ORIGINATED) != 0; }
  BOOL IsRunningProgram() const { return (m_dwFlags & FLAG_RUNNING_PROGRAM) != 0; }
  REQUEST_MODE GetOperationMode() const { return m_eMode; }
  void SetOperationMode(REQUEST_MODE e) { m_eMode = e; }
  void SetParentRequest(const CRodizRequestReply* p) { m_pParent = p; }
  void SetDebugObjectPointer(const CServer* p) { m_pDebugObject = p; }
  CRodizRequestReply* GetNotifyRequest() const { return m_pNotifySource; }
  // Reading changes the count: the old value is returned and then raised by one, so a new request
  // yields 0, then 1, then 2. Calling it just to log the number shifts what the next caller gets.
  DWORD GetUsageCount() { return m_dwUsageCount++; }
  BOOL IsOK() const { return m_NotifyReason.IsOk(); }
  BOOL IsNotify() const { return m_NotifyReason.IsNotify(); }
  BOOL IsSuspended() const { return m_NotifyReason.IsContinuable(); }

  // The non-const forms return the members themselves, so changes made through them take effect in
  // the request at once. CStringUuidMapper relies on this to rewrite names in place.
  CRodizContext& GetRequestContext() { return m_RequestContext; }
  const CRodizContext& GetRequestContext() const { return m_RequestContext; }
  CRodizContext& GetReplyContext() { return m_ReplyContext; }
  const CRodizContext& GetReplyContext() const { return m_ReplyContext; }

  void SetTypedName(const CRodizName& name);
  BOOL GetTypedName(CRodizName& name) const;
  void SetMoreAvailable(BOOL b);
  BOOL IsMoreAvailable() const;

  static CSafeRequestList* CreateRequestList(int nTag, CRodizRequestReply* pRequest);
  // Appends the pointer without taking a copy, so the latest list sits at the highest index and
  // the depth grows by one, even if the same list is pushed twice.
  void PushRequestList(CRequestList* pList) { m_Lists.Add(pList); }
  INT_PTR GetRequestListDepth() const { return m_Lists.GetSize(); }
  void SetNotifyRequestLists(CRodizRequestReply& source, BOOL bForce);
  // Callers must be ready for a null result. With bRemove TRUE, CRodizSession::Request goes on to
  // put the request into another list; with FALSE, CRodizSession::Response empties the old list
  // itself once the request has been placed elsewhere.
  static CRodizRequestReply* Get(CRequestList* pList, BOOL bRemove);

  void Reply(ERequestReplyStatus eStatus);
  void ReplyOK();
  void ReplyError(const CRodizMessage& error);
  void Notify(const CRodizMessage& message, const CRodizContext& context);
  void Notify(const CRodizMessage& message);
  void NotifySuspend(const CRodizMessage& message, CRodizContext& context);
  void NotifySuspend(const CRodizMessage& message);
  void ShowProgressMessage(const CFormattedString& text);
  void ClearProgressMessage();
  void ShowProgressDialog(const CRodizContext& dialog);
  int ReportSystemStatus(const CRodizMessage& message, short nValue);
  BOOL HasCyclicSerialRequest(const CServer* pServer) const;

 private:
  // Kept private so that outside code copies through the public constructor, which has no list
  // source.
  CRodizRequestReply(const CRodizRequestReply& parent, CRodizRequestReply* pListSource);
  CRequestList* PopRequestList();
  void Notify(const CRodizMessage& message, const CRodizContext& context, int nUnused);

  CRodizContext m_RequestContext;
  CRodizContext m_ReplyContext;
  CRodizMessage m_NotifyReason;
  CRodizHandle m_Handle;
  CRodizOpName m_RequestName;
  LONG m_lRequestId = 0;
  CRodizSession* m_pSession = nullptr;
  // CArray frees its own storage but not the lists that its elements point to.
  CArray<CRequestList*, CRequestList*> m_Lists;
  CRodizRequestReply* m_pNotifySource = nullptr;
  DWORD m_dwFlags = 0;
  DWORD m_dwUsageCount = 0;
  REQUEST_MODE m_eMode = MODE_DEFAULT;
  // Pointer to const: the parent can be inspected through this link but not altered, and it must
  // outlive the child's use of it.
  const CRodizRequestReply* m_pParent = nullptr;
  const CServer* m_pDebugObject = nullptr;
};

// ---- the kinds: each names its operation and fills the request context ---------------------------

class AMBRULE_API CLogonRequestReply : public CRodizRequestReply {
 public:
  // The kinds add no fields and no DECLARE_SERIAL of their own, so MFC archives them under the
  // runtime class CRodizRequestReply and a reader gets that base type back. Whatever a kind
  // carries must therefore live in the base members; a field added here would be lost on the way.
  CLogonRequestReply(const CRodizObjectName& app, const CString& strUser, const CString& strPassword, WORD wLanguage);
  CRodizObjectName GetAppName() const;
  CString GetUserNameW() const;
  CRodizObjectName GetUserObjectName() const;
  CString GetPassword() const;
  WORD GetLanguageID() const;
  void ClearPassword();
};

class AMBRULE_API CLogoffRequestReply : public CRodizRequestReply {
 public:
  explicit CLogoffRequestReply(int bDestroyTemp);
  int GetDestroyTempData() const;
};

class AMBRULE_API CListRequestReply : public CRodizRequestReply {
 public:
  explicit CListRequestReply(const CRodizNameFilter& filter);
};

class AMBRULE_API CCreateRequestReply : public CRodizRequestReply {
 public:
  explicit CCreateRequestReply(const CRodizName& name);
};

class AMBRULE_API COpenObjectRequestReply : public CRodizRequestReply {
 public:
  COpenObjectRequestReply(const CRodizName& name, int nMode);
  int GetMode() const;
};

class AMBRULE_API CCloseObjectRequestReply : public CRodizRequestReply {
 public:
  explicit CCloseObjectRequestReply(const CRodizHandle& handle);
};

class AMBRULE_API CSaveObjectRequestReply : public CRodizRequestReply {
 public:
  CSaveObjectRequestReply(const CRodizHandle& handle, int nMode, const CRodizContext& context);
  // Not const, unlike COpenObjectRequestReply::GetMode, so it cannot be called through a const
  // reference.
  int GetMode();
};

class AMBRULE_API CSaveObjectAsRequestReply : public CRodizRequestReply {
 public:
  CSaveObjectAsRequestReply(const CRodizHandle& handle, const CRodizObjectName& name, int nMode,
                            const CRodizContext& context);
  int GetMode();
};

class AMBRULE_API CDeleteRequestReply : public CRodizRequestReply {
 public:
  explicit CDeleteRequestReply(const CRodizName& name);
};

class AMBRULE_API CRenameRequestReply : public CRodizRequestReply {
 public:
  // The new name is a plain string with its language beside it, whereas copy and move take a
  // complete CRodizObjectName as destination.
  CRenameRequestReply(const CRodizName& name, const CString& strNew, WORD wLanguage);
  CString GetNewName() const;
};

class AMBRULE_API CCopyRequestReply : public CRodizRequestReply {
 public:
  CCopyRequestReply(const CRodizName& source, const CRodizObjectName& dest);
  // Needs a non-const request, as does the same getter in CMoveRequestReply.
  CRodizObjectName GetDestName();
};

class AMBRULE_API CMoveRequestReply : public CRodizRequestReply {
 public:
  CMoveRequestReply(const CRodizName& source, const CRodizObjectName& dest);
  CRodizObjectName GetDestName();
};

class AMBRULE_API CGetRequestReply : public CRodizRequestReply {
 public:
  CGetRequestReply(const CRodizHandle& handle, const CRodizAttribName& attribute);
  CGetRequestReply(const CRodizHandle& handle, const CRodizContext& context);
};

class AMBRULE_API CSetRequestReply : public CRodizRequestReply {
 public:
  CSetRequestReply(const CRodizHandle& handle, const CAttribute& attribute, int bValidateOnly);
  CSetRequestReply(const CRodizHandle& handle, const CRodizContext& context, int bValidateOnly);
};

class AMBRULE_API CInvokeRequestReply : public CRodizRequestReply {
 public:
  // The only kind whose constructor takes the operation as an argument.
  CInvokeRequestReply(const CRodizHandle& handle, const CRodizOpName& operation, const CRodizContext& context);
};

class AMBRULE_API CAbortRequestReply : public CRodizRequestReply {
 public:
  CAbortRequestReply(const CRodizHandle& handle, LONG lRequestId);
};

class AMBRULE_API CTimeOutRequestReply : public CRodizRequestReply {
 public:
  CTimeOutRequestReply(const CRodizHandle& handle, LONG lRequestId);
};

class AMBRULE_API CRaiseMonitorEventRequestReply : public CRodizRequestReply {
 public:
  CRaiseMonitorEventRequestReply(const CRodizName& event, const CRodizName& qualifier);
};

class AMBRULE_API CChangePrivilegeRequestReply : public CRodizRequestReply {
 public:
  CChangePrivilegeRequestReply(const CRodizName& name, const CPrivilege& privilege);
};
