// Reserve commands (41000-42999) and fill-in picks (54000-54999). The active frame is offered them
// first; without one, or while the Open button's document list waits for its pick, they go to the
// selected frames or open the picked document as a template.
#include <vector>

#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXView.h"
#include "Reserve.h"
#include "RichEdit.h"
#include "WinApp.h"
#include "afxres.h"

namespace {
// The id every text frame gives its edit control.
constexpr UINT_PTR kTextEditorId = 1001;
}  // namespace

BOOL CKXView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && hdr->code == EN_REQUESTRESIZE && hdr->idFrom == kTextEditorId) {
    OnTextRequestResize(reinterpret_cast<NMHDR*>(lParam), pResult);
    return TRUE;
  }
  return CKXScrollView::OnNotify(wParam, lParam, pResult);
}

void CKXView::OnTextRequestResize(NMHDR* pNotify, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  CKXDocument* doc = GetDocument();
  if (!doc || !pNotify) return;
  const RECT rc = reinterpret_cast<REQRESIZE*>(pNotify)->rc;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (r->GetTextEditorHwnd() != pNotify->hwndFrom) continue;
    const CRect before = r->m_rectOuter;
    r->OnTextRequestResize(rc);
    CRect area = PageToClientRect(before);
    area.InflateRect(1, 1);
    InvalidateRect(&area, TRUE);
    r->InvalidateInViews();
    return;
  }
}

void CKXView::SetPendingDocumentList(const CString& strFolder) {
  m_nPendingDropDown = ID_FILE_OPEN;
  m_strDropDownFolder = strFolder;
}

BOOL CKXView::IsDocumentListPending() const { return m_nPendingDropDown == ID_FILE_OPEN; }

void CKXView::OnReserveCommand(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (m_pActiveReserve && !IsDocumentListPending()) {
    CReserve* frame = m_pActiveReserve;
    const CRect before = frame->m_rectOuter;
    // A pick the open popup does not have changes nothing.
    if (frame->IsPickBeyondPopup(nID)) {
      frame->ApplyFlyoutChoice(nID);
      return;
    }
    const BOOL done = frame->OnCommand(nID);
    // The frame may have been deleted by its command only when it is no longer the active one.
    if (m_pActiveReserve == frame) frame->ApplyFlyoutChoice(nID);
    if (!done) return;
    if (doc) doc->SetModifiedFlag(TRUE);
    // A frame that changed its size leaves its old place to be repainted.
    if (m_pActiveReserve && m_pActiveReserve->m_rectOuter != before) {
      CRect area = PageToClientRect(before);
      area.InflateRect(1, 1);
      area.right += 1;
      area.bottom += 1;
      InvalidateRect(&area, TRUE);
    }
    return;
  }
  if (OpenPickedDocument(nID)) return;
  if (ApplyFrameCommand(nID) && doc) doc->SetModifiedFlag(TRUE);
}

BOOL CKXView::OpenPickedDocument(UINT nID) {
  if (!IsDocumentListPending() || nID < KX_FIRST_AUTO_COMMAND || nID > KX_FIRST_AUTO_COMMAND + 999) return FALSE;
  const CString folder = m_strDropDownFolder;
  m_nPendingDropDown = 0;
  m_strDropDownFolder.Empty();
  // The list is read again as it was offered; the file is opened by folder and name.
  std::vector<TPopupDesc> files;
  const int n = ListDocumentFiles(files, folder);
  const int index = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  CKXDocument* doc = GetDocument();
  if (index >= n || !doc) return TRUE;
  // The picked document replaces this one, as a template of its sources: asked first.
  if (!doc->SaveModified()) return TRUE;
  doc->BuildSourceStudiableList();
  doc->m_nOpenMode = OPEN_TEMPLATE;
  DeactivateActiveReserve();
  doc->SetModifiedFlag(FALSE);
  if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(JoinFolderAndName(folder, files[static_cast<size_t>(index)].m_strText));
  return TRUE;
}
