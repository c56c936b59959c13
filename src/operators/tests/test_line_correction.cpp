// The line correction operator: offsets and tilts of rows or columns removed, an excluded zone, the
// dialog's preview, the command file's bands, its records old and new, and its life in a document.
#include <cmath>

#include "LineCorrection.h"
#include "LineCorrectionOperator.h"
#include "ObliqueSnakes.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "ComputationContext.h"

using namespace op_test;

namespace {

constexpr UINT ID_LINE_CORRECTION = 33223;

// Largest difference (µm) between a line and the first line, over the points where keep(x, y).
double LineSpread(const CKXMatrix16& m, bool bColumns, const std::function<bool(int, int)>& keep) {
  double worst = 0.0;
  for (int y = 0; y < m.GetNy(); ++y)
    for (int x = 0; x < m.GetNx(); ++x) {
      if (!keep(x, y)) continue;
      // The reference is the point at the same place along the first line: for rows, (7, 4) is
      // compared with (7, 0); for columns, with (0, 4). A shape common to all lines therefore
      // cancels out.
      const int x0 = bColumns ? 0 : x, y0 = bColumns ? y : 0;
      if (!keep(x0, y0)) continue;
      // The difference of raw samples times the Z step is in mm, and 1000 brings it to µm. An
      // offset of the Z axis would cancel in the difference, so it is left out.
      worst = std::max(worst, std::fabs((static_cast<double>(m.At(x, y)) - m.At(x0, y0)) * m.GetStepMm(AXIS_Z) * 1000.0));
    }
  return worst;
}

bool Everywhere(int, int) { return true; }

// Without a step or a shape the answer is -1.0, outside the 0 to 1 range of the expected edges, so
// a missing band fails the comparison instead of dereferencing null.
double BandEdge(const CLevelOperation* step, int i) {
  return step && step->m_pSnake ? step->m_pSnake->GetRealPoint(i).x : -1.0;
}

}  // namespace

// The tests reach the operator in three ways: by its command on a document, with a script in place
// of the dialog; directly, through InitOperator, DefineOperator and RunOperator; and by reading
// bytes built as a stored record. Results of the command are found in the document's bank by id,
// the source having been added first.
class LineCorrectionTest : public OperatorTest {
 protected:
  // fill plays the user: it changes the dialog record before the run goes on. The pointer is null
  // when the run gives no CKXMatrix16, so callers assert on it first.
  CKXMatrix16* CorrectCurrent(const std::function<void(CLineCorrectionDialogRecord&)>& fill) {
    return dynamic_cast<CKXMatrix16*>(RunScripted(*m_doc, m_host, ID_LINE_CORRECTION, fill));
  }
  // The id must belong to an item of the bank, since the found item is dereferenced at once. An
  // operator of another class gives null.
  CLineCorrectionOperator* OperatorOf(int id) {
    return dynamic_cast<CLineCorrectionOperator*>(m_doc->m_Bank.FindItemById(id)->m_pOperator);
  }
};

