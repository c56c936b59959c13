/*
 * Extends the platform's file and print dialogs with option boxes, a preview, a help link and
 * checks on the chosen name. The kind given to a custom dialog picks a table row: the constructor
 * takes the child template from it, OnInitDialog the link. Option states set before DoModal go
 * into the boxes in OnInitDialog and come back in OnFileNameOK, where FALSE accepts the name and
 * TRUE keeps the dialog open. The dialog owns the preview bitmaps and only lends them to the
 * picture window.
 */
#include "FileDialogs.h"

#include "DialogServices.h"
#include "DocumentHeader.h"
#include "File.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WinApp.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Help topics of the dialogs.
constexpr UINT kHelpPrintDialog = 100500;

struct CustomKind {
  int nKind;
  UINT nTemplate;  // 0: none
  UINT nLinkText;  // 0: the template's own text, translated
  UINT nHelpTopic;
};
constexpr CustomKind kCustomKinds[] = {
    {CUSTOM_FILE_TEMPLATE, IDD_CUSTOM_FILE_PREVIEW, IDS_MORE_ABOUT_TEMPLATES, 100501},
    {CUSTOM_FILE_PLAIN, 0, 0, 0},
    {CUSTOM_FILE_MASTER_PAGE, IDD_CUSTOM_FILE_OPTIONS, IDS_MORE_ABOUT_MASTER_PAGE, 100503},
    {CUSTOM_FILE_CSV, IDD_CUSTOM_FILE_OPTIONS, IDS_MORE_ABOUT_CSV, 100504},
    {CUSTOM_FILE_OPERATOR, IDD_CUSTOM_FILE_PREVIEW, 0, 100516},
    {CUSTOM_FILE_STATISTICS, IDD_CUSTOM_FILE_OPTIONS, IDS_MORE_ABOUT_STATISTICS, 100529},
};

// Null for a kind without a row, which the callers treat like a row without a template: a plain
// platform dialog.
const CustomKind* FindKind(int nKind) {
  for (const CustomKind& k : kCustomKinds)
    if (k.nKind == nKind) return &k;
  return nullptr;
}

}  // namespace

// ---- the preview picture ----

BEGIN_MESSAGE_MAP(CPreviewPicture, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPreviewPicture::CreateOver(CWnd* pPlaceholder) {
  CWnd* pParent = pPlaceholder ? pPlaceholder->GetParent() : nullptr;
  if (!pParent) return FALSE;
  CRect rect;
  // The rectangle comes in screen coordinates, while a child window is placed in its parent's
  // client coordinates.
  pPlaceholder->GetWindowRect(&rect);
  pParent->ScreenToClient(&rect);
  const UINT nId = static_cast<UINT>(pPlaceholder->GetDlgCtrlID());
  pPlaceholder->ShowWindow(SW_HIDE);
  LPCTSTR cls = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return CreateEx(0, cls, u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.Width(), rect.Height(),
                  pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nId)));
}

// The bitmap is borrowed: the caller keeps it alive until another is set. It may be set before the
// window exists. Erasing on repaint clears the edges of a larger picture shown before.
void CPreviewPicture::SetPicture(HBITMAP hBitmap) {
  m_hBitmap = hBitmap;
  if (m_hWnd) Invalidate(TRUE);
}

void CPreviewPicture::OnPaint() {
  // Made before the early returns, because it validates the window; without it WM_PAINT would keep
  // coming.
  CPaintDC dc(this);
  if (!m_hBitmap) return;
  BITMAP bm{};
  if (::GetObject(m_hBitmap, sizeof bm, &bm) == 0) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ hOld = mem.SelectObject(m_hBitmap);
  CRect client;
  GetClientRect(&client);
  // The thumbnail keeps its size, centred; the no-preview picture fills the area.
  const int x = (client.Width() - bm.bmWidth) / 2, y = (client.Height() - bm.bmHeight) / 2;
  // A client area 200 wide and a bitmap 120 wide give x = 40; a bitmap 260 wide gives -30, so both
  // sides are cropped alike.
  dc.BitBlt(x, y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
  // Deselected before the memory DC goes, since a bitmap cannot be deleted while a DC holds it.
  mem.SelectObject(hOld);
}

// ---- the custom file dialog ----

CCustomFileDialog::CCustomFileDialog(LPCTSTR lpszFilter, DWORD dwFlags, BOOL bOpenFileDialog, LPCTSTR lpszDefExt,
                                     LPCTSTR lpszFileName, CWnd* pParentWnd, BOOL bShowOption2, BOOL bShowOption1,
                                     int nKind)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags | OFN_ENABLESIZING, lpszFilter, pParentWnd),
      m_bShowOption2(bShowOption2),
      m_bShowOption1(bShowOption1),
      m_nKind(nKind) {
  const CustomKind* kind = FindKind(nKind);
  if (kind && kind->nTemplate != 0) {
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(kind->nTemplate);
    m_ofn.hInstance = AfxGetResourceHandle();
  }
}

