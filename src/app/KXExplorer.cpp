/*
 * Browses folders and shows the files it can load as thumbnails to open, rename or drag out.
 * Choosing a folder in the tree sets the title, remembers the folder and restarts the listing. A
 * worker thread then loads the files into a queue under a mutex, while a window timer empties that
 * queue and draws the thumbnails on the window's thread. A generation counter links the two:
 * raising it stops the worker and makes its results stale. The list finds an item's file by its
 * index, so paths and items must change together.
 */
#include "KXExplorer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "DIB.h"
#include "ExplorerFiles.h"
#include "FormatTable.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MsgMap.h"
#include "OleData.h"
#include "DialogServices.h"
#include "KXListCtrl.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "SplitPath.h"
#include "StudiableImages.h"
#include "resource.h"

namespace {

constexpr char16_t kOpenDialogSection[] = u"Settings\\OpenDialog";
constexpr char16_t kPreviousPathOpen[] = u"PreviousStudiablePathOpen";
constexpr char16_t kTitleSeparator[] = u" - ";
constexpr int kThumbnailSize = 100;
constexpr int kWidth = 540, kHeight = 450, kOffset = 30;

CString HomeFolder() {
  const char* home = std::getenv("HOME");
  // A missing or relative HOME gives the root folder.
  return CString::FromUtf8(home && *home == '/' ? home : "/");
}

CString ExtensionOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  const int dot = strPath.ReverseFind(u'.');
  // The dot must come after the last separator: "/a.b/file" has no extension. The result keeps its
  // dot, and a name without dot or separator gives -1 twice, hence an empty string.
  return dot > slash ? strPath.Mid(dot) : CString();
}

CString NameOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  // Without a separator the index is -1, so Mid starts at 0 and returns the whole text.
  return strPath.Mid(slash + 1);
}

}  // namespace

CString ExplorerTitleOfFolder(const CString& strFolderName) {
  return LoadStringById(IDS_EXPLORER) + kTitleSeparator + strFolderName;
}

// An icon's title loses everything up to the first separator, whose length is the 3 below.
// Restoring puts the prefix back unless the title already contains it, so repeated size messages
// do not pile prefixes up.
CString ExplorerTitleForSize(const CString& strTitle, UINT nType) {
  if (nType == SIZE_MINIMIZED) {
    const int at = strTitle.Find(kTitleSeparator);
    return at < 0 ? strTitle : strTitle.Mid(at + 3);
  }
  if (nType != SIZE_RESTORED && nType != SIZE_MAXIMIZED) return strTitle;
  const CString prefix = LoadStringById(IDS_EXPLORER) + kTitleSeparator;
  return strTitle.Find(prefix) >= 0 ? strTitle : prefix + strTitle;
}

