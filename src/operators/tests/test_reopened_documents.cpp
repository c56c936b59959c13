// A document saved, opened and rebuilt gives what the operators gave the first time: thresholding,
// binarisation, form removal, filtering, zoom and rotation, each from its command with a scripted
// dialog. A second save of the opened document gives the same bytes.
#include <algorithm>
#include <cmath>
#include <functional>

#include "EllipticSnake.h"
#include "FilteringOperator.h"
#include "FormRemovalOperator.h"
#include "OperatorCommands.h"
#include "RotationOperator.h"
#include "ThresholdingOperator.h"
#include "ZoomOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "reopen_fixture.h"

using namespace op_test;

namespace reopened_test {

constexpr UINT kFiltering = 33200;
constexpr UINT kFormRemoval = 33209;
constexpr UINT kZoom = 33204;
constexpr UINT kRotation = 33205;
constexpr UINT kThresholding = 33207;
constexpr UINT kBinarization = 33213;

// A rough texture with grooves, so that every operator has something to work on.
double Texture(int x, int y) {
  // The first term makes oblique grooves 2 µm in amplitude with a period of 12 points across them,
  // since (0.34, 0.94) is close to a unit vector. The parabola gives form removal a curvature to
  // find, about 4 µm at x = 89, and the last term adds a fine ripple. No randomness is involved,
  // so each run sees the same heights.
  return 2.0 * std::sin(2.0 * M_PI * (x * 0.34 + y * 0.94) / 12.0) + 5e-4 * x * x + 0.3 * std::sin(x * 0.9 + y * 1.7);
}

// One row of the table: the kind of source to build, the command to run on it, and a function that
// edits the dialog record as a user would before pressing OK.
struct Case {
  const char* pszName;
  bool bProfile;
  UINT nCommand;
  std::function<void(COperatorDialogRecord&)> fill;
};

}  // namespace reopened_test

using namespace reopened_test;

class ReopenedDocumentTest : public OperatorTest {};

TEST_F(ReopenedDocumentTest, SavedOpenedAndRebuiltDocumentsGiveTheSameResults) {
  const reopened_test::Case cases[] = {
      {"thresholding by ratios, non-measured", false, kThresholding,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CThresholdDialogRecord&>(r);
         // In tenths of a percent, 50 and 900 stand for 5 % and 90 %.
         rec.m_bRatio = TRUE, rec.m_bNonMeasured = TRUE, rec.m_dHigh = 50, rec.m_dLow = 900;  // tenths of %
       }},
      {"thresholding by depths, clamped", true, kThresholding,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CThresholdDialogRecord&>(r);
         rec.m_bRatio = FALSE, rec.m_bNonMeasured = FALSE, rec.m_dHigh = 0.5, rec.m_dLow = 2.5;  // µm
       }},
      {"binarisation from the mean plane", false, kBinarization,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CBinaryThresholdDialogRecord&>(r);
         rec.m_nReference = BINARY_FROM_MEAN_PLANE, rec.m_dPercent = 40.0;
       }},
      {"polynomial form removal", false, kFormRemoval,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CFormRemovalDialogRecord&>(r);
         rec.m_nFormToRemove = FORM_POLYNOMIAL, rec.m_nPolynomDegree = 3;
         // Both results are requested, so one command has to produce two studiables that can be
         // rebuilt.
         rec.m_bWantFormAlone = rec.m_bWantFormRemoved = TRUE;
       }},
      {"profile filtering", true, kFiltering,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CFilteringDialogRecord&>(r);
         rec.m_nFilterType = FILTER_CODE_GAUSSIAN, rec.m_dCutoff = 0.025, rec.m_bManageEndEffects = TRUE;
         rec.m_bWantWaviness = rec.m_bWantRoughness = TRUE;
       }},
      {"surface filtering", false, kFiltering,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CFilteringDialogRecord&>(r);
         rec.m_nFilterType = FILTER_CODE_SPLINE, rec.m_dCutoff = 0.025;
         rec.m_bWantWaviness = rec.m_bWantRoughness = TRUE;
       }},
      {"rectangle zoom", false, kZoom,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CZoomDialogRecord&>(r);
         rec.m_nSnakeType = ZOOM_RECTANGLE;
         rec.m_Corners[0] = CRealPoint(0.2, 0.1), rec.m_Corners[1] = CRealPoint(0.7, 0.8);
       }},
      {"circle zoom", false, kZoom,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CZoomDialogRecord&>(r);
         rec.m_nSnakeType = ZOOM_CIRCLE;
         const RECT limits{0, 0, 10000, 10000};
         auto* circle = new CCircularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
         const CRealPoint p[3] = {{0.5, 0.25}, {0.5, 0.5}, {0.75, 0.5}};
         circle->AddPoints(p, 3);
         // The record holds its shape through a plain pointer, so the previous one is deleted
         // before being replaced. From here on the circle belongs to the record and must not be
         // deleted by the test.
         delete rec.m_pSnake;
         rec.m_pSnake = circle;
         // The corners have to agree with the circle: centre 0.5 and half-axes of 0.25 give a
         // bounding box from 0.25 to 0.75 on both axes.
         rec.m_Corners[0] = CRealPoint(0.25, 0.25), rec.m_Corners[1] = CRealPoint(0.75, 0.75);
       }},
      {"profile zoom", true, kZoom,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CZoomDialogRecord&>(r);
         // A profile has a single row, so only the x range, 0.3 to 0.6, selects anything; y spans
         // the full height.
         rec.m_Corners[0] = CRealPoint(0.3, 0.0), rec.m_Corners[1] = CRealPoint(0.6, 1.0);
       }},
      {"quarter turn", false, kRotation,
       [](COperatorDialogRecord& r) { dynamic_cast<CRotationDialogRecord&>(r).m_nRotationType = ROTATION_QUARTER_CLOCKWISE; }},
      {"typed angle", false, kRotation,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CRotationDialogRecord&>(r);
         rec.m_nRotationType = ROTATION_TYPED, rec.m_dAngle = 33.0;
       }},
      {"automatic angle", false, kRotation,
       [](COperatorDialogRecord& r) {
         auto& rec = dynamic_cast<CRotationDialogRecord&>(r);
         rec.m_nRotationType = ROTATION_AUTOMATIC_FIRST, rec.m_dAngle = 12.0;
       }},
  };
  for (const reopened_test::Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const int id = AddSource(c.bProfile ? MakeProfile(1500, [](int x) { return Texture(x, 0); })
                                        : MakeSurface(90, 70, Texture));
    // Capturing by reference is enough here, because the command runs within the same pass of the
    // loop, while c is still alive.
    m_host.m_script = [&](COperatorDialogRecord& r) {
      c.fill(r);
      return TRUE;
    };
    ASSERT_TRUE(RunOperatorCommand(m_doc.get(), c.nCommand, nullptr));
    // The id of the source is passed along with the document, which by now also holds what the
    // command produced.
    ExpectSameAfterReopening(*m_doc, id);
    // A fresh document, registry and host for the next case.
    TearDown();
    // GoogleTest itself calls SetUp before the test body and TearDown after it. Calling them here
    // in the opposite order keeps them paired: the last SetUp is matched by the framework's own
    // TearDown. A failed ASSERT leaves before this pair, so the balance holds then too.
    SetUp();
  }
}
