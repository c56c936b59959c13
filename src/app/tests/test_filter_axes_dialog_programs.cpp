// The morphological filtering, envelope, spatial filtering, axes edition and generator commands in a
// started program of their own, through their dialogs: OK leaves the results in the bank and the
// choices in the operator's section, Cancel leaves both alone, and a replay of the operator opens the
// dialog again, in the replay mode, with its values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <functional>
#include <string>

#include "BankItem.h"
#include "C2DEnvelopeDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MorphologicalFilteringDlg.h"
#include "Operator.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "SpatialFilteringDlg.h"
#include "SurfaceGeneratorDlg.h"
#include "program_child.h"
#include "resource.h"

namespace filter_axes_programs_test {

// Heights of a saw with a pit, steps of 0.01 mm along X and Y, 1 nm along Z.
CKXMatrix16* MakeStudiable(int nx, int ny, const char16_t* name) {
  auto* m = new CKXMatrix16(nx, ny);
  // The ramp climbs from 0 to 1950 over 40 points and each row adds up to 180. The column at nx /
  // 2 is 3000 lower: with nx = 400 it is column 200, where the ramp is 0, so the first row's pit
  // is at -3000.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = (i % 40) * 50 + (j % 7) * 30 - (i == nx / 2 ? 3000 : 0);
  // A length spans the intervals, not the points: 120 points at 0.01 mm make 119 * 0.01 = 1.19 mm,
  // the length with which the axes dialog opens.
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, 0.01);
  }
  m->SetStepUnit(AXIS_Z, u"µm");
  m->SetLengthUnit(AXIS_Z, u"µm");
  m->SetUnitRatio(AXIS_Z, 1.0);
  m->SetStep(AXIS_Z, 0.001);
  // Comes after the samples have been written through At, so that the range covers the final
  // heights.
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

CString Text(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

// One command as RunThroughTheDialog plays it. The same act serves the OK and the Cancel run and
// is told which by bOk, so it can choose different values in each; a Cancel that stored its choice
// then shows in the printed integer.
struct TDialogRun {
  const char* pszName;
  UINT nCommand;
  CKXObject* pSource;
  // What the user does before OK (bOk) or Cancel.
  std::function<void(CDialogScript&, bool bOk)> act;
  UINT nShown;  // the control whose text is printed as the dialog opens
  const char16_t* pszSection;
  const char16_t* pszValue;  // an integer of the section, printed after each run
};

// Prints "<name> ok|cancel: opened=<text> added=<n> stored=<v>", then "<name> replay: defined=<d>
// mode=<m> shown=<text>" for the replay of the operator OK made.
void RunThroughTheDialog(CApplication& app, const TDialogRun& run) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  COperator* op = nullptr;
  // OK has to come first: the Cancel run's dialog opens with what OK stored, and the integer
  // printed after Cancel is compared with the one OK left.
  for (bool bOk : {true, false}) {
    // Set again in each pass, so that the Cancel run starts from the same source whatever the OK
    // run left current.
    doc->m_pCurrentStudiable = run.pSource;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    // Queued before the steps of act, so the text is the one the dialog opened with and not one
    // the script typed.
    script.Do([&](CDialog* p) { opened = Text(p, run.nShown); });
    run.act(script, bOk);
    // Grabbed after act and before the click, so the picture shows the chosen values.
    if (bOk) script.Grab(DialogPicture(std::string("program-") + run.pszName));
    script.Click(bOk ? IDOK : IDCANCEL);
    runner.Then(std::move(script));
    // SendMessage returns only when the command has been handled, its dialog included, so the bank
    // count and the opened text can be read right after it.
    frame->SendMessage(WM_COMMAND, run.nCommand);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    // With two results, as in morphological filtering, the operator is taken from the last one.
    // Cancel never sets it.
    if (bOk && added) op = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pOperator;
    // Written to stderr because that is the stream a death test matches. The default -9 marks an
    // integer that was never stored, apart from a stored 0.
    std::fprintf(stderr, "%s %s: opened=%s added=%d stored=%d\n", run.pszName, bOk ? "ok" : "cancel",
                 opened.ToUtf8().c_str(), static_cast<int>(added), ShellGetProfileInt(run.pszSection, run.pszValue, -9));
  }
  // When OK added nothing there is no operator to replay; the replay line is then absent and the
  // expected text does not match.
  if (!op) return;
  // Set for the one DefineOperator call below, which opens the dialog again under this mode, and
  // put back to OPEN_PLAIN afterwards.
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  CString shown;
  int mode = -1;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    shown = Text(p, run.nShown);
                    // A dialog that is not a CKXDialog gives mode -1, as the generator's does.
                    // That is also the starting value, so only the shown text tells such a dialog
                    // from one that never opened.
                    auto* kx = dynamic_cast<CKXDialog*>(p);
                    mode = kx ? kx->m_nMacroMode : -1;
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "%s replay: defined=%d mode=%d shown=%s\n", run.pszName, defined, mode, shown.ToUtf8().c_str());
}

