// The main frame's wafer-stress commands and debug tools: the 3-D stress button, the stress file a
// "/DEBUG" run picks by hand, the debug test of the 3-D parameters dialog, the surface-file inspector.
#include "Application.h"
#include "FileDialog.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "ParameterConfig3DDlg.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "Stress3DDlgs.h"
#include "VelkInspectorDlg.h"
#include "StressImport.h"
#include "resource.h"

void CMainFrame::OnRunStress3D() {
  C3DStressBtnDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  BuildStress3DImportCommands(dlg.m_strPreFile, dlg.m_strPostFile, FALSE, FALSE, STRESS_NOT_GIVEN,
                              dlg.m_dWaferThickness, dlg.m_dFilmThickness, 0.0);
}

void CMainFrame::OnImportStressFile() {
  CApplication* app = GetApplication();
  if (!app) return;
  const CString last = app->GetProfileString(u"Settings\\ImportStress", u"Filename", u"");
  CString filter;
  filter.LoadString(IDS_Z42_STRESS_FILTER);
  CFileDialog dlg(TRUE, nullptr, GetExistingPathForDialog(last, 3), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                  this);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  app->WriteProfileString(u"Settings\\ImportStress", u"Filename", path);
  if (!ImportStressMapFiles(path, FALSE)) {
    CString format, text;
    format.LoadString(IDS_Z42_STRESS_IMPORT_FAILED);
    text.Format(format, path.GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  }
}

void CMainFrame::OnTest3DParameters() {
  C3DParameterConfigDlg dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnVelkInspector() {
  CVelkInspectorDlg dlg(this);
  dlg.DoModal();
}
