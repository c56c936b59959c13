// Page lists, master page, page geometry, rescaling and the drawing of pages.
#include "DC.h"
#include "DocPagesInfo.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "PrintDlg.h"
#include "Exceptions.h"
#include "doc_fixture.h"
#include "objects_fixture.h"

using namespace doc_test;

namespace {
// Copies the list into a vector, so that its content and order can be compared in one expectation.
std::vector<CReserve*> List(const CReserveList& list) {
  std::vector<CReserve*> v;
  for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
  return v;
}

int g_nPageBoxes = 0;
// Replaces the message box, so that no test waits for a user; it counts the calls and answers OK.
int CountBox(const CString&, UINT, UINT) {
  ++g_nPageBoxes;
  return IDOK;
}
}  // namespace

class PagesTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    m_windows.m_pView = &m_view;
  }
  // The document's list takes the frame over and frees it in DeleteAll. A frame taken out with
  // RemoveReserve has to be deleted by the test.
  CTestFrame* Frame(const CRect& rect) {
    auto* f = new CTestFrame(rect);
    m_doc->AddReserve(f, 0);
    return f;
  }
  // Takes effect only inside a WindowsScope; tests without one run without this window interface.
  CTestWindows m_windows;
};

TEST_F(PagesTest, MasterPageRoundTrip) {
  WindowsScope scope(&m_windows);
  CTestFrame* a = Frame(CRect(0, 0, 50, 50));
  CTestFrame* b = Frame(CRect(0, 60, 50, 110));
  m_doc->m_nPageCount = 3;
  // Entering the master page moves the page frames to the stored list and leaves the edited list
  // empty, so frames added from now on belong to the master page. The page count drops to 1 while
  // it is edited.
  m_doc->OnMasterPage();
  EXPECT_TRUE(m_doc->m_bMasterPageMode);
  EXPECT_EQ(m_doc->m_nPageCount, 1);
  EXPECT_FALSE(m_windows.m_bBankMenu);
  EXPECT_FALSE(m_windows.m_bDrops);
  EXPECT_TRUE(m_doc->m_Reserves.IsEmpty());
  EXPECT_EQ(List(m_doc->m_StoredPageReserves), (std::vector<CReserve*>{a, b}));
  CTestFrame* logo = Frame(CRect(0, 0, 30, 30));
  // If this second call switched again, it would put the logo among the stored page frames and
  // lose the page count of 3.
  m_doc->OnMasterPage();  // already there: nothing
  EXPECT_EQ(List(m_doc->m_Reserves), (std::vector<CReserve*>{logo}));
  EXPECT_EQ(m_view.Hints().back(), HINT_PAGE_MODE);
  // Going back swaps the lists the other way: the logo moves to the master list, and the stored
  // frames and the page count return. The second call must change nothing.
  m_doc->OnNormalPage();
  m_doc->OnNormalPage();
  EXPECT_FALSE(m_doc->m_bMasterPageMode);
  EXPECT_EQ(m_doc->m_nPageCount, 3);
  EXPECT_TRUE(m_windows.m_bBankMenu);
  EXPECT_TRUE(m_windows.m_bDrops);
  EXPECT_EQ(List(m_doc->m_Reserves), (std::vector<CReserve*>{a, b}));
  EXPECT_EQ(List(m_doc->m_MasterReserves), (std::vector<CReserve*>{logo}));
  EXPECT_TRUE(m_doc->m_StoredPageReserves.IsEmpty());
}

