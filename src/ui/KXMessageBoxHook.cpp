/*
 * Shows the shell's messages in a system message box, owned by the main window when there is one.
 */
#include "KXMessageBoxHook.h"

#include "MessageBoxes.h"
#include "Wnd.h"
#include "WinApp.h"

namespace {

int ShowBox(const CString& strText, UINT nType, UINT) {
  CWinApp* app = AfxGetApp();
  HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
  // With a null caption MessageBox uses its default title.
  const CString caption = GetMessageBoxCaption();
  return ::MessageBox(owner, strText.GetString(), caption.IsEmpty() ? nullptr : caption.GetString(), nType);
}

}  // namespace

void KXInstallMessageBoxHook() { SetMessageBoxHook(&ShowBox); }
