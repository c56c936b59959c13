/*
 * Checks how displayed-value descriptors, their styles and draw-parameter records are read from
 * archives, and how descriptor arrays, duration texts, profile settings and normalisation modes
 * behave. Archive tests build records byte by byte with B, load them, and often end with a
 * sentinel word that reads correctly only if the loader consumed exactly its own record. Malformed
 * records must fail with a specific archive cause. The remaining tests call the functions directly
 * with small tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Archive.h"
#include "CurveDescriptor.h"
#include "DisplayedValues.h"
#include "KXMatrix16.h"
#include "NormalisationModes.h"
#include "ProfileAccess.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

namespace displayed_values_test {

using objects_test::B;
using objects_test::Bytes;
using objects_test::Load;
using objects_test::LoadCause;
using objects_test::LoadObject;
using objects_test::Store;
using objects_test::StoreObject;

// A style record as its class writes it: face, seven integers, 64 reserved bytes.
B& Style(B& b, const char16_t* face, LONG size) {
  // The integers are positional: the first is read back as the font size and the sixth, 2 here, as
  // the horizontal alignment, so reordering them breaks the checks on the loaded style.
  b.wide(face).i32(size).i32(3).i32(1).i32(0).i32(0).i32(2).i32(4).zeros(64);
  return b;
}

// A descriptor of the given schema, then a sentinel word the reader must reach exactly.
Bytes DescriptorBytes(unsigned schema, bool withOwnerIndex) {
  B b;
  b.newClass("CDisplayedValueDescriptor", schema).u32(0xABCD).i32(0).i32(1);
  b.newClass("CStyleDescriptor", 1);
  Style(b, u"Courier", 12);
  b.i32(4105).wide(u"Volume").wide(u"mm3");
  // Only schema 2 carries the owner index. Writing it into a schema 1 record would shift the
  // reserved block by four bytes and the sentinel would no longer match.
  if (withOwnerIndex) b.i32(7);
  b.zeros(64).u32(0x5E471E1);
  return b.v;
}

TEST(DisplayedValueArchive, SchemasOneAndTwoFromTheirLayouts) {
  for (bool two : {false, true}) {
    SCOPED_TRACE(two ? "schema 2" : "schema 1");
    std::unique_ptr<CDisplayedValueDescriptor> d;
    DWORD sentinel = 0;
    Load(DescriptorBytes(two ? 2 : 1, two), [&](CArchive& ar) {
      d.reset(static_cast<CDisplayedValueDescriptor*>(ar.ReadObject(RUNTIME_CLASS(CDisplayedValueDescriptor))));
      ar >> sentinel;
    });
    ASSERT_TRUE(d);
    EXPECT_EQ(sentinel, 0x5E471E1u);
    EXPECT_EQ(d->m_dwOwnerData, 0xABCDu);
    EXPECT_FALSE(d->m_bVisible);
    EXPECT_TRUE(d->m_bSecondaryFlag);
    EXPECT_EQ(d->m_Style.m_strFontName, CString(u"Courier"));
    EXPECT_EQ(d->m_Style.m_nFontSize, 12);
    EXPECT_EQ(d->m_Style.m_nHorzAlign, 2);
    EXPECT_EQ(d->m_nNameStringId, 4105);
    EXPECT_EQ(d->m_strName, CString(u"Volume"));
    EXPECT_EQ(d->m_strUnit, CString(u"mm3"));
    // Schema 1 has no stored index, so the loaded descriptor must report -1, not 0, which could be
    // a real index.
    EXPECT_EQ(d->m_nOwnerIndex, two ? 7 : -1);
  }
}

TEST(DisplayedValueArchive, StoreLoadStoreIsIdenticalAndCopiesKeepEveryField) {
  CStyleDescriptor style;
  style.Set(u"Times", 14, 9, TRUE, TRUE, FALSE, 3, 5);
  CDisplayedValueDescriptor d(style, 17, TRUE, FALSE, 4102, u"Horizontal Area", u"mm2");
  d.m_nOwnerIndex = 3;
  const CDisplayedValueDescriptor copy(d);
  // The copy is stored rather than d, so the copy constructor is tested along with the archive
  // code.
  const Bytes first = StoreObject(&copy);
  std::unique_ptr<CDisplayedValueDescriptor> back(LoadObject<CDisplayedValueDescriptor>(first));
  ASSERT_TRUE(back);
  EXPECT_EQ(StoreObject(back.get()), first);
  // Equal bytes alone would not reveal a field the copy had lost, since both stores would lack it;
  // comparing with the literals set above does.
  EXPECT_EQ(back->m_Style.m_nVertAlign, 5);
  EXPECT_EQ(back->m_nOwnerIndex, 3);
}

TEST(DisplayedValueArchive, BadInputIsAnArchiveError) {
  // the style slot holding another class
  B wrongStyle;
  // The curve record is complete and the rest of the descriptor follows, so the load fails on the
  // class found in the style slot and not on missing data.
  wrongStyle.newClass("CDisplayedValueDescriptor", 2).u32(0).i32(1).i32(0).newClass("CCurveDescriptor", 1);
  wrongStyle.f64(1).i32(1).i32(1).i32(0).i32(1).i32(5).zeros(64);
  wrongStyle.i32(0).wide(u"").wide(u"").i32(-1).zeros(64);
  EXPECT_EQ(LoadCause(wrongStyle.v), CArchiveException::badClass);
  // a null style
  B nullStyle;
  nullStyle.newClass("CDisplayedValueDescriptor", 2).u32(0).i32(1).i32(0).u16(0);
  EXPECT_EQ(LoadCause(nullStyle.v), CArchiveException::badClass);
  // cut short in the reserved block
  Bytes cut = DescriptorBytes(2, true);
  // Ten bytes remove the four-byte sentinel and the last six of the 64 reserved bytes, so all
  // named fields are still present.
  cut.resize(cut.size() - 10);
  EXPECT_EQ(LoadCause(cut), CArchiveException::endOfFile);
}

TEST(DisplayedValueArrays, ShowFirstValuesAndDelete) {
  struct Case {
    int n;
    bool visible[3];
  };
  const Case cases[] = {{0, {false, false, false}}, {2, {true, true, false}}, {3, {true, true, true}},
                        {9, {true, true, true}}};
  for (const Case& c : cases) {
    TDisplayedValueDescriptorArray arr;
    arr.Add(new CDisplayedValueDescriptor);
    arr.Add(nullptr);  // a null slot is skipped
    arr.Add(new CDisplayedValueDescriptor);
    arr.Add(new CDisplayedValueDescriptor);
    // With the null taken out again, indices 0 to 2 are the three descriptors. The middle one is
    // hidden first, so a count of 2 must turn it on, while a count of 0 must turn the others off.
    arr.RemoveAt(1);
    arr[1]->m_bVisible = FALSE;
    ShowFirstValues(arr, c.n);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(arr[i]->m_bVisible, c.visible[i]) << c.n << " " << i;
    // Deletion has to cope with a null slot between live descriptors, and must also empty the
    // array.
    arr.InsertAt(1, static_cast<CDisplayedValueDescriptor*>(nullptr));
    DeleteObArrayElements(arr);
    EXPECT_EQ(arr.GetSize(), 0);
  }
}

TEST(DisplayedValueText, Durations) {
  // Zero minutes are left out but seconds stay: 7200 gives "2 h 0 s", while 3725.25 splits into
  // 3600 + 120 + 5.25.
  const struct {
    double s;
    const char16_t* text;
  } cases[] = {{0, u"0 s"}, {12.5, u"12.5 s"}, {60, u"1 m 0 s"}, {3725.25, u"1 h 2 m 5.25 s"}, {7200, u"2 h 0 s"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.s), CString(c.text)) << c.s;
}

class DisplayedValueProfile : public RegistryTest {};

TEST_F(DisplayedValueProfile, VisibilityAndStyleUnderTheKey) {
  CDisplayedValueDescriptor d;
  d.LoadVisibility(u"TextRes\\Memo", u"Line 0");  // nothing stored: unchanged
  EXPECT_TRUE(d.m_bVisible);
  d.m_bVisible = FALSE;
  d.m_Style.m_nFontSize = 17;
  d.SaveVisibility(u"TextRes\\Memo", u"Line 0");
  // The default of 5 tells a stored 0 from a missing entry.
  EXPECT_EQ(ShellGetProfileInt(u"TextRes\\Memo", u"Line 0_Visible", 5), 0u);
  CDisplayedValueDescriptor e;
  e.LoadVisibility(u"TextRes\\Memo", u"Line 0");
  EXPECT_FALSE(e.m_bVisible);
  EXPECT_EQ(e.m_Style.m_nFontSize, 17);
}

TEST(DefineDrawParam, ReadAndDroppedWithTheSurplus) {
  // count 10: the two entries beyond 8 are read and dropped; a sentinel follows
  B b;
  b.newClass("CDefineDrawParam", 2).u32(1).u32(2).i32(10);
  // Ten entries of three words take 120 bytes; a reader that stopped after the eight it can keep
  // would take entry data for the sentinel.
  for (int i = 0; i < 10; ++i) b.u32(100 + i).u32(300 + i).u32(200 + i);
  b.zeros(64).u32(0xFEED);
  DWORD sentinel = 0;
  Load(b.v, [&](CArchive& ar) {
    ReadAndDiscardDefineDrawParam(ar);
    ar >> sentinel;
  });
  EXPECT_EQ(sentinel, 0xFEEDu);
  // the entries land in A, B, C from their stored order A, C, B
  std::unique_ptr<CDefineDrawParam> p;
  B one;
  // A schema 1 record ends with its entries, without the 64 reserved bytes that follow them in
  // schema 2.
  one.newClass("CDefineDrawParam", 1).u32(0).u32(0).i32(1).u32(5).u32(7).u32(6);
  Load(one.v, [&](CArchive& ar) { p.reset(static_cast<CDefineDrawParam*>(ar.ReadObject(nullptr))); });
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_A[0], 5u);
  EXPECT_EQ(p->m_B[0], 6u);
  EXPECT_EQ(p->m_C[0], 7u);
  // counts beyond the input or below zero
  B huge, negative;
  // Both records stop right after the count, so the differing causes show that -1 is refused for
  // its value, while the huge count fails for lack of entries.
  huge.newClass("CDefineDrawParam", 2).u32(0).u32(0).i32(0x7FFFFFFF);
  negative.newClass("CDefineDrawParam", 2).u32(0).u32(0).i32(-1);
  EXPECT_EQ(LoadCause(huge.v), CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(negative.v), CArchiveException::badIndex);
  // storing writes nothing
  CDefineDrawParam q;
  EXPECT_EQ(Store([&](CArchive& ar) { q.Serialize(ar); }).size(), 0u);
}

std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, double dx, double dy, const char16_t* ux, const char16_t* uy) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  m->SetStep(AXIS_X, dx);
  m->SetStep(AXIS_Y, dy);
  m->SetStepUnit(AXIS_X, ux);
  m->SetStepUnit(AXIS_Y, uy);
  return m;
}

TEST(NormalisationModes, RefusedModesByCountsLengthsAndUnits) {
  // ok0 follows the ratio of sample counts and ok1 the ratio of lengths, each up to 20. For 2001 x
  // 100 points with steps 0.05 and 1, the counts differ by 20.01 but both lengths are about 100,
  // so only ok0 falls. A selected mode 0 or 1 that is refused becomes -1.
  const struct {
    int nx, ny;
    double dx, dy;
    const char16_t *ux, *uy;
    int mode;
    bool ok0, ok1;
    int after;
  } cases[] = {
      {100, 100, 1, 1, u"µm", u"µm", 0, true, true, 0},
      {2000, 100, 0.05, 1, u"µm", u"µm", 0, true, true, 0},     // exactly 20 times: allowed
      {2001, 100, 0.05, 1, u"µm", u"µm", 0, false, true, -1},   // more than 20 times the samples
      {100, 2001, 1, 0.05, u"µm", u"µm", 1, false, true, 1},    // only mode 1 kept
      {100, 100, 21, 1, u"µm", u"µm", 1, true, false, -1},      // X length 21 times Y
      {100, 100, 1, 1, u"mm", u"µm", 1, true, false, -1},       // 1000 times, across unit names
      {100, 100, 1, 1, u"µm", u"s", 1, true, false, -1},        // a length and a time
      {100, 100, 1, 1, u"µm", u"s", 2, true, false, 2},         // other modes untouched
      {1000, 40, 1, 1, u"µm", u"µm", 0, false, false, -1},
  };
  for (const auto& c : cases) {
    auto m = Surface(c.nx, c.ny, c.dx, c.dy, c.ux, c.uy);
    BOOL ok0 = 7, ok1 = 7;
    int mode = c.mode;
    CheckNormalisationModes(m.get(), ok0, mode, ok1);
    EXPECT_EQ(bool(ok0), c.ok0) << c.nx << "x" << c.ny;
    EXPECT_EQ(bool(ok1), c.ok1) << c.nx << "x" << c.ny;
    EXPECT_EQ(mode, c.after) << c.nx << "x" << c.ny;
  }
  // Both flags start FALSE, so the call must set them itself when there is no surface; the mode
  // stays as it was.
  BOOL ok0 = FALSE, ok1 = FALSE;
  int mode = 0;
  CheckNormalisationModes(nullptr, ok0, mode, ok1);
  EXPECT_TRUE(ok0 && ok1);
  EXPECT_EQ(mode, 0);
}

}  // namespace displayed_values_test
