/*
 * Holds a grid as an unordered list of text cells, stores it in an archive and paints it into a
 * given rectangle. Each cell carries its own row and column, so places may stay empty and lookups
 * walk the list. Painting measures the cells on the target device, turns their widths into column
 * edges, and hands every cell that lies inside the grid its rectangle. Column settings are not
 * archived, so after loading Init must run before anything is drawn.
 */
#include "SpreadSheet.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "DC.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CSpreadSheetCell, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CSpreadSheetFrame, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CSpreadSheetListInfo, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Zero bytes that end each stored record and are skipped on loading; another size would shift
// everything read after them.
constexpr size_t kSheetReserve = 64;
constexpr int kSheetScreenDpi = 96;
constexpr int kNoFill = 7;
// A stored cell holds at least its text (1 byte), two object tags (2 each), five longs and the
// style's 28 bytes of integers and its reserve.
constexpr ULONGLONG kMinCellBytes = 1 + 2 + 2 + 20 + 1 + 28 + 64 + 64;

// Documents of format version above 1 store each object's schema ahead of it.
void ConsumeSchema(CArchive& ar) {
  if (GetArchiveFormatVersion(ar) > 1) ar.GetObjectSchema();
}

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The tiny
// surplus catches products that land just below a half through floating-point error.
int RoundHalfUp(double t) {
  return t >= 0 ? SaturatedLong(std::trunc(t + 0.500000001)) : SaturatedLong(std::trunc(t - 0.5 - 1e-9));
}

}  // namespace

// ---- cell ----

CSpreadSheetCell::CSpreadSheetCell() {
  m_Style.m_nHorzAlign = 2;
  m_Style.m_nVertAlign = 2;
}

// The reading order must mirror the writing order: text, colour, style, row, column, reserve.
void CSpreadSheetCell::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strText << static_cast<LONG>(m_nBackColor);
    ar.WriteObject(&m_Style);
    ar << static_cast<LONG>(m_nRow) << static_cast<LONG>(m_nColumn);
    model_archive::WriteZeros(ar, kSheetReserve);
    return;
  }
  ConsumeSchema(ar);
  LONG back = 0, row = 0, column = 0;
  ar >> m_strText >> back;
  // The archive hands over a separate style object; the unique_ptr frees it even when the class
  // check throws.
  std::unique_ptr<CObject> style(ar.ReadOwnedObject(RUNTIME_CLASS(CStyleDescriptor)));
  auto* read = dynamic_cast<CStyleDescriptor*>(style.get());
  if (!read) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  ar >> row >> column;
  model_archive::SkipBytes(ar, kSheetReserve, CArchiveException::endOfFile);
  m_nBackColor = back;
  m_Style.CopyFrom(*read);
  m_nRow = row;
  m_nColumn = column;
}

namespace {

struct TCellFont {
  CFont font;
  CFont* old = nullptr;
  CDC* pDC;
  TCellFont(CDC* dc, const CStyleDescriptor& style) : pDC(dc) {
    LOGFONTW lf;
    style.MakeLogFont(lf, pDC);
    font.CreateFontIndirect(&lf);
    old = pDC->SelectObject(&font);
  }
  // Runs before the font member is destroyed, so the font is no longer selected when it is
  // deleted.
  ~TCellFont() { pDC->SelectObject(old); }
};

}  // namespace

int CSpreadSheetCell::MeasureWidth(CDC* pDC) const {
  if (!pDC) return 0;
  TCellFont f(pDC, m_Style);
  // The printed margin keeps its physical size: at 600 dpi, 5 * 600 / 96 gives 31 device units.
  const int margin = pDC->IsPrinting() ? MulDiv(5, pDC->GetDeviceCaps(LOGPIXELSX), kSheetScreenDpi) : 8;
  return static_cast<int>(pDC->GetTextExtent(m_strText).cx) + margin;
}

