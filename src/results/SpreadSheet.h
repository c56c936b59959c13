// The results spreadsheet's grid: cells by row and column, each with its text, background and style,
// laid out over the columns' measured widths and drawn with optional grid lines; and one entry of a
// spreadsheet's list of chosen results.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "Geometry.h"
#include "Object.h"
#include "StyleDescriptor.h"

class CDC;

class CSpreadSheetCell : public CObject {
  DECLARE_SERIAL(CSpreadSheetCell)
 public:
  CSpreadSheetCell();
  ~CSpreadSheetCell() override = default;

  // Text, background, the style as an object, row, column, a reserve.
  void Serialize(CArchive& ar) override;
  // Background unless 7, then the text on one line in the style's font, colour and alignment.
  virtual void Draw(CDC* pDC, const RECT& rc);
  // The text width plus 8 (a printer scales the margin).
  int MeasureWidth(CDC* pDC) const;
  void SetText(const CString& strText) { m_strText = strText; }

  CString m_strText = u"?";
  int m_nBackColor = 5;  // standard colour; 7 leaves the background as it is
  CStyleDescriptor m_Style;
  CRect m_Rect;  // where it was drawn last
  int m_nRow = -1;
  int m_nColumn = -1;
};

struct SpreadSheetColumn {
  int Fixed = 0;  // 1: the column keeps its measured width
  int Width = 0;
};

class CSpreadSheetFrame : public CObject {
  DECLARE_SERIAL(CSpreadSheetFrame)
 public:
  CSpreadSheetFrame() = default;
  ~CSpreadSheetFrame() override;

  // The counts, the cells as an object list, a reserve. Column infos are the owner's to set again.
  void Serialize(CArchive& ar) override;

  // Column infos zeroed; the cells stay.
  void Init(int nColumns, int nRows);
  void Clear();
  CSpreadSheetCell* FindCell(int nRow, int nColumn) const;
  CSpreadSheetCell* AddCell(int nColumn, int nRow, const CString& strText, const CStyleDescriptor& style);
  // -1 as row or column selects all of them.
  void SetBackColour(int nRow, int nColumn, int nColour);
  // Free columns share what the fixed ones leave; red marks at the right edge when the columns do
  // not fit (not on paper).
  void Draw(CDC* pDC, const RECT& rc);

  int GetCellCount() const { return static_cast<int>(m_Cells.size()); }
  const std::vector<SpreadSheetColumn>& GetColumnInfos() const { return m_ColumnInfos; }
  SpreadSheetColumn* GetColumnInfo(int nColumn);

  int m_nColumns = -1;
  int m_nRows = -1;
  int m_bShowGrid = 1;
  int m_bNeedsLayout = 1;

 private:
  std::vector<std::unique_ptr<CSpreadSheetCell>> m_Cells;
  std::vector<SpreadSheetColumn> m_ColumnInfos;
};

class CSpreadSheetListInfo : public CObject {
  DECLARE_SERIAL(CSpreadSheetListInfo)
 public:
  CSpreadSheetListInfo() = default;
  CSpreadSheetListInfo(const CSpreadSheetListInfo& other)
      : CObject(), m_nOwnerId(other.m_nOwnerId), m_strResultName(other.m_strResultName), m_Style(other.m_Style) {}
  ~CSpreadSheetListInfo() override = default;

  // Owner, name, the style without a class tag, a reserve.
  void Serialize(CArchive& ar) override;
  BOOL IsBlankLine() const { return m_nOwnerId == 0 && m_strResultName == u"<br>"; }

  int m_nOwnerId = 0;        // 0 for a blank line
  CString m_strResultName;   // "<br>" for a blank line
  CStyleDescriptor m_Style;
};
