/*
 * Lets the user edit page names and studiables, go to a page, insert a page and delete a range of
 * pages. The pages dialog collects its edits in m_Working and hands them to the document in OnOK;
 * the other dialogs leave their answer in members and change no document themselves. Page numbers
 * count from 1 throughout, while combo box rows count from 0, so the code converts at each
 * crossing.
 */
#include "PageDialogs.h"

#include "Controls.h"
#include "DC.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// A picture over a placeholder: the bitmap stretched to the client area, magenta transparent.
class CPagePicture : public CWnd {
 public:
  explicit CPagePicture(UINT nBitmap) { m_bitmap.LoadBitmap(nBitmap); }
  BOOL HasBitmap() const { return m_bitmap.GetSafeHandle() != nullptr; }
  void OnPaint() {
    // Needed even when there is no bitmap to draw: it validates the client area, and without that
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    BITMAP bm{};
    if (!m_bitmap.GetSafeHandle() || !m_bitmap.GetObject(sizeof bm, &bm)) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.TransparentBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, RGB(255, 0, 255));
    // Puts the old bitmap back so that m_bitmap is not still selected when the memory context is
    // destroyed.
    mem.SelectObject(old);
  }
  CBitmap m_bitmap;

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPagePicture, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// Creates the picture over the placeholder control; FALSE when it or the bitmap is missing.
BOOL CreatePicture(CDialog* pDialog, std::unique_ptr<CWnd>& slot, UINT nNewId, UINT nPlaceholder, UINT nBitmap) {
  CWnd* placeholder = pDialog->GetDlgItem(static_cast<int>(nPlaceholder));
  if (!placeholder) return FALSE;
  auto picture = std::make_unique<CPagePicture>(nBitmap);
  if (!picture->HasBitmap()) return FALSE;
  CRect rect;
  placeholder->GetWindowRect(&rect);
  // GetWindowRect gives screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  pDialog->ScreenToClient(&rect);
  if (!picture->Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, rect, pDialog, nNewId)) return FALSE;
  // The slot is filled only on success and then owns the window object; on the earlier returns the
  // unique_ptr frees it.
  slot = std::move(picture);
  return TRUE;
}

// The format must hold exactly one integer conversion: "%d" with 3 gives "3".
CString FormatWithInt(const CString& format, int n) {
  CString text;
  text.Format(format.GetString(), n);
  return text;
}

}  // namespace

// ---- Pages information ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDocPagesInfoDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_PAGE_LIST, &CDocPagesInfoDlg::OnPageChanged)
ON_EN_CHANGE(IDC_PAGE_NAME, &CDocPagesInfoDlg::OnNameChanged)
ON_CBN_SELCHANGE(IDC_PAGE_STUDIABLE, &CDocPagesInfoDlg::OnStudiableChanged)
END_MESSAGE_MAP()

CDocPagesInfoDlg::CDocPagesInfoDlg(CKXDocument* pDocument, CView* pView, CWnd* pParent)
    : CBaseDialog(IDD_PAGES_INFO, pParent), m_pDocument(pDocument), m_pView(pView) {}

CDocPagesInfoDlg::~CDocPagesInfoDlg() = default;

