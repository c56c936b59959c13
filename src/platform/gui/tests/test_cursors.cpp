// Cursors: the system's by their standard ids, the program's CURSOR resources by theirs (drawn cursors
// with their hot spots), and both shown over a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "AppGui.h"
#include "Resources.h"
#include "WndImpl.h"
#include "resource.h"

TEST(Cursors, ProgramCursorsLoadByIdBesideTheSystemOnes) {
  QEnsureApplication();
  const HINSTANCE hInst = AfxGetResourceHandle();
  for (UINT id : {IDC_CURSOR_SECTOR, IDC_CURSOR_POINT, IDC_CURSOR_SEGMENT_START, IDC_CURSOR_SEGMENT_END,
                  IDC_CURSOR_BAND_ANGLE, IDC_CURSOR_BAND_WIDTH}) {
    HCURSOR h = LoadCursor(hInst, MAKEINTRESOURCE(id));
    ASSERT_NE(nullptr, h) << id;
    ICONINFO ii;
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(h), &ii)) << id;
    EXPECT_FALSE(ii.fIcon) << id;
    EXPECT_EQ(15u, ii.xHotspot) << id;
    EXPECT_EQ(15u, ii.yHotspot) << id;
    BITMAP bm;
    ASSERT_TRUE(::GetObject(ii.hbmMask, sizeof bm, &bm));
    EXPECT_EQ(32, bm.bmWidth) << id;
    ::DeleteObject(ii.hbmMask);
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    // Shared, as the system's: loading again gives the same handle, which a destroy leaves whole.
    EXPECT_EQ(h, LoadCursor(hInst, MAKEINTRESOURCE(id))) << id;
    EXPECT_TRUE(DestroyCursor(h)) << id;
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(h), &ii)) << id;
    ::DeleteObject(ii.hbmMask);
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    EXPECT_EQ(h, LoadCursor(hInst, MAKEINTRESOURCE(id))) << id;
  }
  // A system id keeps its system cursor, with or without an instance; an id the resources lack is none.
  HCURSOR we = LoadCursor(nullptr, IDC_SIZEWE);
  EXPECT_EQ(reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(Qt::SizeHorCursor) + 1), we);
  EXPECT_EQ(we, LoadCursor(hInst, IDC_SIZEWE));
  EXPECT_EQ(nullptr, LoadCursor(hInst, MAKEINTRESOURCE(9999)));
}

TEST(Cursors, ADrawnCursorShowsOverTheWindowUnderTheMouse) {
  QEnsureApplication();
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), u"c", WS_POPUP | WS_VISIBLE, 0, 0, 80, 80, nullptr, nullptr));
  QWidget* client = w.QImpl()->client;
  QCursor::setPos(client->mapToGlobal(QPoint(20, 20)));
  if (QApplication::widgetAt(QCursor::pos()) != client) {
    w.DestroyWindow();
    GTEST_SKIP() << "the platform tells no widget under the mouse";
  }
  HCURSOR h = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_POINT));
  ASSERT_NE(nullptr, h);
  SetCursor(h);
  EXPECT_EQ(Qt::BitmapCursor, client->cursor().shape());
  EXPECT_EQ(QPoint(15, 15), client->cursor().hotSpot());
  SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
  EXPECT_EQ(Qt::SizeAllCursor, client->cursor().shape());
  EXPECT_EQ(IDC_CURSOR_POINT, 710);
  w.DestroyWindow();
}
