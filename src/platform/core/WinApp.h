// The application object without its windows: names, the profile and AfxGetApp. The window layer
// builds the message loop on top of it (Run); m_pMainWnd comes from CWinThread.
#pragma once

#include "CString.h"
#include "Registry.h"
#include "Thread.h"
#include "WinTypes.h"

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

 private:
  bool UsesRegistry() const { return !m_pszRegistryKey.IsEmpty(); }
  // The section key opened for reading without creating anything; NULL when absent.
  HKEY OpenSectionForRead(LPCTSTR lpszSection);
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();  // NULL without an application object
