// The axonometric frames in the started program: Studies > "&Meshed Axonometric" and "&Continuous
// Axonometric" on a surface, the continuous frame activated with its study bar, turned by a drag and
// by the rotation timer; the document saved and opened again keeps them without a question; made
// the document of an older build, it asks once whether to replace them by 3-D frames: Yes gives 3-D
// frames with their settings, No keeps them (a population run asks nothing and keeps them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <string>

#include "Application.h"
#include "ContinuousReserve.h"
#include "DocWindows.h"
#include "FileDialogs.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "StatisticsFiles.h"
#include "WiredReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace axonometric_frames_test {

std::string g_dir;
CString g_path;
int g_asked = 0;
int g_answer = IDYES;
using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

int AnswerOld3D(const CString& text, UINT, UINT) {
  if (text != LoadStringById(IDS_DOCUMENT_OLD_3D_STUDIES)) return IDOK;
  ++g_asked;
  return g_answer;
}

BOOL AnswerPath(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_path};
  return TRUE;
}

CKXMatrix16* Waves() {
  auto* m = new CKXMatrix16(120, 90);
  program_child::Filled(m, u"Waves");
  for (int j = 0; j < 90; ++j)
    for (int i = 0; i < 120; ++i) m->At(i, j) = static_cast<LONG>(std::lround(800 * std::sin(0.1 * i) * std::cos(0.12 * j)));
  m->RecomputeZRange();
  return m;
}

// The document's creator made an older build of this version (one past the betas): its
// axonometric frames are old studies.
bool MakeOlder(const CString& path) {
  std::FILE* f = std::fopen(path.ToUtf8().c_str(), "r+b");
  if (!f) return false;
  // The head, after the thumbnail picture.
  std::vector<unsigned char> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  // The head's four version numbers, little-endian, as the version record gives them.
  int self[4] = {4, 1, 2, 4335};
  std::vector<unsigned char> pattern;
  for (int n : self)
    for (int b = 0; b < 4; ++b) pattern.push_back(static_cast<unsigned char>(n >> (8 * b)));
  auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  bool done = false;
  if (at != bytes.end()) {
    const long offset = static_cast<long>(at - bytes.begin()) + 12;
    const unsigned char older[4] = {3700 & 0xFF, 3700 >> 8, 0, 0};
    done = std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(older, 1, 4, f) == 4;
  }
  std::fclose(f);
  return done;
}

