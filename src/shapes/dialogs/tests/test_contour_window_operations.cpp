// What the contour frame runs on its window: dimensions on their anchors and their results,
// renumbered with their histories when one goes; the style edited on the selection or the default;
// levelling; extending two segments; points on each
// kind of element; dimensions of old documents bound to the analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "CmdUI.h"
#include "ContourWindow.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Reserve.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "contour_scene.h"
#include "registry_fixture.h"
#include "resource.h"
#include "trace_log.h"

namespace {

// Each test builds its scene on one analysis. The window and the settings are linked by raw
// pointers, so the order in which they are made and destroyed matters.
class ContourOperations : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // 101 samples, so valid indexes run from 0 to 100. The scenes below put ten samples in one
    // unit of X: a segment ending at X 3 ends at index 30.
    profile = std::make_unique<CKXMatrix16>(101, 1);
    settings = std::make_unique<CContourWindowSettings>(profile.get());
    FillSceneProfile(*settings->m_pAnalysis);
    // The results of this window are filed under this number; the lookups by name below pass the
    // same 12.
    frame.m_nReserveId = 12;
    window = std::make_unique<CContourWindow>(&frame, settings.get());
  }
  void TearDown() override {
    // The window was given a raw pointer to the settings, so it goes first. Both go before the
    // base class takes down the registry they were created under.
    window.reset();
    settings.reset();
    RegistryTest::TearDown();
  }
  CContourAnalysis& A() { return *settings->m_pAnalysis; }
  // Appends a segment with a fresh id and returns a reference into the table. The next call may
  // move the elements, so a caller that adds another must keep the id or go back through the
  // index.
  CSegment& AddSegment(CRealPoint p1, CRealPoint p2, int first, int last) {
    CSegment s;
    s.SetFromPoints(p1, p2);
    s.m_nStartIndex = first;
    s.m_nEndIndex = last;
    s.m_nID = A().GetNextID();
    A().m_Segments.push_back(s);
    return A().m_Segments.back();
  }
  CArc& AddArc(int first, int last) { return AddSceneArc(A(), first, last); }
  // Adds selected points on the axis in the order given, not sorted by X. The flag is set on the
  // last entry, which relies on AddPointAt appending.
  void SelectPointsAt(std::initializer_list<double> xs) {
    for (double x : xs) {
      A().AddPointAt(CRealPoint(x, 0));
      A().m_ContourPoints.back().m_bSelected = TRUE;
    }
  }
  // Finds a point by exact comparison of X, which works because the tests pass the same literals
  // they created the points with. Gives -1 when there is none, which no bound dimension should
  // match.
  int IdOfPointAt(double x) {
    for (const CContourPoint& p : A().m_ContourPoints)
      if (p.m_ptStart.x == x) return p.m_nID;
    return -1;
  }

  std::unique_ptr<CKXMatrix16> profile;
  std::unique_ptr<CContourWindowSettings> settings;
  CReserve frame;
  std::unique_ptr<CContourWindow> window;
};

}  // namespace

