/*
 * Carries a request and its answer in one object: name, handle and request context go out, a reply
 * context and a message come back. The lists in m_Lists work as a stack, and Reply pops the top
 * one, sets its status and sends it back. Notify instead sends a child request on a clone of the
 * list, so the original stays unanswered and can report several times. The derived kinds at the
 * end fill the request context under agreed attribute names, and their getters read the same names
 * back.
 */
#include "RodizRequestReply.h"

#include "Archive.h"
#include "LogEvent.h"
#include "RodizSession.h"
#include "RodizThread.h"
#include "StdErrors.h"
#include "StdNames.h"

IMPLEMENT_SERIAL(CRodizRequestReply, CObject, 1)

namespace {

const CRodizAttribName& ProgressTextAttr() {
  // Created on the first call and never deleted, so the returned reference stays valid until the
  // process ends.
  static const CRodizAttribName* p = new CRodizAttribName(CUuid(CString(u"FA850780-CA4C-11D2-812F-00600850BBB7")),
                                                          STDATTRIB_BOOL, STDTEMPLATE_SYSTEM);
  return *p;
}

CFormattedString ClearProgressText() { return CFormattedString(CUuid(CString(u"CBCAFC82-A3B1-11D1-BE5E-0060080C1126"))); }

}  // namespace

CRodizRequestReply::CRodizRequestReply() = default;

CRodizRequestReply::CRodizRequestReply(const CRodizOpName& name) : m_RequestName(name) {}

// Copies identity, session, flags and mode, but leaves both contexts and the message at their
// defaults for the caller to fill. The request id comes from pListSource when given, so the child
// travels under the id of the request whose lists it uses. The parent is kept as a plain pointer
// and must outlive any walk up the chain by HasCyclicSerialRequest.
CRodizRequestReply::CRodizRequestReply(const CRodizRequestReply& parent, CRodizRequestReply* pListSource)
    : CObject(),
      m_Handle(parent.m_Handle),
      m_RequestName(parent.m_RequestName),
      m_lRequestId(pListSource ? pListSource->m_lRequestId : parent.m_lRequestId),
      m_pSession(parent.m_pSession),
      m_dwFlags(parent.m_dwFlags | FLAG_CLIENT_ORIGINATED),
      m_dwUsageCount(parent.m_dwUsageCount),
      m_eMode(parent.m_eMode),
      m_pParent(&parent),
      m_pDebugObject(parent.m_pDebugObject) {
  // A notification goes out in a clone of each list it must answer through, itself at the head.
  // A plain copy joins no list: it would be owned by lists nobody replies.
  if (!pListSource) return;
  // Clones are added in the source's order, so the top of the child's stack matches the top of the
  // source's. Every clone holds the same child pointer, and Notify has to detach it from all but
  // one.
  for (INT_PTR i = 0; i < pListSource->m_Lists.GetSize(); ++i) {
    CRequestList* pClone = pListSource->m_Lists[i]->Clone();
    pClone->AddHead(this);
    m_Lists.Add(pClone);
  }
}

// Reading must follow the writing order field by field. Mode, parent, debug object and request
// lists are not archived.
void CRodizRequestReply::Serialize(CArchive& ar) {
  m_RequestName.Serialize(ar);
  if (ar.IsStoring()) {
    // The session travels as an identity of the writing process only; a reader never follows it.
    ar << static_cast<DWORD>(reinterpret_cast<UINT_PTR>(m_pSession)) << m_lRequestId;
  } else {
    // Read only to move the archive past the value; m_pSession keeps what it had.
    DWORD dwSession;
    ar >> dwSession >> m_lRequestId;
  }
  m_RequestContext.Serialize(ar);
  m_NotifyReason.Serialize(ar);
  m_ReplyContext.Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_Handle) << m_dwFlags << m_dwUsageCount;
  } else {
    LONG lHandle;
    ar >> lHandle >> m_dwFlags >> m_dwUsageCount;
    m_Handle = lHandle;
  }
}

