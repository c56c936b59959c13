// The object server's side of one logged-on user: a server to the client, a client to the engine,
// relaying request lists between them and keeping the logon state.
#pragma once

#include "RodizRequestReply.h"
#include "Sync.h"

class CRodizTemplate;

// An abstract base: the derived class supplies ProcessRequestList and the two session operations,
// while the relaying and the logon state are handled here.
class AMBRULE_API CRodizSession : public CSafeClient, public CServer {
 public:
  // A logon goes 0, 1, 2, or back to 0 if it fails. A logoff request sets 3 from any state and its
  // reply sets 0; BindEnded sets 0 directly.
  enum ELogonState { LOGGED_OFF = 0, LOGON_REQUESTED = 1, LOGGED_ON = 2, LOGOFF_REQUESTED = 3 };

  CRodizSession();
  explicit CRodizSession(const CString& strSession);
  ~CRodizSession() override;

  virtual BOOL IsSuperUser() const { return FALSE; }
  virtual CRodizHandle GetHandle(const CRodizTemplate*, int) { return CRodizHandle(0); }
  virtual void FreeHandle(const CRodizHandle&) {}
  virtual BOOL IsOpen(const CRodizHandle&) { return FALSE; }
  virtual CRodizTemplate* GetObjectW(const CRodizHandle&) { return nullptr; }
  virtual int GetOpenMode(const CRodizHandle&) { return 0; }
  // Both privilege checks grant everything unless overridden, so a derived class that needs access
  // control must replace them.
  virtual BOOL CheckObjPrivilege(const CPrivilege&, int, const CRodizName&) const { return TRUE; }
  virtual BOOL CheckTemplatePrivilege(const CPrivilege&, int, const CRodizName&) const { return TRUE; }
  virtual void SessionOperation1() = 0;  // left to the server's session class
  virtual CPrivilege GetDefaultPrivilege() const { return CPrivilege(); }
  virtual const CRodizContext& GetSessionContext() const;
  virtual void SetSessionContext(const CRodizContext&) {}
  virtual int ReportSystemStatus(const CRodizOpName&, const CRodizMessage&, short) { return 0; }
  virtual void SessionOperation2() = 0;  // left to the server's session class
  // Receives a new list holding one request, and takes charge of it: Request does not touch the
  // list afterwards.
  virtual void ProcessRequestList(CSafeRequestList* pList) = 0;

  void EndBind(CBind* pBind) override;
  void Request(CBind* pBind, CRequestList* pList) override;

  CString GetAppName() const { return m_strAppName; }
  CString GetUserNameW() const { return m_strUserName; }
  void SetUserName(const CString& str) { m_strUserName = str; }
  WORD GetLanguage() const { return m_wLanguage; }
  BOOL IsLoggedOn() const { return m_eState == LOGGED_ON; }
  BOOL IsLoggedOff() const { return m_eState == LOGGED_OFF; }
  CRodizHandle GetUserHandle() const { return m_UserHandle; }
  void SetUserHandle(const CRodizHandle& h) { m_UserHandle = h; }
  CString GetSessionString() const { return m_strSession; }
  // The conversion picks one of the two base classes, so this pointer and the one from GetServer
  // may differ in address.
  CClient* GetClient() { return this; }
  CServer* GetServer() { return this; }
  CRodizObjectName GetUserObjectName() const;
  INT_PTR GetPendingCount() const;

 protected:
  void BindEnded(CBind* pBind) override;
  void Response(CBind* pBind, CRequestList* pList) override;

 private:
  void TakeLogonDetails(const CRodizRequestReply& request);
  static void Log(const char* pszMethod);

  ELogonState m_eState = LOGGED_OFF;
  WORD m_wLanguage = 0;
  CString m_strAppName;
  CString m_strUserName;
  // Taken from the reply to a successful logon.
  CRodizHandle m_UserHandle;
  // Mutable so that the const GetPendingCount can lock it.
  mutable CCriticalSection m_CS;
  // Maps a request id to the client's list that waits for the answer.
  CMap<LONG, LONG, CRequestList*, CRequestList*> m_Pending;
  CString m_strSession;
};