// Runs AddQuotation on one selection per row and checks whether a dimension appears, which
// elements it refers to and in what order, and what happens to its anchor.
TEST_F(ContourOperations, DimensionsBindTheirAnchorsByKind) {
  // POINTS_3_1 creates the point at X 3 before the one at X 1, and SEGMENTS_LATER_FIRST selects
  // both segments of a table in reverse order. A binding that merely followed the table would fail
  // both.
  enum Sel { POINTS_3_1, POINT_1, SEGMENTS_LATER_FIRST, SEGMENT, ARC, NOTHING };
  struct {
    const char* what;
    int kind;
    Sel selection;
    bool added;
  } cases[] = {
      {"horizontal on two points", CContourQuotation::KIND_HORIZONTAL, POINTS_3_1, true},
      {"vertical on one point", CContourQuotation::KIND_VERTICAL, POINT_1, false},
      {"oblique on a segment", CContourQuotation::KIND_OBLIQUE, SEGMENT, true},
      {"angle", CContourQuotation::KIND_ANGLE, SEGMENTS_LATER_FIRST, true},
      {"angle on one segment", CContourQuotation::KIND_ANGLE, SEGMENT, false},
      {"radius", CContourQuotation::KIND_RADIUS, ARC, true},
      {"radius without arc", CContourQuotation::KIND_RADIUS, SEGMENT, false},
      {"straightness", CContourQuotation::KIND_STRAIGHTNESS, SEGMENT, true},
      {"form", CContourQuotation::KIND_FORM, ARC, true},
      {"unknown kind", 9, SEGMENT, false},
      {"nothing selected", CContourQuotation::KIND_HORIZONTAL, NOTHING, false},
  };
  for (const auto& c : cases) {
    // Dimensions refer to elements by id and count as users of them, so they are removed while
    // those elements still exist.
    window->RemoveAllQuotations();
    A().m_Segments.clear();
    A().m_Arcs.clear();
    A().m_ContourPoints.clear();
    // the later segment comes first in the table
    // Ids taken at once: each addition may move the table's elements.
    const int laterID = AddSegment({3, 1.5}, {5, 1.5}, 30, 50).m_nID;
    // Added second, so it sits at index 1 although it starts at sample 0. That is why the single
    // segment case below selects m_Segments[1] and expects earlierID.
    const int earlierID = AddSegment({0, 0}, {3, 1.5}, 0, 30).m_nID;
    const int arcID = AddArc(60, 80).m_nID;
    switch (c.selection) {
      case POINTS_3_1: SelectPointsAt({3, 1}); break;
      case POINT_1: SelectPointsAt({1}); break;
      case SEGMENTS_LATER_FIRST: A().m_Segments[0].m_bSelected = A().m_Segments[1].m_bSelected = TRUE; break;
      case SEGMENT: A().m_Segments[1].m_bSelected = TRUE; break;
      case ARC: A().m_Arcs[0].m_bSelected = TRUE; break;
      case NOTHING: break;
    }
    // The log grows over the whole run. Remembering its length lets the check below look only at
    // what this call wrote.
    const size_t logSize = TraceLogText().size();
    window->AddQuotation(c.kind);
    ASSERT_EQ(window->GetQuotationCount(), c.added ? 1 : 0) << c.what;
    if (c.kind == 9) EXPECT_NE(TraceLogText().substr(logSize).find("ERROR: CContourWindow::AddQuotation(), type que quote inconnu (9)"), std::string::npos);
    // A refused dimension leaves nothing more to check. The rows for one point and for no
    // selection stop here, so the default branch below is reached by the arc rows alone.
    if (!c.added) continue;
    const CContourQuotation& q = window->GetQuotation(0);
    EXPECT_EQ(q.m_nKind, c.kind);
    // Numbering starts again at 1 because the list was emptied at the top of the loop.
    EXPECT_EQ(q.m_nNumber, 1);
    EXPECT_EQ(q.GetAnalysis(), &A());
    switch (c.selection) {
      case POINTS_3_1:
        EXPECT_EQ(q.GetFirstElement(), IdOfPointAt(1)) << "the point of smaller X first";
        EXPECT_EQ(q.GetSecondElement(), IdOfPointAt(3));
        break;
      case SEGMENTS_LATER_FIRST:
        EXPECT_EQ(q.GetFirstElement(), earlierID) << "the segment that starts first";
        EXPECT_EQ(q.GetSecondElement(), laterID);
        break;
      case SEGMENT: EXPECT_EQ(q.GetFirstElement(), earlierID); break;
      default: EXPECT_EQ(q.GetFirstElement(), arcID); break;
    }
    CContourObject* anchor = A().FindElementByID(q.GetFirstElement());
    ASSERT_NE(anchor, nullptr);
    // Making a dimension consumes the selection and records one use on the anchor. Tests that add
    // several dimensions therefore have to select the segment again each time.
    EXPECT_FALSE(anchor->m_bSelected);
    EXPECT_EQ(anchor->m_nUseCount, 1);
    // These two kinds take their value when they are created: the peak to valley height of the
    // anchor, measured on the samples of the analysis.
    if (c.kind == CContourQuotation::KIND_STRAIGHTNESS || c.kind == CContourQuotation::KIND_FORM) {
      EXPECT_EQ(q.m_nSignificantDigits, 2);
      EXPECT_DOUBLE_EQ(q.m_dStoredValue, anchor->GetPeakToValley(A().m_Points));
    }
  }
}

