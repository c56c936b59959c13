/*
 * Moves request lists between clients and servers over binds. Send stamps the bind into the list
 * and hands it to the server's Request; the list's Reply goes back through that bind to the
 * client's Response. A list owns its elements, while CBindPtr holders share one bind by count, and
 * the last one to let go deletes it, which also unbinds it. A CSafeRequestList carries such a
 * holder, so its bind outlives the sender's own reference.
 */
#include "RequestList.h"

#include "Archive.h"

IMPLEMENT_SERIAL(CRequestList, CObList, 1)
IMPLEMENT_SERIAL(CSafeRequestList, CRequestList, 1)

// ---- request lists ---------------------------------------------------------------------------------

CRequestList::CRequestList(LONG lTag) : CObList(10), m_lTag(lTag) {}

// Virtual calls in a destructor stop at this class, so an override of DeleteAll is not reached
// from here.
CRequestList::~CRequestList() { DeleteAll(); }

int CRequestList::DeleteAll() {
  while (!IsEmpty()) delete RemoveHead();
  return 0;
}

void CRequestList::Reply() {
  if (m_pBind) m_pBind->Reply(this);
}

// Takes everything a reply needs to find its way, but neither the elements nor m_dwSpare.
void CRequestList::CopyRoutingTo(CRequestList& other) const {
  other.m_lTag = m_lTag;
  other.m_eStatus = m_eStatus;
  other.m_pBind = m_pBind;
  other.m_dwOriginCookie = m_dwOriginCookie;
  other.m_pElementClass = m_pElementClass;
}

// The clone has the same routing and no elements; the caller owns it.
CRequestList* CRequestList::Clone() const {
  auto* p = new CRequestList();
  CopyRoutingTo(*p);
  return p;
}

// A plain list keeps no counted reference; CSafeRequestList overrides this to store one.
void CRequestList::SetBind(const CBindPtr&) {}

void CRequestList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
    for (POSITION pos = GetHeadPosition(); pos;) ar.WriteObject(GetNext(pos));
    ar << m_lTag << static_cast<LONG>(m_eStatus) << m_dwOriginCookie;
    return;
  }
  // Request lists never nest: a list read inside another is refused before it reads anything, so
  // an image from another process cannot recurse.
  static thread_local int t_nLoading = 0;
  // The counter is per thread, so loads on other threads do not count as nesting, and the CLoading
  // destructor lowers it even when a read throws.
  if (t_nLoading > 0) AfxThrowArchiveException(CArchiveException::badClass);
  struct CLoading {
    CLoading() { ++t_nLoading; }
    ~CLoading() { --t_nLoading; }
  } loading;
  DeleteAll();
  // every element costs at least a 2-byte class tag
  const DWORD_PTR nCount = ar.ReadCountChecked(2);
  // Without an element class, any CObject type is accepted.
  const CRuntimeClass* pClass = m_pElementClass ? m_pElementClass : RUNTIME_CLASS(CObject);
  // Each element is owned by this list alone: a reference back to an element read before would
  // be freed twice, so the archive refuses it.
  for (DWORD_PTR i = 0; i < nCount; ++i) {
    AddTail(ar.ReadOwnedObject(pClass));
  }
  LONG lStatus;
  ar >> m_lTag >> lStatus >> m_dwOriginCookie;
  // Checked before the cast, so m_eStatus never takes a value outside the enum from an image: 3
  // throws.
  if (lStatus < REQUEST_REPLIED || lStatus > REQUEST_NOT_HANDLED)
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_eStatus = static_cast<ERequestReplyStatus>(lStatus);
  // A bind pointer means nothing in a stored image, so a loaded list has to be given its bind
  // before the base Reply can reach a client.
  m_pBind = nullptr;
  m_dwSpare = 0;
}

CSafeRequestList::~CSafeRequestList() = default;

// The counted reference comes first because it keeps its bind alive; the raw pointer serves lists
// that were sent through a plain CBind.
void CSafeRequestList::Reply() {
  if (m_BindRef.Get())
    m_BindRef->Reply(this);
  else if (GetBind())
    GetBind()->Reply(this);
}

CRequestList* CSafeRequestList::Clone() const {
  auto* p = new CSafeRequestList();
  CopyRoutingTo(*p);
  // The clone becomes one more holder, so the bind lives on even if the original list is deleted
  // first.
  p->m_BindRef = m_BindRef;
  return p;
}

// ---- binds -----------------------------------------------------------------------------------------

CBind::~CBind() { CBind::Unbind(); }

BOOL CBind::Bind(CClient* pClient, CServer* pServer, const void* pParam) {
  // The server is asked last and may decline; the pointers are stored only after it accepts, so a
  // refused bind stays unbound.
  if (IsBound() || !pServer || !pServer->AcceptBind(this, pParam)) return FALSE;
  m_pServer = pServer;
  m_pClient = pClient;
  return TRUE;
}

