/*
 * Keeps a table of short coloured texts with one text style per row, and measures, draws and
 * stores it. Cells lie row after row in one vector, while the styles sit in a separate vector that
 * may be longer than the table, since styles can arrive before texts. The usual order is to fill
 * cells and styles, call MeasureExtent, then Draw: column widths and total size come from the last
 * measurement and do not follow later changes. The document archive holds texts and styles, the
 * user's profile the styles alone.
 */
#include "ListText.h"

#include <algorithm>

#include "Archive.h"
#include "DC.h"
#include "DisplayedValues.h"
#include "GdiObject.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"

IMPLEMENT_SERIAL(CListText, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr size_t kListReserve = 64;
// Limits both growth in SetCell and tables read from an archive, and keeps the int index row *
// columns + column far from overflow.
constexpr int kMaxCells = 1 << 20;
constexpr int kCellGap = 8;   // pixels between columns
constexpr int kLineGap = 2;   // pixels between lines

// Points at 96 dpi to a character height in pixels.
int PixelHeight(const CStyleDescriptor& s) { return std::max(1, MulDiv(s.m_nFontSize, 96, 72)); }

void MakeFont(CFont& font, const CStyleDescriptor& s, int nNum, int nDen) {
  // A negative height asks for the character height without internal leading. A 12-point style is
  // 16 pixels, so at a scale of 1/2 the request is -8.
  font.CreateFont(-MulDiv(PixelHeight(s), nNum, nDen), 0, 0, 0, s.m_bBold ? FW_BOLD : FW_NORMAL,
                  static_cast<BYTE>(s.m_bItalic), static_cast<BYTE>(s.m_bUnderlined), 0, DEFAULT_CHARSET,
                  OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, s.m_strFontName);
}

CString FormatKey(const CString& strKey, int nLine) {
  CString key;
  key.Format(u"%s\\Formats\\Line %d", strKey.GetString(), nLine);
  return key;
}

}  // namespace

CListText::CListText(const CListText& other) : CObject() { *this = other; }

CListText& CListText::operator=(const CListText& other) {
  if (this == &other) return *this;
  m_Formats = other.m_Formats;
  m_ColumnWidths = other.m_ColumnWidths;
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
  m_nLayout = other.m_nLayout;
  m_nRows = other.m_nRows;
  m_nColumns = other.m_nColumns;
  m_Cells = other.m_Cells;
  return *this;
}

void CListText::RemoveAll() {
  m_nRows = m_nColumns = 0;
  m_Cells.clear();
  m_Formats.clear();
  m_ColumnWidths.clear();
  m_nWidth = m_nHeight = 0;
}

// The table grows to include the cell and does not shrink; a negative position, or one that would
// pass kMaxCells, is ignored.
void CListText::SetCell(int nRow, int nColumn, const CString& strText, int nColor) {
  if (nRow < 0 || nColumn < 0) return;
  const int rows = std::max(m_nRows, nRow + 1), columns = std::max(m_nColumns, nColumn + 1);
  if (static_cast<long long>(rows) * columns > kMaxCells) return;
  if (rows != m_nRows || columns != m_nColumns) {
    // A new column count changes every row's offset, so cells are moved one by one: going from 2
    // to 3 columns, cell (1, 0) moves from index 2 to 3.
    std::vector<TListCell> grown(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int r = 0; r < m_nRows; ++r)
      for (int c = 0; c < m_nColumns; ++c)
        grown[static_cast<size_t>(r * columns + c)] = m_Cells[static_cast<size_t>(r * m_nColumns + c)];
    m_Cells.swap(grown);
    m_nRows = rows;
    m_nColumns = columns;
  }
  // Measuring, drawing and storing index m_Formats by row without a check, so each row needs a
  // style. Extra styles set beforehand are kept.
  if (m_Formats.size() < static_cast<size_t>(m_nRows)) m_Formats.resize(static_cast<size_t>(m_nRows));
  TListCell& cell = m_Cells[static_cast<size_t>(nRow * m_nColumns + nColumn)];
  cell.strText = strText;
  cell.nColor = nColor;
}

