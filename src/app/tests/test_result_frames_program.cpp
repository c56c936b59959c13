// The tolerance-limits frame and the table of results in the started program: a step-height frame on
// a grooved profile publishes its values; Illustrations > "Tolerance Limits" follows one of them
// through its dialog, "[debug] Table of results" lists the study's values; the groove changes and
// both frames follow; the study deleted leaves them without a result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CommonControls.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ListText.h"
#include "ResultManager.h"
#include "ResultTrackingReserve.h"
#include "SpreadSheetReserve.h"
#include "StepHeightMeasurementReserve.h"
#include "dialog_command.h"
#include "main_window_picture.h"
#include "profile_study_steps.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace result_frames_program_test {

std::string g_dir;
std::string g_log;

void Note(const char* format, double a, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

// The first item of the tree whose text starts with the text, selected.
BOOL SelectTreeItem(CDialog* p, UINT nTree, const CString& start) {
  auto* tree = static_cast<CTreeCtrl*>(p->GetDlgItem(static_cast<int>(nTree)));
  for (HTREEITEM root = tree->GetRootItem(); root; root = tree->GetNextSiblingItem(root)) {
    if (tree->GetItemText(root).Left(start.GetLength()) == start) return tree->SelectItem(root);
    for (HTREEITEM c = tree->GetChildItem(root); c; c = tree->GetNextSiblingItem(c))
      if (tree->GetItemText(c).Left(start.GetLength()) == start) return tree->SelectItem(c);
  }
  return FALSE;
}

CString FirstLine(const CResultTrackingReserve& f) { return f.m_pListText->GetCellText(0, 0); }

// The value rows of the table against the study's value results, in order.
BOOL SheetMatchesStudy(CKXDocument* doc, const CSpreadSheetReserve& sheet, int nStudy) {
  size_t row = 0;
  const TResultList& holders = doc->m_pResultManager->GetHolders();
  for (POSITION pos = holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = holders.GetNext(pos);
    if (h->m_nKind != RESULT_KIND_VALUE || h->m_nOwnerId != nStudy) continue;
    const CSpreadSheetCell* name = sheet.m_Frame.FindCell(static_cast<int>(row), 0);
    if (row >= sheet.m_Lines.size() || !name || name->m_strText != h->m_strLabel) return FALSE;
    ++row;
  }
  return row == sheet.m_Lines.size() && row > 0;
}

void SetGroove(CKXMatrix16* p, int depth) {
  for (size_t i = 0; i < p->GetSampleCount(); ++i) p->GetSamples()[i] = i >= 900 && i < 1100 ? -depth : 0;
  p->RecomputeZRange();
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* groove =
      profile_study_steps::NewMicronProfile(2001, u"Groove", [](int i) { return i >= 900 && i < 1100 ? -1000 : 0; });
  doc->AddToBank(nullptr, groove, FALSE);
  doc->m_pCurrentStudiable = groove;
  Note("offered before=%g", program_child::Enabled(main, ID_ILLUSTRATION_TOLERANCE_LIMITS));
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  auto* study = study_frame_steps::NewestFrame<CStepHeightMeasurementReserve>(doc);
  if (!study) std::_Exit(5);
  Note(" after=%g\n", program_child::Enabled(main, ID_ILLUSTRATION_TOLERANCE_LIMITS));

  // the mean depth between 0.5 and 1.5 with the light
  BOOL picked = FALSE;
  CDialogScript interval;
  interval.Do([&](CDialog* p) { picked = SelectTreeItem(p, IDC_INTERVAL_RESULTS, u"Mean depth"); })
      .Click(IDC_INTERVAL_LOWER_SET)
      .Click(IDC_INTERVAL_UPPER_SET)
      .Type(IDC_INTERVAL_LOWER_EDIT, u"0.5")
      .Leave(IDC_INTERVAL_LOWER_EDIT)
      .Type(IDC_INTERVAL_UPPER_EDIT, u"1.5")
      .Leave(IDC_INTERVAL_UPPER_EDIT)
      .ClickBox(IDC_INTERVAL_TRAFFIC_LIGHTS)
      .Grab(g_dir + "/interval_checking_dialog.png")
      .Click(IDOK);
  SendWithDialog(app, groove, ID_ILLUSTRATION_TOLERANCE_LIMITS, interval);
  auto* tracking = study_frame_steps::NewestFrame<CResultTrackingReserve>(doc);
  if (!tracking) std::_Exit(6);
  tracking->SetRect(CRect(study->m_rect.left, study->m_rect.bottom + 10, study->m_rect.left + 360,
                          study->m_rect.bottom + 150));
  Note("picked=%g tracking=%g", picked, tracking->m_bTracking);
  Note(" correct=%g light=%g\n", tracking->m_bCorrect, tracking->m_bDisplayTrafficLights);
  Note("line=%g\n", FirstLine(*tracking).Find(u"Mean depth") == 0);

  // the table of the study's results
  BOOL chosen = FALSE;
  CDialogScript table;
  table.Do([&](CDialog* p) { chosen = SelectTreeItem(p, IDC_SHEET_AVAILABLE, u"["); })
      .Click(IDC_SHEET_SELECT)
      .Grab(g_dir + "/results_table_dialog.png")
      .Click(IDOK);
  SendWithDialog(app, groove, ID_ILLUSTRATION_RESULTS_TABLE, table);
  auto* sheet = study_frame_steps::NewestFrame<CSpreadSheetReserve>(doc);
  if (!sheet) std::_Exit(7);
  Note("chosen=%g sheet=%g\n", chosen, SheetMatchesStudy(doc, *sheet, study->m_nReserveId));
  view->Invalidate();
  SaveMainWindowPicture("result_frames.png");

  // a deeper groove: the study publishes again and both frames follow
  SetGroove(groove, 2000);
  study->OnStudiableReplaced(nullptr, groove);
  const CResultHolder* mean = doc->m_pResultManager->FindResultByName(study->m_nReserveId, u"Mean depth(1)");
  Note("deeper=%.3f tracking=%g", mean ? mean->m_dValue : -1, tracking->m_bTracking);
  Note(" correct=%g sheet=%g\n", tracking->m_bCorrect, SheetMatchesStudy(doc, *sheet, study->m_nReserveId));

  // the study deleted with its results: no result left to follow
  doc->RemoveReserve(study);
  delete study;
  view->Invalidate();
  SaveMainWindowPicture("result_frames_orphans.png");
  Note("after deletion tracking=%g rows=%g\n", tracking->m_bTracking, static_cast<double>(sheet->m_Lines.size()));
  Note("plain line=%g\n", FirstLine(*tracking) == u"No result selected!");
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace result_frames_program_test

TEST(ResultFramesProgram, ToleranceLimitsAndTableFollowAStepHeightStudy) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = result_frames_program_test;
  t::g_dir = program_child::Folder("quorlands-result-frames-", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands", "/DEBUG"}), testing::ExitedWithCode(0),
              "offered before=0 after=1\npicked=1 tracking=1 correct=1 light=1\nline=1\nchosen=1 sheet=1\n"
              "deeper=2.000 tracking=1 correct=0 sheet=1\nafter deletion tracking=0 rows=0\nplain line=1\n");
}
