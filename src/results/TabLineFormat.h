// The format of one line of a formatted text list: per column, the displayed value it shows and the
// typography of its cell.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"
#include "StyleDescriptor.h"

struct TTabLineEntry {
  int nIndex = -1;  // displayed value shown in the cell, -1 for none
  CString strFontName;
  short nFontSize = 10;
  int nFontColor = 0;
  BOOL bBold = FALSE;
  BOOL bItalic = FALSE;
  BOOL bUnderlined = FALSE;
  int nHorizontal = 1;
  int nVertical = 4;
  int nFixedChars = 0;  // > 0: the column is measured as that many blanks

  // index -1, the interface's sans face, 10 points in every language, left and top
  static TTabLineEntry Default();
};

class CTabLineFormat : public CObject {
  DECLARE_SERIAL(CTabLineFormat)
 public:
  explicit CTabLineFormat(int nCount = 0);
  CTabLineFormat(const CTabLineFormat& other) : CObject(), m_Entries(other.m_Entries) {}
  CTabLineFormat& operator=(const CTabLineFormat& other) {
    m_Entries = other.m_Entries;
    return *this;
  }
  ~CTabLineFormat() override = default;

  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  // Added entries copy the last one (bCopyLast) or take the defaults.
  void Resize(int nCount, BOOL bCopyLast);

  // Out of range: a default style, an empty name, null; setters do nothing.
  CStyleDescriptor GetLineStyle(int nColumn) const;
  CString GetFontName(int nColumn) const;
  void SetFontName(int nColumn, const CString& strName);
  void SetIndex(int nColumn, int nIndex);
  void SetHorizontal(int nColumn, int nValue);
  void SetVertical(int nColumn, int nValue);
  TTabLineEntry* GetEntry(int nColumn);
  const TTabLineEntry* GetEntry(int nColumn) const;

  // "nNbCols", then "Index_%d", "FontName_%d", ... per column; loading reads at most as many entries
  // as the format has and never changes its count.
  void SaveToProfile(const CString& strSection) const;
  void LoadFromProfile(const CString& strSection);

  // Lists write their line formats field by field: the object itself stores only a reserve.
  void Serialize(CArchive& ar) override;

 private:
  std::vector<TTabLineEntry> m_Entries;
};