CRect ComputeExplorerRect(CPoint ptParentOrigin, int cxScreen, int cyScreen) {
  CRect r(ptParentOrigin.x + kOffset, ptParentOrigin.y + kOffset, ptParentOrigin.x + kOffset + kWidth,
          ptParentOrigin.y + kOffset + kHeight);
  // The rectangle is shifted back onto the screen and keeps its size. With a parent at x = 700 and
  // a screen 1000 wide, it spans 730 to 1270 at first, then moves left by 270 to 460 to 1000.
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  if (r.right > cxScreen) r.OffsetRect(cxScreen - r.right, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  if (r.bottom > cyScreen) r.OffsetRect(0, cyScreen - r.bottom);
  return r;
}

// The stored folder comes first, then the working directory, then the home folder. Trailing
// separators are cut, but a lone "/" stays.
CString ExplorerInitialFolder() {
  std::vector<char> cwd(4096);
  const CString current = ::getcwd(cwd.data(), cwd.size()) ? CString::FromUtf8(cwd.data()) : HomeFolder();
  CString saved = ShellGetProfileString(kOpenDialogSection, kPreviousPathOpen, current);
  if (saved.IsEmpty()) saved = current;
  // The saved value may name a file: its folder counts.
  CString folder = GetExistingPathForDialog(saved, 2);
  if (folder.IsEmpty()) folder = HomeFolder();
  while (folder.GetLength() > 1 && (folder.Right(1) == u"/" || folder.Right(1) == u"\\")) folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

void ExplorerRememberFolder(const CString& strFolder) {
  // The working directory of the whole process changes here. A folder that cannot be entered is
  // not stored.
  if (::chdir(strFolder.ToUtf8().c_str()) != 0) return;
  ShellWriteProfileString(kOpenDialogSection, kPreviousPathOpen, strFolder);
}

CString ExplorerLabelOf(const CString& strPath) {
  const CString name = NameOf(strPath);
  const int dot = name.ReverseFind(u'.');
  // A dot in first place is part of the name: ".notes" stays whole, while "a.b.c" becomes "a.b".
  return dot > 0 ? name.Left(dot) : name;
}

BOOL ExplorerRenameByLabel(const CString& strPath, const CString& strText, CString* pNewPath) {
  // The typed text itself must be a plain name: ".." would otherwise pass as "...vlk".
  if (strText.IsEmpty() || strText == u"." || strText == u".." || strText.FindOneOf(u"/\\") >= 0) return FALSE;
  // The label hides the extension, so it is added again unless typed: for "plan.abc", both "map"
  // and "map.abc" give "map.abc".
  const CString ext = ExtensionOf(strPath);
  CString name = strText;
  if (!ext.IsEmpty() && name.Right(ext.GetLength()) != ext) name += ext;
  return ExplorerRenameFile(strPath, name, pNewPath);
}

// Returns how many files were inserted; one that fails does not stop the rest. The document's
// state and the editing permission are tested for a double-click only.
int ExplorerLoadFiles(CKXDocument* pDocument, const std::vector<CString>& paths, BOOL bDoubleClick) {
  if (!pDocument) return 0;
  if (bDoubleClick) {
    CApplication* app = GetApplication();
    if (pDocument->m_bMasterPageMode || pDocument->m_bLocked || (app && !app->IsCommandAllowed(ID_ALLOW_EDITING)))
      return 0;
  }
  CWaitCursor wait;
  int loaded = 0;
  for (const CString& path : paths)
    if (pDocument->LoadAndInsertSurface(path, -1, nullptr)) ++loaded;
  return loaded;
}

void ExplorerDragOut(const std::vector<CString>& paths) {
  if (paths.empty()) return;
  const CStringA uris = ExplorerUriList(paths);
  // The block holds exactly the characters of the list, with no terminating null.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(uris.GetLength()));
  if (!h) return;
  std::copy(uris.GetString(), uris.GetString() + uris.GetLength(), static_cast<char*>(GlobalLock(h)));
  GlobalUnlock(h);
  COleDataSource source;
  // From here the data source owns the memory, so it is not freed in this function.
  source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(u"text/uri-list")), h);
  source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

// Returns null for a missing or invalid object. The caller owns the picture.
CDIB* MakeExplorerThumbnail(CKXObject* pStudiable, const CKXPalette* pPalette) {
  if (!pStudiable || !pStudiable->IsValid(FALSE, CurrentComputationContext().GetMessageReceiver())) return nullptr;
  const RECT box{0, 0, kThumbnailSize, kThumbnailSize};
  return MakeStudiableThumbnail(pStudiable, pPalette, box);
}

// ---- the folder's files in the background

struct CExplorerFolderListing::TLoaded {
  // The generation of the run that loaded this file; TakeFinished drops the entry when it is no
  // longer the current one.
  unsigned nGeneration = 0;
  CString strPath;
  CObArray studiables;  // owned
  // Dropping an entry, queued or taken, also frees its objects, so no other code may keep pointers
  // to them.
  ~TLoaded() {
    for (INT_PTR i = 0; i < studiables.GetSize(); ++i) delete studiables[i];
  }
};

CExplorerFolderListing::TEntry::TEntry() = default;
CExplorerFolderListing::TEntry::TEntry(TEntry&&) noexcept = default;
CExplorerFolderListing::TEntry& CExplorerFolderListing::TEntry::operator=(TEntry&&) noexcept = default;
CExplorerFolderListing::TEntry::~TEntry() = default;

CExplorerFolderListing::CExplorerFolderListing(int nLoadingValue) : m_nLoadingValue(nLoadingValue) {}

// The worker uses this object's members, and destroying a thread that is still joinable ends the
// program, so it is joined first.
CExplorerFolderListing::~CExplorerFolderListing() { Cancel(); }

void CExplorerFolderListing::Join() {
  if (m_worker.joinable()) m_worker.join();
}

// Blocks the caller until the worker has finished the file it is loading. Calling it with no
// worker is harmless, as Join tests for one.
void CExplorerFolderListing::Cancel() {
  // A new generation makes the worker stop after its present file and its results stale.
  ++m_nGeneration;
  // The join comes before the lock: the worker takes the same mutex to queue a result, and would
  // wait forever if it were held here.
  Join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ready.clear();
  // A worker that leaves early does not reset this flag itself.
  m_bRunning = false;
}

void CExplorerFolderListing::Start(const CString& strFolder, const std::vector<CString>& extensions) {
  // Ends the previous run first, since assigning to a thread that is still joinable would end the
  // program.
  Cancel();
  m_strFolder = strFolder;
  m_nExamined = 0;
  m_bRunning = true;
  // The worker gets its generation by value, along with its own copies of the folder and the
  // extensions, and compares it with the shared counter.
  const unsigned generation = m_nGeneration.load();
  m_worker = std::thread(&CExplorerFolderListing::Run, this, generation, strFolder, extensions);
}

// Runs on the worker thread. With no extensions given it lists everything and lets the known
// import formats choose; otherwise the given extensions are the filter. Both ways,
// IsImportableFile has to accept the file too.
void CExplorerFolderListing::Run(unsigned nGeneration, CString strFolder, std::vector<CString> extensions) {
  const bool byFormats = extensions.empty();
  if (byFormats) extensions.push_back(u".*");
  for (const CString& path : ExplorerListFolder(strFolder, extensions)) {
    if (m_nGeneration.load() != nGeneration) return;
    auto loaded = std::make_unique<TLoaded>();
    loaded->nGeneration = nGeneration;
    loaded->strPath = path;
    if ((!byFormats || IsImportableExtension(ExtensionOf(path), nullptr, FALSE)) && IsImportableFile(path)) {
      CLoadingStudiableParams params(m_nLoadingValue);
      // Silent: a worker shows no message and reports to no progress window.
      if (LoadStudiablesFromFile(path, loaded->studiables, 1, 0, 0, params) != 1) {
        // A failed load may leave some objects behind. The array is emptied after they are
        // deleted, or TLoaded's destructor would delete them again.
        for (INT_PTR i = 0; i < loaded->studiables.GetSize(); ++i) delete loaded->studiables[i];
        loaded->studiables.RemoveAll();
      }
    }
    // Counts each file looked at, including those that are skipped or fail to load.
    ++m_nExamined;
    if (loaded->studiables.GetSize() == 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Loading may have taken long, so the generation is compared again. A result queued just after
    // Cancel raises it does no harm: Cancel clears the queue after the join.
    if (m_nGeneration.load() != nGeneration) return;
    m_ready.push_back(std::move(loaded));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The flag changes under the mutex that WaitUntilDone holds while testing it, so the wake-up
  // cannot fall between its test and its wait.
  if (m_nGeneration.load() == nGeneration) m_bRunning = false;
  m_done.notify_all();
}

BOOL CExplorerFolderListing::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Entries waiting in the queue count as busy, so the timer goes on until they are taken, even
  // after the worker has ended.
  return m_bRunning || !m_ready.empty();
}

// Waits for the worker only; the loaded files stay queued for TakeFinished.
void CExplorerFolderListing::WaitUntilDone() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [this] { return !m_bRunning.load(); });
}

