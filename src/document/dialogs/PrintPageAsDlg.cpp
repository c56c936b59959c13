/*
 * Lets the user tick pages, type a base file name and pick an image format, and shows the
 * resulting file names and a picture of one page. m_Pages, m_strFileName and m_nFormat carry the
 * choice: OnInitDialog fills the controls from them, and the change handlers read the controls
 * back and rebuild the file list. Highlighting a line in either list takes another path, through
 * ShowPreviewOf, which replaces the bitmap that the preview window paints. OnOK writes no image;
 * it settles the members and closes the dialog.
 */
#include "PrintPageAsDlg.h"

#include <cmath>

#include "DC.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Saturated.h"
#include "WndDC.h"
#include "PageRender.h"
#include "resource.h"

// In a 108 x 108 rectangle the inner box is 100 x 100. A 2100 x 2970 page keeps the height of 100
// and gets the width 100 * 2100 / 2970 = 70, so the box runs from (19, 4) to (89, 104).
CRect PagePreviewBox(const CRect& rect, CSize sizePrinterPage) {
  CRect inner = rect;
  inner.DeflateRect(4, 4);
  // A printer size that is zero or negative counts as 1, which keeps the divisions below defined.
  // The products are formed in 64 bits because a pixel size times a printer size may not fit in a
  // LONG.
  const LONG cx = sizePrinterPage.cx > 0 ? sizePrinterPage.cx : 1, cy = sizePrinterPage.cy > 0 ? sizePrinterPage.cy : 1;
  LONG w = inner.Width(), h = inner.Height();
  if (cy < cx)
    h = static_cast<LONG>(static_cast<long long>(inner.Height()) * cy / cx);
  else
    w = static_cast<LONG>(static_cast<long long>(inner.Width()) * cx / cy);
  const CPoint centre = rect.CenterPoint();
  // Right and bottom are built from left and top plus the full size, so an odd size loses no pixel
  // to the halving.
  return CRect(centre.x - w / 2, centre.y - h / 2, centre.x - w / 2 + w, centre.y - h / 2 + h);
}