// Three dimensions share the first segment. Deleting the first must shift the numbers of the
// others, rename their results without replacing them, and give back one use of the segment.
TEST_F(ContourOperations, ResultsRenumberedWithTheirHistoriesWhenADimensionGoes) {
  CKXDocument doc;
  frame.m_pDocument = &doc;
  CResultManager& results = *doc.m_pResultManager;
  CSegment& s1 = AddSegment({0, 0}, {3, 1.5}, 0, 30);
  // The reference is used only before the second AddSegment, which may move the table; from then
  // on the segment is reached by index.
  s1.m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_HORIZONTAL);
  A().m_Segments[0].m_bSelected = TRUE;
  AddSegment({3, 1.5}, {5, 1.5}, 30, 50).m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_ANGLE);
  A().m_Segments[0].m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_VERTICAL);
  ASSERT_EQ(window->GetQuotationCount(), 3);
  CResultHolder* angle = results.FindResultByName(12, u"Quote 2 (angle)");
  CResultHolder* vertical = results.FindResultByName(12, u"Quote 3 (vertical)");
  ASSERT_NE(angle, nullptr);
  ASSERT_NE(vertical, nullptr);
  // The first segment rises at atan(0.5), about 26.57 degrees, and the second is flat, so the
  // angle between them at X 3 is 180 - 26.57 = 153.43 degrees.
  EXPECT_NEAR(angle->m_dValue, 180 - std::atan(0.5) * 180 / M_PI, 1e-9);

  window->GetQuotation(0).m_bSelected = TRUE;
  window->DeleteSelectedQuotations();
  ASSERT_EQ(window->GetQuotationCount(), 2);
  EXPECT_EQ(window->GetQuotation(0).m_nNumber, 1);
  EXPECT_EQ(window->GetQuotation(1).m_nNumber, 2);
  // Comparing pointers shows that the holder is the same object under a new name; a result created
  // afresh would have lost its history.
  EXPECT_EQ(results.FindResultByName(12, u"Quote 1 (angle)"), angle) << "the history follows its dimension";
  EXPECT_EQ(results.FindResultByName(12, u"Quote 2 (vertical)"), vertical);
  EXPECT_EQ(results.FindResultByName(12, u"Quote 1 (horizontal)"), nullptr);
  // The old name must be gone too, otherwise the vertical dimension would be listed under both 2
  // and 3.
  EXPECT_EQ(results.FindResultByName(12, u"Quote 3 (vertical)"), nullptr);
  // the deleted dimension released its segment
  EXPECT_EQ(A().m_Segments[0].m_nUseCount, 2);
  window->RemoveAllQuotations();
  EXPECT_EQ(results.FindResultByName(12, u"Quote 1 (angle)"), nullptr);
  // The document is a local and dies at the end of this test, before TearDown destroys the window,
  // so the frame must not keep its address.
  frame.m_pDocument = nullptr;
}

