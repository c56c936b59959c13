// Formatted text lists: index guards of the table, sizing, colours, measuring and fitting, drawing
// compared pixel by pixel with the same cells drawn one by one, profile and archive forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "GdiTestSupport.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ResultPictures.h"
#include "ShellState.h"
#include "ShellTestEnv.h"
#include "StandardColors.h"
#include "objects_fixture.h"
#include "resource.h"

namespace list_text_test {

using objects_test::B;
using objects_test::Bytes;
using objects_test::LoadCause;
using objects_test::LoadObject;
using objects_test::StoreObject;

TEST(Tableau, IndexGuards) {
  // a table of three columns 10, 20, 30 wide, with 3, 5 and 2 lines
  CTableau t(3, 1);
  const int lines[3] = {3, 5, 2};
  for (int c = 0; c < 3; ++c) {
    t.GetColumn(c)->Resize(lines[c]);
    t.GetColumn(c)->SetWidth(10 * (c + 1));
  }
  // The sum returned is that of all widths after the call: 10 + 25 + 30 = 65. The rows run in
  // order on the same table, so the two columns out of range must return 65 as well and leave the
  // widths alone.
  struct {
    int nColumn, nWidth, nSum;
    int widths[3];
  } replace[] = {{1, 25, 65, {10, 25, 30}}, {3, 99, 65, {10, 25, 30}}, {-1, 99, 65, {10, 25, 30}}};
  for (const auto& r : replace) {
    EXPECT_EQ(t.ReplaceColumnWidth(r.nColumn, r.nWidth), r.nSum) << r.nColumn;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.GetColumnWidth(c), r.widths[c]);
  }
  // The same guards on a table never changed: the sum stays 10 + 20 + 30 = 60.
  CTableau fresh(3, 1);
  for (int c = 0; c < 3; ++c) fresh.GetColumn(c)->SetWidth(10 * (c + 1));
  EXPECT_EQ(fresh.ReplaceColumnWidth(3, 99), 60);
  EXPECT_EQ(fresh.ReplaceColumnWidth(-1, 99), 60);
  EXPECT_EQ(CTableau(0, 0).ReplaceColumnWidth(0, 5), 0);
  EXPECT_EQ(t.GetColumnWidth(-1), 0);
  EXPECT_EQ(t.GetColumnWidth(3), 0);

  EXPECT_EQ(t.SetRowCells(2, 7), 3);
  EXPECT_EQ(t.GetColumn(0)->GetCell(2), 7);
  EXPECT_EQ(t.GetColumn(1)->GetCell(2), 7);
  EXPECT_EQ(t.GetColumn(2)->GetCell(1), 0);  // two lines only: skipped
  // Writes just below and just above the two lines are dropped, and reads there give 0. The sum of
  // the valid cells shows that neither 9 landed in them.
  CColumn* col = t.GetColumn(2);
  col->SetCell(-1, 9);
  col->SetCell(2, 9);
  EXPECT_EQ(col->GetCell(-1), 0);
  EXPECT_EQ(col->GetCell(2), 0);
  EXPECT_EQ(col->GetCell(0) + col->GetCell(1), 0);
  col->SetText(1, u"kept");
  // Growing a column keeps the texts it has and adds empty ones.
  col->Resize(4);
  EXPECT_EQ(col->GetText(1), CString(u"kept"));
  EXPECT_TRUE(col->GetText(3).IsEmpty());
  // The third constructor argument is the value that cells start with.
  EXPECT_EQ(CColumn(3, 40, 12).GetCell(2), 12);
}

