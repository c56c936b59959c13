// The motifs and morphological envelope studies in the started program: Studies > "R && W Motifs
// (ISO 12085)" and "Morphological Envelopes" on a current profile make their frames; their own
// toolbars and context menus show; their commands reach them from the main frame; "Limits" opens the
// limits or the whole method by the "Accept" setting, "Structuring Element" the element dialog; the
// document saved and opened again keeps both. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "Motifs.h"
#include "MorphologicalEnvelopeReserve.h"
#include "MotifsReserve.h"
#include "ParameterTestProfiles.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace motifs_envelope_frames_test {

// Set by the test before the child starts. The fast death-test style forks, so the child inherits
// the value.
std::string g_dir;
// Collects the report, which is written in one piece at the end, so other stderr output cannot
// land between its lines.
std::string g_log;

// Both arguments are doubles, so formats must use %g or %.2f, never %d. A BOOL or comparison
// converts to 1 or 0, and a format with one conversion ignores the second argument. Text beyond
// 159 characters is cut.
void Note(const char* format, double a, double b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

// 6 mm at 1 µm, Z in nm: triangles of 0.1 mm and 2 µm over a sine of 1 mm and 10 µm.
CKXMatrix16* Profile() {
  // The 6001 points make 6000 steps of 1 µm. The triangle repeats after 100 points, running from
  // -1000 nm at t = 0 through 0 at t = 0.25 to +1000 nm at t = 0.5, which is the 2 µm from valley
  // to peak. The sine repeats after 1000 points with an amplitude of 10000 nm. The release ends
  // the smart pointer's ownership, so the profile outlives this function.
  CKXMatrix16* p = MakeTestProfile(6001, 1.0, 1.0, [](int i) {
                     const double t = (i % 100) / 100.0;
                     return 1000.0 * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t) + 10000.0 * std::sin(2 * M_PI * i / 1000);
                   }).release();
  p->SetName(u"Motifs");
  return p;
}

using study_frame_steps::ClickPage;
using study_frame_steps::NewestFrame;
using study_frame_steps::StudyBarItems;

// ClickPage takes page coordinates, so the graph's centre goes in as it is; the context menu
// helper below needs the same point converted to client coordinates.
void Activate(CKXView* view, CMetrologyReserve* f) { ClickPage(view, f->GetGraphRect(TRUE).CenterPoint()); }

std::vector<UINT> ContextMenu(CKXView* view, CMetrologyReserve* f, const char* picture) {
  return study_frame_steps::ContextMenuItems(view, f, view->PageToClient(f->GetGraphRect(TRUE).CenterPoint()), picture);
}

// Puts the frame's state into one comparable text. The result is looked up under the name of the
// current mode, R or W, so result1 after a mode switch shows that the new mode has its own result.
std::string Motifs(CKXDocument* doc, const CMotifsReserve* f) {
  char line[200];
  const CResultHolder* r = doc->m_pResultManager->FindResultByName(f->m_nReserveId, f->m_bViewRMotifs ? u"R" : u"W");
  std::snprintf(line, sizeof line, "r%d seg%d A%.2f B%.2f c%d result%d", f->m_bViewRMotifs, f->m_bUseSegmentation,
                f->m_dLimitA, f->m_dLimitB, f->m_nMotifsColor, r != nullptr);
  return line;
}

// The area is reduced to whether it is positive, so the expected text does not depend on its exact
// value.
std::string Envelope(const CMorphologicalEnvelopeReserve* f) {
  char line[160];
  std::snprintf(line, sizeof line, "type%d size%d area%d", f->nTypeElement, f->m_nSizeIndex, f->m_dEnclosedArea > 0);
  return line;
}

