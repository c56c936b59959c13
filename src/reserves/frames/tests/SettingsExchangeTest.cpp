// The settings exchange: one list of settings written, then read back with its defaults and checks.
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SettingsExchange.h"
#include "StudyValueTable.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

namespace {

// Sends one list of settings through CSettingsExchange in both directions and checks what ends up
// in the registry and in the members. Exchange names each setting once with its default and check,
// and the mode given to the exchange object decides whether that list writes or reads, so SaveAll
// and LoadAll cannot drift apart. All tests work on the single key kKey. The table test saves good
// settings, spoils one entry directly through the profile or registry calls, then loads over
// members that hold other values. The last test does the same for the visibility flags of a value
// table.
const CString kKey(u"Studies\\Exchange\\Memo");

// One setting of each kind, as a frame states them.
struct TSettings {
  int n = 0;
  int kept = 0;
  BOOL b = FALSE;
  BOOL f = FALSE;
  int c = 0;
  SHORT sh = 0;
  double d = 0;
  double p = 0;
  CString s;
};

BOOL Exchange(CSettingsExchange& x, TSettings& v) {
  // The probe comes before the settings, so a load without n leaves v untouched. While saving it
  // must pass even with nothing stored: the first test saves right after a load that found
  // nothing.
  if (!x.Has(u"n")) return FALSE;
  x.Int(u"n", v.n, 5, CSettingsExchange::InRange(1, 9));
  // With kKeepMember a stored number outside 1 to 9 leaves the member alone, while a missing entry
  // or one of the wrong kind still gives 5.
  x.Int(u"kept", v.kept, 5, CSettingsExchange::InRange(1, 9), CSettingsExchange::kKeepMember);
  x.Bool(u"b", v.b, 1);
  x.Flag(u"f", v.f, 1);
  // An index of 41 is past the limit of 40 and reads as 3; so do -2 and kNoColourEntry.
  x.Colour(u"c", v.c, 3, 40, TRUE);
  x.Int(u"sh", v.sh, 10, CSettingsExchange::InRange(1, 72));
  x.Double(u"d", v.d, 0.5, CSettingsExchange::FiniteIn(0, 1));
  x.Positive(u"p", v.p, 2.0);
  x.String(u"s", v.s, u"none");
  return TRUE;
}

// Exchange needs a reference it may write to, so the settings come in by value and const ones can
// be saved too.
void SaveAll(TSettings v) {
  CSettingsExchange x(CSettingsExchange::kSave, kKey);
  EXPECT_TRUE(Exchange(x, v));
}

BOOL LoadAll(TSettings& v) {
  CSettingsExchange x(CSettingsExchange::kLoad, kKey);
  return Exchange(x, v);
}

// Doubles are compared exactly, so the stored encoding must bring back the very same value, not a
// near one.
void ExpectSame(const TSettings& a, const TSettings& b) {
  EXPECT_EQ(a.n, b.n);
  EXPECT_EQ(a.kept, b.kept);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.f, b.f);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.sh, b.sh);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.p, b.p);
  EXPECT_EQ(a.s, b.s);
}

}  // namespace

using SettingsExchange = FramesTest;

TEST_F(SettingsExchange, WhatIsWrittenReadsBackAndNothingStoredReadsAsMissing) {
  TSettings none{7, 7, FALSE, FALSE, 9, 9, 0.1, 9.0, u"kept"};
  EXPECT_FALSE(LoadAll(none));
  const TSettings written{7, 8, TRUE, FALSE, 12, 36, 0.25, 3.5, u"text"};
  SaveAll(written);
  // the stores the frames have always used: integers and strings in the profile, doubles encoded
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(kKey, u"c", -1)), 12);
  EXPECT_EQ(ShellGetProfileString(kKey, u"s", u""), CString(u"text"));
  EXPECT_EQ(CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, kKey, u"d", u""), EncodeRegistryDouble(0.25));
  // Each member starts at something other than the written value, so a setting that the load skips
  // shows up in the comparison.
  TSettings read{1, 1, FALSE, TRUE, 0, 1, 0.9, 1.0, u"other"};
  ASSERT_TRUE(LoadAll(read));
  ExpectSame(read, written);
}

