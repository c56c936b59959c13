/*
 * Checks that a parameter list survives its two storage routes, the binary archive and the
 * registry, and that it can be copied and searched. The archive tests build the expected bytes by
 * hand with the B builder, then compare them with what a list stores or feed them to the loader.
 * The registry tests save through one list and load into a fresh one, or write raw values first to
 * see how odd ones are read. A list must be told whether it is 2D before it loads from the
 * registry, since that flag selects both the section and the default list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ParamList.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

using objects_test::B;
using objects_test::Bytes;

namespace {

void SetName(TParamEntry& e, const char16_t* s) {
  std::memset(e.name, 0, sizeof(e.name));
  for (int i = 0; i < 9 && s[i]; ++i) e.name[i] = s[i];
}

// One archived entry of schema 5 or 6.
B& Entry(B& b, LONG id, const char16_t* name, LONG family, LONG reserved, LONG filter, LONG endEffects,
         double cutoff, double o1, double o2, double o3, LONG multi, LONG unit, double value, LONG ok) {
  // The order of these calls is the archive layout itself. A negative endEffects writes nothing,
  // so the cutoff directly follows the filter as schema 5 expects.
  b.i32(id).wide(name).i32(family).i32(reserved).i32(filter);
  if (endEffects >= 0) b.i32(endEffects);  // schema 6 only
  return b.f64(cutoff).f64(o1).f64(o2).f64(o3).i32(multi).i32(unit).f64(value).i32(ok);
}

// One entry of schemas 1 to 4: ten 8-bit name bytes, no end-effects flag.
B& OldEntry(B& b, LONG id, const char* name, LONG family, double cutoff, double o1, double o2) {
  b.i32(id);
  // The name field has a fixed width: "PTp" takes 3 bytes and 7 zeros. A name longer than ten
  // characters would wrap the unsigned subtraction.
  size_t n = std::strlen(name);
  b.ascii(name).zeros(10 - n);
  return b.i32(family).i32(7).i32(2).f64(cutoff).f64(o1).f64(o2).f64(0).i32(1).i32(4).f64(0).i32(0);
}

TEST(ParamListArchive, StoresThePinnedBytes) {
  CParamList list;
  list.Set2D(TRUE);
  list.SetSize(1);
  TParamEntry e = ProfileParameterCatalogue()[10];
  e.reserved1 = 3;
  e.value = 1.25;
  e.ok = 1;
  list.SetEntry(0, e);
  B expected;
  // The entry count comes before the 2D flag.
  expected.newClass("CParamList", 6).i32(1).i32(1);
  Entry(expected, 10, u"Ra", 1, 3, 2, 0, 0.8, 0, 0, 0, 1, 1, 1.25, 1);
  expected.zeros(64);
  EXPECT_EQ(expected.v, objects_test::StoreObject(&list));

  std::unique_ptr<CParamList> back(objects_test::LoadObject<CParamList>(expected.v));
  ASSERT_TRUE(back);
  ASSERT_EQ(1, back->GetCount());
  EXPECT_TRUE(back->Is2D());
  // The comparison stops before reserved2, so that field and whatever follows it may differ after
  // loading.
  EXPECT_EQ(0, std::memcmp(list.GetEntry(0), back->GetEntry(0), offsetof(TParamEntry, reserved2)));
}

TEST(ParamListArchive, ReadsOlderSchemasWithRemapAndMillimetres) {
  struct Case {
    unsigned schema;
    int version;
    LONG expectedId;
    double expectedOption2;
    double expectedCutoff;
    LONG expectedReserved;
  } cases[] = {
      {1, 1, 119, 0.002, 0.5, 1},   // version 1 documents read no schema: schema 1
      {3, 42, 119, 0.002, 0.5, 7},  // micrometres up to schema 3
      {4, 42, 119, 2.0, 500, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    B b;
    // A version 1 document carries no class header, so its bytes start at the count and have to be
    // read by calling Serialize on an existing list.
    if (c.version >= 2) b.newClass("CParamList", c.schema);
    b.i32(2).i32(1);
    OldEntry(b, 8, "PTp", 0, 500, 0, 2);     // remapped to PTp, option2 in micrometres
    OldEntry(b, 35, "SR", 4, 500, 2500, 0);  // ISO 12085 limits: cut-off and option1
    // The 64 trailing bytes belong to the format only from schema 3 on.
    if (c.schema >= 3) b.zeros(64);
    Bytes bytes = b.v;
    std::unique_ptr<CParamList> list;
    if (c.version >= 2) {
      list.reset(objects_test::LoadObject<CParamList>(bytes, c.version));
    } else {
      list = std::make_unique<CParamList>();
      objects_test::Load(bytes, [&](CArchive& ar) { list->Serialize(ar); }, c.version);
    }
    ASSERT_TRUE(list);
    ASSERT_EQ(2, list->GetCount());
    // Identifier 8 comes back as 119 in all three cases. With micrometres, option2 goes from 2 to
    // 0.002, while schema 4 keeps 2. The stored reserved value 7 survives except in schema 1,
    // which yields 1.
    EXPECT_EQ(c.expectedId, list->GetEntry(0)->id);
    EXPECT_EQ(CString(u"PTp"), CString(list->GetEntry(0)->name));
    EXPECT_DOUBLE_EQ(c.expectedOption2, list->GetEntry(0)->option2);
    EXPECT_EQ(c.expectedReserved, list->GetEntry(0)->reserved1);
    EXPECT_EQ(0, list->GetEntry(0)->manageEndEffects);
    EXPECT_DOUBLE_EQ(c.expectedCutoff, list->GetEntry(1)->cutoff);
    // The stored limits are 500 and 2500, so the factor of 5 holds whether both are divided by
    // 1000 (0.5 and 2.5) or kept.
    EXPECT_DOUBLE_EQ(c.expectedCutoff * 5, list->GetEntry(1)->option1);
  }
}

TEST(ParamListArchive, NamesOfOldSchemasAreWindowsCodePageAndNewOnesCutToNine) {
  B old;
  old.newClass("CParamList", 4).i32(1).i32(1);
  // The ten bytes fill the field with no terminator, and the loaded name keeps nine, dropping the
  // final f. Byte 0x80 is the euro sign in the Windows code page but a control character in
  // Latin-1, so it tells the two conversions apart.
  old.i32(0).u8(0xB5).u8('m').u8(0x80).u8('r').u8('a').u8('b').u8('c').u8('d').u8('e').u8('f');
  old.i32(0).i32(0).i32(0).f64(0).f64(0).f64(0).f64(0).i32(0).i32(0).f64(0).i32(0).zeros(64);
  std::unique_ptr<CParamList> list(objects_test::LoadObject<CParamList>(old.v));
  ASSERT_TRUE(list);
  EXPECT_EQ(CString(u"\u00B5m\u20ACrabcde"), CString(list->GetEntry(0)->name));

  B wide;
  wide.newClass("CParamList", 5).i32(1).i32(0);
  // The archive holds all twelve characters, so the cut to nine happens on loading.
  Entry(wide, 12, u"SPcLongName1", 2, 0, 0, -1, 0, 1, 10, 0, 1, 6, 0, 0).zeros(64);
  list.reset(objects_test::LoadObject<CParamList>(wide.v));
  ASSERT_TRUE(list);
  EXPECT_EQ(CString(u"SPcLongNa"), CString(list->GetEntry(0)->name));
  EXPECT_DOUBLE_EQ(1.0, list->GetEntry(0)->option1);  // schema 5 keeps millimetres
}

TEST(ParamListArchive, HostileCountFailsCleanly) {
  // Only one entry follows, so each count disagrees with the data: one is negative, one far too
  // large, and one is the largest LONG, which overflows 32 bits once multiplied by an entry size.
  for (LONG count : {-1, 1000000, 0x7FFFFFFF}) {
    B b;
    b.newClass("CParamList", 6).i32(count).i32(1);
    Entry(b, 10, u"Ra", 1, 0, 2, 1, 0.8, 0, 0, 0, 1, 1, 0, 0).zeros(64);
    EXPECT_NE(-1, objects_test::LoadCause(b.v)) << count;
  }
  B truncated;
  // The data ends right after the first entry's identifier.
  truncated.newClass("CParamList", 6).i32(1).i32(1).i32(10);
  EXPECT_NE(-1, objects_test::LoadCause(truncated.v));
}

class ParamListProfile : public RegistryTest {};

TEST_F(ParamListProfile, DefaultListsWithoutStoredList) {
  CParamList profile, areal;
  profile.Set2D(TRUE);
  profile.LoadFromProfile();
  ASSERT_EQ(1, profile.GetCount());
  EXPECT_EQ(CString(u"Ra"), CString(profile.GetEntry(0)->name));
  EXPECT_EQ(2, profile.GetEntry(0)->filterType);
  EXPECT_DOUBLE_EQ(0.8, profile.GetEntry(0)->cutoff);
  // Set2D was not called on this list, so it loads the areal defaults.
  areal.LoadFromProfile();
  ASSERT_EQ(8, areal.GetCount());
  EXPECT_EQ(CString(u"Sz"), CString(areal.GetEntry(7)->name));
}

TEST_F(ParamListProfile, RoundTripKeepsEveryFieldAndAnEmptyList) {
  CParamList list;
  list.Set2D(TRUE);
  list.SetSize(2);
  TParamEntry a = ProfileParameterCatalogue()[47];
  a.manageEndEffects = 1;
  // Nine decimals here and 1e-7 below would be lost if doubles were stored as text with six
  // decimals.
  a.cutoff = 0.123456789;
  a.value = -3.5;
  a.ok = 1;
  TParamEntry b = ProfileParameterCatalogue()[163];
  b.option3 = 1e-7;
  b.ok = 0;
  list.SetEntry(0, a);
  list.SetEntry(1, b);
  list.SaveToProfile();
  // entries live in sub-sections named by the plain index
  EXPECT_EQ(163, static_cast<int>(ShellGetProfileInt(u"Parameters\\2D\\1", u"id", -1)));

  CParamList back;
  back.Set2D(TRUE);
  back.LoadFromProfile();
  ASSERT_EQ(2, back.GetCount());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TParamEntry& want = i == 0 ? a : b;
    TParamEntry got = *back.GetEntry(i);
    // The registry does not keep reserved1, which loads as 0. Both reserved fields are copied from
    // the original so that the comparison covers the rest of the structure.
    EXPECT_EQ(0, got.reserved1);
    got.reserved1 = want.reserved1;
    got.reserved2 = want.reserved2;
    EXPECT_EQ(0, std::memcmp(&want, &got, sizeof(TParamEntry)));
  }

  // A stored count of zero differs from no stored list: it gives an empty list, not the default
  // Ra, and replaces the two entries already in back.
  CParamList empty;
  empty.Set2D(TRUE);
  empty.SaveToProfile();
  back.LoadFromProfile();
  EXPECT_EQ(0, back.GetCount());
}

TEST_F(ParamListProfile, StoredNameIsCutAndOkIsOnlyOne) {
  ShellWriteProfileInt(u"Parameters\\3D\\", u"nbParam", 1);
  ShellWriteProfileInt(u"Parameters\\3D\\", u"bNewMethod", 1);
  ShellWriteProfileString(u"Parameters\\3D\\0", u"name", u"ABCDEFGHIJKL");
  // Only 1 counts as ok, so 2 is read as 0.
  ShellWriteProfileInt(u"Parameters\\3D\\0", u"ok", 2);
  CParamList list;
  list.LoadFromProfile();
  ASSERT_EQ(1, list.GetCount());
  EXPECT_EQ(CString(u"ABCDEFGHI"), CString(list.GetEntry(0)->name));
  EXPECT_EQ(0, list.GetEntry(0)->ok);
}

TEST_F(ParamListProfile, DamagedCountGivesTheDefaultList) {
  for (int bad : {-5, 2000000000}) {
    ShellWriteProfileInt(u"Parameters\\3D\\", u"nbParam", bad);
    CParamList list;
    list.LoadFromProfile();
    EXPECT_EQ(8, list.GetCount()) << bad;  // the areal default list
  }
}

TEST(ParamList, CopyFindAndFamilies) {
  CParamList list;
  list.Set2D(TRUE);
  list.SetSize(2);
  list.SetEntry(0, ProfileParameterCatalogue()[0]);
  list.SetEntry(1, ProfileParameterCatalogue()[22]);
  CParamList copy;
  copy.Copy(list);
  EXPECT_TRUE(copy.Is2D());
  ASSERT_EQ(2, copy.GetCount());
  // Equal pointers show that the search returns the list's own entry, not a copy. The next check
  // shows that a mere prefix of a name does not match.
  EXPECT_EQ(copy.GetEntry(1), copy.FindByName(u"Wp"));
  EXPECT_EQ(nullptr, copy.FindByName(u"W"));
  EXPECT_FALSE(copy.HasRoughnessParameter());
  EXPECT_TRUE(copy.HasWavinessParameter());
  copy.ResetResults();
  EXPECT_EQ(-8888.0, copy.GetEntry(0)->value);
  copy.RemoveAll();
  EXPECT_EQ(0, copy.GetCount());
}

}  // namespace
