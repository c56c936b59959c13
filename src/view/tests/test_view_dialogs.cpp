// The page view's dialogs: "Position and Size" (the frame's values in points and millimetres, relative
// to its page, and what OK makes of them) and the palette manager's two lists.
#include <cstdlib>

#include "KXPalette.h"
#include "PaletteManager.h"
#include "PositionPage.h"
#include "WindowLooks.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

int Value(CDialog& dlg, UINT nID) {
  CString text;
  dlg.GetDlgItemText(nID, text);
  return _wtoi(text);
}

void Pick(CDialog& dlg, UINT nID) {
  dlg.CheckRadioButton(nID == IDC_POSITION_MM || nID == IDC_POSITION_POINTS ? IDC_POSITION_POINTS : IDC_POSITION_CURRENT_PAGE,
                       nID == IDC_POSITION_MM || nID == IDC_POSITION_POINTS ? IDC_POSITION_MM : IDC_POSITION_FIRST_PAGE, nID);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), 0);
}

TEST_F(PageViewTest, PositionPageShowsAndAppliesTheFrameRectangle) {
  CPlainFrame* frame = AddFrame(CRect(100, 1150, 400, 1350));
  frame->m_nPage = 2;
  frame->m_nReserveId = 7;
  CPositionPage dlg(nullptr);
  dlg.m_pReserve = frame;
  ASSERT_TRUE(dlg.Create(IDD_POSITION_PAGE, nullptr));
  if (const char* dir = std::getenv("QUORLANDS_MENU_PICTURES"))
    QSaveWindowPicture(dlg.m_hWnd, (std::string(dir) + "/position_page.png").c_str());
  CString title;
  dlg.GetDlgItemText(IDC_POSITION_TITLE, title);
  EXPECT_EQ(title, CString(u"Reserve #7"));
  // Points, relative to page 2.
  const UINT ids[] = {IDC_POSITION_LEFT, IDC_POSITION_TOP, IDC_POSITION_RIGHT, IDC_POSITION_BOTTOM,
                      IDC_POSITION_WIDTH, IDC_POSITION_HEIGHT};
  const int points[] = {100, 150, 400, 350, 300, 200}, mm[] = {26, 40, 105, 93, 79, 53};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, ids[i]), points[i]) << i;
  Pick(dlg, IDC_POSITION_MM);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Value(dlg, ids[i]), mm[i]) << i;
  Pick(dlg, IDC_POSITION_FIRST_PAGE);
  EXPECT_EQ(Value(dlg, IDC_POSITION_TOP), 40 + 265);  // 1000 points are 265 mm

  // A new width in mm; OK moves the frame there.
  dlg.SetDlgItemText(IDC_POSITION_WIDTH, u"100");
  ASSERT_TRUE(dlg.ApplyToReserve());
  EXPECT_EQ(frame->m_rect, CRect(98, 1153, 476, 1353));  // 305 mm from the first page
  EXPECT_EQ(frame->m_nPage, 2);

  // Below the minimum the frame keeps its minimum size.
  Pick(dlg, IDC_POSITION_POINTS);
  dlg.SetDlgItemText(IDC_POSITION_HEIGHT, u"3");
  ASSERT_TRUE(dlg.ApplyToReserve());
  EXPECT_EQ(frame->m_rect.Height(), frame->GetMinHeight());
  dlg.DestroyWindow();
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
  application.Add(&grey);
  application.Add(&warm);
  document.Add(&grey);
  document.Add(&warm);
  document.Add(&cool);
  CPaletteManager dlg(&application, &document, nullptr);
  ASSERT_TRUE(dlg.Create(IDD_PALETTE_MANAGER, nullptr));
  if (const char* dir = std::getenv("QUORLANDS_MENU_PICTURES"))
    QSaveWindowPicture(dlg.m_hWnd, (std::string(dir) + "/palette_manager.png").c_str());
  EXPECT_EQ(dlg.m_wndApplication.GetCount(), 2);
  EXPECT_EQ(dlg.m_wndDocument.GetCount(), 3);
  EXPECT_EQ(static_cast<TPalettePair*>(dlg.m_wndDocument.GetItemDataPtr(2))->pStored, &cool);
  // Nothing that changes a list is offered yet; OK closes.
  EXPECT_FALSE(dlg.GetDlgItem(IDC_PALETTE_TO_DOCUMENT)->IsWindowEnabled());
  EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());
  dlg.DestroyWindow();
}

}  // namespace
