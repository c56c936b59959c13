/*
 * Implements a dockable bar with a format filter, a folder tree and a list of the selected
 * folder's files. Selecting a tree item sends a notification up through pane, splitter and
 * splitter frame to the bar, which empties the list and fills it anew; a filter change takes the
 * same route. The list shows shell icons first and then loads thumbnails in the background one
 * after the other, the end of one load starting the next. Item, image and queue indexes have to
 * stay in step, because a finished load finds its item by index. Tree and list items own heap
 * records with their paths, freed by the delete notifications.
 */
#include "KXExplorer2.h"
#include "KXExplorer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Application.h"
#include "DialogServices.h"
#include "DIB.h"
#include "ExplorerFiles.h"
#include "FormatTable.h"
#include "KXBaseMatrix.h"
#include "KXDocument.h"
#include "KXListCtrl.h"
#include "LoadDispatcher.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "OleData.h"
#include "ShellIcons.h"
#include "StudiableImages.h"
#include "StudiableLoader.h"
#include "WinApp.h"
#include "Win32Errors.h"
#include "resource.h"

namespace {

// Profile section of the filter and the folder, and also the base from which the bar's own
// visibility section is derived.
constexpr char16_t kSection[] = u"Settings\\ControlBars\\Explorer";
constexpr UINT kHelpTopic = 100505;
// Posted by the list to itself, so that the next load starts after the running item deletion has
// ended.
constexpr UINT kMsgNextThumbnail = WM_APP + 0x41;

// What a tree item keeps: its folder.
struct TFolderItem {
  CString strPath;
  BOOL bFilled = FALSE;  // its subfolders were inserted
};

// What a list item keeps: its file.
struct TFileItem {
  CString strPath;
};

// An empty path is no folder. stat follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const CString& strPath) {
  struct stat st {};
  return !strPath.IsEmpty() && ::stat(strPath.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Last component of a path: "/home/a/" gives "a". The root has no component and stays "/".
CString NameOf(const CString& strPath) {
  CString s = strPath;
  while (s.GetLength() > 1 && s.Right(1) == u"/") s.Truncate(s.GetLength() - 1);
  const int slash = s.ReverseFind(u'/');
  return slash >= 0 && s.GetLength() > 1 ? s.Mid(slash + 1) : s;
}

// Brings paths into one form so that they can be compared as text: "/home/a//" becomes "/home/a",
// while a lone "/" keeps its slash.
CString Normalised(const CString& strPath) {
  CString s = strPath;
  s.Replace(u'\\', u'/');
  while (s.GetLength() > 1 && s.Right(1) == u"/") s.Truncate(s.GetLength() - 1);
  return s;
}

// Whether strPath is strFolder or lies inside it.
bool IsUnder(const CString& strPath, const CString& strFolder) {
  // The root already ends with the separator, so the test below, which appends one, would look for
  // "//".
  if (strFolder == u"/") return strPath.Left(1) == u"/";
  // The appended slash keeps a sibling with the same beginning out: "/home/ab" is not under
  // "/home/a".
  return strPath == strFolder || strPath.Left(strFolder.GetLength() + 1) == strFolder + u"/";
}

// Null without an application or an open document; callers have to expect that.
CKXDocument* ActiveDocument() {
  CApplication* app = GetApplication();
  return app ? app->GetActiveDocument() : nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CKXExplorer2Tree, CTreeCtrl)
IMPLEMENT_DYNAMIC(CKXExplorer2List, CListCtrl)
IMPLEMENT_DYNCREATE(CAutoChildSizeView, CView)
IMPLEMENT_DYNCREATE(CSplitterFrame, CFrameWnd)
IMPLEMENT_DYNAMIC(CKXExplorer2, CDockingWindow)

// ---- the folder tree

BEGIN_MESSAGE_MAP(CKXExplorer2Tree, CTreeCtrl)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_RBUTTONDOWN()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, &CKXExplorer2Tree::OnItemExpanding)
ON_NOTIFY_REFLECT(TVN_DELETEITEM, &CKXExplorer2Tree::OnDeleteItem)
END_MESSAGE_MAP()

CKXExplorer2Tree::~CKXExplorer2Tree() {
  // Destroyed here, while the object is still of this class, so that its own message map handles
  // the item deletions and the records are freed.
  if (m_hWnd) DestroyWindow();
}

// The tree's top items in display order: desktop, home, "/", then mounted volumes. Paths are
// normalised before the comparison, so a folder named twice appears once, and a path that is no
// folder is left out.
std::vector<CString> CKXExplorer2Tree::RootFolders() {
  std::vector<CString> roots;
  auto add = [&](const CString& strPath) {
    const CString p = Normalised(strPath);
    if (IsFolder(p) && std::find(roots.begin(), roots.end(), p) == roots.end()) roots.push_back(p);
  };
  CString desktop;
  if (GetDesktopFolder(desktop, 0)) add(desktop);
  if (const char* home = getenv("HOME")) add(CString::FromUtf8(home));
  add(u"/");
  // Mounted volumes: what is mounted where removable media and extra disks go.
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  // The first two fields of a line are device and mount point; getline takes the remainder, so
  // that the next round begins on a new line.
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    if (point.rfind("/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0 || point.rfind("/run/media/", 0) == 0) {
      // The table writes blanks and tabs as octal escapes.
      std::string unescaped;
      for (size_t i = 0; i < point.size(); ++i) {
        if (point[i] == '\\' && i + 3 < point.size() + 1 && std::isdigit(static_cast<unsigned char>(point[i + 1]))) {
          // Three octal digits make one byte: "My\040Disk" gives 32, a blank, and becomes "My
          // Disk".
          unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
          // Passes the three digits; the loop's own step passes the backslash.
          i += 3;
        } else {
          unescaped += point[i];
        }
      }
      add(CString::FromUtf8(unescaped));
    }
  }
  return roots;
}

// Returns an index into m_Icons, or -1 without an icon. With bShared the first icon found serves
// the other subfolders too, which saves a shell query per folder; roots pass FALSE and get their
// own.
int CKXExplorer2Tree::FolderImage(const CString& strPath, BOOL bShared) {
  // The image list is made on first use and attached to the tree before an index into it is handed
  // out.
  if (!m_Icons.GetSafeHandle()) {
    m_Icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    SetImageList(&m_Icons, TVSIL_NORMAL);
  }
  if (bShared && m_nFolderImage >= 0) return m_nFolderImage;
  SHFILEINFO sfi{};
  int image = -1;
  if (SHGetFileInfo(strPath, 0, &sfi, sizeof(sfi), SHGFI_ICON | SHGFI_SMALLICON) && sfi.hIcon) {
    image = m_Icons.Add(sfi.hIcon);
    ::DestroyIcon(sfi.hIcon);
  }
  // A failure stores -1, which the test above does not accept, so the next shared call asks the
  // shell again.
  if (bShared) m_nFolderImage = image;
  return image;
}

// Adds one folder as the last child of hParent, without its subfolders; those follow when it is
// expanded or lies on an opened path. Returns null when the insertion fails.
HTREEITEM CKXExplorer2Tree::InsertFolder(const CString& strPath, const CString& strLabel, HTREEITEM hParent, int nImage) {
  SHFILEINFO sfi{};
  SHGetFileInfo(strPath, 0, &sfi, sizeof(sfi), SHGFI_ATTRIBUTES);
  TVINSERTSTRUCT ins{};
  ins.hParent = hParent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  ins.item.pszText = const_cast<LPWSTR>(strLabel.GetString());
  ins.item.iImage = ins.item.iSelectedImage = nImage;
  // A button only where there is something to open.
  ins.item.cChildren = (sfi.dwAttributes & SFGAO_HASSUBFOLDER) ? 1 : 0;
  // The item owns this record from a successful insertion until OnDeleteItem; after a failed one
  // no notification would free it, hence the delete below.
  auto* rec = new TFolderItem{strPath};
  ins.item.lParam = reinterpret_cast<LPARAM>(rec);
  HTREEITEM h = InsertItem(&ins);
  if (!h) delete rec;
  return h;
}

// Fills a folder on its first expansion. Later calls return at once, so callers may call it freely
// without doubling the children.
void CKXExplorer2Tree::InsertSubfolders(HTREEITEM hItem) {
  auto* rec = reinterpret_cast<TFolderItem*>(GetItemData(hItem));
  if (!rec || rec->bFilled) return;
  // Set before reading, so that an empty or unreadable folder also counts as filled and is not
  // read again.
  rec->bFilled = TRUE;
  CWaitCursor wait;
  std::vector<std::pair<CString, CString>> folders;  // label, path
  std::error_code ec;
  // The error_code forms do not throw for a file system error: a folder that cannot be opened, or
  // a failing step, ends the loop and what was found so far is inserted.
  for (std::filesystem::directory_iterator it(std::filesystem::path(rec->strPath.ToUtf8()), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden, as a file manager hides them
    // An error code of its own, so that one unreadable entry is skipped instead of ending the loop
    // through ec.
    std::error_code ec2;
    // Follows symbolic links, so links to folders are listed as well.
    if (!std::filesystem::is_directory(it->path(), ec2)) continue;
    folders.emplace_back(CString::FromUtf8(name), CString::FromUtf8(it->path().string()));
  }
  for (const auto& [label, path] : folders) InsertFolder(path, label, hItem, FolderImage(path, TRUE));
  // Directory order is arbitrary; the children are sorted by label once they are all in.
  SortChildren(hItem);
}

CString CKXExplorer2Tree::GetItemPath(HTREEITEM hItem) const {
  auto* rec = hItem ? reinterpret_cast<TFolderItem*>(GetItemData(hItem)) : nullptr;
  return rec ? rec->strPath : CString();
}

// Rebuilds the tree and opens it down to strPath. With the roots "/home/a" and "/", the target
// "/home/a/b/c" starts at "/home/a" and walks "b", then "c". Where a component is missing, the
// deepest folder reached is selected. FALSE when no root holds the target.
BOOL CKXExplorer2Tree::InsertFoldersAlongPath(const CString& strPath) {
  CWaitCursor wait;
  DeleteAllItems();
  const CString target = Normalised(strPath);
  // The roots in their order; the path opens under the root that holds the most of it.
  HTREEITEM hBest = nullptr;
  int nBest = -1;
  for (const CString& root : RootFolders()) {
    CString label = NameOf(root);
    if (root == u"/") label = u"/";
    HTREEITEM h = InsertFolder(root, label, TVI_ROOT, FolderImage(root, FALSE));
    // The longest matching root wins, so that the walk is the shortest: "/home/a" (7 characters)
    // beats "/" (1).
    if (h && IsUnder(target, root) && root.GetLength() > nBest) {
      hBest = h;
      nBest = root.GetLength();
    }
  }
  if (!hBest) return FALSE;
  HTREEITEM h = hBest;
  // Cuts off the root and the separator after it. "/" is its own separator, so 1 character goes;
  // "/home/a" takes 7 + 1, leaving "b/c".
  CString rest = target.Mid(GetItemPath(h) == u"/" ? 1 : GetItemPath(h).GetLength() + 1);
  if (target == GetItemPath(h)) rest.Empty();
  while (!rest.IsEmpty()) {
    const int slash = rest.Find(u'/');
    const CString component = slash < 0 ? rest : rest.Left(slash);
    rest = slash < 0 ? CString() : rest.Mid(slash + 1);
    // The children have to exist before the search below, so they are inserted here rather than
    // left to the expansion.
    InsertSubfolders(h);
    HTREEITEM child = GetChildItem(h);
    while (child && GetItemText(child) != component) child = GetNextSiblingItem(child);
    if (!child) {
      // A hidden folder on the way: shown all the same, so that the saved folder opens.
      const CString path = GetItemPath(h) == u"/" ? u"/" + component : GetItemPath(h) + u"/" + component;
      // The component does not exist as a folder; h remains the last one found and is selected
      // after the loop.
      if (!IsFolder(path)) break;
      child = InsertFolder(path, component, h, FolderImage(path, TRUE));
      if (!child) break;
    }
    // Expanded after the child is there. The expanding notification calls InsertSubfolders again,
    // which returns because the folder is marked as filled.
    Expand(h, TVE_EXPAND);
    h = child;
  }
  // The selection change travels to the bar, which then lists this folder; no separate call is
  // needed.
  SelectItem(h);
  EnsureVisible(h);
  SetFocus();
  return TRUE;
}

void CKXExplorer2Tree::OnSize(UINT nType, int cx, int cy) {
  // The control handles the new size first, then the client rectangle is stored.
  CTreeCtrl::Default();
  (void)nType;
  (void)cx;
  (void)cy;
  GetClientRect(&m_rcClient);
}

void CKXExplorer2Tree::OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  // Also reached on collapsing, where the filled mark makes the call do nothing. The result 0 lets
  // the change go on.
  InsertSubfolders(nm->itemNew.hItem);
  *pResult = 0;
}

void CKXExplorer2Tree::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  // The single place where the record of an inserted item is freed; it runs for deleted items and
  // their descendants alike.
  delete reinterpret_cast<TFolderItem*>(nm->itemOld.lParam);
  *pResult = 0;
}

