// The step-height results list in its three layouts (per step, mean over many steps, per cursor set)
// and the values it publishes in the document's results.
#include "step_height_fixture.h"

#include "NoValue.h"

namespace step_height_test {
namespace {

using Frame = CStepHeightMeasurementReserve;

// Puts results into the frame by hand in place of a computation. The count n is independent of the
// array lengths, so a case can make them disagree. The minimum and both total heights receive the
// same numbers as the maximum heights, which is why those rows repeat each other in the expected
// tables.
void Steps(Frame& f, int n, const std::vector<double>& heights, const std::vector<double>& means,
           const std::vector<double>& widths) {
  f.m_nbSteps = n;
  f.m_aStepHeights = heights;
  f.m_aStepMeanHeights = means;
  f.m_aStepWidths = widths;
  f.m_aStepMinHeights = heights;
  f.m_aTotalHeightVPV = f.m_aTotalHeightVP = heights;
}

// Hides every value, then shows the listed ones. Numbers count from 1 and must not exceed the
// descriptor count: {1, 4, 5, 6} shows descriptors 0, 3, 4 and 5.
void ShowOnly(Frame& f, std::initializer_list<int> values) {
  for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i) f.m_Descriptors[i]->m_bVisible = FALSE;
  for (int v : values) f.m_Descriptors[v - 1]->m_bVisible = TRUE;
}

// Prepares manual cursor sets. The arrays hold two entries whatever nCouples is, so the number of
// columns comes from the couples: 4 give two sets, 3 give one and 1 gives none.
void CursorSets(Frame& f, int nCouples) {
  f.m_nStepMethod = STEP_METHOD_MANUAL;
  f.m_bCursorSetMode = TRUE;
  f.nCoupleOfBarsNb = nCouples;
  for (std::vector<double>& v : f.m_aPerStepValues) v = {NO_VALUE, NO_VALUE};
  // The two sets hold different values, which shows what is published under a name without a
  // number: with two sets the last one counts (NO_VALUE for the slope, 3 for the area), with one
  // set it is 30.
  f.m_aPerStepValues[7] = {30, NO_VALUE};  // slope
  f.m_aPerStepValues[11] = {2, 3};         // area
  ShowOnly(f, {14, 18, 22});
}

// Each case fills a new frame, rebuilds its table and compares the whole list, header row
// included. "*****" stands for a missing value. Per-step results are published with the step
// number in brackets, the means and cursor sets under the bare name.
TEST_F(StepHeightTest, ResultTablesAndWhatTheyPublish) {
  AddGrooves(2001, {{900, 1100, 1000}});
  const struct {
    const char* name;
    std::function<void(Frame&)> set;
    std::vector<std::string> rows;
    std::vector<std::pair<const char16_t*, double>> results;
  } cases[] = {
      {"three low steps",
       [](Frame& f) { Steps(f, 3, {1, 2, 3}, {0.5, 1, 1.5}, {0.1, 0.2, 0.3}); },
       {"|1|2|3", "Maximum depth|1 µm|2 µm|3 µm", "Mean depth|0.5 µm|1 µm|1.5 µm", "Width|0.1 mm|0.2 mm|0.3 mm"},
       {{u"Maximum depth(1)", 1}, {u"Maximum depth(3)", 3}, {u"Mean depth(2)", 1}, {u"Width(3)", 0.3}}},
      {"three high steps",
       [](Frame& f) {
         // Turns the row names from "depth" to "height"; the numbers themselves keep their sign.
         f.m_bPositiveSteps = TRUE;
         Steps(f, 3, {1, 2, 3}, {0.5, 1, 1.5}, {0.1, 0.2, 0.3});
         ShowOnly(f, {1, 4, 5, 6});
       },
       {"|1|2|3", "Maximum height|1 µm|2 µm|3 µm", "Total height v-p-v|1 µm|2 µm|3 µm",
        "Total height v-p|1 µm|2 µm|3 µm", "Minimum height|1 µm|2 µm|3 µm"},
       {{u"Total height v-p(2)", 2}, {u"Minimum height(3)", 3}}},
      {"couples read heights whatever the side, columns by couples",
       [](Frame& f) {
         // The step count is 0 and the arrays have six entries, so the two columns can come only
         // from nCoupleOfBarsNb.
         f.m_nStepMethod = STEP_METHOD_MANUAL;
         f.nCoupleOfBarsNb = 2;
         Steps(f, 0, {1, 2, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}, {0.5, 1, 0, 0, 0, 0}, {0.1, 0.2, 0, 0, 0, 0});
       },
       {"|1|2", "Maximum height|1 µm|2 µm", "Mean height|0.5 µm|1 µm", "Width|0.1 mm|0.2 mm"},
       {{u"Mean height(2)", 1}}},
      {"a step without a height shows no value at all, and publishes what it holds",
       [](Frame& f) { Steps(f, 3, {1, NO_VALUE, 3}, {0.5, 0.7, 1.5}, {0.1, 0.2, 0.3}); },
       {"|1|2|3", "Maximum depth|1 µm|*****|3 µm", "Mean depth|0.5 µm|*****|1.5 µm", "Width|0.1 mm|*****|0.3 mm"},
       {{u"Mean depth(2)", 0.7}, {u"Maximum depth(2)", NO_VALUE}}},
      {"arrays shorter than the steps (before the first computation)",
       [](Frame& f) { Steps(f, 3, {1}, {0.5}, {0.1}); },
       {"|1|2|3", "Maximum depth|1 µm|*****|*****", "Mean depth|0.5 µm|*****|*****", "Width|0.1 mm|*****|*****"},
       {{u"Width(3)", NO_VALUE}}},
      {"twelve steps: means, one of them without a height left out",
       [](Frame& f) {
         // Twelve steps exceed the limit of 10 and give the mean layout. With the last step left
         // out, the values 1 to 11 give a maximum of 11, a minimum of 1 and a mean of 66 / 11 = 6.
         std::vector<double> h(12), m(12), w(12, 0.25);
         for (int i = 0; i < 12; ++i) h[i] = m[i] = i + 1;
         h[11] = m[11] = NO_VALUE;
         Steps(f, 12, h, m, w);
         ShowOnly(f, {1, 2, 3, 6});
       },
       {"|Mean values on 12 steps.", "Maximum depth|11 µm", "Mean depth|6 µm", "Width|0.25 mm", "Minimum depth|1 µm"},
       {{u"Maximum depth", 11}, {u"Mean depth", 6}, {u"Minimum depth", 1}}},
      {"a step count far past the arrays (two bars, from a document) reads the arrays only",
       [](Frame& f) {
         // The header repeats the count as given, but the figures come from the two entries: the
         // maximum of 1 and 2 is 2, and the mean of 1 and 3 is 2. A loop up to the count would run
         // far outside the arrays.
         f.m_nStepMethod = STEP_METHOD_NONE;
         Steps(f, 2000000000, {1, 2}, {1, 3}, {0.5, 0.5});
       },
       {"|Mean values on 2000000000 steps.", "Maximum height|2 µm", "Mean height|2 µm", "Width|0.5 mm"},
       {{u"Maximum height", 2}}},
      {"exactly the step limit stays per step",
       [](Frame& f) { Steps(f, 10, std::vector<double>(10, 1), std::vector<double>(10, 1), std::vector<double>(10, 1)); },
       {"|1|2|3|4|5|6|7|8|9|10",
        "Maximum depth|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm",
        "Mean depth|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm|1 µm",
        "Width|1 mm|1 mm|1 mm|1 mm|1 mm|1 mm|1 mm|1 mm|1 mm|1 mm"},
       {{u"Width(10)", 1}}},
      {"two cursor sets: degrees, areas, unsupported values",
       [](Frame& f) { CursorSets(f, 4); },
       {"|1|2", "Slope|30 °|*****", "Area|2 mm2|3 mm2", "Edge|unsupported|unsupported"},
       {{u"Slope", NO_VALUE}, {u"Area", 3}, {u"Edge", NO_VALUE}}},
      {"three couples make one set", [](Frame& f) { CursorSets(f, 3); },
       {"|1", "Slope|30 °", "Area|2 mm2", "Edge|unsupported"}, {{u"Slope", 30}}},
      {"one couple makes none", [](Frame& f) { CursorSets(f, 1); }, {"", "Slope", "Area", "Edge"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = NewFrame();
    // Set before the case runs. Ten steps are still listed one by one and twelve are averaged, so
    // the limit itself belongs to the per-step layout.
    f->m_nNbStepMaxi = 10;
    c.set(*f);
    f->UpdateResultsTable(0, 0, 0, 0);
    EXPECT_EQ(c.rows, Rows(*f));
    // Result returns -1 for a name that was not published, so a missing result fails against the
    // positive values expected. Names published beyond those listed are not noticed here.
    for (const auto& [name, value] : c.results) EXPECT_NEAR(value, Result(*f, name), 1e-9) << CString(name).ToUtf8();
  }
}

// NewFrame has already computed the groove and published its single step. The first assertion
// makes sure of that, as otherwise the absence checked at the end would prove nothing.
TEST_F(StepHeightTest, RecomputingWithoutStepsRemovesTheFramesResults) {
  AddGrooves(2001, {{900, 1100, 1000}});
  auto f = NewFrame();
  ASSERT_TRUE(HasResult(*f, u"Maximum depth(1)"));
  Steps(*f, 0, {}, {}, {});
  f->UpdateResultsTable(0, 0, 0, 0);
  EXPECT_FALSE(HasResult(*f, u"Maximum depth(1)"));
  EXPECT_FALSE(HasResult(*f, u"Width(1)"));
}

}  // namespace
}  // namespace step_height_test
