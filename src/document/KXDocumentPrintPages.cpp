// Pages written as image files: JPEG through the page bitmap, or the page's enhanced metafile.
#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "ImageFiles.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "PageRender.h"
#include "PrintPageAsDlg.h"
#include "ProfileAccess.h"
#include "Win32Errors.h"
#include "WinApp.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kSection = u"Settings\\Print Page As";

// Writes every page in order; a page that cannot be written ends the run, keeping what was written.
BOOL WritePageImages(CKXDocument* pDocument, CView* pView, const std::vector<int>& pages, const CString& strBase,
                     int nFormat) {
  const std::vector<CString> names = PageImageFileNames(strBase, pages, nFormat);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (nFormat == PAGE_IMAGE_JPEG) {
      HBITMAP h = RenderPageToBitmap(pDocument, pages[i], pView);
      const BOOL saved = h && SaveBitmapAsPicture(h, names[i], PictureFormat::Jpeg);
      if (h) ::DeleteObject(h);
      if (!saved) return FALSE;
    } else if (nFormat == PAGE_IMAGE_EMF) {
      HENHMETAFILE h = RenderPageToMetafile(pDocument, pages[i], names[i], pView);
      if (!h) return FALSE;
      ::DeleteEnhMetaFile(h);
    } else {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

void CKXDocument::OnPrintPageAsImage() {
  IDocumentWindows& windows = DocWindows();
  CView* pView = windows.GetActivePageView(this);
  if (!pView) return;
  // A picture of the pages, not of the editing.
  if (windows.GetCurrentReserve(pView)) windows.ActivateCurrentReserve(pView, TRUE);
  UpdateViewsAndBars(nullptr, HINT_NO_SELECTION, nullptr);
  windows.ClearMultipleSelection(pView);

  CString base = ShellGetProfileString(kSection, u"Filename", u"");
  if (base.IsEmpty()) {
    CString desktop;
    GetDesktopFolder(desktop, 1);
    base = desktop + LoadStringById(IDS_STATUS_PAGE);
  }
  CWinApp* app = AfxGetApp();
  CPrintPageAsDlg dlg(this, pView, app ? app->m_pMainWnd : nullptr);
  dlg.m_Pages = ParsePrintedPages(ShellGetProfileString(kSection, u"Last Printed Pages", u"1"), m_nPageCount);
  dlg.m_strFileName = base;
  dlg.m_nFormat = static_cast<int>(ShellGetProfileInt(kSection, u"Format", PAGE_IMAGE_JPEG));
  if (dlg.DoModal() != IDOK) return;
  if (!WritePageImages(this, pView, dlg.m_Pages, dlg.m_strFileName, dlg.m_nFormat)) return;
  ShellWriteProfileString(kSection, u"Last Printed Pages", FormatPrintedPages(dlg.m_Pages));
  ShellWriteProfileString(kSection, u"Filename", dlg.m_strFileName);
  ShellWriteProfileInt(kSection, u"Format", dlg.m_nFormat);
}

void CKXDocument::OnGeneralPreferences() { DocWindows().RunPreferences(this, 0); }
void CKXDocument::OnMetrologicalPreferences() { DocWindows().RunPreferences(this, 1); }
// Greyed only while the program has no preference sheet to show.
void CKXDocument::OnUpdatePreferences(CCmdUI* pCmdUI) { pCmdUI->Enable(DocWindows().HasPreferencesSheet()); }