// Levelling turns the profile and its segments by minus the angle of the selected segment. Here
// the slope 0.5 becomes 0, and the flat second segment ends up at -0.5.
TEST_F(ContourOperations, LevellingMakesTheSegmentHorizontalAndTurnsTheDimensions) {
  AddSegment({0, 0}, {3, 1.5}, 0, 30).m_bSelected = TRUE;
  AddSegment({3, 1.5}, {5, 1.5}, 30, 50);
  window->MakeReferenceSegment();
  EXPECT_TRUE(settings->m_bLevelled);
  EXPECT_NEAR(A().m_Segments[0].m_dSlope, 0, 1e-12);
  EXPECT_NEAR(A().m_Segments[1].m_dSlope, std::tan(-std::atan(0.5)), 1e-12);
  EXPECT_NEAR(settings->m_ReferenceSegment.m_dSlope, 0, 1e-12);
  // Clearing the selection is what makes the second call below find nothing to level.
  EXPECT_FALSE(A().m_Segments[0].m_bSelected);
  // Samples 10 and 20 both lie within the levelled segment, 0 to 30, so they must end at the same
  // height.
  EXPECT_NEAR(A().m_Points[10].y, A().m_Points[20].y, 1e-12) << "the profile turned with it";
  // nothing selected: nothing turns
  const CRealPoint before = A().m_Points[40];
  window->MakeReferenceSegment();
  EXPECT_EQ(A().m_Points[40].x, before.x);
  // The value returned is the rotation that would flatten the slope: for slope 1, -atan(1), a
  // quarter of pi clockwise.
  EXPECT_NEAR(window->AlignOnSlope(1), -M_PI / 4, 1e-15);
}

// Runs two commands on the same pairs: extending both segments to their meeting point, and
// creating a point there. In the first row y = x and y = 4 - x meet at (2, 2), outside both
// segments; in the second, y = x and y = x + 0.5 never meet.
TEST_F(ContourOperations, ExtendingAndIntersectingLeaveParallelSegmentsAlone) {
  struct {
    const char* what;
    CRealPoint a1, a2, b1, b2;
    bool meets;
    CRealPoint at;
  } cases[] = {
      {"apart", {0, 0}, {1, 1}, {3, 1}, {4, 0}, true, {2, 2}},
      {"parallel", {0, 0}, {1, 1}, {3, 3.5}, {4, 4.5}, false, {0, 0}},
  };
  for (const auto& c : cases) {
    for (int op = 0; op < 2; ++op) {
      A().m_Segments.clear();
      A().m_ContourPoints.clear();
      // the later one first in the table
      AddSegment(c.b1, c.b2, 30, 40).m_bSelected = TRUE;
      AddSegment(c.a1, c.a2, 0, 10).m_bSelected = TRUE;
      // Copies, not references: extending changes the table entries in place, and the outer ends
      // are compared with the old values afterwards.
      const CSegment laterBefore = A().m_Segments[0], earlierBefore = A().m_Segments[1];
      if (op == 0) {
        EXPECT_EQ(window->ExtendSelectedSegments(), c.meets) << c.what;
      } else {
        CRealPoint p;
        EXPECT_EQ(window->CreateIntersectionPoint(p), c.meets) << c.what;
        ASSERT_EQ(A().m_ContourPoints.size(), c.meets ? 1u : 0u);
        if (c.meets) {
          EXPECT_NEAR(p.x, c.at.x, 1e-12);
          EXPECT_NEAR(A().m_ContourPoints[0].m_ptStart.y, c.at.y, 1e-12);
        } else {
          // Without an intersection the output point carries the marker value of NoIntersection,
          // and no contour point was added.
          EXPECT_EQ(p.x, CSegment::NoIntersection().x);
        }
        // The checks that follow concern extended segments only.
        continue;
      }
      const CSegment& later = A().m_Segments[0];
      const CSegment& earlier = A().m_Segments[1];
      if (c.meets) {
        // The two inner ends move to the meeting point: the earlier segment grows from (1, 1) to
        // (2, 2), the later one back from (3, 1) to (2, 2). The outer ends stay.
        EXPECT_NEAR(earlier.m_ptEnd.x, c.at.x, 1e-12);
        EXPECT_NEAR(earlier.m_ptEnd.y, c.at.y, 1e-12);
        EXPECT_NEAR(later.m_ptStart.x, c.at.x, 1e-12);
        EXPECT_NEAR(later.m_ptStart.y, c.at.y, 1e-12);
        EXPECT_EQ(earlier.m_ptStart.x, earlierBefore.m_ptStart.x);
        EXPECT_EQ(later.m_ptEnd.x, laterBefore.m_ptEnd.x);
        // Extending changes the geometry, not the samples the segment covers, so the index stays
        // at 10.
        EXPECT_EQ(earlier.m_nEndIndex, 10);
        EXPECT_FALSE(earlier.m_bSelected || later.m_bSelected);
      } else {
        EXPECT_EQ(earlier.m_ptEnd.x, earlierBefore.m_ptEnd.x);
        EXPECT_EQ(later.m_ptStart.y, laterBefore.m_ptStart.y);
      }
    }
  }
}

