// Running the file dialog: the toolkit's (non-native) dialog inside a window of ours, with the
// program's child template around it and the hooks of CFileDialog.
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <vector>

#include "AppGui.h"
#include "WinApp.h"
#include "FileDialog.h"
#include "Resources.h"
#include "WndImpl.h"

namespace {

// The toolkit's dialog, asking before it accepts a name.
class QHookedFileDialog : public QFileDialog {
 public:
  QHookedFileDialog(QWidget* parent, Qt::WindowFlags f) : QFileDialog(parent, f) {}
  std::function<bool()> accepting;  // false keeps the dialog open

  void done(int result) override {
    if (result == QDialog::Accepted && accepting && !accepting()) return;
    QFileDialog::done(result);
  }
};

// The dialog's frame window: closing it cancels; resizing gives the standard controls the room.
class QFileDialogHost : public CWnd {
 public:
  std::function<void()> closing;
  std::function<void(int, int)> sized;
  // Activation and the focus given to the frame go on to the standard controls.
  std::function<void()> focused;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      if (closing) closing();
      return 0;
    }
    if (message == WM_SIZE && sized) sized(LOWORD(lParam), HIWORD(lParam));
    if (focused && (message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE))) {
      focused();
      if (message == WM_SETFOCUS) return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct ChildRect {
  CWnd* pWnd;
  CRect rect;
};

}  // namespace

// The run of one CFileDialog::DoModal.
class QFileDialogRun {
 public:
  explicit QFileDialogRun(CFileDialog* pDlg) : m_p(pDlg) { m_p->m_pRun = this; }
  ~QFileDialogRun() { m_p->m_pRun = nullptr; }

  // OK and Cancel of the template: as the standard controls' own buttons.
  void Accept() {
    if (m_fd) static_cast<QDialog*>(m_fd)->accept();
  }
  void Cancel() {
    if (m_fd) m_fd->reject();
    else m_bCancelled = true;
  }

  INT_PTR Run() {
    QEnsureApplication();
    m_filters = QParseFileFilter(m_p->m_ofn.lpstrFilter);
    CWnd* pOwner = m_p->m_pParentWnd;
    if (pOwner == nullptr && m_p->m_ofn.hwndOwner != nullptr) pOwner = CWnd::FromHandle(m_p->m_ofn.hwndOwner);
    if (pOwner == nullptr) {
      CWinApp* app = AfxGetApp();
      pOwner = app ? app->m_pMainWnd : nullptr;
    }
    if (pOwner != nullptr && !IsWindow(pOwner->m_hWnd)) pOwner = nullptr;
    CWnd* pTop = pOwner ? pOwner->GetTopLevelParent() : nullptr;

    const DWORD flags = m_p->m_ofn.Flags;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | ((flags & OFN_ENABLESIZING) ? WS_THICKFRAME : 0);
    LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CString title = m_p->m_ofn.lpstrTitle ? CString(m_p->m_ofn.lpstrTitle) : CString(m_p->m_bOpenFileDialog ? u"Open" : u"Save As");
    if (!m_host.CreateEx(0, cls, title, style, 0, 0, 400, 300, pTop ? pTop->m_hWnd : nullptr, nullptr)) return IDCANCEL;

    INT_PTR nResult = IDCANCEL;
    if (CreateChildTemplate()) nResult = CFileDialog::s_pfnAnswer != nullptr ? Answer() : Show(pTop);
    if (m_p->m_hWnd != nullptr) m_p->DestroyWindow();
    m_host.DestroyWindow();
    return nResult;
  }

 private:
  // The program's child template as the dialog object's window, in the host; TRUE without one.
  BOOL CreateChildTemplate() {
    const OPENFILENAME& ofn = m_p->m_ofn;
    if (!(ofn.Flags & OFN_ENABLETEMPLATE) || ofn.lpTemplateName == nullptr) return TRUE;
    HINSTANCE hOld = AfxGetResourceHandle();
    if (ofn.hInstance != nullptr) AfxSetResourceHandle(ofn.hInstance);
    const BOOL bOk = m_p->CDialog::Create(ofn.lpTemplateName, &m_host);
    AfxSetResourceHandle(hOld);
    return bOk;
  }

  // Tests and automation: the answer function plays the user.
  INT_PTR Answer() {
    m_p->OnInitDone();
    for (int nAsk = 0; nAsk < 100; ++nAsk) {
      std::vector<CString> files;
      DWORD index = m_p->m_ofn.nFilterIndex == 0 ? 1 : m_p->m_ofn.nFilterIndex;
      if (!CFileDialog::s_pfnAnswer(m_p, files, index) || files.empty() || m_bCancelled) return IDCANCEL;
      m_p->m_ofn.nFilterIndex = index;
      m_p->SetSelection(files);
      m_p->OnFileNameChange();
      if (m_p->AcceptFiles(files, index)) return IDOK;
    }
    return IDCANCEL;
  }

