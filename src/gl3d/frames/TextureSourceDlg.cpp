/*
 * Edits a private copy, m_Work, of a frame's texture source and writes it back to m_pSource only
 * on Apply or OK. OnInitDialog fills the two lists from the bank, sets up the preview and then
 * runs the handler of the current kind. Each choice handler changes m_Work first and then calls
 * UpdateRadios and UpdatePreview, which read nothing but m_Work for the choice. UpdatePreview also
 * decides whether OK is enabled, so a change to m_Work that skips it leaves the button out of
 * step.
 */
#include "TextureSourceDlg.h"

#include <algorithm>

#include "BankItem.h"
#include "Controls.h"
#include "DC.h"
#include "DIB.h"
#include "File.h"
#include "FileDialogs.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "SurfaceView.h"
#include "resource.h"

const WCHAR* const CTextureSourceDlg::kBrowseSection = u"Dialogs\\Texture Source\\Open Bitmap";

BEGIN_MESSAGE_MAP(CTextureSourceDlg, CBaseDialog)
  ON_BN_CLICKED(IDC_TXS_LAYER, &CTextureSourceDlg::OnLayerChoice)
  ON_CBN_SELCHANGE(IDC_TXS_LAYER_LIST, &CTextureSourceDlg::OnLayerChoice)
  ON_BN_CLICKED(IDC_TXS_BANK, &CTextureSourceDlg::OnBankChoice)
  ON_CBN_SELCHANGE(IDC_TXS_BANK_LIST, &CTextureSourceDlg::OnBankChoice)
  ON_BN_CLICKED(IDC_TXS_FILE, &CTextureSourceDlg::OnFileChoice)
  ON_EN_SETFOCUS(IDC_TXS_FILE_NAME, &CTextureSourceDlg::OnFileChoice)
  ON_BN_CLICKED(IDC_TXS_BROWSE, &CTextureSourceDlg::OnBrowse)
  ON_BN_CLICKED(IDC_TXS_APPLY, &CTextureSourceDlg::OnApply)
END_MESSAGE_MAP()

CTextureSourceDlg::CTextureSourceDlg(CGLCustomTextureParams* pSource, int nPreviewMode, BOOL bFileAllowed,
                                     int nSurfaceId, CBankList* pBank, const CKXPalette* pPalette, CGLReserve* pFrame,
                                     CGLRenderContext* pContext, CWnd* pParent)
    : CBaseDialog(IDD_TEXTURE_SOURCE, pParent),
      m_pSource(pSource),
      m_nPreviewMode(nPreviewMode),
      m_bFileAllowed(bFileAllowed),
      m_nSurfaceId(nSurfaceId),
      m_pBank(pBank),
      m_pPalette(pPalette),
      m_pFrame(pFrame),
      m_pContext(pContext) {
  // A null source is accepted here; OnInitDialog then closes the dialog at once with result 3.
  if (m_pSource) m_Work.CopyFrom(*m_pSource);
}

// Defined here and not in the header because the unique_ptr member needs the complete CSurfaceView
// to delete it.
CTextureSourceDlg::~CTextureSourceDlg() = default;

namespace {

CComboBox* Combo(CWnd* pDlg, UINT nID) { return static_cast<CComboBox*>(pDlg->GetDlgItem(static_cast<int>(nID))); }

void Enable(CWnd* pDlg, UINT nID, BOOL bEnable) {
  if (CWnd* w = pDlg->GetDlgItem(static_cast<int>(nID))) w->EnableWindow(bEnable);
}

void SelectById(CComboBox* pList, int nId) {
  // An id that is not in the list falls back to the first entry. With ids 4, 7, 9, the id 7
  // selects index 1 and the id 5 selects index 0; an empty list gets no selection.
  int sel = 0;
  for (int i = 0; i < pList->GetCount(); ++i)
    if (static_cast<int>(pList->GetItemData(i)) == nId) {
      sel = i;
      break;
    }
  if (pList->GetCount() > 0) pList->SetCurSel(sel);
}

}  // namespace

