// The page view's dialogs: "Position and Size" (the frame's values in points and millimetres, relative
// to its page, and what OK makes of them) and the palette manager's two lists.
#include <cstdlib>

#include "CustomEdit.h"
#include "DialogTestKit.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "PaletteManager.h"
#include "PositionPage.h"
#include "WindowLooks.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// A text that does not start with a number reads as 0.
int Value(CDialog& dlg, UINT nID) {
  CString text;
  dlg.GetDlgItemText(nID, text);
  return _wtoi(text);
}

// The page has two radio groups, the unit and the page the values are relative to. The range
// passed must be that of the button's own group, or the choice in the other would be cleared.
// CheckRadioButton does not notify the dialog, hence the BN_CLICKED sent after it.
void Pick(CDialog& dlg, UINT nID) {
  dlg.CheckRadioButton(nID == IDC_POSITION_MM || nID == IDC_POSITION_POINTS ? IDC_POSITION_POINTS : IDC_POSITION_CURRENT_PAGE,
                       nID == IDC_POSITION_MM || nID == IDC_POSITION_POINTS ? IDC_POSITION_MM : IDC_POSITION_FIRST_PAGE, nID);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), 0);
}

// What the user types, committed as the field reports it after the pause.
void TypeValue(CDialog& dlg, UINT nID, const char16_t* pszText) {
  // The cast needs the control to be a CCustomEdit already, so the dialog must have been created.
  // The direct call to NotifyParentIfChanged spares the test the pause.
  auto* edit = static_cast<CCustomEdit*>(dlg.GetDlgItem(nID));
  edit->SetWindowText(pszText);
  edit->NotifyParentIfChanged();
}

// The expected values in the tests below follow this order: left, top, right, bottom, width,
// height.
const UINT kSix[] = {IDC_POSITION_LEFT,   IDC_POSITION_TOP,   IDC_POSITION_RIGHT,
                     IDC_POSITION_BOTTOM, IDC_POSITION_WIDTH, IDC_POSITION_HEIGHT};

TEST_F(PageViewTest, PositionPageShowsAndConvertsTheFrameRectangle) {
  // The frame lies on page 3, so its top of 2150 is shown as 150 once the two pages above it are
  // taken off.
  CPlainFrame* frame = AddFrame(CRect(100, 2150, 400, 2350));
  frame->m_nPage = 3;
  frame->m_nReserveId = 7;
  CPositionPage dlg(nullptr);
  dlg.m_pReserve = frame;
  ASSERT_TRUE(dlg.Create(IDD_POSITION_PAGE, nullptr));
  // A further picture is written when the environment names a directory for it; without the
  // variable this step is skipped.
  if (const char* dir = std::getenv("QUORLANDS_MENU_PICTURES"))
    QSaveWindowPicture(dlg.m_hWnd, (std::string(dir) + "/position_page.png").c_str());
  QSaveWindowPicture(dlg.m_hWnd, PngPath("position_points").string().c_str());
  EXPECT_EQ(DialogLooksProblems(&dlg), std::vector<std::string>{});
  CString title;
  dlg.GetDlgItemText(IDC_POSITION_TITLE, title);
  EXPECT_EQ(title, CString(u"Reserve #7"));
  EXPECT_FALSE(dlg.GetDlgItem(IDC_POSITION_APPLY)->IsWindowEnabled());
  // Points, relative to page 3; each value converted and rounded on its own.
  const int points[] = {100, 150, 400, 350, 300, 200}, mm[] = {26, 40, 106, 93, 79, 53};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, kSix[i]), points[i]) << i;
  Pick(dlg, IDC_POSITION_MM);
  // At 96 points to the inch, 150 points are 39.69 mm, shown as 40. As each value is rounded
  // alone, they need not add up: 26 + 79 is 105, while the right edge shows 106.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, kSix[i]), mm[i]) << i;
  QSaveWindowPicture(dlg.m_hWnd, PngPath("position_mm").string().c_str());
  Pick(dlg, IDC_POSITION_POINTS);
  // The way back starts from the rounded millimetres: 40 mm are 151.18 points, so the top reads
  // 151 and not the 150 it began with.
  const int back[] = {98, 151, 401, 351, 299, 200};  // each step rounds
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, kSix[i]), back[i]) << i;
  // Relative to the current page the top is smaller by twice the page height than from the first.
  Pick(dlg, IDC_POSITION_FIRST_PAGE);
  EXPECT_EQ(Value(dlg, IDC_POSITION_TOP), 151 + 2 * m_doc->m_nPageHeight);
  dlg.DestroyWindow();
}

