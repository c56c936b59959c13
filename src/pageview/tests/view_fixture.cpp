/*
 * Runs a page view in a frame window, on a document made in memory, so that tests can send it
 * mouse, key and command messages and look at its pixels. Build comes first, as the helpers use
 * the view and the document it creates. It also changes state shared by the whole process: the
 * registry location, some preferences, the installed dialogs and the hosts. TearDown puts the
 * preferences back and uninstalls the rest, once the window and the document's frames are gone.
 */
#include "view_fixture.h"

#include "DocumentDialogsHost.h"
#include "MsgMap.h"
#include "PageViewDialogsHost.h"

namespace view_test {

IMPLEMENT_SERIAL(CPlainFrame, CReserve, CReserve::kSchema)

void CPlainFrame::Draw(CDC* pDC, const CRect&) {
  ++m_nDraws;
  CRect r = m_rect;
  if (pDC->IsPrinting()) {
    // Frame rectangles are in units of 1/96 inch, so a printer needs them scaled by its own
    // resolution: at 600 dots to the inch, 96 becomes 600.
    const int x = pDC->GetDeviceCaps(LOGPIXELSX), y = pDC->GetDeviceCaps(LOGPIXELSY);
    r = CRect(MulDiv(r.left, x, 96), MulDiv(r.top, y, 96), MulDiv(r.right, x, 96), MulDiv(r.bottom, y, 96));
  }
  pDC->FillSolidRect(&r, m_colour);
}

void CPlainFrame::OnLButtonDown(UINT nFlags, int x, int y) {
  ++m_nDowns;
  CReserve::OnLButtonDown(nFlags, x, y);
  if (m_bTakesOwnButtonUp) DocWindows().SetOwnRelease(m_pView, FALSE);
}

void PageViewTest::Build(CSize client, int nPages, CSize page) {
  // The process id in the name keeps test programs that run at the same time out of each other's
  // registry.
  m_dir = std::filesystem::temp_directory_path() / ("q_view_" + std::to_string(getpid()));
  std::filesystem::create_directories(m_dir);
  setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
  // Values read earlier may still be cached, so the cache is dropped for the new location to take
  // effect.
  QRegistryDropCache();
  CPreferences& prefs = GetPreferences();
  // The slots must match those read in TearDown. The two display flags are saved although they are
  // not set here, so that a test may change them freely.
  m_prefsBefore[0] = prefs.m_MagneticGridPrefs.m_bActivateGrid;
  m_prefsBefore[1] = prefs.m_MagneticGridPrefs.m_bDisplayGrid;
  m_prefsBefore[2] = prefs.m_MagneticGridPrefs.m_bDisplayPoints;
  m_prefsBefore[3] = prefs.m_MagneticGridPrefs.m_nPointsPerCm;
  m_prefsBefore[4] = prefs.m_AutoplacePrefs.m_bAnimatedScroll;
  m_prefsBefore[5] = prefs.m_DrawingPrefs.m_bFastRedraw;
  prefs.m_MagneticGridPrefs.m_bActivateGrid = FALSE;
  prefs.m_MagneticGridPrefs.m_nPointsPerCm = 2;
  prefs.m_AutoplacePrefs.m_bAnimatedScroll = FALSE;
  prefs.m_DrawingPrefs.m_bFastRedraw = FALSE;
  SetDocumentWindows(&m_windows);
  SetPageViewHost(&m_host);
  // The view's and the document's dialogs, as the program installs them.
  InstallPageViewDialogs(TRUE);
  InstallDocumentDialogs(TRUE);
  InstallPageViewScrolling(TRUE);

  m_doc = std::make_unique<CKXDocument>();
  // A document with this flag set deletes itself when its last view closes, and the unique_ptr
  // would then free it a second time.
  m_doc->m_bAutoDelete = FALSE;
  m_doc->m_nPageWidth = page.cx;
  m_doc->m_nPageHeight = page.cy;
  m_doc->m_nPageCount = nPages;
  m_doc->m_nTotalHeight = page.cy * nPages;
  m_doc->m_sizeExtent = CSize(page.cx, page.cy * nPages);

  // A CFrameWnd deletes itself when its window is destroyed, so TearDown calls DestroyWindow and
  // does not delete it.
  m_frame = new CFrameWnd;
  CCreateContext ctx;
  ctx.m_pNewViewClass = RUNTIME_CLASS(CKXView);
  ctx.m_pCurrentDoc = m_doc.get();
  ASSERT_TRUE(m_frame->Create(nullptr, u"page view", WS_OVERLAPPEDWINDOW, CRect(0, 0, client.cx, client.cy), nullptr,
                              nullptr, 0, &ctx));
  ASSERT_FALSE(m_doc->Views().empty());
  m_view = dynamic_cast<CKXView*>(m_doc->Views().front());
  ASSERT_NE(m_view, nullptr);
  m_frame->SetActiveView(m_view);
  m_view->OnInitialUpdate();
  // The view's client at the size asked, whatever the frame and the scroll bars take.
  for (int i = 0; i < 3; ++i) {
    // Each pass adds what the client area lacks: 784 wide where 800 is asked widens the frame by
    // 16. A new size can make scroll bars come or go, which changes the client again, hence the
    // repetition.
    CRect have;
    m_view->GetClientRect(&have);
    CRect outer;
    m_frame->GetWindowRect(&outer);
    m_frame->MoveWindow(outer.left, outer.top, outer.Width() + client.cx - have.Width(),
                        outer.Height() + client.cy - have.Height());
    m_frame->RecalcLayout();
  }
}

void PageViewTest::TearDown() {
  // The window goes first, while the document its view works on still exists; then the reserves
  // are deleted, and the document last.
  if (m_frame) m_frame->DestroyWindow();
  m_frame = nullptr;
  if (m_doc) {
    m_doc->m_MasterReserves.DeleteAll();
    m_doc->m_Reserves.DeleteAll();
  }
  m_doc.reset();
  InstallPageViewScrolling(FALSE);
  InstallDocumentDialogs(FALSE);
  InstallPageViewDialogs(FALSE);
  SetPageViewHost(nullptr);
  SetDocumentWindows(nullptr);
  CPreferences& prefs = GetPreferences();
  prefs.m_MagneticGridPrefs.m_bActivateGrid = m_prefsBefore[0];
  prefs.m_MagneticGridPrefs.m_bDisplayGrid = m_prefsBefore[1];
  prefs.m_MagneticGridPrefs.m_bDisplayPoints = m_prefsBefore[2];
  prefs.m_MagneticGridPrefs.m_nPointsPerCm = m_prefsBefore[3];
  prefs.m_AutoplacePrefs.m_bAnimatedScroll = m_prefsBefore[4];
  prefs.m_DrawingPrefs.m_bFastRedraw = m_prefsBefore[5];
  // With an error_code a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

CPlainFrame* PageViewTest::AddFrame(const CRect& rect, BOOL bActivatable) {
  auto* f = new CPlainFrame;
  f->m_pDocument = m_doc.get();
  f->m_pView = m_view;
  f->SetRect(rect);
  f->m_bActivatable = bActivatable;
  // The id is the count before the frame is added plus one, so the first frame gets 1.
  f->m_nReserveId = static_cast<int>(m_doc->m_Reserves.GetCount()) + 1;
  // The list holds the frame from here on; TearDown deletes it through DeleteAll.
  m_doc->m_Reserves.AddTail(f);
  return f;
}

QImage PageViewTest::Paint() {
  m_view->Invalidate(FALSE);
  // Paints at once instead of waiting for the message loop, so the surface read next is up to
  // date. The copy is cut to the client area and keeps its pixels when the view paints again.
  m_view->UpdateWindow();
  const QImage* surface = QWindowSurface(m_view->m_hWnd);
  if (!surface) return QImage();
  CRect client;
  m_view->GetClientRect(&client);
  return surface->copy(0, 0, client.Width(), client.Height());
}

// nFlags carries the keys held, such as MK_CONTROL. The release goes without MK_LBUTTON, since the
// button is up by then.
void PageViewTest::Click(CPoint client, UINT nFlags) {
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | nFlags, MAKELPARAM(client.x, client.y));
  m_view->SendMessage(WM_LBUTTONUP, nFlags, MAKELPARAM(client.x, client.y));
}

// A single move goes straight to the end point, with no positions in between.
void PageViewTest::Drag(CPoint from, CPoint to, UINT nFlags) {
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | nFlags, MAKELPARAM(from.x, from.y));
  m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON | nFlags, MAKELPARAM(to.x, to.y));
  m_view->SendMessage(WM_LBUTTONUP, nFlags, MAKELPARAM(to.x, to.y));
}

void PageViewTest::Key(UINT nKey) { m_view->SendMessage(WM_KEYDOWN, nKey, 1); }

void PageViewTest::ScrollTo(int y) { m_view->ScrollToClamped(0, y); }

std::filesystem::path PageViewTest::PngPath(const std::string& name) const {
  // Under the build tree, beside the test binary, wherever it is started from.
  const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "page_view_png";
  std::filesystem::create_directories(dir);
  return dir / (name + ".png");
}

}  // namespace view_test
