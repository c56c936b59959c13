// A path held together with its parts, and the nearest existing folder of a remembered path. Both
// separators count everywhere.
#pragma once

#include "CString.h"
#include "WinTypes.h"

// The C runtime's path splitting: a drive letter with its colon, the folder with its leading and
// trailing separators, the name without extension, the extension with its dot. Parts are never
// cut, whatever their length.
void SplitPathParts(const CString& strPath, CString& strDrive, CString& strDir, CString& strName, CString& strExt);

class CSplitPath {
 public:
  CSplitPath() = default;
  explicit CSplitPath(const CString& strPath) { SetPath(strPath); }

  void SetPath(const CString& strPath) {
    m_strPath = strPath;
    Split();
  }
  void Split() { SplitPathParts(m_strPath, m_strDrive, m_strDir, m_strName, m_strExt); }

  CString m_strPath;
  CString m_strDrive;
  CString m_strDir;
  CString m_strName;
  CString m_strExt;
};

// The nearest existing folder of a path, before a file dialog opens there:
//   mode 2: the folder, ending with a separator;
//   mode 1: the folder and the file name without extension when the file exists there, else "*.*";
//   mode 3: the folder and the file name with its extension when it exists, else "*.*".
// The process's current folder becomes the folder found. Empty when no part of the path exists.
CString GetExistingPathForDialog(const CString& strPath, int nMode);
