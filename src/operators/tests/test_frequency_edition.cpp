// Filtering by edition of the spectrum: results at power-of-two sizes, no zone and "exclude all",
// one of two superposed sinusoids removed by excluding its bins, and records old and new.
#include <cmath>
#include <cstdlib>
#include <string>

#include "FrequenciesEditionOperator.h"
#include "BankItem.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "LevelOperation.h"
#include "Mask.h"
#include "OperatorCommands.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "shape_fixture.h"

using namespace op_test;

namespace {

// Used by the command test alone, which starts from this number; the other tests name the operator
// class through DefineAndRun.
constexpr UINT ID_FFT_EDITION = 33211;

// Height in mm relative to the first sample, so that compacted results compare with their source.
double Relative(const CKXMatrix16& m, int x, int y) {
  // The first count becomes a double before the subtraction, so the difference is not taken in
  // integers. Being relative, the height ignores any Z offset or constant level: counts 1500 and
  // 1000 at 1e-6 mm per count give 0.0005 mm.
  return (static_cast<double>(m.At(x, y)) - m.At(0, 0)) * m.GetStepMm(AXIS_Z);
}

// The dialog's answer: both results, the given steps.
std::function<void(CFrequenciesEditionDialogRecord&)> Answer(std::vector<std::pair<int, CSnake*>> steps) {
  // The steps are captured by value and so outlive the call, but the snakes in them are only
  // borrowed: the caller keeps them alive until the script has run. Each run of the script clones
  // them afresh, and a null snake makes a step without a shape.
  return [steps](CFrequenciesEditionDialogRecord& r) {
    // With both flags set, the tests find two results, the filtered at index 0 and the residue at
    // index 1.
    r.m_bWantFiltered = r.m_bWantOpposite = TRUE;
    for (const auto& [mode, snake] : steps) r.m_Zones.Add(new CLevelOperation(snake ? snake->Clone() : nullptr, mode));
  };
}

}  // namespace

class FrequencyEditionTest : public OperatorTest {};

TEST_F(FrequencyEditionTest, WithoutZonesTheFilteredIsTheResampledSourceAtPowersOfTwo) {
  struct Case {
    int nx, ny, nx2, ny2;
  };
  // Each size goes up to the next power of two (1000 to 1024, 300 to 512, 200 to 256), while a
  // profile's single row stays 1.
  for (const Case c : {Case{1000, 1, 1024, 1}, Case{300, 200, 512, 256}}) {
    SCOPED_TRACE(c.nx);
    const auto f = [](int x, int y) { return std::sin(x * 0.05) + 0.5 * std::cos(y * 0.11) + 0.001 * x; };
    const int id = AddSource(c.ny == 1 ? MakeProfile(c.nx, [&](int x) { return f(x, 0); }) : MakeSurface(c.nx, c.ny, f));
    auto op = DefineAndRun<CFrequenciesEditionOperator, CFrequenciesEditionDialogRecord>(m_host, id, Answer({}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->m_lstResults.GetSize(), 2);
    const auto* filtered = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
    const auto* residue = static_cast<CKXMatrix16*>(op->m_lstResults[1]);
    // The results are compared with the operator's resampled input, not with the source, whose
    // grid has another size.
    const CKXMatrix16& resampled = *op->m_pResampled;
    for (const CKXMatrix16* m : {filtered, residue}) {
      EXPECT_EQ(m->GetNx(), c.nx2);
      EXPECT_EQ(m->GetNy(), c.ny2);
    }
    const double dStep = resampled.GetStepMm(AXIS_Z);
    double dWorst = 0.0;
    // Strides of 7 and 5 keep the walk short; with a single row only y = 0 is visited.
    for (int y = 0; y < c.ny2; y += 7)
      for (int x = 0; x < c.nx2; x += 5)
        dWorst = std::max(dWorst, std::fabs(Relative(*filtered, x, y) - Relative(resampled, x, y)));
    // Relative subtracts two rounded counts, so the rounding of the point and that of the first
    // sample add up.
    EXPECT_LE(dWorst, 2.0 * dStep);
    EXPECT_LE(residue->GetZMax() - residue->GetZMin(), 2);
    EXPECT_EQ(op->GetDescription(2, filtered), u"Filtered");
    EXPECT_EQ(op->GetDescription(2, residue), u"Residue");
    // Deleting the residue from the bank: the next run makes the filtered studiable only.
    op->RemoveResult(op->m_lstResults[1]);
    // RemoveResult comes first, while the pointer is still valid; the object itself is deleted by
    // the test.
    delete residue;
    EXPECT_FALSE(op->m_bWantOpposite);
    delete op->m_lstResults[0];
    // The list still holds the pointer just deleted, so it is emptied before the next run, whose
    // results are counted from zero.
    op->m_lstResults.RemoveAll();
    // A run that applied Answer again would set both flags and give two results. The single result
    // below shows that the flag cleared by RemoveResult was kept.
    op->m_bReuseParameters = TRUE;
    ASSERT_TRUE(op->RunOperator());
    ASSERT_EQ(op->m_lstResults.GetSize(), 1);
    EXPECT_EQ(op->GetDescription(2, op->m_lstResults[0]), u"Filtered");
    delete op->m_lstResults[0];
    op->m_lstResults.RemoveAll();
  }
}

TEST_F(FrequencyEditionTest, ExcludeAllGivesAZeroFilteredResultAndTheSourceAsResidueWithoutZOffset) {
  // 64 x 32 are powers of two already, so the loops below can use the source's own size.
  CKXMatrix16* source = MakeSurface(64, 32, [](int x, int y) { return 3.0 + std::sin(x * 0.3) * std::cos(y * 0.2); });
  // Both the offset and the absolute flag are set to values the results must not have; otherwise
  // the checks at the end would pass even if the operator copied them from the source.
  source->SetAxisOffset(AXIS_Z, 0.5);
  source->m_bZAbsolute = TRUE;
  const int id = AddSource(source);
  auto op = DefineAndRun<CFrequenciesEditionOperator, CFrequenciesEditionDialogRecord>(
      m_host, id, Answer({{LEVELOP_EXCLUDE_ALL, nullptr}}));
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_lstResults.GetSize(), 2);
  const auto* filtered = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
  const auto* residue = static_cast<CKXMatrix16*>(op->m_lstResults[1]);
  // Compared in raw counts: equal extremes mean that every point has the same height, with no
  // tolerance.
  EXPECT_EQ(filtered->GetZMax(), filtered->GetZMin());
  const CKXMatrix16& resampled = *op->m_pResampled;
  for (int y = 0; y < 32; y += 3)
    for (int x = 0; x < 64; x += 3)
      EXPECT_NEAR(Relative(*residue, x, y), Relative(resampled, x, y), 1.5 * resampled.GetStepMm(AXIS_Z));
  for (const CKXMatrix16* m : {filtered, residue}) EXPECT_FALSE(m->m_bZAbsolute);
  EXPECT_EQ(filtered->GetAxisOffset(AXIS_Z), 0.0);
  for (int i = 0; i < 2; ++i) delete op->m_lstResults[i];
  op->m_lstResults.RemoveAll();
}

