// Spectrum images (sizes by resampling or simple resize, peaks linear and in decibels, flagged
// inputs) and the autocorrelation and intercorrelation images; their records.
#include <numbers>

#include "CorrelationOperators.h"
#include "Mask.h"
#include "MetrologyPrefs.h"
#include "ProfileAccess.h"
#include "SpectrumOperator.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_SPECTRUM = 33233;
constexpr UINT ID_AUTOCORRELATION = 33212;
constexpr UINT ID_INTERCORRELATION = 33232;

// The product starts with a double, so nCycles * x / n is not cut to an integer. With whole cycles
// over n points the sine closes on itself, and its spectrum falls on single bins.
double Sine(int x, int nCycles, int n, double dAmplitudeUm) {
  return dAmplitudeUm * std::sin(2.0 * std::numbers::pi * nCycles * x / n);
}

// The column of the largest sample of row y.
int PeakColumn(const CKXMatrix16& m, int y = 0, int nFrom = 0) {
  // Only a larger sample replaces the best one, so the leftmost of equal peaks wins. A spectrum
  // has the same peak on both sides of its centre; nFrom lets a caller start past the centre to
  // find the right one.
  int best = nFrom;
  for (int x = nFrom; x < m.GetNx(); ++x)
    if (m.At(x, y) > m.At(best, y)) best = x;
  return best;
}

// The mode is saved in the preferences, where ComputeSpectrum picks it up, and stays there after
// the call. A test that changes it therefore sets it back.
void SetFilterMode(int n) {
  CFilterPrefs prefs;
  prefs.m_nFilterMode = n;
  prefs.Save();
}

}  // namespace

class SpectrumTest : public OperatorTest {};

TEST_F(SpectrumTest, ProfileSizesByResamplingAndBySimpleResize) {
  std::unique_ptr<CKXMatrix16> p(MakeProfile(1000, [](int x) { return Sine(x, 37, 1000, 1.0); }));
  struct Case {
    int nMode, nPoints;
  };
  // Mode 0 resamples and keeps the 1000 points; mode 1 resizes them to 1024, the next power of
  // two.
  for (const Case c : {Case{0, 1000}, Case{1, 1024}}) {
    SetFilterMode(c.nMode);
    std::unique_ptr<CKXMatrix16> image;
    ASSERT_EQ(CSpectrumOperator::ComputeSpectrum(p.get(), image, FALSE, 1), 1) << c.nMode;
    EXPECT_EQ(image->GetNx(), c.nPoints);
    EXPECT_EQ(image->GetNy(), 1);
    // The zero frequency lies at column n / 2, so the axis starts at -500 for 1000 points and at
    // -512 for 1024. With a step of 1, X counts the bins.
    EXPECT_EQ(image->GetAxisOffset(AXIS_X), 0.0 - c.nPoints / 2);
    EXPECT_EQ(image->GetStep(AXIS_X), 1.0);
    EXPECT_EQ(image->GetStepUnit(AXIS_X), CString());
    EXPECT_TRUE(image->m_bXAbsolute && image->m_bYAbsolute && image->m_bZAbsolute);
  }
  SetFilterMode(0);
}

TEST_F(SpectrumTest, SinusoidsPeakAtTheirBinsLinearAndInDecibels) {
  // 2 µm at 50 cycles and 0.2 µm at 120, over a power-of-two length, no window.
  std::unique_ptr<CKXMatrix16> p(
      MakeProfile(1024, [](int x) { return Sine(x, 50, 1024, 2.0) + Sine(x, 120, 1024, 0.2); }));
  std::unique_ptr<CKXMatrix16> lin, db;
  ASSERT_EQ(CSpectrumOperator::ComputeSpectrum(p.get(), lin, FALSE, 0), 1);
  ASSERT_EQ(CSpectrumOperator::ComputeSpectrum(p.get(), db, TRUE, 0), 1);
  ASSERT_EQ(lin->GetNx(), 1024);
  // The centre is column 512, so 50 cycles give peaks at 462 and 562. The search from column 0
  // finds the left one; the next starts at 513 and finds the right one.
  EXPECT_EQ(PeakColumn(*lin), 512 - 50);
  EXPECT_EQ(PeakColumn(*lin, 0, 513), 512 + 50);
  EXPECT_EQ(PeakColumn(*db), 512 - 50);
  // |z| / N of a sine of amplitude A is A / 2 at each of its two bins.
  const double zStepUm = lin->GetStepMm(AXIS_Z) * 1000.0;
  // Column 812 belongs to neither sine, so its level stands for zero. Subtracting it removes the
  // offset of the stored samples: the sines of 2 and 0.2 µm then give 1.0 and 0.1 µm.
  const double floor = lin->At(512 + 300, 0) * zStepUm;
  EXPECT_NEAR(lin->At(512 + 50, 0) * zStepUm - floor, 1.0, 0.01);
  EXPECT_NEAR(lin->At(512 + 120, 0) * zStepUm - floor, 0.1, 0.01);
  // Ten times the amplitude is 10 dB more.
  EXPECT_EQ(db->GetStepUnit(AXIS_Z), CString(u"dBc"));
  // The scale is ten times the logarithm of the amplitude ratio: 2 / 0.2 = 10 gives 10 dB, where a
  // scale of 20 would give 20. In a difference of two samples the offset drops out.
  EXPECT_NEAR((db->At(512 + 50, 0) - db->At(512 + 120, 0)) * db->GetStep(AXIS_Z), 10.0, 0.05);
}