void CKXExplorer2Tree::OnRButtonDown(UINT, CPoint point) {
  // The item under the mouse is selected; no menu.
  (void)point;
  Default();
}

// ---- the file list

BEGIN_MESSAGE_MAP(CKXExplorer2List, CListCtrl)
ON_WM_KEYUP()
ON_WM_KEYDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(LVN_GETDISPINFO, &CKXExplorer2List::OnGetDispInfo)
ON_NOTIFY_REFLECT(LVN_BEGINLABELEDIT, &CKXExplorer2List::OnBeginLabelEdit)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDIT, &CKXExplorer2List::OnEndLabelEdit)
ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CKXExplorer2List::OnDeleteItem)
ON_NOTIFY_REFLECT(NM_DBLCLK, &CKXExplorer2List::OnDblClk)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &CKXExplorer2List::OnBeginDrag)
ON_MESSAGE(kMsgNextThumbnail, &CKXExplorer2List::OnNextThumbnail)
END_MESSAGE_MAP()

LRESULT CKXExplorer2List::OnNextThumbnail(WPARAM, LPARAM) {
  // A load may have started between the post and its arrival; starting another here would cancel
  // it.
  if (!m_hCurrentLoad) LoadNextThumbnail(m_LoadParams, m_nFormatId);
  return 0;
}