TEST_F(PagesTest, FramesFoundHitAndRemoved) {
  CTestFrame* under = Frame(CRect(0, 0, 100, 100));
  CTestFrame* over = Frame(CRect(50, 50, 150, 150));
  under->m_nReserveId = 4;
  over->m_nReserveId = 9;
  // The point lies in both frames; the one added later lies on top and wins.
  EXPECT_EQ(m_doc->HitTestReserves(CPoint(60, 60), nullptr), over);
  EXPECT_EQ(m_doc->HitTestReserves(CPoint(10, 10), nullptr), under);
  EXPECT_EQ(m_doc->HitTestReserves(CPoint(400, 400), nullptr), nullptr);
  EXPECT_EQ(m_doc->FindReserveById(9), over);
  EXPECT_EQ(m_doc->FindReserveById(5), nullptr);
  // The search by class, unlike the hit test, returns the first frame in list order.
  EXPECT_EQ(m_doc->FindReserveOfClass(RUNTIME_CLASS(CTestFrame), -1), under);

  // A frame that is not in the edited list: still modified and hint 2.
  CTestFrame stray(CRect(0, 0, 10, 10));
  // Cleared first, so that the flag checked below can only come from the removal.
  m_doc->SetModifiedFlag(FALSE);
  // The frame lives on the stack, so the call must not delete what it is given.
  m_doc->RemoveReserve(&stray);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(m_view.m_hints.back(), (std::pair<int, CObject*>{HINT_RESERVE_REMOVED, &stray}));
  m_doc->RemoveReserve(over);
  // The removal only takes the frame out of the list, so deleting it is left to the caller.
  delete over;
  EXPECT_EQ(List(m_doc->m_Reserves), (std::vector<CReserve*>{under}));
}

TEST_F(PagesTest, PagesOfFramesAndPageInsertion) {
  m_doc->m_nPageHeight = 1000;
  // The top edge lies above the first page; the page number still starts at 1.
  CTestFrame* above = Frame(CRect(0, -40, 10, 10));
  // With pages of 1000, the positions from 2000 to 2999 belong to page 3, so a frame at 2500 gets
  // that number.
  CTestFrame* third = Frame(CRect(0, 2500, 10, 2600));
  m_doc->AssignReservePages();
  EXPECT_EQ(above->m_nPage, 1);
  EXPECT_EQ(third->m_nPage, 3);
  EXPECT_TRUE(m_doc->IsPageUsed(3));
  EXPECT_FALSE(m_doc->IsPageUsed(2));
  // No page height (a screen interface without view): no division, page 1.
  m_doc->m_nPageHeight = 0;
  m_doc->AssignReservePages();
  EXPECT_EQ(third->m_nPage, 1);

  m_doc->m_nPageCount = 2;
  m_doc->GetPagesInfo(TRUE)->SetPageName(2, u"Results");
  // The named page 2 becomes page 3 and takes its name along, while page 1 keeps the default name.
  m_doc->InsertPage(1);
  EXPECT_EQ(m_doc->m_nPageCount, 3);
  EXPECT_EQ(m_doc->GetPagesInfo(FALSE)->GetPageName(1), CString(u"Page 1"));
  EXPECT_EQ(m_doc->GetPagesInfo(FALSE)->GetPageName(3), CString(u"Results"));
  // An index of -1 is accepted too and adds a fourth entry to the page names.
  m_doc->InsertPage(-1);
  EXPECT_EQ(m_doc->GetPagesInfo(FALSE)->GetCount(), 4);
}

TEST_F(PagesTest, ExtentOfPagesAndFrames) {
  m_doc->m_nPageCount = 3;
  // The three pages reach 3 * 1017 = 3051, and the frame ends at 3500, so here the frame decides
  // the height of the extent.
  Frame(CRect(0, 0, 800, 3500));
  m_doc->RecalcPageExtent(nullptr);
  EXPECT_EQ(m_doc->m_nPageHeight, 1017);
  EXPECT_EQ(m_doc->m_nTotalHeight, 3051);
  EXPECT_EQ(m_doc->m_sizeExtent, CSize(800, 3500));
  EXPECT_EQ(m_view.Hints().back(), HINT_PAGE_SIZE);
  // The screen interface: the view's client area, frames do not extend it; kind 5 has a minimum.
  WindowsScope scope(&m_windows);
  m_windows.m_bScreen = TRUE;
  m_windows.m_client = CRect(0, 0, 1000, 1000);
  m_doc->RecalcPageExtent(nullptr);
  // Three pages of the 1000 high client area make 3000; the frame that ends at 3500 no longer
  // counts.
  EXPECT_EQ(m_doc->m_sizeExtent, CSize(1000, 3000));
  m_windows.m_nKind = 5;
  m_windows.m_client = CRect(0, 0, 300, 200);
  m_doc->RecalcPageExtent(nullptr);
  // The 300 x 200 client area is raised to the minimum of 400 x 310.
  EXPECT_EQ(m_doc->m_nPageWidth, 400);
  EXPECT_EQ(m_doc->m_nPageHeight, 310);
}

