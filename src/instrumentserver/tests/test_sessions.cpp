// Requests and replies through an in-process bind, and sessions that log on, log off and relay.
#include <gtest/gtest.h>

#include <vector>

#include "AmbruleTestUtils.h"
#include "RodizSession.h"
#include "StdErrors.h"
#include "StdNames.h"

namespace {

// An engine that answers every request at once (or keeps it for notifications first).
class CTestSession : public CRodizSession {
 public:
  void SessionOperation1() override {}
  void SessionOperation2() override {}
  void ProcessRequestList(CSafeRequestList* pList) override {
    CRodizRequestReply* p = CRodizRequestReply::Get(pList, FALSE);
    p->PushRequestList(pList);
    pList->SetBindPointer(&m_EngineBind);
    if (m_bHold) {
      m_pHeld = p;
      return;
    }
    if (m_bFailLogon && p->GetRequestName() == SYSOP_LOGON)
      p->Reply(REQUEST_FAILED);
    else
      p->ReplyOK();
  }
  // the engine's lists reply into the session
  struct CEngineBind : CBind {
    CRodizSession* pSession = nullptr;
    void Reply(CRequestList* pList) override { static_cast<CClient*>(pSession)->Response(this, pList); }
  } m_EngineBind;
  BOOL m_bHold = FALSE;
  BOOL m_bFailLogon = FALSE;
  CRodizRequestReply* m_pHeld = nullptr;
  CTestSession() { m_EngineBind.pSession = this; }
};

class CTestClient : public CSafeClient {
 public:
  void Response(CBind*, CRequestList* pList) override {
    CRodizRequestReply* p = CRodizRequestReply::Get(pList, TRUE);
    m_Answers.push_back({pList->GetStatus(), p ? p->GetNotifyReason() : CRodizMessage(), p ? p->IsNotify() : FALSE});
    delete p;
    delete pList;
  }
  struct TAnswer {
    ERequestReplyStatus status;
    CRodizMessage reason;
    BOOL bNotify;
  };
  std::vector<TAnswer> m_Answers;
};

LONG g_nextId = 1;

void Send(CBind& bind, CRodizRequestReply* pRequest) {
  pRequest->SetRequestId(g_nextId++);
  auto* pList = new CRequestList(0);
  pList->AddTail(pRequest);
  bind.Send(pList);
}

}  // namespace

TEST(Requests, GetUsageAndImages) {
  CRequestList list;
  auto* p = new CCreateRequestReply(CRodizObjectName(u"/obj", 1));
  list.AddTail(p);
  EXPECT_EQ(CRodizRequestReply::Get(&list, TRUE), p);
  EXPECT_TRUE(list.IsEmpty());
  list.AddTail(p);
  list.AddTail(new CRodizRequestReply());
  EXPECT_EQ(CRodizRequestReply::Get(&list, FALSE), nullptr);
  EXPECT_EQ(list.GetStatus(), REQUEST_NOT_HANDLED);
  EXPECT_EQ(p->GetUsageCount(), 0u);
  EXPECT_EQ(p->GetUsageCount(), 1u);
  EXPECT_EQ(p->GetUsageCount(), 2u);

  CLogonRequestReply logon(CRodizObjectName(u"/App", 1), u"alice", u"pw", 9);
  logon.SetRequestId(42);
  logon.SetOperationMode(CRodizRequestReply::MODE_SERIAL);
  EXPECT_EQ(logon.GetUserNameW(), CString(u"alice"));
  EXPECT_EQ(logon.GetLanguageID(), 9);
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<CObject*>(&logon); });
  CObject* pOb = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { pOb = ar.ReadObject(RUNTIME_CLASS(CRodizRequestReply)); });
  std::unique_ptr<CObject> owned(pOb);
  auto* back = dynamic_cast<CRodizRequestReply*>(pOb);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->GetRequestName() == SYSOP_LOGON);
  EXPECT_EQ(back->GetRequestId(), 42);
  EXPECT_EQ(back->GetOperationMode(), CRodizRequestReply::MODE_DEFAULT);
  EXPECT_EQ(back->GetSession(), nullptr);
  CRodizName user;
  back->GetRequestContext().Get(SYSOP_LOGON_USER_NAME).Get(user);
  EXPECT_EQ(user.GetInstanceString(), CString(u"alice"));

  CChangePrivilegeRequestReply change(CRodizObjectName(u"/o", 1), CPrivilege(17));
  EXPECT_EQ(static_cast<LONG>(change.GetRequestContext().Get(SYSOP_CHANGEPRIV_GLOBAL_READ)), 1);
  EXPECT_EQ(static_cast<LONG>(change.GetRequestContext().Get(SYSOP_CHANGEPRIV_GLOBAL_WRITE)), 0);
  CRodizName typed;
  EXPECT_TRUE(change.GetTypedName(typed));
  EXPECT_EQ(typed.GetFullString(), CString(u"/o"));
}