BEGIN_MESSAGE_MAP(CPagePreviewWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CPagePreviewWnd::OnPaint() {
  // Constructed before the bitmap test: it validates the update region, and without that Windows
  // would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (!m_hBitmap) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  BITMAP bm{};
  ::GetObject(m_hBitmap, sizeof(bm), &bm);
  dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
  // The bitmap belongs to the dialog, which may delete it or draw it again; GDI cannot delete a
  // bitmap that is still selected into a context.
  mem.SelectObject(old);
}

namespace {

// The format combo box is filled in this order, and each entry's nFormat becomes its item data, so
// SelectedFormat does not depend on positions.
constexpr struct {
  int nFormat;
  UINT nFilter;
} kFormats[] = {{PAGE_IMAGE_JPEG, IDS_FILTER_JPG}, {PAGE_IMAGE_EMF, IDS_FILTER_EMF}};

// On success the new bitmap is still selected into dc, ready for more drawing, and the caller owns
// it. The caller must select old back before handing the bitmap on. On failure old is left
// untouched.
HBITMAP FilledBitmap(const CRect& rect, CDC& dc, HGDIOBJ& old) {
  HBITMAP h = ::CreateBitmap(rect.Width(), rect.Height(), 1, 32, nullptr);
  if (!h) return nullptr;
  old = dc.SelectObject(h);
  dc.FillSolidRect(CRect(0, 0, rect.Width(), rect.Height()), ::GetSysColor(COLOR_BTNFACE));
  return h;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPrintPageAsDlg, CBaseDialog)
ON_LBN_SELCHANGE(IDC_PPA_PAGES, &CPrintPageAsDlg::OnPageSelection)
ON_LBN_SELCHANGE(IDC_PPA_FILES, &CPrintPageAsDlg::OnFileSelection)
ON_CLBN_CHKCHANGE(IDC_PPA_PAGES, &CPrintPageAsDlg::OnPageCheck)
ON_EN_CHANGE(IDC_PPA_FILENAME, &CPrintPageAsDlg::OnFileNameChange)
ON_CBN_SELCHANGE(IDC_PPA_FORMAT, &CPrintPageAsDlg::OnFormatChange)
ON_BN_CLICKED(IDC_PPA_BROWSE, &CPrintPageAsDlg::OnBrowse)
END_MESSAGE_MAP()

CPrintPageAsDlg::CPrintPageAsDlg(CKXDocument* pDocument, CView* pView, CWnd* pParent)
    : CBaseDialog(IDD_PRINT_PAGE_AS, pParent), m_pDocument(pDocument), m_pView(pView) {}

// m_hPreview is a bare handle and has to be deleted here; m_NoPreview is a CBitmap and releases
// its own.
CPrintPageAsDlg::~CPrintPageAsDlg() {
  if (m_hPreview) ::DeleteObject(m_hPreview);
}

BOOL CPrintPageAsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_PageList.SubclassDlgItem(IDC_PPA_PAGES, this);
  m_FileList.SubclassDlgItem(IDC_PPA_FILES, this);
  m_FormatList.SubclassDlgItem(IDC_PPA_FORMAT, this);
  // The picture lies over its placeholder static, which the template keeps hidden.
  CRect place;
  if (CWnd* pPlace = GetDlgItem(IDC_PPA_PREVIEW)) {
    pPlace->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  m_Preview.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, place.left, place.top, place.Width(),
                     place.Height(), m_hWnd, nullptr);

  const CString page = LoadStringById(IDS_STATUS_PAGE);
  const std::vector<int> chosenPages = m_Pages;  // check notifications while filling rebuild m_Pages
  for (int i = 1; m_pDocument && i <= m_pDocument->m_nPageCount; ++i) {
    CString text;
    text.Format(u"%s %d", page.GetString(), i);
    const int item = m_PageList.AddString(text);
    // The item data is the page number, counted from 1, while list positions count from 0. The
    // selection and check handlers read the number from here.
    m_PageList.SetItemData(item, static_cast<DWORD_PTR>(i));
    bool chosen = false;
    for (int n : chosenPages) chosen = chosen || n == i;
    m_PageList.SetCheck(item, chosen ? 1 : 0);
  }
  m_Pages = chosenPages;
  const CString fileName = m_strFileName;  // the edit's change notification reads it back
  SetDlgItemText(IDC_PPA_FILENAME, fileName);
  m_strFileName = fileName;
  for (const auto& f : kFormats) {
    CString text = LoadStringById(f.nFilter);
    const int bar = text.Find(u'|');
    // A filter string holds a description, a bar and then the pattern; the combo box shows just
    // the part before the first bar.
    if (bar >= 0) text = text.Left(bar);
    const int item = m_FormatList.AddString(text);
    m_FormatList.SetItemData(item, static_cast<DWORD_PTR>(f.nFormat));
    if (f.nFormat == m_nFormat) m_FormatList.SetCurSel(item);
  }

  // "No preview", italic and a little larger than the dialog's text, from the middle down.
  CRect client;
  m_Preview.GetClientRect(&client);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  if (HBITMAP h = FilledBitmap(client, dc, old)) {
    LOGFONT lf{};
    // If the dialog reports no font, lf stays zeroed and the lines below still give a usable
    // italic font request.
    if (HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))) ::GetObject(hFont, sizeof(lf), &lf);
    lf.lfItalic = TRUE;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // The sign survives the scaling, so a height of -20 becomes -23 and still means character
    // height.
    lf.lfHeight = SaturatedRound(lf.lfHeight * 1.15);
    CFont font;
    font.CreateFontIndirect(&lf);
    HGDIOBJ oldFont = dc.SelectObject(font.GetSafeHandle());
    dc.SetBkMode(TRANSPARENT);
    CRect text(0, client.Height() / 2, client.Width(), client.Height());
    dc.DrawText(LoadStringById(IDS_NO_PREVIEW), &text, DT_CENTER | DT_TOP | DT_SINGLELINE);
    // Font and bitmap both leave the context first: the font is destroyed at the end of this
    // block, and m_NoPreview takes over the bitmap.
    dc.SelectObject(oldFont);
    dc.SelectObject(old);
    m_NoPreview.Attach(h);
  }
  m_Preview.m_hBitmap = static_cast<HBITMAP>(m_NoPreview.GetSafeHandle());

  // The combo box has the last word on the format; if no entry matched, SelectedFormat returns the
  // present value. It runs before the file list is built, since the names depend on the format.
  m_nFormat = SelectedFormat();
  UpdateGeneratedFiles();
  OnFileSelection();
  if (m_PageList.GetCount() > 0) m_PageList.SetSel(0);
  // Called directly so that the first page has its picture as soon as the dialog opens.
  OnPageSelection();
  UpdateOk();
  return TRUE;
}

