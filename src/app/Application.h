// The application object: start-up in a fixed order, the document template, the command line, the
// user mode, shut-down.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "CommandLine.h"
#include "WinApp.h"

class CSingleDocTemplate;
class CKXDocument;

class CApplication : public CWinApp {
 public:
  CApplication();
  ~CApplication() override;

  // The arguments the program was started with (without its name); kept as the command line.
  void SetArguments(int argc, char** argv);
  const CString& GetCommandLineText() const { return m_strCommandLine; }

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The program's version digits (major, minor, release, build).
  static void GetVersionDigits(int& nMajor, int& nMinor, int& nRelease, int& nBuild);

  // Whether the current user mode allows the command id or permission key.
  BOOL IsCommandAllowed(UINT nID) const;

  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
  CKXDocument* GetActiveDocument() const;

  int m_nUserMode = 1;
  BOOL m_bDebug = FALSE;
  BOOL m_bScreenMode = FALSE;
  BOOL m_bHidden = FALSE;
  BOOL m_bNoSplash = FALSE;
  RECT m_rectWindow{0, 0, 0, 0};

 private:
  // Takes the switches; with screenModeOnly only the screen mode. Returns TRUE for "/NOSPLASHSCREEN".
  BOOL ParseOwnCommandLine(BOOL screenModeOnly);

  CString m_strCommandLine;
  std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
};

CApplication* GetApplication();
// Lets the document reach the main frame and its page view (FALSE: no windows).
void InstallDocumentWindows(BOOL bInstall);
