// Operators > Create a series of profiles (surfaces)... and Add / Remove profiles (surfaces)... in a
// started program of its own: OK banks the series the dialog built, Cancel leaves the bank alone, the
// replay with dialogs opens it in macro mode 3 on the operator's members, and a recalled operator whose
// dialog is cancelled keeps its members and series as they were.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesAdditionOperator.h"
#include "SeriesAdditionRows.h"
#include "SeriesProfileAdditionDlg.h"
#include "SeriesSurfaceAdditionDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "reopen_with_dialogs.h"
#include "resource.h"

namespace series_addition_program_test {

using program_child::Filled;
using series_addition_rows::PickRow;

// Makes the selection exactly the given rows by clearing every row first. A list box sends no
// LBN_SELCHANGE when its selection is set by code, so the message is sent by hand; without it the
// dialog would not learn of the new choice.
void ChooseRows(CDialog* d, UINT id, std::initializer_list<int> rows) {
  auto* list = static_cast<CListBox*>(d->GetDlgItem(static_cast<int>(id)));
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, FALSE);
  for (int i : rows) list->SetSel(i, TRUE);
  d->SendMessage(WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// The series' rows and whether OK is on.
std::string Members(CDialog* d) {
  // Rows are joined in list order, each closed by a bar, and the state of OK ends the text: "2 :
  // Second|1 : First|ok" is a series of two with OK enabled.
  auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_SPA_USED));
  std::string s;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString t;
    list->GetText(i, t);
    s += t.ToUtf8() + "|";
  }
  return s + (d->GetDlgItem(IDOK)->IsWindowEnabled() ? "ok" : "no ok");
}

// The series' thumbnail rows and whether OK is on.
std::string SurfaceRows(CDialog* d) {
  auto* dlg = static_cast<CSeriesSurfaceAdditionDlg*>(d);
  std::string s;
  // GetNext returns the current entry and moves the position on, and a null position ends the
  // loop. An empty list leaves just the state of OK.
  for (POSITION pos = dlg->m_Used.GetHeadPosition(); pos;) s += dlg->m_Used.GetNext(pos)->m_strName.ToUtf8() + "|";
  return s + (d->GetDlgItem(IDOK)->IsWindowEnabled() ? "ok" : "no ok");
}

// A snapshot to compare before and after a dialog: the selection's numbers, then the member count,
// as in "2 4 members=2". An operator without a series gives members=-1.
std::string State(const CSeriesProfileAdditionOperator* op) {
  std::string s;
  for (int j : op->m_aSelection) s += std::to_string(j) + " ";
  return s + "members=" + std::to_string(op->m_pSeries ? op->m_pSeries->GetMemberArraySize() : -1);
}

void BuildThroughTheDialog(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* first = Filled(new CKXMatrix16(80, 1), u"First");
  doc->AddToBank(nullptr, first, TRUE);
  doc->AddToBank(nullptr, Filled(new CKXMatrix16(80, 1), u"Second"), TRUE);
  // A profile of 50 points beside those of 80. The rows below pick Second, so this one never
  // enters a series.
  doc->AddToBank(nullptr, Filled(new CKXMatrix16(50, 1), u"Other length"), TRUE);
  auto* series = new CKXMatrix16Series(3);
  for (int k = 0; k < 3; ++k) series->SetMember(k, Filled(new CKXMatrix16(80, 1), u"Member"));
  // The range depends on the members, so it is computed once all three slots are filled.
  series->RecomputeZRange();
  series->SetName(u"Profiles");
  doc->AddToBank(nullptr, series, TRUE);
  // "create" adds Second to a series begun from First, and the copied profile is listed ahead of
  // it: "2 : Second|1 : First". "edit" removes row 1 of three, the middle member, which leaves
  // Profile 1 and Profile 3.
  const dialog_rows::TRow rows[] = {
      {"create", first, ID_OP_CREATE_PROFILE_SERIES,
       [](CDialogScript& s) {
         s.Do([](CDialog* d) { ChooseRows(d, IDC_SPA_AVAILABLE, {1}); }).Click(IDC_SPA_COPY);
       }},
      {"edit", series, ID_OP_ADD_REMOVE_PROFILES,
       [](CDialogScript& s) {
         s.Do([](CDialog* d) { ChooseRows(d, IDC_SPA_USED, {1}); }).Click(IDC_SPA_REMOVE);
       }},
  };
  for (const dialog_rows::TRow& row : rows) dialog_rows::SendAnsweredThenReplay(doc, row, &Members, "program-series-addition-");

  // The operator of the last entry recalled, edited and cancelled.
  auto* op = dynamic_cast<CSeriesProfileAdditionOperator*>(doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pOperator);
  // If the last bank entry has another kind of operator or none, nothing more is printed, and the
  // absent "recalled cancel" line fails the test.
  if (!op) return;
  // Taken before the dialog opens, so that an edit which reaches the operator ahead of OK shows as
  // a difference.
  const std::string before = State(op);
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  // The removal really changes the dialog's list before Cancel; with Cancel alone the test could
  // not tell whether edits are held back.
  runner.Then(CDialogScript()
                  .Do([](CDialog* d) { ChooseRows(d, IDC_SPA_USED, {0}); })
                  .Click(IDC_SPA_REMOVE)
                  .Click(IDCANCEL));
  const BOOL defined = op->DefineOperator(nullptr);
  // The plain mode is restored whatever the dialog returned.
  doc->m_nOpenMode = OPEN_PLAIN;
  // The state is read anew after the dialog; defined=0 together with kept=1 means that Cancel was
  // reported and the operator was left untouched.
  std::fprintf(stderr, "recalled cancel: defined=%d kept=%d state=%s\n", defined, State(op) == before ? 1 : 0,
               State(op).c_str());
}

