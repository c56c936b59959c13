// The device client against a fake device service over RPC on the loopback interface: binding,
// asynchronous and synchronous requests of every class, time-outs, the end of a binding, late and
// discarded replies, and hostile calls of the callback interface.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>

#include "ClientTestKit.h"
#include "DiClientApi.h"
#include "FakeDeviceService.h"
#include "ImpacketPeer.h"
#include "LiveCookies.h"
#include "Registry.h"
#include "StdErrors.h"

namespace {

using client_test::RegisterService;

// Records what reaches ResponseUnknown and whether the binding ended.
class CRecordingClient : public CDiClientApi {
 public:
  BOOL ResponseUnknown(CDeviceRequest* pRequest, LONG lId) override {
    std::lock_guard<std::mutex> lock(m);
    responses.emplace_back(lId, std::unique_ptr<CDeviceRequest>(pRequest));
    cv.notify_all();
    return TRUE;
  }
  void BindEnded() override {
    ++nEnded;  // before the waiters wake, so that a test that saw them fail finds the count
    CDiClientApi::BindEnded();
  }
  bool WaitResponses(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return responses.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<LONG, std::unique_ptr<CDeviceRequest>>> responses;
  std::atomic<int> nEnded{0};
};

struct DeviceClient : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(service.Start());
    RegisterService(u"Gauge", service.Binding());
  }
  void Start(int nSlave = 3) { ASSERT_TRUE(client.StartDiClientApi(u"", u"Gauge", nSlave)); }

  CFakeDeviceService service;
  CRecordingClient client;
};

// The thrown request of a failed synchronous call (owned by the caller).
std::unique_ptr<CDeviceRequest> SyncFailure(CDiClientApi& c, CDeviceRequest* pRequest) {
  try {
    c.SyncRequest(pRequest);
  } catch (CDeviceRequest* pThrown) {
    return std::unique_ptr<CDeviceRequest>(pThrown);
  }
  delete pRequest;
  ADD_FAILURE() << "no failure thrown";
  return nullptr;
}

// Reads the lists of an image the service holds into `lists` (their owner from then on).
void ReadHeld(std::vector<BYTE> image, CObList& lists) {
  CMemFile f(image.data(), static_cast<UINT>(image.size()));
  CArchive ar(&f, CArchive::load);
  lists.Serialize(ar);
}

// The service holds one poll request of the client; its list, read back into `holder`.
CDeviceRequestList* HoldPoll(CFakeDeviceService& service, CDiClientApi& c, CObList& holder) {
  service.mode = CFakeDeviceService::HOLD;
  LONG id = 0;
  EXPECT_TRUE(c.Request(id, new CDiPollStatus()));
  EXPECT_TRUE(service.WaitFor([&] { return service.held.size() == 1; }));
  if (service.held.empty()) return nullptr;
  ReadHeld(service.held[0], holder);
  return static_cast<CDeviceRequestList*>(holder.GetHead());
}

std::vector<BYTE> Image(CObject& o) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  o.Serialize(ar);
  ar.Close();
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// The callback server's limits for one test; what was in force again after it.
struct CCallbackLimits {
  explicit CCallbackLimits(const TRpcServerLimits& limits) : saved(RpcServerGetLimits()) {
    RpcServerSetLimits(limits);
  }
  ~CCallbackLimits() { RpcServerSetLimits(saved); }
  const TRpcServerLimits saved;
};

// A bare connection to the callback server, as a hostile local peer makes one.
int ConnectToCallbacks() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(CRPCBind::GetCallbackPort());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

}  // namespace

TEST_F(DeviceClient, StartsOnTheRegisteredServiceWithinTheSlaveRange) {
  Start(16);
  EXPECT_TRUE(client.IsBound());
  EXPECT_EQ(service.strService, u"Gauge");
  EXPECT_EQ(service.strSlave, u"16");
  EXPECT_EQ(service.cookie, client.GetBind().GetCookie());
  const std::string announced = "ncacn_ip_tcp:127.0.0.1[" + std::to_string(CRPCBind::GetCallbackPort()) + "]";
  EXPECT_EQ(service.strCallback, std::u16string(announced.begin(), announced.end()));

  for (int bad : {17, -1}) {
    EXPECT_FALSE(client.StartDiClientApi(u"", u"Gauge", bad));
    EXPECT_EQ(client.GetSlave(), 16);
  }
  // a refused start ended the earlier binding at the service
  EXPECT_EQ(service.nCloses, 1);
  EXPECT_FALSE(client.IsBound());

  EXPECT_FALSE(client.StartDiClientApi(u"", u"Unknown", 1));  // no registry value
  EXPECT_FALSE(client.IsBound());
  service.openResult = 0;
  EXPECT_FALSE(client.StartDiClientApi(u"", u"Gauge", 1));  // the service refuses
  EXPECT_FALSE(client.IsBound());
  RegisterService(u"Gone", "ncacn_ip_tcp:127.0.0.1[1]");  // nothing listens there
  EXPECT_FALSE(client.StartDiClientApi(u"", u"Gone", 1));

  LONG id = 0;
  auto* pRequest = new CDiPollStatus();
  EXPECT_FALSE(client.Request(id, pRequest));  // stays with the caller
  delete pRequest;
  auto thrown = SyncFailure(client, new CDiPollStatus());
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetError(), 14);
  EXPECT_EQ(thrown->GetTranslatedError().GetReason().Uuid(), CUuid(CString(u"4109F472-64B6-11D1-9F5E-0020AFBCE516")));
}

