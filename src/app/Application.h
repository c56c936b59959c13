// The application object: start-up in a fixed order, the document template, the command line, the
// user mode, shut-down.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "CommandLine.h"
#include "ImagingHost.h"
#include "KXFontList.h"
#include "List.h"
#include "WinApp.h"

class CCmdUI;
class CSingleDocTemplate;
class CKXDocument;
class CKXRCManagement;

class CRegistryWriteGroup;

class CApplication : public CWinApp {
 public:
  CApplication();
  ~CApplication() override;

  // The arguments the program was started with (without its name); kept as the command line.
  void SetArguments(int argc, char** argv);
  const CString& GetCommandLineText() const { return m_strCommandLine; }

  BOOL InitInstance() override;
  // Idle time also goes to the active page view (drag-scrolling, the cursor following Shift).
  BOOL OnIdle(LONG lCount) override;
  int ExitInstance() override;
  // The active operator dialog sees the messages of its windows first, in every loop.
  BOOL ProcessMessageFilter(int nCode, LPMSG lpMsg) override;

  // The program's version digits (major, minor, revision, build); FALSE with zeros when unknown.
  static BOOL GetVersionDigits(int& nMajor, int& nMinor, int& nRevision, int& nBuild);
  // "4.1.2", with the build "4.1.2.4335", with the date "4.1.2.4335 (2006/11/14)".
  static CString GetVersionNumberText(BOOL bWithBuild, BOOL bWithDate);
  CString GetVersionText(BOOL bWithDigits) const;
  static CString GetFullVersionNumber();
  CString GetVersionString() const { return m_strVersion; }

  // ---- languages, help and documentation
  // Switches the interface language (0..7): thread locale, controls' language, profile. FALSE for
  // another index, or without an application object.
  BOOL SetLanguage(int nIndex);
  // With "/DEBUG", Japanese and Chinese first make their interface font: FALSE after a message when
  // it cannot be made; a font of another face than asked gives a warning only.
  BOOL CheckAsianInterfaceFont(int nIndex);
  // The short date, long date and time formats of the language's locale, in that order.
  void LoadLocaleDateTimeFormats(int nIndex);
  const CStringList& GetDateTimeFormats() const { return m_listDateTimeFormats; }
  CString GetProgramFolder() const { return m_strProgramFolder; }
  // The analysis documents' folder, ".\\Analysis\\" taken from the program folder.
  CString GetAnalysisFolder() const;
  // For tests and tools: the folder the help and documentation paths derive from (ends with a separator).
  void SetProgramFolder(const CString& strFolder) { m_strProgramFolder = strFolder; }
  CString GetHelpFilePath(int nLanguage) const;
  CString GetCurrentHelpFilePath() const;
  // What the dialogs ask of the program: main frame, progress windows, language font, help.
  void InstallDialogFramework();
  CString GetQuickReferenceFolder() const;
  CString GetTutorialsFolder() const;
  CString GetExampleDocumentsFolder() const;

  // Whether the current user mode allows the command id or permission key.
  BOOL IsCommandAllowed(UINT nID) const;

  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  CKXDocument* GetActiveDocument() const;

  // ---- start-up pieces
  // Measures the display: FALSE (after a message) below 16 bits per pixel or 1024 pixels across.
  BOOL CheckDisplay();
  // The 13 default custom palettes, written on the first run.
  void InitDefaultCustomPalettes();
  // Slots 0..3 the fixed palettes, then the custom palettes stored in the profile.
  void LoadPalettes();
  int GetPaletteCount() const { return m_nPaletteCount; }
  int* GetPaletteCountPointer() { return &m_nPaletteCount; }
  CKXPaletteArray& GetPalettes() { return m_arrPalettes; }
  // "/MAKELNG" at the head of the command line: hides the window and (re)builds the translation file
  // from its source text; TRUE when start-up must stop after it.
  BOOL RebuildTranslationTables();
  // Points the manager at the program folder's table file and installs it as the program's translator.
  void InstallTranslationManager();
  // The translation manager (created with the application) and whether its tables were loaded.
  CKXRCManagement* GetRCManagement() const { return m_pRCManagement.get(); }
  BOOL HasTranslationTables() const { return m_bTranslationTables; }
  // Looks for "drall.dll" in the program folder only; logs the outcome.
  void LoadTwistLibrary();
  // The first recent-file entry naming the path (long forms, letter case ignored) leaves the list.
  BOOL RemoveFromRecentFileList(LPCTSTR lpszPath);