CKXExplorer2List::~CKXExplorer2List() {
  if (m_hWnd) DestroyWindow();
}

BOOL CKXExplorer2List::Create(const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // LVS_EDITLABELS is what lets F2 and a click on the label open the editor for a rename.
  if (!CListCtrl::Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_AUTOARRANGE | LVS_EDITLABELS, rect, pParentWnd, nID))
    return FALSE;
  // Masked, so that the shell icons keep their transparent corners.
  if (!m_ImageList.Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 8, 8)) return FALSE;
  m_ImageList.SetBkColor(GetBkColor());
  SetImageList(&m_ImageList, LVSIL_NORMAL);
  return TRUE;
}

CString CKXExplorer2List::GetItemPath(int nItem) const {
  auto* rec = reinterpret_cast<TFileItem*>(GetItemData(nItem));
  return rec ? rec->strPath : CString();
}

// Appends one image and returns its index, or -1 if not even a blank one could be added. The
// caller has to add an item for it or remove the image again.
int CKXExplorer2List::AddShellIcon(const CString& strPath) {
  SHFILEINFO sfi{};
  if (SHGetFileInfo(strPath, 0, &sfi, sizeof(sfi), SHGFI_ICON | SHGFI_LARGEICON) && sfi.hIcon) {
    const int n = m_ImageList.Add(sfi.hIcon);
    ::DestroyIcon(sfi.hIcon);
    if (n >= 0) return n;
  }
  // No icon: a transparent one keeps the images aligned with the items.
  CBitmap blank;
  if (!blank.CreateBitmap(kIconSize, kIconSize, 1, 32, nullptr)) return -1;
  return m_ImageList.Add(&blank, RGB(0, 0, 0));
}