TEST_F(DeviceClient, AsynchronousRequestsComeBackWithTheirIds) {
  Start();
  LONG idGiven = 77, idMade = 0;
  ASSERT_TRUE(client.Request(idGiven, new CDiPollStatus()));
  ASSERT_TRUE(client.Request(idMade, new CDiAbortAll()));
  EXPECT_EQ(idGiven, 77);
  EXPECT_NE(idMade, 0);
  ASSERT_TRUE(client.WaitResponses(2));
  std::lock_guard<std::mutex> lock(client.m);
  std::map<LONG, CDeviceRequest*> byId;
  for (auto& [id, p] : client.responses) byId[id] = p.get();
  ASSERT_TRUE(byId.count(77) && byId.count(idMade));
  EXPECT_NE(dynamic_cast<CDiPollStatus*>(byId[77]), nullptr);
  EXPECT_NE(dynamic_cast<CDiAbortAll*>(byId[idMade]), nullptr);
  EXPECT_TRUE(byId[77]->IsOk());
}

// Every class of the catalogue goes out, is handled and comes back as its own class with its image.
TEST_F(DeviceClient, EveryRequestClassTravelsBothWays) {
  Start();
  const char* const classes[] = {
      "CDeviceRequest", "CDiProgramControlRequest", "CDiReset", "CDiDiagnosticFastPoll", "CDiTableHome",
      "CDiErrorRecoveryRequest", "CDiPanelControlRequest", "CDiSpeedStopRequest", "CDiMoveContinuous", "CDiStop",
      "CDiClamp", "CDiMoveRequest", "CDiMoveAbsolute", "CDiMoveRelative", "CDiContact", "CDiMoveTableRelative",
      "CDiStylusMenuRequest", "CDiMarkPoint", "CDiStylusArmLengthRatio", "CDiGaugeProtection", "CDiLogicLine",
      "CDiResetSlaves", "CDiPollAxisRequest", "CDiGaugeReadingRequest", "CDiGaugeControlRequest",
      "CDiGaugeDCOffsetRequest", "CDiSlaveConfigRequest", "CDiPollStatus", "CDiCalibrateRequest",
      "CDiAbortRequest", "CDiAbortAll", "CDiPanelStatusRequest", "CDiMeasureRequest", "CDiRetrieveDataRequest",
      "CDiPolledDataRequest", "CDiPollAllAxesGaugesRequest", "CDiDiagnosticRequest", "CDiDiagnosticStatusRequest"};
  // (the emulated-axis record is no archived class: it never travels)
  // the service fills the result fields of a data request and reports success
  service.handle = [](CDeviceRequest& r) {
    r.SetStatus(0);
    if (auto* p = dynamic_cast<CDiRetrieveDataRequest*>(&r)) {
      const LONG readings[] = {5, 6, 7};
      p->InitialiseGaugeReadings(3);
      p->SetGaugeReadings(readings, 3);
    }
  };
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    CRuntimeClass* pClass = CRuntimeClass::FromName(name);
    ASSERT_NE(pClass, nullptr);
    auto* pRequest = static_cast<CDeviceRequest*>(pClass->CreateObject());
    ASSERT_NE(pRequest, nullptr);
    std::unique_ptr<CDeviceRequest> expected(static_cast<CDeviceRequest*>(pClass->CreateObject()));
    service.handle(*expected);
    CDeviceRequest* pReturned = pRequest;
    client.SyncRequest(pReturned);
    std::unique_ptr<CDeviceRequest> returned(pReturned);
    ASSERT_NE(returned, nullptr);
    EXPECT_NE(returned.get(), pRequest);  // the replied object, not the one sent
    EXPECT_EQ(returned->GetRuntimeClass(), pClass);
    EXPECT_EQ(Image(*returned), Image(*expected));
  }
}

