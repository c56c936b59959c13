// The operator base: result names, name rewriting, input kinds, the archive forms and bad records,
// rejected results and thumbnails.
#include "Archive.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "DiscMatrix.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "objects_fixture.h"
#include "operator_fixture.h"

using namespace op_test;
using objects_test::B;
using objects_test::Bytes;

namespace {

// Gathers the result names in list order, so that one comparison with a vector checks both their
// number and their order.
std::vector<CString> Names(const COperator& op) {
  std::vector<CString> v;
  for (INT_PTR i = 0; i < op.m_lstResults.GetSize(); ++i) v.push_back(op.m_lstResults[i]->GetName());
  return v;
}

}  // namespace

class OperatorBaseTest : public OperatorTest {};

// NameResults pairs stored names with results by index. With nothing stored, both results get the
// derived name "S > Tested" and the name list grows to 2 entries. An empty stored entry also means
// the derived name, while "Mine" is taken as it is. With 2 names for 3 results the pairing is
// unknown, so the results keep the names they had.
TEST_F(OperatorBaseTest, NameResultsUsesStoredNamesOnlyWhenTheCountsAgree) {
  struct Case {
    int nResults;
    std::vector<CString> stored;  // {} : none stored
    std::vector<CString> expected;
  };
  const CString a = u"S > Tested";
  const Case cases[] = {
      {2, {}, {a, a}},
      {2, {u"", u"Mine"}, {a, u"Mine"}},
      {3, {u"One", u"Two"}, {u"old0", u"old1", u"old2"}},  // counts differ: no name changes
  };
  const int id = AddSource(MakeSurface(4, 4, [](int x, int y) { return x + y; }));
  for (const Case& c : cases) {
    // The trace number tells the cases apart: 20, 22 and 32, the result count followed by the
    // stored name count.
    SCOPED_TRACE(c.nResults * 10 + static_cast<int>(c.stored.size()));
    CTestOperator op(static_cast<UINT>(id));
    op.m_nResults = c.nResults;
    ASSERT_TRUE(op.RunOperator());
    // Marker names set before the call, so that a result NameResults left alone can be told from
    // one it named.
    for (int i = 0; i < c.nResults; ++i) op.m_lstResults[i]->SetName(CString(u"old") + CString(std::to_string(i).c_str()));
    for (const CString& s : c.stored) op.m_aResultNames.Add(s);
    op.NameResults();
    EXPECT_EQ(Names(op), c.expected);
    if (c.stored.empty()) {
      EXPECT_EQ(op.m_aResultNames.GetSize(), c.nResults);
    }
    DeleteAllObjects(op.m_lstResults);
  }
}

TEST_F(OperatorBaseTest, ResultsOfAnOperatorWhoseInputIsGoneAreNamedQuestionMark) {
  const int id = AddSource(MakeSurface(4, 4, [](int, int) { return 0.0; }));
  CTestOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.RunOperator());
  // Only the entry in the id list changes, to an id the bank does not hold. The derived name needs
  // the input's own name, so "?" stands in for the whole of it.
  op.m_aInputIds[0] = 99;
  op.NameResults();
  EXPECT_EQ(op.m_lstResults[0]->GetName(), CString(u"?"));
}