// One segment and one arc stay selected throughout. Start and end points come from both, while the
// other commands use only the kind they apply to.
TEST_F(ContourOperations, PointsOnEachKindOfElement) {
  CSegment& s = AddSegment({0, 0}, {3, 1.5}, 0, 30);
  s.m_bSelected = TRUE;
  // Arcs have a table of their own, so this addition does not disturb the segment.
  CArc& arc = AddArc(60, 80);
  arc.m_bSelected = TRUE;
  // The expected points are taken from a copy made before any command runs.
  const CArc copy = arc;
  struct {
    const char* what;
    void (CContourWindow::*op)();
    std::vector<CRealPoint> made;
  } cases[] = {
      {"start", &CContourWindow::CreateStartPoints, {{0, 0}, copy.m_ptStart}},
      {"end", &CContourWindow::CreateEndPoints, {{3, 1.5}, copy.m_ptEnd}},
      {"middle", &CContourWindow::CreateSegmentMiddlePoints, {{1.5, 0.75}}},
      {"centre", &CContourWindow::CreateArcCentrePoints, {copy.m_ptCentre}},
      {"extremum", &CContourWindow::CreateArcExtremumPoints, {copy.GetExtremePoint()}},
  };
  for (const auto& c : cases) {
    // Only the points are cleared. The elements are not selected again, so a command that dropped
    // the selection would make the next row fail.
    A().m_ContourPoints.clear();
    (window.get()->*c.op)();
    ASSERT_EQ(A().m_ContourPoints.size(), c.made.size()) << c.what;
    for (size_t i = 0; i < c.made.size(); ++i) {
      EXPECT_NEAR(A().m_ContourPoints[i].m_ptStart.x, c.made[i].x, 1e-9) << c.what;
      EXPECT_NEAR(A().m_ContourPoints[i].m_ptStart.y, c.made[i].y, 1e-9) << c.what;
    }
    // Points made by one command need distinct ids, since dimensions find their anchors by id.
    if (c.made.size() == 2) EXPECT_NE(A().m_ContourPoints[0].m_nID, A().m_ContourPoints[1].m_nID);
  }
}