TEST(Sessions, LogonRelayAndLogoff) {
  CTestSession session;
  CTestClient client;
  CBind bind;
  ASSERT_TRUE(bind.Bind(&client, &session, nullptr));

  // before logon: only closes and opens of user objects pass
  Send(bind, new COpenObjectRequestReply(CRodizObjectName(u"/doc", 1), 0));
  ASSERT_EQ(client.m_Answers.size(), 1u);
  EXPECT_EQ(client.m_Answers[0].status, REQUEST_FAILED);
  EXPECT_TRUE(client.m_Answers[0].reason == STDERROR_NOT_BOUND);
  Send(bind, new COpenObjectRequestReply(CRodizObjectName(u"me", 1, STDTEMPLATE_USER), 0));
  EXPECT_EQ(client.m_Answers.back().status, REQUEST_REPLIED);

  Send(bind, new CLogonRequestReply(CRodizObjectName(u"/App", 1), u"alice", u"pw", 9));
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_EQ(session.GetUserNameW(), CString(u"alice"));
  EXPECT_EQ(session.GetLanguage(), 9);
  Send(bind, new CLogonRequestReply(CRodizObjectName(u"/App", 1), u"bob", u"pw", 9));
  EXPECT_EQ(client.m_Answers.back().status, REQUEST_NOT_HANDLED);
  EXPECT_TRUE(client.m_Answers.back().reason == STDERROR_INVALID);
  EXPECT_TRUE(session.IsLoggedOn());

  // two notifications, then the final reply, reach the client in that order
  session.m_bHold = TRUE;
  Send(bind, new CCreateRequestReply(CRodizObjectName(u"/x", 1)));
  ASSERT_NE(session.m_pHeld, nullptr);
  const size_t before = client.m_Answers.size();
  session.m_pHeld->Notify(CInformationMsg(CFormattedString(CUuid(CString(u"00000000-0000-0000-0000-000000000007")))));
  session.m_pHeld->ShowProgressMessage(CFormattedString());
  EXPECT_EQ(session.GetPendingCount(), 1);
  session.m_pHeld->ReplyError(CFatalError(CFormattedString(STDERROR_FAILURE.GetReason().Uuid())));
  ASSERT_EQ(client.m_Answers.size(), before + 3);
  EXPECT_TRUE(client.m_Answers[before].bNotify);
  EXPECT_TRUE(client.m_Answers[before + 1].bNotify);
  EXPECT_FALSE(client.m_Answers[before + 2].bNotify);
  EXPECT_EQ(session.GetPendingCount(), 0);
  session.m_bHold = FALSE;

  Send(bind, new CLogoffRequestReply(0));
  EXPECT_TRUE(session.IsLoggedOff());
  EXPECT_TRUE(session.GetUserNameW().IsEmpty());
  bind.Unbind();
}

TEST(Sessions, FailedLogonAndStrings) {
  CTestSession session;
  session.m_bFailLogon = TRUE;
  CTestClient client;
  CBind bind;
  bind.Bind(&client, &session, nullptr);
  Send(bind, new CLogonRequestReply(CRodizObjectName(u"/App", 1), u"alice", u"pw", 9));
  EXPECT_TRUE(session.IsLoggedOff());
  EXPECT_TRUE(session.GetUserNameW().IsEmpty());
  EXPECT_EQ(session.GetLanguage(), 0);
  EXPECT_TRUE(client.m_Answers.back().reason == STDERROR_FAILURE);  // a failed list without an error of its own
  CTestSession other;
  EXPECT_FALSE(session.GetSessionString().IsEmpty());
  EXPECT_NE(session.GetSessionString(), other.GetSessionString());
  bind.Unbind();
}