TEST(TabLineFormat, ResizeAndGuards) {
  CTabLineFormat f(3);
  f.SetIndex(2, 42);
  f.SetFontName(2, u"Courier");
  f.SetHorizontal(2, 3);
  f.SetVertical(2, 5);
  f.SetIndex(3, 9);  // out of range: nothing
  // Two copies of one format, so that both ways of growing start from the same last entry.
  CTabLineFormat copied(f), plain(f);
  // TRUE fills the new entries 3 and 4 from entry 2, the last one. FALSE gives them the defaults:
  // index -1, the sans face and size 10.
  copied.Resize(5, TRUE);
  plain.Resize(5, FALSE);
  for (int c : {3, 4}) {
    EXPECT_EQ(copied.GetEntry(c)->nIndex, 42);
    EXPECT_EQ(copied.GetFontName(c), CString(u"Courier"));
    EXPECT_EQ(copied.GetEntry(c)->nVertical, 5);
    EXPECT_EQ(plain.GetEntry(c)->nIndex, -1);
    EXPECT_EQ(plain.GetFontName(c), LoadStringById(IDS_FONT_FACE_SANS));
    EXPECT_EQ(plain.GetEntry(c)->nFontSize, 10);
  }
  // Shrinking drops entries whatever the flag. Reading a face beyond the end then gives an empty
  // text.
  copied.Resize(2, TRUE);
  EXPECT_EQ(copied.GetCount(), 2);
  EXPECT_TRUE(copied.GetFontName(2).IsEmpty());
  // An index out of range yields the default style, not an error.
  const CStyleDescriptor def = f.GetLineStyle(-1);
  EXPECT_EQ(def.m_strFontName, CStyleDescriptor().m_strFontName);
  EXPECT_EQ(def.m_nHorzAlign, 1);
  const CStyleDescriptor s = f.GetLineStyle(2);
  EXPECT_EQ(s.m_strFontName, CString(u"Courier"));
  EXPECT_EQ(s.m_nHorzAlign, 3);
  EXPECT_EQ(s.m_nVertAlign, 5);
}

class ListTextProfile : public ShellTest {};

TEST_F(ListTextProfile, FormatsByLineUnderTheSection) {
  CListText list;
  // The arguments are columns, then lines: 4 columns and 2 lines here.
  list.SetLineCount(4, 2, FALSE);
  list.SetCellFormat(1, 3, 7, u"Courier", 14, 32, TRUE, FALSE, TRUE, 3, 5);
  list.SaveFormats(u"Frames\\Memo");
  const CString line1 = u"Frames\\Memo\\Formats\\Line 1";
  EXPECT_EQ(ShellGetProfileInt(line1, u"nNbCols", 0), 4u);
  EXPECT_EQ(ShellGetProfileInt(line1, u"FontSize_3", 0), 14u);
  EXPECT_EQ(ShellGetProfileString(line1, u"FontName_3", u""), CString(u"Courier"));

  // "nNbCols" 7 on a format of 2 entries loads 2; absent loads none
  ShellWriteProfileInt(line1, u"nNbCols", 7);
  ShellWriteProfileInt(line1, u"FontSize_1", 22);
  CListText narrow;
  narrow.SetLineCount(2, 3, FALSE);
  narrow.SetCellFormat(2, 0, 1, u"Keep", 9, 0, FALSE, FALSE, FALSE, 1, 4);
  narrow.LoadFormats(u"Frames\\Memo");
  EXPECT_EQ(narrow.GetFormats()[1].GetCount(), 2);
  EXPECT_EQ(narrow.GetFormats()[1].GetEntry(1)->nFontSize, 22);
  EXPECT_EQ(narrow.GetFormats()[2].GetFontName(0), CString(u"Keep"));  // no line 2 stored

  // a stored size beyond 16 bits reads as 10
  ShellWriteProfileInt(line1, u"FontSize_0", 70000);
  narrow.LoadFormats(u"Frames\\Memo");
  EXPECT_EQ(narrow.GetFormats()[1].GetEntry(0)->nFontSize, 10);

  // Reading with a default of 0 shows that the stored count of 7 is gone.
  list.DeleteProfileFormats(u"Frames\\Memo");
  EXPECT_EQ(ShellGetProfileInt(line1, u"nNbCols", 0), 0u);
}