void CSpreadSheetCell::Draw(CDC* pDC, const RECT& rc) {
  if (!pDC) return;
  m_Rect = rc;
  if (m_nBackColor != kNoFill) {
    CBrush brush(GetStandardColor(m_nBackColor));
    pDC->FillRect(&rc, &brush);
  }
  TCellFont f(pDC, m_Style);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(GetStandardColor(m_Style.m_nFontColor));
  CRect r(rc);
  // DT_VCENTER and DT_BOTTOM work only together with DT_SINGLELINE.
  UINT format = DT_SINGLELINE;
  // Centring needs 4 units beyond the text: a text 50 wide is centred from 54, and below that
  // starts 1 unit from the left edge. Values other than 2 and 3 align left.
  if (m_Style.m_nHorzAlign == 2) {
    // too narrow to centre: the start of the text stays readable
    if (r.Width() < static_cast<int>(pDC->GetTextExtent(m_strText).cx) + 4) r.left += 1;
    else format |= DT_CENTER;
  } else if (m_Style.m_nHorzAlign == 3) {
    format |= DT_RIGHT;
  }
  if (m_Style.m_nVertAlign == 2) format |= DT_VCENTER;
  else if (m_Style.m_nVertAlign == 5) format |= DT_BOTTOM;
  pDC->DrawText(m_strText, &r, format);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

// ---- grid ----

CSpreadSheetFrame::~CSpreadSheetFrame() = default;

void CSpreadSheetFrame::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nColumns) << static_cast<LONG>(m_nRows) << static_cast<LONG>(m_bShowGrid);
    ar.WriteCount(m_Cells.size());
    for (const auto& cell : m_Cells) ar.WriteObject(cell.get());
    model_archive::WriteZeros(ar, kSheetReserve);
    return;
  }
  ConsumeSchema(ar);
  LONG columns = 0, rows = 0, grid = 0;
  columns = ar.ReadInRange<LONG>(-1, INT32_MAX);
  rows = ar.ReadInRange<LONG>(-1, INT32_MAX);
  ar >> grid;
  const DWORD_PTR count = ar.ReadCountChecked(kMinCellBytes);
  std::vector<std::unique_ptr<CSpreadSheetCell>> cells;
  cells.reserve(count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    std::unique_ptr<CObject> ob(ar.ReadOwnedObject(RUNTIME_CLASS(CSpreadSheetCell)));
    auto* cell = dynamic_cast<CSpreadSheetCell*>(ob.get());
    if (!cell) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    // Ownership must leave ob before the list takes the pointer, or the cell would be deleted
    // twice. The reserve above means emplace_back does not reallocate in between.
    ob.release();
    cells.emplace_back(cell);
  }
  model_archive::SkipBytes(ar, kSheetReserve, CArchiveException::endOfFile);
  // Members change only once the whole record is read, so an exception leaves the previous grid
  // intact.
  m_nColumns = columns;
  m_nRows = rows;
  m_bShowGrid = grid;
  m_Cells = std::move(cells);
  m_ColumnInfos.clear();
  m_bNeedsLayout = 1;
}

// Resets the column settings but keeps the cells; Clear does the opposite.
void CSpreadSheetFrame::Init(int nColumns, int nRows) {
  m_ColumnInfos.assign(static_cast<size_t>(std::max(0, nColumns)), SpreadSheetColumn{});
  m_nColumns = nColumns;
  m_nRows = nRows;
  m_bNeedsLayout = 1;
}

void CSpreadSheetFrame::Clear() {
  m_Cells.clear();
  m_bNeedsLayout = 1;
}

// When two cells share a place, the one added first is found, though Draw paints both, the later
// on top.
CSpreadSheetCell* CSpreadSheetFrame::FindCell(int nRow, int nColumn) const {
  for (const auto& cell : m_Cells)
    if (cell->m_nRow == nRow && cell->m_nColumn == nColumn) return cell.get();
  return nullptr;
}

// Takes the column first, unlike FindCell and SetBackColour. The grid owns the returned cell; the
// pointer survives further additions, but not Clear or loading.
CSpreadSheetCell* CSpreadSheetFrame::AddCell(int nColumn, int nRow, const CString& strText,
                                             const CStyleDescriptor& style) {
  auto cell = std::make_unique<CSpreadSheetCell>();
  cell->m_strText = SubstituteMicroSign(strText);
  cell->m_Style.CopyFrom(style);
  cell->m_nRow = nRow;
  cell->m_nColumn = nColumn;
  m_Cells.push_back(std::move(cell));
  m_bNeedsLayout = 1;
  return m_Cells.back().get();
}

// -1 stands for every row or column: (-1, 2) colours column 2. Cells added later are not affected.
void CSpreadSheetFrame::SetBackColour(int nRow, int nColumn, int nColour) {
  for (const auto& cell : m_Cells)
    if ((nRow == -1 || cell->m_nRow == nRow) && (nColumn == -1 || cell->m_nColumn == nColumn))
      cell->m_nBackColor = nColour;
}

// The pointer is valid until Init or loading replaces the list. Draw recomputes Width, so a value
// set here does not last.
SpreadSheetColumn* CSpreadSheetFrame::GetColumnInfo(int nColumn) {
  return nColumn >= 0 && nColumn < static_cast<int>(m_ColumnInfos.size()) ? &m_ColumnInfos[static_cast<size_t>(nColumn)]
                                                                          : nullptr;
}