// Old dimensions carry their own geometry instead of an element id. Conversion reuses an element
// with the same samples, otherwise adds a hidden one, and leaves the dimension at id 0 when its
// indexes fall outside the profile.
TEST_F(ContourOperations, LegacyDimensionsBindToTheAnalysisOrStayUnbound) {
  CSegment& existing = AddSegment({0, 0}, {3, 1.5}, 0, 30);
  const int existingID = existing.m_nID;
  struct {
    const char* what;
    int kind;
    double x1, x2;
    int first, last;  // sample indexes written by the old document (end 0: found from the X)
    bool bound, reused;
  } cases[] = {
      {"indexes of an existing segment", CContourQuotation::KIND_HORIZONTAL, 0, 3, 0, 30, true, true},
      {"indexes found from the X", CContourQuotation::KIND_VERTICAL, 0, 3, 0, 0, true, false},
      {"a segment the analysis lacks", CContourQuotation::KIND_OBLIQUE, 3, 5, 30, 50, true, false},
      {"an arc", CContourQuotation::KIND_RADIUS, 6, 8, 60, 80, true, false},
      {"indexes past the profile", CContourQuotation::KIND_HORIZONTAL, 0, 3, 5, 5000, false, false},
      {"negative indexes", CContourQuotation::KIND_FORM, 0, 3, -4, 20, false, false},
  };
  for (const auto& c : cases) {
    CContourQuotation q;
    q.m_nKind = c.kind;
    // Radius and form dimensions keep their old geometry in the arc, the other kinds here in the
    // first segment. The reference points into q, so it must be filled before q is added.
    CContourObject& legacy = (c.kind == CContourQuotation::KIND_RADIUS || c.kind == CContourQuotation::KIND_FORM)
                                 ? static_cast<CContourObject&>(q.m_LegacyArc)
                                 : q.m_LegacyFirstSegment;
    legacy.m_ptStart = CRealPoint(c.x1, 0);
    legacy.m_ptEnd = CRealPoint(c.x2, 0);
    legacy.m_nStartIndex = c.first;
    legacy.m_nEndIndex = c.last;
    settings->m_pQuotes->Add(q);
  }
  // A single conversion handles all the rows together, in one analysis; row i is then read back as
  // dimension i.
  settings->ConvertLegacyQuotations();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    const CContourQuotation& q = settings->m_pQuotes->ElementAt(i);
    EXPECT_EQ(q.GetFirstElement() != 0, c.bound) << c.what;
    if (!c.bound) continue;
    if (c.reused) EXPECT_EQ(q.GetFirstElement(), existingID) << c.what;
    else {
      const CContourObject* e = A().FindElementByID(q.GetFirstElement());
      ASSERT_NE(e, nullptr);
      // Elements added only to carry an old dimension stay hidden, so the contour does not show
      // segments or arcs the user never made.
      EXPECT_FALSE(e->m_bVisible) << c.what;
      EXPECT_EQ(e->m_nUseCount, 1) << c.what;
      // the samples nearest to the ends on the axis when the document had none
      if (c.last == 0) EXPECT_EQ(e->m_nEndIndex, A().FindNearestPoint(CRealPoint(c.x2, 0), FALSE));
    }
  }
  // Only the first row binds to the existing segment. The second covers the same X range but gets
  // an element of its own.
  EXPECT_EQ(A().FindElementByID(existingID)->m_nUseCount, 1);
  // unbound dimensions draw nothing and window painting goes on
  CString unit;
  // Dimension 4 is the row with index 5000. Having no anchor, it must give 0 and not look for one.
  EXPECT_EQ(settings->m_pQuotes->ElementAt(4).GetValue(unit), 0);
}

