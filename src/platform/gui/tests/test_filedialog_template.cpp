// File dialogs with a child template: the template's window and its first values, the placeholder
// layout, the selection and OK hooks, both answered and shown on the toolkit's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "AppGui.h"
#include "FileDialog.h"
#include "Resources.h"
#include "ScratchFolder.h"
#include "WndImpl.h"

namespace filedialog_template_test {

constexpr UINT kWithPlace = 9101;
constexpr UINT kBelow = 9102;
constexpr UINT kOption1 = 1056;
constexpr UINT kOption2 = 1057;
constexpr UINT kGroup = 8042;

const DWORD kChild = WS_CHILD | WS_VISIBLE;
const QRcDialogItem kPlaceItems[] = {
    {kChild | SS_LEFT, 0, 0, 0, 0, 197, 206, stc32, QRC_CLASS_STATIC, u"Static", u"", 0},
    {kChild | BS_GROUPBOX, 0, 0, 200, 0, 90, 160, kGroup, QRC_CLASS_BUTTON, u"Button", u"Preview", 0},
    {kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 200, 170, 90, 10, kOption1, QRC_CLASS_BUTTON, u"Button", u"One", 0},
    {kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 4, 210, 90, 10, kOption2, QRC_CLASS_BUTTON, u"Button", u"Two", 0},
};
const QRcDialogItem kBelowItems[] = {
    {kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 5, 5, 90, 10, kOption1, QRC_CLASS_BUTTON, u"Button", u"One", 0},
};
const DWORD kTemplateStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_SETFONT;
const QRcDialog kDialogs[] = {
    {kWithPlace, nullptr, TRUE, kTemplateStyle, 0, 0, 0, 0, 295, 222, nullptr, nullptr, 0, nullptr, 8, 400, 0, 1,
     u"MS Shell Dlg", kPlaceItems, static_cast<UINT>(std::size(kPlaceItems))},
    {kBelow, nullptr, TRUE, kTemplateStyle, 0, 0, 0, 0, 200, 20, nullptr, nullptr, 0, nullptr, 8, 400, 0, 1,
     u"MS Shell Dlg", kBelowItems, static_cast<UINT>(std::size(kBelowItems))},
};

const QResourceTables g_tables = [] {
  QResourceTables t{};
  t.pDialogs = kDialogs;
  t.nDialogs = static_cast<UINT>(std::size(kDialogs));
  return t;
}();

// A dialog with an option check box, as the program's dialogs use the hooks.
class COptionDialog : public CFileDialog {
 public:
  COptionDialog(BOOL bOpen, UINT nTemplate)
      : CFileDialog(bOpen, u"qrl", nullptr, OFN_HIDEREADONLY | OFN_ENABLESIZING, u"Documents (*.qrl)|*.qrl||") {
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(nTemplate);
    m_ofn.hInstance = QResourceHandleFromTables(&g_tables);
  }
  BOOL m_bOption = TRUE;  // in: the first state; out: the state at OK
  int m_nInits = 0, m_nChanges = 0, m_nOks = 0;
  std::function<BOOL(const CString&)> refuse = [](const CString&) { return FALSE; };
  std::vector<CString> m_selections;

  BOOL OnInitDialog() override {
    ++m_nInits;
    CheckDlgButton(kOption1, m_bOption ? BST_CHECKED : BST_UNCHECKED);
    return CFileDialog::OnInitDialog();
  }
  void OnFileNameChange() override {
    ++m_nChanges;
    m_selections.push_back(GetPathName());
  }
  BOOL OnFileNameOK() override {
    ++m_nOks;
    if (refuse(GetPathName())) return TRUE;
    m_bOption = IsDlgButtonChecked(kOption1) == BST_CHECKED;
    return FALSE;
  }
};

// Runs the function on the shown toolkit dialog once it is there.
void OnShown(std::function<void(QFileDialog*)> f) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [f, poll] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* fd = w->findChild<QFileDialog*>(); fd != nullptr && fd->isVisible()) return f(fd);
    QTimer::singleShot(5, *poll);
  };
  QTimer::singleShot(0, *poll);
}

