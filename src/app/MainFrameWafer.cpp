// The wafer profiler's imports in the main frame: the import folder polled by timer 30583, and the
// site file a "/DEBUG" run picks by hand.
#include "Application.h"
#include "FileDialog.h"
#include "MainFrame.h"
#include "SiteImport.h"
#include "SplitPath.h"
#include "XmlScanFiles.h"
#include "resource.h"

void CMainFrame::ImportXmlScanFolder() {
  // The timer stays off while a cycle works: the imports run their commands to the end, pumping
  // messages, and must not be entered again.
  StopXmlFolderTimer();
  const std::vector<CString> files = ListXmlImportFiles();
  if (!files.empty() && m_hWnd) {
    ShowWindow(SW_HIDE);
    ShowWindow(SW_MINIMIZE);
    ShowWindow(SW_SHOW);
    ShowWindow(SW_RESTORE);
  }
  for (const CString& path : files) ImportXmlScanFile(path);
  StartXmlFolderTimer();
}

void CMainFrame::OnImportSiteFile() {
  CApplication* app = GetApplication();
  if (!app) return;
  const CString last = app->GetProfileString(u"Settings\\ImportSite", u"Filename", u"");
  CString filter;
  filter.LoadString(IDS_Z42_SITE_FILTER);
  CFileDialog dlg(TRUE, nullptr, GetExistingPathForDialog(last, 3), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                  this);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  app->WriteProfileString(u"Settings\\ImportSite", u"Filename", path);
  ImportSiteFile(path, FALSE);
}
