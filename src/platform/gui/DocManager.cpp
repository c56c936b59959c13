// The application's document commands: templates, new and open, the recent-file list, the shell
// command of the command line.
#include "DocManager.h"

#include <algorithm>

#include "CmdUI.h"
#include "CommandLineInfo.h"
#include "DocView.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "Menu.h"
#include "WinApp.h"

namespace {

CDocument* OpenThroughManager(CWinApp* app, LPCTSTR lpszFileName) {
  return app && app->m_pDocManager ? app->m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

// Deletes the manager, and with it the templates it owns. Both pointers are nulled, so a second
// call only deletes null pointers.
void Cleanup(CWinApp* app) {
  delete app->m_pDocManager;
  app->m_pDocManager = nullptr;
  delete app->m_pRecentFileList;
  app->m_pRecentFileList = nullptr;
}

// AddDocTemplate and LoadStdProfileSettings both call this, in either order and repeatedly, which
// is harmless because each call stores the same two pointers.
void InstallHooks() {
  g_pfnQOpenDocumentFile = &OpenThroughManager;
  g_pfnQWinAppCleanup = &Cleanup;
}

// The extension part of a template's filter (".qrl"), lower case; empty when it has none.
CString FilterExt(CDocTemplate* t) {
  CString ext;
  t->GetDocString(ext, CDocTemplate::filterExt);
  // Of several extensions only the first counts: ".abc;.abd" gives ".abc".
  const int semi = ext.Find(u';');
  if (semi >= 0) ext = ext.Left(semi);
  return ext;
}

CString ExtOf(const CString& path) {
  const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
  const int dot = path.ReverseFind(u'.');
  // A dot before the last slash belongs to a folder: "dir.v2/readme" has its dot at 3 and its
  // slash at 6, so the result is empty. With neither character both positions are -1, which gives
  // empty as well.
  return dot > slash ? path.Mid(dot) : CString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths

BOOL AfxFullPath(CString& strFull, LPCTSTR lpszFileIn) {
  if (!lpszFileIn || !*lpszFileIn) return FALSE;
  strFull = QGetFullPathName(lpszFileIn);
  return !strFull.IsEmpty();
}

// Compares text only, ignoring case and treating both slashes as equal; a null path counts as
// empty. Relative parts are not resolved, so callers that need to match files make the paths full
// first.
BOOL AfxComparePath(LPCTSTR lpszPath1, LPCTSTR lpszPath2) {
  CString a = lpszPath1 ? lpszPath1 : u"", b = lpszPath2 ? lpszPath2 : u"";
  a.Replace(u'\\', u'/');
  b.Replace(u'\\', u'/');
  return a.CompareNoCase(b) == 0;
}

// Shortens a path to nMaxLength characters by replacing middle folders with "...". Slashes are
// unified in a copy that serves only for searching; the result is cut from strPath at the same
// positions and keeps its own slashes. With a limit of 20, "C:/work/maps/old/a.txt" (22) keeps the
// head "C:/"; the tail grows to "/old/a.txt" (16 in all), while adding "/maps" would make 21, so
// the result is "C:/.../old/a.txt".
CString QAbbreviateName(const CString& strPath, int nMaxLength, BOOL bAtLeastName) {
  if (strPath.GetLength() <= nMaxLength) return strPath;
  CString path = strPath;
  path.Replace(u'\\', u'/');
  const int lastSlash = path.ReverseFind(u'/');
  const CString name = lastSlash >= 0 ? strPath.Mid(lastSlash + 1) : strPath;
  // A path without a slash ends here, since its name is the whole text and already too long; below
  // this line lastSlash is therefore a valid position.
  if (name.GetLength() + 4 > nMaxLength) return bAtLeastName ? name : CString();
  // The root and first folder, "...", then the last parts that fit.
  const int firstEnd = path.Find(u'/', path.GetLength() > 0 && path[0] == u'/' ? 1 : 0);
  const CString head = firstEnd >= 0 ? strPath.Left(firstEnd + 1) : CString();
  CString tail = strPath.Mid(lastSlash);
  for (int cut = lastSlash; cut > firstEnd;) {
    const int prev = path.Left(cut).ReverseFind(u'/');
    if (prev <= firstEnd) break;
    const CString longer = strPath.Mid(prev);
    if (head.GetLength() + 3 + longer.GetLength() > nMaxLength) break;
    tail = longer;
    cut = prev;
  }
  if (head.GetLength() + 3 + tail.GetLength() > nMaxLength) return bAtLeastName ? name : CString();
  return head + u"..." + tail;
}

// ---------------------------------------------------------------------------------------------
// CDocManager

CDocManager::~CDocManager() {
  // The manager owns its templates, so they must have been allocated with new and must not be
  // deleted elsewhere.
  for (CDocTemplate* t : m_templates) delete t;
}

// Null and repeated templates are ignored; a pointer stored twice would be deleted twice by the
// destructor. The order of the calls matters, because the first template serves OnFileNew and
// files whose extension no template claims.
void CDocManager::AddDocTemplate(CDocTemplate* pTemplate) {
  if (pTemplate && std::find(m_templates.begin(), m_templates.end(), pTemplate) == m_templates.end())
    m_templates.push_back(pTemplate);
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (m_templates.empty() || !lpszFileName || !*lpszFileName) return nullptr;
  CString full;
  // The full path is needed before the search below, as AfxComparePath would not match a relative
  // name with the stored path of the same file.
  if (!AfxFullPath(full, lpszFileName)) return nullptr;
  // A document open under this path already is the answer.
  for (CDocTemplate* t : m_templates)
    for (CDocument* d : t->GetDocuments())
      if (d && !d->GetPathName().IsEmpty() && AfxComparePath(d->GetPathName(), full)) return d;
  // The template whose extension the file has, else the first.
  CDocTemplate* best = m_templates.front();
  const CString ext = ExtOf(full);
  for (CDocTemplate* t : m_templates) {
    const CString te = FilterExt(t);
    if (!te.IsEmpty() && te.CompareNoCase(ext) == 0) {
      best = t;
      break;
    }
  }
  return best->OpenDocumentFile(full);
}

void CDocManager::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

// Joins one "name|*ext|" pair for each template that has both an extension and a filter name, then
// the tail. A template named "Maps (*.map)" with ".map" gives "Maps (*.map)|*.map|"; the tail has
// to bring the closing "||".
CString CDocManager::BuildFilter(LPCTSTR lpszTail) const {
  CString filter;
  for (CDocTemplate* t : m_templates) {
    CString name;
    const CString ext = FilterExt(t);
    if (ext.IsEmpty() || !t->GetDocString(name, CDocTemplate::filterName)) continue;
    filter += name + u"|*" + ext + u"|";
  }
  if (lpszTail) filter += lpszTail;
  return filter;
}

// ---------------------------------------------------------------------------------------------
// CWinApp's document members

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  InstallHooks();
  if (!m_pDocManager) m_pDocManager = new CDocManager;
  m_pDocManager->AddDocTemplate(pTemplate);
}

void CWinApp::OnFileNew() {
  if (m_pDocManager) m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
  if (!m_pDocManager) return;
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                  m_pDocManager->BuildFilter(u"All Files (*.*)|*.*||"), m_pMainWnd);
  if (dlg.DoModal() != IDOK) return;
  OpenDocumentFile(dlg.GetPathName());
}

// May be called again: the old list is deleted and a new one is read from the profile. A size of 0
// leaves no list, which the other recent-file members check for, and larger sizes are capped, so
// 20 becomes 16.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  InstallHooks();
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (nMaxMRU == 0) return;
  m_pRecentFileList = new CRecentFileList(0, u"Recent File List", u"File%d", static_cast<int>(std::min(nMaxMRU, 16u)));
  m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
  if (!m_pRecentFileList) return;
  m_pRecentFileList->Add(lpszPathName);
  m_pRecentFileList->WriteList();
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  const int n = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
  if (n < 0 || n >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[n].IsEmpty()) return FALSE;
  // A copy, because operator[] returns a reference into the list, whose entries move when a file
  // is added or removed.
  const CString path = (*m_pRecentFileList)[n];
  if (!OpenDocumentFile(path)) {
    m_pRecentFileList->Remove(n);
    m_pRecentFileList->WriteList();
  }
  // TRUE even when the file could not be opened: the command was handled, and the failed entry has
  // been taken off the list.
  return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (!m_pRecentFileList) {
    pCmdUI->Enable(FALSE);
    return;
  }
  m_pRecentFileList->UpdateMenu(pCmdUI);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // OnFileNew returns nothing, so the presence of a main window stands for success.
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
      if (!OpenDocumentFile(rCmdInfo.m_strFileName)) return FALSE;
      if (rCmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen && m_pMainWnd) {
        // Print, then end: the frame prints at once and the loop quits after it.
        m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
        m_pMainWnd->PostMessage(WM_CLOSE);
      }
      return TRUE;
    case CCommandLineInfo::FileNothing:
    case CCommandLineInfo::FileDDE:
      return TRUE;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
      return FALSE;  // nothing to register here; the program ends
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// CRecentFileList

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_strSectionName(lpszSection),
      m_strEntryFormat(lpszEntryFormat),
      m_nStart(nStart),
      m_nSize(std::max(0, nSize)),
      m_nMaxDisplayLength(nMaxDispLen),
      m_arrNames(static_cast<size_t>(std::max(0, nSize))) {}

// An index outside the list gets a shared static string instead of an error. It is emptied each
// time because the caller receives a writable reference and may have changed it earlier.
CString& CRecentFileList::operator[](int nIndex) {
  static CString s_empty;
  if (nIndex < 0 || nIndex >= m_nSize) {
    s_empty.Empty();
    return s_empty;
  }
  return m_arrNames[static_cast<size_t>(nIndex)];
}

// Puts the path at the front. A path already listed moves up from its place, otherwise the last
// entry is pushed out: with A, B, C, adding C gives C, A, B, and adding D gives D, A, B. The path
// is copied into full before anything shifts, so it may point into the list itself.
void CRecentFileList::Add(LPCTSTR lpszPathName) {
  CString full;
  if (m_nSize == 0 || !AfxFullPath(full, lpszPathName)) return;
  int at = m_nSize - 1;
  for (int i = 0; i < m_nSize; ++i)
    if (AfxComparePath(m_arrNames[static_cast<size_t>(i)], full)) {
      at = i;
      break;
    }
  for (int i = at; i > 0; --i) m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
  m_arrNames[0] = full;
}

// Closes the gap by moving later entries up, since UpdateMenu stops at the first empty entry and
// would hide those behind a hole.
void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nSize) return;
  for (int i = nIndex; i + 1 < m_nSize; ++i) m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i + 1)];
  m_arrNames[static_cast<size_t>(m_nSize - 1)].Empty();
}