TEST_F(FrequencyEditionTest, ExcludingTheBinsOfOneOfTwoSinusoidsRemovesExactlyThatOne) {
  // Along X 4 periods (bins at row 32 of the centred spectrum), along Y 12 periods (column 32,
  // rows 20 and 44): the bands excluded hold the Y sinusoid's bins only.
  const auto along_x = [](int x) { return std::sin(2 * M_PI * 4 * x / 64.0); };
  const auto along_y = [](int y) { return 0.7 * std::sin(2 * M_PI * 12 * y / 64.0); };
  // Whole numbers of periods put each sinusoid on exact bins. The mean of 5.0 falls in the centre
  // bin (32, 32), which neither band covers, and Relative cancels it in the height checks.
  const int id = AddSource(MakeSurface(64, 64, [&](int x, int y) { return 5.0 + along_x(x) + along_y(y); }));
  // Corners are fractions of the spectrum's extent: 0.62 to 0.75 of 64 rows is about 39.7 to 48,
  // which holds row 44, and 0.25 to 0.38 is 16 to about 24.3, which holds row 20. A real sinusoid
  // has two mirrored bins, so both bands are needed to remove it.
  std::unique_ptr<CSnake> upper(MakeRectangleSnake(0.0, 0.62, 1.0, 0.75)), lower(MakeRectangleSnake(0.0, 0.25, 1.0, 0.38));
  auto op = DefineAndRun<CFrequenciesEditionOperator, CFrequenciesEditionDialogRecord>(
      m_host, id, Answer({{LEVELOP_EXCLUDE, upper.get()}, {LEVELOP_EXCLUDE, lower.get()}}));
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_lstResults.GetSize(), 2);
  const CMask& mask = *op->GetPreviewMask();
  // Cells are given as column, then row. The two Y bins must be excluded, while (36, 32), 4
  // columns from the centre, is a bin of the X sinusoid and must stay.
  EXPECT_EQ(mask.Cell(32, 44), MASK_NOT_MEASURED);
  EXPECT_EQ(mask.Cell(32, 20), MASK_NOT_MEASURED);
  EXPECT_EQ(mask.Cell(36, 32), MASK_MEASURED);
  // The thumbnail: the spectrum image, its excluded bins in the upper half of the colour table.
  std::unique_ptr<CDIB> thumbnail(op->MakeSurfaceThumbnail(&m_doc->m_Bank, RECT{0, 0, 64, 64}, nullptr, 255));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->Width(), 64);
  EXPECT_EQ(thumbnail->Height(), 64);
  // The thumbnail has as many pixels as the mask has cells, 64 x 64, so the colour counts can be
  // matched exactly with the cell counts.
  EXPECT_EQ(CountIndexes(*thumbnail, 125, 249), mask.CountValue(MASK_NOT_MEASURED));
  EXPECT_EQ(CountIndexes(*thumbnail, 0, 124), mask.CountValue(MASK_MEASURED));
  if (const char* dir = std::getenv("QUORLANDS_LOOKS_PICTURES"))
    thumbnail->SaveToFile(CString::FromUtf8((std::string(dir) + "/frequency-edition-surface-thumbnail.png").c_str()), 4);
  const auto* filtered = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
  const auto* residue = static_cast<CKXMatrix16*>(op->m_lstResults[1]);
  const double dStep = filtered->GetStepMm(AXIS_Z) * 1000.0;  // µm per count
  for (int y = 0; y < 64; y += 5)
    for (int x = 0; x < 64; x += 3) {
      // The filtered keeps the X wave and the residue holds the Y wave. Each is checked over the
      // whole grid, so a remnant of the other wave above the tolerance would show.
      EXPECT_NEAR(Relative(*filtered, x, y) * 1000.0, along_x(x) - along_x(0), 0.01 + 2 * dStep);
      EXPECT_NEAR(Relative(*residue, x, y) * 1000.0, along_y(y) - along_y(0), 0.01 + 2 * dStep);
    }
  for (int i = 0; i < 2; ++i) delete op->m_lstResults[i];
  op->m_lstResults.RemoveAll();
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

