// A document saved, opened and rebuilt gives what the binary-image, spatial and morphological
// filtering operators gave the first time, each run from its command with a scripted dialog; a
// second save of the opened document gives the same bytes.
#include <algorithm>
#include <cmath>
#include <functional>

#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "MorphologicalFilteringOperator.h"
#include "OperatorCommands.h"
#include "SpatialFilteringOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

enum class ESource { Profile, Surface, Binary };

struct ReopenCase {
  const char* pszName;
  ESource source;
  UINT nCommand;
  // Plays the user in the dialog of nCommand. Members it leaves alone keep the values the operator
  // put in the record.
  std::function<void(COperatorDialogRecord&)> fill;
};

// Two waves of different directions and periods plus a slow twist, so the pattern does not simply
// repeat and a shifted or transposed result would differ in its samples.
double Ripples(int x, int y) { return 2.0 * std::sin(x * 0.31 + y * 0.12) + 0.4 * std::cos(y * 0.9) + 0.001 * x * y; }

// Kind, name, samples and Z offset of a result and of its rebuilt twin.
void ExpectSameResult(const CKXObject* pFirst, const CKXObject* pRebuilt) {
  // A cast of a null pointer gives null, so an object missing from either document fails the
  // assertion below instead of crashing. That assertion leaves this helper only; the calling test
  // goes on with the next pair.
  const auto* a = dynamic_cast<const CKXMatrix16*>(pFirst);
  const auto* b = dynamic_cast<const CKXMatrix16*>(pRebuilt);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  SCOPED_TRACE(a->GetName().ToUtf8());
  EXPECT_EQ(a->GetStudiableType(), b->GetStudiableType());
  EXPECT_EQ(a->GetName(), b->GetName());
  ASSERT_EQ(a->GetSampleCount(), b->GetSampleCount());
  // Samples must match exactly, with no tolerance. The count is asserted first because std::equal
  // reads as many samples from b as a has.
  EXPECT_TRUE(std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples()));
  EXPECT_DOUBLE_EQ(a->GetAxisOffsetMm(AXIS_Z), b->GetAxisOffsetMm(AXIS_Z));
}

}  // namespace

class FiltersReopenedTest : public OperatorTest {};

TEST_F(FiltersReopenedTest, SavedOpenedAndRebuiltDocumentsGiveTheSameResults) {
  const ReopenCase cases[] = {
      {"closing of grains, border grains removed", ESource::Binary, 33220,
       [](COperatorDialogRecord& r) {
         // The reference cast throws if the command brings up another dialog's record, so a wrong
         // command number cannot pass unnoticed.
         auto& rec = dynamic_cast<CMorphoDialogRecord&>(r);
         rec.m_nOperation = BINARY_MORPHO_CLOSING, rec.m_bRemoveEdges = TRUE, rec.m_nDeepness = 3, rec.m_nIteration = 2;
       }},
      {"grains sorted by their maximum diameter", ESource::Binary, 33221,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CGrainSortingDialogRecord&>(r);
         // Both images are requested, so this case compares two results of one operator after
         // reopening, as does the median with its residue.
         rec.m_nCriterionIndex = 5, rec.m_dThreshold = 0.004, rec.m_bAboveImage = rec.m_bBelowImage = TRUE;
       }},
      {"median and its residue", ESource::Surface, 33208,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CSpatialFilteringDialogRecord&>(r);
         rec.m_nFilterType = SPATIAL_MEDIAN, rec.m_nWidth = 5, rec.m_bWantOpposite = TRUE;
       }},
      {"Sobel Y", ESource::Surface, 33208,
       [](COperatorDialogRecord& r) { dynamic_cast<CSpatialFilteringDialogRecord&>(r).m_nFilterType = SPATIAL_SOBEL_Y; }},
      {"profile opened and closed by a disc", ESource::Profile, 33248,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CMorphologicalFilteringDialogRecord&>(r);
         rec.m_nOperation = 5, rec.m_nElementForm = MORPHO_ELEMENT_DISC, rec.m_dElementSize = 0.006;
       }},
      {"surface eroded by a disc", ESource::Surface, 33248,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CMorphologicalFilteringDialogRecord&>(r);
         rec.m_nOperation = 3, rec.m_nElementForm = MORPHO_ELEMENT_DISC, rec.m_dElementSize = 0.005;
       }},
  };
  for (const ReopenCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    CKXObject* source = nullptr;
    // A profile is row 3 of the same relief.
    if (c.source == ESource::Profile) source = MakeProfile(600, [](int x) { return Ripples(x, 3); });
    if (c.source == ESource::Surface) source = MakeSurface(70, 50, Ripples);
    if (c.source == ESource::Binary) {
      CKXMatrix16* relief = MakeSurface(60, 45, Ripples);
      // The image is built from a relief to get its size and axes, then its samples are
      // overwritten. The relief is not put in the bank, so it is deleted here.
      auto* image = new CBinaryMatrix(*relief);
      delete relief;
      // The threshold of 800 applies to raw samples, not to µm: higher ones become -1 and the
      // others 0.
      for (size_t i = 0; i < image->GetSampleCount(); ++i) image->GetSamples()[i] = image->GetSamples()[i] > 800 ? -1 : 0;
      // Writing through GetSamples does not touch the stored range, so it has to be set to match
      // the two values.
      image->SetZRange(-1, 0);
      source = image;
    }
    const int id = AddSource(source);
    ASSERT_NE(RunScripted<COperatorDialogRecord>(*m_doc, m_host, c.nCommand, c.fill), nullptr);
    // Ids are given in order from 1, so the count is also the id of the last result; the results
    // of this run are id + 1 to nLast.
    const int nLast = static_cast<int>(m_doc->m_Bank.GetCount());

    // Opened and rebuilt: every result as the run made it; saved again: the same bytes once more.
    CKXDocument reopened, again;
    const objects_test::Bytes first = SaveBank(*m_doc);
    ASSERT_TRUE(OpenBank(first, reopened));
    ASSERT_EQ(static_cast<int>(reopened.m_Bank.GetCount()), nLast);
    for (int k = nLast; k > id; --k) ExpectSameResult(m_doc->m_Bank.FindStudiableById(k), reopened.m_Bank.FindStudiableById(k));
    // The bytes compared come from two saves of opened documents: this one and the save of the
    // document opened from it. The first save serves as input for the rebuild.
    const objects_test::Bytes second = SaveBank(reopened);
    ASSERT_TRUE(OpenBank(second, again));
    EXPECT_EQ(SaveBank(again), second);
    // Gives the next case an empty document whose ids start again at 1. SetUp has to follow,
    // because the framework calls TearDown once more when the test ends.
    TearDown();
    SetUp();
  }
}
