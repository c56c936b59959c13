// Profile passwords as salted one-way hashes.
#include <gtest/gtest.h>

#include "PasswordHash.h"

TEST(PasswordHash, OnlyTheSameTextMatchesAndEachHashHasItsOwnSalt) {
  const CString a = HashPassword(u"Sésame 1"), b = HashPassword(u"Sésame 1");
  ASSERT_TRUE(IsPasswordHash(a));
  EXPECT_NE(a, b);  // salted
  EXPECT_EQ(a.Find(u"Sésame"), -1);
  struct Case {
    const char16_t* typed;
    const CString* stored;
    BOOL match;
  } cases[] = {
      {u"Sésame 1", &a, TRUE}, {u"Sésame 1", &b, TRUE}, {u"sésame 1", &a, FALSE},
      {u"Sésame", &a, FALSE},  {u"", &a, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(VerifyPasswordHash(c.typed, *c.stored), c.match) << CString(c.typed).ToUtf8();
  // A value of another form never matches, not even itself.
  for (const CString& other : {CString(u"Sésame 1"), CString(u""), CString(u"$1$abc$def"), a.Left(a.GetLength() - 4)})
    EXPECT_FALSE(VerifyPasswordHash(other, other)) << other.ToUtf8();
}
