// The results list of a study frame: a table of cells (text and standard colour) with one line format
// per row, measured and drawn by the frame. Its formats live in the profile under "<key>\Formats".
#pragma once

#include <vector>

#include "CString.h"
#include "Object.h"
#include "StyleDescriptor.h"
#include "WinTypes.h"

class CDC;
class CObArray;

struct TListCell {
  CString strText;
  int nColor = 0;
};

class CListText : public CObject {
  DECLARE_SERIAL(CListText)
 public:
  CListText() = default;
  CListText(const CListText& other);
  CListText& operator=(const CListText& other);

  // Counts, the line formats, the cells row by row, 64 reserved bytes. Counts are checked against
  // what remains of the archive.
  void Serialize(CArchive& ar) override;

  int GetLineCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nColumns; }
  // Writes one cell, growing the table (and the line formats) as needed.
  void SetCell(int nRow, int nColumn, const CString& strText, int nColor);
  const TListCell* GetCell(int nRow, int nColumn) const;
  void RemoveAll();

  // Width (the sum of the column widths) and height of the block in the fonts of its lines. The
  // measuring context is a screen-compatible one when pDC is null.
  void MeasureExtent(CDC* pDC, int nLayout);
  // The cells, row under row, from (x, y); nScale/nDiv scales fonts and spacing (printers).
  void Draw(CDC* pDC, int x, int y, int nScaleNum = 1, int nScaleDen = 1) const;
  // One line per visible descriptor: its style becomes the line's format.
  void ApplyValueStyles(const CObArray& descriptors);
  // Name, unit and colour of each visible descriptor into its row, in order.
  void CopyValueTexts(const CObArray& descriptors);

  // "<key>\Formats\Line %d" holds each line's format.
  // nCount formats at least (the lines to come take them).
  void LoadFormats(const CString& strKey, int nCount = 0);
  void SaveFormats(const CString& strKey) const;
  void DeleteFormats(const CString& strKey) const;
  void CopyFormatsFrom(const CListText& other) { m_Formats = other.m_Formats; }

  std::vector<CStyleDescriptor> m_Formats;  // one per line
  std::vector<int> m_ColumnWidths;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLayout = 1;

 private:
  int m_nRows = 0;
  int m_nColumns = 0;
  std::vector<TListCell> m_Cells;  // row-major, m_nRows x m_nColumns
};

// The measured width and height of a results list; 0 x 0 without a table.
void GetListTextExtent(const CListText* pList, int& nWidth, int& nHeight);
