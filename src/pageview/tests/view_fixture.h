// A page view in a frame window over a document built by the test, with test frames that draw
// through whatever context they are given.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DC.h"
#include "DocView.h"
#include "KXDocument.h"
#include "KXView.h"
#include "PageViewHost.h"
#include "PageViewWindows.h"
#include "Preferences.h"
#include "Registry.h"
#include "Reserve.h"
#include "WndDC.h"

namespace view_test {

// A frame that fills its rectangle with its colour, scaled to the device when printing.
class CPlainFrame : public CReserve {
  DECLARE_SERIAL(CPlainFrame)

 public:
  CPlainFrame() = default;
  void Draw(CDC* pDC, const CRect&) override;
  COLORREF m_colour = RGB(200, 40, 40);
  int m_nDraws = 0;
  // What a frame that takes its own button-up saw.
  int m_nDowns = 0, m_nUps = 0;
  BOOL m_bTakesOwnButtonUp = FALSE;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT, int, int) override { ++m_nUps; }
};

// The program's host in the terms of the tests: a permission set per user mode, no main frame.
class CTestHost : public IPageViewHost {
 public:
  int GetUserMode() override { return m_nMode; }
  void SetUserMode(int nMode) override { m_nMode = nMode; }
  BOOL IsScreenMode() override { return m_bScreen; }
  void SetScreenMode(BOOL bScreen) override { m_bScreen = bScreen; }
  BOOL IsCommandAllowed(UINT nID) override { return !m_denied.count(nID); }
  void RefreshBank(CKXDocument*) override { ++m_nBankRefreshes; }
  void RunCommandFile(CKXDocument*, const CString& strPath) override { m_commandFiles.push_back(strPath); }
  int m_nMode = 1;
  BOOL m_bScreen = FALSE;
  std::set<UINT> m_denied{50238};
  int m_nBankRefreshes = 0;
  std::vector<CString> m_commandFiles;  // the command files run, in order
};

class PageViewTest : public ::testing::Test {
 protected:
  // Pages of 600 x 1000 pixels, three of them, in a view whose client is the size asked.
  void SetUp() override { Build(CSize(640, 600)); }
  void Build(CSize client, int nPages = 3, CSize page = CSize(600, 1000));
  void TearDown() override;
  CPlainFrame* AddFrame(const CRect& rect, BOOL bActivatable = FALSE);
  // The view's surface after a full repaint.
  QImage Paint();
  // Messages as the user gives them, through the view's own routing.
  void Click(CPoint client, UINT nFlags = 0);
  void Drag(CPoint from, CPoint to, UINT nFlags = 0);
  void Key(UINT nKey);
  void ScrollTo(int y);
  std::filesystem::path PngPath(const std::string& name) const;

  std::filesystem::path m_dir;
  CTestHost m_host;
  CPageViewWindows m_windows;
  std::unique_ptr<CKXDocument> m_doc;
  CFrameWnd* m_frame = nullptr;
  CKXView* m_view = nullptr;
  // Preferences the tests change, put back afterwards: grid on, display grid, points, points per cm,
  // animated scroll, fast redraw.
  int m_prefsBefore[6] = {};
};

}  // namespace view_test
