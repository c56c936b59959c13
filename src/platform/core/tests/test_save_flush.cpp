// Saves that replace a file flush the new file before renaming it over the old one, and flush the
// folder after: otherwise a crash right after the save can leave an empty file under the old name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FileSystem.h"
#include "Registry.h"
#include "fsync_watch.h"
#include "test_registry_support.h"

namespace {

class SaveFlushTest : public RegistryFolderTest {};

TEST_F(SaveFlushTest, ReplacedSettingsFilesAreFlushedBeforeTheirRename) {
  const std::string ini = (Folder() / "tool.ini").string();
  const std::string store = (Folder() / "user.reg").string();
  struct Case {
    const char* what;
    std::string destination;
    std::function<bool(DWORD)> save;  // each value differs from the last, so the file changes
  };
  const Case cases[] = {
      {"profile file", ini,
       [&](DWORD v) {
         CString text;
         text.Format(u"%u", v);
         return WritePrivateProfileString(u"Section", u"Key", text, CString::FromUtf8(ini)) != FALSE;
       }},
      {"registry store", store,
       [&](DWORD v) {
         HKEY hKey = nullptr;
         if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Flush", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                            nullptr) != ERROR_SUCCESS)
           return false;
         const LONG rc = RegSetValueEx(hKey, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
         RegCloseKey(hKey);
         return rc == ERROR_SUCCESS;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.save(1));  // makes the file, so the watched save replaces it
    systest::FsyncWatch watch(c.destination);
    ASSERT_TRUE(c.save(2));
    EXPECT_TRUE(watch.FlushedBeforeRename());
    EXPECT_GE(watch.FolderFlushes(), 1);
  }
}

}  // namespace
