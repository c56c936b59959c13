// The results spreadsheet's grid: column layout against a reference computed from the cells'
// widths, the red overflow marks, grid lines and cells compared pixel by pixel with a drawing made
// by hand, background colours, and the archive forms of the grid, its cells and the list entries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GdiTestSupport.h"
#include "ResultPictures.h"
#include "SpreadSheet.h"
#include "StandardColors.h"
#include "objects_fixture.h"

namespace spreadsheet_test {

using objects_test::B;
using objects_test::Bytes;
using objects_test::LoadCause;
using objects_test::LoadObject;
using objects_test::StoreObject;

// With the default alignments, 2 and 2, a text that fits is centred both ways, as DrawByHand draws
// it.
CStyleDescriptor Style(int h = 2, int v = 2) {
  CStyleDescriptor s;
  s.m_nHorzAlign = h;
  s.m_nVertAlign = v;
  return s;
}

// The column positions the layout gives for these widths, written out plainly.
std::vector<int> ReferencePositions(const std::vector<int>& widths, const std::vector<int>& fixed, int W,
                                    bool* pOverflow) {
  int nFixed = 0, sumFixed = 0;
  for (size_t c = 0; c < widths.size(); ++c)
    if (fixed[c]) ++nFixed, sumFixed += widths[c];
  // The free columns divide what the fixed ones leave. Each case keeps at least one free column,
  // so the divisor is not zero.
  const double share = double(W - sumFixed) / double(int(widths.size()) - nFixed);
  // Holds one more entry than there are columns: column c runs from p[c] to p[c + 1].
  std::vector<int> p{0};
  double h = 0;
  *pOverflow = false;
  for (size_t c = 0; c < widths.size(); ++c) {
    // A free column takes the share unless its text needs more, and what it takes beyond the share
    // is not deducted from the others. The sum keeps its fractions, so three free columns in 200
    // pixels start at 0, 66 and 133.
    h += fixed[c] ? widths[c] : (int(share) >= widths[c] ? share : widths[c]);
    // An edge past W is pulled back to W, and the next column adds to that. Overflow needs an
    // excess of more than half the last column's width. With W 300 and free widths 20, 350 and 30,
    // the edges run 100, then 450, which exceeds 315 and is cut to 300, then 400, cut again. The
    // positions are 0, 100, 300, 300 with overflow set, and the last column has no room.
    if (h > W) {
      *pOverflow = *pOverflow || h > W + widths.back() / 2.0;
      h = W;
    }
    p.push_back(int(h));
  }
  return p;
}

TEST(SpreadSheet, ColumnLayoutAndOverflowMarks) {
  const struct {
    const char* what;
    std::vector<const char16_t*> texts;
    std::vector<int> fixed;
    int W;
  } cases[] = {
      {"narrow texts share the width", {u"a", u"bb", u"c"}, {0, 0, 0}, 300},
      {"fixed columns keep theirs", {u"WWWWWWWWWWWW", u"WWWWWWWWWWWWWWW", u"WWWWWWW"}, {1, 1, 0}, 300},
      {"a wide free column", {u"x", u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWW", u"y"}, {0, 0, 0}, 300},
      {"everything too wide", {u"WWWWWWWWWWWWWWWWWWWW", u"WWWWWWWWWWWWWWWWWWWW", u"WWWWWWWWWWWWWWWWWWWW"}, {0, 1, 0}, 200},
  };
  for (const auto& c : cases) {
    RgbCanvas canvas(c.W + 20, 120);
    CSpreadSheetFrame grid;
    const int n = int(c.texts.size());
    grid.Init(n, 2);
    for (int col = 0; col < n; ++col) {
      grid.GetColumnInfo(col)->Fixed = c.fixed[size_t(col)];
      // AddCell takes the column first, whereas FindCell takes the row first; mixing them up swaps
      // cells without a compile error.
      grid.AddCell(col, 0, c.texts[size_t(col)], Style());
      grid.AddCell(col, 1, u"1", Style());
    }
    const CRect rc(0, 0, c.W, 100);
    // Drawing also performs the layout, so the column widths and cell rectangles read below are
    // valid from here on.
    grid.Draw(&canvas.dc, rc);
    EXPECT_EQ(grid.m_bNeedsLayout, 0);
    std::vector<int> widths;
    for (int col = 0; col < n; ++col) {
      // The long text in row 0 decides the column's width, since row 1 holds just "1". The
      // reference then starts from the measured widths and does not depend on the installed font.
      widths.push_back(grid.GetColumnInfos()[size_t(col)].Width);
      EXPECT_EQ(widths.back(), grid.FindCell(0, col)->MeasureWidth(&canvas.dc)) << c.what;
    }
    bool overflow = false;
    const std::vector<int> p = ReferencePositions(widths, c.fixed, c.W, &overflow);
    for (int col = 0; col < n; ++col) {
      EXPECT_EQ(grid.FindCell(1, col)->m_Rect.left, p[size_t(col)]) << c.what << " column " << col;
      EXPECT_EQ(grid.FindCell(1, col)->m_Rect.right, p[size_t(col) + 1]) << c.what << " column " << col;
      // Two rows share the height of 100, so the second begins at 50.
      EXPECT_EQ(grid.FindCell(1, col)->m_Rect.top, 50);
    }
    // the marks' points sit one pixel inside the right edge, at 11 from the top
    EXPECT_EQ(canvas.At(c.W - 2, 11) == RGB(255, 0, 0), overflow) << c.what;
  }
}

TEST(SpreadSheet, NothingWithoutALayout) {
  RgbCanvas canvas(60, 40);
  CSpreadSheetFrame grid;
  // The cell is accepted before Init, but a grid without a layout paints nothing.
  grid.AddCell(0, 0, u"lost", Style());
  const CRect rc(0, 0, 60, 40);
  grid.Draw(&canvas.dc, rc);  // never laid out
  grid.Init(1, 0);
  grid.Draw(&canvas.dc, rc);  // no row
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(canvas.At(x, y), RGB(255, 255, 255));
  // Neither Draw got as far as a layout, so the request for one must still be standing.
  EXPECT_EQ(grid.m_bNeedsLayout, 1);
}

TEST(SpreadSheet, BackColoursByRowColumnOrAll) {
  const struct {
    // -1 stands for all rows or all columns: {-1, 2} colours column 2 in both rows, cells 2 and 5.
    // A position outside the grid, such as {4, 4}, changes nothing.
    int nRow, nColumn;
    std::vector<int> coloured;  // cell numbers row * 3 + column
  } cases[] = {{-1, 2, {2, 5}}, {1, -1, {3, 4, 5}}, {-1, -1, {0, 1, 2, 3, 4, 5}}, {0, 1, {1}}, {4, 4, {}}};
  for (const auto& c : cases) {
    CSpreadSheetFrame grid;
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 3; ++col) grid.AddCell(col, r, u"v", Style());
    grid.SetBackColour(c.nRow, c.nColumn, 12);
    for (int i = 0; i < 6; ++i) {
      const bool expected = std::find(c.coloured.begin(), c.coloured.end(), i) != c.coloured.end();
      // 5 is the background a new cell starts with, so it shows that the cell was left alone.
      EXPECT_EQ(grid.FindCell(i / 3, i % 3)->m_nBackColor, expected ? 12 : 5) << c.nRow << "," << c.nColumn;
    }
  }
}

// The grid drawn by hand: the cells' backgrounds and texts, then the grey lines.
void DrawByHand(CDC& dc, CSpreadSheetFrame& grid, const CRect& rc, BOOL bLines, BOOL bMarks) {
  // The rectangles come from the grid itself, which must have been drawn before. This checks the
  // painting, while the layout has its own test above.
  for (int r = 0; r < grid.m_nRows; ++r)
    for (int c = 0; c < grid.m_nColumns; ++c) {
      CSpreadSheetCell* cell = grid.FindCell(r, c);
      if (!cell) continue;
      const CRect cr = cell->m_Rect;
      // Background 7 means no fill: whatever is already on the canvas shows through.
      if (cell->m_nBackColor != 7) {
        CBrush brush(GetStandardColor(cell->m_nBackColor));
        dc.FillRect(&cr, &brush);
      }
      LOGFONTW lf;
      cell->m_Style.MakeLogFont(lf, &dc);
      CFont font;
      font.CreateFontIndirect(&lf);
      // The previous font is selected back before this one goes out of scope, because a GDI object
      // must not be deleted while a device context still uses it.
      CFont* old = dc.SelectObject(&font);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(GetStandardColor(cell->m_Style.m_nFontColor));
      CRect tr = cr;
      UINT format = DT_SINGLELINE | DT_VCENTER;
      // Centring needs 4 pixels to spare. A text 50 wide is centred in a cell of 54, but in one of
      // 53 it starts one pixel from the left edge, so its beginning stays readable and its end is
      // cut.
      if (cr.Width() < dc.GetTextExtent(cell->m_strText).cx + 4) tr.left += 1;
      else format |= DT_CENTER;
      dc.DrawText(cell->m_strText, &tr, format);
      dc.SelectObject(old);
    }
  if (bLines) {
    CPen pen(PS_SOLID, 1, RGB(192, 192, 192));
    CPen* old = dc.SelectObject(&pen);
    // Lines start at column 1 and row 1, since they separate cells and no outer border is drawn.
    for (int c = 1; c < grid.m_nColumns; ++c) {
      const int x = grid.FindCell(0, c)->m_Rect.left;
      dc.MoveTo(x, rc.top);
      dc.LineTo(x, rc.bottom);
    }
    for (int k = 1; k < grid.m_nRows; ++k) {
      // Multiplying before dividing keeps the rounding from adding up: a height of 100 with three
      // rows gives lines at 33 and 66.
      const int y = rc.top + k * rc.Height() / grid.m_nRows;
      dc.MoveTo(rc.left, y);
      dc.LineTo(rc.right, y);
    }
    dc.SelectObject(old);
  }
  if (!bMarks) return;
  CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  CBrush fill(RGB(255, 0, 0));
  CPen* oldPen = dc.SelectObject(&red);
  CBrush* oldBrush = dc.SelectObject(&fill);
  // Three filled triangles point at the right edge. For a height of 100 their tips are at 89, 50
  // and 11. They come after the lines and so cover them.
  for (int y : {rc.bottom - 11, rc.bottom - rc.Height() / 2, rc.top + 11}) {
    const POINT pts[3] = {{rc.right - 1, y}, {rc.right - 5, y - 6}, {rc.right - 5, y + 6}};
    dc.Polygon(pts, 3);
  }
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
}

TEST(SpreadSheet, GridWithAndWithoutLinesMatchesADrawingByHand) {
  constexpr int W = 300, H = 100;
  for (auto [lines, wide] : {std::pair{TRUE, FALSE}, std::pair{FALSE, TRUE}, std::pair{TRUE, TRUE}}) {
    RgbCanvas drawn(W, H), byHand(W, H);
    CSpreadSheetFrame grid;
    grid.m_bShowGrid = lines;
    grid.Init(3, 3);
    // Only the middle text of the last row depends on the case; when wide, it takes the room of
    // the last column and brings on the overflow.
    const char16_t* texts[3][3] = {{u"Parameter", u"Value", u"Unit"},
                                   {u"Sa", u"1.254", u"µm"},
                                   {u"Sq", wide ? u"a text much too wide for its cell" : u"12.61", u"µm"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        CStyleDescriptor s = Style();
        s.m_bBold = r == 0;
        s.m_nFontColor = r == 1 ? 32 : 0;
        grid.AddCell(c, r, texts[r][c], s);
      }
    grid.GetColumnInfo(1)->Fixed = 0;
    grid.SetBackColour(0, -1, 6);
    // 7 is set once through SetBackColour and once directly on a cell, so both ways must leave the
    // background unfilled.
    grid.SetBackColour(1, 0, 7);
    grid.FindCell(2, 2)->m_nBackColor = 7;
    // The grid is 60 pixels narrower than the canvas, and the comparison covers that strip too, so
    // painting outside the rectangle that the hand drawing lacks is noticed.
    const CRect rc(0, 0, W - 60, H);
    // This must precede DrawByHand, which reads the cell rectangles this call sets.
    grid.Draw(&drawn.dc, rc);
    // the wide text pushes the last column out: the red marks show
    DrawByHand(byHand.dc, grid, rc, lines, wide);
    int diff = 0, grey = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        diff += drawn.At(x, y) != byHand.At(x, y);
        grey += drawn.At(x, y) == RGB(192, 192, 192);
      }
    EXPECT_EQ(diff, 0) << (lines ? "with lines" : "without lines") << (wide ? ", cut" : "");
    // A separate check that the grey lines exist when asked for and are absent otherwise; equal
    // pictures alone would not show that if both drawings went wrong together.
    EXPECT_EQ(grey > 0, bool(lines));
    SaveResultPicture(drawn.bm, std::string(lines ? "grid_lines" : "grid_plain") + (wide ? "_cut" : ""));
  }
}

TEST(SpreadSheet, MicroSignAndCentringTooWide) {
  CSpreadSheetFrame grid;
  CSpreadSheetCell* cell = grid.AddCell(0, 0, u"\u00b5m", Style());
  EXPECT_EQ(cell->m_Style.m_nHorzAlign, 2);
  EXPECT_EQ(cell->m_nBackColor, 5);
  EXPECT_EQ(grid.FindCell(0, 0), cell);
  EXPECT_EQ(grid.FindCell(0, 1), nullptr);
  // The checks through the cell pointer come before this, as the grid no longer holds the cell
  // afterwards.
  grid.Clear();
  EXPECT_EQ(grid.GetCellCount(), 0);
  EXPECT_EQ(CSpreadSheetCell().m_strText, CString(u"?"));
}

// ---- archives ----

Bytes StyleBytes(const char16_t* face) {
  // The bytes carry no class tag. A cell stores its style as a tagged object and adds the tag
  // itself, whereas a list entry uses these bytes directly.
  B b;
  b.wide(face).i32(12).i32(3).i32(1).i32(0).i32(0).i32(2).i32(2).zeros(64);
  return b.v;
}

TEST(SpreadSheetArchive, RoundTripsAndHostileCounts) {
  CSpreadSheetFrame grid;
  grid.Init(2, 1);
  grid.m_bShowGrid = 0;
  grid.AddCell(0, 0, u"Sa", Style());
  // Values other than the defaults are used here, so a field skipped on loading would not pass by
  // luck.
  grid.AddCell(1, 0, u"1.5", Style(3, 5))->m_nBackColor = 7;
  const Bytes bytes = StoreObject(&grid);
  std::unique_ptr<CSpreadSheetFrame> back(LoadObject<CSpreadSheetFrame>(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nColumns, 2);
  EXPECT_EQ(back->m_bShowGrid, 0);
  ASSERT_EQ(back->GetCellCount(), 2);
  EXPECT_EQ(back->FindCell(0, 1)->m_nBackColor, 7);
  EXPECT_EQ(back->FindCell(0, 1)->m_Style.m_nVertAlign, 5);
  EXPECT_TRUE(back->GetColumnInfos().empty());  // the owner lays it out again
  // Storing the loaded grid again must give identical bytes, which also covers fields not compared
  // one by one.
  EXPECT_EQ(StoreObject(back.get()), bytes);

  // a cell in its stored form: text, background, style object, row, column, reserve
  B cell;
  cell.newClass("CSpreadSheetCell", 1).wide(u"x").i32(6).newClass("CStyleDescriptor", 1).bytes(StyleBytes(u"Courier"))
      .i32(0).i32(0).zeros(64);
  B one;
  // The cell count is a 16-bit number placed after the three integers, with the cells next and the
  // 64 reserve bytes last.
  one.newClass("CSpreadSheetFrame", 1).i32(1).i32(1).i32(1).u16(1).bytes(cell.v).zeros(64);
  std::unique_ptr<CSpreadSheetFrame> read(LoadObject<CSpreadSheetFrame>(one.v));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FindCell(0, 0)->m_Style.m_strFontName, CString(u"Courier"));
  EXPECT_EQ(read->FindCell(0, 0)->m_nBackColor, 6);
  EXPECT_EQ(StoreObject(read.get()), one.v);

  // Each entry damages one thing and expects its own cause. The count of 5000 has just 64 bytes
  // behind it, so reading runs out. The foreign class has ample bytes after it, so its refusal is
  // due to the class and not to the end of the data.
  const struct {
    const char* what;
    Bytes bytes;
    int cause;
  } bad[] = {
      {"columns below -1", B().newClass("CSpreadSheetFrame", 1).i32(-2).i32(1).i32(1).u16(0).zeros(64).v,
       CArchiveException::badIndex},
      {"more cells than bytes", B().newClass("CSpreadSheetFrame", 1).i32(1).i32(1).i32(1).u16(5000).zeros(64).v,
       CArchiveException::endOfFile},
      {"a cell that is not a cell",
       B().newClass("CSpreadSheetFrame", 1).i32(1).i32(1).i32(1).u16(1).newClass("CSpreadSheetListInfo", 1)
           .i32(0).wide(u"n").bytes(StyleBytes(u"A")).zeros(64).zeros(200).v,
       CArchiveException::badClass},
      {"cut in the reserve", Bytes(bytes.begin(), bytes.end() - 10), CArchiveException::endOfFile},
  };
  for (const auto& c : bad) EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.what;
}

TEST(SpreadSheetArchive, ListInfoWithoutAStyleTag) {
  B b;
  b.newClass("CSpreadSheetListInfo", 1).i32(12).wide(u"Sa").bytes(StyleBytes(u"Courier")).zeros(64);
  std::unique_ptr<CSpreadSheetListInfo> info(LoadObject<CSpreadSheetListInfo>(b.v));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->m_nOwnerId, 12);
  EXPECT_EQ(info->m_strResultName, CString(u"Sa"));
  EXPECT_EQ(info->m_Style.m_nFontSize, 12);
  EXPECT_FALSE(info->IsBlankLine());
  EXPECT_EQ(StoreObject(info.get()), b.v);
  CSpreadSheetListInfo copy(*info);
  EXPECT_EQ(copy.m_Style.m_strFontName, CString(u"Courier"));
  // Without its 64 reserve bytes the entry is refused, so the reserve is a required part of the
  // stored form.
  EXPECT_EQ(LoadCause(Bytes(b.v.begin(), b.v.end() - 64)), CArchiveException::endOfFile);
}

}  // namespace spreadsheet_test