// Types 30 over a style of 20 and checks where it lands. With a selection, only those dimensions
// change; without one, the default and the stored style do. The apply-all box extends the change
// to the existing dimensions, but with a selection the default and the registry still keep 20.
TEST_F(ContourOperations, StyleEditedOnTheSelectionOrOnTheDefaultAndTheRegistry) {
  enum { NONE, TWO };
  struct {
    const char* what;
    int selection;
    bool applyAll, cancel;
    // line lengths afterwards: dimensions 0, 1, 2, the default, a new dimension (the registry)
    double d0, d1, d2, def, stored;
  } cases[] = {
      {"default", NONE, false, false, 20, 20, 20, 30, 30},
      {"two selected", TWO, false, false, 30, 20, 30, 20, 20},
      {"default, to all", NONE, true, false, 30, 30, 30, 30, 30},
      {"two selected, to all", TWO, true, false, 30, 30, 30, 20, 20},
      {"cancelled", TWO, false, true, 20, 20, 20, 20, 20},
  };
  // a dimension as the window makes one: the stored style
  auto fromProfile = [] {
    CContourQuotation q;
    q.LoadStyleFromProfile();
    return q;
  };
  for (const auto& c : cases) {
    // Puts the stored length back to 20 for each row, since the rows that edit the default leave
    // 30 in the registry.
    CContourQuotation stored;
    stored.m_dLineLength = 20;
    stored.SaveStyleToProfile();
    settings->m_pQuotes->RemoveAll();
    *settings->m_pDefaultQuotation = fromProfile();
    for (int i = 0; i < 3; ++i) {
      CContourQuotation q = fromProfile();
      // The middle dimension stays unselected, so a change that reached it would show apart from
      // its neighbours.
      q.m_bSelected = c.selection == TWO && i != 1;
      settings->m_pQuotes->Add(q);
      // Set again on the stored element, so the row holds whether or not Add carries the flag
      // over.
      settings->m_pQuotes->ElementAt(i).m_bSelected = q.m_bSelected;
    }
    CDialogScriptRunner runner;
    CDialogScript script;
    script.Type(IDC_QS_LINE_LENGTH, u"30");
    if (c.applyAll) script.ClickBox(IDC_QS_APPLY_ALL);
    script.Click(c.cancel ? IDCANCEL : IDOK);
    // The script must be queued before the dialog opens, because EditQuotationStyle returns only
    // once the dialog is closed.
    runner.Then(script);
    EXPECT_EQ(!!settings->EditQuotationStyle(nullptr), !c.cancel) << c.what;
    const double got[5] = {settings->m_pQuotes->ElementAt(0).m_dLineLength, settings->m_pQuotes->ElementAt(1).m_dLineLength,
                           settings->m_pQuotes->ElementAt(2).m_dLineLength, settings->m_pDefaultQuotation->m_dLineLength,
                           fromProfile().m_dLineLength};
    const double want[5] = {c.d0, c.d1, c.d2, c.def, c.stored};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << c.what << " #" << i;
    if (c.selection == TWO && !c.applyAll && !c.cancel)
      EXPECT_FALSE(settings->m_pQuotes->ElementAt(0).m_bSelected || settings->m_pQuotes->ElementAt(2).m_bSelected) << c.what;
  }
}

// Checks the state shown for each option and the effect of toggling it, with no dimension selected
// and then with two, where only the first may react.
TEST_F(ContourOperations, DimensionOptionsFollowTheFirstSelectedDimension) {
  AddSegment({0, 0}, {3, 1.5}, 0, 30).m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_HORIZONTAL);
  A().m_Segments[0].m_bSelected = TRUE;
  AddSegment({3, 1.5}, {5, 1.5}, 30, 50).m_bSelected = TRUE;
  window->AddQuotation(CContourQuotation::KIND_ANGLE);
  ASSERT_EQ(window->GetQuotationCount(), 2);
  // Reduces a command's state to one number: 10 for a radio mark, otherwise its check. The check
  // starts at -1 to reveal a command that was left alone; for the three angle commands that counts
  // as 0, not marked.
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.m_nCheck = -1;
    window->UpdateQuotationCommandUI(&ui);
    const bool angle = id == ID_QUOTE_SHARP_ANGLE || id == ID_QUOTE_OPPOSITE_ANGLE || id == ID_QUOTE_WIDE_ANGLE;
    return ui.m_bRadio ? 10 : angle && ui.m_nCheck == -1 ? 0 : ui.m_nCheck;
  };
  // nothing selected: the commands are left as they are, and toggling changes nothing
  for (int i = 0; i < 2; ++i) window->GetQuotation(i).m_bSelected = FALSE;
  EXPECT_EQ(state(ID_QUOTE_UPPER_SIDE), -1);
  EXPECT_EQ(state(ID_QUOTE_SHARP_ANGLE), 0);
  window->ToggleQuotationOption(ID_QUOTE_DISPLAY_UNIT);
  EXPECT_TRUE(window->GetQuotation(0).m_bWithUnits && window->GetQuotation(1).m_bWithUnits);
  // both selected: the first one alone is shown and changed
  window->GetQuotation(0).m_bSelected = window->GetQuotation(1).m_bSelected = TRUE;
  struct {
    UINT id;
    // The rows build on each other. Each angle command starts at 0 even though the previous row
    // turned another one on, because the three exclude one another; the last row leaves the sharp
    // angle.
    int before, after;  // check (10: radio on)
  } cases[] = {
      {ID_QUOTE_UPPER_SIDE, 1, 0},      {ID_QUOTE_DISPLAY_UNIT, 1, 0},   {ID_QUOTE_WIDE_ANGLE, 0, 10},
      {ID_QUOTE_OPPOSITE_ANGLE, 0, 10}, {ID_QUOTE_SHARP_ANGLE, 0, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state(c.id), c.before) << c.id;
    window->ToggleQuotationOption(c.id);
    EXPECT_EQ(state(c.id), c.after) << c.id;
  }
  // The command shows the upper side while the flag stores the lower one, so going from checked to
  // unchecked sets the flag.
  EXPECT_TRUE(window->GetQuotation(0).m_bLowerSide);
  EXPECT_FALSE(window->GetQuotation(0).m_bWithUnits);
  EXPECT_EQ(window->GetQuotation(0).m_nAngleType, CContourQuotation::ANGLE_SHARP);
  // The second dimension was selected as well, yet keeps its side and its units.
  EXPECT_FALSE(window->GetQuotation(1).m_bLowerSide);
  EXPECT_TRUE(window->GetQuotation(1).m_bWithUnits);
  // toggled twice, a side comes back
  window->ToggleQuotationOption(ID_QUOTE_UPPER_SIDE);
  EXPECT_FALSE(window->GetQuotation(0).m_bLowerSide);
}