TEST_F(LineCorrectionTest, OffsetsAndTiltsOfEachLineDisappear) {
  struct Case {
    BOOL bHorizontal;
    int nMethod;
    bool bTilts;  // lines also tilted (only levelling removes that)
    const char16_t* pszName;
  };
  const Case cases[] = {
      {FALSE, LINE_CORRECTION_LEVELLING, true, u"S > Line by line levelled"},
      {FALSE, LINE_CORRECTION_CENTRING, false, u"S > Line by line centered"},
      {TRUE, LINE_CORRECTION_LEVELLING, true, u"S > Column by column levelled"},
      {TRUE, LINE_CORRECTION_CENTRING, false, u"S > Column by column centered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bHorizontal * 10 + c.nMethod);
    // A shape along the lines, and per line an offset (and a tilt) of its own.
    AddSource(MakeSurface(40, 30, [&](int x, int y) {
      // With bHorizontal the lines are the columns, so y runs along a line and x numbers it;
      // otherwise the roles are swapped.
      const int along = c.bHorizontal ? y : x, line = c.bHorizontal ? x : y;
      return 3.0 * std::sin(along * 0.5) + 7.0 * ((line * 37) % 11) + (c.bTilts ? 0.1 * (line % 5) * along : 0.0);
    }));
    auto* r = CorrectCurrent([&](CLineCorrectionDialogRecord& rec) {
      EXPECT_EQ(rec.m_strDialog, CString(u"CLineCorrectionDlg"));
      rec.m_bHorizontal = c.bHorizontal;
      rec.m_nMethod = c.nMethod;
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetName(), CString(c.pszName));
    EXPECT_LT(LineSpread(*r, c.bHorizontal, Everywhere), 0.005);
    // A fresh document, registry and host for the next case.
    TearDown();
    SetUp();
  }
}

TEST_F(LineCorrectionTest, AnExcludedBandLeavesTheLinesItCrossesRightElsewhere) {
  // Rows 10 to 14 carry a bump over columns 20 to 29: centred on all their points they would sink.
  auto bump = [](int x, int y) { return y >= 10 && y < 15 && x >= 20 && x < 30; };
  // The bump covers 10 of 50 columns with a height of 40, so it lifts the mean of each row it
  // crosses by 8.
  AddSource(MakeSurface(50, 30, [&](int x, int y) { return 5.0 * (y % 4) + (bump(x, y) ? 40.0 : 0.0); }));
  auto* plain = CorrectCurrent([](CLineCorrectionDialogRecord& rec) { rec.m_nMethod = LINE_CORRECTION_CENTRING; });
  ASSERT_NE(plain, nullptr);
  // The comparison leaves out two more columns on either side of the bump, 18, 19, 30 and 31.
  auto outside = [&](int x, int) { return x < 18 || x >= 32; };
  EXPECT_GT(LineSpread(*plain, false, outside), 1.0);
  // The reference bands from a command file, used once the exclusion is on.
  CLineCorrectionOperator* op = OperatorOf(2);
  // The flag is set by hand because the command only defines the bands and leaves the exclusion as
  // it was.
  op->m_bUseExclusion = TRUE;
  // The bands cover the first and last 30 percent of the width, roughly columns 0 to 14 and 35 to
  // 49, so the bump at 20 to 29 takes no part in the correction.
  ASSERT_TRUE(op->ExecuteModifyCommand(u"SET_2_VERTICAL_BANDS 0 30 70 100 percent"));
  // The result is looked up again by its id after the command, not read through the earlier
  // pointer.
  auto* banded = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(2));
  ASSERT_NE(banded, nullptr);
  EXPECT_LT(LineSpread(*banded, false, outside), 0.005);
  ASSERT_NE(op->GetPreviewMask(), nullptr);
  // Column 25 lies in the gap between the two bands and column 5 inside the first one, so the mask
  // must tell them apart in the same row.
  EXPECT_EQ(op->GetPreviewMask()->Cell(25, 12), MASK_NOT_MEASURED);
  EXPECT_EQ(op->GetPreviewMask()->Cell(5, 12), MASK_MEASURED);
}

TEST_F(LineCorrectionTest, TheDialogsPreviewIsTheFirstResultAndOkWithoutOneStillComputes) {
  const int id = AddSource(MakeSurface(20, 10, [](int x, int y) { return 0.5 * x + 3.0 * y; }));
  // A preview the run must adopt as it is (a marker the correction would never give).
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto* marker = new CKXMatrix16(3, 3);
    marker->At(1, 1) = 77;
    r.m_PreviewResults.Add(marker);
    return TRUE;
  };
  {
    CLineCorrectionOperator op(static_cast<UINT>(id));
    ASSERT_TRUE(op.InitOperator(FALSE));
    ASSERT_TRUE(op.DefineOperator(nullptr));
    // With a preview at hand the flag stays off; the run takes the preview over instead of
    // computing from kept parameters.
    EXPECT_FALSE(op.m_bReuseParameters);
    ASSERT_TRUE(op.RunOperator());
    ASSERT_EQ(op.m_lstResults.GetSize(), 1);
    EXPECT_EQ(static_cast<CKXMatrix16*>(op.m_lstResults[0])->At(1, 1), 77);
  }
  // OK without a computed surface: the parameters are kept and the run computes.
  auto* r = CorrectCurrent([](CLineCorrectionDialogRecord& rec) { rec.m_nMethod = LINE_CORRECTION_LEVELLING; });
  ASSERT_NE(r, nullptr);
  // The width tells the two origins apart: a computed surface has the source's 20 columns, the
  // marker only 3.
  EXPECT_EQ(r->GetNx(), 20);
  EXPECT_LT(LineSpread(*r, false, Everywhere), 0.005);
  // Pressing OK with no preview must not be logged as a failed definition, since the run can still
  // compute the surface.
  EXPECT_EQ(ReadLog().find("DefineOperator() failed"), std::string::npos);
}