// The pointer refers into the cell vector and goes stale when SetCell enlarges the table or
// RemoveAll empties it.
const TListCell* CListText::GetCell(int nRow, int nColumn) const {
  if (nRow < 0 || nColumn < 0 || nRow >= m_nRows || nColumn >= m_nColumns) return nullptr;
  return &m_Cells[static_cast<size_t>(nRow * m_nColumns + nColumn)];
}

// Sets each column to its widest text plus the gap, each row to its font height plus the line gap.
// A 40-pixel text makes its column 48 wide; a column with no text stays at 0.
void CListText::MeasureExtent(CDC* pDC, int nLayout) {
  m_nLayout = nLayout;
  CDC screen;
  // Without a device context, a memory one compatible with the screen supplies the font metrics.
  if (!pDC) {
    screen.CreateCompatibleDC(nullptr);
    pDC = &screen;
  }
  m_ColumnWidths.assign(static_cast<size_t>(m_nColumns), 0);
  m_nHeight = 0;
  for (int r = 0; r < m_nRows; ++r) {
    CFont font;
    MakeFont(font, m_Formats[static_cast<size_t>(r)], 1, 1);
    CFont* old = pDC->SelectObject(&font);
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    for (int c = 0; c < m_nColumns; ++c) {
      const CString& text = m_Cells[static_cast<size_t>(r * m_nColumns + c)].strText;
      if (text.IsEmpty()) continue;
      const int w = static_cast<int>(pDC->GetTextExtent(text).cx) + kCellGap;
      m_ColumnWidths[static_cast<size_t>(c)] = std::max(m_ColumnWidths[static_cast<size_t>(c)], w);
    }
    m_nHeight += static_cast<int>(tm.tmHeight) + kLineGap;
    // The row's font is destroyed at the end of this pass and must be out of the device context by
    // then.
    pDC->SelectObject(old);
  }
  m_nWidth = 0;
  for (int w : m_ColumnWidths) m_nWidth += w;
}

// Draws at nNum / nDen of the measured size: a column of 48 pixels is 72 wide at 3/2. Row heights
// come from the scaled font itself, so they may differ slightly from the scaled measurement.
void CListText::Draw(CDC* pDC, int x, int y, int nNum, int nDen) const {
  if (!pDC || nDen == 0) return;
  const int saved = pDC->SaveDC();
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextAlign(TA_LEFT | TA_TOP);
  for (int r = 0; r < m_nRows; ++r) {
    CFont font;
    MakeFont(font, m_Formats[static_cast<size_t>(r)], nNum, nDen);
    pDC->SelectObject(&font);
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    int cx = x;
    for (int c = 0; c < m_nColumns; ++c) {
      const TListCell& cell = m_Cells[static_cast<size_t>(r * m_nColumns + c)];
      if (!cell.strText.IsEmpty()) {
        pDC->SetTextColor(GetStandardColor(cell.nColor));
        pDC->TextOut(cx, y, cell.strText);
      }
      // Columns added after the last measurement have no width yet and do not advance the
      // position.
      if (static_cast<size_t>(c) < m_ColumnWidths.size()) cx += MulDiv(m_ColumnWidths[static_cast<size_t>(c)], nNum, nDen);
    }
    y += static_cast<int>(tm.tmHeight) + MulDiv(kLineGap, nNum, nDen);
    pDC->SelectObject(static_cast<CFont*>(nullptr));
  }
  pDC->RestoreDC(saved);
}

// Hidden and null descriptors take no row: with A visible, B hidden and C visible, C's style goes
// to row 1. CopyValueTexts counts the same way, so both agree on the rows.
void CListText::ApplyValueStyles(const CObArray& descriptors) {
  int row = 0;
  for (INT_PTR i = 0; i < descriptors.GetSize(); ++i) {
    auto* d = static_cast<const CDisplayedValueDescriptor*>(descriptors[i]);
    if (!d || !d->m_bVisible) continue;
    if (m_Formats.size() <= static_cast<size_t>(row)) m_Formats.resize(static_cast<size_t>(row) + 1);
    m_Formats[static_cast<size_t>(row++)] = d->m_Style;
  }
}