BOOL CBind::BindSecondary(CClient* pClient, CServer* pServer, const void* pParam) {
  if (IsBound() || !pServer || !pServer->AcceptSecondaryBind(this, pParam)) return FALSE;
  m_pServer = pServer;
  m_pClient = pClient;
  return TRUE;
}

void CBind::Unbind() {
  if (!(m_pClient && m_pServer)) return;
  CServer* pServer = m_pServer;
  CClient* pClient = m_pClient;
  // Cleared before the callbacks, so an Unbind called from EndBind or BindEnded returns at once.
  // The server hears of the end before the client.
  m_pServer = nullptr;
  m_pClient = nullptr;
  pServer->EndBind(this);
  if (pClient) pClient->BindEnded(this);
}

void CBind::Send(CRequestList* pList) {
  // Stamped before Request, because the server may reply from inside that call.
  pList->SetBindPointer(this);
  if (m_pServer) m_pServer->Request(this, pList);
}

void CBind::Reply(CRequestList* pList) {
  if (m_pClient) m_pClient->Response(this, pList);
}

// ---- shared references -----------------------------------------------------------------------------

CBindPtr::CBindPtr() : m_pBind(new CBind()), m_pCount(new std::atomic<LONG>(1)) {}

// Starts a new count of 1 and takes ownership of the bind. Make further holders by copying: a
// second CBindPtr built from the same raw pointer would delete the bind again.
CBindPtr::CBindPtr(CBind* pBind) : m_pBind(pBind), m_pCount(new std::atomic<LONG>(1)) {}

CBindPtr::CBindPtr(const CBindPtr& other) : m_pBind(other.m_pBind), m_pCount(other.m_pCount) { ++*m_pCount; }

CBindPtr& CBindPtr::operator=(const CBindPtr& other) {
  // Holders with the same count already share the bind, which covers self-assignment as well.
  if (m_pCount == other.m_pCount) return *this;
  ++*other.m_pCount;
  Release();
  m_pBind = other.m_pBind;
  m_pCount = other.m_pCount;
  return *this;
}

CBindPtr::~CBindPtr() { Release(); }

void CBindPtr::Release() {
  if (!m_pCount) return;
  if (--*m_pCount == 0) {
    delete m_pBind;
    delete m_pCount;
  }
  // With both pointers null a second Release does nothing, as when the destructor runs after
  // UnbindAndRelease.
  m_pBind = nullptr;
  m_pCount = nullptr;
}

BOOL CBindPtr::IsBound() const { return m_pBind && m_pBind->IsBound(); }

void CBindPtr::Unbind() {
  if (m_pBind) m_pBind->Unbind();
}

void CBindPtr::Reply(CRequestList* pList) const {
  if (m_pBind) m_pBind->Reply(pList);
}

void CBindPtr::Send(CSafeRequestList* pList) const {
  if (!m_pBind) return;
  // The list becomes a holder before it leaves, so the bind is still there for the reply if the
  // sender drops its reference meanwhile.
  pList->SetBind(*this);
  m_pBind->Send(pList);
}

BOOL CBindPtr::Bind(CSafeClient* pClient, CServer* pServer, const void* pParam) const {
  if (!m_pBind || !m_pBind->Bind(pClient, pServer, pParam)) return FALSE;
  // The client keeps a holder of its own only once the bind has succeeded.
  if (pClient) pClient->AddBind(*this);
  return TRUE;
}

BOOL CBindPtr::BindSecondary(CSafeClient* pClient, CServer* pServer, const void* pParam) const {
  if (!m_pBind || !m_pBind->BindSecondary(pClient, pServer, pParam)) return FALSE;
  if (pClient) pClient->AddBind(*this);
  return TRUE;
}

// Ends the bind for every holder, not just this one; the others keep a pointer to an unbound bind.
void CBindPtr::UnbindAndRelease() {
  if (IsBound()) m_pBind->Unbind();
  Release();
}

CSafeClient::~CSafeClient() {
  // The client is going: binds that end now must not call back into it.
  for (POSITION pos = m_Binds.GetHeadPosition(); pos;) {
    // A local holder keeps the bind alive during its callbacks. BindEnded resolves to the empty
    // base version here, since the derived part of the client is already destroyed.
    CBindPtr held(m_Binds.GetNext(pos));
    held.Unbind();
  }
  m_Binds.RemoveAll();
}

// ---- ordered pointer set ---------------------------------------------------------------------------

void COrderedPtrSet::Add(void* p) {
  // Adding a pointer again leaves it at its first position.
  if (Contains(p)) return;
  m_Map[p] = p;
  m_List.AddTail(p);
}

BOOL COrderedPtrSet::Contains(void* p) const {
  void* v;
  return m_Map.Lookup(p, v);
}

void COrderedPtrSet::Remove(void* p) {
  // The map answers for absent pointers, so the list is searched only when there is something to
  // remove.
  if (!m_Map.RemoveKey(p)) return;
  if (POSITION pos = m_List.Find(p)) m_List.RemoveAt(pos);
}

void COrderedPtrSet::RemoveAll() {
  m_Map.RemoveAll();
  m_List.RemoveAll();
}