// The lines expected, in order; the toolkit's own lines may come between them.
void ExpectRun(const char* pszFolder, std::function<TDialogRun(CKXDocument*)> make, const char* pszExpected) {
  // In the fast style the child is forked at the EXPECT_EXIT and goes straight on with the values
  // already in memory; the threadsafe style would start the test binary again and run the test
  // from its beginning.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::string expected;
  // Each newline becomes a newline followed by any number of whole lines, so "a\nb\n" also matches
  // when other output stands between a and b. The other characters are copied as they are and read
  // as a regular expression: the dot in 0.5 matches any character.
  for (const char* c = pszExpected; *c; ++c) expected += *c == '\n' ? std::string("\n(.*\n)*") : std::string(1, *c);
  const std::string registry = program_child::Folder("quorlands-filter-axes-", pszFolder);
  // The callback returns normally, so RunProgram itself has to end the process with code 0; a
  // statement that returns fails EXPECT_EXIT. make is called in here because the document exists
  // only in the child.
  EXPECT_EXIT(program_child::RunProgram(registry,
                                        [&](CApplication& app) {
                                          app.m_bDebug = TRUE;
                                          RunThroughTheDialog(app, make(app.GetActiveDocument()));
                                        }),
              testing::ExitedWithCode(0), expected);
  // The child has ended by now. A failed EXPECT_EXIT does not leave the function, so the folder is
  // removed in that case too.
  std::filesystem::remove_all(registry);
}

// Returns its argument so that a studiable can be made, put in the bank and named as the source
// within one initializer.
CKXObject* Added(CKXDocument* doc, CKXObject* p) {
  doc->AddToBank(nullptr, p, TRUE);
  return p;
}

}  // namespace filter_axes_programs_test

using namespace filter_axes_programs_test;

