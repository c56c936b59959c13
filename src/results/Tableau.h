// The cells of a formatted text list: columns of texts with their width and one height per line.
// Every access guards its indexes.
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"

class CColumn : public CObject {
 public:
  CColumn() = default;
  CColumn(int nLines, int nWidth, int nHeight);

  int GetLineCount() const { return static_cast<int>(m_Texts.size()); }
  // Keeps the leading texts and heights; added lines are empty with height 0.
  void Resize(int nLines);
  int GetWidth() const { return m_nWidth; }
  void SetWidth(int nWidth) { m_nWidth = nWidth; }
  // The line's height; 0 out of range.
  int GetCell(int nLine) const;
  void SetCell(int nLine, int nValue);
  CString GetText(int nLine) const;
  void SetText(int nLine, const CString& strText);

 private:
  int m_nWidth = 0;
  std::vector<CString> m_Texts;
  std::vector<int> m_Heights;
};

class CTableau : public CObject {
 public:
  CTableau(int nColumns, int nLines);

  int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
  CColumn* GetColumn(int nColumn);
  const CColumn* GetColumn(int nColumn) const;
  CString GetText(int nColumn, int nLine) const;
  void SetText(int nColumn, int nLine, const CString& strText);
  // 0 out of range.
  int GetColumnWidth(int nColumn) const;
  // The line's height in column 0; 0 out of range.
  int GetLineHeight(int nLine) const;
  // Stores the value in that line of every column long enough; returns the column count.
  int SetRowCells(int nLine, int nValue);
  // Replaces one column's width; returns the new sum of the widths (the unchanged sum out of range).
  int ReplaceColumnWidth(int nColumn, int nWidth);

 private:
  std::vector<CColumn> m_Columns;
};