  INT_PTR Show(CWnd* pTop) {
    const OPENFILENAME& ofn = m_p->m_ofn;
    QWndImpl* pHost = m_host.QImpl();
    // The toolkit makes every dialog a window of its own: the standard controls must be a child of
    // the host, where the placeholder stands, to take input while the host is the modal window.
    auto* fd = new QHookedFileDialog(pHost->client, Qt::Widget);
    fd->setWindowFlags(Qt::Widget);
    m_fd = fd;
    fd->setAcceptMode(m_p->m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    fd->setFileMode(!m_p->m_bOpenFileDialog                   ? QFileDialog::AnyFile
                    : (ofn.Flags & OFN_ALLOWMULTISELECT)      ? QFileDialog::ExistingFiles
                    : (ofn.Flags & OFN_FILEMUSTEXIST)         ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    // The overwrite question is ours: it must see the name with its default extension.
    fd->setOption(QFileDialog::DontConfirmOverwrite, true);
    fd->setOption(QFileDialog::DontUseNativeDialog, true);
    fd->setSizeGripEnabled(false);
    QStringList qfilters;
    for (const QFileFilter& f : m_filters) {
      QString pats = QStr(f.strPatterns);
      pats.replace(u';', u' ');
      // The toolkit reads the patterns from the parentheses that end the text; a description that
      // already ends with them (as most do) is shown as it stands, not with them twice.
      const QString desc = QStr(f.strDescription);
      const QString tail = u"("_qs + pats + u")"_qs;
      qfilters << (desc.trimmed().endsWith(tail, Qt::CaseInsensitive) ? desc.trimmed() : desc + u" "_qs + tail);
    }
    const DWORD index = ofn.nFilterIndex == 0 ? 1 : ofn.nFilterIndex;
    if (!qfilters.isEmpty()) {
      fd->setNameFilters(qfilters);
      if (index >= 1 && index <= static_cast<DWORD>(qfilters.size())) fd->selectNameFilter(qfilters[static_cast<int>(index) - 1]);
    }
    CString initial(ofn.lpstrFile ? ofn.lpstrFile : u"");
    initial.Replace(u'\\', u'/');
    if (ofn.lpstrInitialDir) fd->setDirectory(QStr(ofn.lpstrInitialDir));
    // A pattern as the initial name ("folder/*.qrl") only says where to look: the name field stays empty.
    const int nSlash = initial.ReverseFind(u'/');
    if (initial.Mid(nSlash + 1).FindOneOf(u"*?") >= 0) {
      if (nSlash >= 0) fd->setDirectory(QStr(initial.Left(std::max(nSlash, 1))));
    } else if (!initial.IsEmpty()) {
      fd->selectFile(QStr(initial));
    }

    bool bRunning = true;
    int nQtResult = QDialog::Rejected;
    fd->accepting = [&] {
      std::vector<CString> files;
      for (const QString& f : fd->selectedFiles()) files.push_back(CStr(f));
      const int sel = static_cast<int>(qfilters.indexOf(fd->selectedNameFilter()));
      return files.empty() || m_p->AcceptFiles(files, sel >= 0 ? static_cast<DWORD>(sel + 1) : index, m_host.m_hWnd);
    };
    QObject::connect(fd, &QFileDialog::finished, [&](int r) {
      nQtResult = r;
      bRunning = false;
    });
    QObject::connect(fd, &QFileDialog::currentChanged, [this, fd](const QString& path) {
      std::vector<CString> sel{CStr(path)};
      // Several names selected: all of them, the current one first.
      // (The toolkit's list may still hold the name typed before, a folder: only files count.)
      if (m_p->m_ofn.Flags & OFN_ALLOWMULTISELECT)
        for (const QString& f : fd->selectedFiles())
          if (f != path && QFileInfo(f).isFile()) sel.push_back(CStr(f));
      m_p->SetSelection(sel);
      m_p->OnFileNameChange();
    });
    QObject::connect(fd, &QFileDialog::directoryEntered, [this](const QString&) { m_p->OnFolderChange(); });
    // The filter index follows the user's choice while the dialog is open.
    QObject::connect(fd, &QFileDialog::filterSelected, [this, qfilters](const QString& f) {
      const int sel = static_cast<int>(qfilters.indexOf(f));
      if (sel >= 0) m_p->m_ofn.nFilterIndex = static_cast<DWORD>(sel + 1);
      m_p->OnTypeChange();
    });
    m_host.closing = [&] { bRunning = false; };
    // The detail list's columns take the width of their texts once a folder is read, so that the
    // type of a file ("vlk File") is not cut; the name column keeps what remains.
    if (auto* pTree = fd->findChild<QTreeView*>(u"treeView"_qs)) {
      if (auto* pModel = fd->findChild<QFileSystemModel*>()) {
        QObject::connect(pModel, &QFileSystemModel::directoryLoaded, pTree, [pTree] {
          for (int column = 1; column < pTree->header()->count(); ++column) pTree->resizeColumnToContents(column);
        });
      }
    }

    Arrange(fd);
    m_host.sized = [this, fd](int cx, int cy) { Layout(fd, cx - m_base.cx, cy - m_base.cy); };
    m_host.CenterWindow(pTop);
    if (m_p->m_hWnd != nullptr) m_p->ShowWindow(SW_SHOW);
    fd->show();
    fd->raise();
    m_host.ShowWindow(SW_SHOW);
    m_host.SetActiveWindow();
    // The name field takes the keys first, as in the system's own dialog; the frame itself never
    // keeps the focus (activation and SetFocus give it to the frame's client).
    QLineEdit* pName = fd->findChild<QLineEdit*>(u"fileNameEdit"_qs);
    m_host.focused = [fd, pName] {
      QWidget* pLast = fd->focusWidget();
      if (pLast == nullptr || pLast == fd) pLast = pName;
      if (pLast != nullptr) pLast->setFocus(Qt::OtherFocusReason);
    };
    pHost->client->setFocusPolicy(Qt::NoFocus);
    if (m_p->m_hWnd != nullptr) m_p->QImpl()->client->setFocusPolicy(Qt::NoFocus);
    if (pName != nullptr) pName->setFocus(Qt::ActiveWindowFocusReason);
    m_p->OnInitDone();

    QRunModalLoopOver(m_host.m_hWnd, pTop, &bRunning);
    m_host.sized = nullptr;
    m_host.focused = nullptr;
    m_fd = nullptr;
    return nQtResult == QDialog::Accepted && !m_p->m_files.empty() ? IDOK : IDCANCEL;
  }

  // Places the standard controls and the template's and sizes the host to hold them.
  void Arrange(QHookedFileDialog* fd) {
    const QSize hint = fd->sizeHint().expandedTo(QSize(480, 320));
    if (m_p->m_hWnd == nullptr) {
      m_base = CSize(hint.width(), hint.height());
    } else {
      CRect child;
      m_p->GetWindowRect(&child);
      m_childSize = CSize(child.Width(), child.Height());
      if (CWnd* pPlace = m_p->GetDlgItem(stc32)) {
        pPlace->GetWindowRect(&m_place);
        m_p->ScreenToClient(&m_place);
        pPlace->ShowWindow(SW_HIDE);
        m_bPlaceholder = true;
      }
      for (CWnd* c = m_p->GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
        CRect r;
        c->GetWindowRect(&r);
        m_p->ScreenToClient(&r);
        m_children.push_back({c, r});
      }
      if (m_bPlaceholder) {
        m_grow = CSize(std::max(0, hint.width() - m_place.Width()), std::max(0, hint.height() - m_place.Height()));
        m_base = CSize(m_childSize.cx + m_grow.cx, m_childSize.cy + m_grow.cy);
      } else {
        m_base = CSize(std::max<int>(hint.width(), m_childSize.cx), hint.height() + m_childSize.cy);
        m_grow = CSize(m_base.cx, hint.height());
      }
    }
    CRect window, client;
    m_host.GetWindowRect(&window);
    m_host.GetClientRect(&client);
    m_host.SetWindowPos(nullptr, 0, 0, m_base.cx + window.Width() - client.Width(),
                        m_base.cy + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame's size is known only once the window has one: lay out in the client it really got.
    m_host.GetClientRect(&client);
    Layout(fd, client.Width() - m_base.cx, client.Height() - m_base.cy);
  }

  // The layout with (dx, dy) more room than the base size. Less room (a window shrunk by its frame once
  // the frame is known, or by the user) shrinks the standard controls, which keep following the client.
  void Layout(QHookedFileDialog* fd, int dx, int dy) {
    if (m_p->m_hWnd == nullptr) {
      fd->setGeometry(0, 0, m_base.cx + dx, m_base.cy + dy);
      return;
    }
    if (m_bPlaceholder) {
      const int gx = m_grow.cx + dx, gy = m_grow.cy + dy;
      for (const ChildRect& c : m_children) {
        CRect r = c.rect;
        if (r.left >= m_place.right) r.OffsetRect(gx, 0);
        if (r.top >= m_place.bottom) r.OffsetRect(0, gy);
        c.pWnd->MoveWindow(&r, FALSE);
      }
      m_p->MoveWindow(0, 0, m_childSize.cx + gx, m_childSize.cy + gy);
      fd->setGeometry(m_place.left, m_place.top, m_place.Width() + gx, m_place.Height() + gy);
    } else {
      fd->setGeometry(0, 0, m_base.cx + dx, m_grow.cy + dy);
      m_p->MoveWindow(0, m_grow.cy + dy, m_childSize.cx, m_childSize.cy);
    }
    fd->raise();
  }

  CFileDialog* m_p;
  QHookedFileDialog* m_fd = nullptr;  // shown: the standard controls
  bool m_bCancelled = false;          // answered: the template cancelled
  QFileDialogHost m_host;
  std::vector<QFileFilter> m_filters;
  std::vector<ChildRect> m_children;  // the template's controls where the template puts them
  CRect m_place;                      // the placeholder
  bool m_bPlaceholder = false;
  CSize m_childSize;                  // the template's size
  CSize m_grow;                       // placeholder: growth to the standard size; else (width, standard height)
  CSize m_base;                       // the host's client size before any resizing
};

INT_PTR CFileDialog::DoModal() {
  m_files.clear();
  QFileDialogRun run(this);
  const INT_PTR nResult = run.Run();
  if (nResult != IDOK) m_files.clear();
  return nResult;
}

void CFileDialog::OnOK() {
  if (m_pRun) m_pRun->Accept();
}

void CFileDialog::OnCancel() {
  if (m_pRun) m_pRun->Cancel();
}

void CFileDialog::SetSelection(const std::vector<CString>& paths) { m_files = paths; }

namespace {

// lpstrFile as the system fills it for several names: "folder\0name\0name\0\0"; FALSE when it does not fit.
BOOL WriteMultiSelection(const std::vector<CString>& files, LPTSTR pBuffer, DWORD nMax) {
  const CString& first = files.front();
  const int slash = std::max(first.ReverseFind(u'/'), first.ReverseFind(u'\\'));
  const CString folder = first.Left(std::max(slash, 0));
  std::u16string out(folder.GetString());
  out += u'\0';
  for (const CString& f : files) {
    const int s = std::max(f.ReverseFind(u'/'), f.ReverseFind(u'\\'));
    out += f.Mid(s + 1).GetString();
    out += u'\0';
  }
  out += u'\0';
  if (out.size() > nMax) return FALSE;
  std::copy(out.begin(), out.end(), pBuffer);
  return TRUE;
}

}  // namespace

BOOL CFileDialog::AcceptFiles(const std::vector<CString>& files, DWORD nFilterIndex, HWND hAsking) {
  const std::vector<QFileFilter> filters = QParseFileFilter(m_ofn.lpstrFilter);
  m_ofn.nFilterIndex = nFilterIndex;
  const QFileFilter* pFilter = nFilterIndex >= 1 && nFilterIndex <= filters.size() ? &filters[nFilterIndex - 1] : nullptr;
  m_files.clear();
  for (const CString& f : files) m_files.push_back(m_bOpenFileDialog ? f : QApplyDefaultExtension(f, m_ofn.lpstrDefExt, pFilter));
  if (hAsking && !m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(QStr(m_files.front()))) {
    const CString strText = m_files.front() + u" already exists.\nDo you want to replace it?";
    CString strTitle;
    if (CWnd* pAsking = CWnd::FromHandle(hAsking)) pAsking->GetWindowText(strTitle);
    constexpr UINT kYesNoWarning = 0x0004 | 0x0030;  // MB_YESNO | MB_ICONEXCLAMATION
    if (::MessageBox(hAsking, strText, strTitle, kYesNoWarning) != IDYES) return FALSE;
  }
  if (m_ofn.lpstrFile != nullptr && m_ofn.nMaxFile > 0 && (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_files.size() > 1) {
    if (!WriteMultiSelection(m_files, m_ofn.lpstrFile, m_ofn.nMaxFile)) m_ofn.lpstrFile[0] = 0;
  } else if (m_ofn.lpstrFile != nullptr && m_ofn.nMaxFile > 0) {
    const CString& first = m_files.front();
    const int n = std::min(first.GetLength(), static_cast<int>(m_ofn.nMaxFile) - 1);
    std::copy(first.GetString(), first.GetString() + n, m_ofn.lpstrFile);
    m_ofn.lpstrFile[n] = 0;
  }
  return OnFileNameOK() ? FALSE : TRUE;
}
