/*
 * Turns a browse-for-folder request into a heap-allocated item list holding the chosen path. Each
 * SHBrowseForFolder call with a request builds one QFolderPickerRun, which creates the host window
 * and takes the folder either from the answer hook or from a QFileDialog embedded in that window.
 * The caller's callback steers the picker by sending messages to the host, which forwards them
 * through function slots the run fills in. Both routes pass the folder through Acceptable before
 * it is returned.
 */
#include "FolderPicker.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#include "AppGui.h"
#include "Controls.h"
#include "WinApp.h"
#include "WndImpl.h"

struct QItemIdList {
  CString strPath;
};

namespace {

PFN_FOLDER_PICKER_ANSWER g_pfnAnswer = nullptr;

constexpr int kLine = 20;  // height of the instruction and status lines

// Backslashes become slashes first, because Qt's path functions split on slashes. A relative path
// is resolved against the current directory and dots are folded, so /data\x/../y gives /data/y.
QString CleanPath(const CString& s) {
  CString t(s);
  t.Replace(u'\\', u'/');
  return QDir::cleanPath(QDir(QStr(t)).absolutePath());
}

// The picker's window: the callback talks to it.
class QFolderPickerHost : public CWnd {
 public:
  // Slots left empty are skipped: the hook route fills only this one, while Show fills all four.
  std::function<void(const CString&)> selecting;  // BFFM_SETSELECTION
  std::function<void(BOOL)> enablingOk;
  std::function<void()> closing;
  std::function<void(int, int)> sized;
  CString m_strSelection;
  CStatic m_title, m_status;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case BFFM_SETSELECTION: {
        CString path;
        if (wParam) path = lParam ? CString(reinterpret_cast<LPCWSTR>(lParam)) : CString();
        else if (lParam) path = reinterpret_cast<const QItemIdList*>(lParam)->strPath;
        if (path.IsEmpty()) return 0;
        // Stored before the slot runs, since Answer reads it back once the callback has handled
        // BFFM_INITIALIZED. An empty path has already returned, so it cannot clear a selection.
        m_strSelection = path;
        if (selecting) selecting(path);
        return 0;
      }
      case BFFM_SETSTATUSTEXT:
        if (m_status.m_hWnd) m_status.SetWindowText(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
        return 0;
      case BFFM_ENABLEOK:
        if (enablingOk) enablingOk(static_cast<BOOL>(lParam));
        return 0;
      case WM_CLOSE:
        // The message stops here instead of reaching the default handling, which would destroy the
        // window under the modal loop; Run destroys it later.
        if (closing) closing();
        return 0;
      case WM_SIZE:
        if (sized) sized(LOWORD(lParam), HIWORD(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
      default: return CWnd::WindowProc(message, wParam, lParam);
    }
  }
};

class QFolderPickerRun {
 public:
  explicit QFolderPickerRun(LPBROWSEINFO bi) : m_bi(bi) {}

  LPITEMIDLIST Run() {
    QEnsureApplication();
    if (m_bi->pidlRoot) m_root = CleanPath(m_bi->pidlRoot->strPath);
    CWnd* pOwner = m_bi->hwndOwner && IsWindow(m_bi->hwndOwner) ? CWnd::FromHandle(m_bi->hwndOwner) : nullptr;
    if (!pOwner) {
      CWinApp* app = AfxGetApp();
      pOwner = app && app->m_pMainWnd && IsWindow(app->m_pMainWnd->m_hWnd) ? app->m_pMainWnd : nullptr;
    }
    CWnd* pTop = pOwner ? pOwner->GetTopLevelParent() : nullptr;
    LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    if (!m_host.CreateEx(0, cls, u"Browse for Folder", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 520,
                         440, pTop ? pTop->m_hWnd : nullptr, nullptr))
      return nullptr;
    CRect rc;
    m_host.GetClientRect(&rc);
    m_host.m_title.Create(m_bi->lpszTitle ? m_bi->lpszTitle : u"", WS_CHILD | WS_VISIBLE | SS_LEFT,
                          CRect(8, 4, rc.right - 8, 4 + kLine), &m_host, IDC_BFF_TITLE);
    m_host.m_status.Create(u"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                           CRect(8, rc.bottom - kLine - 2, rc.right - 8, rc.bottom - 2), &m_host, IDC_BFF_STATUS);
    CString start = m_bi->pidlRoot ? m_bi->pidlRoot->strPath : CString();
    m_host.m_strSelection = start;

    QString chosen;
    bool bChosen = g_pfnAnswer ? Answer(chosen) : Show(pTop, chosen);
    m_host.DestroyWindow();
    if (!bChosen) return nullptr;
    auto* pidl = new QItemIdList{CStr(chosen)};
    if (m_bi->pszDisplayName) {
      QString name = QFileInfo(chosen).fileName();
      if (name.isEmpty()) name = chosen;  // the root folder
      const CString n = CStr(name);
      const int len = std::min(n.GetLength(), MAX_PATH - 1);
      std::copy_n(n.GetString(), len, m_bi->pszDisplayName);
      m_bi->pszDisplayName[len] = 0;
    }
    m_bi->iImage = 0;
    return pidl;
  }

 private:
  void Notify(UINT uMsg, LPARAM lParam) {
    if (m_bi->lpfn) m_bi->lpfn(m_host.m_hWnd, uMsg, lParam, m_bi->lParam);
  }
  // The list lives on the stack, so the callback may use the pointer only during the call and must
  // not free it.
  void NotifySelection(const CString& path) {
    QItemIdList pidl{path};
    Notify(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&pidl));
  }