// Lists the files of one format. With bBackground the items get shell icons and their thumbnails
// follow; otherwise each file is loaded on the spot. TRUE also after Escape, which keeps the items
// inserted so far; FALSE for an unknown format, one without extensions, or a listing that was
// overtaken.
BOOL CKXExplorer2List::FillWithFolder(const CString& strFolder, int nFormatId, BOOL bBackground) {
  // Numbers this listing. Messages are handled during the loop, so another call can run inside it;
  // the outer one then sees a changed number and returns without adding items.
  const int listing = ++m_nListing;
  CancelThumbnails();
  m_Queue.clear();
  TFileFormatEntry entry{};
  if (!FindFileFormatEntry(nFormatId, &entry)) return FALSE;
  CStringArray patterns;
  GetFilterExtensions(entry, 2, patterns);
  std::vector<CString> extensions;
  for (INT_PTR i = 0; i < patterns.GetSize(); ++i) extensions.push_back(patterns[i]);
  if (extensions.empty()) return FALSE;
  CKXDocument* doc = ActiveDocument();
  m_LoadParams.CopyFrom(CLoadingStudiableParams(doc ? doc->m_nLoadingValue : 0));
  m_nFormatId = nFormatId;
  const HWND hSelf = m_hWnd;
  for (const CString& path : ExplorerListFolder(strFolder, extensions)) {
    // The user may go on meanwhile: Escape stops, another folder or filter starts a new listing.
    QProcessPendingMessages();
    // The copied handle is tested first, so that m_nListing is not read once the window is gone.
    if (!::IsWindow(hSelf) || listing != m_nListing) return FALSE;
    if (m_bStop) break;
    int image = -1;
    if (bBackground) {
      image = AddShellIcon(path);
    } else {
      // At once: the thumbnail, else the shell icon.
      CObArray loaded;
      CLoadingStudiableParams params;
      params.CopyFrom(m_LoadParams);
      // The format counts as loaded only with result 1 and at least one object; otherwise image
      // stays -1 and the shell icon is used.
      if (LoadStudiablesFromFile(path, loaded, TRUE, TRUE, nFormatId, params) == 1 && loaded.GetSize() > 0) {
        auto* first = dynamic_cast<CKXObject*>(loaded[0]);
        auto* matrix = dynamic_cast<CKXBaseMatrix*>(first);
        if (matrix && matrix->IsValid(FALSE, CurrentComputationContext().GetMessageReceiver()))
          if (std::unique_ptr<CDIB> dib{MakeStudiableThumbnail(first, GetThumbnailPalette(doc), CRect(0, 0, kIconSize, kIconSize))})
            image = m_ImageList.Add(dib.get(), static_cast<CBitmap*>(nullptr));
      }
      // The loaded objects belong to this function and are needed just for drawing.
      for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
      if (image < 0) image = AddShellIcon(path);
    }
    // An item without an image would shift the images of the items after it, so the file is left
    // out.
    if (image < 0) continue;
    CString label = NameOf(path);
    if (label.IsEmpty()) label = path;
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = GetItemCount();
    it.pszText = const_cast<LPWSTR>(label.GetString());
    // The list asks for the image when it draws, and OnGetDispInfo answers with the item's present
    // index. No stored image number has to be corrected after a deletion.
    it.iImage = I_IMAGECALLBACK;
    auto* rec = new TFileItem{path};
    it.lParam = reinterpret_cast<LPARAM>(rec);
    const int n = InsertItem(&it);
    if (n < 0) {
      delete rec;
      // Takes the appended image back: with 3 items and 3 images before, the next file must again
      // get image 3 and item 3.
      m_ImageList.Remove(image);
      continue;
    }
    // The index is queued, not the path; OnDeleteItem corrects the queue when items go.
    if (bBackground) m_Queue.push_back(n);
    Invalidate();
  }
  m_bStop = FALSE;
  // Starts the first load; OnThumbnailLoaded carries on with the rest of the queue.
  if (bBackground && !m_Queue.empty()) return LoadNextThumbnail(m_LoadParams, nFormatId);
  return TRUE;
}