TEST_F(DeviceClient, FailedRequestsAreThrownCompleted) {
  Start();
  struct Case {
    int nStatus;
    LONG lError;
    bool bMessage;
    LONG lThrownError;
  };
  const Case cases[] = {{2, 0, false, 14}, {1, 5, false, 5}, {3, 9, true, 9}};
  for (const auto& c : cases) {
    service.handle = [&](CDeviceRequest& r) {
      r.SetStatus(c.nStatus);
      r.SetError(c.lError);
      if (c.bMessage) r.SetTranslatedError(STDERROR_TIMEOUT);
    };
    auto thrown = SyncFailure(client, new CDiMoveAbsolute());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->GetError(), c.lThrownError);
    const CRodizMessage& msg = thrown->GetTranslatedError();
    if (c.bMessage) {
      EXPECT_TRUE(msg.GetReason().Uuid() == STDERROR_TIMEOUT.GetReason().Uuid());
    } else {
      EXPECT_EQ(msg.GetSeverity(), CRodizMessage::SEVERITY_FATAL_ERROR);
      EXPECT_EQ(msg.GetReason().Uuid(), CUuid(CString(u"75BF72C2-AFF7-11D0-AC4C-00A02453F27F")));
      CString strCode;
      strCode.Format(u"%d", static_cast<int>(c.lThrownError));
      EXPECT_EQ(msg.GetReason().GetParameterText(1), strCode);
    }
  }
  // a send the service fails in transport comes back at once with error 14
  service.failSends = true;
  auto thrown = SyncFailure(client, new CDiStop());
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetStatus(), 2);
  EXPECT_EQ(thrown->GetError(), 14);
}

TEST_F(DeviceClient, PollingAndTwoWaiters) {
  Start();
  service.mode = CFakeDeviceService::HOLD;
  CDeviceRequest* pFirst = new CDiPollStatus();
  CDeviceRequest* pSecond = new CDiAbortAll();
  auto first = std::async(std::launch::async, [&] {
    client.SyncRequest(pFirst);
    return pFirst;
  });
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 1; }));
  auto second = std::async(std::launch::async, [&] {
    client.SyncRequest(pSecond);
    return pSecond;
  });
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 2; }));

  // the reply to the second wakes both waiters; only the second returns
  const auto firstImage = service.held[0], secondImage = service.held[1];
  ASSERT_EQ(service.Deliver(service.Handle(secondImage)), 0);
  std::unique_ptr<CDeviceRequest> secondBack(second.get());
  EXPECT_NE(dynamic_cast<CDiAbortAll*>(secondBack.get()), nullptr);
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_EQ(service.Deliver(service.Handle(firstImage)), 0);
  std::unique_ptr<CDeviceRequest> firstBack(first.get());
  EXPECT_TRUE(firstBack->IsOk());

  // a reply delivered twice finds its list gone the second time: ignored
  EXPECT_EQ(service.Deliver(service.Handle(firstImage)), 0);

  // polling: nothing while pending, the request once it is back
  service.held.clear();
  CDeviceRequest* pPolled = new CDiPollStatus();
  struct CPoller : CDiClientApi {
    using CDiClientApi::SendSyncRequest;
  };
  const LONG id = static_cast<CPoller&>(static_cast<CDiClientApi&>(client)).SendSyncRequest(pPolled, 3);
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 1; }));
  EXPECT_EQ(client.PollForResponse(id), nullptr);
  EXPECT_EQ(client.PollForResponse(id), nullptr);  // still pending
  ASSERT_EQ(service.Deliver(service.Handle(service.held[0])), 0);
  CDeviceRequest* pBack = nullptr;
  for (int i = 0; i < 500 && !pBack; ++i) {
    pBack = client.PollForResponse(id);
    if (!pBack) Sleep(5);
  }
  std::unique_ptr<CDeviceRequest> polled(pBack);
  ASSERT_TRUE(polled);
  EXPECT_EQ(client.PollForResponse(id), nullptr);  // collected
  EXPECT_EQ(client.PollForResponse(12345), nullptr);
}

TEST_F(DeviceClient, SynchronousRequestTimesOutAndItsLateReplyIsIgnored) {
  Start();
  service.mode = CFakeDeviceService::HOLD;
  client.SetSyncTimeout(200);
  auto thrown = SyncFailure(client, new CDiPollStatus());
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetError(), 14);
  EXPECT_TRUE(thrown->GetTranslatedError().GetReason().Uuid() == STDERROR_TIMEOUT.GetReason().Uuid());
  ASSERT_EQ(service.held.size(), 1u);
  EXPECT_EQ(service.Deliver(service.Handle(service.held[0])), 0);  // names nothing now: ignored
  EXPECT_TRUE(client.responses.empty());
  EXPECT_TRUE(client.IsBound());
}

