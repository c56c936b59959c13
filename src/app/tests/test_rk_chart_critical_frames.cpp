// The Rk calculation profiles, control chart and critical size studies in the started program: each
// made by its Studies command on the current studiable, its own toolbar in the study bar, its
// commands and dialogs reached through the main frame, the curve exported through the save dialog,
// and the document saved and opened again keeping the three frames. Whole starts run in a process of
// their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CriticalSizeReserve.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "GraphicParameterReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ProfilesRkReserve.h"
#include "main_window_picture.h"
#include "profile_study_steps.h"
#include "program_child.h"
#include "resource.h"

namespace rk_chart_critical_frames_test {

// The test body sets this before the child is started, and the child reads it for dialog pictures,
// the exported text and the saved document.
std::string g_dir;
// Collected in the child and printed only at the end of Drive, so a run that leaves early through
// std::_Exit prints none of it and shows just its exit code.
std::string g_log;

// Both values travel as double, so formats must use floating conversions such as %g, even for
// flags and counts. A format with one conversion simply ignores b. Text past 199 characters is
// cut.
void Note(const char* format, double a, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

// 1 µm per point, Z in nm.
CKXMatrix16* Profile(int nx, const char16_t* name, double (*f)(int)) {
  return profile_study_steps::NewMicronProfile(nx, name, [f](int i) { return static_cast<LONG>(std::lround(f(i))); });
}

// A slow wave of 2000 nm with a groove 40000 nm deep and 8 points wide in each 2000 points. At i =
// 1000 the wave gives 1414, so the point lies at about -38586; at i = 1008 the groove is over.
double Grooved(int i) { return 2000.0 * std::sin(2 * M_PI * i / 8000) - (i % 2000 >= 1000 && i % 2000 < 1008 ? 40000 : 0); }
// A short wave of 3000 nm every 40 points rides on a long one of 500 nm every 700 points.
double Rough(int i) { return 3000.0 * std::sin(2 * M_PI * i / 40) + 500.0 * std::sin(2 * M_PI * i / 700); }

using study_frame_steps::ClickPage;
using study_frame_steps::MakeStudy;
using study_frame_steps::NewestFrame;
using study_frame_steps::StudyBarItems;

std::vector<UINT> ContextMenu(CKXView* view, CReserve* f, const char* picture) {
  return study_frame_steps::ContextMenuItems(view, f, view->PageToClient(f->m_rect.CenterPoint()), picture);
}

// P is 1 only when all four profiles exist; the other fields are read straight from the frame, so
// the same text can be compared before and after saving.
std::string RkState(const CProfilesRkReserve* f) {
  char line[160];
  std::snprintf(line, sizeof line, "v%d raw%d c%d %.3f i%d e%d P%d", f->m_nViewedProfile, f->m_bViewPProfile,
                f->m_nPProfileColor, f->m_dCutoff, f->m_nCutoffChoice, f->m_bManageEndEffects,
                f->m_pRkProfiles[0] && f->m_pRkProfiles[1] && f->m_pRkProfiles[2] && f->m_pRkProfiles[3]);
  return line;
}

// Entries 0 and 9 are the values of the first and tenth profiles; -1 or "-" marks an absent one.
// The temporary strings behind c_str() live until the whole snprintf call ends, so the pointer
// stays valid.
std::string ChartState(const CGraphicParameterReserve* f) {
  char line[200];
  std::snprintf(line, sizeof line, "set%d curve%d n%d s%d %s %.3f %.3f", f->m_bParamListSet, f->m_bHasCurve,
                f->m_pCurve ? f->m_pCurve->GetNx() : 0, f->m_CurveDescriptor.m_nSymbolKind,
                f->m_ParamList.GetCount() ? CString(f->m_ParamList.GetEntry(0)->name).ToUtf8().c_str() : "-",
                f->m_Values.GetCount() > 0 ? f->m_Values.GetEntry(0)->value : -1.0,
                f->m_Values.GetCount() > 9 ? f->m_Values.GetEntry(9)->value : -1.0);
  return line;
}

std::string CriticalState(const CCriticalSizeReserve* f) {
  char line[160];
  std::snprintf(line, sizeof line, "size%d p%d step%.0f n%d", f->m_bCriticalSize, f->m_nParameter, f->m_dStep,
                f->m_pCurve ? f->m_pCurve->GetNx() : 0);
  return line;
}

CString g_exportPath;
// Replaces whatever the list held with the one path in g_exportPath, which must therefore be set
// before the export command is sent.
BOOL AnswerSave(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, g_exportPath);
  return TRUE;
}

void RkStudy(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  CKXMatrix16* profile = Profile(12001, u"Grooves", Grooved);
  bool offered = false;
  auto* f = MakeStudy<CProfilesRkReserve>(main, doc, profile, ID_STUDIES_RK_PROFILES, offered);
  Note("rk offered=%g\n", offered);
  if (!f) std::_Exit(5);
  g_log += "rk new " + RkState(f) + "\n";
  ClickPage(view, f->GetGraphRect(TRUE).CenterPoint());
  const std::vector<UINT> own = {41041, 42397, 0,     41038, 41122, 41039, 41040, 0,     41118, 41119, 41120, 41121,
                                 0,     41094, 41046, 41047, 0,     41042, 41043, 41044, 0,     41045, 0,     41095};
  Note("rk study bar own=%g\n", StudyBarItems(main) == own);
  const std::vector<UINT> items = ContextMenu(view, f, "rk_profiles_context_menu.png");
  // An id that is not in the menu gives items.size(). With both ids absent the test below compares
  // size + 3 with size and logs 0, so an empty menu cannot pass.
  auto at = [&](UINT id) { return std::find(items.begin(), items.end(), id) - items.begin(); };
  Note("rk menu views follow=%g", at(ID_RK_FIRST_MEAN_LINE) + 3 == at(ID_RK_ROUGHNESS));
  Note(" filter last=%g\n", !items.empty() && items.back() == ID_STUDY_FILTER_SETTINGS);
  // Read while the roughness view (v4) is still shown, where 0 is expected. The mean line view has
  // to be chosen before the raw profile command is sent.
  Note("rk raw enabled on roughness=%g", program_child::Enabled(main, ID_FILTERED_WITH_RAW_PROFILE));
  main->SendMessage(WM_COMMAND, ID_RK_FIRST_MEAN_LINE);
  main->SendMessage(WM_COMMAND, ID_FILTERED_WITH_RAW_PROFILE);
  Note(" checked=%g", program_child::Update(main, ID_FILTERED_WITH_RAW_PROFILE).m_nCheck);
  Note(" radio=%g\n", program_child::Update(main, ID_RK_FIRST_MEAN_LINE).m_bRadio);
  // The automatic command below carries only a colour position, so the frame must first know which
  // fill-in command it answers. Position 12 then turns c4 into c12 in the log.
  f->m_nPendingFillInCommand = ID_RK_RAW_PROFILE_COLOR;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 12);
  g_log += "rk switched " + RkState(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("rk_profiles_frame.png");
  {
    CDialogScriptRunner runner;
    // The script is queued before the command that opens the dialog. Its effect shows in the
    // state: 0.800 i4 e0 becomes 0.250 i3 e1.
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/rk_profiles_filter_dialog.png")
                    .ClickRadio(IDC_FS_CUTOFF_3)
                    .ClickBox(IDC_FS_END_EFFECTS)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_FILTER_SETTINGS);
    QProcessPendingMessages();
    Note("rk dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
    g_log += " filtered " + RkState(f) + "\n";
  }
}

void ControlChart(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  auto* series = new CKXMatrix16Series;
  static const int kAmplitudes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int a : kAmplitudes) {
    // Profile takes a plain function pointer, so the lambda may not capture; a static variable
    // carries the amplitude instead. It must be set before each Profile call.
    static int s_a;
    s_a = a;
    // Amplitude a is in µm, as 1000 * a nm, and goes to position a - 1. The mean of |sin| is about
    // 0.636, so Ra runs from 0.636 for the first profile to 6.364 for the tenth.
    series->InsertProfile(a - 1, Profile(4001, u"Sine", [](int i) { return 1000.0 * s_a * std::sin(2 * M_PI * i / 100); }));
  }
  series->SetName(u"Sines");
  bool offered = false;
  auto* f = MakeStudy<CGraphicParameterReserve>(main, doc, series, ID_STUDIES_CONTROL_CHART, offered);
  Note("chart offered=%g\n", offered);
  if (!f) std::_Exit(6);
  g_log += "chart new " + ChartState(f) + "\n";
  ClickPage(view, f->GetGraphRect(TRUE).CenterPoint());
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41039, 41040, 0, 42403, 0, 41046, 0, 41045, 0, 41076};
  Note("chart study bar own=%g\n", StudyBarItems(main) == own);
  const std::vector<UINT> items = ContextMenu(view, f, "control_chart_context_menu.png");
  Note("chart menu list last=%g\n", !items.empty() && items.back() == ID_STUDY_PARAMETER_LIST);
  main->SendMessage(WM_COMMAND, ID_CHART_SQUARE_SYMBOL);
  Note("chart square checked=%g\n", program_child::Update(main, ID_CHART_SQUARE_SYMBOL).m_nCheck);
  {
    CDialogScriptRunner runner;
    // OK without a change must keep the list and values: only the symbol, s1 to s4 by the square
    // command, differs from the first state.
    runner.Then(CDialogScript().Grab(g_dir + "/control_chart_parameter_list.png").Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
    Note("chart dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
  }
  g_log += " " + ChartState(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("control_chart_frame.png");
}

void CriticalSize(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  CKXMatrix16* profile = Profile(4001, u"Rough", Rough);
  bool offered = false;
  auto* f = MakeStudy<CCriticalSizeReserve>(main, doc, profile, ID_STUDIES_CRITICAL_SIZE, offered);
  Note("critical offered=%g\n", offered);
  if (!f) std::_Exit(7);
  g_log += "critical new " + CriticalState(f) + "\n";
  ClickPage(view, f->GetGraphRect(TRUE).CenterPoint());
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41039, 41040, 0, 41184, 41185, 0, 41186, 0, 41187, 0, 41183};
  Note("critical study bar own=%g\n", StudyBarItems(main) == own);
  const std::vector<UINT> items = ContextMenu(view, f, "critical_size_context_menu.png");
  Note("critical menu selection last=%g\n", !items.empty() && items.back() == ID_CRITICAL_PARAMETER);
  // Spacing mode turns size1 into size0 and the curve from 10 to 30 points, and the step command
  // is expected to be disabled there. Size mode is therefore restored before the step dialog is
  // opened.
  main->SendMessage(WM_COMMAND, ID_CRITICAL_SPACING_MODE);
  Note("critical step enabled in spacing=%g\n", program_child::Enabled(main, ID_CRITICAL_STEP));
  g_log += "critical spacing " + CriticalState(f) + "\n";
  main->SendMessage(WM_COMMAND, ID_CRITICAL_SIZE_MODE);
  {
    CDialogScriptRunner runner;
    // The two scripts stand in the order of the two commands below: the first answers the step
    // dialog, the second the parameter dialog. Together they turn p0 step301 n10 into p1 step100
    // n30.
    runner.Then(CDialogScript().Type(IDC_CST_STEP, u"100").Click(IDOK));
    runner.Then(CDialogScript().ClickRadio(IDC_SCP_PQ).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_CRITICAL_STEP);
    main->SendMessage(WM_COMMAND, ID_CRITICAL_PARAMETER);
    QProcessPendingMessages();
    Note("critical dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
  }
  g_log += " " + CriticalState(f) + "\n";
  g_exportPath = CString::FromUtf8((g_dir + "/exported.txt").c_str());
  CFileDialog::s_pfnAnswer = &AnswerSave;
  main->SendMessage(WM_COMMAND, ID_CRITICAL_EXPORT);
  // Taken away at once, so that the answer serves this export alone.
  CFileDialog::s_pfnAnswer = nullptr;
  std::ifstream in(g_dir + "/exported.txt");
  int lines = 0;
  // A file that was not written gives 0 lines here; the expected 31 is one more than the curve's
  // 30 points.
  for (std::string line; std::getline(in, line);) ++lines;
  Note("critical exported lines=%g\n", lines);
  view->Invalidate();
  SaveMainWindowPicture("critical_size_frame.png");
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  // Codes 4 to 7 tell where a run stopped: 4 here, then 5, 6 and 7 for a study whose frame was not
  // made.
  if (!doc || !view) std::_Exit(4);
  RkStudy(main, doc, view);
  ControlChart(main, doc, view);
  CriticalSize(main, doc, view);
  const CString path = CString::FromUtf8((g_dir + "/Studies.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  // A second document object, so the states logged below come from the file and not from the
  // frames still held by doc. A frame that was not kept leaves its line out, and the expected text
  // no longer matches.
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  if (auto* f = NewestFrame<CProfilesRkReserve>(&reopened)) g_log += "reopened rk " + RkState(f) + "\n";
  if (auto* f = NewestFrame<CGraphicParameterReserve>(&reopened)) g_log += "reopened chart " + ChartState(f) + "\n";
  if (auto* f = NewestFrame<CCriticalSizeReserve>(&reopened)) g_log += "reopened critical " + CriticalState(f) + "\n";
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace rk_chart_critical_frames_test

TEST(RkChartCriticalFrames, MadeByTheStudiesCommandsDrivenAndKept) {
  // The fast style forks without starting the test program again, so the child inherits g_dir as
  // set below.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = rk_chart_critical_frames_test;
  t::g_dir = program_child::Folder("quorlands-rk-chart-critical-", "");
  // The pattern is one unbroken run of log text, so a new, missing or reordered Note in the steps
  // above must be matched here.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "rk offered=1\nrk new v4 raw0 c4 0.800 i4 e0 P1\nrk study bar own=1\n"
              "rk menu views follow=1 filter last=1\nrk raw enabled on roughness=0 checked=1 radio=1\n"
              "rk switched v1 raw1 c12 0.800 i4 e0 P1\nrk dialogs=1 filtered v1 raw1 c12 0.250 i3 e1 P1\n"
              "chart offered=1\nchart new set1 curve1 n10 s1 Ra 0.636 6.364\nchart study bar own=1\n"
              "chart menu list last=1\nchart square checked=1\nchart dialogs=1 set1 curve1 n10 s4 Ra 0.636 6.364\n"
              "critical offered=1\ncritical new size1 p0 step301 n10\ncritical study bar own=1\n"
              "critical menu selection last=1\ncritical step enabled in spacing=0\n"
              "critical spacing size0 p0 step301 n30\ncritical dialogs=2 size1 p1 step100 n30\n"
              "critical exported lines=31\nsaved=1\nopened=1\n"
              "reopened rk v1 raw1 c12 0.250 i3 e1 P1\nreopened chart set1 curve1 n10 s4 Ra 0.636 6.364\n"
              "reopened critical size1 p1 step100 n30\n");
}
