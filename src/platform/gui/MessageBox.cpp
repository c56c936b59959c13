// Message boxes over QMessageBox: the Win32 button sets, icons and default buttons, answering the
// IDOK ... IDCONTINUE codes.
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <mutex>
#include <QPushButton>

#include "AppGui.h"
#include "HeadlessPlatform.h"
#include "WinApp.h"
#include "WndImpl.h"

#ifndef MB_OKCANCEL
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#endif

namespace {
// What a title bar takes beside its text: the window menu icon, the three buttons and margins.
constexpr int kCaptionDecorations = 110;
}  // namespace

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType) {
  if (QIsUnattended()) {
    // Nobody to read it: the button that declines, as an unshown box of the program answers.
    QReportUnanswered(CString(lpText ? lpText : u""));
    switch (uType & 0xF) {
      case MB_OKCANCEL: case MB_YESNOCANCEL: case MB_RETRYCANCEL: case MB_CANCELTRYCONTINUE: return IDCANCEL;
      case MB_ABORTRETRYIGNORE: return IDABORT;
      case MB_YESNO: return IDNO;
      default: return IDOK;
    }
  }
  QEnsureApplication();
  QWndImpl* owner = QWndImpl::FromHandle(hWnd);
  QWidget* parent = owner && owner->outer ? owner->outer->window() : nullptr;
  CWinApp* app = AfxGetApp();
  QString caption = lpCaption ? QStr(lpCaption) : (app ? QStr(app->m_pszAppName) : QString());
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(QStr(lpText));
  switch (uType & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    const char16_t* text;
    int id;
  };
  std::vector<Button> buttons;
  switch (uType & 0x0F) {
    case MB_OKCANCEL: buttons = {{u"OK", IDOK}, {u"Cancel", IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{u"&Abort", IDABORT}, {u"&Retry", IDRETRY}, {u"&Ignore", IDIGNORE}}; break;
    case MB_YESNOCANCEL: buttons = {{u"&Yes", IDYES}, {u"&No", IDNO}, {u"Cancel", IDCANCEL}}; break;
    case MB_YESNO: buttons = {{u"&Yes", IDYES}, {u"&No", IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{u"&Retry", IDRETRY}, {u"Cancel", IDCANCEL}}; break;
    case MB_CANCELTRYCONTINUE: buttons = {{u"Cancel", IDCANCEL}, {u"&Try Again", IDTRYAGAIN}, {u"&Continue", IDCONTINUE}}; break;
    default: buttons = {{u"OK", IDOK}}; break;
  }
  std::vector<QPushButton*> qb;
  for (const Button& b : buttons) qb.push_back(box.addButton(QString::fromUtf16(b.text), QMessageBox::AcceptRole));
  size_t def = (uType & MB_DEFBUTTON3) ? 2 : (uType & MB_DEFBUTTON2) ? 1 : 0;
  if (def < qb.size()) box.setDefaultButton(qb[def]);
  // As wide as its caption needs: a short text would make the box too narrow for its title, which
  // the window manager then cuts ("Qu... nds").
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(caption) + kCaptionDecorations;
    grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // Esc answers Cancel when there is one, else the only button of an OK box.
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].id == IDCANCEL || buttons.size() == 1) box.setEscapeButton(qb[i]);
  box.exec();
  for (size_t i = 0; i < qb.size(); ++i)
    if (box.clickedButton() == qb[i]) return buttons[i].id;
  return IDCANCEL;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  CWinApp* app = AfxGetApp();
  return ::MessageBox(app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr, lpszText, nullptr, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text(MAKEINTRESOURCE(nIDPrompt));
  return AfxMessageBox(text.GetString(), nType, nIDHelp);
}

namespace {
std::mutex g_beepMutex;
std::vector<UINT> g_beeps;
}  // namespace

BOOL MessageBeep(UINT uType) {
  {
    std::lock_guard<std::mutex> lock(g_beepMutex);
    g_beeps.push_back(uType);
  }
  if (qApp) QApplication::beep();
  return TRUE;
}

std::vector<UINT> QTakeMessageBeeps() {
  std::lock_guard<std::mutex> lock(g_beepMutex);
  std::vector<UINT> beeps;
  beeps.swap(g_beeps);
  return beeps;
}
