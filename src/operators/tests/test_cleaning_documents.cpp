// A document saved, opened and rebuilt gives what the frequency edition, retouching, fill-in, motif
// segmentation and partition levelling gave the first time, each from its command with a scripted
// dialog; a second save of the opened document gives the same bytes.
#include <cmath>
#include <functional>

#include "BinaryMatrix.h"
#include "FrequenciesEditionOperator.h"
#include "Mask.h"
#include "MotifOperators.h"
#include "OperatorCommands.h"
#include "RetouchOperators.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "reopen_fixture.h"
#include "shape_fixture.h"

using namespace op_test;

namespace cleaning_test {

// The long wave repeats about every 12 samples along (0.34, 0.94), which is nearly a unit vector.
// The x-squared term adds a slow bend, close to 4 at x = 89, and the last sine a weaker short
// wave, so spectrum, motif and levelling steps each have something to work on.
double Texture(int x, int y) {
  return 2.0 * std::sin(2.0 * M_PI * (x * 0.34 + y * 0.94) / 12.0) + 5e-4 * x * x + 0.3 * std::sin(x * 0.9 + y * 1.7);
}

// One command run on one kind of source. The fill function plays the user: it receives the dialog
// record the command opened and sets the choices in it.
struct Case {
  const char* pszName;
  bool bProfile, bHoles;
  UINT nCommand;
  std::function<void(COperatorDialogRecord&)> fill;
};

}  // namespace cleaning_test

using namespace cleaning_test;

class CleaningDocumentTest : public OperatorTest {};

TEST_F(CleaningDocumentTest, SavedOpenedAndRebuiltDocumentsGiveTheSameResults) {
  const cleaning_test::Case cases[] = {
      {"profile spectrum edited", true, false, 33211,
       [](COperatorDialogRecord& r) {
         // The cast is to a reference, so a command that opens another dialog throws std::bad_cast
         // here instead of passing unnoticed.
         auto& rec = dynamic_cast<CFrequenciesEditionDialogRecord&>(r);
         rec.m_bWantFiltered = rec.m_bWantOpposite = TRUE;
         rec.m_Zones.Add(new CLevelOperation(MakeRectangleSnake(0.0, 0.0, 0.4, 1.0), LEVELOP_EXCLUDE));
       }},
      {"surface spectrum edited", false, false, 33211,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CFrequenciesEditionDialogRecord&>(r);
         rec.m_bWantFiltered = rec.m_bWantOpposite = TRUE;
         rec.m_Zones.Add(new CLevelOperation(MakeRectangleSnake(0.45, 0.45, 0.55, 0.55), LEVELOP_EXCLUDE));
         // The inversion carries no shape and comes second, after the exclusion it follows in the
         // list.
         rec.m_Zones.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
       }},
      {"surface retouched", false, true, 33243,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CRetouchDialogRecord&>(r);
         auto* region = new CArchivedDefectsNMPOperation;
         // The region step goes into the list before the fill step, so the saved document must
         // keep both kinds of step and their order.
         region->m_nKind = RETOUCH_STEP_REGION, region->m_nAreaType = 1;
         region->m_pSnake.reset(MakeRectangleSnake(0.2, 0.2, 0.4, 0.5));
         region->m_nMethod = DEFECTS_MEAN, region->m_nReferenceSource = DEFECTS_REFERENCE_OUTLINE;
         rec.m_Operations.Add(region);
         auto* fill = new CArchivedDefectsNMPOperation;
         fill->m_nKind = RETOUCH_STEP_FILL, fill->m_bNMPParams = TRUE, fill->m_nMethod = DEFECTS_SMOOTH;
         rec.m_Operations.Add(fill);
       }},
      {"profile filled", true, true, 33230,
       [](COperatorDialogRecord& r) { dynamic_cast<CNonMeasuredPointsDialogRecord&>(r).m_nFillInMethod = FILL_IN_LINE; }},
      {"surface filled", false, true, 33230,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CNonMeasuredPointsDialogRecord&>(r);
         rec.m_nFillInMethod = FILL_IN_VALUE, rec.m_nValue = 0, rec.m_bDilationBeforeFilling = TRUE;
       }},
      {"shapes segmented", false, false, 33254,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CBinaryPatternDialogRecord&>(r);
         rec.m_nGrainType = MOTIF_SHAPES, rec.m_bUseArea = TRUE, rec.m_dArea = 0.01;
       }},
      {"partitions levelled", false, false, 33256,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CPartitionLevellingDialogRecord&>(r);
         rec.m_nLevellingOperation = PARTITION_LEVEL_ROTATION;
         // Clicks on partitions change the operator and not just the record, so this script works
         // on the operator behind the dialog.
         auto* op = static_cast<CPartitionLevellingOperator*>(r.m_pOperator);
         op->PrepareGradient(rec.m_nFilterSize);
         // The gradient is prepared first. This call and the one after the clicks differ in the
         // sixth argument alone, TRUE here and FALSE there.
         op->ComputePartitions(nullptr, nullptr, nullptr, FALSE, rec.m_nLevellingOperation, TRUE, rec.m_bUseHeight,
                               rec.m_bUseArea, 0.0, rec.m_dHeight, rec.m_dArea);
         op->TogglePartitionAt(0, 10, 10);
         op->TogglePartitionAt(0x0008, 60, 40);
         // The dialog recomputes after each click.
         op->ComputePartitions(nullptr, nullptr, nullptr, FALSE, rec.m_nLevellingOperation, FALSE, rec.m_bUseHeight,
                               rec.m_bUseArea, 0.0, rec.m_dHeight, rec.m_dArea);
       }},
  };
  for (const cleaning_test::Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // A profile is row 0 of the texture, 700 points long; a surface is 90 by 70, so the clicks at
    // (10, 10) and (60, 40) fall inside it.
    CKXMatrix16* source = c.bProfile ? MakeProfile(700, [](int x) { return Texture(x, 0); }) : MakeSurface(90, 70, Texture);
    if (c.bHoles) {
      source->NewMask();
      // The new mask is filled as measured before the hole is cut, so exactly six points, x = 30
      // to 35, are missing: in row 40 of a surface, or in the single row of a profile.
      source->GetMask()->Fill(MASK_MEASURED);
      for (int x = 30; x < 36; ++x) source->GetMask()->Cell(x, c.bProfile ? 0 : 40) = MASK_NOT_MEASURED;
    }
    const int id = AddSource(source);
    // The script captures the case by reference, which holds because the command runs it within
    // the same pass of the loop.
    m_host.m_script = [&](COperatorDialogRecord& r) {
      c.fill(r);
      return TRUE;
    };
    ASSERT_TRUE(RunOperatorCommand(m_doc.get(), c.nCommand, nullptr));
    ExpectSameAfterReopening(*m_doc, id);
    // The fixture is taken down and set up by hand so that each case starts from the fixture's
    // initial state. The last SetUp is matched by the TearDown that the test framework calls
    // itself; a failed ASSERT leaves before this pair, so the calls stay balanced there too.
    TearDown();
    SetUp();
  }
}