// The kind of name picks the attribute, and a name of another kind is ignored without an error. An
// entry stored earlier under a different kind is not removed here.
void CRodizRequestReply::SetTypedName(const CRodizName& name) {
  const CRodizAttribName* pAttr = nullptr;
  switch (name.GetKind()) {
    case CRodizName::KIND_TEMPLATE:
      pAttr = &SYSTEM_TEMPLATE_NAME;
      break;
    case CRodizName::KIND_OBJECT:
      pAttr = &SYSTEM_OBJECT_NAME;
      break;
    case CRodizName::KIND_OP:
      pAttr = &SYSTEM_OPERATION_NAME;
      break;
    case CRodizName::KIND_ATTRIB:
      pAttr = &SYSTEM_ATTRIBUTE_NAME;
      break;
    default:
      return;
  }
  m_RequestContext.GetContext(SYSTEM_CONTEXT_PARAMETERS, 0)[*pAttr].Set(name, FALSE);
}

// Tries template, object, operation, then attribute, and the first usable one wins. After storing
// an object name and then a template name, the template is returned. Use name only when the result
// is TRUE.
BOOL CRodizRequestReply::GetTypedName(CRodizName& name) const {
  const CRodizContext& params = m_RequestContext.GetContext(SYSTEM_CONTEXT_PARAMETERS, 0);
  for (const CRodizAttribName* p : {&SYSTEM_TEMPLATE_NAME, &SYSTEM_OBJECT_NAME, &SYSTEM_OPERATION_NAME, &SYSTEM_ATTRIBUTE_NAME}) {
    const CAttribute* pAttr = nullptr;
    if (params.Get(*p, pAttr) && pAttr->HasValue() && pAttr->Value().Get(name)) return TRUE;
  }
  return FALSE;
}

void CRodizRequestReply::SetMoreAvailable(BOOL b) { m_ReplyContext[SYSTEM_MORE_AVAILABLE].Set(static_cast<LONG>(b), TRUE); }

BOOL CRodizRequestReply::IsMoreAvailable() const {
  const CAttribute* p = nullptr;
  // Starts at 0, so a reply without the attribute, or without a value in it, reads as nothing more
  // available.
  LONG l = 0;
  if (m_ReplyContext.Get(SYSTEM_MORE_AVAILABLE, p) && p->HasValue()) p->Value().Get(l);
  return l != 0;
}

// Builds a list in the shape Get accepts: one element of class CRodizRequestReply.
CSafeRequestList* CRodizRequestReply::CreateRequestList(int nTag, CRodizRequestReply* pRequest) {
  auto* pList = new CSafeRequestList(nTag);
  pList->SetElementClass(RUNTIME_CLASS(CRodizRequestReply));
  pList->AddHead(pRequest);
  return pList;
}

// Last in, first out: with lists A and B added in that order, the first call gives B, the second
// A, the third null. The array forgets the list, so the caller must reply it or delete it.
CRequestList* CRodizRequestReply::PopRequestList() {
  if (m_Lists.IsEmpty()) return nullptr;
  CRequestList* p = m_Lists[m_Lists.GetSize() - 1];
  m_Lists.RemoveAt(m_Lists.GetSize() - 1);
  return p;
}

void CRodizRequestReply::SetNotifyRequestLists(CRodizRequestReply& source, BOOL bForce) {
  // The first source stays unless bForce is set. Only its address is kept, so the source must
  // still exist when Notify runs.
  if (bForce || !m_pNotifySource) m_pNotifySource = &source;
}

CRodizRequestReply* CRodizRequestReply::Get(CRequestList* pList, BOOL bRemove) {
  if (!pList) return nullptr;
  // The count is checked first because GetHead needs a non-empty list. A list of another shape is
  // marked not handled and left intact; a null list has no status to set.
  if (pList->GetCount() != 1 || !pList->GetHead() || !pList->GetHead()->IsKindOf(RUNTIME_CLASS(CRodizRequestReply))) {
    pList->SetStatus(REQUEST_NOT_HANDLED);
    return nullptr;
  }
  auto* p = static_cast<CRodizRequestReply*>(pList->GetHead());
  // Without bRemove the request stays in the list, so the pointer is good only as long as the list
  // keeps it.
  if (bRemove) pList->RemoveHead();
  return p;
}

// Answers one list per call and does nothing when none is left.
void CRodizRequestReply::Reply(ERequestReplyStatus eStatus) {
  {
    // The inner block ends the debug event before the reply goes out.
    CDebugEvent ev("CRodizRequestReply::", 11, "Reply", 2);
    ev.endline();
  }
  CRequestList* pList = PopRequestList();
  if (!pList) return;
  pList->SetStatus(eStatus);
  // Must stay last: the receiver may take over the list and the request in it, so no member should
  // be touched afterwards.
  pList->Reply();
}

