// The application object without its windows: names, the profile and AfxGetApp. The window layer
// builds the message loop on top of it (Run); m_pMainWnd comes from CWinThread.
#pragma once

#include "CString.h"
#include "Registry.h"
#include "Thread.h"
#include "WinTypes.h"

class CCommandLineInfo;
class CDocument;
class CDocManager;
class CDocTemplate;
class CRecentFileList;
class CCmdUI;

class CWinApp : public CWinThread {
 public:
  // The newest application object becomes AfxGetApp(). Without a name, the application takes the
  // string resource AFX_IDS_APP_TITLE, else the program's name.
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override { return 0; }

  CString m_pszAppName;
  CString m_pszExeName;      // the program's file name without folder and extension
  CString m_pszRegistryKey;  // empty: the profile is the initialisation file m_pszProfileName
  CString m_pszProfileName;  // "<exe>.INI" until SetRegistryKey makes it the application's name

  // The profile moves to HKEY_CURRENT_USER\Software\<key>\<profile name>.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);

  // Created when missing, opened for reading and writing; the caller closes them. NULL on failure
  // or without a registry key.
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCTSTR lpszSection);

  // Reads never create keys. A value of another type than the call's reads as absent.
  virtual UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  virtual CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
  // *ppData is allocated with new[] (the caller deletes it with delete[]); NULL and 0 when absent.
  virtual BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes);

  virtual BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
  // A null entry deletes the whole section (refused while it holds sub-sections); a null value
  // deletes the entry.
  virtual BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  virtual BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);

  // ---- documents (the window layer defines these; its templates install the hooks below)
  // The template joins the application's list, which deletes it at the end.
  void AddDocTemplate(CDocTemplate* pTemplate);
  // Opens the file in the template that matches it best (its extension, else the first); the
  // document, or null. A document already open under that path is returned as it is.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  // A new document of the first template.
  void OnFileNew();
  // The open dialog with the templates' filters, then OpenDocumentFile.
  void OnFileOpen();
  // The recent-file list of nMaxMRU entries ("Recent File List", "File%d"), read from the profile.
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void AddToRecentFileList(LPCTSTR lpszPathName);
  // Commands of the recent-file items (ID_FILE_MRU_FILE1 ...); a file that fails to open leaves the list.
  BOOL OnOpenRecentFile(UINT nID);
  void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
  // Each argument of the program to rCmdInfo.ParseParam (GUI-free).
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  // New, open or nothing, as the command line asked; FALSE when that failed or the program must end.
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
  CDocManager* m_pDocManager = nullptr;
  CRecentFileList* m_pRecentFileList = nullptr;

 private:
  bool UsesRegistry() const { return !m_pszRegistryKey.IsEmpty(); }
  // The section key opened for reading without creating anything; NULL when absent.
  HKEY OpenSectionForRead(LPCTSTR lpszSection);
};

CWinApp* AfxGetApp();
// Installed by the window layer's document templates: opening a document, and freeing the document
// manager and recent-file list with the application.
extern CDocument* (*g_pfnQOpenDocumentFile)(CWinApp*, LPCTSTR);
extern void (*g_pfnQWinAppCleanup)(CWinApp*);
LPCTSTR AfxGetAppName();  // NULL without an application object