std::vector<CExplorerFolderListing::TEntry> CExplorerFolderListing::TakeFinished(const CKXPalette* pPalette) {
  std::deque<std::unique_ptr<TLoaded>> taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping the queue out keeps the lock short, so the worker can go on queueing during the
    // slow drawing.
    taken.swap(m_ready);
  }
  std::vector<TEntry> out;
  for (auto& loaded : taken) {
    // The first object of a file stands for the whole file; all its objects are freed with the
    // taken queue on return.
    if (loaded->nGeneration != m_nGeneration.load() || loaded->studiables.GetSize() == 0) continue;
    // Drawing stays on this thread: the palettes and the drawing code belong to it.
    std::unique_ptr<CDIB> thumbnail(MakeExplorerThumbnail(static_cast<CKXObject*>(loaded->studiables[0]), pPalette));
    if (!thumbnail) continue;
    TEntry e;
    e.strPath = loaded->strPath;
    e.strLabel = ExplorerLabelOf(loaded->strPath);
    e.pThumbnail = std::move(thumbnail);
    out.push_back(std::move(e));
  }
  return out;
}

// ---- the window

namespace {

constexpr UINT_PTR kTimerListing = 1;
constexpr UINT kListingPeriod = 40;  // ms between two looks at the listing's finished files
constexpr UINT kHelpTopicExplorer = 100505;

CKXDocument* ExplorerDocument() {
  CApplication* app = GetApplication();
  return app ? app->GetActiveDocument() : nullptr;
}

}  // namespace