void CRodizRequestReply::ReplyOK() {
  // Clears a message left from earlier before replying, since the receiver may look at it as soon
  // as the reply is sent.
  m_NotifyReason = CRodizMessage();
  Reply(REQUEST_REPLIED);
}

// The status is the same as in ReplyOK, so a caller learns of the failure from the message, not
// from the list status.
void CRodizRequestReply::ReplyError(const CRodizMessage& error) {
  m_NotifyReason = error;
  Reply(REQUEST_REPLIED);
}

// Sends the message in a child request while this one stays open. The unnamed int has no effect.
void CRodizRequestReply::Notify(const CRodizMessage& message, const CRodizContext& context, int) {
  // Uses the lists of the source set by SetNotifyRequestLists, or else its own.
  auto* pChild = new CRodizRequestReply(*this, m_pNotifySource ? m_pNotifySource : this);
  pChild->m_ReplyContext = context;
  pChild->m_NotifyReason = message;
  pChild->m_Handle = m_Handle;
  // Written after the context is assigned, which would otherwise overwrite it. It gives this
  // request's own id, which differs from the child's when the lists come from another source.
  pChild->m_ReplyContext[SYSTEM_ABORT_REQUESTID].Set(m_lRequestId, TRUE);
  CRequestList* pTop = pChild->PopRequestList();
  // the lower clones are never answered: take the child out of them and drop them
  while (CRequestList* pOther = pChild->PopRequestList()) {
    // Emptied before the delete so that the clone cannot take the child with it; pTop still holds
    // it.
    pOther->RemoveAll();
    delete pOther;
  }
  // No list means nobody to notify, and as no list took the child over, it is deleted here.
  if (!pTop) {
    delete pChild;
    return;
  }
  pTop->SetStatus(REQUEST_REPLIED);
  pTop->Reply();  // the list, and the child at its head, now belong to whoever receives it
}

void CRodizRequestReply::Notify(const CRodizMessage& message, const CRodizContext& context) {
  // Drops anything that is not a real message; the overload with the int sends without this test.
  if (message.IsMessage()) Notify(message, context, 0);
}

void CRodizRequestReply::Notify(const CRodizMessage& message) {
  // One empty context is shared by all calls and never freed; being const, it cannot pick up
  // attributes from one of them.
  static const CRodizContext* s_pEmpty = new CRodizContext();
  Notify(message, *s_pEmpty);
}

// Sends the message, then stops the current thread until it is resumed. A no-suspend request
// throws before the message is even examined, a message that cannot be continued returns without
// being sent, and a thread that is not a CRodizThread throws because there is nothing to suspend.
void CRodizRequestReply::NotifySuspend(const CRodizMessage& message, CRodizContext& context) {
  if (m_eMode == MODE_NO_SUSPEND) throw CRodizMessage(STDERROR_OPERATION_ABORTED);
  if (!message.IsContinuable()) return;
  if (!CRodizThread::GetThread()) throw CRodizMessage(STDERROR_OPERATION_ABORTED);
  CRodizThread::CheckAbort();
  Notify(message, context, 0);
  // Receives the caller's own context, not the copy Notify sent, so the context must stay alive
  // during the wait.
  CRodizThread::SuspendCurrentThread(&context);
  // Checked again because an abort may have come in during the wait, and the operation must not
  // simply carry on.
  CRodizThread::CheckAbort();
}

void CRodizRequestReply::NotifySuspend(const CRodizMessage& message) {
  // A throwaway context: whatever is put in it during the wait is lost, so callers needing an
  // answer use the other overload.
  CRodizContext context;
  NotifySuspend(message, context);
}

void CRodizRequestReply::ShowProgressMessage(const CFormattedString& text) {
  CRodizContext context;
  context[ProgressTextAttr()].Set(LONG(1), TRUE);
  Notify(CStatusMsg(text, m_RequestName), context);
}

// Sends the same marked status message as ShowProgressMessage, with the clearing text in place of
// a caller's text.
void CRodizRequestReply::ClearProgressMessage() {
  CRodizContext context;
  context[ProgressTextAttr()].Set(LONG(1), TRUE);
  Notify(CStatusMsg(ClearProgressText(), m_RequestName), context);
}

// Adds the dialog as a sub-context and leaves out the progress text attribute, which sets this
// message apart from the two above.
void CRodizRequestReply::ShowProgressDialog(const CRodizContext& dialog) {
  CRodizContext context;
  context.AddContext(dialog);
  Notify(CStatusMsg(ClearProgressText(), m_RequestName), context);
}