TEST(ListText, SizingTextsAndColours) {
  CListText list;
  // A new list already has one column in its table but no lines, as the next check shows.
  EXPECT_EQ(list.GetTable()->GetColumnCount(), 1);
  list.SetLineCount(0, 4, FALSE);  // no columns: nothing
  EXPECT_EQ(list.GetLineCount(), 0);
  list.SetLineCount(2, 3, FALSE);
  list.SetCell(1, 2, 5, u"last", 3, 5);
  list.SetCellFormat(2, 1, 5, u"Courier", 12, 9, TRUE, FALSE, FALSE, 3, 5);
  list.SetCell(2, 0, 1, u"outside", 1, 4);  // column out of range: no text
  EXPECT_EQ(list.GetCellText(2, 1), CString(u"last"));
  EXPECT_TRUE(list.GetCellText(0, 2).IsEmpty());
  EXPECT_TRUE(list.GetCellText(-1, 0).IsEmpty());

  // more columns, copying each line's last entry
  list.SetLineCount(3, 3, TRUE);
  EXPECT_EQ(list.GetFormats()[2].GetFontName(2), CString(u"Courier"));
  EXPECT_TRUE(list.GetCellText(2, 1).IsEmpty());  // the table is new
  // Without copying, the fourth entry starts with the default face even though its neighbour is
  // Courier.
  list.SetLineCount(4, 3, FALSE);
  EXPECT_EQ(list.GetFormats()[2].GetFontName(3), LoadStringById(IDS_FONT_FACE_SANS));

  int id = 0;
  CStyleDescriptor style;
  // A valid line is enough for the call to succeed. A column beyond the entries gives the
  // identifier -1, and only a line out of range returns FALSE.
  ASSERT_TRUE(list.GetCellStyle(2, 1, id, style));
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(style.m_bBold);
  ASSERT_TRUE(list.GetCellStyle(2, 9, id, style));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(list.GetCellStyle(3, 0, id, style));

  // colour 0 follows the replacement too
  list.SetCellColour(0, 0, 4);
  list.SetCellColour(0, 1, 6);
  // Entry 0 goes from 4 to 11 and entry 2 from 0 to 11. Colours 6 and 9 are neither 4 nor 0 and
  // stay.
  list.ReplaceColour(4, 11);
  EXPECT_EQ(list.GetFormats()[0].GetEntry(0)->nFontColor, 11);
  EXPECT_EQ(list.GetFormats()[0].GetEntry(1)->nFontColor, 6);
  EXPECT_EQ(list.GetFormats()[0].GetEntry(2)->nFontColor, 11);
  EXPECT_EQ(list.GetFormats()[2].GetEntry(1)->nFontColor, 9);

  // from 3 lines to 1: the formats go, the texts empty
  list.SetCell(0, 0, 1, u"text", 1, 4);
  list.SetLineCount(4, 1, FALSE);
  EXPECT_EQ(list.GetFormats().size(), 1u);
  EXPECT_TRUE(list.GetCellText(0, 0).IsEmpty());

  // The other columns have no width yet, so the list is exactly 30 wide. Column 9 does not exist
  // and changes nothing.
  list.SetColumnWidth(1, 30);
  EXPECT_EQ(list.GetWidth(), 30);
  list.SetColumnWidth(9, 50);
  EXPECT_EQ(list.GetWidth(), 30);
  // One line is left, so its height is that of the whole list.
  list.SetFirstLineHeight(17);
  EXPECT_EQ(list.GetHeight(), 17);

  // Resetting keeps the four entries of the line and returns their contents to the defaults, so
  // colour 11 is 0 again.
  list.ResetFormats();
  EXPECT_EQ(list.GetFormats()[0].GetCount(), 4);
  EXPECT_EQ(list.GetFormats()[0].GetEntry(0)->nFontColor, 0);
}