void CSpreadSheetFrame::Draw(CDC* pDC, const RECT& rc) {
  // a loaded grid has no column infos until its owner lays it out again
  const int columns = std::min(m_nColumns, static_cast<int>(m_ColumnInfos.size()));
  if (!pDC || columns <= 0 || m_nRows <= 0) return;
  const int W = rc.right - rc.left, H = rc.bottom - rc.top;
  int fixedCount = 0, fixedSum = 0;
  for (int c = 0; c < columns; ++c) {
    SpreadSheetColumn& info = m_ColumnInfos[static_cast<size_t>(c)];
    // Starting from zero lets a column shrink when its texts get shorter.
    info.Width = 0;
    for (const auto& cell : m_Cells)
      if (cell->m_nColumn == c) info.Width = std::max(info.Width, cell->MeasureWidth(pDC));
    if (info.Fixed == 1) {
      ++fixedCount;
      fixedSum += info.Width;
    }
  }
  m_bNeedsLayout = 0;
  std::vector<double> p(static_cast<size_t>(columns) + 1, 0.0);
  // Columns that are not fixed split what the fixed ones leave: with W 300, three columns and one
  // fixed at 60, each gets 120. The test avoids dividing by zero when all are fixed.
  const double share = fixedCount < columns ? static_cast<double>(W - fixedSum) / (columns - fixedCount) : 0.0;
  double h = 0;
  BOOL overflow = FALSE;
  for (int c = 0; c < columns; ++c) {
    const SpreadSheetColumn& info = m_ColumnInfos[static_cast<size_t>(c)];
    // A text wider than the share widens its column without narrowing the others. Continuing the
    // example, a second column of 150 puts the edges at 60, 210 and 330.
    if (info.Fixed == 1) h += info.Width;
    else h += SaturatedLong(share) >= info.Width ? share : info.Width;
    // Edges are held at W, so 330 becomes 300 and the last column keeps 90. Overflow is reported
    // only beyond half the last column's measured width: at 40 the limit is 320, so 330 counts.
    if (h > W) {
      if (h > W + m_ColumnInfos[static_cast<size_t>(columns) - 1].Width / 2.0) overflow = TRUE;
      h = W;
    }
    p[static_cast<size_t>(c) + 1] = h;
  }
  const double rh = static_cast<double>(H) / m_nRows;
  for (const auto& cell : m_Cells) {
    const int r = cell->m_nRow, c = cell->m_nColumn;
    // Cells outside the grid stay in the list and show again if Init enlarges it.
    if (r < 0 || r >= m_nRows || c < 0 || c >= columns) continue;
    // Each edge is computed from the row number, so rounding errors do not add up: 100 units over
    // three rows give 0, 33, 67, 100.
    const RECT cr{rc.left + SaturatedLong(p[static_cast<size_t>(c)]), rc.top + RoundHalfUp(r * rh),
                  rc.left + SaturatedLong(p[static_cast<size_t>(c) + 1]), rc.top + RoundHalfUp((r + 1) * rh)};
    cell->Draw(pDC, cr);
  }
  const BOOL printing = pDC->IsPrinting();
  if (m_bShowGrid) {
    const int width = printing ? MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kSheetScreenDpi) : 1;
    CPen pen(PS_SOLID, width, PALETTERGB(192, 192, 192));
    CPen* old = pDC->SelectObject(&pen);
    // Starts at 1 because only inner lines are drawn, with no outer border.
    for (int c = 1; c < columns; ++c) {
      const int x = rc.left + SaturatedLong(p[static_cast<size_t>(c)]);
      pDC->MoveTo(x, rc.top);
      pDC->LineTo(x, rc.bottom);
    }
    for (int k = 1; k < m_nRows; ++k) {
      // The wider type keeps k * H from overflowing.
      const int y = rc.top + static_cast<int>(static_cast<long long>(k) * H / m_nRows);
      pDC->MoveTo(rc.left, y);
      pDC->LineTo(rc.right, y);
    }
    pDC->SelectObject(old);
  }
  // Screen only: three red triangles at the right edge, pointing right, show that content is cut
  // off.
  if (overflow && !printing) {
    CPen pen(PS_SOLID, 1, PALETTERGB(255, 0, 0));
    CBrush brush(PALETTERGB(255, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    CBrush* oldBrush = pDC->SelectObject(&brush);
    for (int y : {rc.bottom - 11, rc.bottom - H / 2, rc.top + 11}) {
      const POINT pts[3] = {{rc.right - 1, y}, {rc.right - 5, y - 6}, {rc.right - 5, y + 6}};
      pDC->Polygon(pts, 3);
    }
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
  }
}

// ---- list entry ----

void CSpreadSheetListInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nOwnerId) << m_strResultName;
    // The style is written in place, not as an object of its own as in a cell, so loading must
    // call Serialize on it too.
    m_Style.Serialize(ar);
    model_archive::WriteZeros(ar, kSheetReserve);
    return;
  }
  LONG owner = 0;
  CString name;
  ar >> owner >> name;
  CStyleDescriptor style;
  style.Serialize(ar);
  model_archive::SkipBytes(ar, kSheetReserve, CArchiveException::endOfFile);
  m_nOwnerId = owner;
  m_strResultName = name;
  m_Style.CopyFrom(style);
}
