// CFileFind: lists the entries of a folder that match a wildcard pattern.
//
// Patterns use '*' and '?' on the last component only, compared without regard to case; "*.*"
// matches every name, with or without a dot, and "." and ".." are listed as Win32 lists them (see
// IsDots). Entries come in the order of their upper-cased names. The listing is taken when FindFile
// is called.
#pragma once

#include <string>
#include <vector>

#include "CString.h"
#include "DateTime.h"
#include "Object.h"
#include "WinTypes.h"

class CFileFind : public CObject {
  DECLARE_DYNAMIC(CFileFind)
 public:
  CFileFind();
  ~CFileFind() override;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // TRUE when something matches; FindNextFile must then be called to reach the first entry. FALSE
  // with the last error ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND (no such folder).
  virtual BOOL FindFile(LPCTSTR pstrName = nullptr, DWORD dwUnused = 0);
  // Moves to the next entry; FALSE when that entry is the last one (it is still valid to read).
  virtual BOOL FindNextFile();
  void Close();

  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetFileTitle() const;  // the name without its extension
  CString GetRoot() const;       // the folder searched, ending with a separator
  ULONGLONG GetLength() const;
  BOOL GetLastWriteTime(CTime& refTime) const;
  BOOL GetLastWriteTime(FILETIME* pTimeStamp) const;
  BOOL GetLastAccessTime(CTime& refTime) const;
  BOOL GetLastAccessTime(FILETIME* pTimeStamp) const;
  BOOL GetCreationTime(CTime& refTime) const;
  BOOL GetCreationTime(FILETIME* pTimeStamp) const;

  BOOL IsDots() const;
  BOOL IsDirectory() const { return MatchesMask(0x10); }
  BOOL IsReadOnly() const { return MatchesMask(0x01); }
  BOOL IsHidden() const { return MatchesMask(0x02); }
  BOOL IsSystem() const { return FALSE; }
  BOOL IsArchived() const { return FALSE; }
  BOOL IsNormal() const { return MatchesMask(0x80); }
  BOOL IsTemporary() const { return FALSE; }
  BOOL IsCompressed() const { return FALSE; }
  // Whether the current entry has any of the FILE_ATTRIBUTE_ bits of dwMask.
  BOOL MatchesMask(DWORD dwMask) const;

  // Wildcard match of a name against a pattern ('*', '?'; "x.*" also matches "x"), ignoring case.
  static bool MatchName(const std::u16string& name, const std::u16string& pattern);

 private:
  struct Entry {
    CString name;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    std::int64_t mtime = 0, atime = 0, ctime = 0;
    long mtimeNs = 0, atimeNs = 0, ctimeNs = 0;
  };
  const Entry* Current() const;

  CString m_strRoot;
  std::vector<Entry> m_entries;
  int m_nIndex = -1;
};
