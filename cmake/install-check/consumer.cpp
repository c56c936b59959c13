// A program of a client of the five libraries, built only against their installed headers and shared
// libraries: the C libraries through c_libraries.c, then the class library and the device client, with
// the tests' device service in the same program (one copy of the platform classes, so that the service
// and the client read each other's archives).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DiClientApi.h"
#include "FakeDeviceService.h"
#include "Registry.h"
#include "RodizName.h"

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
  client.CloseDiClientApi();
  CHECK(!client.IsBound());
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