// The expected names fit a head that ends one character after the colon and a tail that starts one
// character before the bracket, both clamped to the name. In "2 : S > Old (3)" the colon is at
// index 2, so the head is the 4 characters "2 : " and the tail is " (3)". A colon that is not
// found counts as index -1, which leaves a head of 1 character, as in "plain".
TEST_F(OperatorBaseTest, ReplaceDescriptionInNameKeepsHeadAndBracketTail) {
  const struct {
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {
      {u"2 : S > Old (3)", u"2 : Tested (3)"},
      {u"A: x", u"A: TestedA: x"},           // no bracket: all of the name is the tail
      {u"plain", u"pTestedplain"},           // no colon: the head is one character
      {u"(x)", u"(Tested(x)"},               // a bracket first: the tail starts at it
      {u":", u":Tested:"},                   // head and tail clamped to the name
      {u"", u"Tested"},
  };
  CTestOperator op;
  // The names are UTF-16, so they are converted to narrow text for the failure message.
  for (const auto& c : cases) EXPECT_EQ(op.ReplaceDescriptionInName(c.name, nullptr), CString(c.expected)) << CStringA(c.name).GetString();
}

TEST_F(OperatorBaseTest, InputTypeFollowsTheClassOfTheFirstInput) {
  // Two members of 5 by ny points: ny = 1 makes a series of profiles, ny = 4 a series of surfaces.
  // The factor i + 1 makes the second member's heights twice those of the first.
  auto series = [](int ny) {
    auto* s = new CKXMatrix16Series(2);
    for (int i = 0; i < 2; ++i) {
      auto* m = new CKXMatrix16(5, ny);
      for (size_t k = 0; k < m->GetSampleCount(); ++k) m->GetSamples()[k] = static_cast<LONG>(k * (i + 1));
      m->RecomputeZRange();
      s->SetMember(i, m);
    }
    s->UpdateReferenceMember();
    return s;
  };
  auto binary = [] {
    auto* b = new CBinaryMatrix(6, 6);
    for (size_t k = 0; k < b->GetSampleCount(); ++k) b->GetSamples()[k] = 0;
    return b;
  };
  auto disc = [] {
    auto* d = new CDiscMatrix(6, 6);
    for (size_t k = 0; k < d->GetSampleCount(); ++k) d->GetSamples()[k] = 1;
    return d;
  };
  // The makers return different classes; std::function converts their pointers to CKXObject*, so
  // one table can hold them all.
  const struct {
    std::function<CKXObject*()> make;
    SHORT nType;
    BOOL bKnown;
  } cases[] = {
      {[&] { return MakeProfile(8, [](int x) { return x; }); }, OPERATOR_INPUT_PROFILE, TRUE},
      {[&] { return MakeSurface(8, 3, [](int x, int) { return x; }); }, OPERATOR_INPUT_SURFACE, TRUE},
      {binary, OPERATOR_INPUT_BINARY, TRUE},  // a matrix too, but binary first
      {[&] { return series(1); }, OPERATOR_INPUT_PROFILE_SERIES, TRUE},
      {[&] { return series(4); }, OPERATOR_INPUT_SURFACE_SERIES, TRUE},
      {disc, OPERATOR_INPUT_SURFACE, TRUE},  // a disc is a matrix: the base tells no disc apart
  };
  for (const auto& c : cases) {
    // The sources pile up in the same bank, so the type has to come from the operator's own input
    // id and not from what else the bank holds.
    const int id = AddSource(c.make());
    CTestOperator op(static_cast<UINT>(id));
    op.DetermineInputType();
    EXPECT_EQ(op.m_nInputType, c.nType) << id;
    EXPECT_EQ(op.m_bInputTypeKnown, c.bKnown) << id;
  }
  // An id without a studiable behind it leaves the type unknown and the flag false.
  CTestOperator missing(999);
  missing.DetermineInputType();
  EXPECT_EQ(missing.m_nInputType, OPERATOR_INPUT_UNKNOWN);
  EXPECT_FALSE(missing.m_bInputTypeKnown);
}

TEST_F(OperatorBaseTest, ConstructionBindsTheInstalledDocumentAndCopyInputsTakesIdsAndReuseFlag) {
  CTestOperator op(3);
  EXPECT_EQ(op.m_pDocument, m_doc.get());
  EXPECT_EQ(op.m_pBank, &m_doc->m_Bank);
  // With no host installed there is no document to bind, so a new operator starts with null
  // document and bank pointers. The fixture's host is put back right after the checks.
  SetOperatorHost(nullptr);
  CTestOperator unbound;
  EXPECT_EQ(unbound.m_pDocument, nullptr);
  EXPECT_EQ(unbound.m_pBank, nullptr);
  SetOperatorHost(&m_host);
  // The ids are now 3 and 7. The copy has to take both in order, and its m_nInputId has to be the
  // first one, 3.
  op.m_aInputIds.Add(7);
  op.m_bReuseParameters = TRUE;
  unbound.CopyInputsFrom(&op);
  ASSERT_EQ(unbound.m_aInputIds.GetSize(), 2);
  EXPECT_EQ(unbound.m_aInputIds[1], 7u);
  EXPECT_EQ(unbound.m_nInputId, 3u);
  EXPECT_TRUE(unbound.m_bReuseParameters);
}

// ---- archive ---------------------------------------------------------------------------------------

namespace {

// A test operator's record with the base of the given schema: ids 4 and 9, names "", "N2" (schema 4).
Bytes Record(unsigned nBaseSchema, int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION) {
  // The layout grows with the base schema: the id count and ids are in all forms, 64 zero bytes
  // follow from schema 2, and a name count with its names comes before those bytes from schema 4.
  // Version 1 documents have no class header for the base, so its fields follow the derived
  // class's header directly. The four closing integers belong to the test operator; the first is
  // its result count.
  B b;
  b.newClass("CTestOperator", 1);
  if (nVersion >= 2) b.newClass("COperator", nBaseSchema);
  b.u32(2).u32(4).u32(9);
  if (nBaseSchema > 3) b.u32(2).wide(u"").wide(u"N2");
  if (nBaseSchema > 1) b.zeros(64);
  b.i32(2).i32(0).i32(0).i32(1);
  return b.v;
}

Bytes StoreOperator(const COperator& op, CKXDocument* pDoc) {
  return objects_test::Store([&](CArchive& ar) {
    ar.m_pDocument = pDoc;
    ar.WriteObject(&op);
  });
}

}  // namespace

// The same operator is read from the four forms in turn. Only the fourth carries names, so the
// name list stays empty for schemas 1 to 3.
TEST_F(OperatorBaseTest, RecordsOfSchemasOneToFourReadAndWriteBackInTheFourthForm) {
  for (unsigned schema = 1; schema <= 4; ++schema) {
    SCOPED_TRACE(schema);
    std::unique_ptr<CTestOperator> op;
    objects_test::Load(Record(schema), [&](CArchive& ar) {
      ar.m_pDocument = m_doc.get();
      op.reset(static_cast<CTestOperator*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
    });
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->m_aInputIds.GetSize(), 2);
    EXPECT_EQ(op->m_aInputIds[1], 9u);
    EXPECT_EQ(op->m_nInputId, 4u);
    EXPECT_EQ(op->m_aResultNames.GetSize(), schema > 3 ? 2 : 0);
    if (schema > 3) {
      EXPECT_EQ(op->m_aResultNames[1], CString(u"N2"));
    }
    EXPECT_TRUE(op->m_bReuseParameters);
    EXPECT_EQ(op->m_nResults, 2);
    EXPECT_EQ(op->m_pDocument, m_doc.get());
    EXPECT_EQ(op->m_pBank, &m_doc->m_Bank);
    // Written back: the fourth form, one stored name per result (none here).
    B expected;
    // The operator was read but not run, so it has no results and the name count written is 0,
    // even for schema 4 where two names were read. That is why one expected byte string serves for
    // all four schemas.
    expected.newClass("CTestOperator", 1).newClass("COperator", 4).u32(2).u32(4).u32(9).u32(0).zeros(64);
    expected.i32(2).i32(0).i32(0).i32(1);
    EXPECT_EQ(StoreOperator(*op, m_doc.get()), expected.v);
  }
}

TEST_F(OperatorBaseTest, StoredNamesAreWrittenPerResultAndReadBackIdentical) {
  const int id = AddSource(MakeSurface(4, 4, [](int x, int) { return x; }));
  CTestOperator op(static_cast<UINT>(id));
  op.m_nResults = 3;
  ASSERT_TRUE(op.RunOperator());
  op.m_aResultNames.Add(u"First");  // shorter than the results: empty names for the others
  const Bytes bytes = StoreOperator(op, m_doc.get());
  std::unique_ptr<CTestOperator> back;
  objects_test::Load(bytes, [&](CArchive& ar) {
    ar.m_pDocument = m_doc.get();
    back.reset(static_cast<CTestOperator*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
  });
  ASSERT_EQ(back->m_aResultNames.GetSize(), 3);
  EXPECT_EQ(back->m_aResultNames[0], CString(u"First"));
  EXPECT_TRUE(back->m_aResultNames[2].IsEmpty());
  // The number of names written follows the number of results, and reading restores no results.
  // Without these three clones the second record would hold no names and differ from the first.
  for (int i = 0; i < 3; ++i) back->m_lstResults.Add(op.m_lstResults[i]->Clone());
  EXPECT_EQ(StoreOperator(*back, m_doc.get()), bytes);
  DeleteAllObjects(op.m_lstResults);
}

TEST_F(OperatorBaseTest, VersionOneDocumentsHoldNoBaseRecordAndTheFirstForm) {
  std::unique_ptr<CTestOperator> op;
  // The version is given twice, to build the record without a base header and to make the archive
  // read it that way; the two must agree.
  objects_test::Load(
      Record(1, 1),
      [&](CArchive& ar) {
        ar.m_pDocument = m_doc.get();
        op.reset(static_cast<CTestOperator*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
      },
      1);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_aInputIds[0], 4u);
  EXPECT_EQ(op->m_nResults, 2);
}

TEST_F(OperatorBaseTest, HostileRecordsFailAsArchiveErrors) {
  auto cause = [&](const Bytes& bytes) {
    return objects_test::ArchiveCause([&] {
      objects_test::Load(bytes, [&](CArchive& ar) {
        ar.m_pDocument = m_doc.get();
        std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(COperator)));
      });
    });
  };
  // Counts far beyond the data must end as an end-of-file error. 0x40000000 ids of 4 bytes make
  // 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would let this
  // count through.
  B hugeIds;
  hugeIds.newClass("CTestOperator", 1).newClass("COperator", 4).u32(0x40000000).u32(1);
  B hugeNames;
  hugeNames.newClass("CTestOperator", 1).newClass("COperator", 4).u32(0).u32(0x7FFFFFFF);
  // Schema 5 is one above the form the operator writes, and is refused even though its fields are
  // laid out like the fourth form's.
  B newer;
  newer.newClass("CTestOperator", 1).newClass("COperator", 5).u32(0).u32(0).zeros(64).i32(1).i32(0).i32(0).i32(1);
  // The header where the base record belongs names another class, so reading stops with a class
  // error before any id is read.
  B notAnOperator;
  notAnOperator.newClass("CTestOperator", 1).newClass("CKXObject", 4).u32(0);
  EXPECT_EQ(cause(hugeIds.v), CArchiveException::endOfFile);
  EXPECT_EQ(cause(hugeNames.v), CArchiveException::endOfFile);
  EXPECT_EQ(cause(newer.v), CArchiveException::badSchema);
  EXPECT_EQ(cause(notAnOperator.v), CArchiveException::badClass);
}