CRect PixelRect(CWnd* pWnd, CWnd* pRelativeTo) {
  CRect r;
  pWnd->GetWindowRect(&r);
  pRelativeTo->ScreenToClient(&r);
  return r;
}

}  // namespace filedialog_template_test

using namespace filedialog_template_test;

TEST(FileDialogTemplate, AnsweredDialogRunsTheHooksAndAsksAgainWhenRefused) {
  QEnsureApplication();
  COptionDialog dlg(FALSE, kWithPlace);
  dlg.refuse = [](const CString& path) { return path.Right(5) == CString(u"a.qrl") ? TRUE : FALSE; };
  int nAsks = 0;
  static COptionDialog* s_pDlg;
  s_pDlg = &dlg;
  static int* s_pAsks;
  s_pAsks = &nAsks;
  CFileDialog::s_pfnAnswer = [](CFileDialog* p, std::vector<CString>& files, DWORD&) -> BOOL {
    EXPECT_EQ(p, s_pDlg);
    // The template is there with the values OnInitDialog gave it; the user unticks the option.
    if (++*s_pAsks == 1) {
      EXPECT_EQ(BST_CHECKED, p->IsDlgButtonChecked(kOption1));
    }
    p->CheckDlgButton(kOption1, BST_UNCHECKED);
    files = {*s_pAsks == 1 ? CString(u"/data/a") : CString(u"/data/b")};
    return TRUE;
  };
  EXPECT_EQ(IDOK, dlg.DoModal());
  CFileDialog::s_pfnAnswer = nullptr;
  EXPECT_EQ(2, nAsks);
  EXPECT_EQ(1, dlg.m_nInits);
  EXPECT_EQ(2, dlg.m_nOks);
  EXPECT_EQ((std::vector<CString>{u"/data/a", u"/data/b"}), dlg.m_selections);
  EXPECT_EQ(CString(u"/data/b.qrl"), dlg.GetPathName());
  EXPECT_FALSE(dlg.m_bOption);
  EXPECT_EQ(nullptr, dlg.m_hWnd);  // the template's window goes with the dialog
}

TEST(FileDialogTemplate, AMissingTemplateCancels) {
  COptionDialog dlg(TRUE, 4242);
  CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>& files, DWORD&) -> BOOL {
    files = {u"/data/x.qrl"};
    return TRUE;
  };
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  CFileDialog::s_pfnAnswer = nullptr;
}