TEST(ListText, ValueStylesBothWays) {
  CListText list;
  list.SetLineCount(2, 2, FALSE);
  list.SetCell(1, 1, 77, u"1.25", 3, 4);
  list.SetCell(0, 0, 5, u"Sa", 1, 4);
  CStyleDescriptor bold, other;
  bold.Set(u"Courier", 14, 32, TRUE, TRUE, FALSE, 2, 2);
  // Styles are matched to cells by identifier. 77 is the cell holding 1.25; 12 belongs to no cell
  // and has no effect; cell 5 has no style in the list and keeps size 10.
  list.CopyValueStyles({{77, &bold}, {12, &other}});
  CStyleDescriptor s;
  int id = 0;
  list.GetCellStyle(1, 1, id, s);
  EXPECT_EQ(s.m_strFontName, CString(u"Courier"));
  EXPECT_EQ(s.m_nFontSize, 14);
  EXPECT_EQ(s.m_nHorzAlign, 3);  // alignment stays the cell's
  list.GetCellStyle(0, 0, id, s);
  EXPECT_EQ(s.m_nFontSize, 10);

  CStyleDescriptor back;
  // The other direction writes through the pointer, and here the cell's alignment 3 does travel
  // with the style. Copying it back afterwards must lose nothing, italic included.
  list.StoreStylesInValues({{77, &back}});
  EXPECT_EQ(back.m_strFontName, CString(u"Courier"));
  EXPECT_EQ(back.m_nHorzAlign, 3);
  list.CopyValueStyles({{77, &back}});
  list.GetCellStyle(1, 1, id, s);
  EXPECT_EQ(s.m_strFontName, CString(u"Courier"));
  EXPECT_TRUE(s.m_bItalic);
}

