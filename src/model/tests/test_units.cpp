// Unit factors, unit families, the archived unit and the surface-file unit codes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "File.h"
#include "ShellState.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// The micro sign and the Greek letter mu look alike but are different characters. Only the micro
// sign belongs to the unit tables; the Greek one must be treated as unknown text.
const WCHAR* const kMicroM = u"\u00B5m";
const WCHAR* const kGreekMuM = u"\u03BCm";

}  // namespace

// ---- factors -------------------------------------------------------------------------------------

TEST(UnitToMillimetreFactor, KnownAndUnknownTexts) {
  struct Case {
    const WCHAR* unit;
    double factor;
  };
  // Despite the name the factor leads to the reference unit of each family: mm for lengths,
  // seconds for times, mA for currents. Unknown text gives 1, the same as a reference unit, so 1
  // does not prove that a unit was recognised. Case matters: MHz is 1e6 and mHz 0.001, while KM is
  // unknown. Neither "min" nor "kin" is read as a prefixed inch.
  const Case cases[] = {
      {kMicroM, 0.001},       {kGreekMuM, 1},         {u"um", 0.001},   {u"\u00C5", 1e-7},
      {u"A", 1e-7},           {u"cm", 10},            {u"in", 25.4},    {u"mil", 0.0254},
      {u"\u00B5in", 2.54e-5}, {u"uin", 2.54e-5},      {u"pin", 2.54e-11}, {u"km", 1e6},
      {u"KM", 1},             {u"mn", 60},            {u"H", 3600},     {u"fs", 1e-15},
      {u"MHz", 1e6},          {u"mHz", 0.001},        {u"mA", 1},       {u"nA", 1e-6},
      {u"mN", 0.001},         {u"rad", 1},            {u"\u00B0", 1},   {u"\u00B5l", 1e-6},
      {u"dl", 0.1},           {u"", 1},               {u"kin", 1},      {u"min", 1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(UnitToMillimetreFactor(c.unit), c.factor) << CString(c.unit).ToUtf8();
}

// The factor towards millimetres and the one back from them must be exact inverses for every
// length unit: a lost factor (0.999, or 1 for a micro-inch) shows up as a product far from 1.
TEST(UnitToMillimetreFactor, InverseOfFactorFromMmForEveryLengthUnit) {
  const WCHAR* const units[] = {u"km", u"m", u"cm", u"mm", kMicroM, u"um", u"nm", u"\u00C5", u"A",
                                u"pm", u"fm", u"in", u"mil", u"\u00B5in", u"uin", u"nin", u"pin"};
  for (const WCHAR* u : units) {
    ASSERT_TRUE(IsLengthUnit(u)) << CString(u).ToUtf8();
    EXPECT_NEAR(UnitToMillimetreFactor(u) * UnitFactorFromMm(u), 1.0, 1e-12) << CString(u).ToUtf8();
    // Areas need the length factor twice: for cm, 10 * 10 * 0.01 = 1.
    EXPECT_NEAR(UnitToMillimetreFactor(u) * UnitToMillimetreFactor(u) * AreaUnitFactorFromMm2(u), 1.0, 1e-12);
  }
  // exact powers of ten for the plain-letter micro and Ångström
  EXPECT_EQ(UnitFactorFromMm(u"um"), 1000.0);
  EXPECT_EQ(UnitFactorFromMm(u"A"), 1e7);
}

// ---- families ------------------------------------------------------------------------------------

TEST(GetUnitFamilyId, SortsTextsIntoFamilies) {
  struct Case {
    const WCHAR* unit;
    int family;
  };
  // Family 0 is for empty text and 1 for unknown text. A prefix or exponent can change the answer:
  // "A" is a length but "mA" a current, "dm" is unknown but "dm2" an area, and "H" is a time while
  // "h" is unknown. The degree sign alone is an angle, and with C or F a temperature.
  const Case cases[] = {
      {u"", 0},          {u"xyz", 1},        {u"dm", 1},        {u"dm2", 3},     {u"min", 1},
      {u"kin", 1},       {u"A", 2},          {u"\u00C5", 2},    {u"uin", 2},     {u"mil", 2},
      {u"mA", 10},       {u"fA", 10},        {u"um2", 3},       {u"um3", 4},     {u"ul", 4},
      {u"\u00B5g", 5},   {u"pN", 6},         {u"kPa", 7},       {u"aC", 8},      {u"kV", 9},
      {u"MHz", 11},      {u"mHz", 11},       {u"mn", 12},       {u"H", 12},      {u"h", 1},
      {u"us", 12},       {u"MW", 13},        {u"pJ", 14},       {u"kK", 15},     {u"\u00B0" "C", 15},
      {u"\u00B0" "F", 15}, {u"\u00B0", 16},  {u"deg", 16},      {u"rd", 16},     {u"urad", 16},
      {u"grad", 1},      {u"M", 1},          {u"MM", 1},        {kGreekMuM, 1},  {u"\u00B0K", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetUnitFamilyId(c.unit), c.family) << CString(c.unit).ToUtf8();
}

// ---- CUnit ---------------------------------------------------------------------------------------

TEST(CUnitArchive, WritesTheDocumentLayoutByteForByte) {
  const CUnit unit(UNIT_FAMILY_LENGTH, kMicroM);
  const Bytes bytes = Store([&](CArchive& ar) { ar << &unit; });
  // The class tag 0xFFFF announces a class not yet seen in the archive; schema 1, the name length
  // 5 and the name follow. Then come the unit's own data: the family as 32 bits, the text, and 64
  // reserved zero bytes. Stored documents depend on this order and on these sizes.
  const Bytes expected = B()
                             .u16(0xFFFF)
                             .u16(1)
                             .u16(5)
                             .ascii("CUnit")
                             .u32(2)
                             .wide(u"\u00B5m")
                             .zeros(64)
                             .v;
  EXPECT_EQ(bytes, expected);
}

TEST(CUnitArchive, ReadsBackAndIgnoresTheStoredSchema) {
  // schema 7 is not ours, but the class reads every schema the same way
  const Bytes bytes = B().u16(0xFFFF).u16(7).u16(5).ascii("CUnit").u32(16).wide(u"rad").zeros(64).v;
  Load(bytes, [](CArchive& ar) {
    CUnit* p = nullptr;
    // Reading creates the object, and the test owns it from then on, hence the delete.
    ar >> p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFamily(), 16);
    EXPECT_EQ(p->GetText(), CString(u"rad"));
    delete p;
  });

  // The text of an unknown family must survive as well, because it cannot be rebuilt from the
  // family number.
  const CUnit original(UNIT_FAMILY_UNKNOWN, u"counts");
  const Bytes stored = Store([&](CArchive& ar) { ar << &original; });
  Load(stored, [](CArchive& ar) {
    CUnit* p = nullptr;
    ar >> p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFamily(), UNIT_FAMILY_UNKNOWN);
    EXPECT_EQ(p->GetText(), CString(u"counts"));
    delete p;
  });
}

TEST(CUnitArchive, TruncatedReserveIsAnArchiveError) {
  // One byte of the 64 reserved ones is missing. The reader has to consume the whole reserve,
  // otherwise whatever follows in a document would be read from the wrong place.
  const Bytes bytes = B().u16(0xFFFF).u16(1).u16(5).ascii("CUnit").u32(2).wide(u"mm").zeros(63).v;
  // -1 stays if nothing is thrown, so a silent success fails the test too.
  int nCause = -1;
  try {
    Load(bytes, [](CArchive& ar) {
      CUnit* p = nullptr;
      ar >> p;
      delete p;
    });
  } catch (CArchiveException& e) {
    nCause = e.m_cause;
  }
  EXPECT_EQ(nCause, CArchiveException::endOfFile);
}

// ---- TUnitCode -----------------------------------------------------------------------------------

TEST(TUnitCode, CodeOutsideRangeIsAUserException) {
  EXPECT_THROW(TUnitCode(-1, 1.0), CUserException);
  // The upper bound is exclusive: UNIT_CODE_COUNT itself is already refused.
  EXPECT_THROW(TUnitCode(UNIT_CODE_COUNT, 1.0), CUserException);
  EXPECT_EQ(TUnitCode(14, 1.0).GetCode(), 14);
  EXPECT_EQ(TUnitCode(0, 2.5).GetFactor(), 2.5);
}

TEST(TUnitCode, FromTextTrimsAndPrefersTheExactCase) {
  struct Case {
    const WCHAR* text;
    int code;
    double factor;
  };
  // These codes are not the family numbers used above: newtons are code 5 but family 6, hertz code
  // 13 but family 11. Inches and millimetres have separate codes, 1 and 2, each with factors in
  // its own unit. An exact match is preferred, so "mn" is a minute and "mN" a millinewton; "mhz"
  // matches neither spelling exactly and becomes mHz. Unknown or blank text gives code 0 with
  // factor 1.
  const Case cases[] = {
      {u" MM ", 2, 1},       {u"A", 2, 1e-7},      {u"\u00C5", 2, 1e-7}, {u"mn", 12, 60},
      {u"mN", 5, 0.001},     {u"MHz", 13, 1e6},    {u"mHz", 13, 0.001},  {u"mhz", 13, 0.001},
      {u"\tIN\n", 1, 1},     {u"uin", 1, 1e-6},    {u"\u00B0K", 8, 1},   {u"%", 11, 1},
      {u"digit", 14, 1},     {u"", 0, 1},          {u"   ", 0, 1},       {u"furlong", 0, 1},
      {u"unknown", 0, 1},
  };
  for (const Case& c : cases) {
    const TUnitCode code = TUnitCode::FromText(c.text);
    EXPECT_EQ(code.GetCode(), c.code) << CString(c.text).ToUtf8();
    EXPECT_DOUBLE_EQ(code.GetFactor(), c.factor) << CString(c.text).ToUtf8();
  }
}

// Every text of the table finds its own entry (no other entry shadows it, whatever the case), its
// single-byte form is its wide form, and length factors agree with the millimetre table.
TEST(TUnitCode, TableEntriesAreConsistent) {
  int n = 0;
  const TUnitCodeName* table = GetUnitCodeNames(&n);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    const TUnitCodeName& e = table[i];
    const std::string name = CString(e.pszWide).ToUtf8();
    EXPECT_EQ(CString(e.pszAnsi), CString(e.pszWide)) << name;
    ASSERT_GE(e.nCode, 0);
    ASSERT_LT(e.nCode, UNIT_CODE_COUNT);
    const TUnitCode code = TUnitCode::FromText(e.pszWide);
    EXPECT_EQ(code.GetCode(), e.nCode) << name;
    EXPECT_EQ(code.GetFactor(), e.dFactor) << name;
    if (e.nCode == 2) {
      EXPECT_NEAR(e.dFactor / UnitToMillimetreFactor(e.pszWide), 1.0, 1e-12) << name;
    }
    // Code 1 counts in inches, so 25.4 brings it to millimetres: for a micro-inch, 1e-6 * 25.4 =
    // 2.54e-5.
    if (e.nCode == 1) {
      EXPECT_NEAR(e.dFactor * 25.4 / UnitToMillimetreFactor(e.pszWide), 1.0, 1e-12) << name;
    }
    // Comparing with the earlier entries alone covers each pair once.
    for (int j = 0; j < i; ++j) EXPECT_NE(CString(table[j].pszWide), CString(e.pszWide)) << name;
  }
}