// Old page 700 x 1000 to the page the test sets.
TEST_F(PagesTest, RescaleTable) {
  struct Case {
    const char* name;
    int nNewWidth, nNewHeight;
    BOOL bKeepAspect, bCheckRange;
    CRect from, to;
    int nBoxes;
  };
  // Without keeping the aspect, X and Y have their own factors: 1000 / 700 takes 70 to 100, and
  // 700 / 1000 takes 100 to 70. With it, the smaller factor applies to both: on 1400 x 1000 that
  // is 1, and the content moves right by (1400 - 700) / 2 = 350, from 70 to 420. The minimum case
  // scales to 7 by 20 and is widened to 25 by 25. In the last case 1.5 takes -1 to -1.5, then -2,
  // and 29 to 43.5, then 44.
  const Case cases[] = {
      {"portrait to landscape, scaled apart", 1000, 700, FALSE, TRUE, CRect(70, 100, 140, 300),
       CRect(100, 70, 200, 210), 0},
      {"factor out of range: message, nothing moves", 70001, 1000, FALSE, TRUE, CRect(70, 100, 140, 300),
       CRect(70, 100, 140, 300), 1},
      {"out of range without the check: moved", 7000, 1000, FALSE, FALSE, CRect(70, 100, 140, 300),
       CRect(700, 100, 1400, 300), 0},
      {"keep aspect: page kept, content centred", 1400, 1000, TRUE, FALSE, CRect(70, 2100, 140, 2300),
       CRect(420, 2100, 490, 2300), 0},
      {"keep aspect on a smaller page", 350, 500, TRUE, FALSE, CRect(70, 2100, 140, 2300),
       CRect(35, 1050, 70, 1150), 0},
      {"minimum size", 70, 100, FALSE, TRUE, CRect(70, 100, 140, 300), CRect(7, 10, 32, 35), 0},
      {"halves rounded away from zero", 1050, 1000, FALSE, TRUE, CRect(-1, 100, 29, 300), CRect(-2, 100, 44, 300), 0},
  };
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(CountBox);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Frees the frame of the previous case, so that each case rescales a single one.
    m_doc->m_Reserves.DeleteAll();
    CTestFrame* f = Frame(c.from);
    // Reset so that the state afterwards tells whether the rescale touched the frame.
    f->m_nRedrawState = CReserve::REDRAW_NONE;
    m_doc->m_nPageWidth = c.nNewWidth;
    m_doc->m_nPageHeight = c.nNewHeight;
    g_nPageBoxes = 0;
    m_doc->RescaleReserves(c.bKeepAspect, c.bCheckRange, 0, 700, 1000);
    EXPECT_EQ(f->m_rect, c.to);
    EXPECT_EQ(g_nPageBoxes, c.nBoxes);
    // A refused rescale leaves the redraw state alone; a frame that was rescaled must be
    // recomputed.
    EXPECT_EQ(f->m_nRedrawState, c.nBoxes ? 0 : CReserve::REDRAW_RECOMPUTE);
  }
  // The hook is global, so the previous one is put back.
  SetMessageBoxHook(previous);
  // Master-page frames follow too; frames before the first index stay.
  m_doc->m_Reserves.DeleteAll();
  CTestFrame* first = Frame(CRect(0, 0, 100, 100));
  CTestFrame* second = Frame(CRect(0, 0, 100, 100));
  auto* logo = new CTestFrame(CRect(0, 0, 100, 100));
  m_doc->m_MasterReserves.AddTail(logo);
  m_doc->m_nPageWidth = 1400;
  m_doc->m_nPageHeight = 2000;
  // The page doubles in both directions, from 700 x 1000 to 1400 x 2000. The third argument is the
  // first index to rescale, and it is applied to the page list and to the master list separately.
  m_doc->RescaleReserves(FALSE, TRUE, 1, 700, 1000);
  EXPECT_EQ(first->m_rect, CRect(0, 0, 100, 100));
  EXPECT_EQ(second->m_rect, CRect(0, 0, 200, 200));
  EXPECT_EQ(logo->m_rect, CRect(0, 0, 100, 100));  // index 0 of its list
  // Zero sizes and an unchanged size do nothing.
  m_doc->RescaleReserves(FALSE, TRUE, 0, 0, 1000);
  // The old size passed here equals the current page size, so the factor would be 1.
  m_doc->RescaleReserves(FALSE, TRUE, 0, 1400, 2000);
  EXPECT_EQ(second->m_rect, CRect(0, 0, 200, 200));
}