// The width of a text in the font a list entry measures with.
int TextWidth(CDC& dc, const CString& text, int size, BOOL bold = FALSE) {
  CFont font;
  // A negative height asks for the character height rather than the cell height, which would give
  // a smaller face and other widths.
  font.CreateFont(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = dc.SelectObject(&font);
  const int w = dc.GetTextExtent(text).cx;
  // The old font goes back before the local one is destroyed, as a font must not be deleted while
  // it is selected.
  dc.SelectObject(old);
  return w;
}

TEST(ListText, MeasuringAndFitting) {
  // The canvas serves only as a device to measure text on, so its size does not matter.
  RgbCanvas canvas(10, 10);
  CListText list;
  const CRect wide(0, 0, 510, 100);
  // Without lines, or without a device, the extent is zero instead of an error.
  EXPECT_EQ(list.MeasureExtent(&canvas.dc, TRUE, wide), CSize(0, 0));
  list.SetLineCount(3, 2, FALSE);
  EXPECT_EQ(list.MeasureExtent(nullptr, TRUE, wide), CSize(0, 0));

  list.SetCell(0, 0, 1, u"Sa", 1, 4);
  list.SetCell(1, 1, 2, u"123.456", 1, 4);
  list.SetCell(2, 0, 3, u"i", 1, 4);  // narrower than 5 pixels
  list.GetFormat(1)->GetEntry(2)->nFixedChars = 8;
  const CSize natural = list.MeasureExtent(&canvas.dc, FALSE, wide);
  const int b = TextWidth(canvas.dc, u"B", 10);
  // The 12 is a margin of 6 pixels on either side, and 5 is the least text width. The expected
  // widths count an empty cell as a "B", or as its blanks when it has a fixed count.
  const int col0 = std::max({5, TextWidth(canvas.dc, u"Sa", 10), b}) + 12;
  const int col1 = std::max({5, TextWidth(canvas.dc, u"123.456", 10), b}) + 12;
  const int col2 = std::max({5, TextWidth(canvas.dc, u"i", 10), TextWidth(canvas.dc, CString(u' ', 8), 10)}) + 12;
  EXPECT_EQ(list.GetTable()->GetColumnWidth(0), col0);
  EXPECT_EQ(list.GetTable()->GetColumnWidth(1), col1);
  EXPECT_EQ(list.GetTable()->GetColumnWidth(2), col2);
  EXPECT_EQ(natural.cx, col0 + col1 + col2);
  EXPECT_EQ(list.GetNaturalWidth(), natural.cx);
  EXPECT_EQ(natural.cy, list.GetHeight());
  // The height of a line is kept in the cells of the columns, so the last column's cell gives the
  // same number.
  EXPECT_EQ(list.GetTable()->GetLineHeight(1), list.GetTable()->GetColumn(2)->GetCell(1));
  EXPECT_GT(list.GetTable()->GetLineHeight(0), 4);

  // a column of texts under 5 pixels is 17 wide
  CListText thin;
  thin.SetLineCount(1, 1, FALSE);
  thin.GetFormat(0)->GetEntry(0)->nFixedChars = 0;
  thin.SetCell(0, 0, 1, u"", 1, 4);
  thin.GetFormat(0)->GetEntry(0)->nFontSize = 1;
  thin.MeasureExtent(&canvas.dc, FALSE, wide);
  EXPECT_EQ(thin.GetTable()->GetColumnWidth(0), std::max(5, TextWidth(canvas.dc, u"B", 1)) + 12);

  // fitting: the factor is capped at 1.5, the width is the room all the same
  struct {
    // With a natural width of 100 the rooms are 410, 135 and 100. Less 10 pixels, the first would
    // stretch 4 times and is capped at 1.5, and the second stretches 1.25 times. -1 asks the loop
    // to compute the factor; 0 marks the room that leaves the natural widths.
    int nRoom;
    double factor;
  } fits[] = {{natural.cx + 10 + natural.cx * 3, 1.5}, {natural.cx + 10 + natural.cx / 4, -1}, {natural.cx, 0}};
  for (const auto& f : fits) {
    const CSize fitted = list.MeasureExtent(&canvas.dc, TRUE, CRect(0, 0, f.nRoom, 50));
    // Fitting must not overwrite the natural width, or each round would stretch the result of the
    // one before.
    EXPECT_EQ(list.GetNaturalWidth(), natural.cx);
    if (f.factor == 0) {
      EXPECT_EQ(fitted.cx, natural.cx);
      EXPECT_EQ(list.GetTable()->GetColumnWidth(0), col0);
      continue;
    }
    EXPECT_EQ(fitted.cx, f.nRoom - 10);
    const double factor = f.factor > 0 ? f.factor : static_cast<double>(f.nRoom - 10) / natural.cx;
    // Stretched widths are cut to whole pixels: 50 at 1.25 is 62. In the capped case the columns
    // therefore add up to less than the width returned.
    EXPECT_EQ(list.GetTable()->GetColumnWidth(1), static_cast<int>(factor * col1));
  }
}

// A 3 x 4 block with mixed faces, sizes, attributes, colours and alignments.
void FillBlock(CListText& list) {
  list.SetLineCount(3, 4, FALSE);
  const char16_t* texts[4][3] = {{u"Sa", u"1.254", u"µm"}, {u"Sq", u"12.61", u"µm"},
                                 {u"Ssk", u"-0.2", u""}, {u"Sku", u"3.02", u"-"}};
  // Indexed by line, then column, each pair being horizontal and vertical alignment. Every
  // horizontal code from 1 to 3 and the vertical codes 2, 4 and 5 occur.
  const int aligns[4][3][2] = {{{1, 4}, {3, 4}, {2, 2}}, {{2, 5}, {3, 2}, {1, 5}},
                               {{3, 4}, {2, 4}, {1, 4}}, {{1, 2}, {2, 5}, {3, 5}}};
  const int kColours[4][3] = {{0, 32, 17}, {1, 0, 2}, {3, 4, 0}, {17, 32, 1}};
  for (int l = 0; l < 4; ++l)
    for (int c = 0; c < 3; ++c) {
      // Identifiers run from 0 to 11 and sizes from 10 to 21, so no two cells share a font and a
      // mix-up between cells shows in the pixels.
      list.SetCellFormat(l, c, l * 3 + c, LoadStringById(IDS_FONT_FACE_SANS), static_cast<short>(10 + 3 * l + c),
                         static_cast<short>(kColours[l][c]), (l + c) % 2, l == 2, c == 2 && l != 3, aligns[l][c][0],
                         aligns[l][c][1]);
      // SetCell also sets the alignment of the cell's format, so it is given the same pair as the
      // call above.
      list.SetCell(c, l, l * 3 + c, texts[l][c], aligns[l][c][0], aligns[l][c][1]);
    }
}

// The same block drawn by hand: each cell's font made from its entry and placed by the rules.
void DrawByHand(CDC& dc, const CListText& list, CPoint origin) {
  // Needs a list already measured, because column widths and line heights are read from its table.
  // The transparent mode keeps a text's background from covering its neighbours.
  dc.SetBkMode(TRANSPARENT);
  int y = origin.y;
  for (int l = 0; l < list.GetLineCount(); ++l) {
    const int h = list.GetTable()->GetLineHeight(l);
    int x = origin.x;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
      const TTabLineEntry& e = *list.GetFormats()[static_cast<size_t>(l)].GetEntry(c);
      CFont font;
      font.CreateFont(-e.nFontSize, 0, 0, 0, e.bBold ? FW_BOLD : FW_NORMAL, static_cast<BYTE>(e.bItalic),
                      static_cast<BYTE>(e.bUnderlined), 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, 0, e.strFontName);
      CFont* old = dc.SelectObject(&font);
      const CString text = list.GetCellText(l, c);
      const CSize ext = dc.GetTextExtent(text);
      const int w = list.GetTable()->GetColumnWidth(c);
      // Centred text carries the left margin as well: a text of 20 in a column of 60 starts at 6 +
      // 20 = 26. Right-aligned text ends 6 pixels before the edge, and other codes start 6 pixels
      // in.
      const int tx = e.nHorizontal == 2 ? x + 6 + (w - ext.cx) / 2 : e.nHorizontal == 3 ? x + w - ext.cx - 6 : x + 6;
      // 2 centres in the line and 5 sits on its bottom; other values, 4 among them, start at the
      // top.
      const int ty = e.nVertical == 2 ? (h - ext.cy) / 2 : e.nVertical == 5 ? h - ext.cy : 0;
      dc.SetTextColor(GetStandardColor(e.nFontColor));
      dc.TextOut(tx, y + ty, text);
      dc.SelectObject(old);
      x += w;
    }
    y += h;
  }
}

