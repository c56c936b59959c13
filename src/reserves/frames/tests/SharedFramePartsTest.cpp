// The parts the study frames share: the value table, the menu insertion and the graph axes' style.
#include <gtest/gtest.h>

#include <memory>

#include "Axis.h"
#include "KXDrawing.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "StudyGraphAxes.h"
#include "StudyMenuInsertion.h"
#include "StudyValueTable.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {
namespace {

// Runs the helpers that study frames share, mostly on a fresh CTestStudyFrame for each case, and
// reads the result from the frame, its menu or its axes. A table of name ids, alone or paired with
// visibility as in TRow, replaces the frame's value descriptors, and the visible ones then set the
// size of the results list. The menu helpers work in sequence: commands are deleted first, then
// entries go in through one inserter that moves on with each call. Axes are made first, styled
// together, and one is then turned into a plain axis.
struct TRow {
  UINT nNameId;
  BOOL bVisible;
};

using SharedFrameParts = FramesTest;

TEST_F(SharedFrameParts, ValueDescriptorsComeFromTheNamesTableAndSizeTheResultsList) {
  const UINT ids[] = {IDS_NO_RESULT_AVAILABLE, IDS_NONE_CHOICE, IDS_POINTS};
  const TRow rows[] = {{IDS_NO_RESULT_AVAILABLE, TRUE}, {IDS_NONE_CHOICE, FALSE}, {IDS_POINTS, TRUE}};
  struct TCase {
    bool bRows;
    int nMinColumns, nCellsPerColumn;
  } cases[] = {{false, 0, 1}, {true, 0, 1}, {true, 4, 1}, {false, 1, 3}};
  for (const TCase& c : cases) {
    auto f = MakeFrame<CTestStudyFrame>();
    DeleteObArrayElements(f->m_Descriptors);
    // One old descriptor is put in first; if the table were appended instead of replacing it, the
    // size would be 4 and not 3.
    AddValueDescriptor(f->m_Descriptors, IDS_POINTS);
    if (c.bRows) SetValueDescriptors(f->m_Descriptors, rows);
    else SetValueDescriptors(f->m_Descriptors, ids);
    // The table replaces what was there.
    ASSERT_EQ(3, f->m_Descriptors.GetSize());
    int visible = 0;
    for (int i = 0; i < 3; ++i) {
      const CDisplayedValueDescriptor& d = *f->m_Descriptors[i];
      EXPECT_EQ(static_cast<int>(ids[i]), d.m_nNameStringId);
      EXPECT_EQ(LoadStringById(ids[i]), d.m_strName);
      // Plain ids carry no visibility, so their descriptors start visible: 3 rows are expected for
      // ids and 2 for rows.
      EXPECT_EQ(c.bRows ? rows[i].bVisible : TRUE, d.m_bVisible);
      visible += d.m_bVisible ? 1 : 0;
    }
    // A wrong size of 9 by 9 beforehand shows that the reset sets both dimensions itself.
    f->m_pListText->SetLineCount(9, 9, FALSE);
    const TResultsTableSize size = ResetResultsList(*f, c.nMinColumns, c.nCellsPerColumn);
    // The study frame base's table: one column, a row per visible value.
    EXPECT_EQ(1, size.nColumns);
    EXPECT_EQ(visible, size.nRows);
    EXPECT_EQ(visible, f->m_pListText->GetLineCount());
    // The list may be wider than the table it reports: a minimum of 4 columns gives 4 here while
    // nColumns stays 1, and 3 cells per column give 3. A minimum of 0 counts as 1.
    EXPECT_EQ(c.nCellsPerColumn * std::max(1, c.nMinColumns), f->m_pListText->GetColumnCount());
  }
}

TEST_F(SharedFrameParts, EntriesGoRightAfterTheBackgroundColourAndImageScaleCommandsGo) {
  for (BOOL both : {TRUE, FALSE}) {
    auto f = MakeFrame<CTestStudyFrame>();
    ASSERT_TRUE(f->BuildContextMenu());
    CKXMenu& menu = *f->m_pMenu;
    DeleteImageScaleCommands(menu, both);
    for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                    ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE})
      EXPECT_LT(menu.FindPosition(id), 0) << id;
    // These two go only when both is TRUE; otherwise they must still be there.
    for (UINT id : {ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST}) EXPECT_EQ(!both, menu.FindPosition(id) >= 0) << id;
    // The background colour's popup, found by its owning command.
    const int background = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
    // The position was taken after the deletions, which could have shifted it, and the checks
    // below count from it.
    ASSERT_GE(background, 0);
    CMenuInserter after = InsertAfterBackgroundColour(menu);
    // The 0 takes a place of its own at background + 1, so the first command lands at background +
    // 2.
    InsertMenuItems(after, {0, ID_SPECTRUM_LINEAR, ID_SPECTRUM_LOG});
    // A popup of the frame's own goes next, under its command's text, its items kept.
    auto* popup = new CKXMenu;
    popup->CreatePopupMenu();
    popup->m_nMenuId = ID_HOLE_POLYNOMIAL_ORDER;
    popup->AppendTextItem(0, ID_HOLE_PLANE);
    after.Popup(popup, ID_HOLE_POLYNOMIAL_ORDER);
    // The same inserter carries on behind the popup, which counts as one item whatever it
    // contains.
    InsertMenuItems(after, {ID_SPECTRUM_WINDOW});
    EXPECT_EQ(background + 2, menu.FindPosition(ID_SPECTRUM_LINEAR));
    EXPECT_EQ(background + 3, menu.FindPosition(ID_SPECTRUM_LOG));
    EXPECT_EQ(background + 4, menu.FindPosition(ID_HOLE_POLYNOMIAL_ORDER));
    // The menu holds this very popup object, not a copy of it.
    EXPECT_EQ(popup, menu.GetSubMenuById(ID_HOLE_POLYNOMIAL_ORDER));
    CString text;
    // MF_BYPOSITION is needed because background + 4 is a position; without it the number would be
    // looked up as a command id.
    menu.GetItemText(static_cast<UINT>(background + 4), text, MF_BYPOSITION);
    EXPECT_EQ(KXMenuTextFromResource(ID_HOLE_POLYNOMIAL_ORDER), text);
    EXPECT_EQ(0, popup->FindPosition(ID_HOLE_PLANE));
    EXPECT_EQ(background + 5, menu.FindPosition(ID_SPECTRUM_WINDOW));
  }
}

