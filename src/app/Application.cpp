#include "Application.h"

#include "AppGui.h"
#include "DocView.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "SpyLog.h"
#include "UiServices.h"
#include "UserModes.h"
#include "Wnd.h"
#include "resource.h"

CApplication::CApplication() : CWinApp(u"Quorlands") {}

CApplication::~CApplication() = default;

CApplication* GetApplication() { return dynamic_cast<CApplication*>(AfxGetApp()); }

void CApplication::SetArguments(int argc, char** argv) {
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i]));
  m_strCommandLine = BuildCommandLine(args);
}

void CApplication::GetVersionDigits(int& nMajor, int& nMinor, int& nRelease, int& nBuild) {
  nMajor = 4;
  nMinor = 1;
  nRelease = 2;
  nBuild = 4335;
}

CKXDocument* CApplication::GetActiveDocument() const {
  return m_pDocTemplate ? dynamic_cast<CKXDocument*>(m_pDocTemplate->GetOnlyDocument()) : nullptr;
}

BOOL CApplication::ParseOwnCommandLine(BOOL screenModeOnly) {
  const TOwnCommandLine line = ::ParseOwnCommandLine(SplitCommandLine(m_strCommandLine));
  if (line.bScreenMode) {
    m_bScreenMode = TRUE;
    if (line.bBadScreenMode) {
      CString text;
      text.Format(u"Pb avec la ligne de commande \"%s\"\n", m_strCommandLine.GetString());
      AfxMessageBox(text);
      return FALSE;
    }
    if (line.nUserMode > 0) m_nUserMode = line.nUserMode;
    if (line.bHidden) m_bHidden = TRUE;
    if (line.bHasWindowRect) m_rectWindow = line.rectWindow;
    return FALSE;
  }
  if (screenModeOnly) return FALSE;
  if (line.bDebug) m_bDebug = TRUE;
  return line.bNoSplash;
}

BOOL CApplication::IsCommandAllowed(UINT nID) const { return IsCommandAllowedInMode(nID, m_nUserMode); }

BOOL CApplication::InitInstance() {
  CKXUiServices& ui = KXUiServices();
  ui.pfnIsCommandAllowed = [](UINT nID) -> BOOL {
    CApplication* app = GetApplication();
    return app ? app->IsCommandAllowed(nID) : TRUE;
  };
  ui.pfnGetUserMode = []() -> int {
    CApplication* app = GetApplication();
    return app ? app->m_nUserMode : 0;
  };
  ui.pfnGetScreenMode = []() -> int {
    CApplication* app = GetApplication();
    return app ? app->m_bScreenMode : 0;
  };
  InstallDocumentWindows(TRUE);
  SetRegistryKey(u"Arvelo Quint");
  m_pszProfileName = u"Quorlands v4.1";

  m_pDocTemplate = std::make_unique<CSingleDocTemplate>(IDR_MAINFRAME, RUNTIME_CLASS(CKXDocument),
                                                        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CKXView));
  ParseOwnCommandLine(TRUE);
  if (!m_pDocTemplate->OpenDocumentFile(nullptr, FALSE) || !GetActiveDocument()) {
    SpyLogWrite(CString(u"ERROR: the application failed to create a new document, exiting ...\n"));
    return FALSE;
  }
  m_bNoSplash = ParseOwnCommandLine(FALSE);

  const BOOL bMaximized = GetProfileInt(u"General\\Window", u"IsMaximized", 0) != 0;
  m_nUserMode = static_cast<int>(GetProfileInt(u"Group", u"Start", 1));
  if (m_nUserMode == 4) m_nUserMode = 1;

  if (!m_bHidden && m_pMainWnd) {
    m_pMainWnd->ShowWindow(bMaximized && !m_bScreenMode ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    m_pMainWnd->UpdateWindow();
  }
  return TRUE;
}

int CApplication::ExitInstance() {
  // The main frame and its document are gone by now (closing the frame closes the document).
  if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd)) m_pMainWnd->DestroyWindow();
  m_pDocTemplate.reset();
  InstallDocumentWindows(FALSE);
  WriteProfileInt(u"Group", u"Start", m_nUserMode);
  KXUiServices() = CKXUiServices();
  return CWinApp::ExitInstance();
}