TEST(FileDialogTemplate, StandardControlsTakeThePlaceholderAndTheOthersMove) {
  QEnsureApplication();
  const QScratchFolder scratch("qfiledlgtest");
  const std::filesystem::path dir = scratch.Path();
  const CString folder = CString::FromUtf8(dir.string());
  COptionDialog dlg(FALSE, kWithPlace);
  dlg.m_ofn.lpstrInitialDir = folder;
  dlg.refuse = [](const CString& path) { return path.Right(9) == CString(u"first.qrl") ? TRUE : FALSE; };
  OnShown([&](QFileDialog* fd) {
    // Placeholder 197 x 206 dialog units at (0, 0) = 296 x 335 pixels: the standard controls start
    // there and grow; the option right of it and the one below it move by the growth.
    const QRect std = fd->geometry();
    EXPECT_EQ(QPoint(0, 0), std.topLeft());
    EXPECT_GE(std.width(), 296);
    EXPECT_GE(std.height(), 335);
    const CRect right = PixelRect(dlg.GetDlgItem(kOption1), &dlg);
    const CRect below = PixelRect(dlg.GetDlgItem(kOption2), &dlg);
    EXPECT_EQ(300 + std.width() - 296, right.left);
    EXPECT_EQ(341 + std.height() - 335, below.top);
    EXPECT_EQ(6, below.left);
    EXPECT_FALSE(dlg.GetDlgItem(stc32)->IsWindowVisible());
    fd->selectFile(u"first"_qs);
    static_cast<QDialog*>(fd)->accept();  // refused: stays open
    EXPECT_TRUE(fd->isVisible());
    fd->selectFile(u"second"_qs);
    static_cast<QDialog*>(fd)->accept();
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(2, dlg.m_nOks);
  EXPECT_EQ(CString::FromUtf8((dir / "second.qrl").string()), dlg.GetPathName());
  EXPECT_TRUE(dlg.m_bOption);
  std::filesystem::remove_all(dir);
}

void SendKey(QWidget* w, int qtKey) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// The shown dialog is one window over its disabled owner, centred on it: the standard controls sit
// inside the host and take keys; Esc and Enter work from the name field and from the template's own
// controls (through the window layer's dialog keys).
TEST(FileDialogTemplate, OneModalWindowWhoseKeysEndIt) {
  QEnsureApplication();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qfiledlgkeys-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const CString folder = CString::FromUtf8(dir.string());
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 900, 700,
                             nullptr, nullptr));
  struct Case {
    const char* name;
    bool bOnTemplate;  // the key goes to the template's check box, else to the name field
    int qtKey;
    INT_PTR nResult;
  } cases[] = {
      {"escape in the name field", false, Qt::Key_Escape, IDCANCEL},
      {"enter in the name field", false, Qt::Key_Return, IDOK},
      {"escape on the template", true, Qt::Key_Escape, IDCANCEL},
      {"enter on the template", true, Qt::Key_Return, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COptionDialog dlg(FALSE, kWithPlace);
    dlg.m_pParentWnd = &owner;
    dlg.m_ofn.lpstrInitialDir = folder;
    bool bChecked = false;
    OnShown([&](QFileDialog* fd) {
      bChecked = true;
      CWnd* pHost = dlg.GetParent();
      ASSERT_NE(pHost, nullptr);
      EXPECT_FALSE(fd->isWindow());
      EXPECT_EQ(fd->window(), pHost->QImpl()->outer->window());
      EXPECT_TRUE(fd->isEnabled());
      if (!fd->isEnabled()) return fd->reject();  // keys could never end it
      EXPECT_FALSE(owner.IsWindowEnabled());
      CRect rOwner, rHost;
      owner.GetWindowRect(&rOwner);
      pHost->GetWindowRect(&rHost);
      EXPECT_NEAR(rHost.CenterPoint().x, rOwner.CenterPoint().x, 2);
      EXPECT_NEAR(rHost.CenterPoint().y, rOwner.CenterPoint().y, 2);
      auto* name = fd->findChild<QLineEdit*>(u"fileNameEdit"_qs);
      ASSERT_NE(name, nullptr);
      name->setText(u"typed"_qs);
      SendKey(c.bOnTemplate ? dlg.GetDlgItem(kOption1)->QImpl()->client.data() : static_cast<QWidget*>(name), c.qtKey);
    });
    EXPECT_EQ(c.nResult, dlg.DoModal());
    EXPECT_TRUE(bChecked);
    EXPECT_TRUE(owner.IsWindowEnabled());
    if (c.nResult == IDOK) {
      EXPECT_EQ(CString::FromUtf8((dir / "typed.qrl").string()), dlg.GetPathName());
    }
  }
  owner.DestroyWindow();
  std::filesystem::remove_all(dir);
}

// A save dialog asks before it takes the name of a file that exists, with the default extension
// applied to what was typed; No keeps it open, Yes takes the name.
TEST(FileDialogTemplate, AnExistingNameIsTakenOnlyWhenTheUserSaysYes) {
  QEnsureApplication();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qfiledlgreplace-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "old.qrl") << "keep"; }
  for (const QString& answer : {u"&No"_qs, u"&Yes"_qs}) {
    SCOPED_TRACE(answer.toStdString());
    COptionDialog dlg(FALSE, kWithPlace);
    dlg.m_ofn.Flags |= OFN_OVERWRITEPROMPT;
    const CString folder = CString::FromUtf8(dir.string());
    dlg.m_ofn.lpstrInitialDir = folder;
    QString asked;
    OnShown([&](QFileDialog* fd) {
      fd->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(u"old"_qs);
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        asked = box->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == answer) b->click();
      });
      static_cast<QDialog*>(fd)->accept();
      if (fd->isVisible()) fd->reject();
    });
    const INT_PTR nResult = dlg.DoModal();
    EXPECT_EQ(asked.toStdString(), (dir / "old.qrl").string() + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(nResult, answer == u"&Yes"_qs ? IDOK : IDCANCEL);
    EXPECT_EQ(dlg.m_nOks, answer == u"&Yes"_qs ? 1 : 0);  // the program hears only a name it may take
  }
  std::filesystem::remove_all(dir);
}