TEST_F(SpectrumTest, CommandOnAFlaggedSurfaceGivesNoMeasuredPointAndRecordsReadBack) {
  auto* s = MakeSurface(20, 12, [](int x, int y) { return Sine(x, 3, 20, 1.0) + y * 0.01; }, u"S");
  // The heights are marked unusable although the samples are there. The command must still deliver
  // an image of the full size, with every point masked.
  s->SetNoUsableHeights(TRUE);
  AddSource(s);
  auto* image = static_cast<CKXMatrix16*>(RunScripted<CSpectrumDialogRecord>(*m_doc, m_host, ID_SPECTRUM, [](auto& r) {
    r.m_nModeLog = 0;
    r.m_nWindowFunctionType = 1;
  }));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetName(), CString(u"S > FFT Spectrum"));
  EXPECT_EQ(image->GetNx(), 20);
  EXPECT_EQ(image->GetNy(), 12);
  ASSERT_NE(image->GetMask(), nullptr);
  const CMask& mask = *image->GetMask();
  for (UINT i = 0; i < mask.GetCellCount(); ++i) ASSERT_EQ(mask.GetCells()[i], MASK_NOT_MEASURED) << i;
  // The default given here is 1, so a 0 can only come from the choice the command stored.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\FourierTransform", u"m_bModeLog", 1), 0u);

  // Schema 1 has neither flag: the log mode stays the constructor's, the window is none.
  for (unsigned nSchema : {1u, 2u}) {
    objects_test::Bytes bytes = objects_test::Store([nSchema](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CSpectrumOperator));
      // The log flag comes first and the window second. Their values, 0 and 1, both differ from
      // what schema 1 leaves, so each is seen to be read.
      if (nSchema >= 2) ar << LONG(0) << LONG(1);
      model_archive::WriteZeros(ar, 64);
    });
    SetOperatorRecordSchema(bytes, nSchema);
    auto op = ReadOperatorRecord<CSpectrumOperator>(bytes, m_doc.get());
    ASSERT_TRUE(op);
    EXPECT_EQ(op->m_nWindowFunctionType, nSchema == 1 ? 0 : 1);
    EXPECT_EQ(op->m_bModeLog, nSchema == 1 ? TRUE : FALSE);
    // The expected operator holds nothing but the input and the two options. Comparing the stored
    // bytes shows that reading changed no other field that is written.
    CSpectrumOperator expected;
    expected.m_nInputId = 1;
    expected.m_aInputIds.Add(1);
    expected.m_bModeLog = op->m_bModeLog, expected.m_nWindowFunctionType = op->m_nWindowFunctionType;
    EXPECT_EQ(StoreOperator(*op), StoreOperator(expected)) << nSchema;
  }
}

class CorrelationTest : public OperatorTest {};

TEST_F(CorrelationTest, AutocorrelationOfASinusoidIsACosine) {
  auto* p = MakeProfile(256, [](int x) { return Sine(x, 8, 256, 3.0); }, u"P");
  AddSource(p);
  m_host.m_script = [](COperatorDialogRecord&) -> BOOL { ADD_FAILURE() << "no dialog expected"; return FALSE; };
  auto* c = static_cast<CKXMatrix16*>(RunScripted<COperatorDialogRecord>(*m_doc, m_host, ID_AUTOCORRELATION, [](auto&) {}));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(m_host.m_dialogs.empty());
  EXPECT_EQ(c->GetName(), CString(u"P > Autocorrelated"));
  ASSERT_EQ(c->GetNx(), 256);
  // Lag 0 lies in the middle column, and a positive lag is counted to the right from there.
  const int mid = 128;
  const double peak = c->At(mid, 0);
  // A period of 32 points: the cosine is 1 at lags 0 and 32, -1 at 16, 0 at 8, up to what the
  // products average over the overlap of the sine and its shifted copy (part of a period).
  auto overlap = [](int lag) {
    // s0 is the mean square of the sine, and s the mean product over the 256 - lag points where
    // both copies exist. At lag 8 those 248 points are 7.75 periods, so the value is about 0.02
    // and not 0. That is ten times the tolerance below, hence this sum instead of a plain cosine.
    double s = 0, s0 = 0;
    for (int x = 0; x < 256; ++x) s0 += Sine(x, 8, 256, 1.0) * Sine(x, 8, 256, 1.0) / 256;
    for (int x = 0; x + lag < 256; ++x) s += Sine(x, 8, 256, 1.0) * Sine(x + lag, 8, 256, 1.0) / (256 - lag);
    return s / s0;
  };
  EXPECT_GT(peak, 0.0);
  // Dividing by the peak removes the amplitude of 3 µm, so the unit sine in overlap can serve as
  // the reference.
  for (int lag : {32, 16, 8, 100}) EXPECT_NEAR(c->At(mid + lag, 0) / peak, overlap(lag), 0.002) << lag;
  EXPECT_NEAR(c->At(mid + 16, 0) / peak, -1.0, 0.02);
}