TEST_F(LineCorrectionTest, TwoVerticalBandsFromACommandFile) {
  struct Case {
    const char16_t* pszArguments;
    // Expected left and right edges of the first band, then of the second, as fractions of the
    // width.
    double a, b, c, d;
  };
  // Each pair is put in order and limited to the width: 30 10 gives 0.1 and 0.3, and 120 90 gives
  // 0.9 and 1.0. Words that are no finite number count as 0, so 10 x becomes 0.0 and 0.1. A unit
  // that is not a length, or no arguments at all, gives the default bands 0.2 to 0.4 and 0.6 to
  // 0.8.
  const Case cases[] = {
      {u"SET_2_VERTICAL_BANDS 10 30 60 90 percent", 0.1, 0.3, 0.6, 0.9},
      {u"SET_2_VERTICAL_BANDS 30 10 120 90 PERCENT", 0.1, 0.3, 0.9, 1.0},
      {u"SET_2_VERTICAL_BANDS 2 4 5 9 \u00B5m", 0.2, 0.4, 0.5, 0.9},  // of 10 µm
      {u"SET_2_VERTICAL_BANDS 10 x nan 1e999 percent", 0.0, 0.1, 0.0, 0.0},
      {u"SET_2_VERTICAL_BANDS 10 30 60 90 s", 0.2, 0.4, 0.6, 0.8},  // another family
      {u"SET_2_VERTICAL_BANDS", 0.2, 0.4, 0.6, 0.8},
  };
  // Eleven points make ten steps, hence the 10 µm width by which the µm case is divided: 2 µm
  // becomes 0.2.
  const int id = AddSource(MakeSurface(11, 5, [](int x, int y) { return x + y; }));
  CLineCorrectionOperator op(static_cast<UINT>(id));
  EXPECT_FALSE(op.ExecuteModifyCommand(u"MOVE_BARS 10 30 60 90 percent"));
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.pszArguments)).GetString());
    ASSERT_TRUE(op.ExecuteModifyCommand(c.pszArguments));
    // One operator serves all the cases, so a count of three after each command also shows that
    // the new steps replace the old ones instead of being added to them.
    ASSERT_EQ(op.m_aLevelOperations.GetSize(), 3);
    // The order matters: the first step, which has no shape, excludes everything, and the two
    // bands then bring their parts back in.
    EXPECT_EQ(op.m_aLevelOperations[0]->m_nMode, LEVELOP_EXCLUDE_ALL);
    EXPECT_EQ(op.m_aLevelOperations[0]->m_pSnake, nullptr);
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(op.m_aLevelOperations[k]->m_nMode, LEVELOP_INCLUDE);
      EXPECT_NE(dynamic_cast<CObliqueBandSnake*>(op.m_aLevelOperations[k]->m_pSnake), nullptr);
    }
    // Points 3 and 4 of the band's shape carry its left and right edges.
    EXPECT_NEAR(BandEdge(op.m_aLevelOperations[1], 3), c.a, 1e-9);
    EXPECT_NEAR(BandEdge(op.m_aLevelOperations[1], 4), c.b, 1e-9);
    EXPECT_NEAR(BandEdge(op.m_aLevelOperations[2], 3), c.c, 1e-9);
    EXPECT_NEAR(BandEdge(op.m_aLevelOperations[2], 4), c.d, 1e-9);
    EXPECT_FALSE(op.m_bUseExclusion);
  }
}