// A file directly in the current directory is shown by its bare name: in "C:/work",
// "C:/work/a.txt" becomes "a.txt". For "C:/work/sub/a.txt" the rest still holds a slash, so the
// whole path is abbreviated instead. FALSE means an empty entry or a bad index.
BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const {
  if (nIndex < 0 || nIndex >= m_nSize || m_arrNames[static_cast<size_t>(nIndex)].IsEmpty()) return FALSE;
  const CString& path = m_arrNames[static_cast<size_t>(nIndex)];
  CString dir = lpszCurDir ? CString(lpszCurDir).Left(nCurDir) : CString();
  // The closing slash keeps "C:/work" from matching the start of "C:/workshop/a.txt".
  if (!dir.IsEmpty() && dir[dir.GetLength() - 1] != u'/' && dir[dir.GetLength() - 1] != u'\\') dir += u"/";
  if (!dir.IsEmpty() && path.GetLength() > dir.GetLength() && AfxComparePath(path.Left(dir.GetLength()), dir) &&
      path.Mid(dir.GetLength()).FindOneOf(u"/\\") < 0) {
    strName = path.Mid(dir.GetLength());
    return TRUE;
  }
  strName = QAbbreviateName(path, m_nMaxDisplayLength, bAtLeastName);
  return TRUE;
}

