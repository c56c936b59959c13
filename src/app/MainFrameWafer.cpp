// The wafer profiler's imports in the main frame: the import folder polled by timer 30583, and the
// site file a "/DEBUG" run picks by hand.
#include "Application.h"
#include "FileDialog.h"
#include "BarGraph.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "SequenceToolBar.h"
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

namespace {

// The last file of the command's section, picked again in the sequence file dialog; empty on cancel.
CString PickSequenceFile(CWnd* pParent, LPCTSTR pszSection) {
  CApplication* app = GetApplication();
  if (!app) return CString();
  const CString last = app->GetProfileString(pszSection, u"Filename", u"");
  CString filter;
  filter.LoadString(IDS_Z42_SEQUENCE_FILTER);
  CFileDialog dlg(TRUE, nullptr, GetExistingPathForDialog(last, 3), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                  pParent);
  if (dlg.DoModal() != IDOK) return CString();
  const CString path = dlg.GetPathName();
  app->WriteProfileString(pszSection, u"Filename", path);
  return path;
}

}  // namespace

void CMainFrame::OnImportSequenceFile() {
  const CString path = PickSequenceFile(this, u"Settings\\ImportSequence");
  if (path.IsEmpty()) return;
  ImportSequenceFile(path, FALSE, m_pBarGraph);
}

void CMainFrame::OnOpenSequence() {
  const CString path = PickSequenceFile(this, u"Settings\\OpenSequence");
  if (path.IsEmpty()) return;
  if (!LoadSequenceIntoToolBar(path)) {
    CString format, text;
    format.LoadString(IDS_Z42_RELOAD_SEQUENCE_FAILED);
    text.Format(format, path.GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  }
}

void CMainFrame::SetSequence(const Z42::Sequence& sequence) {
  if (!m_pSequenceToolBar || !m_pSequenceToolBar->m_hWnd) return;
  m_pSequenceToolBar->SetSequence(sequence);
  const BOOL bShow = !m_pSequenceToolBar->GetSequence().m_slots.empty();
  ShowControlBar(m_pSequenceToolBar.get(), bShow, TRUE);
  if (m_wndZ42ToolBar.m_hWnd) ShowControlBar(&m_wndZ42ToolBar, bShow, TRUE);
}