CCustomFileDialog::~CCustomFileDialog() {
  if (m_hPreviewBitmap) ::DeleteObject(m_hPreviewBitmap);
  if (m_hNoPreviewBitmap) ::DeleteObject(m_hNoPreviewBitmap);
}

// To be called before DoModal: OnInitDialog copies the text into the box once.
void CCustomFileDialog::SetOption1Text(UINT nStringId) {
  if (nStringId != 0 && m_bShowOption1) m_strOption1 = LoadStringById(nStringId);
}

void CCustomFileDialog::SetOption2Text(UINT nStringId) {
  if (nStringId != 0 && m_bShowOption2) m_strOption2 = LoadStringById(nStringId);
}

BOOL CCustomFileDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  const struct {
    UINT nId;
    BOOL bShow;
    // References to the members, so the table must not outlive this call.
    const CString& strText;
    BOOL bState;
  } options[] = {{IDC_CUSTOM_OPTION_1, m_bShowOption1, m_strOption1, m_bOption1},
                 {IDC_CUSTOM_OPTION_2, m_bShowOption2, m_strOption2, m_bOption2}};
  for (const auto& o : options) {
    CWnd* pBox = GetDlgItem(o.nId);
    // A template may lack a box, and a dialog without a template has neither.
    if (!pBox) continue;
    if (o.bShow) {
      pBox->SetWindowText(o.strText);
      CheckDlgButton(o.nId, o.bState ? BST_CHECKED : BST_UNCHECKED);
    } else {
      pBox->ShowWindow(SW_HIDE);
    }
  }
  const CustomKind* kind = FindKind(m_nKind);
  if (kind && kind->nTemplate != 0 && GetDlgItem(IDC_CUSTOM_HYPERLINK) &&
      m_HyperLink.SubclassDlgItem(IDC_CUSTOM_HYPERLINK, this)) {
    m_HyperLink.SetHelpTopic(kind->nHelpTopic);
    CString text;
    if (kind->nLinkText != 0) {
      text = LoadStringById(kind->nLinkText);
    } else {
      m_HyperLink.GetWindowText(text);
      text = TranslateDialogText(IDD_CUSTOM_FILE_OPTIONS, IDC_CUSTOM_HYPERLINK, text);
    }
    if (!text.IsEmpty()) {
      m_HyperLink.SetWindowText(text);
      m_HyperLink.SetHelpTopic(kind->nHelpTopic);
      m_HyperLink.AdjustSizeToText();
    }
  }
  if (CWnd* pGroup = GetDlgItem(IDC_CUSTOM_PREVIEW_GROUP)) SetControlBoldFont(m_BoldFont, pGroup);
  if (CWnd* pPicture = GetDlgItem(IDC_CUSTOM_PREVIEW)) m_Preview.CreateOver(pPicture);
  return TRUE;
}