int CRodizRequestReply::ReportSystemStatus(const CRodizMessage& message, short nValue) {
  return m_pSession ? m_pSession->ReportSystemStatus(m_RequestName, message, nValue) : 0;
}

// Starts at the parent, so this request's own mode does not count. If serial request A on server S
// starts B elsewhere and B starts C, then C asked about S finds A and returns TRUE.
BOOL CRodizRequestReply::HasCyclicSerialRequest(const CServer* pServer) const {
  for (const CRodizRequestReply* p = m_pParent; p; p = p->m_pParent)
    if (p->m_eMode == MODE_SERIAL && p->m_pDebugObject == pServer) return TRUE;
  return FALSE;
}

// ---- kinds -----------------------------------------------------------------------------------------

namespace {

// The type of value selects the overload of Set, which is why callers cast derived names to const
// CRodizName& and numbers to LONG.
template <class T>
void Put(CRodizContext& c, const CRodizAttribName& name, const T& value) {
  c[name].Set(value, FALSE);
}

// Has no presence test, unlike ReadSetting in the name filter: it is meant for attributes the
// matching constructor has stored.
CRodizName ReadName(const CRodizContext& c, const CRodizAttribName& name) {
  CRodizName v;
  c.Get(name).Get(v);
  return v;
}

CString ReadString(const CRodizContext& c, const CRodizAttribName& name) {
  CString v;
  c.Get(name).Get(v);
  return v;
}

LONG ReadLong(const CRodizContext& c, const CRodizAttribName& name) {
  LONG v = 0;
  c.Get(name).Get(v);
  return v;
}

}  // namespace

CLogonRequestReply::CLogonRequestReply(const CRodizObjectName& app, const CString& strUser,
                                       const CString& strPassword, WORD wLanguage)
    : CRodizRequestReply(SYSOP_LOGON) {
  Put(GetRequestContext(), SYSOP_LOGON_APP_NAME, static_cast<const CRodizName&>(app));
  // Stored as an object name of the user template in the chosen language; GetUserNameW takes only
  // the instance string back out of it.
  Put(GetRequestContext(), SYSOP_LOGON_USER_NAME,
      static_cast<const CRodizName&>(CRodizObjectName(strUser, wLanguage, STDTEMPLATE_USER)));
  Put(GetRequestContext(), SYSOP_LOGON_PASSWORD, strPassword);
  Put(GetRequestContext(), SYSOP_LOGON_PREFERRED_LANGUAGE, static_cast<LONG>(wLanguage));
}

CRodizObjectName CLogonRequestReply::GetAppName() const {
  return CRodizObjectName(ReadName(GetRequestContext(), SYSOP_LOGON_APP_NAME));
}
CString CLogonRequestReply::GetUserNameW() const {
  return ReadName(GetRequestContext(), SYSOP_LOGON_USER_NAME).GetInstanceString();
}
CRodizObjectName CLogonRequestReply::GetUserObjectName() const {
  return CRodizObjectName(ReadName(GetRequestContext(), SYSOP_LOGON_USER_NAME));
}
CString CLogonRequestReply::GetPassword() const { return ReadString(GetRequestContext(), SYSOP_LOGON_PASSWORD); }
WORD CLogonRequestReply::GetLanguageID() const {
  // The language went in as a LONG, and the mask brings it back to 16 bits: 0x0409 is stored as
  // 1033 and returned as 0x0409.
  return static_cast<WORD>(ReadLong(GetRequestContext(), SYSOP_LOGON_PREFERRED_LANGUAGE) & 0xFFFF);
}
// Removes the whole attribute, so GetPassword has to be called before this.
void CLogonRequestReply::ClearPassword() { GetRequestContext().Remove(SYSOP_LOGON_PASSWORD); }

CLogoffRequestReply::CLogoffRequestReply(int bDestroyTemp) : CRodizRequestReply(SYSOP_LOGOFF) {
  Put(GetRequestContext(), SYSOP_LOGOFF_DESTROY_TEMP, static_cast<LONG>(bDestroyTemp));
}
int CLogoffRequestReply::GetDestroyTempData() const { return ReadLong(GetRequestContext(), SYSOP_LOGOFF_DESTROY_TEMP); }

CListRequestReply::CListRequestReply(const CRodizNameFilter& filter) : CRodizRequestReply(SYSOP_LIST) {
  // Replaces the entire request context with the filter's attributes; the receiver can rebuild a
  // filter from it with the CRodizContext constructor.
  GetRequestContext() = filter;
}