// A service that falls silent at any step holds no call past the client's time limit: each call ends
// with its failure, before the service's acknowledgement of the connection as after it. The limit is
// short only where the service is silent, so a busy machine fails no call that has its answer.
TEST_F(DeviceClient, CallsToASilentServiceEndWithTheirFailure) {
  const DWORD dwSilent = 300;
  client.GetBind().SetCallTimeout(dwSilent);
  // A listener that never answers the connection's bind.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  RegisterService(u"Mute", "ncacn_ip_tcp:127.0.0.1[" + std::to_string(ntohs(sa.sin_port)) + "]");
  EXPECT_FALSE(client.StartDiClientApi(u"", u"Mute", 3));
  EXPECT_FALSE(client.IsBound());
  close(fd);

  // The connection acknowledged, the opening of the binding unanswered.
  service.SetSilent(kellant::PROC_OPEN_BIND);
  EXPECT_FALSE(client.StartDiClientApi(u"", u"Gauge", 3));
  EXPECT_FALSE(client.IsBound());
  service.SetSilent(-1);

  // Bound; sending unanswered: the synchronous caller gets its failure, the asynchronous one its
  // request back unhandled.
  client.GetBind().SetCallTimeout(60000);
  Start();
  client.GetBind().SetCallTimeout(dwSilent);
  service.SetSilent(kellant::PROC_SEND_REQUEST_LIST);
  auto thrown = SyncFailure(client, new CDiPollStatus());
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetError(), 14);
  LONG id = 0;
  EXPECT_TRUE(client.Request(id, new CDiPollStatus()));
  ASSERT_TRUE(client.WaitResponses(1));
  EXPECT_EQ(client.responses[0].first, id);
  EXPECT_NE(client.responses[0].second->GetStatus(), 0);

  // The close unanswered: the binding ends on this side all the same.
  service.SetSilent(kellant::PROC_CLOSE_BIND);
  client.CloseDiClientApi();
  EXPECT_FALSE(client.IsBound());
  service.SetSilent(-1);
}

TEST_F(DeviceClient, TheServiceEndingTheBindingFailsEveryWaiter) {
  for (bool bClose : {true, false}) {
    SCOPED_TRACE(bClose ? "closed by the service" : "service gone");
    Start();
    service.mode = CFakeDeviceService::HOLD;
    const size_t nHeld = service.held.size();
    auto wait = [&] {
      return std::async(std::launch::async, [&] { return SyncFailure(client, new CDiPollStatus()); });
    };
    auto a = wait();
    auto b = wait();
    ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == nHeld + 2; }));
    const int nEnded = client.nEnded;
    if (bClose)
      EXPECT_EQ(service.CloseCallback(), 0);
    else
      service.DropCallback();
    for (auto* f : {&a, &b}) {
      auto thrown = f->get();
      ASSERT_TRUE(thrown);
      EXPECT_EQ(thrown->GetError(), 14);
      EXPECT_TRUE(thrown->GetTranslatedError().GetReason().Uuid() ==
                  STDERROR_OPERATION_ABORTED.GetReason().Uuid());
    }
    EXPECT_EQ(client.nEnded, nEnded + 1);
    EXPECT_FALSE(client.IsBound());
    LONG id = 0;
    auto* p = new CDiStop();
    EXPECT_FALSE(client.Request(id, p));
    delete p;
    // the held replies of the ended binding arrive late: nothing is left to receive them
    for (const auto& img : service.held) service.Deliver(service.Handle(img));
    service.mode = CFakeDeviceService::REPLY;
  }
}

TEST_F(DeviceClient, DiscardedListsAndTheirLateReplies) {
  Start();
  service.mode = CFakeDeviceService::HOLD;
  LONG id = 0;
  ASSERT_TRUE(client.Request(id, new CDiPollStatus()));
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 1; }));
  EXPECT_EQ(service.Discard(static_cast<DWORD>(id)), 0);
  EXPECT_EQ(service.Deliver(service.Handle(service.held[0])), 0);  // the list is gone: ignored
  EXPECT_EQ(service.Discard(static_cast<DWORD>(id)), 0);           // twice: nothing
  EXPECT_EQ(service.Discard(0x12345678), 0);                        // names nothing
  EXPECT_TRUE(client.responses.empty());

  // a synchronous caller whose list is discarded fails instead of waiting for ever
  auto waiter = std::async(std::launch::async, [&] { return SyncFailure(client, new CDiAbortAll()); });
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 2; }));
  CObList lists;
  {
    std::vector<BYTE> copy = service.held[1];
    CMemFile f(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&f, CArchive::load);
    lists.Serialize(ar);
  }
  std::unique_ptr<CDeviceRequestList> sent(static_cast<CDeviceRequestList*>(lists.GetHead()));
  EXPECT_EQ(service.Discard(sent->GetOriginCookie()), 0);
  auto thrown = waiter.get();
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetError(), 14);
  EXPECT_TRUE(client.IsBound());
}

