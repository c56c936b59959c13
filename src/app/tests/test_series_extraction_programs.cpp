// Operators > Extract profiles from the series... and Extract surfaces from the series... in a started
// program of its own: OK banks the chosen profile (surface) and envelope, Cancel adds nothing, the replay
// with dialogs opens them in macro mode 3 with their choices fixed, and the document opened again with
// its operator dialogs shows each dialog on the bank as it was before the operator's entries.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesExtractionDlgs.h"
#include "SeriesViews.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "reopen_with_dialogs.h"
#include "resource.h"

namespace series_extraction_program_test {

using program_child::Filled;

// Builds two small series, drives both extraction dialogs over them by script and prints what
// happens to stderr for the test to match. The look helpers turn an open dialog into a short
// string, so that runs with OK, with Cancel and as a replay can be compared as text. The work is
// done in a child process, and the parent checks its exit code and printed lines. Bank order
// matters: the two sources go in first, then the profile results, then the surface results, and
// the reopened dialogs are answered in that order.
CKXMatrix16Series* Series(int n, int ny, const char16_t* name) {
  auto* series = new CKXMatrix16Series(n);
  for (int k = 0; k < n; ++k) {
    CKXMatrix16* m = Filled(new CKXMatrix16(60, ny), u"Member");
    // Member k is raised by k * 40, which gives 0, 40, 80 and 120 for four members and sets them
    // apart even where the fill is the same.
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] += k * 40;
    // The samples were changed through the raw pointer, so the range is worked out again before
    // the member joins the series.
    m->RecomputeZRange();
    series->SetMember(k, m);
  }
  series->RecomputeZRange();
  series->SetName(name);
  return series;
}

// The boxes checked (S selected, U upper, L lower, M mean), whether they can change, and OK.
std::string Boxes(CDialog* d, const UINT (&ids)[4]) {
  std::string s;
  // Letter k belongs to ids[k], so callers must pass the ids in this order; selected and upper
  // checked give "SU".
  const char letters[] = "SULM";
  for (int k = 0; k < 4; ++k)
    if (static_cast<CButton*>(d->GetDlgItem(ids[k]))->GetCheck() == BST_CHECKED) s += letters[k];
  // The first box speaks for the whole group: the text reads "free" or "fixed" from its state
  // alone.
  s += d->GetDlgItem(ids[0])->IsWindowEnabled() ? " free" : " fixed";
  return s + (d->GetDlgItem(IDOK)->IsWindowEnabled() ? " ok" : " no ok");
}

std::string ProfileLook(CDialog* d) {
  CString position;
  static_cast<CSeriesProfileExtractionDlg*>(d)->m_Preview.GetDlgItemText(IDC_SPV_POSITION, position);
  return std::string(position.ToUtf8()) + " " + Boxes(d, {IDC_SPX_SELECTED, IDC_SPX_UPPER, IDC_SPX_LOWER, IDC_SPX_MEAN});
}

std::string SurfaceLook(CDialog* d) {
  // The view counts its items from 0, so a current item of 1 is printed as "item 2", matching the
  // banked name "Surfaces > Surface 2".
  const int shown = static_cast<CSeriesSurfaceExtractionDlg*>(d)->m_pView->m_nCurrentItem;
  return "item " + std::to_string(shown + 1) + " " +
         Boxes(d, {IDC_SSX_DISPLAYED, IDC_SSX_UPPER, IDC_SSX_LOWER, IDC_SSX_MEAN});
}