// ---- document services ---------------------------------------------------------------------------

TEST(DocumentServices, ArchiveWithoutDocumentIsCurrentAndUncompressed) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  // With neither a document nor a scope the archive answers as the current version, 42, without
  // compression.
  EXPECT_EQ(GetArchiveDocumentVersion(ar), 42);
  EXPECT_EQ(GetArchiveCompressionLevel(ar), 0);
  EXPECT_EQ(GetArchiveDocumentServices(ar), nullptr);
}

TEST(DocumentServices, DocumentAndScopesAnswerForTheArchive) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  CArchive other(&file, CArchive::store, 4096);

  int nDocumentTag = 0;  // any address stands for a document
  const CDocument* pDoc = reinterpret_cast<const CDocument*>(&nDocumentTag);
  CFixedDocumentServices docServices(16, 9);
  RegisterDocumentServices(pDoc, &docServices);
  // The services are registered under the document pointer, and the archive finds them through
  // this member. The other archive never gets the pointer and keeps the default answers.
  ar.m_pDocument = const_cast<CDocument*>(pDoc);
  EXPECT_EQ(GetArchiveDocumentVersion(ar), 16);
  EXPECT_EQ(GetArchiveCompressionLevel(ar), 9);
  EXPECT_EQ(GetArchiveDocumentVersion(other), 42);
  // the shell's query (preference records) sees the same document, and no document as -1
  EXPECT_EQ(GetArchiveFormatVersion(ar), 16);
  // The two queries differ when there is no document: this one says -1, GetArchiveDocumentVersion
  // says 42.
  EXPECT_EQ(GetArchiveFormatVersion(other), -1);

  {
    // Declared before the scopes that refer to them, so they are destroyed after those scopes have
    // ended.
    CFixedDocumentServices outer(3, 0), inner(12, 1);
    // A scope takes precedence over the registered document, and the innermost scope wins. Leaving
    // one brings back the answer from before it: 16, 3, 12, 3, 16.
    CArchiveServicesScope s1(ar, outer);
    EXPECT_EQ(GetArchiveDocumentVersion(ar), 3);
    {
      CArchiveServicesScope s2(ar, inner);
      EXPECT_EQ(GetArchiveDocumentVersion(ar), 12);
      EXPECT_EQ(GetArchiveCompressionLevel(ar), 1);
    }
    EXPECT_EQ(GetArchiveDocumentVersion(ar), 3);
  }
  EXPECT_EQ(GetArchiveDocumentVersion(ar), 16);

  // docServices is a local object, so its registration has to end before it does. The archive
  // still carries the pointer here, yet falls back to the defaults.
  UnregisterDocumentServices(pDoc);
  EXPECT_EQ(GetArchiveDocumentVersion(ar), 42);
  // The pointer leads to an int, not to a document, so it is taken out before the archive is
  // closed.
  ar.m_pDocument = nullptr;
  other.Abort();
  ar.Abort();
}