// Works through one document in order: the motifs frame, the envelope frame, then saving and
// reopening. Later steps build on earlier ones, such as limit A typed as 0.4 still being expected
// after reopening. Nothing is printed before the end, so an early exit shows only its code: 4 for
// no document or view, 5 for no motifs frame, 6 for no envelope frame.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* profile = Profile();
  doc->AddToBank(nullptr, profile, FALSE);
  doc->m_pCurrentStudiable = profile;

  // ---- motifs ----
  Note("motifs offered=%g\n", program_child::Enabled(main, ID_STUDIES_RW_MOTIFS));
  main->SendMessage(WM_COMMAND, ID_STUDIES_RW_MOTIFS);
  auto* m = NewestFrame<CMotifsReserve>(doc);
  if (!m) std::_Exit(5);
  g_log += "new " + Motifs(doc, m) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("motifs_frame.png");
  // The frame has to be active before its study toolbar is read and its commands are sent through
  // the main frame.
  Activate(view, m);
  // The vectors are compared whole, so a missing, extra or reordered id gives 0, and the zeros
  // count as entries too.
  const std::vector<UINT> motifsBar = {41041, 42397, 0, 41038, 41039, 41040, 41113, 41114, 0, 41115, 41116, 0, 41094,
                                       41117, 0,     41046, 41047, 0, 41042, 41043, 41044, 0, 41045, 0, 41132};
  Note("motifs bar=%g\n", StudyBarItems(main) == motifsBar);
  SaveMainWindowPicture("motifs_study_toolbar.png");
  {
    const std::vector<UINT> items = ContextMenu(view, m, "motifs_context_menu.png");
    // An absent id gives items.size(). If both modes were absent, size + 1 would be compared with
    // size, which still gives 0.
    auto at = [&](UINT id) { return std::find(items.begin(), items.end(), id) - items.begin(); };
    Note("menu modes follow=%g", at(ID_MOTIFS_R) + 1 == at(ID_MOTIFS_W));
    // The empty test must come first, because back() on an empty vector is undefined.
    Note(" limits last=%g\n", !items.empty() && items.back() == ID_MOTIFS_LIMITS);
  }
  main->SendMessage(WM_COMMAND, ID_MOTIFS_W);
  main->SendMessage(WM_COMMAND, ID_MOTIFS_UPPER_ENVELOPE);
  Note("w radio=%g", program_child::Update(main, ID_MOTIFS_W).m_bRadio);
  Note(" envelope checked=%g\n", program_child::Update(main, ID_MOTIFS_UPPER_ENVELOPE).m_nCheck);
  // The colour is chosen in two parts: the pending command says what the colour is for, and the
  // automatic command then carries the index. Offset 3 turns c32 into the c3 of the next line.
  m->m_nPendingFillInCommand = ID_MOTIFS_COLOR;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 3);
  g_log += "waviness " + Motifs(doc, m) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("motifs_waviness.png");
  // the limits alone by default
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/motifs_limits_dialog.png")
                    .Type(IDC_ML_LIMIT_A, u"0.4")
                    .Leave(IDC_ML_LIMIT_A)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_MOTIFS_LIMITS);
    QProcessPendingMessages();
    // The count is tested before the first element is read, so a dialog that never opened prints 0
    // instead of reading past an empty vector.
    Note("limits shown=%g", runner.m_shownTemplates.size() == 1 && runner.m_shownTemplates[0] == IDD_MOTIFS_LIMITS);
    g_log += " " + Motifs(doc, m) + "\n";
  }
  // the whole method once the setting accepts it; cancel changes nothing
  ShellWriteProfileInt(u"Settings\\Accept", u"m_bAccept2DSegmentation", 1);
  {
    // Kept only to compare addresses and never dereferenced. The radio button is clicked before
    // Cancel, so seg0 and recomputed=0 show that the changed choice was dropped and the computed
    // motifs were left in place.
    const CMotifs* before = m->m_pRMotifs.get();
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_NM_SEGMENTATION).Click(IDCANCEL));
    main->SendMessage(WM_COMMAND, ID_MOTIFS_LIMITS);
    QProcessPendingMessages();
    g_log += "cancelled " + Motifs(doc, m);
    Note(" recomputed=%g\n", before != m->m_pRMotifs.get());
  }
  {
    // The same click confirmed with OK must now give seg1, with limit A, limit B and the colour
    // unchanged.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/motifs_method_dialog.png")
                    .ClickRadio(IDC_NM_SEGMENTATION)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_MOTIFS_LIMITS);
    QProcessPendingMessages();
    Note("method shown=%g", runner.m_shownTemplates.size() == 1 && runner.m_shownTemplates[0] == IDD_NEW_MOTIFS);
    g_log += " " + Motifs(doc, m) + "\n";
  }

  // ---- envelopes ----
  Note("envelopes offered=%g\n", program_child::Enabled(main, ID_STUDIES_MORPHOLOGICAL_ENVELOPES));
  main->SendMessage(WM_COMMAND, ID_STUDIES_MORPHOLOGICAL_ENVELOPES);
  auto* e = NewestFrame<CMorphologicalEnvelopeReserve>(doc);
  if (!e) std::_Exit(6);
  g_log += "new " + Envelope(e) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("envelope_frame.png");
  Activate(view, e);
  const std::vector<UINT> envelopeBar = {41041, 42397, 0, 41038, 41040, 41039, 42216, 42217,
                                         42218, 42219, 0, 41046, 0,     41045, 0,     42338};
  Note("envelope bar=%g\n", StudyBarItems(main) == envelopeBar);
  {
    const std::vector<UINT> items = ContextMenu(view, e, "envelope_context_menu.png");
    auto has = [&](UINT id) { return std::find(items.begin(), items.end(), id) != items.end(); };
    Note("menu element=%g", has(ID_ENVELOPE_ELEMENT));
    // The envelope's menu must lack the dimensions entry, so this prints 1 when the id is not
    // found.
    Note(" no dimensions=%g\n", !has(ID_STUDY_DIMENSIONS));
  }
  {
    CDialogScriptRunner runner;
    // Both choices differ from the new frame's state: type0 size3 has to become type1 size2, so
    // neither can pass by being left alone.
    runner.Then(CDialogScript()
                    .Pick(IDC_MS_SIZES, 2)
                    .ClickRadio(IDC_MS_SPHERE)
                    .Grab(g_dir + "/envelope_element_dialog.png")
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_ENVELOPE_ELEMENT);
    QProcessPendingMessages();
    g_log += "element " + Envelope(e) + "\n";
  }
  view->Invalidate();
  SaveMainWindowPicture("envelope_disk.png");

  // saved and opened again: both computed again on the profile
  const CString path = CString::FromUtf8((g_dir + "/Motifs.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  // A second document reads the file while the first stays open, so the values printed from it
  // come from the file and not from the frames edited above.
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  // A frame that was not restored prints no line, and the expected text then fails to match.
  if (auto* back = NewestFrame<CMotifsReserve>(&reopened))
    Note("reopened motifs seg%g A%.2f\n", back->m_bUseSegmentation, back->m_dLimitA);
  if (auto* back = NewestFrame<CMorphologicalEnvelopeReserve>(&reopened)) g_log += "reopened " + Envelope(back) + "\n";
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace motifs_envelope_frames_test

TEST(MotifsAndEnvelopeFrames, MadeByTheStudiesCommandsDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = motifs_envelope_frames_test;
  t::g_dir = program_child::Folder("quorlands-motifs-frames-", "");
  // The expected text follows the script: limit A goes from 0.50 to 0.40 through the limits
  // dialog, the cancelled method dialog keeps seg0, the confirmed one gives seg1, and the reopened
  // frames repeat the last values.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "motifs offered=1\nnew r1 seg0 A0.50 B2.50 c32 result1\nmotifs bar=1\nmenu modes follow=1 limits last=1\n"
              "w radio=1 envelope checked=1\nwaviness r0 seg0 A0.50 B2.50 c3 result1\n"
              "limits shown=1 r0 seg0 A0.40 B2.50 c3 result1\ncancelled r0 seg0 A0.40 B2.50 c3 result1 recomputed=0\n"
              "method shown=1 r0 seg1 A0.40 B2.50 c3 result1\nenvelopes offered=1\nnew type0 size3 area1\n"
              "envelope bar=1\nmenu element=1 no dimensions=1\nelement type1 size2 area1\nsaved=1\nopened=1\n"
              "reopened motifs seg1 A0.40\nreopened type1 size2 area1\n");
}
