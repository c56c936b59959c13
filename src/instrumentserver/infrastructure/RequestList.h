// Request lists and the binds that carry them from a client to a server and back; the base bind
// is the in-process transport.
#pragma once

#include <atomic>

#include "AmbruleExport.h"
#include "List.h"
#include "Map.h"

class CBind;
class CBindPtr;
class CClient;
class CServer;
class CSafeClient;

enum ERequestReplyStatus { REQUEST_REPLIED = 0, REQUEST_FAILED = 1, REQUEST_NOT_HANDLED = 2 };

// An owning list of request objects together with its reply routing: tag, status, cookie and bind.
// Elements still in the list are deleted with it, so take out any that must live longer.
class AMBRULE_API CRequestList : public CObList {
  DECLARE_SERIAL(CRequestList)
 public:
  explicit CRequestList(LONG lTag = 0);
  ~CRequestList() override;

  void Serialize(CArchive& ar) override;
  // Empties the list and deletes the elements; the result is always 0.
  virtual int DeleteAll();
  virtual void Reply();
  virtual CRequestList* Clone() const;
  virtual void SetBind(const CBindPtr& bind);

  LONG GetTag() const { return m_lTag; }
  void SetTag(LONG lTag) { m_lTag = lTag; }
  ERequestReplyStatus GetStatus() const { return m_eStatus; }
  void SetStatus(ERequestReplyStatus eStatus) { m_eStatus = eStatus; }
  CBind* GetBind() const { return m_pBind; }
  // Stores the bare pointer without counting it, so the bind must outlive the list or be replaced
  // before Reply.
  void SetBindPointer(CBind* pBind) { m_pBind = pBind; }
  BOOL IsSpareZero() const { return m_dwSpare == 0; }
  DWORD GetSpare() const { return m_dwSpare; }
  // Archived and cloned with the list, so it survives a trip through another process, unlike the
  // bind pointer.
  DWORD GetOriginCookie() const { return m_dwOriginCookie; }
  void SetOriginCookie(DWORD dw) { m_dwOriginCookie = dw; }

  // Elements read from an archive must be of this class (requests of the object server, device
  // requests): an image from another process never creates any other class.
  void SetElementClass(const CRuntimeClass* pClass) { m_pElementClass = pClass; }

 protected:
  void CopyRoutingTo(CRequestList& other) const;

 private:
  LONG m_lTag;
  ERequestReplyStatus m_eStatus = REQUEST_REPLIED;
  // Not owned. Null after construction and after loading, in which case the base Reply does
  // nothing.
  CBind* m_pBind = nullptr;
  DWORD m_dwSpare = 0;
  DWORD m_dwOriginCookie = 0;
  // Null stands for CObject. It is not part of the image, so set it before loading.
  const CRuntimeClass* m_pElementClass = nullptr;
};

// A counted shared reference to a bind; the last holder deletes it (which unbinds it).
class AMBRULE_API CBindPtr {
 public:
  // This one allocates a bind, whereas CBindPtr(nullptr) holds none.
  CBindPtr();  // a new unbound bind
  explicit CBindPtr(CBind* pBind);
  CBindPtr(const CBindPtr& other);
  CBindPtr& operator=(const CBindPtr& other);
  ~CBindPtr();

  CBind* Get() const { return m_pBind; }
  CBind* operator->() const { return m_pBind; }
  BOOL IsBound() const;
  // Unbinds the shared bind, so every copy sees IsBound turn false, but keeps this reference.
  void Unbind();
  void Reply(class CRequestList* pList) const;
  void Send(class CSafeRequestList* pList) const;
  BOOL Bind(CSafeClient* pClient, CServer* pServer, const void* pParam) const;
  BOOL BindSecondary(CSafeClient* pClient, CServer* pServer, const void* pParam) const;
  void UnbindAndRelease();
  // Zero only after a release; a holder of a null bind still counts 1.
  LONG GetCount() const { return m_pCount ? m_pCount->load() : 0; }

 private:
  void Release();
  CBind* m_pBind;
  std::atomic<LONG>* m_pCount;  // shared by every copy; changed atomically (holders live on several threads)
};