// The same course as for profiles, with surfaces of 40 by 30 points and choices made in the
// thumbnail list through PickRow.
void BuildSurfacesThroughTheDialog(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* first = Filled(new CKXMatrix16(40, 30), u"First");
  doc->AddToBank(nullptr, first, TRUE);
  doc->AddToBank(nullptr, Filled(new CKXMatrix16(40, 30), u"Second"), TRUE);
  auto* series = new CKXMatrix16Series(2);
  for (int k = 0; k < 2; ++k) series->SetMember(k, Filled(new CKXMatrix16(40, 30), u"Member"));
  series->RecomputeZRange();
  series->SetName(u"Surfaces");
  doc->AddToBank(nullptr, series, TRUE);
  // A copied surface goes to the end of the series, unlike a copied profile: "1 : First|2 :
  // Second" for the new series, and Surface 1, Surface 2, then First for the existing one.
  const dialog_rows::TRow rows[] = {
      {"surfaces", first, ID_OP_CREATE_SURFACE_SERIES,
       [](CDialogScript& s) {
         s.Do([](CDialog* d) { PickRow(static_cast<CSeriesSurfaceAdditionDlg*>(d)->m_AvailableList, 1); })
             .Click(IDC_SPA_COPY);
       }},
      {"surface series", series, ID_OP_ADD_REMOVE_SURFACE,
       [](CDialogScript& s) {
         s.Do([](CDialog* d) { PickRow(static_cast<CSeriesSurfaceAdditionDlg*>(d)->m_AvailableList, 0); })
             .Click(IDC_SPA_COPY);
       }},
  };
  for (const dialog_rows::TRow& row : rows)
    dialog_rows::SendAnsweredThenReplay(doc, row, &SurfaceRows, "program-series-addition-");
}

// A series created from two profiles, a profile extracted from it, then the document opened again with
// its operator dialogs: the series dialog offers only the profiles banked before the operator's entry.
void ReopenOffersTheBankBeforeTheOperator(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* first = Filled(new CKXMatrix16(80, 1), u"First");
  doc->AddToBank(nullptr, first, TRUE);
  doc->AddToBank(nullptr, Filled(new CKXMatrix16(80, 1), u"Second"), TRUE);
  // The command works on the current studiable, so First has to be current before it is sent; it
  // becomes the member the series starts with.
  doc->m_pCurrentStudiable = first;
  {
    // The block ends this runner before the next is made, so each command is answered by its own
    // script.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([](CDialog* d) { ChooseRows(d, IDC_SPA_AVAILABLE, {1}); })
                    .Click(IDC_SPA_COPY)
                    .Click(IDOK));
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_CREATE_PROFILE_SERIES);
  }
  // A profile extracted from the series: a later entry of the same length.
  doc->m_pCurrentStudiable = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pStudiable;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDOK));
    // The extracted profile also has 80 points, so its length alone would not keep it out of the
    // series dialog. This makes the offer a real check of bank order.
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_SERIES_PROFILE_EXTRACTION);
  }
  std::string offered, bank;
  // One script for each operator dialog, in bank order: the series creation first, then the
  // extraction. The strings filled by the first are declared outside because they are printed
  // after the reopening.
  CKXDocument* opened = reopen_with_dialogs::Reopen(
      app, folder + "/series-addition.qrl", {CDialogScript()
                                                 .Do([&](CDialog* d) {
                                                   auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_SPA_AVAILABLE));
                                                   for (int i = 0; i < list->GetCount(); ++i) {
                                                     CString t;
                                                     list->GetText(i, t);
                                                     offered += t.ToUtf8() + "|";
                                                   }
                                                   // The text holds both lists in a row: "1 : First|2 :
                                                   // Second|" is what is offered, and "2 : Second|1 :
                                                   // First|ok" is the series. A profile already used
                                                   // stays on offer.
                                                   offered += Members(d);
                                                   // Read while the dialog is still open: the first two
                                                   // entries have their names, and the two that
                                                   // operators produce still come out as "-".
                                                   bank = reopen_with_dialogs::Entries(GetApplication()->GetActiveDocument());
                                                 })
                                                 .Click(IDOK),
                                             CDialogScript().Click(IDOK)});
  std::fprintf(stderr, "reopened dialog: offered=%s bank=%s\n", offered.c_str(), bank.c_str());
  // The same entries once reopening is over, now with names for all four; a document that did not
  // open prints "none".
  std::fprintf(stderr, "reopened: %s\n", opened ? reopen_with_dialogs::Entries(opened).c_str() : "none");
}

}  // namespace series_addition_program_test

