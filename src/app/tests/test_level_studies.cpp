// The volume of islands and the slices in the started program: Studies > "Volume of Islands" and
// Studies > "Slices" on a surface make their frames; their markers are dragged through the page
// view's mouse routing, double-clicked into the threshold dialog (scripted), the slices recomputed
// at the view's idle time and made to fall by the timer the view routes. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BinaryMatrix.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "EnterThresholdDlg.h"
#include "GrainsVolumeReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "SliceReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace level_studies_test {

std::string g_dir;
std::string g_log;

void Note(const char* format, double a = 0, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

using study_frame_driving::Drag;
using study_frame_steps::NewestFrame;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

bool SaveContextMenu(CMainFrame* main, CReserve* frame, const char* name) {
  return study_frame_driving::SaveContextMenu(main, frame, g_dir, name);
}

void Activate(CKXView* view, CMetrologyReserve* f) {
  const CPoint c = f->FitRectToAspect(f->GetGraphRect(FALSE)).CenterPoint();
  Send(view, WM_LBUTTONDOWN, c, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, c);
}

// Three caps of 8 µm on a plane, 1 µm apart samples.
CKXMatrix16* Caps() {
  auto* m = new CKXMatrix16(90, 60);
  m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", 89, 59, FALSE, 0.001);
  const CPoint centres[3] = {{20, 20}, {65, 25}, {40, 45}};
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 90; ++i) {
      double z = 0;
      for (const CPoint& c : centres) {
        const double r2 = double(i - c.x) * (i - c.x) + double(j - c.y) * (j - c.y);
        if (r2 < 144) z = std::max(z, std::sqrt(144 - r2) - 4);
      }
      m->At(i, j) = static_cast<LONG>(std::lround(1000 * z));
    }
  m->RecomputeZRange();
  m->SetName(u"Caps");
  return m;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* surface = Caps();
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  Note("offered=%g", program_child::Enabled(main, ID_STUDIES_ISLANDS_VOLUME) && program_child::Enabled(main, ID_STUDIES_SLICES));
  main->SendMessage(WM_COMMAND, ID_STUDIES_ISLANDS_VOLUME);
  main->SendMessage(WM_COMMAND, ID_STUDIES_SLICES);
  auto* islands = NewestFrame<CGrainsVolumeReserve>(doc);
  auto* slices = NewestFrame<CSliceReserve>(doc);
  Note(" frames=%g\n", (islands != nullptr) + (slices != nullptr));
  if (!islands || !slices) std::_Exit(5);
  view->Invalidate();
  SaveMainWindowPicture("level_studies.png");

  // Islands: activated, its toolbar; the marker dragged up from the bottom of its column.
  Activate(view, islands);
  Note("islands active=%g", view->GetActiveReserve() == islands);
  Note(" toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41040, 41096, 0, 41042, 41043, 41044, 0,
                                              41077, 0, 41076}));
  islands->m_dLevel = 0;
  islands->InvalidateResults();
  const CRect g = islands->GetGraphRect(FALSE);
  const CPoint bottom(g.right + 30, g.bottom);
  Drag(view, bottom, CPoint(bottom.x, (g.top + g.bottom) / 2));
  const double E = islands->ZExtent();
  Note("dragged to the middle=%g computed once=%g\n", std::fabs(islands->m_dLevel - E / 2) < E / 20,
       islands->m_dComputedLevel == islands->m_dLevel && islands->m_nDragMode == 0 && !islands->m_dragClip.IsHeld());
  SaveMainWindowPicture("level_studies_islands_active.png");
  Note("islands menu=%g\n", SaveContextMenu(main, islands, "islands_context_menu.png"));
  // A double click on the marker: the level typed as a depth of 2 µm below the highest point.
  const int ym = g.bottom - static_cast<int>(std::lround(islands->LevelFraction() * g.Height()));
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .ClickRadio(IDC_ENTER_THRESHOLD_DEPTH)
                  .Type(IDC_ENTER_THRESHOLD_VALUE, u"2")
                  .Leave(IDC_ENTER_THRESHOLD_VALUE)
                  .Grab(DialogPicture("program-enter-threshold"))
                  .Click(IDOK));
  Send(view, WM_LBUTTONDBLCLK, CPoint(g.right + 30, ym), MK_LBUTTON);
  Note("typed: reference=%g level=%g", islands->m_nReference, islands->m_dLevel);
  Note(" islands=%g\n", islands->m_pLabelImage ? islands->m_pLabelImage->GetZMax() : -1);
  view->DeactivateActiveReserve();

  // Slices: activated, its toolbar; the upper threshold dragged down, computed at idle time.
  Activate(view, slices);
  Note("slices active=%g", view->GetActiveReserve() == slices);
  Note(" toolbar=%g\n", StudyBarShows(main, {41041, 0, 41163, 0, 41040, 41096, 41097, 41098, 0, 41099, 41100, 0, 41101,
                                              0, 41112, 0, 41042, 41043, 41044, 0, 41077, 0, 41076}));
  const CRect z = slices->ThresholdBand();
  const double t2 = slices->m_dThreshold2, high = slices->m_dSliceArea[2];
  const CPoint marker(z.left + 20, z.bottom - static_cast<int>(std::lround(z.Height() * t2)) - 1);
  Send(view, WM_MOUSEMOVE, marker);
  Send(view, WM_LBUTTONDOWN, marker, MK_LBUTTON);
  Send(view, WM_MOUSEMOVE, CPoint(marker.x, marker.y + 30), MK_LBUTTON);
  const bool movedOnly = slices->m_dThreshold2 < t2 && slices->m_dSliceArea[2] == high;
  view->OnIdleUpdate();
  Note("dragged=%g computed at idle=%g\n", movedOnly, slices->m_dSliceArea[2] > high);
  Send(view, WM_LBUTTONUP, CPoint(marker.x, marker.y + 30));
  main->SendMessage(WM_COMMAND, ID_SLICE_ONE_THRESHOLD);
  Note("one threshold=%g", slices->m_nNbSlices == 2);
  main->SendMessage(WM_COMMAND, ID_SLICE_TWO_THRESHOLDS);
  Note(" two=%g\n", slices->m_nNbSlices == 3);
  // Falling: the command starts the timer, each tick the view routes lowers the levels.
  main->SendMessage(WM_COMMAND, ID_SLICE_FALLING);
  const double before = slices->m_dThreshold2;
  view->SendMessage(WM_TIMER, CSliceReserve::kFallingTimer, 0);
  Note("falling=%g step=%g\n", slices->m_bFallingSlices, std::lround((before - slices->m_dThreshold2) * 100));
  SaveMainWindowPicture("level_studies_slices_active.png");
  Note("slices menu=%g\n", SaveContextMenu(main, slices, "slices_context_menu.png"));
  view->DeactivateActiveReserve();
  Note("stopped=%g\n", !slices->m_bFallingSlices);

  // Saved and opened again, both frames come back.
  const CString path = CString::FromUtf8((g_dir + "/Levels.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" both=%g\n", NewestFrame<CGrainsVolumeReserve>(&reopened) && NewestFrame<CSliceReserve>(&reopened));
  std::fputs(g_log.c_str(), stderr);
}

}  // namespace level_studies_test

TEST(LevelStudies, MadeByTheStudiesCommandsDraggedTypedAndFalling) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = level_studies_test;
  t::g_dir = program_child::Folder("quorlands-level-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1 frames=2\nislands active=1 toolbar=1\ndragged to the middle=1 computed once=1\n"
              "islands menu=1\ntyped: reference=2 level=6 islands=3\nslices active=1 toolbar=1\n"
              "dragged=1 computed at idle=1\none threshold=1 two=1\nfalling=1 step=1\nslices menu=1\nstopped=1\n"
              "saved=1 opened=1 both=1\n");
}
