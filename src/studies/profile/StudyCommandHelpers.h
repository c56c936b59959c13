// Small helpers the Rk profiles, control chart and critical size studies share: the main-window test,
// cut-off units and archive fields (colour picks are the frame base's).
#pragma once

#include "Archive.h"
#include "CmdTarget.h"
#include "StudyFrameArchive.h"
#include "WinApp.h"
#include "Units.h"

namespace study_commands {

inline bool HasMainWindow() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd;
}

inline double UnitFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0 ? f : 1.0;
}

using study_archive::Fail;
using study_archive::ReadLong;

}  // namespace study_commands