TEST_F(PagesTest, ProductionScreenRescalesFromTheReferenceLayout) {
  WindowsScope scope(&m_windows);
  m_windows.m_bScreen = TRUE;
  m_windows.m_nKind = 5;
  CTestFrame* f = Frame(CRect(100, 100, 200, 200));
  m_doc->m_nPageWidth = 800;
  m_doc->m_nPageHeight = 600;
  // Stores each frame's rectangle along with the page size of 800 x 600 as the base for later
  // rescales.
  m_doc->SaveLayoutAsReference();
  EXPECT_EQ(f->m_rectReference, CRect(100, 100, 200, 200));
  // A 300 x 200 view is taken as 400 x 300 for the rescale.
  m_doc->m_nPageWidth = 300;
  m_doc->m_nPageHeight = 200;
  // 400 / 800 and 300 / 600 both give 0.5, so 100 becomes 50 and 200 becomes 100. The old size is
  // passed as zero; here the saved reference supplies it.
  m_doc->RescaleReserves(TRUE, FALSE, 0, 0, 0);
  EXPECT_EQ(f->m_rect, CRect(50, 50, 100, 100));
  // Again from the reference, not from the last result.
  m_doc->RescaleReserves(TRUE, FALSE, 0, 0, 0);
  EXPECT_EQ(f->m_rect, CRect(50, 50, 100, 100));
}

namespace {
// Replays a recording into a bitmap of the size and returns the colour at points.
struct Canvas {
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(1, 2, 3));
  }
  // The bitmap member is destroyed before the device context, so it must be selected out first.
  ~Canvas() { dc.SelectObject(old); }
  // Ends the recording and deletes the metafile, so a recording can be played only once. A failed
  // assertion leaves only this function, not the calling test.
  void Play(CMetaFileDC& rec, const CRect& bounds) {
    HENHMETAFILE h = rec.CloseEnhanced();
    ASSERT_NE(h, nullptr);
    PlayEnhMetaFile(dc.GetSafeHdc(), h, &bounds);
    DeleteEnhMetaFile(h);
  }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y) & 0xFFFFFF; }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};
}  // namespace