// Replaces the placeholder item with one item per recent file. The ids from the placeholder's up
// to m_nSize - 1 above it must be reserved for the list, because items with those ids are deleted
// on each rebuild. If three files go in at index 5, they take 5 to 7 and m_nIndex ends at 7. The
// first entry is known to be filled by then, so at least one item is added and the subtraction
// cannot wrap below the starting index.
void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  CMenu* pMenu = pCmdUI->m_pMenu;
  // The placeholder's text is saved before the first rebuild deletes it, so that an empty list can
  // show it again.
  if (m_strOriginal.IsEmpty() && pMenu) pMenu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
  if (m_nSize == 0 || m_arrNames[0].IsEmpty()) {
    if (!m_strOriginal.IsEmpty()) pCmdUI->SetText(m_strOriginal);
    pCmdUI->Enable(FALSE);
    return;
  }
  if (!pMenu) return;
  // The items of earlier updates go; the list's items take the placeholder's place.
  for (int i = 0; i < m_nSize; ++i) pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
  WCHAR cur[1024] = {};
  const int nCur = static_cast<int>(GetCurrentDirectory(1024, cur));
  int added = 0;
  for (int i = 0; i < m_nSize; ++i) {
    CString name;
    if (!GetDisplayName(name, i, cur, nCur)) break;
    name.Replace(u"&", u"&&");  // an ampersand of a file name is no mnemonic
    pMenu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(added), MF_STRING | MF_BYPOSITION,
                      pCmdUI->m_nID + static_cast<UINT>(i), GetMenuItemText(i, name));
    ++added;
  }
  // The update loop goes on after the items just inserted.
  pCmdUI->m_nIndex += static_cast<UINT>(added) - 1;
  // Deleting and inserting changed the number of items, so the loop's limit is read again.
  pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
  pCmdUI->m_bEnableChanged = TRUE;
}

CString CRecentFileList::GetMenuItemText(int nIndex, const CString& strName) const {
  CString text;
  // Only the first nine get a mnemonic, as it is a single character: index 8 gives "&9 name",
  // index 9 gives "10 name".
  if (nIndex < 9) text.Format(u"&%d %s", nIndex + 1, strName.GetString());
  else text.Format(u"%d %s", nIndex + 1, strName.GetString());
  return text;
}

// Entry names count from 1, so index 0 is read from "File1" with the format "File%d". A missing
// entry takes the default and becomes an empty slot.
void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    m_arrNames[static_cast<size_t>(i)] = app->GetProfileString(m_strSectionName, entry, u"");
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // Emptied entries are removed, so a shorter list does not keep the old tail.
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    const CString& name = m_arrNames[static_cast<size_t>(i)];
    // A null value deletes the entry from the profile, whereas an empty string would be stored as
    // a value.
    app->WriteProfileString(m_strSectionName, entry, name.IsEmpty() ? nullptr : name.GetString());
  }
}