TEST(SeriesAdditionProgram, OkBanksTheSeriesCancelNothingTheReplayOpensOnTheMembersAndACancelledRecallKeepsThem) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace series_addition_program_test;
  const std::string registry = program_child::Folder("quorlands-series-addition-", "program");
  // Bars and brackets in the names are escaped, because the expected text is a regular expression.
  // The optional group before each line leaves room for other output.
  EXPECT_EXIT(program_child::RunProgram(registry, &BuildThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?create ok: shown=2 : Second\\|1 : First\\|ok added=1 name=Second > Added / Deleted profiles into a series "
              "size=0x0 dialogs=1\n"
              "(.*\n)?create cancel: shown=2 : Second\\|1 : First\\|ok added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?create replay: defined=1 mode=3 shown=2 : Second\\|1 : First\\|ok\n"
              "(.*\n)?edit ok: shown=Profile 1 \\(Series\\)\\|Profile 3 \\(Series\\)\\|ok added=1 "
              "name=Profiles > Added / Deleted profiles into a series size=0x0 dialogs=1\n"
              "(.*\n)?edit cancel: shown=Profile 1 \\(Series\\)\\|Profile 3 \\(Series\\)\\|ok added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?edit replay: defined=1 mode=3 shown=Profile 1 \\(Series\\)\\|Profile 3 \\(Series\\)\\|ok\n"
              "(.*\n)?recalled cancel: defined=0 kept=1 state=2 4 members=2\n");
  std::filesystem::remove_all(registry);
}

TEST(SeriesAdditionProgram, SurfacesOkBanksTheSeriesCancelNothingAndTheReplayOpensOnTheMembers) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace series_addition_program_test;
  const std::string registry = program_child::Folder("quorlands-surface-series-addition-", "program");
  // In the Cancel lines added=0 goes with an empty name, while the list shown is the same as for
  // OK: the dialog held the edit and the bank did not receive it.
  EXPECT_EXIT(program_child::RunProgram(registry, &BuildSurfacesThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?surfaces ok: shown=1 : First\\|2 : Second\\|ok added=1 name=First > Added/Deleted surface\\(s\\) "
              "from a series size=0x0 dialogs=1\n"
              "(.*\n)?surfaces cancel: shown=1 : First\\|2 : Second\\|ok added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surfaces replay: defined=1 mode=3 shown=1 : First\\|2 : Second\\|ok\n"
              "(.*\n)?surface series ok: shown=Surface 1 \\(Series\\)\\|Surface 2 \\(Series\\)\\|1 : First\\|ok added=1 "
              "name=Surfaces > Added/Deleted surface\\(s\\) from a series size=0x0 dialogs=1\n"
              "(.*\n)?surface series cancel: shown=Surface 1 \\(Series\\)\\|Surface 2 \\(Series\\)\\|1 : First\\|ok added=0 "
              "name= size=0x0 dialogs=1\n"
              "(.*\n)?surface series replay: defined=1 mode=3 shown=Surface 1 \\(Series\\)\\|Surface 2 \\(Series\\)\\|1 : First\\|ok\n");
  std::filesystem::remove_all(registry);
}

TEST(SeriesAdditionProgram, TheDocumentOpenedWithItsDialogsOffersTheBankBeforeTheOperator) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace series_addition_program_test;
  const std::string registry = program_child::Folder("quorlands-series-addition-reopen-", "program");
  // The body needs the folder too, as the document is saved there for reopening; removing the
  // folder at the end clears the document along with the settings.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { ReopenOffersTheBankBeforeTheOperator(app, registry); }),
              testing::ExitedWithCode(0),
              "(.*\n)?reopened dialog: offered=1 : First\\|2 : Second\\|2 : Second\\|1 : First\\|ok bank=First\\|Second\\|-\\|-\n"
              "(.*\n)?reopened: First\\|Second\\|Second > Added / Deleted profiles into a series\\|"
              "Second > Added / Deleted profiles into a series > Profile 1\n");
  std::filesystem::remove_all(registry);
}