// Cancels the running load but leaves the queue alone, since LoadNextThumbnail calls this before
// taking the next entry. Who wants to end the whole chain clears m_Queue too.
void CKXExplorer2List::CancelThumbnails() {
  if (m_hCurrentLoad) GetStudiableLoader()->CancelLoading(m_hCurrentLoad);
  m_hCurrentLoad = nullptr;
  m_nCurrentIndex = -1;
}

// Starts the load for the next queued item that still exists. At most one load is current, as
// m_hCurrentLoad and m_nCurrentIndex describe a single one. An empty queue is a normal end and
// gives TRUE.
BOOL CKXExplorer2List::LoadNextThumbnail(const CLoadingStudiableParams& params, int nFormatId) {
  CancelThumbnails();
  while (!m_Queue.empty()) {
    const int index = m_Queue.front();
    m_Queue.pop_front();
    if (index < 0 || index >= GetItemCount()) continue;
    HANDLE h = nullptr;
    if (GetStudiableLoader()->LoadStudiableInBackground(GetItemPath(index), nFormatId, params,
                                                        &CKXExplorer2List::OnThumbnailLoaded, &h, this) != 1)
      return FALSE;
    m_hCurrentLoad = h;
    // The callback is not told the item, so its index is kept here and follows deletions in
    // OnDeleteItem.
    m_nCurrentIndex = index;
    return TRUE;
  }
  return TRUE;
}

// Called by the loader for the list passed as owner. Replaces the shell icon when the file loaded
// and renders, and goes on with the queue in either case, so that one bad file does not end the
// chain.
void CKXExplorer2List::OnThumbnailLoaded(CLoadingThreadParams* pParams, int nResult) {
  auto* list = static_cast<CKXExplorer2List*>(pParams->m_pOwner);
  if (!list || !list->m_hWnd) return;
  const int index = list->m_nCurrentIndex;
  // Cleared before LoadNextThumbnail, whose first step would otherwise cancel the load that is
  // just reporting. The index was copied above for that reason.
  list->m_hCurrentLoad = nullptr;
  list->m_nCurrentIndex = -1;
  if (nResult == 1 && index >= 0 && index < list->GetItemCount() && pParams->m_Studiables.GetSize() > 0) {
    CKXObject* first = pParams->m_Studiables[0];
    auto* matrix = dynamic_cast<CKXBaseMatrix*>(first);
    // A file that does not render keeps its shell icon.
    if (matrix && matrix->IsValid(FALSE, CurrentComputationContext().GetMessageReceiver())) {
      std::unique_ptr<CDIB> dib{MakeStudiableThumbnail(first, GetThumbnailPalette(ActiveDocument()),
                                                       CRect(0, 0, kIconSize, kIconSize))};
      // The item index serves as image index, because the two are added and removed together.
      if (dib && list->m_ImageList.Replace(index, dib.get(), nullptr)) list->Update(index);
    }
  }
  list->Invalidate();
  list->LoadNextThumbnail(list->m_LoadParams, list->m_nFormatId);
}

void CKXExplorer2List::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
  // Image n belongs to item n; the list keeps no other mapping.
  if (di->item.mask & LVIF_IMAGE) di->item.iImage = di->item.iItem;
  *pResult = 0;
}

void CKXExplorer2List::OnBeginLabelEdit(NMHDR*, LRESULT* pResult) { *pResult = FALSE; }

// The file is renamed first; record and label change only after that succeeded, so a refusal
// leaves both matching the file.
BOOL CKXExplorer2List::RenameItem(int nItem, const CString& strNewName) {
  auto* rec = reinterpret_cast<TFileItem*>(GetItemData(nItem));
  if (!rec) return FALSE;
  CWaitCursor wait;
  CString newPath;
  if (!ExplorerRenameFile(rec->strPath, strNewName, &newPath)) return FALSE;
  rec->strPath = newPath;
  SetItemText(nItem, 0, strNewName);
  return TRUE;
}