TEST_F(DeviceClient, HostileCallbacksAreRefused) {
  Start();
  // the image of a plain request list, of two lists, of nothing readable: each call fails
  CDeviceRequestList one;
  one.AddTail(new CDiStop());
  CObList two;
  two.AddTail(static_cast<CObject*>(&one));
  two.AddTail(static_cast<CObject*>(&one));
  const std::vector<BYTE> twoLists = Image(two);
  two.RemoveAll();
  CRequestList plain;
  CObList holder;
  holder.AddTail(static_cast<CObject*>(&plain));
  const std::vector<BYTE> plainList = Image(holder);
  holder.RemoveAll();
  for (const auto& img : {twoLists, plainList, std::vector<BYTE>{1, 0, 0xFF, 0xFF}, std::vector<BYTE>{}})
    EXPECT_NE(service.Deliver(img), 0);
  // NDR that lies about its size
  EXPECT_NE(service.CallBack(kellant::PROC_DELIVER_REPLY,
                             [](CNdrWriter& w) {
                               w.U32(0x7FFFFFFF);
                               w.U32(0x7FFFFFFF);
                             }),
            0);
  // procedures it does not have, a context it never gave
  EXPECT_EQ(DWORD(service.CallBack(9, [](CNdrWriter&) {})), NCA_S_OP_RNG_ERROR);
  {
    TRpcStringBinding sb;
    const std::u16string cb = service.strCallback;
    RpcParseStringBinding(std::string(cb.begin(), cb.end()), sb);
    CRpcClientBinding stranger(sb, kellant::kCallbackIf);
    CNdrWriter w;
    w.U32(0xDEADBEEF);  // names no bind of this process
    try {
      stranger.Call(kellant::PROC_OPEN_CALLBACK, w.Data());
      ADD_FAILURE();
    } catch (const CRpcException& e) {
      EXPECT_EQ(DWORD(e.GetStatus()), NCA_S_FAULT_ACCESS_DENIED);
    }
    CNdrWriter forged;
    forged.ContextHandle(service.CallbackContext());  // the service's context, from another connection
    forged.U32(0);
    forged.ConformantBytes(nullptr, 0);
    EXPECT_THROW(stranger.Call(kellant::PROC_DELIVER_REPLY, forged.Data()), CRpcException);
  }
  // the binding still works
  CDeviceRequest* p = new CDiPollStatus();
  client.SyncRequest(p);
  std::unique_ptr<CDeviceRequest> back(p);
  EXPECT_TRUE(back->IsOk());
}

TEST(DeviceClientCookies, NameOnlyLiveObjects) {
  std::vector<DWORD> ids;
  {
    CDeviceRequestList a, b;
    EXPECT_NE(a.GetIdentity(), 0u);
    EXPECT_NE(a.GetIdentity(), b.GetIdentity());
    kellant::SetInFlight(a.GetIdentity(), 5);
    EXPECT_EQ(kellant::ClaimList(a.GetIdentity(), 6), nullptr);  // another bind's
    EXPECT_EQ(kellant::ClaimList(a.GetIdentity(), 5), &a);
    EXPECT_EQ(kellant::ClaimList(a.GetIdentity(), 5), nullptr);  // once only
    kellant::SetInFlight(b.GetIdentity(), 5);
    ids = {a.GetIdentity(), b.GetIdentity()};
  }
  for (DWORD id : ids) EXPECT_EQ(kellant::ClaimList(id, 0), nullptr);
}