CCreateRequestReply::CCreateRequestReply(const CRodizName& name) : CRodizRequestReply(SYSOP_CREATE) { SetTypedName(name); }

COpenObjectRequestReply::COpenObjectRequestReply(const CRodizName& name, int nMode) : CRodizRequestReply(SYSOP_OPEN) {
  SetTypedName(name);
  Put(GetRequestContext(), SYSTEM_OPEN_MODE, static_cast<LONG>(nMode));
}
int COpenObjectRequestReply::GetMode() const { return ReadLong(GetRequestContext(), SYSTEM_OPEN_MODE); }

CCloseObjectRequestReply::CCloseObjectRequestReply(const CRodizHandle& handle) : CRodizRequestReply(SYSOP_CLOSE) {
  SetHandle(handle);
}

CSaveObjectRequestReply::CSaveObjectRequestReply(const CRodizHandle& handle, int nMode, const CRodizContext& context)
    : CRodizRequestReply(SYSTEM_SAVE) {
  // Merged before the mode is written, so the nMode argument wins over a save mode already in the
  // context.
  GetRequestContext().MergeContexts(context, FALSE);
  SetHandle(handle);
  Put(GetRequestContext(), SYSTEM_SAVE_MODE, static_cast<LONG>(nMode));
}
// Not const, because it reads through the non-const operator[].
int CSaveObjectRequestReply::GetMode() { return static_cast<LONG>(GetRequestContext()[SYSTEM_SAVE_MODE]); }

CSaveObjectAsRequestReply::CSaveObjectAsRequestReply(const CRodizHandle& handle, const CRodizObjectName& name, int nMode,
                                                     const CRodizContext& context)
    : CRodizRequestReply(SYSOP_SAVE_AS) {
  GetRequestContext().MergeContexts(context, FALSE);
  SetHandle(handle);
  SetTypedName(name);
  Put(GetRequestContext(), SYSTEM_SAVE_MODE, static_cast<LONG>(nMode));
}
int CSaveObjectAsRequestReply::GetMode() { return static_cast<LONG>(GetRequestContext()[SYSTEM_SAVE_MODE]); }

CDeleteRequestReply::CDeleteRequestReply(const CRodizName& name) : CRodizRequestReply(SYSOP_DELETE) { SetTypedName(name); }

CRenameRequestReply::CRenameRequestReply(const CRodizName& name, const CString& strNew, WORD wLanguage)
    : CRodizRequestReply(SYSOP_RENAME) {
  SetTypedName(name);
  Put(GetRequestContext(), SYSOP_RENAME_NEW_STRING, strNew);
  Put(GetRequestContext(), SYSOP_RENAME_LANGUAGE, static_cast<LONG>(wLanguage));
}
CString CRenameRequestReply::GetNewName() const { return ReadString(GetRequestContext(), SYSOP_RENAME_NEW_STRING); }

CCopyRequestReply::CCopyRequestReply(const CRodizName& source, const CRodizObjectName& dest)
    : CRodizRequestReply(SYSOP_COPY) {
  // The source takes the typed-name slot, so GetTypedName returns it, while the destination has an
  // attribute of its own.
  SetTypedName(source);
  Put(GetRequestContext(), SYSOP_COPY_DESTNAME, static_cast<const CRodizName&>(dest));
}
CRodizObjectName CCopyRequestReply::GetDestName() {
  return CRodizObjectName(static_cast<CRodizName>(GetRequestContext()[SYSOP_COPY_DESTNAME]));
}

CMoveRequestReply::CMoveRequestReply(const CRodizName& source, const CRodizObjectName& dest)
    : CRodizRequestReply(SYSOP_MOVE) {
  SetTypedName(source);
  // Laid out like a copy request but under a different attribute, so each kind must be read with
  // its own GetDestName.
  Put(GetRequestContext(), SYSOP_MOVE_DESTNAME, static_cast<const CRodizName&>(dest));
}
CRodizObjectName CMoveRequestReply::GetDestName() {
  return CRodizObjectName(static_cast<CRodizName>(GetRequestContext()[SYSOP_MOVE_DESTNAME]));
}

