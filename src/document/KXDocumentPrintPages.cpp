// Pages written as image files: JPEG through the page bitmap, or the page's enhanced metafile.
#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "DocumentDialogs.h"
#include "ImageFiles.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "PageImages.h"
#include "PageRender.h"
#include "ProfileAccess.h"
#include "Win32Errors.h"
#include "WinApp.h"
#include "resource.h"

// Writes chosen pages of the document as JPEG or enhanced metafile images. OnPrintPageAsImage ends
// any editing, offers the stored pages, name and format in a dialog, and passes the answer to
// WritePageImages, which renders page by page under the names from PageImageFileNames. The page
// list is kept in the profile as numbers parted by blanks, so ParsePrintedPages and
// FormatPrintedPages must agree on that form.
std::vector<int> ParsePrintedPages(const CString& strValue, int nPageCount) {
  std::vector<int> pages;
  CString rest = strValue;
  rest.Trim();
  while (!rest.IsEmpty()) {
    const int blank = rest.Find(u' ');
    const CString token = blank < 0 ? rest : rest.Left(blank);
    // The rest still begins with the blank; Trim removes it with its neighbours, so a run of
    // blanks makes no empty token.
    rest = blank < 0 ? CString() : rest.Mid(blank);
    rest.Trim();
    // Nine digits at most keep the number within an int for _wtoi.
    bool digits = !token.IsEmpty() && token.GetLength() <= 9;
    for (int i = 0; digits && i < token.GetLength(); ++i) digits = token[i] >= u'0' && token[i] <= u'9';
    if (!digits) continue;
    const int n = _wtoi(token);
    // With 5 pages, "1 3 x 12" gives 1 and 3; order and duplicates are kept.
    if (n >= 1 && n <= nPageCount) pages.push_back(n);
  }
  return pages;
}

CString FormatPrintedPages(const std::vector<int>& pages) {
  CString s;
  for (int n : pages) {
    CString item;
    item.Format(u"%d ", n);
    s += item;
  }
  // Drops the blank after the last number, so 1 and 3 become "1 3".
  s.Trim();
  return s;
}

// The page number is added when there are several pages, to keep the files apart: base "Plan" with
// pages 2 and 5 gives Plan2.jpg and Plan5.jpg, with page 2 alone Plan.jpg.
std::vector<CString> PageImageFileNames(const CString& strBase, const std::vector<int>& pages, int nFormat) {
  std::vector<CString> names;
  for (int n : pages) {
    CString name = strBase;
    if (pages.size() > 1) {
      CString number;
      number.Format(u"%d", n);
      name += number;
    }
    name += nFormat == PAGE_IMAGE_EMF ? u".emf" : u".jpg";
    names.push_back(name);
  }
  return names;
}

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
      // The bitmap belongs to this loop and is released whether or not the save worked.
      if (h) ::DeleteObject(h);
      if (!saved) return FALSE;
    } else if (nFormat == PAGE_IMAGE_EMF) {
      // The renderer is given the file name, so the returned handle just has to be checked and
      // released.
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
  IDocumentDialogs* dialogs = GetDocumentDialogs();
  if (!dialogs) return;
  CWinApp* app = AfxGetApp();
  // The stored list may come from a longer document, so it is checked against this one's page
  // count.
  std::vector<int> pages = ParsePrintedPages(ShellGetProfileString(kSection, u"Last Printed Pages", u"1"), m_nPageCount);
  CString strFileName = base;
  int nFormat = static_cast<int>(ShellGetProfileInt(kSection, u"Format", PAGE_IMAGE_JPEG));
  if (!dialogs->AskPageImages(this, pView, app ? app->m_pMainWnd : nullptr, pages, strFileName, nFormat)) return;
  // Settings are stored after a complete run; a cancel or a failed page leaves the earlier ones.
  if (!WritePageImages(this, pView, pages, strFileName, nFormat)) return;
  ShellWriteProfileString(kSection, u"Last Printed Pages", FormatPrintedPages(pages));
  ShellWriteProfileString(kSection, u"Filename", strFileName);
  ShellWriteProfileInt(kSection, u"Format", nFormat);
}

void CKXDocument::OnGeneralPreferences() { DocWindows().RunPreferences(this, 0); }
void CKXDocument::OnMetrologicalPreferences() { DocWindows().RunPreferences(this, 1); }
// Greyed only while the program has no preference sheet to show.
void CKXDocument::OnUpdatePreferences(CCmdUI* pCmdUI) { pCmdUI->Enable(DocWindows().HasPreferencesSheet()); }