BOOL FrameThumbnail(CDIB& thumbnail, CDIB& framed) {
  constexpr int n = CExplorerList::kThumbnail;
  CDC dc;
  // The caller gets FALSE when the bitmap or its drawing context cannot be made.
  if (!framed.Create(n, n, 24) || !dc.CreateCompatibleDC(nullptr)) return FALSE;
  CBitmap* old = dc.SelectObject(&framed);
  const CRect all(0, 0, n, n);
  dc.FillSolidRect(&all, GetSysColor(COLOR_WINDOW));
  // The icon cell is the thumbnail's own size, so the margins are 0: the box starts one pixel down
  // and the picture fills it less its black border.
  CRect box(0, 1, n - 1, n);
  CBrush black(RGB(0, 0, 0));
  dc.FrameRect(&box, &black);
  // With n = 100 the border runs from (0, 1) to (99, 100), which leaves the picture (1, 2) to (98,
  // 99), or 97 by 97.
  box.DeflateRect(1, 1);
  thumbnail.DrawInRect(&dc, box.left, box.top, box.right, box.bottom);
  // The bitmap must leave the context before the caller adds it to an image list.
  dc.SelectObject(old);
  return TRUE;
}

IMPLEMENT_DYNAMIC(CExplorerList, CListCtrl)
IMPLEMENT_DYNCREATE(CExplorerPane, CAutoChildSizeView)
IMPLEMENT_DYNAMIC(CKXExplorer, CFrameWnd)

BEGIN_MESSAGE_MAP(CExplorerList, CListCtrl)
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(NM_DBLCLK, &CExplorerList::OnDblClk)
ON_NOTIFY_REFLECT(LVN_BEGINLABELEDIT, &CExplorerList::OnBeginLabelEdit)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDIT, &CExplorerList::OnEndLabelEdit)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &CExplorerList::OnBeginDrag)
END_MESSAGE_MAP()

BOOL CExplorerList::Create(const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CListCtrl::Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_AUTOARRANGE | LVS_EDITLABELS, rect, pParentWnd, nID))
    return FALSE;
  // Starts with no images and grows by 5 at a time.
  if (!m_Images.Create(kThumbnail, kThumbnail, ILC_COLOR32 | ILC_MASK, 0, 5)) return FALSE;
  SetImageList(&m_Images, LVSIL_NORMAL);
  return TRUE;
}

// The old listing is stopped before anything is cleared, so none of its files can appear in the
// new folder. The image list is rebuilt so that its indexes start at 0 again.
void CExplorerList::ShowFolder(const CString& strFolder) {
  m_Listing.Cancel();
  DeleteAllItems();
  m_Paths.clear();
  m_Images.DeleteImageList();
  m_Images.Create(kThumbnail, kThumbnail, ILC_COLOR32 | ILC_MASK, 0, 5);
  SetImageList(&m_Images, LVSIL_NORMAL);
  CKXDocument* doc = ExplorerDocument();
  // Set while no worker runs, because Run reads the value without taking the mutex.
  m_Listing.SetLoadingValue(doc ? doc->m_nLoadingValue : 0);
  // The empty list of extensions selects by import format.
  m_Listing.Start(strFolder, {});
  SetTimer(kTimerListing, kListingPeriod, nullptr);
}

