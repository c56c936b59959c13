// What the whole-program tests of study frames share beyond the frame-making and context-menu steps
// of study_frame_steps.h: the study toolbar's buttons, a frame's context menu saved as a picture,
// drags on the page view, frame counts, the run's notes and a surface of four bumps.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "WindowLooks.h"
#include "program_child.h"
#include "study_frame_steps.h"

namespace study_frame_driving {

using study_frame_steps::NewestFrame;
using study_frame_steps::Send;

// Whether the study bar shows exactly these buttons (0 a separator).
inline bool StudyBarShows(CMainFrame* main, const std::vector<UINT>& ids) {
  CKXToolBar& bar = main->GetStudyToolBar();
  if (!bar.m_hWnd || !bar.IsVisible() || bar.GetCount() != static_cast<int>(ids.size())) return false;
  for (int i = 0; i < bar.GetCount(); ++i)
    if (bar.GetItemID(i) != ids[static_cast<size_t>(i)]) return false;
  return true;
}

// The frame's context menu to a PNG in the folder.
inline bool SaveContextMenu(CMainFrame* main, CReserve* frame, const std::string& dir, const char* name) {
  if (!frame->BuildContextMenu() || !frame->m_pMenu) return false;
  const std::string path = (std::filesystem::path(dir) / name).string();
  return QSavePopupMenuPicture(frame->m_pMenu->m_hMenu, main->m_hWnd, path.c_str());
}

// A press at from, moves to to in four steps, a release there.
inline void Drag(CKXView* view, CPoint from, CPoint to, WPARAM keys = 0) {
  Send(view, WM_MOUSEMOVE, from, keys);
  Send(view, WM_LBUTTONDOWN, from, MK_LBUTTON | keys);
  for (int i = 1; i <= 4; ++i)
    Send(view, WM_MOUSEMOVE, CPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4), MK_LBUTTON | keys);
  Send(view, WM_LBUTTONUP, to, keys);
}

// How many frames of exactly that class the document holds.
inline int CountFrames(CKXDocument* doc, const CRuntimeClass* c) {
  int n = 0;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (doc->m_Reserves.GetNext(pos)->GetRuntimeClass() == c) ++n;
  return n;
}

// The lines a run notes (formats of up to two numbers), written to the error stream at its end
// for the death test to match.
inline std::string& NotedLines() {
  static std::string lines;
  return lines;
}
inline void Note(const char* format, double a = 0, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  NotedLines() += line;
}
inline void WriteNotes() { std::fputs(NotedLines().c_str(), stderr); }

// Four bumps of 1000 to 1600 nm on a flat floor, 80 x 60 points: the surface the watershed studies share.
inline CKXMatrix16* FourBumps() {
  auto* m = new CKXMatrix16(80, 60);
  program_child::Filled(m, u"Bumps");
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 80; ++i) {
      double z = 0;
      for (int k = 0; k < 4; ++k) {
        const int cx = 20 + 40 * (k % 2), cy = 15 + 30 * (k / 2);
        z += (1000 + 200 * k) * std::exp(-((i - cx) * (i - cx) + (j - cy) * (j - cy)) / 32.0);
      }
      m->At(i, j) = std::lround(z);
    }
  m->RecomputeZRange();
  return m;
}

}  // namespace study_frame_driving