// Renders the page at its own size, then shrinks or enlarges it into the box given by
// PagePreviewBox on a button-coloured ground. The caller owns the returned bitmap. The page bitmap
// is deleted here even when the target could not be made.
HBITMAP CPrintPageAsDlg::MakePreview(int nPage, const CRect& rect) const {
  HBITMAP hPage = RenderPageToBitmap(m_pDocument, nPage, m_pView);
  if (!hPage) return nullptr;
  CDC dc, src;
  dc.CreateCompatibleDC(nullptr);
  src.CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  HBITMAP h = FilledBitmap(rect, dc, old);
  if (h) {
    BITMAP bm{};
    ::GetObject(hPage, sizeof(bm), &bm);
    HGDIOBJ oldSrc = src.SelectObject(hPage);
    const CRect box = PagePreviewBox(CRect(0, 0, rect.Width(), rect.Height()), m_pDocument->m_sizePrinterPage);
    // HALFTONE averages source pixels, so thin lines survive the reduction better than with
    // dropped rows and columns.
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchBlt(box.left, box.top, box.Width(), box.Height(), &src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    src.SelectObject(oldSrc);
    dc.SelectObject(old);
  }
  ::DeleteObject(hPage);
  return h;
}

void CPrintPageAsDlg::ShowPreviewOf(const std::vector<int>& selectedPages) {
  // Several highlighted lines keep the picture shown.
  if (selectedPages.size() != 1) return;
  CRect client;
  m_Preview.GetClientRect(&client);
  if (m_hPreview) ::DeleteObject(m_hPreview);
  m_hPreview = MakePreview(selectedPages[0], client);
  // The window holds only a copy of the handle, so it must be set again each time m_hPreview is
  // replaced; otherwise it would paint a deleted bitmap.
  m_Preview.m_hBitmap = m_hPreview ? m_hPreview : static_cast<HBITMAP>(m_NoPreview.GetSafeHandle());
  m_Preview.Invalidate();
}

void CPrintPageAsDlg::OnPageSelection() {
  std::vector<int> pages;
  for (int i = 0; i < m_PageList.GetCount(); ++i)
    if (m_PageList.GetSel(i) > 0) pages.push_back(static_cast<int>(m_PageList.GetItemData(i)));
  ShowPreviewOf(pages);
}

// File lines carry the page number as item data too, so highlighting a file name previews the page
// it comes from.
void CPrintPageAsDlg::OnFileSelection() {
  std::vector<int> pages;
  for (int i = 0; i < m_FileList.GetCount(); ++i)
    if (m_FileList.GetSel(i) > 0) pages.push_back(static_cast<int>(m_FileList.GetItemData(i)));
  ShowPreviewOf(pages);
}

// Follows the list from top to bottom, so the pages come out in ascending order whatever order
// they were ticked in.
std::vector<int> CPrintPageAsDlg::CheckedPages() {
  std::vector<int> pages;
  for (int i = 0; i < m_PageList.GetCount(); ++i)
    if (m_PageList.GetCheck(i) == 1) pages.push_back(static_cast<int>(m_PageList.GetItemData(i)));
  return pages;
}

int CPrintPageAsDlg::SelectedFormat() const {
  const int sel = m_FormatList.GetCurSel();
  return sel < 0 ? m_nFormat : static_cast<int>(m_FormatList.GetItemData(sel));
}

// Name i is taken to belong to m_Pages[i], so m_Pages must be current before this runs. Resetting
// the list also drops its highlight, but the picture stays as it was.
void CPrintPageAsDlg::UpdateGeneratedFiles() {
  m_FileList.ResetContent();
  const std::vector<CString> names = PageImageFileNames(m_strFileName, m_Pages, m_nFormat);
  for (size_t i = 0; i < names.size(); ++i) {
    const int item = m_FileList.AddString(names[i]);
    m_FileList.SetItemData(item, static_cast<DWORD_PTR>(m_Pages[i]));
  }
}

void CPrintPageAsDlg::UpdateOk() {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_strFileName.IsEmpty() && !m_Pages.empty());
}

void CPrintPageAsDlg::OnPageCheck() {
  // Comes first because both calls below read m_Pages.
  m_Pages = CheckedPages();
  UpdateGeneratedFiles();
  UpdateOk();
}

void CPrintPageAsDlg::OnFileNameChange() {
  GetDlgItemText(IDC_PPA_FILENAME, m_strFileName);
  UpdateOk();
  UpdateGeneratedFiles();
}

void CPrintPageAsDlg::OnFormatChange() {
  m_nFormat = SelectedFormat();
  UpdateGeneratedFiles();
}

void CPrintPageAsDlg::OnBrowse() {
  CFileDialog dlg(FALSE, nullptr, m_strFileName, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                  LoadStringById(IDS_FILTER_ALL_FORMATS) + u"|", this);
  if (dlg.DoModal() != IDOK) return;
  SetDlgItemText(IDC_PPA_FILENAME, dlg.GetPathName());
  // Reads the edit back, so the member, the file list and the OK button all follow the chosen
  // path.
  OnFileNameChange();
}

// Pages and format are read once more from their controls; the file name is already current
// through OnFileNameChange.
void CPrintPageAsDlg::OnOK() {
  m_Pages = CheckedPages();
  m_nFormat = SelectedFormat();
  EndDialog(IDOK);
}