// ---- results ---------------------------------------------------------------------------------------

TEST_F(OperatorBaseTest, DropRejectedResultsDeletesInvalidResultsAndTheirNames) {
  const int id = AddSource(MakeProfile(20, [](int x) { return x; }));
  CTestOperator op(static_cast<UINT>(id));
  op.m_nResults = 1;
  ASSERT_TRUE(op.RunOperator());
  // Five points are too few for a profile, while the 20 of the operator's own result are enough.
  auto* shortProfile = new CKXMatrix16(5, 1);
  shortProfile->CopyHeader(static_cast<CKXMatrix16*>(op.m_lstResults[0]), FALSE);
  for (int i = 0; i < 5; ++i) shortProfile->GetSamples()[i] = i;
  shortProfile->RecomputeZRange();
  // The short profile goes in front, so dropping it moves the valid one from index 1 to 0. The
  // names have to move along, or "short" would end up on the profile that is kept.
  op.m_lstResults.InsertAt(0, shortProfile);
  op.m_aResultNames.Add(u"short");
  op.m_aResultNames.Add(u"kept");
  op.DropRejectedResults(TRUE);
  ASSERT_EQ(op.GetResultCount(), 1);
  EXPECT_EQ(op.m_aResultNames.GetSize(), 1);
  EXPECT_EQ(op.m_aResultNames[0], CString(u"kept"));
  ASSERT_EQ(s_boxes.size(), 1u);
  EXPECT_EQ(s_boxes[0], CString(u"The profile has not sufficient points and will not be generated."));
}

