// Small helpers the Rk profiles, control chart and critical size studies share: the main-window test,
// cut-off units and archive fields (colour picks are the frame base's).
#pragma once

#include "Archive.h"
#include "CmdTarget.h"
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

[[noreturn]] inline void Fail(CArchive& ar, int nCause) { AfxThrowArchiveException(nCause, ar.m_strFileName); }

inline LONG ReadLong(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  return n;
}

}  // namespace study_commands
