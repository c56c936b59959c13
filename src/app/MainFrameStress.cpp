// The main frame's 3-D stress button and its debug tools: the 3-D parameters dialog, the surface-file inspector.
#include "MainFrame.h"
#include "ParameterConfig3DDlg.h"
#include "SpyLog.h"
#include "Stress3DDlgs.h"
#include "VelkInspectorDlg.h"

void CMainFrame::OnRunStress3D() {
  C3DStressBtnDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  // The stress import is not built: the two scans and thicknesses are logged and nothing is imported.
  SpyLogPrintf(u"3D stress: pre-measurement \"%s\", post-measurement \"%s\", wafer %g um, film %g um; no import",
               dlg.m_strPreFile.GetString(), dlg.m_strPostFile.GetString(), dlg.m_dWaferThickness,
               dlg.m_dFilmThickness);
}

void CMainFrame::OnTest3DParameters() {
  C3DParameterConfigDlg dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnVelkInspector() {
  CVelkInspectorDlg dlg(this);
  dlg.DoModal();
}
