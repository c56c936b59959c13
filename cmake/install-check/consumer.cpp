// A program of a client of the five libraries, built only against their installed headers and shared
// libraries: the C libraries through c_libraries.c, then the class library and the device client, with
// the tests' device service in the same program (one copy of the platform classes, so that the service
// and the client read each other's archives): a request, a time-out, and the binding ended under eight
// callers again and again.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DateTime.h"
#include "DiClientApi.h"
#include "FakeDeviceService.h"
#include "Registry.h"
#include "RodizName.h"
#include "StdErrors.h"

// The program's own function of a name the platform has too: the libraries go on calling theirs (a clock
// that stands still here would hold every time-out of theirs for ever).
ULONGLONG GetTickCount64() { return 0; }

extern "C" int RunCLibraries(const char* folder);

namespace {

int failures = 0;
#define CHECK(c)                                                  \
  do {                                                            \
    if (!(c)) {                                                   \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                                 \
    }                                                             \
  } while (0)

void ClassLibrary() {
  const CRodizName name(u"/Root/Folder.Part", 1);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CRodizName copy(name);
    ar << copy;
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CRodizName back;
  ar >> back;
  CHECK(back == name);
  CHECK(back.GetFullString() == name.GetFullString());
  CHECK(CUuid(CString(u"6b29fc40-ca47-1067-b31d-00dd010662da")).GetString() ==
        CString(u"6b29fc40-ca47-1067-b31d-00dd010662da"));
}

void DeviceClient() {
  CFakeDeviceService service;
  CHECK(service.Start());
  HKEY hKey = nullptr;
  CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quandrisel\\Binds\\Gauge", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr) == ERROR_SUCCESS);
  const std::string binding = service.Binding();
  const std::u16string wide(binding.begin(), binding.end());
  RegSetValueExW(hKey, u"Bind", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 DWORD((wide.size() + 1) * 2));
  RegCloseKey(hKey);

  CDiClientApi client;
  CHECK(client.StartDiClientApi(u"", u"Gauge", 3));
  CDeviceRequest* pRequest = new CDiPollStatus();
  try {
    client.SyncRequest(pRequest);
    CHECK(pRequest && pRequest->IsOk());
  } catch (CDeviceRequest* pThrown) {
    pRequest = pThrown;
    CHECK(!"the request failed");
  }
  delete pRequest;

  // A reply held back: the caller's time-out ends its wait.
  service.mode = CFakeDeviceService::HOLD;
  client.SetSyncTimeout(500);
  pRequest = new CDiPollStatus();
  try {
    client.SyncRequest(pRequest);
    CHECK(!"a held reply came back");
  } catch (CDeviceRequest* pThrown) {
    pRequest = pThrown;
    CHECK(pRequest->GetError() == 14);
    CHECK(pRequest->GetTranslatedError().GetReason().Uuid() == STDERROR_TIMEOUT.GetReason().Uuid());
  }
  delete pRequest;
  client.SetSyncTimeout(INFINITE);
  client.CloseDiClientApi();
  CHECK(!client.IsBound());

  // The binding ended under eight callers, by the client on another thread or by the service, while
  // they send and wait or while their replies are held: each caller fails with error 14 (the end
  // caught its call, or it called after the end), none gets a null request.
  std::mt19937 random(192);
  for (int nRound = 0; nRound < 100; ++nRound) {
    const bool bHold = nRound % 2 == 1;
    service.mode = bHold ? CFakeDeviceService::HOLD : CFakeDeviceService::REPLY;
    {
      std::lock_guard<std::mutex> lock(service.m);
      service.held.clear();
    }
    CHECK(client.StartDiClientApi(u"", u"Gauge", 3));
    std::atomic<int> nNull{0}, nOther{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
      callers.emplace_back([&] {
        for (;;) {
          CDeviceRequest* p = new CDiPollStatus();
          try {
            client.SyncRequest(p);
          } catch (CDeviceRequest* pThrown) {
            if (pThrown->GetError() != 14) ++nOther;
            delete pThrown;
            return;
          }
          if (!p) {
            ++nNull;
            return;
          }
          delete p;
        }
      });
    }
    if (bHold)
      CHECK(service.WaitFor([&] { return service.held.size() == 8; }));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    if (nRound % 4 < 2)
      client.CloseDiClientApi();
    else
      CHECK(service.CloseCallback() == 0);
    for (auto& t : callers) t.join();
    CHECK(!client.IsBound());
    CHECK(nNull == 0);
    CHECK(nOther == 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  failures += RunCLibraries(argv[1]);
  ClassLibrary();
  DeviceClient();
  std::printf("%s\n", failures ? "FAILED" : "all libraries answered");
  return failures ? 1 : 0;
}