TEST_F(PagesTest, ScreenDrawingOfBackgroundsAndFrames) {
  m_doc->m_nPageWidth = 200;
  m_doc->m_nPageHeight = 100;
  m_doc->m_nPageCount = 2;
  CTestFrame* low = Frame(CRect(20, 120, 60, 160));  // page 2
  CTestFrame* off = Frame(CRect(20, 400, 60, 440));  // outside the visible part
  const CRect visible(0, 0, 200, 200);
  CMetaFileDC rec;
  ASSERT_TRUE(rec.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  // The backgrounds are recorded before the frames, as the page fill would otherwise cover them.
  m_doc->DrawPageBackgrounds(&rec, visible);
  m_doc->DrawReserves(&rec, &m_view, visible);
  Canvas canvas(200, 200);
  canvas.Play(rec, CRect(0, 0, 200, 200));
  EXPECT_EQ(canvas.At(100, 50), GetSysColor(COLOR_WINDOW) & 0xFFFFFF);  // inside page 1
  // The point lies inside the frame, which runs from (20, 120) to (60, 160); the colour is the one
  // the test frame fills itself with.
  EXPECT_EQ(canvas.At(30, 130), RGB(200, 0, 0));                        // the frame on page 2
  EXPECT_EQ(canvas.At(199, 60), 0u);                                    // shadow along the right edge
  EXPECT_EQ(low->m_drawnAt.size(), 1u);
  EXPECT_TRUE(off->m_drawnAt.empty());
  // A page of no height draws nothing and divides by nothing.
  m_doc->m_nPageHeight = 0;
  CMetaFileDC none;
  ASSERT_TRUE(none.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  m_doc->DrawPageBackgrounds(&none, visible);
  m_doc->DrawMasterPage(&none, visible);
  DeleteEnhMetaFile(none.CloseEnhanced());
}

TEST_F(PagesTest, PrinterDrawsOnlyPrintableFramesOfThePrintedPage) {
  DEVMODE dm{};
  SetDefaultPrinter(u"Office laser", &dm);
  CDC printer;
  ASSERT_TRUE(printer.CreateIC(u"winspool", u"Office laser", nullptr, nullptr));
  m_doc->m_nPageWidth = 200;
  m_doc->m_nPageHeight = 100;
  m_doc->m_nPageCount = 3;
  CTestFrame* second = Frame(CRect(10, 120, 50, 160));
  CTestFrame* hidden = Frame(CRect(60, 120, 90, 160));
  // This frame lies on the printed page, so only the flag can keep it from being drawn.
  hidden->m_bPrintable = FALSE;
  CTestFrame* third = Frame(CRect(10, 220, 50, 260));
  // Pages are 100 high, so page 2 is the band from 100 to 200. The frame at 120 is drawn at 120 -
  // 100 = 20 on the sheet.
  m_doc->m_nPrintPage = 2;
  m_doc->DrawPageBackgrounds(&printer, CRect(0, 0, 200, 300));
  m_doc->DrawReserves(&printer, nullptr, CRect(0, 0, 200, 300));
  ASSERT_EQ(second->m_drawnAt.size(), 1u);
  EXPECT_EQ(second->m_drawnAt[0], CRect(10, 20, 50, 60));  // moved up by the band's top
  EXPECT_EQ(second->m_rect, CRect(10, 120, 50, 160));       // and put back
  EXPECT_TRUE(hidden->m_drawnAt.empty());
  EXPECT_TRUE(third->m_drawnAt.empty());
  // The default printer is shared state, so it is cleared again for later tests.
  SetDefaultPrinter(nullptr, nullptr);
}

TEST_F(PagesTest, FastRedrawSkipsTheSelectedFrameWhileDragging) {
  // Reports a tracking state of 1, as during a drag, which the shared window class is not set up
  // to do here.
  struct DragWindows : CTestWindows {
    int GetTrackingState(CView*) override { return 1; }
  } windows;
  windows.m_pView = &m_view;
  WindowsScope scope(&windows);
  CTestFrame* moving = Frame(CRect(0, 0, 40, 40));
  CTestFrame* still = Frame(CRect(50, 0, 90, 40));
  // The frame is left out because three things come together: it is selected, a drag is running
  // and fast redraw is on. The other frame is still drawn.
  windows.m_pSelected = moving;
  GetPreferences().m_DrawingPrefs.m_bFastRedraw = TRUE;
  m_doc->m_nPageHeight = 100;
  CMetaFileDC rec;
  ASSERT_TRUE(rec.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  m_doc->DrawReserves(&rec, &m_view, CRect(0, 0, 200, 100));
  DeleteEnhMetaFile(rec.CloseEnhanced());
  // The preferences are global, so the switch is turned off again.
  GetPreferences().m_DrawingPrefs.m_bFastRedraw = FALSE;
  EXPECT_TRUE(moving->m_drawnAt.empty());
  EXPECT_EQ(still->m_drawnAt.size(), 1u);
}

TEST_F(PagesTest, MasterPageFramesAreDrawnOnEveryVisiblePage) {
  m_doc->m_nPageWidth = 200;
  m_doc->m_nPageHeight = 100;
  m_doc->m_nPageCount = 3;
  auto* logo = new CTestFrame(CRect(10, 10, 40, 30));
  m_doc->m_MasterReserves.AddTail(logo);
  CMetaFileDC rec;
  ASSERT_TRUE(rec.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  // Pages are 100 high and the visible part starts at 50. On page 2 the logo's top is 100 + 10,
  // drawn at 110 - 50 = 60, and on page 3 it is 200 + 10, drawn at 160. On page 1 it ends at 30
  // and is skipped.
  m_doc->DrawMasterPage(&rec, CRect(0, 50, 200, 250));  // pages 1 to 3 in part
  DeleteEnhMetaFile(rec.CloseEnhanced());
  ASSERT_EQ(logo->m_drawnAt.size(), 2u);  // the logo of page 1 lies above the visible part
  EXPECT_EQ(logo->m_drawnAt[0], CRect(10, 60, 40, 80));
  EXPECT_EQ(logo->m_drawnAt[1], CRect(10, 160, 40, 180));
  // The logo is one object drawn several times, so its own rectangle must be unchanged afterwards.
  EXPECT_EQ(logo->m_rect, CRect(10, 10, 40, 30));
}

TEST_F(PagesTest, FramesAreBoundAgainToTheStudiablesOfTheirPositions) {
  CKXMatrix16* second = nullptr;
  AddSource();
  second = AddSource(4, 4, 5);
  CTestFrame* bound = Frame(CRect(0, 0, 30, 30));
  // Positions count from 0, so 1 means the second studiable. The other frame is given no position
  // and is expected to be bound to null, not skipped.
  bound->m_nBankPosition = 1;
  CTestFrame* unbound = Frame(CRect(0, 0, 30, 30));
  m_doc->RebindReserveStudiables();
  EXPECT_EQ(bound->m_replaced, (std::vector<CKXObject*>{second}));
  EXPECT_EQ(unbound->m_replaced, (std::vector<CKXObject*>{nullptr}));
}

TEST_F(DocumentTest, ReserveListArchiveHoldsReservesOnly) {
  for (int i = 0; i < 4; ++i) AddSource();  // the frame's studiable is the fourth
  CResList list;
  auto* frame = new CTestFrame(CRect(1, 2, 30, 40), 3);
  frame->m_nReserveId = 8;
  list.AddTail(frame);
  const objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    // The archive carries the document on both sides; reading without it is refused, as the last
    // check shows.
    ar.m_pDocument = m_doc.get();
    list.Serialize(ar);
  });
  CResList back;
  auto read_list = [&](CArchive& ar) {
    ar.m_pDocument = m_doc.get();
    back.Serialize(ar);
  };
  objects_test::Load(bytes, read_list);
  ASSERT_EQ(back.GetCount(), 1);
  auto* read = dynamic_cast<CTestFrame*>(back.GetHead());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->m_rect, CRect(1, 2, 30, 40));
  EXPECT_EQ(read->m_nReserveId, 8);
  EXPECT_EQ(read->m_nBankPosition, 3);
  // The lists hold plain pointers, so both are emptied here. The loads below also need an empty
  // target for the final count to mean something.
  back.DeleteAll();
  list.DeleteAll();
  // An object of another class, and a count beyond what remains.
  std::unique_ptr<CKXMatrix16> m(MakeMatrix(2, 2));
  // The count of 1 is correct, but the object behind it is a matrix and not a reserve, so reading
  // must throw instead of storing it.
  const objects_test::Bytes wrong = objects_test::Store([&](CArchive& ar) {
    ar.WriteCount(1);
    ar.WriteObject(m.get());
  });
  EXPECT_THROW(objects_test::Load(wrong, read_list), CArchiveException);
  // 0xFFFF in the 16-bit count announces a 32-bit count, here 1000000 with no data behind it.
  // Reading must stop with an exception.
  const objects_test::Bytes huge = objects_test::B().u16(0xFFFF).u32(1000000).v;
  EXPECT_THROW(objects_test::Load(huge, read_list), CArchiveException);
  // No document behind the archive.
  EXPECT_THROW(objects_test::Load(bytes, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);
  // None of the three failed loads may leave a frame behind in the list.
  EXPECT_EQ(back.GetCount(), 0);
}
