// The string-UUID walker: which names and references it visits, detaching shared values.
#include <gtest/gtest.h>

#include "StdNames.h"
#include "StringUuidMapper.h"

namespace {

class CCountingMapper : public CStringUuidMapper {
 public:
  using CStringUuidMapper::MapToString;
  using CStringUuidMapper::MapToUuid;
  int MapToUuid(CRodizName& name) override {
    ++toUuid;
    name.SetUuid(CUuid(CString(u"00000000-0000-0000-0000-0000000000ff")));
    return 1;
  }
  int MapToString(CRodizStringRef& ref, CRodizSession*) override {
    ++texts;
    ref.SetString(u"text", 1);
    return 1;
  }
  int MapToString(CRodizName&, CRodizSession*) override {
    ++names;
    return failNames ? 0 : 1;
  }
  int toUuid = 0, texts = 0, names = 0;
  bool failNames = false;
};

}  // namespace

TEST(StringUuidMapper, WalksWhatItShould) {
  CCountingMapper m;
  CRodizContext empty;
  EXPECT_EQ(m.MapToUuid(empty), 1);
  EXPECT_EQ(m.MapToString(empty, nullptr), 1);
  EXPECT_EQ(m.toUuid + m.texts + m.names, 0);

  CFormattedString f;
  f.Format(u"%s", u"plain");
  f.AttribParameter(2) = CRodizName(u"/n", 1);
  EXPECT_EQ(m.MapToString(f, nullptr), 1);
  EXPECT_EQ(m.texts, 1);
  EXPECT_EQ(m.names, 1);

  // a data-source value is walked to strings but not to UUIDs
  CAttribValueDataSource ds;
  ds.Context()[CRodizAttribName(CString(u"a"), 1, STDATTRIB_LONG)];
  m.toUuid = m.names = 0;
  EXPECT_EQ(m.MapToUuid(static_cast<CAttribValue&>(ds)), 1);
  EXPECT_EQ(m.toUuid, 0);
  m.MapToString(static_cast<CAttribValue&>(ds), nullptr);
  EXPECT_EQ(m.names, 1);

  // a shared value is detached before mapping: the copy keeps its names
  CAttribute a(CRodizAttribName(CString(u"a"), 1, STDATTRIB_NAME), CAttribute::PROPERTY_WRITABLE);
  a.Set(CRodizName(u"/x", 1));
  CAttribute copy(a);
  EXPECT_EQ(m.MapToUuid(a), 1);
  CRodizName mapped, kept;
  a.Get(mapped);
  copy.Get(kept);
  EXPECT_TRUE(mapped.HasUuid());
  EXPECT_FALSE(kept.HasUuid());

  m.failNames = true;
  CRodizContext c(CRodizName(u"/c", 1));
  c[CRodizAttribName(CString(u"b"), 1, STDATTRIB_LONG)];
  m.names = 0;
  EXPECT_EQ(m.MapToString(c, nullptr), 0);
  EXPECT_EQ(m.names, 2);  // the walk goes on after a failure
}