  // ---- commands routed to the application
  void OnFileNew();
  void OnUpdateFileNew(CCmdUI* pCmdUI);
  void OnFileOpen();
  void OnUpdateFileOpen(CCmdUI* pCmdUI);
  void OnFilePrintSetup();
  void OnUpdateFilePrintSetup(CCmdUI* pCmdUI);
  void OnAppAbout();
  void OnUpdateAppAbout(CCmdUI* pCmdUI);
  void OnHelp();
  BOOL OnOpenRecentFileCommand(UINT nID);
  void OnUpdateRecentFileCommand(CCmdUI* pCmdUI);
  // The welcome dialog after the splash, and the choice it made.
  void ShowWelcomeDialog();
  void SetShowWelcomeDialog(BOOL bShow);
  void SetStartUpOpeningMode(int nMode);
  void CloseSplashWindow();
  // The open dialog of documents, starting in the folder (empty: the last one).
  void OpenDocumentWithOperator(CString strFolder);
  BOOL IsOpenedFromCommandLine() const { return m_bOpenedFromCommandLine; }
  UINT GetProductBitmapId() const { return 134; }
  BOOL m_bShowWelcomeDialog = TRUE;
  int m_nStartUpOpeningMode = 0;
  int m_nScreenDpi = 96;
  // Fonts the font menus offer, read once the main window exists.
  CKXFontList m_fontList;

  int m_nUserMode = 1;
  BOOL m_bDebug = FALSE;
  BOOL m_bScreenMode = FALSE;
  BOOL m_bHidden = FALSE;
  BOOL m_bNoSplash = FALSE;
  RECT m_rectWindow{0, 0, 0, 0};
  // Command lines other parts queue for the next command-file poll.
  CStringList m_listCommandQueue{10};
  // What the close writes to the settings, from the main frame's close to the end of ExitInstance,
  // kept for one replacement of the store (owned; null outside a close).
  CRegistryWriteGroup* m_pCloseGroup = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Takes the switches; with screenModeOnly only the screen mode. Returns TRUE for "/NOSPLASHSCREEN".
  BOOL ParseOwnCommandLine(BOOL screenModeOnly);

  // Opens the command line's file arguments (a document through OpenDocumentFile).
  void OpenCommandLineFiles();
  // The files of a command line that does not name a document.
  void OpenCommandLineStudiables();
  CString WelcomeSection() const;

  CString m_strCommandLine;
  // The program's own switches and files, read from the command line once.
  TOwnCommandLine m_ownCommandLine;
  CSingleDocTemplate* m_pDocTemplate = nullptr;  // owned by the application's template list
  std::unique_ptr<class CSplashAbout> m_pSplashWnd;
  std::unique_ptr<CKXRCManagement> m_pRCManagement;
  BOOL m_bTranslationTables = FALSE;
  CKXPaletteArray m_arrPalettes;  // 32 slots, the palettes owned
  void DeletePalettes();
  int m_nPaletteCount = 0;
  BOOL m_bOpenedFromCommandLine = FALSE;
  BOOL m_bPrint = FALSE;
  CString m_strProgramFolder;
  CString m_strModulePath;
  HMODULE m_hTwistLibrary = nullptr;
  CString m_strVersion;
  CStringList m_listDateTimeFormats{10};
};

CApplication* GetApplication();
// The name a document opened as a template takes: the chosen file's path without its extension,
// " --", then "- " and each source studiable's root name, without separators or "..".
CString BuildTemplateDocumentName(const CString& strChosenPath, const std::vector<CString>& rootNames);
// Lets the document reach the main frame and its page view (FALSE: no windows).
void InstallDocumentWindows(BOOL bInstall);