// The symbols in their order, under the points' symbol command.
TEST_F(SharedFrameParts, ChartSymbolPopupListsEverySymbol) {
  // The caller owns the new popup, hence the unique_ptr.
  std::unique_ptr<CKXMenu> popup(NewChartSymbolMenu());
  ASSERT_TRUE(popup);
  EXPECT_EQ(static_cast<int>(ID_CHART_POINTS_MOTIF), static_cast<int>(popup->m_nMenuId));
  // Both the count and the positions rest on the symbol ids being consecutive, from plus to
  // inverted triangle.
  ASSERT_EQ(static_cast<int>(ID_CHART_INVERTED_TRIANGLE_SYMBOL - ID_CHART_PLUS_SYMBOL + 1), popup->GetItemCount());
  for (UINT id = ID_CHART_PLUS_SYMBOL; id <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; ++id)
    EXPECT_EQ(static_cast<int>(id - ID_CHART_PLUS_SYMBOL), popup->FindPosition(id)) << id;
}

TEST_F(SharedFrameParts, GraphAxesTakeTheFrameColoursAndTheGriddedOnesTheBackgroundShade) {
  for (int background : {kNoColourEntry, 6, 11}) {
    auto f = MakeFrame<CTestStudyFrame>();
    f->m_nAxisColor = 3;
    f->m_nTextColor = 5;
    f->m_GraphBkColor = background;
    std::unique_ptr<CAxis> bottom, top, left, right;
    MakeGraphAxes(bottom, top, left, right);
    EXPECT_EQ(1, bottom->m_nOrientation);
    EXPECT_EQ(0, left->m_nOrientation);
    // The marker -1 tells an axis whose grid colour was never set from one that was styled.
    for (CAxis* a : {bottom.get(), top.get(), left.get(), right.get()}) a->m_nGridColor = -1;
    // The first list takes the axis and text colours and may hold a null entry; the second names
    // the axes that also get the grid shade.
    ApplyGraphAxisStyle(*f, {bottom.get(), top.get(), left.get(), right.get(), nullptr}, {bottom.get(), left.get()});
    // Without a background colour there is nothing to derive a shade from, and index 4 is used.
    const int shade = background == kNoColourEntry ? 4 : GetShadeColourIndex(background);
    for (CAxis* a : {bottom.get(), top.get(), left.get(), right.get()}) {
      EXPECT_EQ(3, a->m_nAxisColor);
      EXPECT_EQ(5, a->m_nTextColor);
    }
    EXPECT_EQ(shade, bottom->m_nGridColor);
    EXPECT_EQ(shade, left->m_nGridColor);
    EXPECT_EQ(-1, top->m_nGridColor);
    PlacePlainAxis(*right, 1);
    EXPECT_TRUE(right->m_strUnit.IsEmpty());
    EXPECT_FALSE(right->m_bLabels || right->m_bArrow || right->m_bExtension);
    EXPECT_EQ(1, right->m_nPosition);
  }
}

}  // namespace
}  // namespace frames_test
