// What whole-program tests of study frames read of the running program: the newest frame of a class
// on the document's pages and the buttons the study bar shows.
#pragma once

#include <vector>

#include "KXDocument.h"
#include "KXToolBar.h"
#include "MainFrame.h"

namespace study_frame_probes {

template <class T>
T* Newest(CKXDocument* doc) {
  T* last = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<T*>(doc->m_Reserves.GetNext(pos))) last = f;
  return last;
}

// Whether the study bar shows exactly these buttons (0 a separator).
inline bool StudyBarShows(CMainFrame* main, const std::vector<UINT>& ids) {
  CKXToolBar& bar = main->GetStudyToolBar();
  if (!bar.m_hWnd || !bar.IsVisible() || bar.GetCount() != static_cast<int>(ids.size())) return false;
  for (int i = 0; i < bar.GetCount(); ++i)
    if (bar.GetItemID(i) != ids[static_cast<size_t>(i)]) return false;
  return true;
}

}  // namespace study_frame_probes
