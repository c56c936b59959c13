// A formatted block of result text: lines and columns of cells, each with its own typography and
// possibly bound to a displayed value. Frames size it, fill it, measure it and draw it on the screen
// or on a printer page; its line formats live in documents and in the frame's profile section.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "Geometry.h"
#include "Object.h"
#include "StyleDescriptor.h"
#include "TabLineFormat.h"
#include "Tableau.h"
#include "WinTypes.h"

class CDC;

// The style of one displayed value of a study, as the list reads and writes it: the value's
// identifier (what a cell's Index holds) and its style.
struct TValueStyleRef {
  int nValueId;
  CStyleDescriptor* pStyle;
};

class CListText : public CObject {
  DECLARE_SERIAL(CListText)
 public:
  CListText();
  ~CListText() override;

  int GetColumnCount() const { return m_nColumns; }
  int GetLineCount() const { return m_nLines; }
  const std::vector<CTabLineFormat>& GetFormats() const { return m_Formats; }
  CTabLineFormat* GetFormat(int nLine);
  const CTableau* GetTable() const { return m_pTable.get(); }

  // Formats follow the new counts (added columns copy each line's last one with bCopyLast); the
  // table is made anew, all texts empty.
  void SetLineCount(int nColumns, int nLines, BOOL bCopyLast);
  void ResetFormats();
  void CopyFormatsFrom(const std::vector<CTabLineFormat>& formats);
  void ClearTexts();
  void SetCell(int nColumn, int nLine, int nValueId, const CString& strText, int nHorizontal, int nVertical);
  void SetCellFormat(int nLine, int nColumn, int nValueId, const CString& strFontName, short nSize, short nColour,
                     BOOL bBold, BOOL bItalic, BOOL bUnderlined, int nHorizontal, int nVertical);
  CString GetCellText(int nLine, int nColumn) const;
  // FALSE when the line has no format; the value id is -1 for a column out of range.
  BOOL GetCellStyle(int nLine, int nColumn, int& nValueId, CStyleDescriptor& style) const;
  void SetLineStyle(int nLine, const CStyleDescriptor& style);
  void SetCellColour(int nLine, int nColumn, short nColour);
  // Colour 0 counts as the old colour too: black texts follow a frame's text colour.
  void ReplaceColour(int nOld, int nNew);
  void SetFirstLineHeight(int nHeight);
  void SetColumnWidth(int nColumn, int nWidth);
  int GetWidth() const { return m_nWidth; }
  int GetNaturalWidth() const { return m_nNaturalWidth; }
  // The sum of the line heights.
  int GetHeight() const;

  void CopyValueStyles(const std::vector<TValueStyleRef>& values);
  void StoreStylesInValues(const std::vector<TValueStyleRef>& values) const;

  // Column widths and line heights on pDC (null: (0, 0), nothing changes); with bFit the columns
  // widen to the rectangle less 10 pixels, by at most half.
  CSize MeasureExtent(CDC* pDC, BOOL bFit, const RECT& rcAvailable);
  // From the rectangle's top-left, clipped to it; the overflow mark when it is narrower than the block.
  int Draw(CDC* pDC, const RECT& rc);
  int DrawCentred(CDC* pDC, const RECT& rc);
  void DrawLine(CDC* pDC, int nLine, const RECT& rcLine);

  // "<section>\Formats\Line %d" per line.
  void LoadFormats(const CString& strSection);
  void SaveFormats(const CString& strSection) const;
  void DeleteProfileFormats(const CString& strSection) const;

  // Flag and line formats; counts are checked against what remains of the archive.
  void Serialize(CArchive& ar) override;

  int m_nFlag = 0;

 private:
  int m_nColumns = 0;
  int m_nLines = 0;
  std::vector<CTabLineFormat> m_Formats;
  std::unique_ptr<CTableau> m_pTable;
  int m_nWidth = 0;
  int m_nNaturalWidth = 0;
};