int DifferingPixels(RgbCanvas& a, RgbCanvas& b, int w, int h) {
  int diff = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) diff += a.At(x, y) != b.At(x, y);
  return diff;
}

TEST(ListText, RecordedDrawingEqualsTheCellsDrawnOneByOne) {
  constexpr int W = 320, H = 160;
  RgbCanvas measure(W, H), replayed(W, H), byHand(W, H);
  CListText list;
  FillBlock(list);
  // Measuring comes first: it sets the widths and heights that the drawing by hand depends on.
  const CSize size = list.MeasureExtent(&measure.dc, FALSE, CRect(0, 0, W, H));
  // The block starts at 8 and its rectangle ends 4 before the canvas edge, so this bound ensures
  // that it fits and no overflow mark disturbs the comparison.
  ASSERT_LT(size.cx, W - 20);
  ASSERT_LT(size.cy, H - 20);

  const CRect block(8, 8, W - 4, H - 4);
  CMetaFileDC mf;
  // The frame is in hundredths of a millimetre, 2540 to the inch. At 96 pixels per inch, 320
  // pixels are 8467 units, so playing the record over the whole canvas keeps its scale.
  CRect frame(0, 0, MulDiv(W, 2540, 96), MulDiv(H, 2540, 96));
  ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, &frame, u"list"));
  EXPECT_EQ(list.Draw(&mf, block), 1);
  HENHMETAFILE h = mf.CloseEnhanced();
  ASSERT_NE(h, nullptr);
  CRect all(0, 0, W, H);
  ASSERT_TRUE(replayed.dc.PlayMetaFile(h, &all));
  ::DeleteEnhMetaFile(h);

  DrawByHand(byHand.dc, list, block.TopLeft());
  EXPECT_EQ(DifferingPixels(replayed, byHand, W, H), 0);
  // something was drawn, in more than one colour
  int inked = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) inked += replayed.At(x, y) != RGB(255, 255, 255);
  EXPECT_GT(inked, 200);
  SaveResultPicture(replayed.bm, "list_3x4");

  // a rectangle narrower than the block shows the overflow mark at its bottom-right corner
  RgbCanvas cut(W, H);
  // Half the width but the full height, so the block overflows only to the right.
  const CRect narrow(8, 8, 8 + size.cx / 2, 8 + size.cy);
  list.Draw(&cut.dc, narrow);
  int red = 0;
  for (int y = narrow.bottom - 6; y < narrow.bottom; ++y)
    for (int x = narrow.right - 10; x < narrow.right; ++x) red += cut.At(x, y) == RGB(220, 0, 0);
  EXPECT_GT(red, 0);
  SaveResultPicture(cut.bm, "list_cut");
  // nothing outside the rectangle
  for (int y = 0; y < H; ++y)
    for (int x = narrow.right; x < W; ++x) ASSERT_EQ(cut.At(x, y), RGB(255, 255, 255)) << x << "," << y;

  CListText empty;
  EXPECT_EQ(empty.Draw(&cut.dc, block), 0);
}

