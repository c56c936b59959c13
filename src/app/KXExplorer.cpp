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
  return CString::FromUtf8(home && *home == '/' ? home : "/");
}

CString ExtensionOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  const int dot = strPath.ReverseFind(u'.');
  return dot > slash ? strPath.Mid(dot) : CString();
}

CString NameOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  return strPath.Mid(slash + 1);
}

}  // namespace

CString ExplorerTitleOfFolder(const CString& strFolderName) {
  return LoadStringById(IDS_EXPLORER) + kTitleSeparator + strFolderName;
}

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
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  if (r.right > cxScreen) r.OffsetRect(cxScreen - r.right, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  if (r.bottom > cyScreen) r.OffsetRect(0, cyScreen - r.bottom);
  return r;
}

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
  if (::chdir(strFolder.ToUtf8().c_str()) != 0) return;
  ShellWriteProfileString(kOpenDialogSection, kPreviousPathOpen, strFolder);
}

CString ExplorerLabelOf(const CString& strPath) {
  const CString name = NameOf(strPath);
  const int dot = name.ReverseFind(u'.');
  return dot > 0 ? name.Left(dot) : name;
}

BOOL ExplorerRenameByLabel(const CString& strPath, const CString& strText, CString* pNewPath) {
  // The typed text itself must be a plain name: ".." would otherwise pass as "...vlk".
  if (strText.IsEmpty() || strText == u"." || strText == u".." || strText.FindOneOf(u"/\\") >= 0) return FALSE;
  const CString ext = ExtensionOf(strPath);
  CString name = strText;
  if (!ext.IsEmpty() && name.Right(ext.GetLength()) != ext) name += ext;
  return ExplorerRenameFile(strPath, name, pNewPath);
}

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

CDIB* MakeExplorerThumbnail(CKXObject* pStudiable, const CKXPalette* pPalette) {
  if (!pStudiable || !pStudiable->IsValid(FALSE)) return nullptr;
  const RECT box{0, 0, kThumbnailSize, kThumbnailSize};
  return MakeStudiableThumbnail(pStudiable, pPalette, box);
}

// ---- the folder's files in the background

struct CExplorerFolderListing::TLoaded {
  unsigned nGeneration = 0;
  CString strPath;
  CObArray studiables;  // owned
  ~TLoaded() {
    for (INT_PTR i = 0; i < studiables.GetSize(); ++i) delete studiables[i];
  }
};

CExplorerFolderListing::TEntry::TEntry() = default;
CExplorerFolderListing::TEntry::TEntry(TEntry&&) noexcept = default;
CExplorerFolderListing::TEntry& CExplorerFolderListing::TEntry::operator=(TEntry&&) noexcept = default;
CExplorerFolderListing::TEntry::~TEntry() = default;

CExplorerFolderListing::CExplorerFolderListing(int nLoadingValue) : m_nLoadingValue(nLoadingValue) {}

CExplorerFolderListing::~CExplorerFolderListing() { Cancel(); }

void CExplorerFolderListing::Join() {
  if (m_worker.joinable()) m_worker.join();
}

void CExplorerFolderListing::Cancel() {
  // A new generation makes the worker stop after its present file and its results stale.
  ++m_nGeneration;
  Join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ready.clear();
  m_bRunning = false;
}

void CExplorerFolderListing::Start(const CString& strFolder, const std::vector<CString>& extensions) {
  Cancel();
  m_strFolder = strFolder;
  m_nExamined = 0;
  m_bRunning = true;
  const unsigned generation = m_nGeneration.load();
  m_worker = std::thread(&CExplorerFolderListing::Run, this, generation, strFolder, extensions);
}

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
        for (INT_PTR i = 0; i < loaded->studiables.GetSize(); ++i) delete loaded->studiables[i];
        loaded->studiables.RemoveAll();
      }
    }
    ++m_nExamined;
    if (loaded->studiables.GetSize() == 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nGeneration.load() != nGeneration) return;
    m_ready.push_back(std::move(loaded));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nGeneration.load() == nGeneration) m_bRunning = false;
  m_done.notify_all();
}

BOOL CExplorerFolderListing::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bRunning || !m_ready.empty();
}

void CExplorerFolderListing::WaitUntilDone() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [this] { return !m_bRunning.load(); });
}

std::vector<CExplorerFolderListing::TEntry> CExplorerFolderListing::TakeFinished(const CKXPalette* pPalette) {
  std::deque<std::unique_ptr<TLoaded>> taken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_ready);
  }
  std::vector<TEntry> out;
  for (auto& loaded : taken) {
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
