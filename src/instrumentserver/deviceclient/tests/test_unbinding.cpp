// The end of a binding under synchronous calls: eight callers send and wait while the binding ends on
// another thread (the client closes it, the service closes it, the service goes away), with the
// service answering at once, taking its time over each list, or holding the replies. Every caller
// either has its handled request back or throws its request with error 14: STDERROR_OPERATION_ABORTED
// when the end caught its call, the not-bound failure when it called after the end. Never a null
// request, never another failure. The same cases run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ClientTestKit.h"
#include "DiClientApi.h"
#include "FakeDeviceService.h"
#include "StdErrors.h"

namespace {

enum EEnder { CLIENT_CLOSES, SERVICE_CLOSES, SERVICE_GONE };
enum EAnswer { AT_ONCE, SLOWLY, HELD };

struct TOutcomes {
  std::atomic<int> nHandled{0}, nAborted{0}, nNotBound{0}, nNull{0}, nOther{0};
};

bool IsReason(const CDeviceRequest& r, const CUuid& uuid) { return r.GetTranslatedError().GetReason().Uuid() == uuid; }

// Calls until a call fails, as a program's worker thread does.
void Caller(CDiClientApi& client, TOutcomes& out) {
  const CUuid notBound(CString(u"4109F472-64B6-11D1-9F5E-0020AFBCE516"));
  for (;;) {
    CDeviceRequest* pRequest = new CDiPollStatus();
    try {
      client.SyncRequest(pRequest);
    } catch (CDeviceRequest* pThrown) {
      const bool b14 = pThrown->GetError() == 14;
      if (b14 && IsReason(*pThrown, STDERROR_OPERATION_ABORTED.GetReason().Uuid()))
        ++out.nAborted;
      else if (b14 && IsReason(*pThrown, notBound))
        ++out.nNotBound;
      else
        ++out.nOther;
      delete pThrown;
      return;
    }
    if (!pRequest) {
      ++out.nNull;
      return;
    }
    (pRequest->IsOk() ? out.nHandled : out.nOther)++;
    delete pRequest;
  }
}

int Rounds() {
  const char* p = getenv("Q_TEST_BUDGET");
  const int n = p ? atoi(p) : 1;
  return 12 * (n > 0 ? n : 1);
}

}  // namespace

TEST(Unbinding, EveryCallerOfAnEndedBindingFailsAborted) {
  CFakeDeviceService service;
  ASSERT_TRUE(service.Start());
  client_test::RegisterService(u"Gauge", service.Binding());
  CDiClientApi client;
  std::mt19937 random(192);
  struct TRow {
    EEnder eEnder;
    EAnswer eAnswer;
    const char* pszName;
  };
  const TRow rows[] = {
      {CLIENT_CLOSES, AT_ONCE, "the client closes, answers at once"},
      {CLIENT_CLOSES, SLOWLY, "the client closes, lists taken slowly"},
      {CLIENT_CLOSES, HELD, "the client closes, replies held"},
      {SERVICE_CLOSES, AT_ONCE, "the service closes, answers at once"},
      {SERVICE_CLOSES, SLOWLY, "the service closes, lists taken slowly"},
      {SERVICE_CLOSES, HELD, "the service closes, replies held"},
      {SERVICE_GONE, AT_ONCE, "the service goes, answers at once"},
      {SERVICE_GONE, SLOWLY, "the service goes, lists taken slowly"},
      {SERVICE_GONE, HELD, "the service goes, replies held"},
  };
  constexpr int kCallers = 8;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    for (int nRound = 0; nRound < Rounds(); ++nRound) {
      service.mode = row.eAnswer == HELD ? CFakeDeviceService::HOLD : CFakeDeviceService::REPLY;
      service.sendDelayMs = row.eAnswer == SLOWLY ? 5 : 0;
      {
        std::lock_guard<std::mutex> lock(service.m);
        service.held.clear();
      }
      ASSERT_TRUE(client.StartDiClientApi(u"", u"Gauge", 3));
      TOutcomes out;
      std::vector<std::thread> callers;
      for (int i = 0; i < kCallers; ++i) callers.emplace_back([&] { Caller(client, out); });
      if (row.eAnswer == HELD) {
        // Every caller waits for its reply.
        EXPECT_TRUE(service.WaitFor([&] { return service.held.size() == kCallers; }))
            << service.held.size() << " held, " << out.nNotBound << " not bound, " << out.nAborted << " aborted";
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      }
      switch (row.eEnder) {
        case CLIENT_CLOSES:
          client.CloseDiClientApi();
          break;
        case SERVICE_CLOSES:
          EXPECT_EQ(service.CloseCallback(), 0);
          break;
        case SERVICE_GONE:
          service.DropCallback();
          break;
      }
      for (auto& t : callers) t.join();
      EXPECT_FALSE(client.IsBound());
      EXPECT_EQ(out.nNull, 0);
      EXPECT_EQ(out.nOther, 0);
      EXPECT_EQ(out.nAborted + out.nNotBound, kCallers);
      if (row.eAnswer == HELD) {
        EXPECT_EQ(out.nAborted, kCallers);
      }
      if (HasFailure()) return;
    }
  }
}