void CListText::CopyValueTexts(const CObArray& descriptors) {
  int row = 0;
  for (INT_PTR i = 0; i < descriptors.GetSize(); ++i) {
    auto* d = static_cast<const CDisplayedValueDescriptor*>(descriptors[i]);
    if (!d || !d->m_bVisible) continue;
    SetCell(row, 0, d->m_strName, d->m_Style.m_nFontColor);
    // The unit goes to column 2; column 1 is left as it is.
    if (!d->m_strUnit.IsEmpty()) SetCell(row, 2, d->m_strUnit, d->m_Style.m_nFontColor);
    m_Formats[static_cast<size_t>(row)] = d->m_Style;
    ++row;
  }
}

void CListText::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nRows) << static_cast<LONG>(m_nColumns);
    // Writes one style per row even when m_Formats is longer, because the reader expects exactly
    // that number.
    for (int r = 0; r < m_nRows; ++r) m_Formats[static_cast<size_t>(r)].Serialize(ar);
    for (const TListCell& cell : m_Cells) ar << cell.strText << static_cast<LONG>(cell.nColor);
    model_archive::WriteZeros(ar, kListReserve);
    return;
  }
  LONG rows = 0, columns = 0;
  ar >> rows >> columns;
  // A line format takes at least 96 bytes, a cell at least 5.
  if (rows < 0 || columns < 0 || static_cast<long long>(rows) * columns > kMaxCells)
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Checked before any memory is reserved: 2 rows of 3 columns need at least 2 * 96 + 6 * 5 = 222
  // bytes.
  ar.CheckRemaining(static_cast<ULONGLONG>(rows) * 96 + static_cast<ULONGLONG>(rows) * columns * 5);
  // A local list receives the data and replaces this one at the end, so a failed load changes
  // nothing. Widths and extent are not stored; measure again after loading.
  CListText read;
  read.m_nRows = rows;
  read.m_nColumns = columns;
  read.m_Formats.resize(static_cast<size_t>(rows));
  for (LONG r = 0; r < rows; ++r) read.m_Formats[static_cast<size_t>(r)].Serialize(ar);
  read.m_Cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
  for (TListCell& cell : read.m_Cells) {
    LONG color = 0;
    ar >> cell.strText >> color;
    // Stored colours must be valid standard colour numbers, because Draw passes them to
    // GetStandardColor.
    if (color < 0 || color >= STANDARD_COLOR_COUNT) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    cell.nColor = color;
  }
  model_archive::SkipBytes(ar, kListReserve, CArchiveException::endOfFile);
  *this = read;
}

void CListText::LoadFormats(const CString& strKey, int nCount) {
  // Makes room for styles of rows that have no text yet. A count above 4096 is ignored, and then
  // just the existing styles are read.
  if (nCount > static_cast<int>(m_Formats.size()) && nCount <= 4096) m_Formats.resize(static_cast<size_t>(nCount));
  for (size_t i = 0; i < m_Formats.size(); ++i) m_Formats[i].ReadFromProfile(FormatKey(strKey, static_cast<int>(i)), u"Format");
}

// Writes the present styles and removes none, so lines from an earlier, longer list stay until
// DeleteFormats.
void CListText::SaveFormats(const CString& strKey) const {
  for (size_t i = 0; i < m_Formats.size(); ++i) m_Formats[i].WriteToProfile(FormatKey(strKey, static_cast<int>(i)), u"Format");
}

void CListText::DeleteFormats(const CString& strKey) const {
  HKEY app = nullptr;
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_ALL_ACCESS)) return;
  RegDeleteTree(app, strKey + u"\\Formats");
  RegCloseKey(app);
}

// Returns the size from the last MeasureExtent without measuring; a null or empty list gives 0 by
// 0.
void GetListTextExtent(const CListText* pList, int& nWidth, int& nHeight) {
  nWidth = nHeight = 0;
  if (!pList || pList->GetLineCount() == 0 || pList->GetColumnCount() == 0) return;
  nWidth = pList->m_nWidth;
  nHeight = pList->m_nHeight;
}
