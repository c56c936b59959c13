// Name filters: defaults of absent settings, what the constructors store, paging.
#include <gtest/gtest.h>

#include "AmbruleTestUtils.h"
#include "RodizNameFilter.h"
#include "StdNames.h"

// Shows that a name filter is a context whose settings are optional attributes: a getter supplies
// the default when its attribute is absent, so an untouched filter is empty and archives exactly
// like an empty context. The constructors store settings that differ from the defaults, and paging
// moves the start index by the maximum size.
TEST(NameFilter, DefaultsAndStoredSettings) {
  CRodizNameFilter f;
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_EQ(f.GetParameters(), 0x0010104Fu);
  EXPECT_EQ(f.GetParentDepth(), 1u);
  EXPECT_EQ(f.GetTypeDepth(), 0x7FFFFFFFu);
  EXPECT_EQ(f.GetMaxSize(), 0x7FFFFFFFu);
  EXPECT_TRUE(f.GetParentNode().IsNullName());
  EXPECT_TRUE(f.GetParentNode().IsObjectName());
  EXPECT_TRUE(f.NeedSaved());
  EXPECT_TRUE(f.SortByName());
  EXPECT_FALSE(f.ReturnOwner());
  // With no date stored, GetDate answers with the current time, so it cannot be earlier than this.
  const CTime before = CTime::GetCurrentTime();
  EXPECT_GE(f.GetDate().GetTime(), before.GetTime());
  auto bytes = StoreImage([&](CArchive& ar) { f.Serialize(ar); });
  CRodizContext empty;
  EXPECT_EQ(bytes, StoreImage([&](CArchive& ar) { empty.Serialize(ar); }));

  EXPECT_EQ(CRodizNameFilter(CRodizObjectName(), CRodizTemplateName(), 0x0010104F, 0, 0x7FFFFFFF).GetAttributeCount(), 0);
  // The longer constructors skip arguments that equal the defaults, but this one stores its value
  // even then, hence one attribute.
  EXPECT_EQ(CRodizNameFilter(0x0010104F).GetAttributeCount(), 1);
  CRodizNameFilter nine(STDNAME_NULL, nullptr, 0x0010104F, nullptr, nullptr, 1, 0x7FFFFFFF, 0, 0x7FFFFFFF);
  EXPECT_EQ(nine.GetAttributeCount(), 0);
  CString owner(u"alice");
  CRodizNameFilter full(CRodizName(u"/Root", 1), &STDATTRIB_LONG, 0xC00, &owner, nullptr, 3, 5, 7, 9);
  EXPECT_EQ(full.GetOwner(), owner);
  EXPECT_EQ(full.GetParentDepth(), 3u);
  EXPECT_EQ(full.GetTypeDepth(), 5u);
  EXPECT_TRUE(full.NeedOnDate());
  EXPECT_FALSE(full.NeedBeforeDate());
  EXPECT_FALSE(full.NeedAfterDate());
  EXPECT_TRUE(full.GetFilterType() == STDATTRIB_LONG);
}

TEST(NameFilter, Paging) {
  CRodizNameFilter f;
  f.SetNextStartIndex(20);
  f.SetMaxSize(10);
  // TRUE moves one page forward: 20 + 10 = 30.
  f.MoveStartIndex(TRUE);
  EXPECT_EQ(f.GetStartIndex(), 30u);
  // Zero is the default index, so setting it removes the attribute instead of storing a 0.
  f.SetNextStartIndex(0);
  EXPECT_EQ(f.GetStartIndex(), 0u);
  EXPECT_FALSE(f.Exists(SYSOP_LIST_FILTER_START_INDEX));
  CRodizNameFilter defaults;
  // With no size set, the step is the default size, so one move goes from 0 to 0x7FFFFFFF and the
  // next one back.
  defaults.MoveStartIndex(TRUE);
  EXPECT_EQ(defaults.GetStartIndex(), 0x7FFFFFFFu);
  defaults.MoveStartIndex(FALSE);
  EXPECT_EQ(defaults.GetStartIndex(), 0u);

  // a filter stored as a sub-context comes back as a plain context
  CRodizContext parent;
  CRodizNameFilter sub(0x3);
  parent.AddContext(sub);
  auto bytes = StoreImage([&](CArchive& ar) { parent.Serialize(ar); });
  CRodizContext back;
  LoadImage(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  POSITION pos = back.GetFirstContextPosition();
  EXPECT_EQ(back.GetNextContext(pos)->GetRuntimeClass(), RUNTIME_CLASS(CRodizContext));
}
