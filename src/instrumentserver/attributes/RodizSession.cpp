/*
 * Relays requests from a client to the engine and the replies back, and follows the logon state on
 * the way. Request checks the state, parks the client's list in m_Pending under the request id and
 * sends the request on in a new list; Response looks the parked list up by that id and answers
 * through it. A notification goes out in a list of its own and leaves the parked one waiting.
 * EndBind fails the lists of one bind, while BindEnded drops them all. Work on m_Pending is done
 * under m_CS.
 */
#include "RodizSession.h"

#include "LogEvent.h"
#include "StdErrors.h"
#include "StdNames.h"

void CRodizSession::Log(const char* pszMethod) {
  CDebugEvent ev("CRodizSession::", 11, pszMethod, 2);
  ev.endline();
}

// The 10 is CMap's allocation block size, not a limit on pending requests. The session string
// comes from the address of a member, so it is unique among live sessions of this process but may
// recur once this one is destroyed.
CRodizSession::CRodizSession() : m_Pending(10) {
  m_strSession.Format(u"%p", static_cast<const void*>(&m_strSession));
  Log("Constructor");
}

CRodizSession::CRodizSession(const CString& strSession) : m_Pending(10), m_strSession(strSession) { Log("Constructor"); }

CRodizSession::~CRodizSession() { Log("Destructor"); }

// All sessions that do not override this share one empty context. It is created on first use and
// never deleted, so the reference stays valid even during shutdown.
const CRodizContext& CRodizSession::GetSessionContext() const {
  static const CRodizContext* s_pEmpty = new CRodizContext();
  return *s_pEmpty;
}

CRodizObjectName CRodizSession::GetUserObjectName() const {
  return CRodizObjectName(m_strUserName, m_wLanguage, STDTEMPLATE_USER);
}

INT_PTR CRodizSession::GetPendingCount() const {
  CSingleLock lock(&m_CS, TRUE);
  return m_Pending.GetCount();
}

// Runs twice for a successful logon: on the request, and again on the reply, so changes the engine
// made to the request context replace the first values. The language is cut to its low 16 bits:
// 0x00020407 becomes 0x0407.
void CRodizSession::TakeLogonDetails(const CRodizRequestReply& request) {
  const CRodizContext& c = request.GetRequestContext();
  CRodizName name;
  c.Get(SYSOP_LOGON_USER_NAME).Get(name);
  m_strUserName = name.GetInstanceString();
  CRodizName app;
  c.Get(SYSOP_LOGON_APP_NAME).Get(app);
  m_strAppName = app.GetInstanceString();
  LONG l = 0;
  c.Get(SYSOP_LOGON_PREFERRED_LANGUAGE).Get(l);
  m_wLanguage = static_cast<WORD>(l & 0xFFFF);
}

// The request is taken out of pList first, so the paths that refuse it must add it back before
// Reply, or the client would get a list without its request.
void CRodizSession::Request(CBind*, CRequestList* pList) {
  Log("Request");
  if (!pList) return;
  CRodizRequestReply* pRequest = CRodizRequestReply::Get(pList, TRUE);
  if (!pRequest) {
    pList->SetStatus(REQUEST_NOT_HANDLED);
    pList->Reply();
    return;
  }
  const CRodizOpName& name = pRequest->GetRequestName();
  if (name.IsSameInstance(SYSOP_LOGON)) {
    if (m_eState == LOGGED_ON) {
      pRequest->SetError(STDERROR_INVALID);
      pList->SetStatus(REQUEST_NOT_HANDLED);
      pList->AddTail(pRequest);
      pList->Reply();
      return;
    }
    // Set before the engine has answered; IsLoggedOn stays false until Response sees a good reply.
    m_eState = LOGON_REQUESTED;
    TakeLogonDetails(*pRequest);
  } else if (name == SYSOP_LOGOFF) {
    m_eState = LOGOFF_REQUESTED;
  } else if (m_eState != LOGGED_ON) {
    // Without a logon just two operations pass: closing, and opening an object of the user
    // template. While a logoff is pending the same limit applies.
    BOOL bPasses = name.IsSameInstance(SYSOP_CLOSE);
    if (!bPasses && name.IsSameInstance(SYSOP_OPEN)) {
      CRodizName object;
      const CRodizContext& params = pRequest->GetRequestContext().GetContext(SYSTEM_CONTEXT_PARAMETERS, 0);
      const CAttribute* p = nullptr;
      if (params.Get(SYSTEM_OBJECT_NAME, p) && p->HasValue() && p->Value().Get(object))
        bPasses = object.IsTypeOf(STDTEMPLATE_USER, 999);
    }
    if (!bPasses) {
      pRequest->SetError(STDERROR_NOT_BOUND);
      pList->SetStatus(REQUEST_FAILED);
      pList->AddTail(pRequest);
      pList->Reply();
      return;
    }
  }
  // The engine gets its own list with the same tag, because the client's list has to stay behind
  // to carry the answer.
  auto* pNew = new CSafeRequestList(pList->GetTag());
  pNew->SetElementClass(RUNTIME_CLASS(CRodizRequestReply));
  pNew->AddTail(pRequest);
  {
    // The list is parked before ProcessRequestList runs, so that a quick reply can find it, and
    // the block ends first so that m_CS is not held during that call.
    CSingleLock lock(&m_CS, TRUE);
    CRequestList* pEarlier = nullptr;
    if (m_Pending.Lookup(pRequest->GetRequestId(), pEarlier))
      delete pList;  // the earlier list of this id is the one that will be answered
    else
      m_Pending[pRequest->GetRequestId()] = pList;
  }
  ProcessRequestList(pNew);
}