// Each row stores one bad or missing entry over good settings; the entry reads as the default (or,
// where its check says so, leaves the member as it was) and the others read as written.
TEST_F(SettingsExchange, MissingRefusedOrWrongKindEntriesGiveTheDefault) {
  // For kept the three possible sources differ: 8 is stored, 4 was in the member and 5 is the
  // default, so the result tells which one was used.
  const TSettings good{7, 8, TRUE, FALSE, 12, 36, 0.25, 3.5, u"text"};
  const TSettings before{2, 4, FALSE, TRUE, 1, 1, 0.9, 1.0, u"before"};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The helpers return closures that run later, in the row loop, so they capture the name and
  // value by copy; references to these parameters would dangle by then.
  auto intEntry = [](const WCHAR* name, int n) { return [=] { ShellWriteProfileInt(kKey, name, n); }; };
  auto doubleEntry = [](const WCHAR* name, double d) {
    return [=] { CRegistryHelpers::WriteUserRegistryDouble(kKey, name, d); };
  };
  auto textEntry = [](const WCHAR* name, const WCHAR* text) {
    return [=] { ShellWriteProfileString(kKey, name, text); };
  };
  auto missing = [](const WCHAR* name) {
    return [=] {
      HKEY k = nullptr;
      // A failed assertion returns from this closure only; the row goes on to its load.
      ASSERT_TRUE(CRegistryHelpers::OpenRegistrySection(kKey, HKEY_CURRENT_USER, KEY_ALL_ACCESS, &k));
      RegDeleteValue(k, name);
      RegCloseKey(k);
    };
  };
  struct TRow {
    const char* what;
    std::function<void()> store;
    std::function<void(TSettings&)> expect;  // turns the good settings into what reads back
  };
  // The kind of an entry counts as well as its range: the text 7 would be within 1 to 9 as a
  // number, yet kept reads as 5.
  const TRow rows[] = {
      {"int out of range", intEntry(u"n", 10), [](TSettings& v) { v.n = 5; }},
      {"int missing", missing(u"n"), [](TSettings&) {}},  // the probe entry: nothing read
      {"int as text", textEntry(u"kept", u"7"), [](TSettings& v) { v.kept = 5; }},
      {"kept int out of range", intEntry(u"kept", 0), [&](TSettings& v) { v.kept = before.kept; }},
      {"kept int missing", missing(u"kept"), [](TSettings& v) { v.kept = 5; }},
      {"bool any non-zero", intEntry(u"b", 2), [](TSettings& v) { v.b = TRUE; }},
      {"bool zero", intEntry(u"b", 0), [](TSettings& v) { v.b = FALSE; }},
      {"flag not 0 or 1", intEntry(u"f", 2), [](TSettings& v) { v.f = 1; }},
      {"flag missing", missing(u"f"), [](TSettings& v) { v.f = 1; }},
      {"colour past the table", intEntry(u"c", 41), [](TSettings& v) { v.c = 3; }},
      {"colour negative", intEntry(u"c", -2), [](TSettings& v) { v.c = 3; }},
      {"white where white is none", intEntry(u"c", kNoColourEntry), [](TSettings& v) { v.c = 3; }},
      {"short out of range", intEntry(u"sh", 73), [](TSettings& v) { v.sh = 10; }},
      {"double out of range", doubleEntry(u"d", 1.5), [](TSettings& v) { v.d = 0.5; }},
      {"double not a number", doubleEntry(u"d", nan), [](TSettings& v) { v.d = 0.5; }},
      {"double as an integer", intEntry(u"d", 1), [](TSettings& v) { v.d = 0.5; }},
      {"double missing", missing(u"d"), [](TSettings& v) { v.d = 0.5; }},
      {"positive zero", doubleEntry(u"p", 0.0), [](TSettings& v) { v.p = 2.0; }},
      {"positive negative", doubleEntry(u"p", -1.0), [](TSettings& v) { v.p = 2.0; }},
      {"positive infinite", doubleEntry(u"p", std::numeric_limits<double>::infinity()),
       [](TSettings& v) { v.p = 2.0; }},
      {"string missing", missing(u"s"), [](TSettings& v) { v.s = u"none"; }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Writing the whole list again undoes the damage of the row before, deleted entries included.
    SaveAll(good);
    row.store();
    TSettings read = before;
    TSettings expected = good;
    row.expect(expected);
    // Compares the text and not the pointer. The row's label decides the expected outcome here, so
    // renaming that row means changing this line too.
    const bool probeGone = std::string_view(row.what) == "int missing";
    EXPECT_EQ(LoadAll(read), !probeGone);
    ExpectSame(read, probeGone ? before : expected);
  }
}

// Saving writes each value's visibility; reading sets only the values that have a descriptor.
TEST_F(SettingsExchange, VisibilityOfTheValuesTable) {
  static const WCHAR* const kKeys[3] = {u"First", u"Second", u"Third"};
  // Two names for three keys, so index 2 has a key but no descriptor.
  const UINT names[2] = {IDS_FONT_FACE_SANS, IDS_FONT_FACE_SANS};
  auto keyOf = [](int i) { return kKeys[i]; };
  TDisplayedValueDescriptorArray saved;
  SetValueDescriptors(saved, names);
  saved[0]->m_bVisible = FALSE;
  CSettingsExchange out(CSettingsExchange::kSave, kKey);
  // The default of 1 plays no part in saving: Third has no descriptor and is still written as 0.
  out.Visibility(saved, 3, keyOf, [](int) { return 1; });
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(kKey, u"First", -1)), 0);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(kKey, u"Second", -1)), 1);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(kKey, u"Third", -1)), 0);  // no descriptor: hidden

  ShellWriteProfileInt(kKey, u"Second", 2);
  for (const BOOL strict : {FALSE, TRUE}) {
    SCOPED_TRACE(strict ? "0 or 1" : "any non-zero");
    TDisplayedValueDescriptorArray read;
    SetValueDescriptors(read, names);
    CSettingsExchange in(CSettingsExchange::kLoad, kKey);
    // The default is 0 here, so the stored 2 gives FALSE when strict refuses it and TRUE when any
    // non-zero value counts.
    in.Visibility(read, 3, keyOf, [](int) { return 0; }, strict);
    EXPECT_FALSE(read[0]->m_bVisible);
    EXPECT_EQ(read[1]->m_bVisible, strict ? FALSE : TRUE);  // 2: the default when strict
    DeleteObArrayElements(read);
  }
  DeleteObArrayElements(saved);
}

}  // namespace frames_test