  // Only existing folders, and under the root when there is one.
  bool Acceptable(const QString& path) const {
    QFileInfo info(path);
    if (!info.exists() || !info.isDir()) return false;
    if (m_root.isEmpty()) return true;
    const QString p = QDir::cleanPath(info.absoluteFilePath());
    // The slash added to the root keeps out siblings that merely share its prefix: with root
    // /data, /data/x passes and /database does not. A root of / already ends in one and gets no
    // second.
    return p == m_root || p.startsWith(m_root.endsWith(u'/') ? m_root : m_root + u'/');
  }

  // Stands in for the user. The callback hears BFFM_INITIALIZED first and may change the
  // selection, which the hook then receives and can overwrite. With nobody to ask again, an
  // unacceptable folder counts as a cancel.
  bool Answer(QString& chosen) {
    m_host.selecting = [this](const CString& path) { NotifySelection(path); };
    Notify(BFFM_INITIALIZED, 0);
    CString folder = m_host.m_strSelection;
    if (!folder.IsEmpty()) NotifySelection(folder);
    if (!g_pfnAnswer(m_host.m_hWnd, folder)) return false;
    chosen = CleanPath(folder);
    if (!Acceptable(chosen)) return false;
    NotifySelection(CStr(chosen));
    return true;
  }

  bool Show(CWnd* pTop, QString& chosen) {
    QWndImpl* pHost = m_host.QImpl();
    auto* fd = new QFileDialog(pHost->client, Qt::Widget);
    fd->setFileMode(QFileDialog::Directory);
    fd->setOption(QFileDialog::ShowDirsOnly, true);
    fd->setOption(QFileDialog::DontUseNativeDialog, true);
    fd->setSizeGripEnabled(false);
    if (!m_root.isEmpty()) fd->setDirectory(m_root);
    CRect rc;
    m_host.GetClientRect(&rc);
    auto layout = [this, fd](int cx, int cy) {
      fd->setGeometry(0, kLine + 8, cx, std::max(0, cy - 2 * kLine - 12));
      m_host.m_title.MoveWindow(8, 4, std::max(0, cx - 16), kLine);
      m_host.m_status.MoveWindow(8, cy - kLine - 2, std::max(0, cx - 16), kLine);
    };
    layout(rc.Width(), rc.Height());
    m_host.sized = layout;

    bool bRunning = true, bAccepted = false;
    m_host.closing = [&] { bRunning = false; };
    m_host.selecting = [fd](const CString& path) {
      QFileInfo info(QStr(path));
      // Opens the parent and selects the folder inside it: /a/b shows /a with b marked.
      fd->setDirectory(info.absolutePath());
      fd->selectFile(info.absoluteFilePath());
    };
    m_host.enablingOk = [fd](BOOL bEnable) {
      for (QAbstractButton* b : fd->findChildren<QAbstractButton*>())
        if (b->text() == fd->labelText(QFileDialog::Accept)) b->setEnabled(bEnable);
    };
    QObject::connect(fd, &QFileDialog::currentChanged, [this](const QString& path) { NotifySelection(CStr(path)); });
    QObject::connect(fd, &QFileDialog::finished, [&](int r) {
      if (r == QDialog::Accepted) {
        const QStringList files = fd->selectedFiles();
        const QString path = files.isEmpty() ? fd->directory().absolutePath() : files.front();
        if (!Acceptable(path)) {
          // An accepted dialog has already hidden itself, so it must be shown again; bRunning
          // stays true and the loop goes on.
          fd->show();  // a folder outside the root or gone: keep choosing
          return;
        }
        chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        bAccepted = true;
      }
      bRunning = false;
    });
    m_host.CenterWindow(pTop);
    fd->show();
    m_host.ShowWindow(SW_SHOW);
    // Sent only now that the slots are filled, so a selection or button state the callback sets
    // here reaches the dialog.
    Notify(BFFM_INITIALIZED, 0);

    QRunModalLoopOver(m_host.m_hWnd, pTop, &bRunning);
    // A WM_SIZE sent while the host is torn down must no longer lay out the dialog.
    m_host.sized = nullptr;
    return bAccepted;
  }

  LPBROWSEINFO m_bi;
  QString m_root;
  QFolderPickerHost m_host;
};

}  // namespace

void QSetFolderPickerAnswer(PFN_FOLDER_PICKER_ANSWER pfn) { g_pfnAnswer = pfn; }

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi) {
  if (!lpbi) return nullptr;
  QFolderPickerRun run(lpbi);
  return run.Run();
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPWSTR pszPath) {
  if (!pidl || !pszPath) return FALSE;
  const CString& p = pidl->strPath;
  // A path is never truncated: one that leaves no room for the terminator gives an empty string
  // and FALSE.
  if (p.IsEmpty() || p.GetLength() >= MAX_PATH) {
    pszPath[0] = 0;
    return FALSE;
  }
  std::copy_n(p.GetString(), p.GetLength(), pszPath);
  pszPath[p.GetLength()] = 0;
  return TRUE;
}

LPITEMIDLIST ILCreateFromPath(LPCWSTR pszPath) {
  if (!pszPath || !*pszPath) return nullptr;
  return new QItemIdList{CString(pszPath)};
}

// Takes only lists made with new, as SHBrowseForFolder and ILCreateFromPath do; null does nothing.
void ILFree(LPITEMIDLIST pidl) { delete pidl; }