// A client that sees whole replied lists, and ends its binding again from inside BindEnded.
class CListClient : public CDiClientApi {
 public:
  void Response(CDeviceRequestList* pList) override {
    std::lock_guard<std::mutex> lock(m);
    for (POSITION pos = pList->GetHeadPosition(); pos;)
      classes.push_back(pList->GetNext(pos)->GetRuntimeClass()->m_lpszClassName);
    delete pList;
    cv.notify_all();
  }
  void BindEnded() override {
    ++nEnded;
    GetBind().Unbind();  // nested: must not end it twice
    CDiClientApi::BindEnded();
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> classes;
  std::atomic<int> nEnded{0};
};

TEST_F(DeviceClient, RepliesReplaceTheSentElementsInOrderAndABindEndsOnce) {
  CListClient lists;
  ASSERT_TRUE(lists.StartDiClientApi(u"", u"Gauge", 2));
  // the service answers with two requests in place of the one sent
  CObList holder;
  std::unique_ptr<CDeviceRequestList> replied(HoldPoll(service, lists, holder));
  ASSERT_TRUE(replied);
  replied->DeleteAll();
  replied->AddTail(new CDiAbortAll());
  replied->AddTail(new CDiStop());
  EXPECT_EQ(service.Deliver(Image(holder)), 0);
  {
    std::unique_lock<std::mutex> lock(lists.m);
    ASSERT_TRUE(lists.cv.wait_for(lock, std::chrono::seconds(10), [&] { return lists.classes.size() == 2; }));
    EXPECT_EQ(lists.classes, std::vector<std::string>({"CDiAbortAll", "CDiStop"}));
  }
  const int nCloses = service.nCloses;
  lists.CloseDiClientApi();
  lists.CloseDiClientApi();
  EXPECT_EQ(lists.nEnded, 1);
  EXPECT_EQ(service.nCloses, nCloses + 1);
  EXPECT_FALSE(lists.IsBound());
}

// A peer holding the callback context replies with images that name one element twice: the
// request twice in the list, or a diagnostic entry twice in its request. Each reply is refused
// without freeing anything twice, and the list stays out for the reply that reads.
TEST_F(DeviceClient, HostileRepliesNamingAnElementTwiceAreRefused) {
  Start();
  CObList holder;
  std::unique_ptr<CDeviceRequestList> list(HoldPoll(service, client, holder));
  ASSERT_TRUE(list);
  list->SetStatus(REQUEST_REPLIED);

  // the one request twice
  CObject* pRequest = list->GetHead();
  list->AddTail(pRequest);
  const std::vector<BYTE> requestTwice = Image(holder);
  list->RemoveTail();

  // a diagnostic entry twice: the second entry's image becomes a reference to the first (the
  // sixth index: list class and object, request class and object, entry class and object)
  const BYTE status[13] = {1, 2, 3};
  auto diagnosticImage = [&](int nEntries) {
    list->DeleteAll();
    auto* pDiag = new CDiDiagnosticStatusRequest();
    for (int i = 0; i < nEntries; ++i) pDiag->AddStatus("entry", status);
    list->AddTail(pDiag);
    return Image(holder);
  };
  const std::vector<BYTE> oneEntry = diagnosticImage(1);
  const std::vector<BYTE> twoEntries = diagnosticImage(2);
  const size_t nEntry = twoEntries.size() - oneEntry.size();
  const size_t nListTail = 12;  // tag, status, origin
  std::vector<BYTE> entryTwice(twoEntries.begin(), twoEntries.end() - nListTail - nEntry);
  entryTwice.push_back(6);
  entryTwice.push_back(0);
  entryTwice.insert(entryTwice.end(), twoEntries.end() - nListTail, twoEntries.end());

  // the same with a truncated tail: the half-read list is freed with its elements once each
  std::vector<BYTE> entryTwiceCut(entryTwice.begin(), entryTwice.end() - 3);
  for (const auto& image : {requestTwice, entryTwice, entryTwiceCut})
    EXPECT_EQ(DWORD(service.Deliver(image)), NCA_S_FAULT_NDR);
  EXPECT_TRUE(client.responses.empty());
  EXPECT_TRUE(client.IsBound());

  EXPECT_EQ(service.Deliver(twoEntries), 0);
  ASSERT_TRUE(client.WaitResponses(1));
  auto* pBack = dynamic_cast<CDiDiagnosticStatusRequest*>(client.responses[0].second.get());
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(pBack->Size(), 2);
  holder.RemoveAll();
}

// Local peers that take every connection of the callback server (twenty) and send ten bytes of a
// header each: the service's callback for a new binding still gets through, and the peers are
// closed within the time limit.
TEST_F(DeviceClient, HostilePartialHeadersDoNotBlockANewBinding) {
  TRpcServerLimits limits;
  limits.dwPduMs = 300;
  CCallbackLimits small(limits);
  const BYTE partial[10] = {5, 0, 11, 3, 0x10, 0, 0, 0, 0x48, 0};
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(ConnectToCallbacks());
    ASSERT_EQ(send(held.back(), partial, sizeof partial, MSG_NOSIGNAL), ssize_t(sizeof partial));
  }
  Start();
  CDeviceRequest* p = new CDiPollStatus();
  client.SyncRequest(p);
  std::unique_ptr<CDeviceRequest> back(p);
  EXPECT_TRUE(back->IsOk());
  for (int fd : held) {
    pollfd pfd{fd, POLLIN, 0};
    BYTE b;
    EXPECT_TRUE(poll(&pfd, 1, 3000) == 1 && recv(fd, &b, 1, 0) == 0);
    close(fd);
  }
}