// A pattern as the initial name chooses the folder and leaves the name field empty.
TEST(FileDialogTemplate, APatternAsInitialNameOnlyChoosesTheFolder) {
  QEnsureApplication();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qfiledlgpattern-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const CString initial = CString::FromUtf8((dir / "*.qrl").string());
  CFileDialog dlg(TRUE, nullptr, initial, OFN_HIDEREADONLY, u"Documents (*.qrl)|*.qrl||");
  QString shownFolder, shownName = u"unset"_qs;
  OnShown([&](QFileDialog* fd) {
    shownFolder = fd->directory().absolutePath();
    if (auto* name = fd->findChild<QLineEdit*>(u"fileNameEdit"_qs)) shownName = name->text();
    fd->reject();
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(shownFolder.toStdString(), std::filesystem::canonical(dir).string());
  EXPECT_TRUE(shownName.isEmpty());
  std::filesystem::remove_all(dir);
}

TEST(FileDialogTemplate, WithoutPlaceholderTheTemplateSitsBelow) {
  QEnsureApplication();
  COptionDialog dlg(TRUE, kBelow);
  int nBelow = -1, nStdBottom = 0;
  OnShown([&](QFileDialog* fd) {
    nStdBottom = fd->geometry().bottom() + 1;
    CRect r;
    dlg.GetWindowRect(&r);
    dlg.GetParent()->ScreenToClient(&r);
    nBelow = r.top;
    fd->reject();
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(nStdBottom, nBelow);
  EXPECT_EQ(0, dlg.m_nOks);
}

TEST(FileDialogTemplate, ResizingGivesTheStandardControlsTheRoom) {
  QEnsureApplication();
  COptionDialog dlg(TRUE, kWithPlace);
  CSize grown, fdGrowth, moved;
  OnShown([&](QFileDialog* fd) {
    const QSize before = fd->size();
    const CRect right = PixelRect(dlg.GetDlgItem(kOption1), &dlg);
    const CRect below = PixelRect(dlg.GetDlgItem(kOption2), &dlg);
    CWnd* pHost = dlg.GetParent();
    CRect window, client0, client1;
    pHost->GetWindowRect(&window);
    pHost->GetClientRect(&client0);
    pHost->SetWindowPos(nullptr, 0, 0, window.Width() + 100, window.Height() + 40, SWP_NOMOVE | SWP_NOZORDER);
    QApplication::processEvents();
    pHost->GetClientRect(&client1);
    grown = CSize(client1.Width() - client0.Width(), client1.Height() - client0.Height());
    fdGrowth = CSize(fd->width() - before.width(), fd->height() - before.height());
    moved = CSize(PixelRect(dlg.GetDlgItem(kOption1), &dlg).left - right.left,
                  PixelRect(dlg.GetDlgItem(kOption2), &dlg).top - below.top);
    fd->reject();
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_GE(grown.cx, 100);
  EXPECT_GE(grown.cy, 40);
  EXPECT_EQ(grown, fdGrowth);  // the standard controls take all the room
  EXPECT_EQ(grown, moved);     // the controls beside and below them move with it
}