void CCustomFileDialog::OnFileNameChange() {
  // The picture window exists only when the template has a preview placeholder, so other kinds
  // stop here.
  if (!m_Preview.m_hWnd) return;
  CRect client;
  m_Preview.GetClientRect(&client);
  const CSize area(client.Width(), client.Height());
  const CString path = GetPathName();
  CFileStatus status;
  // A path whose status cannot be read does not count as a folder, and its preview is still tried.
  const BOOL bFolder = CFile::GetStatus(path, status) && (status.m_attribute & CFile::directory);
  HBITMAP hThumbnail = nullptr;
  if (!bFolder) {
    if (HBITMAP hRead = ReadDocumentPreview(path)) {
      BITMAP bm{};
      if (::GetObject(hRead, sizeof bm, &bm) != 0) {
        const CSize size = FitPreviewSize(CSize(bm.bmWidth, bm.bmHeight), area);
        // The scaled copy is a bitmap of its own, so the one read is deleted below whether or not
        // scaling took place.
        hThumbnail = ScaleBitmap(hRead, size.cx, size.cy);
      }
      ::DeleteObject(hRead);
    }
  }
  // The picture window still holds the old handle here; SetPicture below must follow before it
  // paints again.
  if (m_hPreviewBitmap) ::DeleteObject(m_hPreviewBitmap);
  m_hPreviewBitmap = hThumbnail;
  // Made once, at the size of the area on the first change of name, then reused until the
  // destructor.
  if (!m_hNoPreviewBitmap)
    m_hNoPreviewBitmap = MakeNoPreviewBitmap(area, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  m_Preview.SetPicture(m_hPreviewBitmap ? m_hPreviewBitmap : m_hNoPreviewBitmap);
}

// Reads the boxes while their windows still exist. An option without a box keeps the state the
// caller gave it.
BOOL CCustomFileDialog::OnFileNameOK() {
  if (m_hWnd) {
    if (GetDlgItem(IDC_CUSTOM_OPTION_1)) m_bOption1 = IsDlgButtonChecked(IDC_CUSTOM_OPTION_1) == BST_CHECKED;
    if (GetDlgItem(IDC_CUSTOM_OPTION_2)) m_bOption2 = IsDlgButtonChecked(IDC_CUSTOM_OPTION_2) == BST_CHECKED;
  }
  return FALSE;
}

// ---- the print dialog ----

BEGIN_MESSAGE_MAP(CCustomPrintDialog, CPrintDialog)
ON_MESSAGE(WM_HELP, &CCustomPrintDialog::OnHelp)
ON_MESSAGE(WM_COMMANDHELP, &CCustomPrintDialog::OnHelp)
END_MESSAGE_MAP()

CCustomPrintDialog::CCustomPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CPrintDialog(bPrintSetupOnly, dwFlags | PD_SHOWHELP, pParentWnd) {}

LRESULT CCustomPrintDialog::OnHelp(WPARAM, LPARAM) {
  ShowHelpTopic(kHelpPrintDialog);
  return TRUE;
}

// ---- the save dialogs ----

CCompressionFileDialog::CCompressionFileDialog(LPCTSTR lpszFilter, DWORD dwFlags, LPCTSTR lpszDefExt,
                                               LPCTSTR lpszFileName, CWnd* pParentWnd)
    : CFileDialog(FALSE, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {}

// Runs only when a name is accepted, so a cancelled dialog leaves the level as the caller set it.
BOOL CCompressionFileDialog::OnFileNameOK() {
  m_nCompressionLevel = 1;
  return FALSE;
}

// No default extension goes to the base class; GetPathWithExtension adds the one of the selected
// type instead.
CKXFileSaveDialog::CKXFileSaveDialog(LPCTSTR lpszFilter, DWORD dwFlags, const CStringArray& extensions,
                                     LPCTSTR lpszInitialDir, CWnd* pParentWnd)
    : CFileDialog(FALSE, nullptr, nullptr, dwFlags, lpszFilter, pParentWnd) {
  m_strExtensions.Copy(extensions);
  if (lpszInitialDir != nullptr) m_strInitialDir = lpszInitialDir;
  // Points into the member's own buffer, so m_strInitialDir must stay unchanged until the dialog
  // has run.
  m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : m_strInitialDir.GetString();
}

INT_PTR CKXFileSaveDialog::DoModal() {
  const INT_PTR nResult = CFileDialog::DoModal();
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd != nullptr && IsWindow(pApp->m_pMainWnd->m_hWnd))
    pApp->m_pMainWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return nResult;
}

CString CKXFileSaveDialog::GetDefaultExtension() const {
  const DWORD nIndex = m_ofn.nFilterIndex;
  if (nIndex == 0) return CString();  // the custom filter, which this dialog never has
  if (nIndex > static_cast<DWORD>(m_strExtensions.GetSize())) return CString();
  // The filter index counts from 1 and the array from 0: with "*.vlk" and "*.txt", index 2 reads
  // element 1, and dropping two characters leaves "txt".
  return m_strExtensions[static_cast<INT_PTR>(nIndex) - 1].Mid(2);
}

CString CKXFileSaveDialog::GetPathWithExtension() const {
  CString strPath = GetPathName();
  const int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  const CString strExt = GetDefaultExtension();
  // A dot counts only after the last separator: in "/a.b/prof" the dot is at 2 and the slash at 4,
  // so ".vlk" is added. With neither present both are -1 and it is added too; "/a/prof.txt" stays
  // as it is.
  if (strPath.ReverseFind(u'.') <= nSlash && !strExt.IsEmpty()) strPath += u"." + strExt;
  return strPath;
}

BOOL CKXFileSaveDialog::OnFileNameOK() {
  // The completed path is tested, since "prof" may be free while "prof.vlk" exists. Callers should
  // write to this same path, not to GetPathName.
  const CString strPath = GetPathWithExtension();
  CFileStatus status;
  if (!CFile::GetStatus(strPath, status)) return FALSE;
  const CString strText = FormatStringById(IDS_FILE_EXISTS_OVERWRITE, strPath.GetString());
  return ShowMaskableMessageBox(strText, MB_YESNO | MB_ICONWARNING, FALSE) == IDYES ? FALSE : TRUE;
}