void ExtractThroughTheDialogs(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16Series* profiles = Series(4, 1, u"Profiles");
  CKXMatrix16Series* surfaces = Series(3, 30, u"Surfaces");
  doc->AddToBank(nullptr, profiles, TRUE);
  doc->AddToBank(nullptr, surfaces, TRUE);
  // The slider also counts from 0: SetPos(2) picks the third of four profiles, shown as "3 / 4"
  // and banked as "Profile 3".
  const dialog_rows::TRow profileRow = {"profiles", profiles, ID_OP_SERIES_PROFILE_EXTRACTION, [](CDialogScript& s) {
                                          s.ClickBox(IDC_SPX_UPPER).Do([](CDialog* d) {
                                            static_cast<CSeriesProfileExtractionDlg*>(d)->m_Preview.m_Slider.SetPos(2);
                                          });
                                        }};
  // The expected Cancel line has item 3 and S alone where the OK line has item 2 and SM. That is
  // what the same click and SelectNext give when they start from the choices OK left.
  const dialog_rows::TRow surfaceRow = {"surfaces", surfaces, ID_OP_SURFACE_EXTRACTION, [](CDialogScript& s) {
                                          s.ClickBox(IDC_SSX_MEAN).Do([](CDialog* d) {
                                            static_cast<CSeriesSurfaceExtractionDlg*>(d)->m_pView->SelectNext();
                                          });
                                        }};
  dialog_rows::SendAnsweredThenReplay(doc, profileRow, &ProfileLook, "program-series-extraction-");
  dialog_rows::SendAnsweredThenReplay(doc, surfaceRow, &SurfaceLook, "program-series-extraction-");

  std::vector<std::string> shown;
  // The look is copied into the script because this parameter is gone when the dialog opens; shown
  // is held by reference and must outlive Reopen.
  auto answer = [&](dialog_rows::Look look) {
    return CDialogScript()
        .Do([&shown, look](CDialog* d) {
          // Noted before OK is clicked, while the dialog's own results are still dashes in the
          // bank. The active document is asked for because opened has no value until Reopen
          // returns.
          shown.push_back(look(d) + " mode=" + std::to_string(static_cast<CKXDialog*>(d)->m_nMacroMode) +
                          " bank=" + reopen_with_dialogs::Entries(GetApplication()->GetActiveDocument()));
        })
        .Click(IDOK);
  };
  CKXDocument* opened = reopen_with_dialogs::Reopen(app, folder + "/extraction.qrl",
                                                    {answer(&ProfileLook), answer(&SurfaceLook)});
  for (const std::string& s : shown) std::fprintf(stderr, "reopened dialog: %s\n", s.c_str());
  std::fprintf(stderr, "reopened: %s\n", opened ? reopen_with_dialogs::Entries(opened).c_str() : "none");
}

}  // namespace series_extraction_program_test

TEST(SeriesExtractionProgram, OkBanksTheChoicesCancelNothingAndReplaysShowThemFixed) {
  // The fast style forks and runs the statement at once, so the child uses the folder and the
  // captured variables already set up here.
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace series_extraction_program_test;
  const std::string registry = program_child::Folder("quorlands-series-extraction-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { ExtractThroughTheDialogs(app, registry); }),
              testing::ExitedWithCode(0),
              "(.*\n)?profiles ok: shown=3 / 4 SU free ok added=2 name=Profiles > Upper envelope size=60x1 dialogs=1\n"
              "(.*\n)?profiles cancel: shown=3 / 4 S free ok added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?profiles replay: defined=1 mode=3 shown=3 / 4 SU fixed ok\n"
              "(.*\n)?surfaces ok: shown=item 2 SM free ok added=2 name=Surfaces > Mean surface size=60x30 dialogs=1\n"
              "(.*\n)?surfaces cancel: shown=item 3 S free ok added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surfaces replay: defined=1 mode=3 shown=item 2 SM fixed ok\n"
              "(.*\n)?reopened dialog: 3 / 4 SU fixed ok mode=3 bank=Profiles\\|Surfaces\\|-\\|-\\|-\\|-\n"
              "(.*\n)?reopened dialog: item 2 SM fixed ok mode=3 bank=Profiles\\|Surfaces\\|Profiles > Profile 3\\|"
              "Profiles > Upper envelope\\|-\\|-\n"
              "(.*\n)?reopened: Profiles\\|Surfaces\\|Profiles > Profile 3\\|Profiles > Upper envelope\\|Surfaces > Surface 2\\|"
              "Surfaces > Mean surface\n");
  // Reached by the parent alone, since the child ends inside the statement above.
  std::filesystem::remove_all(registry);
}
