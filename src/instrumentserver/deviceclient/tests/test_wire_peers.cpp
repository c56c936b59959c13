// The device client's wire checked by an independent DCE RPC implementation (impacket): it decodes
// the client's OpenBind call, and calls the client's callback interface as the service would.
#include <gtest/gtest.h>

#include <cstdio>

#include "DiClientApi.h"
#include "FakeDeviceService.h"
#include "ImpacketPeer.h"
#include "Registry.h"

namespace {

std::string Hex(const std::vector<BYTE>& v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (BYTE b : v) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

std::string Peer(const std::string& args) { return impacket_peer::Run(args); }

class CCountingClient : public CDiClientApi {
 public:
  BOOL ResponseUnknown(CDeviceRequest* pRequest, LONG lId) override {
    std::lock_guard<std::mutex> lock(m);
    received.emplace_back(lId, pRequest->IsOk());
    delete pRequest;
    return TRUE;
  }
  std::mutex m;
  std::vector<std::pair<LONG, BOOL>> received;
};

struct WirePeers : ::testing::Test {
  // (the registry is the binary's temporary one, set up by test_device_client.cpp)
  void SetUp() override {
    if (!impacket_peer::Available()) GTEST_SKIP() << "python3-impacket is not installed";
    ASSERT_TRUE(service.Start());
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quandrisel\\Binds\\Wire", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const std::string b = service.Binding();
    const std::u16string w(b.begin(), b.end());
    RegSetValueExW(hKey, u"Bind", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()), DWORD((w.size() + 1) * 2));
    RegCloseKey(hKey);
    client = std::make_unique<CCountingClient>();
    ASSERT_TRUE(client->StartDiClientApi(u"", u"Wire", 5));
  }
  CFakeDeviceService service;
  std::unique_ptr<CCountingClient> client;
};

}  // namespace

TEST_F(WirePeers, ImpacketDecodesTheOpenBindCall) {
  const std::string out = Peer("decode-openbind " + Hex(service.openStub));
  const std::u16string cb = service.strCallback;
  EXPECT_EQ(out, std::to_string(client->GetBind().GetCookie()) + "|Wire|" + std::string(cb.begin(), cb.end()) + "|5\n");
}

TEST_F(WirePeers, ImpacketCallsTheCallbackInterface) {
  service.mode = CFakeDeviceService::HOLD;
  LONG id = 0;
  ASSERT_TRUE(client->Request(id, new CDiPollStatus()));
  ASSERT_TRUE(service.WaitFor([&] { return service.held.size() == 1; }));
  const std::string reply = Hex(service.Handle(service.held[0]));
  const std::string out = Peer("callback " + std::to_string(CRPCBind::GetCallbackPort()) + " " +
                               std::to_string(client->GetBind().GetCookie()) + " " + reply);
  // a cookie of no bind is refused (access denied); the right one opens, delivers and closes
  EXPECT_EQ(out, "stranger=rpc_s_access_denied\nopen=1 context=set\ndelivered\nclosed=null\n");
  std::lock_guard<std::mutex> lock(client->m);
  ASSERT_EQ(client->received.size(), 1u);
  EXPECT_EQ(client->received[0].first, id);
  EXPECT_TRUE(client->received[0].second);
  EXPECT_FALSE(client->IsBound());  // the peer closed the callback: the binding ended
}