// Each command: OK, Cancel and the replay, in a program of its own.
TEST(FilterAxesDialogPrograms, EachCommandThroughItsDialog) {
  // make is a function and not a ready TDialogRun, because the source studiable needs the document
  // of the child process.
  struct Case {
    const char* pszFolder;
    std::function<TDialogRun(CKXDocument*)> make;
    const char* pszExpected;
  };
  const Case cases[] = {
      {"morpho-profile",
        [](CKXDocument* doc) {
          // The size is not carried to the next dialog here: after OK with 0.5 the Cancel run
          // still opens at 0.2. The replay shows 0.5, which comes from the operator.
          return TDialogRun{"morphological-filtering-profile", ID_OP_MORPHOLOGICAL_FILTERING,
                            Added(doc, MakeStudiable(400, 1, u"Profile")),
                            [](CDialogScript& s, bool bOk) {
                              s.Type(IDC_MF_SIZE, bOk ? u"0.5" : u"0.1").Leave(IDC_MF_SIZE);
                              // OK picks entry 1 and Cancel entry 0, so stored=1 after both runs
                              // shows that Cancel wrote nothing.
                              s.Pick(IDC_MF_SHAPE, bOk ? 1 : 0);
                            },
                            IDC_MF_SIZE, u"Dialogs\\2DMorphologicalFilter", u"ElementForm"};
        },
        "morphological-filtering-profile ok: opened=0.2 added=2 stored=1\n"
        "morphological-filtering-profile cancel: opened=0.2 added=0 stored=1\n"
        "morphological-filtering-profile replay: defined=1 mode=3 shown=0.5\n"},
      {"morpho-surface",
        [](CKXDocument* doc) {
          // The same command as for the profile, but an 80-line source keeps its choices in the 3D
          // section instead of the 2D one.
          return TDialogRun{"morphological-filtering-surface", ID_OP_MORPHOLOGICAL_FILTERING,
                            Added(doc, MakeStudiable(120, 80, u"Surface")),
                            [](CDialogScript& s, bool bOk) {
                              s.Click(bOk ? IDC_MF_OPENING : IDC_MF_DILATION);
                              // 0.05 is also the size the dialog opens with, so in this case the
                              // operation, not the size, tells the two runs apart.
                              s.Type(IDC_MF_SIZE, u"0.05").Leave(IDC_MF_SIZE);
                            },
                            IDC_MF_SIZE, u"Dialogs\\3DMorphologicalFilter", u"Operation"};
        },
        "morphological-filtering-surface ok: opened=0.05 added=2 stored=1\n"
        "morphological-filtering-surface cancel: opened=0.05 added=0 stored=1\n"
        "morphological-filtering-surface replay: defined=1 mode=3 shown=0.05\n"},
      {"envelope",
        [](CKXDocument* doc) {
          // Here the size does carry over: Cancel opens at the 0.3 that OK stored. The script
          // leaves the flat choice alone, so stored=0 instead of -9 shows that OK wrote the
          // section.
          return TDialogRun{"envelope", ID_OP_ENVELOPE_OPERATOR, Added(doc, MakeStudiable(400, 1, u"Profile")),
                            [](CDialogScript& s, bool bOk) { s.Type(IDC_ENV_SIZE, bOk ? u"0.3" : u"0.2").Leave(IDC_ENV_SIZE); },
                            IDC_ENV_SIZE, u"Dialogs\\EnvelopeOperator", u"FlatElement"};
        },
        "envelope ok: opened=0.1 added=1 stored=0\n"
        "envelope cancel: opened=0.3 added=0 stored=0\n"
        "envelope replay: defined=1 mode=3 shown=0.3\n"},
      {"spatial",
        [](CKXDocument* doc) {
          return TDialogRun{"spatial-filtering", ID_OP_SPATIAL_FILTERING, Added(doc, MakeStudiable(120, 80, u"Surface")),
                            [](CDialogScript& s, bool bOk) {
                              // Sobel X is stored as 6; the Cancel run's Gaussian must not replace
                              // it.
                              s.Click(bOk ? IDC_SF_SOBEL_X : IDC_SF_GAUSSIAN);
                              // The residue is a studiable of its own, hence added=2 after OK.
                              s.Click(IDC_SF_WANT_RESIDUE);
                            },
                            IDC_SF_X_SIZE, u"Dialogs\\SpatialFiltering", u"FilterType"};
        },
        "spatial-filtering ok: opened=3 added=2 stored=6\n"
        "spatial-filtering cancel: opened=3 added=0 stored=6\n"
        "spatial-filtering replay: defined=1 mode=3 shown=3\n"},
      {"generator",
        [](CKXDocument* doc) {
          // The printed control is the number of lines, not the points typed: it opens at 256, and
          // at 1 once OK has chosen a profile, which has a single line.
          return TDialogRun{"surface-generator", ID_OP_SURFACE_GENERATOR, Added(doc, MakeStudiable(120, 80, u"Surface")),
                            [](CDialogScript& s, bool bOk) {
                              s.Click(bOk ? IDC_GEN_PROFILE : IDC_GEN_SURFACE);
                              s.Type(IDC_GEN_POINTS, bOk ? u"500" : u"20");
                            },
                            IDC_GEN_LINES, u"Dialogs\\SurfaceGenerator", u"Studiable"};
        },
        // The generator's dialog has no replay mode of its own.
        "surface-generator ok: opened=256 added=1 stored=1\n"
        "surface-generator cancel: opened=1 added=0 stored=1\n"
        "surface-generator replay: defined=1 mode=-1 shown=1\n"},
      {"axes",
        [](CKXDocument* doc) {
          // Opens at the source's 1.19. OK stores 10 and sets the flag for a modified X length;
          // the 3 typed before Cancel shows neither in the flag nor in the replay.
          return TDialogRun{"axes-edition", ID_OP_AXES_EDITION, Added(doc, MakeStudiable(120, 80, u"Surface")),
                            [](CDialogScript& s, bool bOk) { s.Type(IDC_AX_LENGTH, bOk ? u"10" : u"3").Leave(IDC_AX_LENGTH); },
                            IDC_AX_LENGTH, u"Dialogs\\AxisEdition", u"m_bLengthModifiedXAxis"};
        },
        "axes-edition ok: opened=1.19 added=1 stored=1\n"
        "axes-edition cancel: opened=10 added=0 stored=1\n"
        "axes-edition replay: defined=1 mode=3 shown=10\n"}};
  // Each case has its own registry folder, so the values one command stores cannot change what the
  // next one opens with. The trace names the folder of a failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFolder);
    ExpectRun(c.pszFolder, c.make, c.pszExpected);
  }
}