TEST_F(PageViewTest, PositionPageRecomputesAndCorrectsAsValuesAreTyped) {
  // In points the far edge is the near one plus the size less 1, so a height of 50 from 100 ends
  // at 149. In millimetres there is no -1: 10 + 80 gives 90, where 80 is 106 - 26, the difference
  // of the rounded edges. A left of -400 puts the right at -101; Yes moves it to 9 and the left to
  // 9 - 300 = -291. A width of 5 becomes 26, with the right at 100 + 26 - 1 = 125.
  struct Row {
    const char* what;
    BOOL mm;
    UINT field;
    const char16_t* text;
    int answer;
    UINT box;  // 0: none
    int left, right, width, top, bottom, height;
  } rows[] = {
      {"left in points: right = left + width - 1", FALSE, IDC_POSITION_LEFT, u"10", IDYES, 0, 10, 309, 300, 100, 300, 200},
      {"left in mm: right = left + width", TRUE, IDC_POSITION_LEFT, u"10", IDYES, 0, 10, 90, 80, 26, 79, 53},
      {"height in points", FALSE, IDC_POSITION_HEIGHT, u"50", IDYES, 0, 100, 400, 300, 100, 149, 50},
      {"no number brings the former value back", FALSE, IDC_POSITION_WIDTH, u"wide", IDYES, 0, 100, 400, 300, 100, 300, 200},
      {"right off the page, Yes: right 9, left 9 - width", FALSE, IDC_POSITION_LEFT, u"-400", IDYES,
       IDS_POSITION_OFF_PAGE, -291, 9, 300, 100, 300, 200},
      {"right off the page, No: kept as typed", FALSE, IDC_POSITION_LEFT, u"-400", IDNO, IDS_POSITION_OFF_PAGE, -400, -101,
       300, 100, 300, 200},
      {"under the minimum, Yes: minimum + 1", FALSE, IDC_POSITION_WIDTH, u"5", IDYES, IDS_POSITION_SIZE_UNDER_MINIMA, 100,
       125, 26, 100, 300, 200},
  };
  for (const Row& row : rows) {
    CPlainFrame* frame = AddFrame(CRect(100, 100, 400, 300));
    // The unit is stored before the dialog is built, so that it opens in the unit of the row: 1
    // for millimetres, 0 for points.
    ShellWriteProfileInt(u"Dialogs\\PropertiesReserve", u"Unit Selected", row.mm ? 1 : 0);
    CPositionPage dlg(nullptr);
    dlg.m_pReserve = frame;
    ASSERT_TRUE(dlg.Create(IDD_POSITION_PAGE, nullptr));
    // In place before the value is typed, because the question comes up during that call and the
    // recorder has to answer it.
    CMessageBoxRecorder boxes(row.answer);
    TypeValue(dlg, row.field, row.text);
    if (row.box) {
      ASSERT_EQ(boxes.m_boxes.size(), 1u) << row.what;
      EXPECT_EQ(boxes.m_boxes[0].nType & MB_YESNO, static_cast<UINT>(MB_YESNO)) << row.what;
      CString expected = LoadStringById(row.box);
      // This message has places for two sizes, so the expected text is formatted with them before
      // it is compared.
      if (row.box == IDS_POSITION_SIZE_UNDER_MINIMA) expected.Format(LoadStringById(row.box), u"26 points", u"26 points");
      EXPECT_EQ(boxes.m_boxes[0].strText, expected) << row.what;
    } else {
      EXPECT_TRUE(boxes.m_boxes.empty()) << row.what;
    }
    const int expected[] = {row.left, row.top, row.right, row.bottom, row.width, row.height};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, kSix[i]), expected[i]) << row.what << " " << i;
    // a text that is no number changes nothing else, Apply included
    EXPECT_EQ(dlg.GetDlgItem(IDC_POSITION_APPLY)->IsWindowEnabled(), std::u16string(row.text) != u"wide") << row.what;
    dlg.DestroyWindow();
  }
}

