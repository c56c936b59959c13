// The font list of the font menus: installed families, each once; nothing without a device context.
#include <gtest/gtest.h>

#include <set>

#include "KXFontList.h"

TEST(KXFontList, InstalledFamiliesOnceEachAndNothingWithoutAContext) {
  CKXFontList list;
  EXPECT_FALSE(list.Fill(nullptr));
  EXPECT_EQ(list.GetCount(), 0);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(list.Fill(&dc));
  std::set<CString> seen;
  bool liberation = false;
  for (INT_PTR i = 0; i < list.GetCount(); ++i) {
    EXPECT_TRUE(seen.insert(list.GetNames()[i]).second) << list.GetNames()[i].ToUtf8();
    liberation |= list.GetNames()[i] == CString(u"Liberation Sans");
  }
  EXPECT_TRUE(liberation);
  // A second fill replaces the list.
  const INT_PTR n = list.GetCount();
  ASSERT_TRUE(list.Fill(&dc));
  EXPECT_EQ(list.GetCount(), n);
}