BOOL CTextureSourceDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CBankItem* own = m_pBank ? m_pBank->FindItemById(m_nSurfaceId) : nullptr;
  // The dialog works only on a bank item that holds a CKXMatrix16. Result 3 differs from IDOK and
  // IDCANCEL, so a caller can tell a refused opening from a user's answer.
  if (!own || !dynamic_cast<CKXMatrix16*>(own->m_pStudiable) || !m_pSource) {
    EndDialog(3);
    return TRUE;
  }
  const CString path = own->m_pStudiable->GetFilePath();
  CComboBox* layers = Combo(this, IDC_TXS_LAYER_LIST);
  CComboBox* bank = Combo(this, IDC_TXS_BANK_LIST);
  for (POSITION pos = m_pBank->GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CBankItem*>(m_pBank->GetNext(pos));
    if (!item || !item->m_pStudiable || item->m_pStudiable->GetStudiableType() != STUDIABLE_SURFACE) continue;
    const CString name = item->m_pStudiable->GetName();
    // The item data is set at the index AddString returns, so the id stays with its name even if
    // the list sorts its entries.
    bank->SetItemData(bank->AddString(name), static_cast<DWORD_PTR>(item->m_nId));
    // same file, character for character
    if (item->m_pStudiable->GetFilePath() == path)
      layers->SetItemData(layers->AddString(name), static_cast<DWORD_PTR>(item->m_nId));
  }
  SelectById(bank, m_Work.m_nSelection2);
  SelectById(layers, m_Work.m_nSelection1);
  const BOOL hasLayers = layers->GetCount() > 0;
  Enable(this, IDC_TXS_LAYER, hasLayers);
  Enable(this, IDC_TXS_LAYER_LIST, hasLayers);
  Enable(this, IDC_TXS_FILE, m_bFileAllowed);
  Enable(this, IDC_TXS_FILE_NAME, m_bFileAllowed);
  Enable(this, IDC_TXS_BROWSE, m_bFileAllowed);
  if (m_bFileAllowed) SetDlgItemText(IDC_TXS_FILE_NAME, m_Work.m_strPath);
  Enable(this, IDC_TXS_APPLY, m_pFrame && m_pContext);
  if (m_nPreviewMode == 1) {
    CWnd* frame = GetDlgItem(IDC_TXS_PREVIEW);
    CRect rc;
    frame->GetWindowRect(&rc);
    // GetWindowRect gives screen coordinates, while the child view is placed in the dialog's
    // client coordinates.
    ScreenToClient(&rc);
    frame->ShowWindow(SW_HIDE);
    m_pPreviewView = std::make_unique<CSurfaceView>();
    m_pPreviewView->m_bAllowOpenGL = TRUE;
    m_pPreviewView->m_nDisplayType = 3;
    if (!m_pPreviewView->Create(own->m_pStudiable, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                                IDC_TXS_PREVIEW_VIEW) ||
        !m_pPreviewView->m_pGLWnd->GetSafeHwnd()) {
      m_pPreviewView.reset();
      EndDialog(3);
      return TRUE;
    }
    CGLRenderContext& rc3 = *m_pPreviewView->m_pRenderContext;
    // Mode 12 is the custom texture mode; without it the view would not drape m_Work's picture.
    rc3.m_nRenderingMode = 12;
    rc3.m_TextureParams.CopyFrom(m_Work);
  }
  // Kind 0 is handled as a layer choice and so becomes kind 1. Running the handler also takes a
  // new copy of the selected surface, where the file kind keeps the picture it came with.
  switch (m_Work.m_nKind) {
    case 0:
    case 1: OnLayerChoice(); break;
    case 2: OnBankChoice(); break;
    default:
      UpdateRadios();
      UpdatePreview();
      break;
  }
  return TRUE;
}

void CTextureSourceDlg::UpdateRadios() {
  CheckDlgButton(IDC_TXS_LAYER, m_Work.m_nKind == 1);
  CheckDlgButton(IDC_TXS_BANK, m_Work.m_nKind == 2);
  CheckDlgButton(IDC_TXS_FILE, m_Work.m_nKind == 3);
}

// nSelection refers to a member of m_Work, so the id is stored directly. With no entry selected
// the previous id stays and is looked up again.
void CTextureSourceDlg::ChooseFromList(UINT nListId, int nKind, int& nSelection) {
  m_Work.m_nKind = nKind;
  CComboBox* list = Combo(this, nListId);
  const int sel = list ? list->GetCurSel() : -1;
  if (sel >= 0) nSelection = static_cast<int>(list->GetItemData(sel));
  CBankItem* item = m_pBank ? m_pBank->FindItemById(nSelection) : nullptr;
  if (auto* surface = item ? dynamic_cast<CKXMatrix16*>(item->m_pStudiable) : nullptr) {
    // m_Work owns its surface, so the old copy is deleted before the clone replaces it. If the id
    // names no CKXMatrix16, the old copy is kept.
    delete m_Work.m_pStudiable;
    m_Work.m_pStudiable = static_cast<CKXMatrix16*>(surface->Clone());
  }
  UpdateRadios();
  UpdatePreview();
}

void CTextureSourceDlg::OnLayerChoice() { ChooseFromList(IDC_TXS_LAYER_LIST, 1, m_Work.m_nSelection1); }

void CTextureSourceDlg::OnBankChoice() { ChooseFromList(IDC_TXS_BANK_LIST, 2, m_Work.m_nSelection2); }

void CTextureSourceDlg::OnFileChoice() {
  m_Work.m_nKind = 3;
  UpdateRadios();
  UpdatePreview();
}

