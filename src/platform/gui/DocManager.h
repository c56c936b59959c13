// The application's document templates and its recent-file list.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CDocTemplate;
class CDocument;
class CCmdUI;

class CDocManager {
 public:
  CDocManager() = default;
  ~CDocManager();
  CDocManager(const CDocManager&) = delete;
  CDocManager& operator=(const CDocManager&) = delete;

  void AddDocTemplate(CDocTemplate* pTemplate);
  const std::vector<CDocTemplate*>& Templates() const { return m_templates; }
  CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  void OnFileNew();
  // "name|*.ext|" for each template with an extension, then the given tail.
  CString BuildFilter(LPCTSTR lpszTail) const;

 private:
  std::vector<CDocTemplate*> m_templates;  // owned
};

#define AFX_ABBREV_FILENAME_LEN 30

class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize,
                  int nMaxDispLen = AFX_ABBREV_FILENAME_LEN);
  virtual ~CRecentFileList() = default;

  int GetSize() const { return m_nSize; }
  // The entry (empty beyond the entries held).
  CString& operator[](int nIndex);
  // The full path goes first; an equal entry (letter case ignored) leaves its old place.
  virtual void Add(LPCTSTR lpszPathName);
  virtual void Remove(int nIndex);
  // The text of a menu item: the name alone for a file of the current folder, the path shortened
  // to the display length otherwise. FALSE for an empty entry.
  virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                              BOOL bAtLeastName = TRUE) const;
  // The items of the list replace the first item's placeholder ("&1 name" ...); an empty list shows
  // the placeholder greyed.
  virtual void UpdateMenu(CCmdUI* pCmdUI);
  // The menu text of entry nIndex (from 0) shown as strName: "&1 name" to "&9 name", then "10 name"...
  virtual CString GetMenuItemText(int nIndex, const CString& strName) const;
  virtual void ReadList();
  virtual void WriteList();

  CString m_strSectionName;
  CString m_strEntryFormat;
  UINT m_nStart;
  int m_nSize;
  int m_nMaxDisplayLength;
  CString m_strOriginal;  // the placeholder's text

 protected:
  std::vector<CString> m_arrNames;
};

// A path shortened to nMaxLength characters: the first folder, "...", and as many of the last
// parts as fit; the name alone when even that is too long (and bAtLeastName).
CString QAbbreviateName(const CString& strPath, int nMaxLength, BOOL bAtLeastName);
// Paths equal as the system compares them (letter case ignored, either separator).
BOOL AfxComparePath(LPCTSTR lpszPath1, LPCTSTR lpszPath2);
// The full path of a file (relative to the current folder), with '/' separators; FALSE when empty.
BOOL AfxFullPath(CString& strFull, LPCTSTR lpszFileIn);