// Another local peer that learnt the binding's cookie opens the callback on a connection of its
// own and drops it: the binding is the service's, and stays.
TEST_F(DeviceClient, HostileSecondCallbackConnectionEndsNothingWhenItDrops) {
  Start();
  TRpcStringBinding sb;
  const std::u16string cb = service.strCallback;
  RpcParseStringBinding(std::string(cb.begin(), cb.end()), sb);
  const int nEnded = client.nEnded;
  {
    CRpcClientBinding peer(sb, kellant::kCallbackIf);
    CNdrWriter w;
    w.U32(service.cookie);
    const std::vector<BYTE> opened = peer.Call(kellant::PROC_OPEN_CALLBACK, w.Data());
    EXPECT_FALSE(CNdrReader(opened).ContextHandle().IsNull());
    peer.Shutdown();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a wrong rundown would run now
  EXPECT_TRUE(client.IsBound());
  EXPECT_EQ(client.nEnded, nEnded);
  CDeviceRequest* p = new CDiPollStatus();
  client.SyncRequest(p);
  std::unique_ptr<CDeviceRequest> back(p);
  EXPECT_TRUE(back->IsOk());
}

// A local peer (impacket) binds every place of the callback server without a cookie and keeps each
// binding busy with refused OpenCallback calls: a new binding of the service still gets through,
// and the refused calls do not keep the idle bindings open past the idle limit.
TEST_F(DeviceClient, HostileIdleBindsDoNotLockOutTheService) {
  if (!impacket_peer::Available()) GTEST_SKIP() << "python3-impacket is not installed";
  // The idle limit stays out of the way until the peer's refused calls have reached open bindings
  // (a short one could close them all first on a slow machine, and prove nothing of the calls);
  // the service gets its place while the peer's bindings are all still held.
  TRpcServerLimits limits;
  limits.dwIdleMs = 600000;
  CCallbackLimits held(limits);
  ASSERT_TRUE(CRPCBind::StartCallbackServer(u"", 20));
  // The peer calls until the client has closed all its bindings; its 30 s is a bound only a fault reaches.
  FILE* peer = impacket_peer::Open("idle-binds " + std::to_string(CRPCBind::GetCallbackPort()) + " 20 30 0.1");
  ASSERT_NE(peer, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
  EXPECT_STREQ(line, "bound=20\n");
  Start();
  CDeviceRequest* p = new CDiPollStatus();
  client.SyncRequest(p);
  std::unique_ptr<CDeviceRequest> back(p);
  EXPECT_TRUE(back->IsOk());
  ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
  int nFirst = 0;
  EXPECT_EQ(sscanf(line, "first=%d", &nFirst), 1) << line;
  EXPECT_GT(nFirst, 0) << line;
  // Now idle: the calls go on, and every binding must still close.
  limits.dwIdleMs = 500;
  CCallbackLimits small(limits);
  std::string rest;
  while (fgets(line, sizeof line, peer)) rest += line;
  pclose(peer);
  EXPECT_EQ(rest, "open=0\nrefused=some\n");
}

namespace {

// A service that draws one answer out: fragments that never end (a first one, then a middle one every
// 20 ms for as long as the caller listens, at most kFragments, never the last), or a fragment begun and
// never finished (part of its header, or its header and part of its body, then nothing for as long).
// The answer is that to the connection's bind (kTheBind) or to one procedure; it accepts the bind
// otherwise and answers the other procedures as the device service does.
class CDraggingPeer {
 public:
  enum EDrag { ENDLESS_FRAGMENTS, STALLED_HEADER, STALLED_BODY };
  static constexpr int kFragments = 1000;
  static constexpr int kTheBind = -1;
  CDraggingPeer(int nAnswer, EDrag drag) : m_nAnswer(nAnswer), m_Drag(drag) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(m_fd, 4), 0);
    EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    m_wPort = ntohs(sa.sin_port);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CDraggingPeer() {
    m_bStop = true;
    m_Thread.join();
    close(m_fd);
  }
  std::string Binding() const { return "ncacn_ip_tcp:127.0.0.1[" + std::to_string(m_wPort) + "]"; }
  // Answers that the caller gave up on while they were still being drawn out.
  int CutOff() const { return m_nCutOff; }
  // Answers begun to be drawn out, and connections the peer is done with.
  int Drawn() const { return m_nDrawn; }
  int Ended() const { return m_nEnded; }

 private:
  void Serve() {
    while (!m_bStop) {
      pollfd pfd{m_fd, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      CRpcSocket conn(accept(m_fd, nullptr, nullptr));
      try {
        Converse(conn);
      } catch (const CRpcException&) {
      }
      ++m_nEnded;
    }
  }
  void Converse(CRpcSocket& conn) {
    std::vector<BYTE> pdu;
    if (!conn.ReadPdu(pdu)) return;
    const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
    TRpcBindAck ack;
    ack.wMaxXmit = ack.wMaxRecv = kRpcMaxFrag;
    ack.results.push_back({0, 0, kNdrTransferSyntax});
    if (m_nAnswer == kTheBind) return Drag(conn, {RpcBuildBindAck(RPC_PDU_BIND_ACK, h.dwCallId, ack)});
    conn.SendAll(RpcBuildBindAck(RPC_PDU_BIND_ACK, h.dwCallId, ack));
    CRpcCallAssembler assembler;
    while (!m_bStop && conn.ReadPdu(pdu)) {
      if (!assembler.Add(pdu)) continue;
      const TRpcCall request = assembler.Take();
      TRpcCall response;
      response.type = RPC_PDU_RESPONSE;
      response.dwCallId = request.dwCallId;
      CNdrWriter w;
      if (request.wOpnum == kellant::PROC_OPEN_BIND) {
        TRpcContextHandle context;
        context.uuid.Data1 = 1;
        w.ContextHandle(context);
        w.U32(1);
      } else if (request.wOpnum == kellant::PROC_CLOSE_BIND) {
        w.ContextHandle(TRpcContextHandle());
      }
      if (request.wOpnum != m_nAnswer) {
        response.stub = w.Data();
        for (const auto& frag : RpcBuildCallFragments(response, kRpcMaxFrag)) conn.SendAll(frag);
        continue;
      }
      response.stub.assign(3 * kRpcMinFrag, 0);
      return Drag(conn, RpcBuildCallFragments(response, kRpcMinFrag));
    }
  }
  void Drag(CRpcSocket& conn, const std::vector<std::vector<BYTE>>& frags) {
    ++m_nDrawn;
    if (m_Drag == ENDLESS_FRAGMENTS) {
      conn.SendAll(frags[0]);
      for (int i = 0; i < kFragments && !m_bStop; ++i) {
        try {
          conn.SendAll(frags[1]);
        } catch (const CRpcException&) {
          ++m_nCutOff;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    }
    const size_t nBegun = m_Drag == STALLED_HEADER ? kRpcHeaderSize / 2 : kRpcHeaderSize + 4;
    conn.SendAll(std::vector<BYTE>(frags[0].begin(), frags[0].begin() + nBegun));
    // The caller, giving up, closes the connection: the peer reads its end.
    for (int i = 0; i < kFragments && !m_bStop; ++i) {
      pollfd pfd{conn.Fd(), POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      BYTE b = 0;
      if (recv(conn.Fd(), &b, 1, MSG_DONTWAIT) <= 0) {
        ++m_nCutOff;
        return;
      }
    }
  }
  int m_nAnswer;
  EDrag m_Drag;
  int m_fd = -1;
  WORD m_wPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nCutOff{0};
  std::atomic<int> m_nDrawn{0};
  std::atomic<int> m_nEnded{0};
  std::thread m_Thread;
};

}  // namespace

// A service that draws an answer out holds no call past the time limit: the limit is for the whole
// answer, the bind's as a call's, however the service cuts it or wherever it stalls. Each call gives up
// while the answer is still being drawn out (the peer would draw it out for 20 s; the limit is a
// fraction of a second).
TEST_F(DeviceClient, AnAnswerDrawnOutEndsAtTheTimeLimit) {
  using E = CDraggingPeer;
  const struct {
    int nAnswer;
    E::EDrag drag;
    const char* what;
  } rows[] = {
      {E::kTheBind, E::STALLED_HEADER, "the bind, stalled in the header"},
      {E::kTheBind, E::STALLED_BODY, "the bind, stalled in the body"},
      {kellant::PROC_OPEN_BIND, E::ENDLESS_FRAGMENTS, "opening the binding, endless fragments"},
      {kellant::PROC_OPEN_BIND, E::STALLED_HEADER, "opening the binding, stalled in the header"},
      {kellant::PROC_OPEN_BIND, E::STALLED_BODY, "opening the binding, stalled in the body"},
      {kellant::PROC_SEND_REQUEST_LIST, E::ENDLESS_FRAGMENTS, "sending a list, endless fragments"},
      {kellant::PROC_SEND_REQUEST_LIST, E::STALLED_HEADER, "sending a list, stalled in the header"},
      {kellant::PROC_SEND_REQUEST_LIST, E::STALLED_BODY, "sending a list, stalled in the body"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The limit covers the bind's answer too: on a loaded machine the peer's thread may answer the
    // bind after it, and the caller rightly gives up before the answer under test is begun. Such a
    // try shows nothing of the row and is made again; a try whose answer was drawn out is checked.
    for (int nTry = 1;; ++nTry) {
      CDraggingPeer peer(row.nAnswer, row.drag);
      RegisterService(u"Dragging", peer.Binding());
      client.GetBind().SetCallTimeout(300);
      if (row.nAnswer != kellant::PROC_SEND_REQUEST_LIST) {
        EXPECT_FALSE(client.StartDiClientApi(u"", u"Dragging", 3));
        EXPECT_FALSE(client.IsBound());
      } else if (client.StartDiClientApi(u"", u"Dragging", 3)) {
        auto thrown = SyncFailure(client, new CDiPollStatus());
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->GetError(), 14);
        client.CloseDiClientApi();
      }
      // The peer finds its connection closed while it still draws the answer out, or is done with
      // a connection on which it never began to.
      for (int i = 0; i < 500 && peer.CutOff() == 0 && !(peer.Drawn() == 0 && peer.Ended() > 0); ++i) Sleep(10);
      if (peer.Drawn() == 0 && nTry < 5) continue;
      ASSERT_EQ(peer.Drawn(), 1) << "the caller gave up before the answer in " << nTry << " tries";
      EXPECT_EQ(peer.CutOff(), 1);
      break;
    }
  }
}