namespace filter_axes_programs_test {

// Runs the command with one script for its dialog.
void RunWith(UINT nCommand, CDialogScript script) {
  // The runner has to live until SendMessage returns. By then the dialog is closed, so callers may
  // let the script capture their locals by reference and read them on the next line.
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, nCommand);
}

// Each dialog confirmed with values of its own, then opened again: the next operator's dialog shows
// them; stored values that are not numbers, or flags out of their range, come back as the defaults.
void RoundTrips(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXObject* profile = Added(doc, MakeStudiable(400, 1, u"Profile"));
  CKXObject* surface = Added(doc, MakeStudiable(120, 80, u"Surface"));

  // Every field that same compares is set here, so a field added to the parameters belongs in both
  // places. The period of 0.3 differs from the default 0.2 expected below, which lets the two be
  // told apart.
  TSurfaceGeneratorParameters chosen;
  chosen.m_nStudiable = 0, chosen.m_dCyclicRatio = 0.25, chosen.m_dXLength = 2.5, chosen.m_dYLength = 1.5;
  chosen.m_nNbPoints = 300, chosen.m_nNbLines = 200, chosen.m_dPeriod = 0.3, chosen.m_dRange = 42.0;
  chosen.m_nForm = 2, chosen.m_bGeometricError = FALSE, chosen.m_dPickupLength = 70.0, chosen.m_dPickupHeight = 8.0;
  chosen.m_dRadius = 3.5, chosen.m_strEquation = u"x*y", chosen.m_bAddSlope = TRUE, chosen.m_dSlope = 4.0;
  chosen.m_dPeriod2 = 0.4, chosen.m_dRange2 = 12.0, chosen.m_dHoleSizeX = 30.0, chosen.m_dHoleSizeY = 35.0;
  chosen.m_dZSpacing = 2.0, chosen.m_bAddOutliers = TRUE, chosen.m_nNbOutliers = 7, chosen.m_dTheta = 20.0;
  // The doubles are compared exactly, so storing and reading must not round them. A NaN on either
  // side gives false, since NaN equals nothing.
  auto same = [](const TSurfaceGeneratorParameters& a, const TSurfaceGeneratorParameters& b) {
    return a.m_nStudiable == b.m_nStudiable && a.m_dCyclicRatio == b.m_dCyclicRatio && a.m_dXLength == b.m_dXLength &&
           a.m_dYLength == b.m_dYLength && a.m_nNbPoints == b.m_nNbPoints && a.m_nNbLines == b.m_nNbLines &&
           a.m_dPeriod == b.m_dPeriod && a.m_dRange == b.m_dRange && a.m_nForm == b.m_nForm &&
           a.m_bGeometricError == b.m_bGeometricError && a.m_dPickupLength == b.m_dPickupLength &&
           a.m_dPickupHeight == b.m_dPickupHeight && a.m_dRadius == b.m_dRadius && a.m_strEquation == b.m_strEquation &&
           a.m_bAddSlope == b.m_bAddSlope && a.m_dSlope == b.m_dSlope && a.m_dPeriod2 == b.m_dPeriod2 &&
           a.m_dRange2 == b.m_dRange2 && a.m_dHoleSizeX == b.m_dHoleSizeX && a.m_dHoleSizeY == b.m_dHoleSizeY &&
           a.m_dZSpacing == b.m_dZSpacing && a.m_bAddOutliers == b.m_bAddOutliers &&
           a.m_nNbOutliers == b.m_nNbOutliers && a.m_dTheta == b.m_dTheta;
  };
  doc->m_pCurrentStudiable = surface;
  RunWith(ID_OP_SURFACE_GENERATOR, CDialogScript()
                                       .Do([&](CDialog* p) {
                                         // UpdateData(FALSE) carries the new members into the
                                         // controls; without it OK would read the old control
                                         // contents back over them. The cast holds because this
                                         // command opens this dialog class.
                                         static_cast<CSurfaceGeneratorDlg*>(p)->m_p = chosen;
                                         p->UpdateData(FALSE);
                                       })
                                       .Click(IDOK));
  // Has to come between the OK that stored 0.3 and the next opening: only the period is spoiled,
  // and it alone should return as its default.
  WriteOperatorDouble(u"Dialogs\\SurfaceGenerator", u"Period", std::nan(""));
  TSurfaceGeneratorParameters shown;
  RunWith(ID_OP_SURFACE_GENERATOR, CDialogScript()
                                       .Do([&](CDialog* p) { shown = static_cast<CSurfaceGeneratorDlg*>(p)->m_p; })
                                       .Click(IDCANCEL));
  // The period is kept for printing and then replaced by the chosen one, so that same judges the
  // other fields only: same=1 together with period=0.2.
  const double period = shown.m_dPeriod;
  shown.m_dPeriod = chosen.m_dPeriod;
  std::fprintf(stderr, "generator: same=%d period=%g\n", same(shown, chosen), period);

  doc->m_pCurrentStudiable = profile;
  // 7 is neither 0 nor 1 and infinity is no usable size. The locals start at TRUE and 0.0, so the
  // expected flat=0 and size=0.1 can only come from the dialog.
  ShellWriteProfileInt(u"Dialogs\\EnvelopeOperator", u"FlatElement", 7);
  WriteOperatorDouble(u"Dialogs\\EnvelopeOperator", u"ElementSize", std::numeric_limits<double>::infinity());
  double size = 0.0;
  BOOL flat = TRUE;
  // Closed with OK and not Cancel, so that the corrected flag is written back: the stored value
  // read afterwards is 0 instead of 7.
  RunWith(ID_OP_ENVELOPE_OPERATOR, CDialogScript()
                                       .Do([&](CDialog* p) {
                                         size = static_cast<C2DEnvelopeDlg*>(p)->m_dElementSize;
                                         flat = static_cast<C2DEnvelopeDlg*>(p)->m_bFlatElement;
                                       })
                                       .Click(IDOK));
  std::fprintf(stderr, "envelope: size=%g flat=%d stored flat=%d\n", size, flat,
               ShellGetProfileInt(u"Dialogs\\EnvelopeOperator", u"FlatElement", -1));

  doc->m_pCurrentStudiable = surface;
  // Sobel Y is filter 7, next to the 6 of Sobel X in the test above. The X size is left alone and
  // comes back as 3.
  RunWith(ID_OP_SPATIAL_FILTERING, CDialogScript().Click(IDC_SF_SOBEL_Y).Click(IDC_SF_WANT_RESIDUE).Click(IDOK));
  // Starting values that differ from the expected 7, 3 and 1, so a dialog that never opened cannot
  // pass.
  int filter = -1, x = -1;
  BOOL residue = FALSE;
  RunWith(ID_OP_SPATIAL_FILTERING, CDialogScript()
                                       .Do([&](CDialog* p) {
                                         auto* d = static_cast<CSpatialFilteringDlg*>(p);
                                         filter = d->GetFilterType(), x = d->m_nXSize, residue = d->m_bWantResidue;
                                       })
                                       .Click(IDCANCEL));
  std::fprintf(stderr, "spatial: filter=%d x=%d residue=%d\n", filter, x, residue);

  // Opening is operation 1, and picking entry 1 of the shape list gives shape 1; both have to be
  // there when the next dialog opens.
  RunWith(ID_OP_MORPHOLOGICAL_FILTERING, CDialogScript().Click(IDC_MF_OPENING).Pick(IDC_MF_SHAPE, 1).Click(IDOK));
  int operation = -1, shape = -1;
  RunWith(ID_OP_MORPHOLOGICAL_FILTERING, CDialogScript()
                                             .Do([&](CDialog* p) {
                                               auto* d = static_cast<CMorphoFilteringDlgBase*>(p);
                                               operation = d->GetOperation(), shape = d->m_nElementShape;
                                             })
                                             .Click(IDCANCEL));
  std::fprintf(stderr, "morphological: operation=%d shape=%d\n", operation, shape);
}

}  // namespace filter_axes_programs_test

// All the dialogs share one child process and one registry folder, since each second dialog reads
// what the first one stored. The gaps for other output are written into the expression by hand, as
// ExpectRun is not used here.
TEST(FilterAxesDialogPrograms, StoredDefaultsComeBackInTheNextDialog) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-filter-axes-", "round-trips");
  EXPECT_EXIT(program_child::RunProgram(registry,
                                        [](CApplication& app) {
                                          app.m_bDebug = TRUE;
                                          RoundTrips(app);
                                        }),
              testing::ExitedWithCode(0),
              "generator: same=1 period=0.2\n(.*\n)*"
              "envelope: size=0.1 flat=0 stored flat=0\n(.*\n)*"
              "spatial: filter=7 x=3 residue=1\n(.*\n)*"
              "morphological: operation=1 shape=1\n");
  std::filesystem::remove_all(registry);
}