TEST(ListText, CentredBlock) {
  constexpr int W = 400, H = 200;
  RgbCanvas centred(W, H), placed(W, H);
  CListText list;
  FillBlock(list);
  const CSize size = list.MeasureExtent(&centred.dc, FALSE, CRect(0, 0, W, H));
  EXPECT_EQ(list.DrawCentred(&centred.dc, CRect(0, 0, W, H)), 1);
  // The same centring by hand. Halves are rounded down, so the rectangle passed to Draw is never
  // narrower than the block: for a width of 151, dx is 124 and 152 pixels remain.
  const int dx = (W - size.cx) / 2, dy = (H - size.cy) / 2;
  list.Draw(&placed.dc, CRect(dx, dy, W - dx, H - dy));
  EXPECT_EQ(DifferingPixels(centred, placed, W, H), 0);
}

// ---- archive ----

// One entry in the stored layout of a schema; schema 3 adds the fixed character count.
void Entry(B& b, const char16_t* face, int size, int bold, int italic, int underlined, int colour, int h, int v,
           unsigned schema) {
  // The order and sizes of the fields are the format itself: the size takes 16 bits, the three
  // attributes and the colour 32 each. Schema 1 ends here, and the alignments follow from schema 2
  // on.
  b.wide(face).u16(static_cast<unsigned>(size)).i32(bold).i32(italic).i32(underlined).i32(colour);
  if (schema > 1) b.u16(static_cast<unsigned>(h)).u16(static_cast<unsigned>(v));
  if (schema > 2) b.i32(8);
}

// The number of entries is given apart from lines and columns, so that an input can promise more
// than it holds. Entry i has size 10 + i and colour i, which tells where each one was loaded.
Bytes Stored(unsigned schema, LONG lines, LONG columns, int entries) {
  B b;
  b.newClass("CListText", schema).zeros(64).i32(1).i32(lines).i32(columns);
  for (int i = 0; i < entries; ++i) Entry(b, u"Courier", 10 + i, i % 2, 0, 1, i, 3, 5, schema);
  return b.v;
}

// One line and one column in schema 3, whose last field is the count of blanks under test.
Bytes FixedChars(LONG n) {
  B b;
  b.newClass("CListText", 3).zeros(64).i32(0).i32(1).i32(1);
  b.wide(u"A").u16(10).i32(0).i32(0).i32(0).i32(0).u16(1).u16(4).i32(n);
  return b.v;
}