BOOL CDocPagesInfoDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (CDocPagesInfo* info = m_pDocument->GetPagesInfo(TRUE)) m_Working = *info;
  m_Working.GetPageInfo(1);

  auto* pages = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE_LIST));
  for (int n = 1; n <= m_pDocument->m_nPageCount; ++n) pages->AddString(FormatWithInt(u"%d", n));

  auto* studiables = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE_STUDIABLE));
  // Bank ids are list positions from 1. Each AddString is paired with a push_back, so row n of the
  // box is m_Entries[n]; the box must therefore keep insertion order.
  int position = 1;
  for (POSITION pos = m_pDocument->m_Bank.GetHeadPosition(); pos; ++position) {
    CBankItem* item = m_pDocument->m_Bank.GetNext(pos);
    auto entry = std::make_unique<StudiableRefStruct>();
    entry->nKind = CPageInfo::KIND_BANK;
    entry->nBankId = position;
    entry->pStudiable = item->m_pStudiable;
    studiables->AddString(item->m_strName);
    m_Entries.push_back(std::move(entry));
  }
  int frameIndex = 0;
  for (POSITION pos = m_pDocument->m_Reserves.GetHeadPosition(); pos; ++frameIndex) {
    CReserve* frame = m_pDocument->m_Reserves.GetNext(pos);
    // A skipped frame still counts, since the loop header advances frameIndex. If the first frame
    // has no studiables of its own and the second has two, the entries get frame index 1 with
    // studiable indexes 0 and 1.
    if (!frame->HasOwnStudiables()) continue;
    CPtrArray own;
    frame->GetOwnStudiables(own);
    for (INT_PTR i = 0; i < own.GetSize(); ++i) {
      auto entry = std::make_unique<StudiableRefStruct>();
      entry->nKind = CPageInfo::KIND_FRAME;
      entry->nFrameIndex = frameIndex;
      entry->nStudiableIndex = static_cast<int>(i);
      entry->pStudiable = static_cast<CKXObject*>(own[i]);
      CString text;
      // The label counts studiables from 1 while the entry keeps the index from 0: the first one
      // of reserve 7 starts with "[7.1]".
      text.Format(u"[%d.%d] %s", frame->m_nReserveId, static_cast<int>(i) + 1, frame->GetStudyMenuText().GetString());
      studiables->AddString(text);
      m_Entries.push_back(std::move(entry));
    }
  }
  const int current = m_pView ? DocWindows().GetCurrentPage(m_pView) : 1;
  // Page 3 selects row 2, and a current page below 1 falls back to row 0. SetCurSel sends no
  // selection message, so ShowPage has to be called directly.
  pages->SetCurSel(std::max(current, 1) - 1);
  ShowPage();
  return TRUE;
}

int CDocPagesInfoDlg::SelectedPage() const {
  auto* pages = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE_LIST));
  // With nothing selected GetCurSel returns -1, which makes the result 0, not a valid page number.
  return pages ? pages->GetCurSel() + 1 : 1;
}

void CDocPagesInfoDlg::ShowPage() {
  CPageInfo* record = m_Working.GetPageInfo(SelectedPage());
  if (!record) return;
  // Setting the text can raise OnNameChanged, which then writes the same name back to this record,
  // because the page selection has already moved.
  SetDlgItemText(IDC_PAGE_NAME, record->GetName());
  CKXObject* studiable = record->GetStudiable(m_pDocument);
  // If no entry matches the page's studiable, the first row is shown; the record stays unchanged
  // because SetCurSel does not raise OnStudiableChanged.
  int select = 0;
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i]->pStudiable == studiable) {
      select = static_cast<int>(i);
      break;
    }
  static_cast<CComboBox*>(GetDlgItem(IDC_PAGE_STUDIABLE))->SetCurSel(select);
}

void CDocPagesInfoDlg::OnPageChanged() {
  // The target is the top of the page: with a page height of 1000, page 3 scrolls to 2000.
  if (m_pView) DocWindows().SmoothScrollTo(m_pView, 0, (SelectedPage() - 1) * m_pDocument->m_nPageHeight);
  ShowPage();
}

void CDocPagesInfoDlg::OnNameChanged() {
  CString name;
  GetDlgItemText(IDC_PAGE_NAME, name);
  if (CPageInfo* record = m_Working.GetPageInfo(SelectedPage())) record->SetName(name);
}

void CDocPagesInfoDlg::OnStudiableChanged() {
  const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE_STUDIABLE))->GetCurSel();
  CPageInfo* record = m_Working.GetPageInfo(SelectedPage());
  // A selection of -1 means no row is chosen.
  if (!record || sel < 0 || sel >= static_cast<int>(m_Entries.size())) return;
  const StudiableRefStruct& entry = *m_Entries[static_cast<size_t>(sel)];
  // The kind decides which fields of the entry are filled: a bank id, or a frame index with a
  // studiable index.
  if (entry.nKind == CPageInfo::KIND_BANK)
    record->SetBankStudiable(entry.nBankId);
  else
    record->SetFrameStudiable(entry.nFrameIndex, entry.nStudiableIndex);
}

void CDocPagesInfoDlg::OnOK() {
  // Edits reach the document only here, so closing the dialog any other way drops them.
  if (CDocPagesInfo* info = m_pDocument->GetPagesInfo(FALSE)) *info = m_Working;
  EndDialog(IDOK);
}

// ---- Go to page -------------------------------------------------------------------------------

CGotoPageDlg::CGotoPageDlg(int nCurrentPage, int nPageCount, CWnd* pParent)
    : CBaseDialog(IDD_GOTO_PAGE, pParent), m_nPage(nCurrentPage), m_nCurrentPage(nCurrentPage), m_nPageCount(nPageCount) {}