TEST_F(LineCorrectionTest, Descriptions) {
  CLineCorrectionOperator op;
  CKXMatrix16 surface(4, 3), profile(4, 1);
  struct Case {
    BOOL bHorizontal;
    int nMethod, nKind;
    const CKXMatrix16* pResult;
    const char16_t* pszText;
  };
  // Kind 1 gives the wording of the operation and kind 2 that of the result. A result with a
  // single row is described as a mean profile, and only for kind 2. An unknown kind gives a
  // question mark, and a null result an empty text.
  const Case cases[] = {
      {FALSE, 0, 1, &surface, u"Line by line levelling"},   {FALSE, 1, 1, &surface, u"Line by line centering"},
      {TRUE, 0, 1, &surface, u"Column by column levelling"}, {TRUE, 1, 1, &surface, u"Column by column centering"},
      {TRUE, 1, 2, &surface, u"Column by column centered"}, {FALSE, 0, 1, &profile, u""},
      {FALSE, 0, 2, &profile, u"Mean profile, vertical"},   {TRUE, 0, 2, &profile, u"Mean profile, horizontal"},
      {FALSE, 0, 3, &surface, u"?"},                          {FALSE, 0, 2, nullptr, u""},
  };
  for (const Case& c : cases) {
    op.m_bHorizontal = c.bHorizontal;
    op.m_nMethod = c.nMethod;
    EXPECT_EQ(op.GetDescription(c.nKind, c.pResult), CString(c.pszText)) << c.nKind;
  }
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// A line correction record of the given schema; from schema 11 with the given steps.
objects_test::Bytes LineCorrectionRecord(unsigned s, LONG bHorizontal, LONG nMethod, const CSnake* pOldShape,
                                         const std::vector<const CLevelOperation*>& steps = {}, LONG bExclusion = 0,
                                         LONG bModifyZ = 0) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CLineCorrectionOperator));
    ar << bHorizontal << nMethod;
    // These two values exist up to schema 10 only. The reader has to step over them, and they are
    // absent from the record written back.
    if (s <= 10) ar << LONG(5) << LONG(6);
    // Schema 10 alone holds a single optional shape, announced by a flag; the exclusion flag and
    // the list of steps replace it from schema 11, so the steps and bExclusion arguments have no
    // effect below that.
    if (s == 10) {
      ar << LONG(pOldShape ? 1 : 0);
      if (pOldShape) ar.WriteObject(pOldShape);
    }
    if (s >= 11) {
      ar << bExclusion << static_cast<DWORD>(steps.size());
      for (const CLevelOperation* step : steps) ar.WriteObject(step);
    }
    if (s >= 12) ar << bModifyZ;
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  });
  // The schema number is patched into the finished bytes, because storing through the runtime
  // class does not use s.
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(LineCorrectionTest, OldRecordsAreReadAndWrittenBackAsTheCurrentSchema) {
  const RECT limits{0, 0, 100, 30};
  CObliqueBandSnake band(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  band.SetVerticalBand(0.2, 0.5);
  // The step gets a clone, so that band itself remains free to serve as the old shape of the
  // schema 10 record.
  CLevelOperation none(nullptr, LEVELOP_EXCLUDE_ALL), include(band.Clone(), LEVELOP_INCLUDE);
  struct Case {
    unsigned nSchema;
    const CSnake* pOldShape;
    BOOL bExclusion, bModifyZ;
    INT_PTR nSteps;
  };
  // A schema 10 shape turns into an active exclusion with two steps, exclude all and then include
  // the shape; without a shape there are no steps and the exclusion is off. For schemas 11 and 12
  // the expected flags are also the ones written.
  const Case cases[] = {
      {1, nullptr, FALSE, FALSE, 0}, {9, nullptr, FALSE, FALSE, 0}, {10, &band, TRUE, FALSE, 2},
      {10, nullptr, FALSE, FALSE, 0}, {11, nullptr, TRUE, FALSE, 2}, {12, nullptr, TRUE, TRUE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    auto op = ReadOperatorRecord<CLineCorrectionOperator>(
        LineCorrectionRecord(c.nSchema, 1, 1, c.pOldShape, {&none, &include}, c.bExclusion, c.bModifyZ), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->m_bHorizontal);
    EXPECT_EQ(op->m_nMethod, 1);
    EXPECT_EQ(op->m_bUseExclusion, c.bExclusion);
    EXPECT_EQ(op->m_bModifyZAxisOrigin, c.bModifyZ);
    ASSERT_EQ(op->m_aLevelOperations.GetSize(), c.nSteps);
    if (c.nSteps == 2) {
      EXPECT_EQ(op->m_aLevelOperations[0]->m_nMode, LEVELOP_EXCLUDE_ALL);
      EXPECT_EQ(op->m_aLevelOperations[1]->m_nMode, LEVELOP_INCLUDE);
      EXPECT_NEAR(BandEdge(op->m_aLevelOperations[1], 4), 0.5, 1e-12);
    }
    EXPECT_TRUE(op->m_bReuseParameters);
    std::vector<const CLevelOperation*> steps;
    for (INT_PTR i = 0; i < op->m_aLevelOperations.GetSize(); ++i) steps.push_back(op->m_aLevelOperations[i]);
    // The expected bytes are built from the steps just read, with the schema 12 layout whatever
    // the schema of the input.
    EXPECT_EQ(StoreOperator(*op), LineCorrectionRecord(12, 1, 1, nullptr, steps, c.bExclusion, c.bModifyZ));
  }
}

TEST_F(LineCorrectionTest, HostileRecordsFailAsArchiveErrors) {
  objects_test::Bytes newer = LineCorrectionRecord(12, 0, 0, nullptr);
  SetOperatorRecordSchema(newer, 13);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  // A step count beyond what remains.
  objects_test::Bytes steps = LineCorrectionRecord(12, 0, 0, nullptr);
  // The record ends with the step count (4 bytes), the Z origin flag (4) and 64 zeros, so the
  // count starts 72 bytes before the end. Setting its highest byte to 0x40 turns 0 steps into
  // 1,073,741,824.
  const size_t at = steps.size() - 64 - 4 - 4;
  steps[at + 3] = 0x40;
  EXPECT_EQ(OperatorRecordCause(steps, m_doc.get()), CArchiveException::endOfFile);
  // A shape where a step is expected.
  objects_test::Bytes wrongClass = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CLineCorrectionOperator));
    // Two settings, the exclusion flag and a count of one step come before the object. Nothing
    // needs to follow it, as reading stops at the wrong class.
    ar << LONG(0) << LONG(0) << LONG(1) << DWORD(1);
    CSnake s;
    ar.WriteObject(&s);
  });
  EXPECT_EQ(OperatorRecordCause(wrongClass, m_doc.get()), CArchiveException::badClass);
  objects_test::Bytes truncated = LineCorrectionRecord(12, 0, 0, nullptr);
  // The cut falls inside the 64 closing zeros, of which 34 remain, so even this filler must be
  // read in full.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}