TEST_F(PageViewTest, PositionPageAppliesLocksAndKeepsItsUnit) {
  CPlainFrame* frame = AddFrame(CRect(100, 100, 400, 300));
  ShellWriteProfileInt(u"Dialogs\\PropertiesReserve", u"Unit Selected", 0);
  {
    CPositionPage dlg(nullptr);
    dlg.m_pReserve = frame;
    ASSERT_TRUE(dlg.Create(IDD_POSITION_PAGE, nullptr));
    TypeValue(dlg, IDC_POSITION_LEFT, u"50");
    ASSERT_TRUE(dlg.ApplyToReserve());
    // The width of 300 is kept: the right edge follows the typed left to 50 + 300 - 1 = 349.
    EXPECT_EQ(frame->m_rect, CRect(50, 100, 349, 300));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_POSITION_APPLY)->IsWindowEnabled());
    // Locked: the six edits disabled.
    dlg.CheckDlgButton(IDC_POSITION_LOCKED, BST_CHECKED);
    // CheckDlgButton changes the box without telling the dialog, so the click is sent for the
    // edits to be disabled.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_POSITION_LOCKED, BN_CLICKED), 0);
    for (UINT id : kSix) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    QSaveWindowPicture(dlg.m_hWnd, PngPath("position_locked").string().c_str());
    Pick(dlg, IDC_POSITION_MM);
    dlg.DestroyWindow();  // as Cancel: the unit is not written
  }
  // The default of -1 differs from both units, so a missing entry would not pass for points.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\PropertiesReserve", u"Unit Selected", -1), 0);
  {
    CPositionPage dlg(nullptr);
    dlg.m_pReserve = frame;
    ASSERT_TRUE(dlg.Create(IDD_POSITION_PAGE, nullptr));
    Pick(dlg, IDC_POSITION_MM);
    CMessageBoxRecorder boxes(IDNO);
    TypeValue(dlg, IDC_POSITION_WIDTH, u"1");
    dlg.OnOK();  // refused: the size stays under the minimum, but the unit is written
    EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\PropertiesReserve", u"Unit Selected", -1), 1);
    // Still the rectangle applied by the first dialog: the refused width of 1 did not reach the
    // frame.
    EXPECT_EQ(frame->m_rect, CRect(50, 100, 349, 300));
    dlg.DestroyWindow();
  }
}

TEST_F(PageViewTest, PaletteManagerListsBothPaletteSetsAsRamps) {
  CKXPalette grey, warm, cool;
  grey.AddControlPoint(0, 0, 0, 0);
  grey.AddControlPoint(255, 255, 255, 255);
  warm.AddControlPoint(0, 255, 255, 0);
  warm.AddControlPoint(255, 200, 0, 0);
  cool.AddControlPoint(0, 0, 255, 255);
  cool.AddControlPoint(255, 0, 0, 160);
  CKXPaletteArray application, document;
  // The arrays hold the addresses of the palettes above, which are declared before the dialog and
  // so outlive it. Grey and warm stand in both sets, cool in the document's alone.
  application.Add(&grey);
  application.Add(&warm);
  document.Add(&grey);
  document.Add(&warm);
  document.Add(&cool);
  CPaletteManager dlg(&application, nullptr, &document, nullptr, nullptr);
  ASSERT_TRUE(dlg.Create(IDD_PALETTE_MANAGER, nullptr));
  if (const char* dir = std::getenv("QUORLANDS_MENU_PICTURES"))
    QSaveWindowPicture(dlg.m_hWnd, (std::string(dir) + "/palette_manager.png").c_str());
  EXPECT_EQ(dlg.m_wndApplication.GetCount(), 2);
  EXPECT_EQ(dlg.m_wndDocument.GetCount(), 3);
  // The item data leads back to the palette object itself and not to a copy, and the list keeps
  // the order of the array: index 2 is the third palette added.
  EXPECT_EQ(static_cast<TPalettePair*>(dlg.m_wndDocument.GetItemDataPtr(2))->pStored, &cool);
  // The application list starts active: its palettes may go to the document.
  EXPECT_TRUE(dlg.GetDlgItem(IDC_PALETTE_TO_DOCUMENT)->IsWindowEnabled());
  EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());
  dlg.DestroyWindow();
}

}  // namespace