BOOL CGotoPageDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CString format;
  GetDlgItemText(IDC_GOTO_RANGE, format);
  // The control's own text serves as the format, so it is read first and then replaced by the
  // filled-in version.
  SetDlgItemText(IDC_GOTO_RANGE, FormatWithInt(format, m_nPageCount));
  return TRUE;
}

void CGotoPageDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_GOTO_PAGE, m_nPage); }

void CGotoPageDlg::OnOK() {
  // UpdateData fails when the field does not hold a number; the dialog then stays open for another
  // try.
  if (!UpdateData(TRUE)) return;
  if (m_nPage >= 1 && m_nPage <= m_nPageCount) {
    EndDialog(IDOK);
    return;
  }
  MessageBoxById(IDS_PAGE_NUMBERS_INVALID, MB_OK, 0);
  // After a refusal the field goes back to the page the dialog was opened with.
  m_nPage = m_nCurrentPage;
  UpdateData(FALSE);
}

// ---- Insert a page ----------------------------------------------------------------------------

CInsertPageDlg::CInsertPageDlg(int nCurrentPage, CWnd* pParent)
    : CBaseDialog(IDD_INSERT_PAGE, pParent), m_nCurrentPage(nCurrentPage) {}

CInsertPageDlg::~CInsertPageDlg() = default;

BOOL CInsertPageDlg::OnInitDialog() {
  for (int id : {IDC_PAGE_BEFORE, IDC_PAGE_AFTER}) {
    CString format;
    GetDlgItemText(id, format);
    SetDlgItemText(id, FormatWithInt(format, m_nCurrentPage));
  }
  CBaseDialog::OnInitDialog();
  // The results are ignored: if a picture cannot be made, the dialog simply opens without it.
  CreatePicture(this, m_pictures[0], IDC_PICTURE_BEFORE, IDC_PAGE_LABEL_1, IDB_INSERT_PAGE_BEFORE);
  CreatePicture(this, m_pictures[1], IDC_PICTURE_AFTER, IDC_PAGE_LABEL_2, IDB_INSERT_PAGE_AFTER);
  return TRUE;
}

// m_nChoice is the button's index within the radio group that starts at IDC_PAGE_BEFORE, so 0
// means before.
void CInsertPageDlg::DoDataExchange(CDataExchange* pDX) { DDX_Radio(pDX, IDC_PAGE_BEFORE, m_nChoice); }

// ---- Delete pages -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDeletePageDlg, CBaseDialog)
ON_BN_CLICKED(IDC_DELETE_CURRENT_PAGE, &CDeletePageDlg::OnDeleteCurrentPage)
END_MESSAGE_MAP()

CDeletePageDlg::CDeletePageDlg(int nCurrentPage, int nPageCount, CWnd* pParent)
    : CBaseDialog(IDD_DELETE_PAGES, pParent),
      m_nFirst(nCurrentPage),
      m_nLast(nCurrentPage),
      m_nCurrentPage(nCurrentPage),
      m_nPageCount(nPageCount) {}

void CDeletePageDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_PAGE_FROM, m_nFirst);
  DDX_Text(pDX, IDC_PAGE_TO, m_nLast);
}

// Returns 0 for an acceptable range, otherwise the id of the message to show. With 5 pages, 2 to 4
// passes and 1 to 5 is refused because one page must remain. 2 to 6 also spans five pages but does
// not start at 1, so it counts as invalid numbers, as does 4 to 2.
UINT CDeletePageDlg::CheckRange(int nFirst, int nLast, int nPageCount) {
  const bool bEveryPage = nLast - nFirst == nPageCount - 1;
  if (nFirst >= 1 && nLast >= nFirst && nLast <= nPageCount && !bEveryPage) return 0;
  return bEveryPage && nFirst == 1 ? IDS_ONE_PAGE_AT_LEAST : IDS_PAGE_NUMBERS_INVALID;
}

void CDeletePageDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const UINT refusal = CheckRange(m_nFirst, m_nLast, m_nPageCount);
  if (refusal == 0) {
    EndDialog(IDOK);
    return;
  }
  MessageBoxById(refusal, MB_OK, 0);
  // Both ends return to the current page, and UpdateData then shows them in the fields.
  m_nFirst = m_nLast = m_nCurrentPage;
  UpdateData(FALSE);
}

void CDeletePageDlg::OnDeleteCurrentPage() {
  // The two fields are not read, so anything typed there is ignored and the range is the current
  // page alone.
  m_nFirst = m_nLast = m_nCurrentPage;
  EndDialog(IDOK);
}