// A record of the schema: both flags, then what that schema holds.
objects_test::Bytes EditionRecord(unsigned s, const CMask* pMask, const CLevelOpArray* pZones, DWORD nCount = 0) {
  // Fields are added cumulatively by schema, in the order a reader meets them; moving one shifts
  // all that follow.
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CFrequenciesEditionOperator));
    // Filtered wanted, opposite not: the values the replay test expects back.
    ar << LONG(1) << LONG(0);
    if (s >= 10) ar << LONG(0);
    ar.WriteObject(pMask);
    if (s >= 11) {
      ar.WriteObject(nullptr);
      ar << LONG(0);
    }
    if (s >= 12) {
      // Without zones the count is nCount and no object follows, which lets a test announce more
      // zones than the record holds.
      ar << (pZones ? static_cast<DWORD>(pZones->GetSize()) : nCount);
      for (INT_PTR i = 0; pZones && i < pZones->GetSize(); ++i) ar.WriteObject((*pZones)[i]);
    }
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  });
  // The head writer takes no schema, so the number is patched into the finished bytes.
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(FrequencyEditionTest, OldRecordsReplayTheirMaskAndAreWrittenBackAsTheCurrentSchema) {
  CMask edited(16, 8);
  edited.Fill(MASK_MEASURED);
  // Two cells differ from the rest, so the mask is not uniform and has something to replay.
  edited.Cell(3, 2) = edited.Cell(12, 6) = MASK_NOT_MEASURED;
  CLevelOpArray replay;
  replay.Add(new CLevelOperation(nullptr, LEVELOP_REFERENCE));
  // Schemas 9 to 11 store no zones, so their single reference step has to come from the reader;
  // schema 12 carries it in the record.
  for (unsigned s : {9u, 10u, 11u, 12u}) {
    SCOPED_TRACE(s);
    auto op = ReadOperatorRecord<CFrequenciesEditionOperator>(EditionRecord(s, &edited, &replay), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->m_bWantFiltered);
    EXPECT_FALSE(op->m_bWantOpposite);
    ASSERT_NE(op->GetInitialMask(), nullptr);
    EXPECT_TRUE(op->GetInitialMask()->IsEqual(&edited));
    ASSERT_EQ(op->m_Zones.GetSize(), 1);
    EXPECT_EQ(op->m_Zones[0]->GetMode(), LEVELOP_REFERENCE);
    // Compared byte for byte with a schema 12 record, so the fields an older schema lacked must be
    // written as the zeros and null object that EditionRecord puts there.
    EXPECT_EQ(StoreOperator(*op), EditionRecord(12, &edited, &replay));
  }
  // A uniform old mask has nothing to replay.
  CMask uniform(16, 8);
  uniform.Fill(MASK_MEASURED);
  auto plain = ReadOperatorRecord<CFrequenciesEditionOperator>(EditionRecord(9, &uniform, nullptr), m_doc.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_Zones.GetSize(), 0);
  DeleteAllObjects(replay);

  // Hostile records: a newer schema, a zone count beyond the data, a zone of another class.
  objects_test::Bytes newer = EditionRecord(12, &edited, nullptr);
  // Only the number changes in an otherwise complete record, so the schema alone can cause the
  // refusal.
  SetOperatorRecordSchema(newer, 13);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  EXPECT_EQ(OperatorRecordCause(EditionRecord(12, &edited, nullptr, 0x7FFFFFFF), m_doc.get()),
            CArchiveException::endOfFile);
  // Same sequence as a schema 12 record from EditionRecord, written by hand because that helper
  // accepts only zone steps.
  objects_test::Bytes wrong = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CFrequenciesEditionOperator));
    ar << LONG(1) << LONG(0) << LONG(0);
    ar.WriteObject(&edited);
    ar.WriteObject(nullptr);
    ar << LONG(0) << DWORD(1);
    ar.WriteObject(&uniform);  // a mask where a zone step belongs
    model_archive::WriteZeros(ar, 64);
  });
  EXPECT_EQ(OperatorRecordCause(wrong, m_doc.get()), CArchiveException::badClass);
}