CGetRequestReply::CGetRequestReply(const CRodizHandle& handle, const CRodizAttribName& attribute)
    : CRodizRequestReply(SYSTEM_GET) {
  SetHandle(handle);
  // operator[] supplies the entry, and the undefined property marks it as a name to look up, with
  // no value attached.
  GetRequestContext()[attribute].SetProperty(CAttribute::PROPERTY_UNDEFINED);
}

CGetRequestReply::CGetRequestReply(const CRodizHandle& handle, const CRodizContext& context)
    : CRodizRequestReply(SYSTEM_GET) {
  SetHandle(handle);
  // Takes the caller's context unchanged, so unlike the single-attribute form it marks nothing as
  // undefined.
  GetRequestContext() = context;
}

CSetRequestReply::CSetRequestReply(const CRodizHandle& handle, const CAttribute& attribute, int bValidateOnly)
    : CRodizRequestReply(SYSTEM_SET) {
  SetHandle(handle);
  GetRequestContext().Set(attribute);
  Put(GetRequestContext(), SYSTEM_SET_VALIDATE_ONLY, static_cast<LONG>(bValidateOnly));
}

CSetRequestReply::CSetRequestReply(const CRodizHandle& handle, const CRodizContext& context, int bValidateOnly)
    : CRodizRequestReply(SYSTEM_SET) {
  SetHandle(handle);
  // Assign first, then add the flag: the assignment replaces the whole context and would wipe a
  // flag stored earlier.
  GetRequestContext() = context;
  Put(GetRequestContext(), SYSTEM_SET_VALIDATE_ONLY, static_cast<LONG>(bValidateOnly));
}

// The operation itself becomes the request name, where the other kinds use a fixed one.
CInvokeRequestReply::CInvokeRequestReply(const CRodizHandle& handle, const CRodizOpName& operation,
                                         const CRodizContext& context)
    : CRodizRequestReply(operation) {
  SetHandle(handle);
  GetRequestContext() = context;
}

CAbortRequestReply::CAbortRequestReply(const CRodizHandle& handle, LONG lRequestId) : CRodizRequestReply(SYSTEM_ABORT) {
  SetHandle(handle);
  // The same attribute Notify puts in the reply context, so an id received with a notification can
  // be used here to name the request to abort.
  Put(GetRequestContext(), SYSTEM_ABORT_REQUESTID, lRequestId);
}

// Differs from an abort request only in its request name.
CTimeOutRequestReply::CTimeOutRequestReply(const CRodizHandle& handle, LONG lRequestId)
    : CRodizRequestReply(SYSTEM_TIMEOUT) {
  SetHandle(handle);
  Put(GetRequestContext(), SYSTEM_ABORT_REQUESTID, lRequestId);
}

CRaiseMonitorEventRequestReply::CRaiseMonitorEventRequestReply(const CRodizName& event, const CRodizName& qualifier)
    : CRodizRequestReply(SYSOP_RAISE_MONITOR_EVENT) {
  Put(GetRequestContext(), SYSOP_MONITOR_EVENT_NAME, event);
  Put(GetRequestContext(), SYSOP_MONITOR_EVENT_QUALIFIER, qualifier);
}

CChangePrivilegeRequestReply::CChangePrivilegeRequestReply(const CRodizName& name, const CPrivilege& privilege)
    : CRodizRequestReply(SYSOP_CHANGEPRIVILEGE) {
  SetTypedName(name);
  // Each global mask is the owner bit plus the same bit four places higher: 17 is 1 + 16, 34 is 2
  // + 32, 68 is 4 + 64, 136 is 8 + 128. A new right needs both rows.
  const struct {
    const CRodizAttribName* attr;
    int mask;
  } rights[] = {{&SYSOP_CHANGEPRIV_OWNER_READ, 1},   {&SYSOP_CHANGEPRIV_OWNER_WRITE, 2},
                {&SYSOP_CHANGEPRIV_OWNER_RENAME, 4}, {&SYSOP_CHANGEPRIV_OWNER_DELETE, 8},
                {&SYSOP_CHANGEPRIV_GLOBAL_READ, 17}, {&SYSOP_CHANGEPRIV_GLOBAL_WRITE, 34},
                {&SYSOP_CHANGEPRIV_GLOBAL_RENAME, 68}, {&SYSOP_CHANGEPRIV_GLOBAL_DELETE, 136}};
  // Stores an entry for every right, held or not, so the receiver need not interpret a missing
  // attribute.
  for (const auto& r : rights) Put(GetRequestContext(), *r.attr, static_cast<LONG>(privilege.HasPrivilege(r.mask)));
}
