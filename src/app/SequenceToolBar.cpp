/*
 * Opens documents through two linked lists. SetSequence fills the recipes and calls
 * OnRecipeChange, which fills the sites and m_scans and calls OnSiteChange, which saves the open
 * document and opens the chosen one. Setting a sequence can therefore itself replace the open
 * document, while a user's pick enters the chain at the list that changed.
 */
#include "SequenceToolBar.h"

#include "Application.h"
#include "Dialog.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"

namespace Z42 {

namespace {

CString FolderOf(const CString& path) {
  const int cut = path.ReverseFind(u'/');
  return cut < 0 ? CString() : path.Left(cut);
}

// Without a slash ReverseFind gives -1, so Mid(0) returns the whole path.
CString LastName(const CString& path) { return path.Mid(path.ReverseFind(u'/') + 1); }

}  // namespace

CString FormatSiteEntry(const ScanData& scan) {
  // Named after the document that opens: a freshly imported scan's file path is the profiler's.
  const CString& path = scan.m_strDocumentPath.IsEmpty() ? scan.m_strFilePath : scan.m_strDocumentPath;
  const CString folder = LastName(FolderOf(path));
  const CString file = LastName(path);
  CString lowerFolder = folder.Left(4), lowerFile = file;
  lowerFolder.MakeLower();
  lowerFile.MakeLower();
  // "a/Lot/LotStat.qrl" counts as the summary, but the same file in a folder starting with "slot",
  // in any case, is listed as a site.
  if (lowerFolder != u"slot" && lowerFile.GetLength() >= 8 && lowerFile.Right(8) == u"stat.qrl") {
    CString text;
    text.LoadString(IDS_Z42_STATISTICAL_SUMMARY);
    return text;
  }
  const int dot = file.ReverseFind(u'.');
  // "a/Slot1/Site3.qrl" gives "Slot1 - Site3".
  return folder + u" - " + (dot < 0 ? file : file.Left(dot));
}

BEGIN_MESSAGE_MAP(CSequenceToolBar, CDialogBar)
ON_CBN_SELCHANGE(IDC_SEQUENCE_RECIPE, &CSequenceToolBar::OnRecipeChange)
ON_CBN_SELCHANGE(IDC_SEQUENCE_SITE, &CSequenceToolBar::OnSiteChange)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CSequenceToolBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  if (!CDialogBar::Create(pParentWnd, nIDTemplate, nStyle, nID)) return FALSE;
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    CRect rc;
    child->GetWindowRect(&rc);
    ScreenToClient(&rc);
    child->MoveWindow(rc.left + kSequenceGripperRoom, rc.top, rc.Width(), rc.Height(), FALSE);
  }
  // The bar widens by as much as its items moved, so the rightmost one is not cut off.
  m_sizeDefault.cx += kSequenceGripperRoom;
  SetWindowPos(nullptr, 0, 0, m_sizeDefault.cx, m_sizeDefault.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CSequenceToolBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating()) DrawGripper(CRect(0, 0, kSequenceGripperRoom, client.Height()), &dc);
}

void CSequenceToolBar::OnMouseMove(UINT nFlags, CPoint point) {
  if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating() && point.x < kSequenceGripperRoom)
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
  CDialogBar::OnMouseMove(nFlags, point);
}

void CSequenceToolBar::DoDataExchange(CDataExchange* pDX) {
  CDialogBar::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SEQUENCE_RECIPE, m_recipes);
  DDX_Control(pDX, IDC_SEQUENCE_SITE, m_sites);
}

void CSequenceToolBar::SetSequence(const Sequence& sequence) {
  m_sequence = sequence;
  // Before the list has a window only the copy is kept, and no document is opened.
  if (!m_recipes.m_hWnd) return;
  m_recipes.ResetContent();
  std::vector<CString> ids;
  m_sequence.GetRecipeIds(ids);
  for (const CString& id : ids) m_recipes.AddString(id);
  // In Win32 a selection set from code sends no CBN_SELCHANGE, so the handler is called directly.
  m_recipes.SetCurSel(0);
  OnRecipeChange();
}

void CSequenceToolBar::OnRecipeChange() {
  if (!m_sites.m_hWnd || !m_recipes.m_hWnd) return;
  m_sites.ResetContent();
  m_scans.clear();
  const int sel = m_recipes.GetCurSel();
  if (sel < 0) return;
  CString recipe;
  m_recipes.GetLBText(sel, recipe);
  m_sequence.GetScansOfRecipe(recipe, m_scans, TRUE);
  for (size_t i = 0; i < m_scans.size(); ++i) {
    const int item = m_sites.AddString(FormatSiteEntry(m_scans[i]));
    // Stores the scan's index in m_scans, so the lookup does not depend on where the list placed
    // the entry.
    m_sites.SetItemData(item, static_cast<DWORD_PTR>(i));
  }
  m_sites.SetCurSel(0);
  OnSiteChange();
}

void CSequenceToolBar::OnSiteChange() {
  const int sel = m_sites.m_hWnd ? m_sites.GetCurSel() : -1;
  if (sel < 0) return;
  const size_t index = static_cast<size_t>(m_sites.GetItemData(sel));
  // Also catches an error value of -1, which becomes a huge index when cast.
  if (index >= m_scans.size()) return;
  const CString target = m_scans[index].m_strDocumentPath;
  CApplication* app = GetApplication();
  if (!app || target.IsEmpty()) return;
  CKXDocument* open = app->GetActiveDocument();
  if (open && !open->GetPathName().IsEmpty()) {
    const CString current = open->GetPathName();
    // The site already open is neither saved nor reloaded, so its unsaved changes stay in memory.
    // Paths differing only in case count as the same document.
    if (QPathToNative(current) == QPathToNative(target) || current.CompareNoCase(target) == 0) return;
    if (!open->OnSaveDocument(current)) {
      CString format, text;
      format.LoadString(IDS_Z42_SAVE_SITE_FAILED);
      text.Format(format, current.GetString());
      ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
    }
  }
  // Setting the normal attribute clears a read-only flag, which would otherwise hinder saving to
  // this path when the user moves to another site.
  SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL);
  app->OpenDocumentFile(target);
}

}  // namespace Z42