TEST_F(CorrelationTest, IntercorrelationPeaksAtTheShiftAndFailsWithoutItsSecondInput) {
  auto bumps = [](int x, int y) { return std::exp(-((x - 30) * (x - 30) + (y - 20) * (y - 20)) / 20.0) * 5.0; };
  auto* a = MakeSurface(64, 64, bumps, u"A");
  // The bump of A is centred at (30, 20), and that of B at (36, 23).
  auto* b = MakeSurface(64, 64, [&](int x, int y) { return bumps(x - 6, y - 3); }, u"B");
  // B goes into the bank first and gets id 1, A gets 2 and the result 3. The order of the inputs
  // must then come from the dialog and not from the bank.
  const int idB = AddSource(b);
  AddSource(a);
  auto* c = static_cast<CKXMatrix16*>(RunScripted<CIntercorrelationDialogRecord>(
      *m_doc, m_host, ID_INTERCORRELATION, [=](auto& r) { r.m_pFirst = a, r.m_pSecond = b; }));
  ASSERT_NE(c, nullptr);
  int bx = 0, by = 0;
  for (int y = 0; y < c->GetNy(); ++y)
    for (int x = 0; x < c->GetNx(); ++x)
      if (c->At(x, y) > c->At(bx, by)) bx = x, by = y;
  // Only the size of the shift is checked, six columns and three rows from the centre; its sign
  // depends on which input is moved against the other.
  EXPECT_EQ(std::abs(bx - c->GetNx() / 2), 6);
  EXPECT_EQ(std::abs(by - c->GetNy() / 2), 3);
  auto* op = dynamic_cast<CIntercorrelationOperator*>(m_doc->m_Bank.FindItemById(3)->m_pOperator);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op->m_aInputIds[1], static_cast<UINT>(idB));
  // Gone from the bank: the re-run fails.
  op->m_aInputIds[1] = 99;
  EXPECT_FALSE(op->RunOperator());

  // On a profile: no dialog, nothing made.
  auto* p = MakeProfile(64, [](int x) { return x * 0.1; }, u"P");
  AddSource(p);
  m_host.m_dialogs.clear();
  // The count is taken after the profile is added, so any difference would come from the command.
  const INT_PTR before = m_doc->m_Bank.GetCount();
  EXPECT_FALSE(RunOperatorCommand(m_doc.get(), ID_INTERCORRELATION, nullptr));
  EXPECT_TRUE(m_host.m_dialogs.empty());
  EXPECT_EQ(m_doc->m_Bank.GetCount(), before);
}

TEST_F(CorrelationTest, RecordsReadTheirReserveAsTheirSchemasHaveIt) {
  for (unsigned nSchema : {1u, 2u}) {
    objects_test::Bytes bytes = objects_test::Store([nSchema](CArchive& ar) {
      WriteOperatorHead(ar, RUNTIME_CLASS(CAutoCorrelationOperator));
      // Schema 1 ends after the head and schema 2 adds the reserve. Reading a reserve that is not
      // there would run past the end of the older record.
      if (nSchema >= 2) model_archive::WriteZeros(ar, 64);
    });
    SetOperatorRecordSchema(bytes, nSchema);
    auto op = ReadOperatorRecord<CAutoCorrelationOperator>(bytes, m_doc.get());
    ASSERT_TRUE(op) << nSchema;
    CAutoCorrelationOperator expected(1);
    EXPECT_EQ(StoreOperator(*op), StoreOperator(expected)) << nSchema;
  }
  // For this operator a record that stops after its head must raise an archive error and not be
  // read as complete.
  objects_test::Bytes inter = objects_test::Store([](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CIntercorrelationOperator));
  });
  EXPECT_NE(OperatorRecordCause(inter, m_doc.get()), 0);
}

TEST_F(SpectrumTest, AnUnflaggedImageIsAllMeasuredAndSpreadsOverItsRange) {
  // Squares of 6 x 6 points, 0.4 µm high, on a slight ramp: x / 6 and y / 6 are integer divisions.
  // The relief gives the image more than one level.
  std::unique_ptr<CKXMatrix16> s(MakeSurface(48, 36, [](int x, int y) { return 0.4 * ((x / 6 + y / 6) % 2) + 0.01 * x; }));
  std::unique_ptr<CKXMatrix16> image;
  ASSERT_EQ(CSpectrumOperator::ComputeSpectrum(s.get(), image, TRUE, 1), 1);
  // No mask at all is how an image says that every point is measured, unlike the flagged surface
  // above, whose mask covers everything.
  EXPECT_EQ(image->GetMask(), nullptr);
  EXPECT_LT(image->GetZMin(), image->GetZMax());
}
