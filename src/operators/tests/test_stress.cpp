// The stress difference map of two discs: identical scans, a tilt levelled away, a bow that remains,
// refusals, a meridian that cannot be levelled, the bank losing an input, and records.
#include "DiscMatrix.h"
#include "StressOperator.h"
#include "pair_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_STRESS = 33260;

// A meridian disc of diameters: 101 radii over -1 .. 1 mm, 12 angles of 15 degrees.
CDiscMatrix* MakeScan(const std::function<double(double, int)>& f, const char16_t* name) {
  constexpr int nx = 101, ny = 12;
  auto* d = new CDiscMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
  }
  d->SetStep(AXIS_X, 0.02);
  d->SetAxisOffset(AXIS_X, -1.0);
  d->SetStep(AXIS_Z, 1e-6);
  for (SHORT unitAxis : {AXIS_Y}) {
    d->SetStepUnit(unitAxis, u"°");
    d->SetLengthUnit(unitAxis, u"°");
  }
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, 15.0);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) d->At(x, y) = static_cast<LONG>(std::lround(f(-1.0 + 0.02 * x, y) * 1000.0));
  d->RecomputeZRange();
  d->SetName(name);
  return d;
}

double Wafer(double r, int y) { return 3.0 * r * r * r - 2.0 * r + 0.5 * y; }

}  // namespace

class StressTest : public PairOperatorTest {
 protected:
  void AnswerScans(const CKXObject* pre, const CKXObject* post) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CStressDialogRecord&>(r);
      rec.m_pPreScan = pre, rec.m_pPostScan = post;
      rec.m_nPolynomeDegree = 5;
      return TRUE;
    };
  }
  // The largest height (µm) of the map's measured points, from the map's centre.
  static double Spread(const CKXMatrix16& m) {
    double lo = 1e300, hi = -1e300;
    for (int y = 0; y < m.GetNy(); ++y)
      for (int x = 0; x < m.GetNx(); ++x)
        if (!m.GetMask() || m.GetMask()->IsMeasured(x, y)) lo = std::min(lo, HeightUm(m, x, y)), hi = std::max(hi, HeightUm(m, x, y));
    return hi - lo;
  }
};

TEST_F(StressTest, IdenticalScansAndATiltGiveZeroAndABowRemains) {
  struct Case {
    const char* what;
    std::function<double(double, int)> post;
    double dMinSpread, dMaxSpread;
  };
  const Case cases[] = {
      {"identical", Wafer, 0.0, 0.01},
      {"tilt", [](double r, int y) { return Wafer(r, y) + 4.0 * r * (y + 1); }, 0.0, 0.01},
      // A bow of 6 µm at the edge: zero at the centre, levelled on the ends, so 6 µm down the middle.
      {"bow", [](double r, int y) { return Wafer(r, y) + 6.0 * r * r; }, 5.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* pre = MakeScan(Wafer, u"Pre");
    auto* post = MakeScan(c.post, u"Post");
    AddSource(pre);
    AddSource(post);
    AnswerScans(pre, post);
    const auto out = RunCommand(ID_STRESS);
    ASSERT_EQ(out.size(), 1u);
    auto* map = dynamic_cast<CDiscMatrix*>(out[0]);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetName(), CString(u"Pre&Post > Difference Map from Stress Operator"));
    EXPECT_EQ(map->GetNy(), 12);
    EXPECT_TRUE(map->m_bZAbsolute);
    const double spread = Spread(*map);
    EXPECT_GE(spread, c.dMinSpread);
    EXPECT_LE(spread, c.dMaxSpread);
  }
}

TEST_F(StressTest, RefusalsAndTheBankLosingAScan) {
  auto* pre = MakeScan(Wafer, u"Pre");
  AddSource(pre);
  // One disc only: the operator cannot be prepared.
  EXPECT_TRUE(RunCommand(ID_STRESS).empty());
  EXPECT_NE(ReadLog().find("CStressOperator::InitOperator() failed"), std::string::npos);

  auto* post = MakeScan([](double r, int y) { return Wafer(r, y) + r * r; }, u"Post");
  AddSource(post);
  AnswerScans(pre, post);
  ASSERT_EQ(RunCommand(ID_STRESS).size(), 1u);
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  // Deleting a scan leaves one input of the two needed: the map goes too.
  m_doc->DeleteBankItem(m_doc->m_Bank.FindPositionById(2));
  EXPECT_EQ(m_doc->m_Bank.GetCount(), 1);
}

TEST_F(StressTest, RecordsOfBothSchemas) {
  auto current = OperatorRecord<CStressOperator>(2, {1, 2}, [](CArchive& ar) {
    ar << LONG(3);
    model_archive::WriteZeros(ar, 48);
  });
  auto op = ReadOperator<CStressOperator>(current, m_doc.get());
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_nPolynomeDegree, 3);
  EXPECT_EQ(WriteOperator(*op), current);
  auto old = ReadOperator<CStressOperator>(
      OperatorRecord<CStressOperator>(1, {1, 2}, [](CArchive& ar) { model_archive::WriteZeros(ar, 64); }), m_doc.get());
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->m_nPolynomeDegree, 5);
}
