// Master-page files (".qpg"): a new document built on a chosen or the default master page, and the
// master page saved as a file of its own; with the update handlers of the page-mode commands.
#include "CmdUI.h"
#include "DocWindows.h"
#include "File.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "afxres.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kMasterPageSection = u"Settings\\MasterPage";

// "Quorlands Master Page (*.qpg)|*.qpg|".
CString MasterPageFilter() {
  const CString ext = LoadStringById(IDS_MASTER_PAGE_EXTENSION);
  return FormatStringById(IDS_MASTER_PAGE_FILTER, ext.GetString(), ext.GetString());
}

BOOL FileExists(const CString& path) {
  CFileStatus status;
  return !path.IsEmpty() && CFile::GetStatus(path, status) && !(status.m_attribute & CFile::directory);
}

}  // namespace

void CKXDocument::OnUpdateMasterPage(CCmdUI* pCmdUI) {
  pCmdUI->Enable(DocWindows().IsCommandAllowed(ID_MASTER_PAGE));
  pCmdUI->SetCheck(m_bMasterPageMode ? 1 : 0);
}

void CKXDocument::OnUpdateNormalPage(CCmdUI* pCmdUI) {
  pCmdUI->Enable(DocWindows().IsCommandAllowed(ID_NORMAL_PAGE));
  pCmdUI->SetCheck(m_bMasterPageMode ? 0 : 1);
}

void CKXDocument::OnUpdateToggleUseMasterPage(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bUseMasterPage ? 1 : 0); }

void CKXDocument::DetachFromFile() {
  // No file of its own: nothing can save over the master page or the document it came from.
  m_strPathName.Empty();
  SetTitle(u"Untitled");
}

void CKXDocument::OnFileNewFromMasterPage(BOOL bKeepMasterMode) {
  if (!SaveModified()) return;
  IDocumentWindows& w = DocWindows();
  const CString filter = MasterPageFilter() + LoadStringById(IDS_ALL_FORMATS_FILTER);
  CCustomFileDialog dlg(filter, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr,
                        ShellGetProfileString(kOpenDialogSection, u"PreviousMasterPage", u""),
                        w.GetActivePageView(this), FALSE, TRUE, CUSTOM_FILE_MASTER_PAGE);
  dlg.SetOption1Text(IDS_USE_AS_DEFAULT_MASTER_PAGE);
  dlg.m_bOption1 = ShellGetProfileInt(kMasterPageSection, u"CheckDefaultMasterPage", 0) != 0;
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  ShellWriteProfileInt(kMasterPageSection, u"CheckDefaultMasterPage", dlg.m_bOption1 ? 1 : 0);
  if (FileExists(path)) ShellWriteProfileString(kOpenDialogSection, u"PreviousMasterPage", path);
  if (path.Right(4).CompareNoCase(LoadStringById(IDS_MASTER_PAGE_EXTENSION)) != 0) {
    ShowMaskableMessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK, TRUE);
    SpyLogPrintf(u"ERROR: Fail in loading master page file!\n");
    return;
  }
  if (dlg.m_bOption1) ShellWriteProfileString(kMasterPageSection, u"Default", path);
  if (!bKeepMasterMode) {
    OnNewDocument();
    OnMasterPage();
  }
  // A load that fails after the contents went leaves an emptied document: it must not keep the
  // path of the document it was, or a Save would write the empty one over that file.
  const BOOL bLoaded = COleDocument::OnOpenDocument(path);
  DetachFromFile();
  if (!bLoaded) return;
  if (bKeepMasterMode)
    OnMasterPage();
  else
    OnNormalPage();
}

void CKXDocument::OnFileNewWithDefaultMasterPage() {
  IDocumentWindows& w = DocWindows();
  w.UpdateToolBarForReserve(w.GetActivePageView(this));
  if (!SaveModified()) return;
  CString path = ShellGetProfileString(kMasterPageSection, u"Default", u"");
  if (m_bUseMasterPage && !path.IsEmpty()) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
      SpyLogPrintf(u"INFOS: Master Page document \"%s\" not found then no default master will be used.\n",
                   path.GetString());
      path.Empty();
    }
  } else {
    path.Empty();
  }
  OnNewDocument();
  // As a new document made by the menu: the views forget the frames they pointed at and draw the
  // empty page.
  for (auto pos = GetFirstViewPosition(); pos;) GetNextView(pos)->OnInitialUpdate();
  w.ShowSequenceToolBar(FALSE);
  if (path.IsEmpty()) return;
  OnMasterPage();
  SpyLogPrintf(u"INFOS: loading of master page \"%s\"\n", path.GetString());
  if (!COleDocument::OnOpenDocument(path)) {
    SpyLogPrintf(u"ERROR: loading of master page \"%s\" failed !\n", path.GetString());
    return;
  }
  DetachFromFile();
  UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
  OnNormalPage();
}

int CKXDocument::SaveMasterPageAs() {
  CString name = GetTitle();
  const int cut = name.Find(LoadStringById(IDS_DOCUMENT_EXTENSION));
  if (cut >= 0) name = name.Left(cut);
  const CString ext = LoadStringById(IDS_MASTER_PAGE_EXTENSION);
  name += ext;
  CCustomFileDialog dlg(MasterPageFilter() + u"|", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, FALSE,
                        ext.Mid(1), name, DocWindows().GetActivePageView(this), FALSE, TRUE, CUSTOM_FILE_MASTER_PAGE);
  dlg.SetOption1Text(IDS_USE_AS_DEFAULT_MASTER_PAGE);
  dlg.m_bOption1 = ShellGetProfileInt(kMasterPageSection, u"CheckDefaultMasterPage", 0) != 0;
  if (dlg.DoModal() != IDOK) return 0;
  const CString path = dlg.GetPathName();
  ShellWriteProfileInt(kMasterPageSection, u"CheckDefaultMasterPage", dlg.m_bOption1 ? 1 : 0);
  if (dlg.m_bOption1) ShellWriteProfileString(kMasterPageSection, u"Default", path);
  // A failed save leaves whatever file was there as it was.
  return SaveCopy(path, 0) ? 1 : 0;
}