void CKXExplorer2List::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  // A cancelled edit arrives with a null text and renames nothing. The result FALSE keeps the
  // control from setting the label itself.
  auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
  // The label was set here on success; a refused name leaves the file and the label as they were.
  if (di->item.pszText) RenameItem(di->item.iItem, CString(di->item.pszText));
  *pResult = FALSE;
}

void CKXExplorer2List::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  const int n = nm->iItem;
  // Images and queued indexes follow the items, so that later thumbnails land on their own items.
  m_ImageList.Remove(n);
  // Indexes above the removed one move down and its own entry is dropped: removing item 3 turns
  // the queue 2, 3, 5 into 2, 4.
  std::deque<int> queue;
  for (int i : m_Queue)
    if (i != n) queue.push_back(i > n ? i - 1 : i);
  m_Queue.swap(queue);
  if (m_nCurrentIndex == n) {
    // Its load is of no use any more: the next file's starts once the item is gone.
    CancelThumbnails();
    // Posted, not called: during this notification the item is still in the list, so its count and
    // indexes are not yet those the queue now uses.
    PostMessage(kMsgNextThumbnail);
  } else if (m_nCurrentIndex > n) {
    // The running load goes on and must land on the shifted item: after item 3 goes, a load for
    // item 5 is one for item 4.
    --m_nCurrentIndex;
  }
  delete reinterpret_cast<TFileItem*>(nm->lParam);
  *pResult = 0;
}

// Turns the indexes into paths before loading begins, so that no index is used afterwards.
// bChecked is TRUE for a double click, which the document may refuse, and FALSE for Enter.
void CKXExplorer2List::LoadFiles(const std::vector<int>& items, BOOL bChecked) {
  std::vector<CString> paths;
  for (int i : items)
    if (const CString p = GetItemPath(i); !p.IsEmpty()) paths.push_back(p);
  ExplorerLoadFiles(ActiveDocument(), paths, bChecked);
}

void CKXExplorer2List::OnDblClk(NMHDR* pNMHDR, LRESULT* pResult) {
  const int n = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem;
  // The index is -1 for a double click beside the items.
  if (n >= 0) LoadFiles({n}, TRUE);
  *pResult = 0;
}

void CKXExplorer2List::OnBeginDrag(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  std::vector<CString> paths;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) paths.push_back(GetItemPath(i));
  ExplorerDragOut(paths);
}

void CKXExplorer2List::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_ESCAPE) {
    // Just a flag: FillWithFolder tests it between two files and ends its loop there.
    m_bStop = TRUE;
  } else if (nChar == VK_F2) {
    // Editing needs one definite item, so F2 does nothing with several or none selected.
    if (GetSelectedCount() == 1) EditLabel(GetNextItem(-1, LVNI_SELECTED));
  } else {
    CListCtrl::OnKeyUp(nChar, nRepCnt, nFlags);
  }
}

void CKXExplorer2List::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_RETURN) {
    std::vector<int> items;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) items.push_back(i);
    LoadFiles(items, FALSE);
    // Enter is used up here and does not reach the list's own key handling.
    return;
  }
  CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CKXExplorer2List::OnDestroy() {
  // A load finishing later must not reach a list that is gone.
  CancelThumbnails();
  m_Queue.clear();
  Default();
}

// ---- the panes

BEGIN_MESSAGE_MAP(CAutoChildSizeView, CView)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CAutoChildSizeView::OnSize(UINT, int cx, int cy) {
  // The pane's first child, tree or list, fills it completely.
  if (CWnd* child = GetWindow(GW_CHILD))
    child->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  Default();
}

BOOL CAutoChildSizeView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // The base class comes first; the selection change is passed on only if it was not handled
  // there.
  if (CView::OnNotify(wParam, lParam, pResult)) return TRUE;
  // The tree's selection goes to the bar: view, splitter, splitter frame, bar.
  if (hdr->code == TVN_SELCHANGED && hdr->idFrom == IDC_EXPLORER_TREE) {
    CWnd* bar = GetParent() ? GetParent()->GetParent() : nullptr;
    bar = bar ? bar->GetParent() : nullptr;
    if (bar) *pResult = bar->SendMessage(WM_NOTIFY, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

BOOL CSplitterFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // One row of two columns: the left pane receives the tree, the right one the list, both created
  // later by the bar.
  return m_wndSplitter.CreateStatic(this, 1, 2) &&
         m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CAutoChildSizeView), CSize(200, 50), pContext) &&
         m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CAutoChildSizeView), CSize(300, 0), pContext);
}

// ---- the bar

BEGIN_MESSAGE_MAP(CKXExplorer2, CDockingWindow)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_HELPINFO()
ON_CBN_SELCHANGE(IDC_EXPLORER_FILTER, &CKXExplorer2::OnFilterChange)
END_MESSAGE_MAP()

CKXExplorer2::CKXExplorer2() : m_pSplitterFrame(new CSplitterFrame) {}