BOOL CTextureSourceDlg::UpdatePreview() {
  CBitmap made;
  const BOOL ok = m_Work.MakeBitmap(&made, m_pPalette);
  // OK follows whether a bitmap could be made. On failure the last preview stays on screen.
  Enable(this, IDOK, ok);
  if (!ok) return FALSE;
  if (m_nPreviewMode == 1) {
    if (m_pPreviewView) {
      CGLRenderContext& rc = *m_pPreviewView->m_pRenderContext;
      // The parameters and the flag are set before the windows are invalidated, so the next paint
      // finds the new source.
      rc.m_TextureParams.CopyFrom(m_Work);
      rc.m_bNeedsConfigure = TRUE;
      if (m_pPreviewView->m_pGLWnd->GetSafeHwnd()) m_pPreviewView->m_pGLWnd->Invalidate(FALSE);
      m_pPreviewView->Invalidate(FALSE);
    }
    return TRUE;
  }
  CWnd* frame = GetDlgItem(IDC_TXS_PREVIEW);
  if (!frame) return TRUE;
  CRect client;
  frame->GetClientRect(&client);
  BITMAP bm{};
  made.GetBitmap(&bm);
  if (bm.bmWidth == client.Width() && bm.bmHeight == client.Height()) {
    m_Preview.DeleteObject();
    // Detach passes the handle on to m_Preview; otherwise the destructor of made would delete the
    // bitmap being shown.
    m_Preview.Attach(made.Detach());
  } else if (client.Width() > 0 && client.Height() > 0) {
    std::unique_ptr<CDIB> scaled(NewDIB(client.Width(), client.Height(), 32));
    CDC src, dst;
    if (scaled && src.CreateCompatibleDC(nullptr) && dst.CreateCompatibleDC(nullptr)) {
      CBitmap* oldSrc = src.SelectObject(&made);
      CBitmap* oldDst = dst.SelectObject(scaled.get());
      dst.SetStretchBltMode(HALFTONE);
      dst.StretchBlt(0, 0, client.Width(), client.Height(), &src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
      // Both bitmaps are taken out of their contexts before the handle is handed over, since GDI
      // does not delete a bitmap that is still selected.
      src.SelectObject(oldSrc);
      dst.SelectObject(oldDst);
      m_Preview.DeleteObject();
      m_Preview.Attach(scaled->Detach());
    }
  }
  static_cast<CStatic*>(frame)->SetBitmap(m_Preview);
  frame->Invalidate(FALSE);
  return TRUE;
}

void CTextureSourceDlg::OnBrowse() {
  CString filter;
  filter.LoadString(IDS_TEXTURE_FILTERS);
  CCustomFileDialog dlg(filter, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING, TRUE,
                        nullptr, nullptr, this, FALSE, FALSE, CUSTOM_FILE_PLAIN);
  const CString previous = ShellGetProfileString(kBrowseSection, u"PreviousBitmapPath", u"");
  CString folder = previous;
  // Either kind of slash may come last. For C:\pics\a.bmp the index is 7 and the folder C:\pics;
  // without a slash the index is -1 and no initial folder is given.
  const int slash = std::max(folder.ReverseFind(u'/'), folder.ReverseFind(u'\\'));
  folder = slash >= 0 ? folder.Left(slash) : CString();
  // The structure keeps a bare pointer into folder, so folder must live unchanged until DoModal
  // returns.
  if (!folder.IsEmpty()) dlg.m_ofn.lpstrInitialDir = folder.GetString();
  dlg.m_ofn.nFilterIndex = static_cast<DWORD>(ShellGetProfileInt(kBrowseSection, u"nFilterIndex", 0));
  if (dlg.DoModal() != IDOK) return;
  const CString chosen = dlg.GetPathName();
  CFileStatus status;
  // Only a file that exists is remembered for the next browse.
  if (CFile::GetStatus(chosen, status)) {
    ShellWriteProfileString(kBrowseSection, u"PreviousBitmapPath", chosen);
    ShellWriteProfileInt(kBrowseSection, u"nFilterIndex", static_cast<int>(dlg.m_ofn.nFilterIndex));
  }
  m_Work.m_Picture = CIPicture();
  if (!m_Work.m_Picture.LoadFromFile(chosen)) MessageBoxText(CString(u"erreur de lecture du fichier"), MB_OK, 0);
  m_Work.m_strPath = dlg.GetFileName();
  SetDlgItemText(IDC_TXS_FILE_NAME, m_Work.m_strPath);
  m_Work.m_nKind = 3;
  UpdateRadios();
  UpdatePreview();
}

void CTextureSourceDlg::OnApply() {
  if (!m_pFrame || !m_pContext || !m_pSource) return;
  // The source is written before the context is marked and the frame redrawn, so the redraw uses
  // the new texture. Nothing restores it if the dialog is cancelled afterwards.
  m_pSource->CopyFrom(m_Work);
  m_pContext->m_bNeedsConfigure = TRUE;
  m_pFrame->m_nRedrawState = 3;
  m_pFrame->PlaceGLWindow(TRUE);
  m_pFrame->InvalidateGraph();
}

void CTextureSourceDlg::OnOK() {
  if (m_pSource) {
    // The comparison must come before the copy; after it the two would be equal.
    m_bChanged = m_Work.IsDifferent(*m_pSource);
    m_pSource->CopyFrom(m_Work);
  }
  EndDialog(IDOK);
}
