// A contour dimension on an analysis of a synthetic profile, inside the started program: drawn into a
// recording context, its style edited in "Quotation setup" as its owner opens it (dimension in,
// DoModal, dimension out), then drawn again with the new style.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Application.h"
#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "MainFrame.h"
#include "QuotationGeometry.h"
#include "QuotationSetupDlg.h"
#include "program_child.h"
#include "resource.h"

namespace quotation_setup_program_test {

// Returns what Draw reports, or -1 when no recording context could be made, so a failed setup
// can't be taken for a drawing result.
int DrawnInto(CContourQuotation& q, const TQuotationView& view) {
  CMetaFileDC mf;
  if (!mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr)) return -1;
  const int drawn = q.Draw(&mf, view);
  // CloseEnhanced hands over the metafile handle, which must be deleted here; the recorded picture
  // itself is not looked at.
  DeleteEnhMetaFile(mf.CloseEnhanced());
  return drawn;
}

void Body(CApplication&) {
  CKXMatrix16 profile(200, 1);
  program_child::Filled(&profile, u"contour");
  CContourAnalysis analysis(&profile);
  CSegment s = analysis.MakeSegment(2, 25);
  s.m_nID = analysis.GetNextID();
  analysis.m_Segments.push_back(s);
  CContourQuotation dimension;
  dimension.SetAnalysis(&analysis);
  dimension.m_nKind = CContourQuotation::KIND_HORIZONTAL;
  // The address is that of the copy stored in m_Segments, not of s. Adding another segment could
  // move the vector's storage, so none may be added while the dimension may still use this
  // element.
  dimension.SetFirstElement(&analysis.m_Segments.back());
  TQuotationView view;
  view.ptCentre = CRealPoint((s.m_ptStart.x + s.m_ptEnd.x) / 2, (s.m_ptStart.y + s.m_ptEnd.y) / 2);
  // The segment fills about a quarter of the view: ends 23 apart give a width of 92.001, or about
  // 150 of the 600 pixels. The small addend keeps the width above zero for a vertical segment.
  view.dVisibleWidth = view.dVisibleHeight = 4 * std::fabs(s.m_ptEnd.x - s.m_ptStart.x) + 1e-3;
  view.rcClient = RECT{0, 0, 600, 600};
  const int before = DrawnInto(dimension, view);

  CQuotationSetupDlg dlg(GetMainFrame());
  dlg.SetQuotation(dimension);
  CDialogScript script;
  // The 3 names an entry of the list, not a thickness: the expected report reads thickness=2.
  script.ClickRadio(IDC_QS_LOWER).Pick(IDC_QS_THICKNESS, 3).Grab(DialogPicture("program-quotation-setup")).Click(IDOK);
  const INT_PTR result = RunScripted(dlg, script);
  // The dimension takes the dialog's values only after OK, which the report shows as result=1.
  if (result == IDOK) dlg.GetQuotation(dimension);
  std::fprintf(stderr, "setup: result=%d lower=%d thickness=%g drawn=%d,%d\n", static_cast<int>(result),
               dimension.m_bLowerSide, dimension.m_dLineThickness, before, DrawnInto(dimension, view));
  std::fflush(stderr);
}

}  // namespace quotation_setup_program_test

TEST(QuotationSetupProgram, DimensionDrawnStyledAndDrawnAgain) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-quotation-", "setup");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { quotation_setup_program_test::Body(app); }),
              testing::ExitedWithCode(0), "setup: result=1 lower=1 thickness=2 drawn=1,1\n");
  std::filesystem::remove_all(registry);
}