TEST_F(FrequencyEditionTest, TheCommandPutsBothResultsInTheBankAndTheThumbnailMarksTheExcludedBars) {
  AddSource(MakeProfile(500, [](int x) { return std::sin(x * 0.2) + 0.3 * std::sin(x * 1.3); }));
  std::unique_ptr<CSnake> high(MakeRectangleSnake(0.7, 0.0, 1.0, 1.0));
  // The lambda captures by reference, so high must outlive the command. The reference dynamic_cast
  // throws if the command opens another kind of record.
  m_host.m_script = [&](COperatorDialogRecord& r) {
    EXPECT_EQ(r.m_strDialog, u"C2DFrequenciesEditionDlg");
    auto& rec = dynamic_cast<CFrequenciesEditionDialogRecord&>(r);
    rec.m_bWantFiltered = rec.m_bWantOpposite = TRUE;
    rec.m_Zones.Add(new CLevelOperation(high->Clone(), LEVELOP_EXCLUDE));
    return TRUE;
  };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_FFT_EDITION, nullptr));
  // The source plus the two results, which take ids 2 and 3.
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2)->GetName(), u"P > Filtered");
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(3)->GetName(), u"P > Residue");
  COperator* op = m_doc->m_Bank.GetItemAt(1)->m_pOperator;
  ASSERT_NE(op, nullptr);
  std::unique_ptr<CDIB> thumbnail(op->MakeProfileThumbnail(&m_doc->m_Bank, nullptr, RECT{0, 0, 160, 48}, nullptr, 25));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->Width(), 160);
  EXPECT_EQ(thumbnail->Height(), 48);
  // Kept bars in the curve entry, excluded ones in the non-measured entry, the rest background.
  EXPECT_GT(CountIndexes(*thumbnail, 0, 0), 0);
  EXPECT_GT(CountIndexes(*thumbnail, 1, 1), 0);
  // The three entries must add up to all 7680 pixels, so any other colour index fails the test.
  EXPECT_EQ(CountIndexes(*thumbnail, 0, 1) + CountIndexes(*thumbnail, 253, 253), 160 * 48);
  if (const char* dir = std::getenv("QUORLANDS_LOOKS_PICTURES"))
    thumbnail->SaveToFile(CString::FromUtf8((std::string(dir) + "/frequency-edition-profile-thumbnail.png").c_str()), 4);
}

TEST_F(FrequencyEditionTest, TheInputsNonMeasuredPointsComeBackOnTheResultsAtTheirSize) {
  CKXMatrix16* source = MakeProfile(1000, [](int x) { return std::sin(x * 0.05); });
  source->NewMask();
  source->GetMask()->Fill(MASK_MEASURED);
  // 100 of 1000 points. On 1024 points the hole covers about 410 to 512, so 460 lies well inside
  // it, and 100 and 900 well outside.
  for (int x = 400; x < 500; ++x) source->GetMask()->Cell(x, 0) = MASK_NOT_MEASURED;
  const int id = AddSource(source);
  auto op = DefineAndRun<CFrequenciesEditionOperator, CFrequenciesEditionDialogRecord>(m_host, id, Answer({}));
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_lstResults.GetSize(), 2);
  for (INT_PTR i = 0; i < 2; ++i) {
    const auto* m = static_cast<CKXMatrix16*>(op->m_lstResults[i]);
    ASSERT_NE(m->GetMask(), nullptr);
    EXPECT_EQ(m->GetMask()->GetNx(), 1024);
    // The hole at 40..50 % of the extent, resampled.
    EXPECT_EQ(m->GetMask()->Cell(460, 0), MASK_NOT_MEASURED);
    EXPECT_EQ(m->GetMask()->Cell(100, 0), MASK_MEASURED);
    EXPECT_EQ(m->GetMask()->Cell(900, 0), MASK_MEASURED);
    delete m;
  }
  op->m_lstResults.RemoveAll();
}