void CRodizSession::Response(CBind* pBind, CRequestList* pList) {
  if (!pList) return;
  CRodizRequestReply* pRequest = CRodizRequestReply::Get(pList, FALSE);
  if (!pRequest) {
    delete pList;
    return;
  }
  {
    CDebugEvent ev("CRodizSession::", 11, "Response", 2);
    ev << static_cast<int>(pRequest->GetRequestId());
    ev.endline();
  }
  CSingleLock lock(&m_CS, TRUE);
  CRequestList* pClientList = nullptr;
  // No list waits for this id, for instance after EndBind removed it, so the reply is discarded.
  if (!m_Pending.Lookup(pRequest->GetRequestId(), pClientList)) {
    pList->RemoveAll();
    delete pRequest;
    delete pList;
    return;
  }
  // A list that was not replied to must not look like a success, so an OK message is turned into a
  // failure.
  if (pList->GetStatus() != REQUEST_REPLIED && pRequest->IsOK()) pRequest->SetError(STDERROR_FAILURE);
  // The parked list stays in m_Pending, since the final reply still needs it.
  if (pRequest->IsNotify()) {
    auto* pNote = new CSafeRequestList(pList->GetTag());
    pNote->SetStatus(pList->GetStatus());
    pNote->SetBindPointer(pClientList->GetBind());
    pNote->AddTail(pRequest);
    pList->RemoveAll();
    pNote->Reply();
    if (!(pBind && pBind->IsRemote())) delete pList;
    return;
  }
  const CRodizOpName& name = pRequest->GetRequestName();
  // A failed logon also wipes the user name and language that Request had stored in advance.
  if (m_eState != LOGGED_ON && name == SYSOP_LOGON) {
    if (pList->GetStatus() != REQUEST_REPLIED) {
      m_eState = LOGGED_OFF;
      m_strUserName.Empty();
      m_wLanguage = 0;
    } else if (pRequest->IsOK()) {
      m_eState = LOGGED_ON;
      TakeLogonDetails(*pRequest);
      m_UserHandle = pRequest->GetHandle();
    } else {
      m_eState = LOGGED_OFF;
      m_strUserName.Empty();
      m_wLanguage = 0;
    }
  } else if (m_eState == LOGOFF_REQUESTED && name == SYSOP_LOGOFF) {
    // Happens whatever status the reply has. If a new logon has begun meanwhile, the state is no
    // longer LOGOFF_REQUESTED and the late reply leaves it alone.
    m_eState = LOGGED_OFF;
    m_strUserName.Empty();
  }
  pClientList->DeleteAll();
  pClientList->SetStatus(pList->GetStatus());
  pClientList->AddTail(pRequest);
  pList->RemoveAll();
  delete pList;
  // The id is read before Reply, after which the request belongs to the client's side. The lock is
  // released first so that Reply runs outside it.
  m_Pending.RemoveKey(pRequest->GetRequestId());
  lock.Unlock();
  pClientList->Reply();
}

void CRodizSession::EndBind(CBind* pBind) {
  Log("EndBind");
  CSingleLock lock(&m_CS, TRUE);
  for (POSITION pos = m_Pending.GetStartPosition(); pos;) {
    LONG lId;
    CRequestList* pList;
    m_Pending.GetNextAssoc(pos, lId, pList);
    // GetNextAssoc has already moved pos to the following entry, so removing this one does not
    // upset the walk.
    if (pList->GetBind() != pBind) continue;
    {
      CDebugEvent ev("CRodizSession::", 11, "Removing", 2);
      ev << static_cast<int>(lId) << u"ReqList" << static_cast<const void*>(pList);
      ev.endline();
    }
    pList->SetStatus(REQUEST_FAILED);
    pList->Reply();
    m_Pending.RemoveKey(lId);
  }
}

void CRodizSession::BindEnded(CBind*) {
  Log("BindEnded");
  CSingleLock lock(&m_CS, TRUE);
  for (POSITION pos = m_Pending.GetStartPosition(); pos;) {
    LONG lId;
    CRequestList* pList;
    m_Pending.GetNextAssoc(pos, lId, pList);
    {
      CDebugEvent ev("CRodizSession::", 11, "Deleting", 2);
      ev << static_cast<const void*>(pList);
      ev.endline();
    }
    // Unlike EndBind, this sends no reply and ignores which bind a list came from. The keys remain
    // until RemoveAll below clears them.
    delete pList;
  }
  m_Pending.RemoveAll();
  m_eState = LOGGED_OFF;
}