BOOL CExplorerList::TakeListed() {
  // Read before the queue is emptied: the tick that takes the last files still returns TRUE, and
  // the timer stops at a later one.
  const BOOL busy = m_Listing.IsBusy();
  std::vector<CExplorerFolderListing::TEntry> entries = m_Listing.TakeFinished(GetThumbnailPalette(ExplorerDocument()));
  for (auto& e : entries) {
    CDIB framed;
    const int image = FrameThumbnail(*e.pThumbnail, framed) ? m_Images.Add(&framed, static_cast<CBitmap*>(nullptr)) : -1;
    if (image < 0) continue;
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = GetItemCount();
    it.pszText = const_cast<LPWSTR>(e.strLabel.GetString());
    it.iImage = image;
    const int n = InsertItem(&it);
    if (n < 0) continue;
    // The path goes in at the index the control gave the item, shifting later paths just as the
    // items shift. The minimum keeps the position within the vector.
    m_Paths.insert(m_Paths.begin() + std::min<size_t>(static_cast<size_t>(n), m_Paths.size()), e.strPath);
  }
  if (!entries.empty()) {
    // Paints at once, so thumbnails appear while the rest of the folder is still loading.
    Invalidate();
    UpdateWindow();
  }
  return busy;
}

void CExplorerList::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTimerListing) return;
  // ShowFolder starts the timer again for the next folder.
  if (!TakeListed()) KillTimer(kTimerListing);
}

// Gives an empty path for an index outside the list.
CString CExplorerList::GetItemPath(int nItem) const {
  return nItem >= 0 && static_cast<size_t>(nItem) < m_Paths.size() ? m_Paths[static_cast<size_t>(nItem)] : CString();
}

std::vector<CString> CExplorerList::GetSelectedPaths() const {
  std::vector<CString> paths;
  // Starting from -1 makes the search include item 0.
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) paths.push_back(GetItemPath(i));
  return paths;
}

void CExplorerList::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_RETURN) {
    ExplorerLoadFiles(ExplorerDocument(), GetSelectedPaths(), FALSE);
    return;
  }
  // Files loaded but not yet taken are dropped as well. The timer needs no stopping here: its next
  // tick finds the listing idle and ends it.
  if (nChar == VK_ESCAPE) {
    // What is listed stays.
    m_Listing.Cancel();
    return;
  }
  if (nChar == VK_F2) {
    if (GetSelectedCount() == 1) EditLabel(GetNextItem(-1, LVNI_SELECTED));
    return;
  }
  CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CExplorerList::OnDblClk(NMHDR* pNMHDR, LRESULT* pResult) {
  // The index is -1 when the double-click hits no item.
  const int n = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem;
  if (n >= 0) ExplorerLoadFiles(ExplorerDocument(), {GetItemPath(n)}, TRUE);
  *pResult = 0;
}

// A nonzero result refuses the edit, so a label can be edited only while at most one item is
// selected.
void CExplorerList::OnBeginLabelEdit(NMHDR*, LRESULT* pResult) { *pResult = GetSelectedCount() > 1; }

void CExplorerList::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* di = reinterpret_cast<NMLVDISPINFO*>(pNMHDR);
  *pResult = FALSE;
  const int n = di->item.iItem;
  // The text is null when the edit was cancelled.
  if (!di->item.pszText || n < 0 || static_cast<size_t>(n) >= m_Paths.size()) return;
  CWaitCursor wait;
  CString renamed;
  // A refused name leaves the file and its label as they were.
  if (!ExplorerRenameByLabel(m_Paths[static_cast<size_t>(n)], CString(di->item.pszText), &renamed)) return;
  m_Paths[static_cast<size_t>(n)] = renamed;
  // The result stays FALSE, so the control does not take the typed text itself. The label is set
  // from the new path instead, without the extension the user may have typed.
  SetItemText(n, 0, ExplorerLabelOf(renamed));
}

void CExplorerList::OnBeginDrag(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  ExplorerDragOut(GetSelectedPaths());
}

void CExplorerList::OnDestroy() {
  KillTimer(kTimerListing);
  // Waits for the worker while the window still exists; closing can therefore last as long as the
  // file being loaded.
  m_Listing.Cancel();
  Default();
}

// The tree is a child of this pane, so its notifications arrive here and are passed on to the
// frame that holds both tree and list.
BOOL CExplorerPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->code == TVN_SELCHANGED && hdr->idFrom == IDC_EXPLORER_TREE) {
    if (auto* frame = dynamic_cast<CKXExplorer*>(GetParentFrame())) frame->ShowSelectedFolder();
    *pResult = 0;
    return TRUE;
  }
  return CAutoChildSizeView::OnNotify(wParam, lParam, pResult);
}