CKXExplorer2::~CKXExplorer2() {
  if (m_hWnd) DestroyWindow();
  // Applies only if Create never got as far as the frame's window; after that the frame deletes
  // itself and a delete here would be a second one.
  if (m_bSplitterOwned) delete m_pSplitterFrame;
}

BOOL CKXExplorer2::Create(UINT nID, int, int, CWnd* pParentWnd) {
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  // Wide enough for the tree's 200 pixels and a column of thumbnails beside it.
  if (!CreateBar(LoadStringById(IDS_STUDIABLES_BROWSER), pParentWnd, CSize(420, 400), style, nID)) return FALSE;
  // OnSize of this class places the filter and the splitter itself.
  SetSCBStyle(GetSCBStyle() & ~SCBS_SIZECHILD);
  EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  SetStateSection(kSection);
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof(ncm);
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) m_Font.CreateFontIndirect(&ncm.lfMenuFont);
  const WPARAM font = reinterpret_cast<WPARAM>(m_Font.GetSafeHandle());
  if (font) SendMessage(WM_SETFONT, font, TRUE);
  CRect rc;
  GetClientRect(&rc);
  const CString cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                                          static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  // Leaves 32 pixels above for the filter. The lower limits keep the rectangle at least 1 x 1 when
  // the bar has hardly any client area yet.
  const CRect rcSplitter(0, 32, std::max(1, rc.Width()), std::max(33, static_cast<int>(rc.bottom)));
  // The frame deletes itself with its window from now on.
  m_bSplitterOwned = FALSE;
  if (!m_pSplitterFrame->Create(cls, u"Splitter Frame", WS_CHILD | WS_VISIBLE, rcSplitter, this)) {
    // The frame is gone after a failed creation; the null keeps OnSize and the destructor away
    // from it.
    m_pSplitterFrame = nullptr;
    return FALSE;
  }
  if (!m_FilterList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL,
                           CRect(0, 0, rc.Width(), 18), this, IDC_EXPLORER_FILTER))
    return FALSE;
  if (font) m_FilterList.SendMessage(WM_SETFONT, font, TRUE);
  CSplitterWnd& split = m_pSplitterFrame->m_wndSplitter;
  if (!m_Tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP |
                         TVS_SHOWSELALWAYS | TVS_TRACKSELECT | TVS_INFOTIP,
                     CRect(0, 0, 200, 50), split.GetPane(0, 0), IDC_EXPLORER_TREE))
    return FALSE;
  if (font) m_Tree.SendMessage(WM_SETFONT, font, TRUE);
  if (!m_List.Create(CRect(0, 0, 300, 50), split.GetPane(0, 1), IDC_EXPLORER_LIST)) return FALSE;
  if (font) m_List.SendMessage(WM_SETFONT, font, TRUE);
  // Our platform's list always paints through a buffer: the extended style is kept for its readers.
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_DOUBLEBUFFER);
  split.RecalcLayout();
  for (int col = 0; col < 2; ++col)
    if (CWnd* pane = split.GetPane(0, col)) {
      CRect rcPane;
      pane->GetClientRect(&rcPane);
      // Tree and list were created after their panes had been sized and still have their starting
      // rectangles; a repeated WM_SIZE makes the panes fit them.
      pane->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rcPane.Width(), rcPane.Height()));
    }
  return TRUE;
}

void CKXExplorer2::OnSize(UINT nType, int cx, int cy) {
  CDockingWindow::OnSize(nType, cx, cy);
  CRect rc;
  GetClientRect(&rc);
  // Sizing can happen before the children exist, hence the window tests. With a client height of
  // 400 the filter takes 0 to 28 and the splitter 32 to 400.
  if (m_FilterList.m_hWnd) m_FilterList.MoveWindow(rc.left, rc.top, rc.Width(), 28);
  if (m_pSplitterFrame && m_pSplitterFrame->m_hWnd)
    m_pSplitterFrame->MoveWindow(rc.left, rc.top + 32, rc.Width(), std::max(0, static_cast<int>(rc.Height()) - 32));
}

CString CKXExplorer2::DesktopFolder() {
  CString desktop;
  GetDesktopFolder(desktop, 0);
  desktop = Normalised(desktop);
  if (IsFolder(desktop)) return desktop;
  // A desktop without its folder: the home folder, else the root.
  const char* home = getenv("HOME");
  const CString strHome = home ? Normalised(CString::FromUtf8(home)) : CString();
  return IsFolder(strHome) ? strHome : CString(u"/");
}