TEST_F(OperatorBaseTest, SetResultNameStoresTheGivenTextAndNamesTheOthersFirst) {
  const int id = AddSource(MakeSurface(4, 4, [](int x, int) { return x; }));
  CTestOperator op(static_cast<UINT>(id));
  op.m_nResults = 2;
  ASSERT_TRUE(op.RunOperator());
  // No names are stored yet, so the operator first has to name its results; otherwise the result
  // at index 0 would be left without its derived name.
  op.SetResultName(op.m_lstResults[1], FALSE, u"Chosen");
  EXPECT_EQ(op.m_lstResults[1]->GetName(), CString(u"Chosen"));
  EXPECT_EQ(op.m_lstResults[0]->GetName(), CString(u"S > Tested"));
  // An empty text brings the derived name back, and the stored entry is emptied as well, so that a
  // later NameResults derives the name again.
  op.SetResultName(op.m_lstResults[1], TRUE, u"");
  EXPECT_EQ(op.m_lstResults[1]->GetName(), CString(u"S > Tested"));
  EXPECT_TRUE(op.m_aResultNames[1].IsEmpty());
  DeleteAllObjects(op.m_lstResults);
}

// ---- thumbnails ------------------------------------------------------------------------------------

TEST_F(OperatorBaseTest, SurfaceThumbnailIsTheTwoHalfImageWithTheDocumentsPhotoPalette) {
  // Non-measured points in the corner: heights on 0..124, the excluded points on 125..249.
  CKXMatrix16* s = MakeSurface(12, 9, [](int x, int y) { return x * 2.0 + y; });
  s->NewMask();
  // The whole mask is set to measured first; the two opposite corners are then the only points
  // left out.
  s->GetMask()->Fill(MASK_MEASURED);
  s->GetMask()->Cell(0, 0) = MASK_NOT_MEASURED;
  s->GetMask()->Cell(11, 8) = MASK_NOT_MEASURED;
  const int id = AddSource(s);
  CTestOperator op(static_cast<UINT>(id));
  CreateDefaultPalettes(m_doc->m_Palettes);  // as a new document has them
  ASSERT_GE(m_doc->m_Palettes.GetSize(), 2);
  ASSERT_TRUE(m_doc->m_Palettes.GetAt(0) && m_doc->m_Palettes.GetAt(1));
  const CKXPalette* palette = m_doc->m_Palettes.GetAt(0);
  // The slot has the surface's own size, 12 by 9, so one pixel stands for one point and pixels can
  // be counted as points.
  const RECT rect{0, 0, 12, 9};
  std::unique_ptr<CDIB> thumb(op.MakeSurfaceThumbnail(&m_doc->m_Bank, rect, palette, 3));
  ASSERT_NE(thumb, nullptr);

  // The expected image is built step by step from the drawing functions, with the same
  // preferences, palettes and colour number 3 as the thumbnail.
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(s, prefs);
  double zoom[4];
  ResetZoomWindow(zoom);
  std::unique_ptr<CDIB> expected(MakeSurfaceImageWithMask(&prefs, 1, 1, zoom, 0.0, 0.0, s, s->GetMask(), MASK_NOT_MEASURED));
  ASSERT_NE(expected, nullptr);
  // The first palette fills the 125 entries from 0 and the document's second palette the 125 from
  // 125, so excluded points show in other colours than heights.
  ApplyPaletteToDIB(125, palette, expected.get(), 125, 0, 0);
  ApplyPaletteToDIB(125, m_doc->m_Palettes.GetAt(1), expected.get(), 125, 125, 125);
  // Painted last, because the masked drawing has already given the two corners indexes in the
  // upper half; they have to end as 255.
  PaintNonMeasuredPoints(3, expected.get(), s->GetMask());

  ASSERT_EQ(thumb->Width(), expected->Width());
  ASSERT_EQ(thumb->Height(), expected->Height());
  // Pixels are compared as palette indexes, which says nothing about the colours shown, so the
  // colour tables are compared separately below.
  for (int y = 0; y < thumb->Height(); ++y)
    for (int x = 0; x < thumb->Width(); ++x)
      ASSERT_EQ(*thumb->GetPixelAddress(x, y), *expected->GetPixelAddress(x, y)) << x << "," << y;
  ASSERT_EQ(thumb->GetColorTableSize(), expected->GetColorTableSize());
  for (int i = 0; i < thumb->GetColorTableSize(); ++i) {
    const RGBQUAD a = thumb->GetColorTable()[i], b = expected->GetColorTable()[i];
    ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << i;
  }
  // Counted on its own, since the comparison above would also pass if both images lacked the
  // non-measured points.
  int nNonMeasured = 0;
  for (int y = 0; y < thumb->Height(); ++y)
    for (int x = 0; x < thumb->Width(); ++x) nNonMeasured += *thumb->GetPixelAddress(x, y) == 255;
  EXPECT_EQ(nNonMeasured, 2);
  // Another kind of slot gives nothing.
  EXPECT_EQ(op.MakeBinaryThumbnail(&m_doc->m_Bank, rect), nullptr);
}