TEST_F(LineCorrectionTest, SavedOpenedAndRebuiltADocumentRecomputesTheSameResult) {
  AddSource(MakeSurface(30, 20, [](int x, int y) { return 0.3 * x + 4.0 * (y % 3) + 0.02 * x * (y % 2); }));
  // The first result came from the dialog's preview; the rebuilt one is computed.
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CLineCorrectionDialogRecord&>(r);
    rec.m_nMethod = LINE_CORRECTION_LEVELLING;
    std::unique_ptr<CKXMatrix16> preview;
    // The preview is made with the row and line-fit options that match the levelling chosen above,
    // so the computation after opening has to give the same samples.
    CorrectLineDefects(static_cast<const CKXMatrix16*>(rec.m_pInput), preview, LINE_CORRECTION_LS_LINE,
                       LINE_CORRECTION_ROWS, nullptr, FALSE, nullptr, CurrentComputationContext());
    // release gives up the ownership, otherwise the pointer would delete the surface at the end of
    // the script while the list still holds it.
    rec.m_PreviewResults.Add(preview.release());
    return TRUE;
  };
  const INT_PTR before = m_doc->m_Bank.GetCount();
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_LINE_CORRECTION, nullptr));
  auto* first = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(static_cast<int>(before) + 1));
  ASSERT_NE(first, nullptr);
  CKXDocument second, third;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  auto* rebuilt = dynamic_cast<CKXMatrix16*>(second.m_Bank.FindStudiableById(2));
  ASSERT_NE(rebuilt, nullptr);
  ASSERT_EQ(rebuilt->GetNx(), first->GetNx());
  // Raw samples are compared, without any tolerance.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(rebuilt->At(x, y), first->At(x, y)) << x << "," << y;
  // The second and third documents both hold a result rebuilt on opening, so their saved bytes
  // must be identical.
  const objects_test::Bytes bytes = SaveBank(second);
  ASSERT_TRUE(OpenBank(bytes, third));
  EXPECT_EQ(SaveBank(third), bytes);
}