// A request list that is itself a holder of its bind, which therefore cannot be deleted before the
// list is destroyed or given another bind.
class AMBRULE_API CSafeRequestList : public CRequestList {
  DECLARE_SERIAL(CSafeRequestList)
 public:
  explicit CSafeRequestList(LONG lTag = 0) : CRequestList(lTag) {}
  ~CSafeRequestList() override;
  void Reply() override;
  CRequestList* Clone() const override;
  void SetBind(const CBindPtr& bind) override { m_BindRef = bind; }
  const CBindPtr& GetBindRef() const { return m_BindRef; }

 private:
  // Starts with a null bind, because the default constructor would allocate an unused one and
  // Reply would then pick it over the raw pointer.
  CBindPtr m_BindRef{static_cast<CBind*>(nullptr)};
};

// The receiving end of a bind. By default it accepts every bind and ignores requests, so a server
// that answers must override Request and call the list's Reply.
class AMBRULE_API CServer {
 public:
  virtual ~CServer() = default;
  virtual BOOL AcceptBind(CBind*, const void*) { return TRUE; }
  virtual BOOL AcceptSecondaryBind(CBind*, const void*) { return TRUE; }
  virtual void EndBind(CBind*) {}
  virtual void Request(CBind*, CRequestList*) {}
  virtual CString GetBindName() { return CString(); }
  virtual CString GetBindHost() { return CString(); }
};

// The sending end of a bind. Response gets the list that was replied to; the default leaves it
// untouched and does not delete it.
class AMBRULE_API CClient {
 public:
  virtual ~CClient() = default;
  virtual void BindEnded(CBind*) {}
  virtual void Response(CBind*, CRequestList*) {}
};

// A client that holds its binds by count and unbinds them all in its destructor, so no bind is
// left pointing at a destroyed client.
class AMBRULE_API CSafeClient : public CClient {
 public:
  CSafeClient() : m_Binds(10) {}
  ~CSafeClient() override;
  void AddBind(const CBindPtr& bind) { m_Binds.AddTail(bind); }
  INT_PTR GetBindCount() const { return m_Binds.GetCount(); }

 private:
  // Entries leave only in the destructor, so GetBindCount includes binds that have already ended.
  CList<CBindPtr, const CBindPtr&> m_Binds;
};

// Connects one client with one server by bare pointers and owns neither. Its methods are virtual
// so that another transport can take the place of these direct calls.
class AMBRULE_API CBind {
 public:
  CBind() = default;
  CBind(const CBind&) = delete;
  CBind& operator=(const CBind&) = delete;
  virtual ~CBind();
  // Needs both ends; a bind with only a server counts as unbound.
  virtual BOOL IsBound() const { return m_pClient && m_pServer; }
  virtual BOOL Bind(CClient* pClient, CServer* pServer, const void* pParam);
  virtual BOOL BindSecondary(CClient* pClient, CServer* pServer, const void* pParam);
  virtual void Unbind();
  virtual void Send(CRequestList* pList);
  virtual void Reply(CRequestList* pList);
  virtual CServer* GetServer() const { return m_pServer; }
  virtual CClient* GetClient() const { return m_pClient; }
  // Lets a transport decide how a list is disposed of; in process it is a plain delete.
  virtual void DeleteList(CRequestList* pList) { delete pList; }
  virtual BOOL IsRemote() const { return FALSE; }

 private:
  CClient* m_pClient = nullptr;
  CServer* m_pServer = nullptr;
};

// Pointers kept once each, in the order of insertion.
class AMBRULE_API COrderedPtrSet {
 public:
  void Add(void* p);
  BOOL Contains(void* p) const;
  void Remove(void* p);
  void RemoveAll();
  void* GetFirst() const { return m_List.IsEmpty() ? nullptr : m_List.GetHead(); }
  POSITION GetFirstPosition() const { return m_List.GetHeadPosition(); }
  // Advances pos, which becomes null after the last pointer, so loop while pos is set.
  void* GetNext(POSITION& pos) const { return m_List.GetNext(pos); }
  INT_PTR GetCount() const { return m_List.GetCount(); }

 private:
  // Map and list hold the same pointers at all times: the map for quick lookup, the list for
  // order. Change both together.
  CMapPtrToPtr m_Map;
  CPtrList m_List;
};