// Edits the tolerances through the dialog, then checks both the live analysis and what a new
// settings object reads from the same profile.
TEST_F(ContourOperations, TolerancesEditedStoredAndSaved) {
  struct {
    const char* what;
    int mode;
    bool cancel;
    // The rows share one settings object, so the Cancel row expects the 0.07 and 30 left by the
    // row before it.
    double tolerance, longest;
  } cases[] = {
      {"OK", 0, false, 0.05, 25},
      {"OK before a search", 1, false, 0.07, 30},
      {"Cancel", 0, true, 0.07, 30},
  };
  for (const auto& c : cases) {
    CDialogScriptRunner runner;
    CDialogScript script;
    // std::to_string writes six decimals, so 0.05 is typed as 0.050000 and must read back as the
    // same number.
    script.Type(IDC_CTOL_TOLERANCE, CString::FromUtf8(std::to_string(c.tolerance).c_str()))
        .Type(IDC_CTOL_LONGEST_SEGMENT, CString::FromUtf8(std::to_string(c.longest).c_str()));
    // A nonzero mode opens the dialog as it appears before a search, and a picture of that form is
    // taken before the button is pressed.
    if (c.mode) script.Grab(DialogPicture("contour_tolerances_search"));
    script.Click(c.cancel ? IDCANCEL : IDOK);
    runner.Then(script);
    const double before = A().m_dTolerance;
    EXPECT_EQ(!!settings->EditTolerances(c.mode, nullptr), !c.cancel) << c.what;
    EXPECT_DOUBLE_EQ(A().m_dTolerance, c.cancel ? before : c.tolerance) << c.what;
    EXPECT_DOUBLE_EQ(A().m_dLongestSegment, c.longest) << c.what;
    // The script never touches this field, so confirming the dialog must leave it at 1.
    EXPECT_DOUBLE_EQ(A().m_dShortestSegment, 1) << c.what;
    // what the analysis of new window settings reads
    CContourWindowSettings fresh(profile.get());
    EXPECT_DOUBLE_EQ(fresh.m_pAnalysis->m_dTolerance, c.tolerance) << c.what;
    EXPECT_DOUBLE_EQ(fresh.m_pAnalysis->m_dLongestSegment, c.longest) << c.what;
  }
}