// The document at g_path opened through File > Open, the question answered.
CKXDocument* Open(CApplication& app, int nAnswer) {
  g_answer = nAnswer;
  g_asked = 0;
  auto* previous = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = &AnswerPath;
  app.OnFileNew();
  app.OnFileOpen();
  CFileDialog::s_pfnAnswer = previous;
  CKXDocument* opened = app.GetActiveDocument();
  return opened && opened->GetPathName() == g_path ? opened : nullptr;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* surface = Waves();
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  Note("offered=%g,%g", program_child::Enabled(main, ID_STUDIES_MESHED), program_child::Enabled(main, ID_STUDIES_CONTINUOUS));
  main->SendMessage(WM_COMMAND, ID_STUDIES_MESHED);
  main->SendMessage(WM_COMMAND, ID_STUDIES_CONTINUOUS);
  auto* wired = NewestFrame<CWiredReserve>(doc);
  auto* continuous = NewestFrame<CContinuousReserve>(doc);
  if (!wired || !continuous) std::_Exit(5);
  Note(" made=%g,%g\n", wired != nullptr, continuous != nullptr);

  const CRect r = continuous->GetRect();
  study_frame_steps::ClickPage(view, r.CenterPoint());
  Note("active=%g", view->GetActiveReserve() == continuous);
  Note(" study bar=%g\n", study_frame_driving::StudyBarShows(
                              main, {41014, 0, 41001, 41002, 41229, 0, 41013, 41007, 41008, 0, 41036, 41037, 0, 41156,
                                     41157, 41160, 0, 41244, 41245, 0, 41058, 41006, 0, 41042, 41043, 41044, 0, 41045, 41077}));
  view->Invalidate();
  view->UpdateWindow();
  QProcessPendingMessages();
  // a drag from the picture's middle across a quarter of the frame turns it by about 45 degrees
  const int alpha = continuous->m_Alpha;
  study_frame_driving::Drag(view, CPoint(r.left + r.Width() / 2, r.top + r.Height() * 2 / 3),
                            CPoint(r.left + r.Width() * 3 / 4, r.top + r.Height() * 2 / 3));
  Note("dragged=%g gap back=%g\n", continuous->m_Alpha != alpha, continuous->m_MeshGap == 1);
  main->SendMessage(WM_COMMAND, ID_PHOTO_ROTATE);
  // The tick comes by hand only: on a loaded machine the running timer would add turns of its own.
  view->KillTimer(ID_VIEW_ANIMATION_TIMER);
  QProcessPendingMessages();
  const int before = continuous->m_Alpha;
  view->SendMessage(WM_TIMER, ID_VIEW_ANIMATION_TIMER, 0);
  QProcessPendingMessages();
  Note("rotating=%g turned=%g", continuous->m_bRotating, continuous->m_Alpha == C3DReserve::NextAlpha(before, continuous->m_nRotationStep));
  main->SendMessage(WM_COMMAND, ID_PHOTO_ROTATE);
  Note(" stopped=%g\n", !continuous->m_bRotating);
  main->SendMessage(WM_COMMAND, ID_3D_GRADUATIONS);
  view->Invalidate();
  view->UpdateWindow();
  QProcessPendingMessages();
  SaveMainWindowPicture("axonometric_frames.png");
  const std::string here = QCoreApplication::applicationDirPath().toStdString();
  QSaveWindowPicture(main->GetStudyToolBar().m_hWnd, (here + "/axonometric_study_toolbar.png").c_str());
  Note("context menu=%g\n", study_frame_driving::SaveContextMenu(main, continuous, here, "axonometric_context_menu.png"));
  view->DeactivateActiveReserve();

  wired->m_Beta = 30;
  wired->m_MeshGap = 1;
  const int wiredAlpha = wired->m_Alpha, continuousAlpha = continuous->m_Alpha;
  g_path = CString::FromUtf8((g_dir + "/Axonometric.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(g_path));
  doc->SetModifiedFlag(FALSE);

  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&AnswerOld3D);
  // The frames this program made are the user's: its own document opens as it was saved.
  CKXDocument* own = Open(app, IDYES);
  Note("own: opened=%g asked=%g", own != nullptr, g_asked);
  if (own) {
    Note(" kept=%g,%g\n", NewestFrame<CWiredReserve>(own) != nullptr, NewestFrame<CContinuousReserve>(own) != nullptr);
    own->SetModifiedFlag(FALSE);
  }
  Note("made older=%g\n", MakeOlder(g_path));
  {
    // A population run opens its documents with nobody there to answer: nothing asked, nothing replaced.
    CPopulationCheckPause pause;
    CKXDocument* run = Open(app, IDYES);
    Note("population run: opened=%g asked=%g", run != nullptr, g_asked);
    if (run) {
      Note(" kept=%g,%g\n", NewestFrame<CWiredReserve>(run) != nullptr, NewestFrame<CContinuousReserve>(run) != nullptr);
      run->SetModifiedFlag(FALSE);
    }
  }
  CKXDocument* declined = Open(app, IDNO);
  Note("declined: opened=%g asked=%g", declined != nullptr, g_asked);
  if (declined)
    Note(" kept=%g,%g\n", NewestFrame<CWiredReserve>(declined) != nullptr, NewestFrame<CContinuousReserve>(declined) != nullptr);
  if (declined) declined->SetModifiedFlag(FALSE);
  CKXDocument* replaced = Open(app, IDYES);
  Note("replaced: opened=%g asked=%g", replaced != nullptr, g_asked);
  if (replaced) {
    CGLReserve* meshed = nullptr;
    CGLReserve* shaded = nullptr;
    for (POSITION pos = replaced->m_Reserves.GetHeadPosition(); pos;)
      if (auto* g = dynamic_cast<CGLReserve*>(replaced->m_Reserves.GetNext(pos)))
        (g->m_nKind == CGLReserve::KIND_MESHED ? meshed : shaded) = g;
    const bool old = NewestFrame<CWiredReserve>(replaced) && NewestFrame<CContinuousReserve>(replaced);
    // Without OpenGL a 3-D frame cannot start, and the old frames stay.
    main->SendMessage(WM_COMMAND, ID_STUDIES_GL_CONTINUOUS);
    const bool gl = NewestFrame<CGLReserve>(replaced) != shaded;
    bool values = true;
    if (meshed && shaded) {
      const CGLRenderContext& m = *meshed->m_pRenderContext;
      const CGLRenderContext& s = *shaded->m_pRenderContext;
      values = m.m_fAngleZ == wiredAlpha && m.vScale[2] == static_cast<float>(0.2608695652173913) &&
               m.m_dComplexity == 0.5 && s.m_fAngleZ == continuousAlpha && s.m_nRenderingMode == 7;
    }
    Note(" as OpenGL allows=%g values=%g\n", gl ? meshed && shaded && !old : old && !meshed && !shaded, values);
    replaced->SetModifiedFlag(FALSE);
  }
  SetMessageBoxHook(previous);
  study_frame_driving::WriteNotes();
}

}  // namespace axonometric_frames_test

TEST(AxonometricFrames, MadeTurnedSavedAndReplacedOnOpening) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = axonometric_frames_test;
  t::g_dir = program_child::Folder("quorlands-axonometric", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1,1 made=1,1\n"
              "active=1 study bar=1\n"
              "dragged=1 gap back=1\n"
              "rotating=1 turned=1 stopped=1\n"
              "context menu=1\n"
              "saved=1\n"
              "own: opened=1 asked=0 kept=1,1\n"
              "made older=1\n"
              "population run: opened=1 asked=0 kept=1,1\n"
              "declined: opened=1 asked=1 kept=1,1\n"
              "replaced: opened=1 asked=1 as OpenGL allows=1 values=1\n");
}
