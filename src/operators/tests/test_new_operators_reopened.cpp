// A document whose bank holds results of the symmetry, spectrum, autocorrelation, axis edition and
// flatness operators, saved, opened and rebuilt: every result is the same again.
#include "AxisEditionOperator.h"
#include "FlatnessOperator.h"
#include "SpectrumOperator.h"
#include "SymmetryOperator.h"
#include "pair_fixture.h"

using namespace op_test;

class NewOperatorsReopenedTest : public PairOperatorTest {};

TEST_F(NewOperatorsReopenedTest, SavedOpenedAndRebuiltDocumentGivesIdenticalResults) {
  auto* s = MakeSurface(40, 24, [](int x, int y) { return std::sin(x * 0.4) * std::cos(y * 0.3) + (x >= 20 ? 2.0 : 0.0); }, u"S");
  // As a source opened from a file, its units normalised (an opened document normalises them too).
  s->ApplyUnitPreferences(CurrentComputationContext());
  AddSource(s);
  const UINT commands[] = {33202, 33233, 33212, 33253};
  std::vector<int> ids;
  for (UINT nCommand : commands) {
    m_doc->m_pCurrentStudiable = s;
    m_host.m_script = [](COperatorDialogRecord& r) {
      if (auto* sym = dynamic_cast<CSymmetryDialogRecord*>(&r)) sym->m_bZSymmetry = TRUE;
      if (auto* axes = dynamic_cast<CAxisEditionDialogRecord*>(&r)) {
        axes->m_XAxis.m_bSpacingModified = TRUE;
        axes->m_XAxis.m_dNewSpacing = 3.0;
      }
      return TRUE;
    };
    const auto made = RunCommand(nCommand);
    ASSERT_EQ(made.size(), 1u) << nCommand;
    ids.push_back(m_doc->m_Bank.GetIdOfStudiable(made[0]));
  }
  CKXDocument second;
  ASSERT_TRUE(OpenBank(SaveBank(*m_doc), second));
  ASSERT_EQ(second.m_Bank.GetCount(), m_doc->m_Bank.GetCount());
  for (int id : ids) {
    SCOPED_TRACE(id);
    // The opened source has its units normalised: heights compare in millimetres.
    const auto* a = dynamic_cast<const CKXMatrix16*>(second.m_Bank.FindStudiableById(id));
    const auto* b = dynamic_cast<const CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetNx(), b->GetNx());
    ASSERT_EQ(a->GetNy(), b->GetNy());
    EXPECT_NEAR(a->GetStepMm(AXIS_X), b->GetStepMm(AXIS_X), 1e-12);
    const double tolerance = 1e-9 + 1e-9 * std::fabs(b->GetStepMm(AXIS_Z) * (b->GetZMax() - b->GetZMin()));
    for (int y = 0; y < a->GetNy(); ++y)
      for (int x = 0; x < a->GetNx(); ++x)
        ASSERT_NEAR(a->At(x, y) * a->GetStepMm(AXIS_Z), b->At(x, y) * b->GetStepMm(AXIS_Z), tolerance) << x << "," << y;
  }
}