BEGIN_MESSAGE_MAP(CKXExplorer, CFrameWnd)
ON_WM_SIZE()
ON_WM_QUERYOPEN()
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, &CKXExplorer::OnCommandHelp)
END_MESSAGE_MAP()

CKXExplorer* CKXExplorer::CreateExplorer(CWnd* pParentView) {
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) return nullptr;
  CPoint origin(0, 0);
  if (pParentView && pParentView->m_hWnd) pParentView->ClientToScreen(&origin);
  const CRect rect = ComputeExplorerRect(origin, cxScreen, cyScreen);
  auto* frame = new CKXExplorer;
  // A frame whose window was made deletes itself with it, also when its creation fails later.
  if (!frame->Create(nullptr, LoadStringById(IDS_STUDIABLES_BROWSER), WS_POPUP | WS_OVERLAPPEDWINDOW, rect,
                     pParentView ? pParentView->GetTopLevelParent() : nullptr)) {
    if (!frame->m_hWnd) delete frame;
    return nullptr;
  }
  return frame;
}

BOOL CKXExplorer::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // The panes come first, since they are the parents of the tree and the list.
  if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER) ||
      !m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CExplorerPane), CSize(200, 50), pContext) ||
      !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CExplorerPane), CSize(300, 0), pContext))
    return FALSE;
  if (!m_Tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP |
                         TVS_SHOWSELALWAYS | TVS_TRACKSELECT,
                     CRect(0, 0, 200, 50), m_wndSplitter.GetPane(0, 0), IDC_EXPLORER_TREE) ||
      !m_List.Create(CRect(0, 0, 300, 50), m_wndSplitter.GetPane(0, 1), IDC_EXPLORER_LIST))
    return FALSE;
  m_wndSplitter.RecalcLayout();
  for (int col = 0; col < 2; ++col)
    if (CWnd* pane = m_wndSplitter.GetPane(0, col)) {
      CRect rc;
      pane->GetClientRect(&rc);
      // The panes had their size before the tree and the list existed, so each is told it once
      // more now that it has a child.
      pane->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.Width(), rc.Height()));
    }
  // Comes after the list is made: a selection change in the tree runs ShowSelectedFolder, which
  // uses the list.
  m_Tree.InsertFoldersAlongPath(ExplorerInitialFolder());
  m_Tree.SetFocus();
  return TRUE;
}

void CKXExplorer::ShowSelectedFolder() {
  HTREEITEM h = m_Tree.GetSelectedItem();
  if (!h) return;
  SetWindowText(ExplorerTitleOfFolder(m_Tree.GetItemText(h)));
  const CString folder = m_Tree.GetItemPath(h);
  // A folder that cannot be entered is not remembered, but the list is still switched to it.
  ExplorerRememberFolder(folder);
  m_List.SetFocus();
  m_List.ShowFolder(folder);
}

BOOL CKXExplorer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Handles the tree's notification when it reaches the frame itself rather than the pane.
  if (hdr->code == TVN_SELCHANGED && hdr->idFrom == IDC_EXPLORER_TREE) {
    ShowSelectedFolder();
    *pResult = 0;
    return TRUE;
  }
  return CFrameWnd::OnNotify(wParam, lParam, pResult);
}

void CKXExplorer::OnSize(UINT nType, int cx, int cy) {
  CString title;
  GetWindowText(title);
  const CString now = ExplorerTitleForSize(title, nType);
  // The text is set only when it differs, as most size changes leave the title alone.
  if (now != title) SetWindowText(now);
  CFrameWnd::OnSize(nType, cx, cy);
}

BOOL CKXExplorer::OnQueryOpen() {
  if (IsWindowVisible()) return TRUE;
  // A hidden window comes back as its icon, not as a window.
  ShowWindow(SW_SHOWMINIMIZED);
  // FALSE refuses the request to open the icon.
  return FALSE;
}

BOOL CKXExplorer::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kHelpTopicExplorer);
  return TRUE;
}

LRESULT CKXExplorer::OnCommandHelp(WPARAM, LPARAM) {
  ShowHelpTopic(kHelpTopicExplorer);
  // The nonzero result marks the help request as handled.
  return 1;
}
