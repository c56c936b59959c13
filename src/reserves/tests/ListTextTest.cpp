// The results list: cells growing the table, its archive with checked counts, its formats in the
// profile, and what it takes from displayed values.
#include <gtest/gtest.h>

#include <memory>

#include "DisplayedValues.h"
#include "ListText.h"
#include "ProfileAccess.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

namespace list_text_test {

using objects_test::B;
using objects_test::LoadCause;
using objects_test::LoadObject;
using objects_test::StoreObject;

// Setting one cell beyond the current size makes the table a full rectangle: after (0, 0) and (2,
// 1) it has 3 lines and 2 columns.
TEST(ListText, CellsGrowTheTableAndKeepWhatWasThere) {
  CListText list;
  list.SetCell(0, 0, u"Sa", 3);
  list.SetCell(2, 1, u"1.25", 8);
  EXPECT_EQ(list.GetLineCount(), 3);
  EXPECT_EQ(list.GetColumnCount(), 2);
  ASSERT_NE(list.GetCell(0, 0), nullptr);
  EXPECT_EQ(list.GetCell(0, 0)->strText, CString(u"Sa"));
  EXPECT_EQ(list.GetCell(0, 0)->nColor, 3);
  EXPECT_EQ(list.GetCell(2, 1)->nColor, 8);
  EXPECT_TRUE(list.GetCell(1, 1)->strText.IsEmpty());
  EXPECT_EQ(list.GetCell(3, 0), nullptr);
  EXPECT_EQ(list.GetCell(-1, 0), nullptr);
  list.SetCell(-1, 0, u"x", 0);  // ignored
  // The formats go by line, so their count follows the 3 lines, and the ignored call above adds
  // none.
  EXPECT_EQ(list.m_Formats.size(), 3u);
  list.MeasureExtent(nullptr, 1);
  int w = 0, h = 0;
  GetListTextExtent(&list, w, h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  CListText empty;
  // w and h still hold the positive sizes of the first list, so zeros here show that both outputs
  // are written for an empty list too.
  GetListTextExtent(&empty, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(ListText, ArchiveRoundTripAndHostileCounts) {
  CListText list;
  list.SetCell(0, 0, u"Sq", 1);
  list.SetCell(1, 2, u"µm", 40);
  list.m_Formats[1].m_nFontSize = 14;
  const objects_test::Bytes bytes = StoreObject(&list);
  std::unique_ptr<CListText> back(LoadObject<CListText>(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetLineCount(), 2);
  EXPECT_EQ(back->GetColumnCount(), 3);
  EXPECT_EQ(back->GetCell(1, 2)->strText, CString(u"µm"));
  EXPECT_EQ(back->m_Formats[1].m_nFontSize, 14);
  // Storing the reloaded list again and comparing every byte also covers the stored fields that
  // have no check of their own above.
  EXPECT_EQ(StoreObject(back.get()), bytes);
  const struct {
    const char* what;
    LONG rows, columns;
    int cause;
  } bad[] = {{"negative rows", -1, 2, CArchiveException::badIndex},
             {"a table beyond any input", 0x10000, 0x10000, CArchiveException::badIndex},
             {"more lines than bytes", 1000, 1, CArchiveException::endOfFile}};
  for (const auto& c : bad) {
    B b;
    // Only 64 bytes follow the counts, too few for 1000 lines. The product of the second case,
    // 0x10000 x 0x10000, is 2^32, which would wrap to 0 in 32 bits, so the counts must be refused
    // before such a product is relied on.
    b.newClass("CListText", 1).i32(c.rows).i32(c.columns).zeros(64);
    EXPECT_EQ(LoadCause(b.v), c.cause) << c.what;
  }
  // a cell colour outside the standard colours
  objects_test::Bytes colour = bytes;
  const size_t at = colour.size() - 64 - 4;  // the last cell's colour
  // Overwrites the low byte of the stored 40, which makes the colour 99. The offset depends on the
  // 64 bytes stored after the last cell, so it must follow any change of the archive layout.
  colour[at] = 99;
  EXPECT_EQ(LoadCause(colour), CArchiveException::badSchema);
}

TEST(ListText, TextsAndStylesOfTheVisibleValues) {
  TDisplayedValueDescriptorArray values;
  CStyleDescriptor bold;
  bold.m_bBold = TRUE;
  bold.m_nFontColor = 32;
  values.Add(new CDisplayedValueDescriptor(bold, 0, TRUE, FALSE, 0, u"Sa", u"µm"));
  values.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 1, FALSE, FALSE, 0, u"Sq", u"µm"));
  values.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 2, TRUE, FALSE, 0, u"Ssk", u""));
  CListText list;
  list.CopyValueTexts(values);
  EXPECT_EQ(list.GetLineCount(), 2);
  EXPECT_EQ(list.GetCell(0, 0)->strText, CString(u"Sa"));
  EXPECT_EQ(list.GetCell(0, 0)->nColor, 32);
  EXPECT_EQ(list.GetCell(1, 0)->strText, CString(u"Ssk"));
  EXPECT_TRUE(list.m_Formats[0].m_bBold);
  values[2]->m_Style.m_nFontSize = 20;
  // Styles use the same numbering as the texts: hidden values are skipped, and the style of
  // values[2] goes to format 1.
  list.ApplyValueStyles(values);
  EXPECT_EQ(list.m_Formats[1].m_nFontSize, 20);
  // The array holds plain pointers made with new above, so its elements have to be deleted
  // explicitly.
  DeleteObArrayElements(values);
}

class ListTextFormats : public RegistryTest {};

TEST_F(ListTextFormats, SavedUnderTheKeyAndDeletedWithIt) {
  CListText list;
  list.SetCell(1, 0, u"x", 0);
  list.m_Formats[1].m_nFontSize = 17;
  list.SaveFormats(u"RectRes\\Memo");
  EXPECT_EQ(ShellGetProfileInt(u"RectRes\\Memo\\Formats\\Line 1", u"Format_FontSize", 0), 17u);
  CListText other;
  // This list has no cells, so the number of formats to read comes from the argument.
  other.LoadFormats(u"RectRes\\Memo", 2);
  ASSERT_EQ(other.m_Formats.size(), 2u);
  EXPECT_EQ(other.m_Formats[1].m_nFontSize, 17);
  list.DeleteFormats(u"RectRes\\Memo");
  // The default of 0 comes back because the stored 17 is gone.
  EXPECT_EQ(ShellGetProfileInt(u"RectRes\\Memo\\Formats\\Line 1", u"Format_FontSize", 0), 0u);
  list.DeleteFormats(u"RectRes\\Nothing");  // nothing there: nothing happens
}

}  // namespace list_text_test