TEST(ListTextArchive, SchemasRoundTripAndCounts) {
  // schema 2 as written, byte for byte
  const Bytes two = Stored(2, 2, 3, 6);
  std::unique_ptr<CListText> list(LoadObject<CListText>(two));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->m_nFlag, 1);
  ASSERT_EQ(list->GetFormats().size(), 2u);
  EXPECT_EQ(list->GetFormats()[1].GetEntry(2)->nFontSize, 15);
  EXPECT_EQ(list->GetFormats()[1].GetEntry(2)->nHorizontal, 3);
  EXPECT_EQ(list->GetLineCount(), 0);  // counts and table are the owner's to set
  EXPECT_EQ(StoreObject(list.get()), two);

  // schema 1: no alignments; schema 3: fixed characters
  std::unique_ptr<CListText> one(LoadObject<CListText>(Stored(1, 1, 2, 2)));
  // Schema 1 holds no alignments, so the entry keeps the defaults, 1 and 4. Its colour, 1, shows
  // that the fields before them were read in step.
  ASSERT_TRUE(one);
  EXPECT_EQ(one->GetFormats()[0].GetEntry(1)->nHorizontal, 1);
  EXPECT_EQ(one->GetFormats()[0].GetEntry(1)->nVertical, 4);
  EXPECT_EQ(one->GetFormats()[0].GetEntry(1)->nFontColor, 1);
  std::unique_ptr<CListText> three(LoadObject<CListText>(Stored(3, 1, 2, 2)));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->GetFormats()[0].GetEntry(1)->nFixedChars, 8);

  // no lines or no columns: the formats stay as they were
  for (auto [lines, columns] : {std::pair{0, 3}, std::pair{2, 0}}) {
    std::unique_ptr<CListText> none(LoadObject<CListText>(Stored(2, lines, columns, 0)));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->GetFormats().empty());
  }

  // Each input must end in the archive exception named beside it. 0x10000 lines by 0x10000 columns
  // make 2^32 entries, a product that is 0 in 32 bits, yet the load has to run out of input rather
  // than pass as an empty table.
  const struct {
    const char* what;
    Bytes bytes;
    int cause;
  } bad[] = {
      {"negative lines", Stored(2, -1, 2, 0), CArchiveException::badIndex},
      {"negative columns", Stored(2, 2, -3, 0), CArchiveException::badIndex},
      {"a table beyond the input", Stored(2, 0x10000, 0x10000, 1), CArchiveException::endOfFile},
      {"fewer entries than the counts", Stored(2, 2, 3, 5), CArchiveException::endOfFile},
      {"the reserve cut short", Bytes(two.begin(), two.begin() + 40), CArchiveException::endOfFile},
      {"a column of two thousand million blanks", FixedChars(0x7FFFFFFF), CArchiveException::badSchema},
      {"a negative count of blanks", FixedChars(-1), CArchiveException::badSchema},
  };
  for (const auto& c : bad) EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.what;
}

TEST(ListTextArchive, ArialUnderAJapaneseInterface) {
  for (int language : {1, 5}) {
    // Set before loading, because the face is replaced while the archive is read. Only language 5
    // turns "arial" into the sans face; Courier stays under both.
    g_nInterfaceLanguage = language;
    B b;
    b.newClass("CListText", 2).zeros(64).i32(0).i32(1).i32(2);
    Entry(b, u"arial", 10, 0, 0, 0, 0, 1, 4, 2);
    Entry(b, u"Courier", 10, 0, 0, 0, 0, 1, 4, 2);
    std::unique_ptr<CListText> list(LoadObject<CListText>(b.v));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetFormats()[0].GetFontName(0), language == 5 ? LoadStringById(IDS_FONT_FACE_SANS) : CString(u"arial"));
    EXPECT_EQ(list->GetFormats()[0].GetFontName(1), CString(u"Courier"));
  }
  // The language is global to the process, so it is put back for the tests that run later.
  g_nInterfaceLanguage = 0;
}

TEST(TabLineFormatArchive, OnlyAReserve) {
  CTabLineFormat f(3);
  // None of the three entries is stored: the object is its class header and 64 zero bytes, and an
  // object loaded from it writes the same again.
  const Bytes bytes = StoreObject(&f);
  B expected;
  expected.newClass("CTabLineFormat", 1).zeros(64);
  EXPECT_EQ(bytes, expected.v);
  std::unique_ptr<CTabLineFormat> back(LoadObject<CTabLineFormat>(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(StoreObject(back.get()), bytes);
  // One byte short of the reserve is already an error, even though those bytes carry nothing.
  EXPECT_EQ(LoadCause(Bytes(bytes.begin(), bytes.end() - 1)), CArchiveException::endOfFile);
}

}  // namespace list_text_test
