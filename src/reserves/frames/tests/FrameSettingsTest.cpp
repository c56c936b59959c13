// Frame settings in the profile ("Memo", the one-shot "Default", full key paths, the results list's
// formats) and the frame and study commands.
#include "CmdUI.h"
#include "KXPalette.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ZAxisDisplayPrefs.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

// Checks that frame and study settings survive the trip through the profile and that commands
// change the members they should. The settings tests save one frame under a key, or write values
// straight into the profile, and load them into a fresh frame, so whatever is compared has passed
// through the registry. The command tests send ids to one frame and read its state back. Steps
// within a test build on each other: a row of a table starts from what the row before it left, so
// rows can't be reordered freely.
class FrameSettings : public FramesTest {
 protected:
  // Whether the key exists under the application's key.
  bool KeyExists(const CString& key) {
    // Both handles start as null, so the close below can tell whether the subkey was opened. The
    // application's key is closed whether or not the subkey was found.
    HKEY app = nullptr, sub = nullptr;
    if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_READ)) return false;
    const bool found = RegOpenKeyEx(app, key, 0, KEY_READ, &sub) == ERROR_SUCCESS;
    if (sub) RegCloseKey(sub);
    RegCloseKey(app);
    return found;
  }
};

TEST_F(FrameSettings, MemoThenDefaultHandedOnOnce) {
  auto memo = MakeFrame<CTestStudyFrame>();
  // The frame and background colours differ from those stored under "Default" below (9 against 32,
  // 13 against 7), so the checks can tell which key was loaded last.
  memo->m_nFrameColor = 9;
  memo->m_BkColor = 13;
  memo->m_NbColors = 8;
  memo->SetPalette(m_doc->m_Palettes[1]);
  memo->FillThreeResults();
  memo->SaveSettings(FALSE, u"Memo");
  auto handOver = MakeFrame<CTestStudyFrame>();
  handOver->m_nFrameColor = 32;
  handOver->m_nFrameThickness = -2;
  handOver->m_BkColor = 7;
  handOver->SaveSettings(FALSE, u"Default");
  EXPECT_TRUE(KeyExists(u"RectRes\\Default"));
  EXPECT_TRUE(KeyExists(u"RectRes\\Memo\\Formats\\Line 0"));

  // a new frame: "Memo", then "Default", then "Default" deleted
  auto made = MakeFrame<CTestStudyFrame>();
  // The order matters: the second load overwrites the first, so the frame colour goes from 9 to
  // 32.
  ASSERT_TRUE(made->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(made->m_nFrameColor, 9);
  EXPECT_EQ(made->m_NbColors, 8);
  EXPECT_EQ(made->GetPalette(), m_doc->m_Palettes[1]);
  ASSERT_TRUE(made->LoadSettings(FALSE, u"Default"));
  EXPECT_EQ(made->m_nFrameColor, 32);
  EXPECT_EQ(made->m_nFrameThickness, -2);
  EXPECT_EQ(made->m_BkColor, 7);
  // Deleting the key is what makes the hand-over happen once: the next frame finds no "Default",
  // while "Memo" stays for later frames.
  made->DeleteSettings(u"Default");
  EXPECT_FALSE(KeyExists(u"RectRes\\Default"));
  EXPECT_TRUE(KeyExists(u"RectRes\\Memo"));
  auto next = MakeFrame<CTestStudyFrame>();
  // Noted before the load, so that the check compares with this frame's own starting colour and
  // not with a fixed number.
  const int colour = next->m_nFrameColor;
  EXPECT_FALSE(next->LoadSettings(FALSE, u"Default"));  // nothing: unchanged
  EXPECT_EQ(next->m_nFrameColor, colour);
  // the formats go with the key
  next->DeleteSettings(u"Memo");
  EXPECT_FALSE(KeyExists(u"RectRes\\Memo\\Formats"));
  EXPECT_FALSE(KeyExists(u"RectRes\\Memo"));
}

// The first argument decides how the name is read: TRUE takes it as a full key path, FALSE as a
// name below the frame's own key. Loading "Memo" with FALSE therefore fails, although the saved
// path ends in "Memo".
TEST_F(FrameSettings, FullKeyPathsAndTheFramedReserveAlone) {
  CRectReserve f;
  f.m_nFrameColor = 3;
  f.m_bFrameTop = FALSE;
  f.SaveSettings(TRUE, u"Studies\\Custom\\Memo");
  // The fallback 99 is neither of the expected values, so a value missing from the profile can't
  // pass for 3 or 0.
  EXPECT_EQ(ShellGetProfileInt(u"Studies\\Custom\\Memo", u"frameColor", 99), 3u);
  EXPECT_EQ(ShellGetProfileInt(u"Studies\\Custom\\Memo", u"m_bFrameTop", 99), 0u);
  CRectReserve g;
  EXPECT_FALSE(g.LoadSettings(FALSE, u"Memo"));
  ASSERT_TRUE(g.LoadSettings(TRUE, u"Studies\\Custom\\Memo"));
  EXPECT_EQ(g.m_nFrameColor, 3);
  EXPECT_FALSE(g.m_bFrameTop);
  // a framed reserve without "m_pPalette" is no study's settings
  auto s = MakeFrame<CTestStudyFrame>();
  EXPECT_FALSE(s->LoadSettings(TRUE, u"Studies\\Custom\\Memo"));
}

// One bad value in the profile must not make the documents saved afterwards unreadable.
TEST_F(FrameSettings, BadProfileValuesGiveTheDefaultsAndTheDocumentStillLoads) {
  // A complete set is saved first and then six of its values are overwritten. The key still loads,
  // and each bad value is replaced on its own: frame colour 99 gives 4, thickness 2147483647 gives
  // 1, and a flag of 2 gives FALSE instead of counting as true.
  const CString key(u"RectRes\\Memo");
  auto good = MakeFrame<CTestStudyFrame>();
  good->SaveSettings(FALSE, u"Memo");
  ShellWriteProfileInt(key, u"frameColor", 99);
  ShellWriteProfileInt(key, u"m_bFrameLeft", 5);
  ShellWriteProfileInt(key, u"m_BkColor", -3);
  ShellWriteProfileInt(key, u"m_nAxisColor", 41);
  ShellWriteProfileInt(key, u"m_WithScale", 2);
  ShellWriteProfileInt(key, u"frameThickness", 2147483647);
  auto f = MakeFrame<CTestStudyFrame>();
  ASSERT_TRUE(f->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(f->m_nFrameColor, 4);
  EXPECT_EQ(f->m_nFrameThickness, 1);
  EXPECT_TRUE(f->m_bFrameLeft);
  EXPECT_EQ(f->m_BkColor, 6);
  EXPECT_EQ(f->m_nAxisColor, 0);
  EXPECT_FALSE(f->m_WithScale);
  auto back = Load<CTestStudyFrame>(Store(f.get()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nFrameColor, 4);
}

// The second argument says whether the command goes to a selection. With FALSE the command for all
// sides toggles, with TRUE it shows them even if they are shown already, so frames in mixed states
// end up alike.
TEST_F(FrameSettings, FrameCommandsOnOneFrameAndOnASelection) {
  CRectReserve f;
  f.SetRect(CRect(0, 0, 200, 100));
  CCmdUI ui;
  auto state = [&](UINT id) {
    ui.m_nID = id;
    return f.GetFrameCommandState(&ui);
  };
  // The state is 1 when the four sides are shown, 2 when some are and 0 when none is. A new frame
  // starts at 1, and hiding the left side gives 2.
  EXPECT_EQ(state(ID_FRAME_ALL_SIDES), 1);
  EXPECT_TRUE(f.OnFrameCommand(ID_FRAME_LEFT, FALSE));  // toggled
  EXPECT_EQ(state(ID_FRAME_ALL_SIDES), 2);
  EXPECT_TRUE(f.OnFrameCommand(ID_FRAME_ALL_SIDES, TRUE));  // a selection: shown, never hidden
  EXPECT_EQ(state(ID_FRAME_ALL_SIDES), 1);
  EXPECT_TRUE(f.OnFrameCommand(ID_FRAME_ALL_SIDES, TRUE));
  EXPECT_EQ(state(ID_FRAME_ALL_SIDES), 1);
  EXPECT_TRUE(f.OnFrameCommand(ID_FRAME_ALL_SIDES, FALSE));  // alone: hidden
  EXPECT_EQ(state(ID_FRAME_ALL_SIDES), 0);
  EXPECT_TRUE(f.OnFrameCommand(ID_FRAME_TOP, TRUE));
  EXPECT_EQ(state(ID_FRAME_TOP), 1);
  // Each row sends an id and names the command that must then be checked and its opposite that
  // must not. Sending the same id twice returns FALSE the second time, because nothing changed.
  const struct {
    UINT id;
    BOOL result;
    UINT checked, unchecked;
  } flags[] = {{ID_FRAME_NOT_PRINTABLE, TRUE, ID_FRAME_NOT_PRINTABLE, ID_FRAME_PRINTABLE},
               {ID_FRAME_NOT_PRINTABLE, FALSE, ID_FRAME_NOT_PRINTABLE, ID_FRAME_PRINTABLE},
               {ID_FRAME_PRINTABLE, TRUE, ID_FRAME_PRINTABLE, ID_FRAME_NOT_PRINTABLE},
               {ID_FRAME_FIXED, TRUE, ID_FRAME_FIXED, ID_FRAME_UNLOCKED},
               {ID_FRAME_UNLOCKED, TRUE, ID_FRAME_UNLOCKED, ID_FRAME_FIXED},
               {ID_FRAME_ACCEPT_OVERLAP, TRUE, ID_FRAME_ACCEPT_OVERLAP, ID_FRAME_EXCLUDE_OVERLAP},
               {ID_FRAME_ACCEPT_OVERLAP, FALSE, ID_FRAME_ACCEPT_OVERLAP, ID_FRAME_EXCLUDE_OVERLAP},
               {ID_FRAME_KEEP_ASPECT, TRUE, ID_FRAME_KEEP_ASPECT, ID_FRAME_FREE_RESIZING},
               {ID_FRAME_FREE_RESIZING, TRUE, ID_FRAME_FREE_RESIZING, ID_FRAME_KEEP_ASPECT}};
  for (const auto& c : flags) {
    EXPECT_EQ(f.OnFrameCommand(c.id, FALSE), c.result) << c.id;
    EXPECT_EQ(state(c.checked), 1) << c.id;
    EXPECT_EQ(state(c.unchecked), 0) << c.id;
  }
  // The ratio is that of the rectangle, 200 / 100, and it outlasts the last row, which goes back
  // to free resizing.
  EXPECT_DOUBLE_EQ(f.m_dAspectRatio, 2.0);
  EXPECT_FALSE(f.OnFrameCommand(41999, FALSE));
}

// A pick takes two steps: the popup's command leaves its id in m_nPendingFillInCommand, then the
// pick arrives as 54000 plus its index and is read according to that id.
TEST_F(FrameSettings, ColourAndThicknessPicks) {
  CRectReserve f;
  EXPECT_FALSE(f.OnFrameCommand(ID_FRAME_COLOR, FALSE));  // opens the popup, changes nothing
  EXPECT_EQ(f.m_nPendingFillInCommand, static_cast<UINT>(ID_FRAME_COLOR));
  // The last two numbers are the members after the row, changed or not. Thickness picks 0, 1, 3
  // and 9 give -4, -2, 2 and 4. The last row has a pending command that takes no picks, so its
  // pick is ignored.
  const struct {
    UINT pending;
    int pick;
    BOOL changed;
    int colour, thickness;
  } picks[] = {{ID_FRAME_COLOR, 32, TRUE, 32, 1},   {ID_FRAME_COLOR, 7, FALSE, 32, 1},  // no colour
               {ID_FRAME_COLOR, 32, FALSE, 32, 1},  {ID_FRAME_THICKNESS, 0, TRUE, 32, -4},
               {ID_FRAME_THICKNESS, 1, TRUE, 32, -2}, {ID_FRAME_THICKNESS, 1, FALSE, 32, -2},
               {ID_FRAME_THICKNESS, 3, TRUE, 32, 2},  {ID_FRAME_THICKNESS, 9, TRUE, 32, 4},
               {ID_FRAME_FIXED, 2, FALSE, 32, 4}};
  for (const auto& p : picks) {
    f.m_nPendingFillInCommand = p.pending;
    EXPECT_EQ(f.OnFrameCommand(54000 + p.pick, FALSE), p.changed) << p.pending << " " << p.pick;
    EXPECT_EQ(f.m_nFrameColor, p.colour);
    EXPECT_EQ(f.m_nFrameThickness, p.thickness);
    EXPECT_EQ(f.m_nPendingFillInCommand, p.pending);  // stays set
  }
}

TEST_F(FrameSettings, StudyCommandsAndPicks) {
  auto f = MakeFrame<CTestStudyFrame>();
  // The width without the colour scale; showing the scale takes 62 from it.
  const int narrow = f->GetGraphRect(FALSE).Width();
  EXPECT_TRUE(f->OnCommand(ID_STUDY_COLOR_SCALE));
  EXPECT_EQ(f->GetGraphRect(FALSE).Width(), narrow - 62);
  EXPECT_EQ(f->m_nRedrawState, 3);
  // the Z display type: results invalidated when the range is automatic (0)
  const struct {
    int range;
    UINT id;
    BOOL changed;
    int redraw;
  } types[] = {{0, ID_STUDY_SCALE_DEPTHS, TRUE, 3}, {0, ID_STUDY_SCALE_DEPTHS, FALSE, 0},
               {1, ID_STUDY_SCALE_CENTERED, TRUE, 0}, {2, ID_STUDY_SCALE_HEIGHTS, TRUE, 0}};
  for (const auto& t : types) {
    f->m_pZDisplay->m_nRangeMode = t.range;
    // Cleared for each row, so that the value checked comes from this command alone: the second
    // row repeats the type in force and must leave 0.
    f->m_nRedrawState = 0;
    EXPECT_EQ(f->OnCommand(t.id), t.changed) << t.id;
    EXPECT_EQ(f->m_nRedrawState, t.redraw) << t.id;
  }
  EXPECT_EQ(f->m_pZDisplay->m_nDisplayType, 0);
  // colour picks
  const struct {
    UINT pending;
    int pick;
    int CMetrologyReserve::*colour;
    int expected;
  } picks[] = {{ID_STUDY_CURVE_COLOR, 7, &CMetrologyReserve::m_CurveColor, 10},        // no colour: unchanged
               {ID_STUDY_CURVE_COLOR, 16, &CMetrologyReserve::m_CurveColor, 16},
               {ID_STUDY_BACKGROUND_COLOR, 7, &CMetrologyReserve::m_BkColor, 7},        // unfilled
               {ID_STUDY_HISTOGRAM_COLOR, 7, &CMetrologyReserve::m_BarsColor, 11},
               {ID_STUDY_GRAPH_BK_COLOR, 30, &CMetrologyReserve::m_GraphBkColor, 30},
               {ID_STUDY_NM_COLOR, 9, &CMetrologyReserve::m_NMPtsColor, 9}};
  for (const auto& p : picks) {
    // The popup's command changes nothing and returns FALSE, but it has to come first, since the
    // pick is applied to the member it stands for.
    ASSERT_FALSE(f->OnCommand(p.pending));
    f->OnCommand(54000 + p.pick);
    EXPECT_EQ((*f).*(p.colour), p.expected) << p.pending;
  }
  EXPECT_FALSE(f->OnCommand(ID_STUDY_PALETTE));
  EXPECT_TRUE(f->OnCommand(54003));
  EXPECT_EQ(f->GetPalette(), m_doc->m_Palettes[3]);
  // The count is 1 for the frame's own use; the document's list adds none.
  EXPECT_EQ(m_doc->m_Palettes[3]->m_nRefCount, 1);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_DISPLAY_PARAMETERS));
  EXPECT_FALSE(f->m_bShowParameters);
  // a frame with a white background draws none when the pick was "no colour"
  Bytes again = Store(f.get());
  EXPECT_EQ(Load<CTestStudyFrame>(again)->m_BkColor, 7);
}

TEST_F(FrameSettings, ParameterCommandsByName) {
  auto f = MakeFrame<CTestStudyFrame>();
  // Spaces around the name are ignored. A name without a descriptor, such as Ra, gives FALSE.
  EXPECT_TRUE(f->ExecuteTextCommand(u"ACTIVATE_PARAM  Sku "));
  EXPECT_TRUE(f->m_Descriptors[6]->m_bVisible);
  EXPECT_FALSE(f->ExecuteTextCommand(u"ACTIVATE_PARAM Ra"));
  // The names are separated by |$|, and the text after a backslash doesn't hinder the match. The
  // list replaces the earlier choice: Sku, at index 6, was made visible above and is hidden again.
  EXPECT_TRUE(f->ExecuteTextCommand(u"ACTIVATE_PARAM_LIST Sz|$|Ssk\\µm"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f->m_Descriptors[i]->m_bVisible, i == 4 || i == 5) << i;
  EXPECT_FALSE(f->ExecuteTextCommand(u"SOMETHING ELSE"));
}

TEST_F(FrameSettings, ContextMenuAndCloneShareThePalette) {
  auto f = MakeFrame<CTestStudyFrame>();
  ASSERT_TRUE(f->BuildContextMenu());
  EXPECT_GE(f->m_pMenu->FindPosition(ID_STUDY_NORMALIZE), 0);
  EXPECT_NE(f->m_pMenu->GetSubMenuById(ID_STUDY_BACKGROUND_COLOR), nullptr);
  EXPECT_NE(f->m_pMenu->GetSubMenuById(ID_STUDY_PALETTE), nullptr);
  f->m_BkColor = 21;
  f->m_nFrameColor = 3;
  CKXPalette* palette = f->GetPalette();
  // The count is compared with this starting value: the copy adds one use and must give it back
  // when destroyed. The descriptors, unlike the palette, are the copy's own objects.
  const int uses = palette->m_nRefCount;
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CMetrologyReserve*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_BkColor, 21);
  EXPECT_EQ(c->m_nFrameColor, 3);
  // A duplicate shows beside its source, not hidden under it.
  CRect moved = f->m_rect;
  moved.OffsetRect(10, 10);
  EXPECT_EQ(c->m_rect, moved);
  EXPECT_EQ(c->GetPalette(), palette);
  EXPECT_EQ(palette->m_nRefCount, uses + 1);
  EXPECT_EQ(c->m_Descriptors.GetSize(), 7);
  EXPECT_NE(c->m_Descriptors[0], f->m_Descriptors[0]);
  copy.reset();
  EXPECT_EQ(palette->m_nRefCount, uses);
}

}  // namespace frames_test