// Climbs to the nearest folder that exists: "/home/a/x/y" becomes "/home/a" when x is gone. An
// empty or relative path has no such chain and gives the desktop folder.
CString CKXExplorer2::ExistingFolderOrDesktop(const CString& strFolder) {
  CString path = Normalised(strFolder);
  if (path.Left(1) != u"/") return DesktopFolder();
  while (!IsFolder(path) && path != u"/") {
    const int slash = path.ReverseFind(u'/');
    // With the slash at position 0 the parent is the root, which ends the loop.
    path = slash > 0 ? path.Left(slash) : CString(u"/");
  }
  // Nothing of the saved folder is left but the root: the desktop folder is the better start.
  if (path == u"/" && Normalised(strFolder) != u"/") return DesktopFolder();
  return path;
}

void CKXExplorer2::LoadSettings(const CFileFiltersPrefs& prefs) {
  // Keeps the address, not a copy, so prefs has to live as long as the pointer is used. Without a
  // window nothing else is done.
  m_pFileFormats = &prefs;
  if (!m_hWnd) return;
  CFileFormatList formats;
  FillFileFormatList(formats, FileFilterFlagsFromPrefs(prefs));
  m_FilterList.ResetContent();
  CWinApp* app = AfxGetApp();
  const int saved = app ? static_cast<int>(app->GetProfileInt(kSection, u"CurrentFilter", 1)) : 1;
  // If the saved format is no longer offered, the first entry is selected.
  int select = 0;
  for (const TFileFormatEntry& e : formats) {
    CString text = LoadStringById(e.nStringId);
    const int bar = text.Find(u'|');
    // The part after the bar is cut off, so the box shows just the description.
    if (bar >= 0) text.Truncate(bar);
    const int n = m_FilterList.AddString(text);
    if (n < 0) continue;
    m_FilterList.SetItemData(n, static_cast<DWORD_PTR>(e.nFormatId));
    if (e.nFormatId == saved) select = n;
  }
  // Has to come before the tree is filled: selecting the folder there starts a listing that reads
  // the current filter.
  m_FilterList.SetCurSel(select);
  const CString desktop = DesktopFolder();
  const CString folder = app ? app->GetProfileString(kSection, u"CurrentDirectory", desktop) : desktop;
  m_Tree.InsertFoldersAlongPath(ExistingFolderOrDesktop(folder));
}

BOOL CKXExplorer2::IsVisibleInProfile() const {
  CWinApp* app = AfxGetApp();
  if (!app || !m_hWnd) return FALSE;
  // Without a saved value the bar counts as hidden.
  return app->GetProfileInt(DockingBarSection(kSection, GetDlgCtrlID()), u"bIsVisible", 0) != 0;
}

void CKXExplorer2::SaveSettings() {
  CWinApp* app = AfxGetApp();
  if (!app || !m_FilterList.m_hWnd) return;
  const int sel = m_FilterList.GetCurSel();
  // The format id is saved, not the position, which would change with the formats on offer.
  if (sel >= 0) app->WriteProfileInt(kSection, u"CurrentFilter", static_cast<int>(m_FilterList.GetItemData(sel)));
  // Without a selected folder the value saved earlier stays.
  if (HTREEITEM h = m_Tree.m_hWnd ? m_Tree.GetSelectedItem() : nullptr)
    app->WriteProfileString(kSection, u"CurrentDirectory", m_Tree.GetItemPath(h));
}

void CKXExplorer2::OnDestroy() {
  // Runs while the child windows still exist, since a parent gets WM_DESTROY before its children;
  // the filter and the tree are read here.
  SaveSettings();
  CDockingWindow::OnDestroy();
}

void CKXExplorer2::SetTitleForItem(HTREEITEM hItem) {
  SetWindowText(LoadStringById(IDS_EXPLORER) + u" - " + m_Tree.GetItemText(hItem));
}

// Brings title and list in line with the selected folder and filter. It can be entered again while
// FillWithFolder handles messages; the listing number then ends the older run.
void CKXExplorer2::FollowSelectedFolder() {
  HTREEITEM h = m_Tree.GetSelectedItem();
  if (!h) return;
  SetTitleForItem(h);
  const CString folder = m_Tree.GetItemPath(h);
  const int sel = m_FilterList.GetCurSel();
  const int format = sel >= 0 ? static_cast<int>(m_FilterList.GetItemData(sel)) : 1;
  m_List.SetFocus();
  // Before the items go: with no current load, OnDeleteItem has no reason to post a message for a
  // next thumbnail.
  m_List.CancelThumbnails();
  m_List.DeleteAllItems();
  m_List.FillWithFolder(folder, format, TRUE);
}

void CKXExplorer2::OnFilterChange() { FollowSelectedFolder(); }

BOOL CKXExplorer2::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Arrives from the pane's OnNotify, which sends the tree's notification here because the tree is
  // not a direct child of the bar.
  if (hdr->code == TVN_SELCHANGED && hdr->idFrom == IDC_EXPLORER_TREE) {
    FollowSelectedFolder();
    *pResult = 0;
    return TRUE;
  }
  return CDockingWindow::OnNotify(wParam, lParam, pResult);
}

BOOL CKXExplorer2::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kHelpTopic);
  return TRUE;
}
