// A stream name holds at most 31 characters (UTF-16 units, whatever its UTF-8 length): the
// directory entry keeps 32 with the terminator. The longest name must round-trip, one more refused.
#include <gtest/gtest.h>

#include "Storage.h"
#include "storage_test_util.h"

namespace {

TEST(StorageNameLength, TheLongestStreamNameRoundTripsAndOneMoreIsRefused) {
  struct Case {
    const char* what;
    std::u16string name;
    HRESULT expected;
  };
  const Case cases[] = {
      {"31 ASCII", std::u16string(31, u'n'), S_OK},
      {"31 accented (62 UTF-8 bytes)", std::u16string(31, u'\u00e9'), S_OK},
      {"32 ASCII", std::u16string(32, u'n'), STG_E_INVALIDNAME},
  };
  systest::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CString path = dir.wide("names.qrl");
    EXPECT_EQ(c.expected, stgtest::WriteStorage(path, {{c.name, "body"}}));
    if (c.expected != S_OK) continue;
    std::unique_ptr<CStorageReader> pStorage;
    ASSERT_EQ(S_OK, CStorageReader::Open(path, pStorage));
    EXPECT_EQ("body", stgtest::ReadStorage(*pStorage)[c.name]);
  }
}

}  // namespace
