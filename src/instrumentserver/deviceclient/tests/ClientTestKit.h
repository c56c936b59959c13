// What the device client's tests share: a registry of their own for every test binary (the service's
// binding, the client's settings), and the registration of a service's binding in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "CString.h"
#include "Registry.h"

namespace client_test {

class RegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string dir = (std::filesystem::temp_directory_path() / "kellant-tests-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    m_strDir = dir;
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }

 private:
  std::string m_strDir;
};
inline const auto* const g_pRegistry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

inline void RegisterService(const CString& strService, const std::string& strBinding) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CString(u"SOFTWARE\\Quandrisel\\Binds\\") + strService, 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  const std::u16string w(strBinding.begin(), strBinding.end());
  RegSetValueExW(hKey, u"Bind", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()), DWORD((w.size() + 1) * 2));
  RegCloseKey(hKey);
}

}  // namespace client_test