TEST_F(OperatorBaseTest, LinkedButtonsAreKeptOnceAndRefreshedThroughTheProgram) {
  // Records the refresh requests in the order they arrive, with the document passed along.
  struct CButtons : CScriptedHost {
    void RefreshButtonFrame(CKXDocument* pDoc, LONG nId) override { refreshed.push_back({pDoc, nId}); }
    std::vector<std::pair<CKXDocument*, LONG>> refreshed;
  } host;
  // The document is set before the operator is constructed, because the constructor takes it from
  // the installed host.
  host.m_pDocument = m_doc.get();
  SetOperatorHost(&host);
  CTestOperator op(1);
  // The second 7 is ignored and the order of first adding is kept, giving 7, 9. Removing 3, which
  // was not added, changes nothing.
  for (LONG id : {7, 9, 7}) op.AddLinkedButton(id);
  op.RemoveLinkedButton(3);
  op.RefreshLinkedButtons();
  const std::vector<std::pair<CKXDocument*, LONG>> expected{{m_doc.get(), 7}, {m_doc.get(), 9}};
  EXPECT_EQ(host.refreshed, expected);
  op.RemoveLinkedButton(7);
  EXPECT_EQ(op.m_lstLinkedButtons, std::vector<LONG>{9});
  std::unique_ptr<COperatorInteractiveHistoryData> data(op.CreateInteractiveHistoryData());
  EXPECT_EQ(data->m_nValue, 0);
  // The host above is a local object, so the fixture's host is installed again before it goes out
  // of scope.
  SetOperatorHost(&m_host);
}
