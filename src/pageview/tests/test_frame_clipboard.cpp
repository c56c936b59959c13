// Frames through the clipboard: the formats a copy leaves, the picture with the logo, pastes and their
// offsets, what a bad clipboard pastes, deletion with the buttons of a frame, and one level of undo.
#include <vector>

#include "Archive.h"
#include "DC.h"
#include "DialogTestKit.h"
#include "GdiObject.h"
#include "LoadBudget.h"
#include "ModelArchive.h"
#include "OleData.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace view_test {

// A frame that draws into whatever it renders to, gives text, and may carry buttons.
class CTextFrame : public CPlainFrame {
  // The serial macros give the class a runtime name and a way to be created from it, which the
  // archive needs to rebuild the frame on a paste.
  DECLARE_SERIAL(CTextFrame)

 public:
  // The picture test works out these pixels again on its own, so a change of the colours or of the
  // 20 by 10 mark must be made there as well.
  void DoDrawings(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom) override {
    pDC->FillSolidRect(nLeft, nTop, nRight - nLeft, nBottom - nTop, RGB(30, 120, 200));
    pDC->FillSolidRect(nLeft + 5, nTop + 5, 20, 10, RGB(250, 250, 0));
  }
  CString GetClipboardText() const override { return u"Ra = 1.20 µm"; }
  // True once a test has put ids into the attached list; the deletion test relies on this to make
  // one frame the owner of others.
  BOOL HasButtonActions() const override { return !m_AttachedButtons.IsEmpty(); }
};
IMPLEMENT_SERIAL(CTextFrame, CPlainFrame, CReserve::kSchema)

// A frame that stores what a block of its would unpack to, and reads it back as a block's size is:
// through the central check of unpacked sizes, which allocates nothing here.
class CBlockFrame : public CPlainFrame {
  DECLARE_SERIAL(CBlockFrame)

 public:
  // Both directions handle the base part first and the size after it, and this order must stay the
  // same. The size is only a number: no block of that length is ever written or allocated. When
  // loading, the budget is noted before the charge, so the entry remains even if the charge ends
  // the load.
  void Serialize(CArchive& ar) override {
    CPlainFrame::Serialize(ar);
    if (ar.IsStoring()) {
      ar << m_nBlockBytes;
      return;
    }
    ar >> m_nBlockBytes;
    s_budgets.push_back(CLoadBudget::Current());
    // Without an open budget the input is recorded as 0, which keeps both lists the same length.
    s_inputs.push_back(CLoadBudget::Current() ? CLoadBudget::Current()->GetInput() : 0);
    model_archive::ChargeUnpacked(ar, m_nBlockBytes);
  }
  ULONGLONG m_nBlockBytes = 0;
  // The budget each read saw open, and the input it counted.
  static inline std::vector<CLoadBudget*> s_budgets;
  // Static because the archive creates the frames on a paste and the test has no pointer to them.
  // The lists grow across pastes, so a test clears them first. The budget pointers are for
  // comparison only: the budget may be gone by the time they are read.
  static inline std::vector<ULONGLONG> s_inputs;
};
IMPLEMENT_SERIAL(CBlockFrame, CPlainFrame, CReserve::kSchema)

}  // namespace view_test

namespace {

// The fixture fills the document with frames, runs the edit commands through the frame window, and
// reads the results from the document's list or from the system clipboard. The clipboard outlives
// a test, so each test here makes its own copy or cut before it pastes.
class FrameClipboardTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    // A new document registers its own frame format.
    m_doc->m_nClipboardFormat = static_cast<WORD>(RegisterClipboardFormat(u"frames of the document under test"));
  }
  CTextFrame* AddTextFrame(const CRect& rect) {
    auto* f = new CTextFrame;
    f->m_pDocument = m_doc.get();
    f->m_pView = m_view;
    f->SetRect(rect);
    // Ids come from the document's counter in the order of adding, which is why the tests can
    // expect 1, 2, 3 and so on.
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    // The document's list holds the frame from here on; the returned pointer is for selecting and
    // checking, and goes stale once the frame is deleted.
    m_doc->m_Reserves.AddTail(f);
    return f;
  }
  void Command(UINT nID) { m_frame->SendMessage(WM_COMMAND, nID, 0); }
  // Ids are given in list order and not sorted, so a test also sees where a pasted or restored
  // frame was put.
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) ids.push_back(m_doc->m_Reserves.GetNext(pos)->m_nReserveId);
    return ids;
  }
  std::vector<CRect> Rects() const {
    std::vector<CRect> rects;
    for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) rects.push_back(m_doc->m_Reserves.GetNext(pos)->m_rect);
    return rects;
  }
  // Our own bytes under the frame format, put on the clipboard by this program.
  void PutFrameBytes(const std::vector<BYTE>& bytes) {
    // The clipboard takes movable memory, hence the lock around the copy. With no bytes the copied
    // range is empty and nothing is written.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(GlobalLock(h)));
    GlobalUnlock(h);
    // Created on the heap and not deleted here, because the clipboard keeps a reference to the
    // source after SetClipboard.
    auto* source = new COleDataSource;
    source->CacheGlobalData(m_doc->m_nClipboardFormat, h);
    ASSERT_TRUE(source->SetClipboard());
  }
  std::vector<BYTE> FrameBytesOnClipboard() {
    COleDataObject data;
    data.AttachClipboard();
    HGLOBAL h = data.GetGlobalData(m_doc->m_nClipboardFormat);
    // No handle means that the frame format is not on the clipboard; the caller then gets an empty
    // list.
    if (!h) return {};
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    // GlobalSize reports the size of the block, which can be larger than what was written to it.
    std::vector<BYTE> bytes(p, p + GlobalSize(h));
    GlobalUnlock(h);
    // The handle from GetGlobalData belongs to the caller, unlike the one from GetClipboardData in
    // the tests below.
    GlobalFree(h);
    return bytes;
  }
};

TEST_F(FrameClipboardTest, ACopyOfOneFrameGivesFourFormatsOfTwoFramesOne) {
  CTextFrame* a = AddTextFrame(CRect(50, 60, 250, 160));
  CTextFrame* b = AddTextFrame(CRect(300, 60, 500, 160));
  struct Case {
    std::vector<CReserve*> selected;
    bool pictures;
  } cases[] = {{{a}, true}, {{a, b}, false}};
  for (const Case& c : cases) {
    // Needed because the loop below only adds to the selection; without it the frames of the
    // previous case would still be selected.
    m_view->DeselectReserves(nullptr);
    for (CReserve* r : c.selected) m_view->SelectReserve(r, TRUE);
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(IsClipboardFormatAvailable(m_doc->m_nClipboardFormat));
    EXPECT_EQ(IsClipboardFormatAvailable(CF_BITMAP) != 0, c.pictures);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_ENHMETAFILE) != 0, c.pictures);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT) != 0, c.pictures);
    EXPECT_TRUE(m_doc->m_bReservesCopied);
  }
  // The text of a single frame ends with a line break.
  m_view->SelectReserve(a, FALSE);
  Command(ID_EDIT_COPY);
  // The Win32 call for the data works only while the clipboard is open. The handle stays the
  // clipboard's own, so it is unlocked afterwards but not freed.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CString(static_cast<const WCHAR*>(GlobalLock(h))), CString(u"Ra = 1.20 µm\r\n"));
  GlobalUnlock(h);
  CloseClipboard();
}

TEST_F(FrameClipboardTest, TheCopiedPictureIsTheFrameWithTheLogoAtItsBottomLeft) {
  CPreferences& prefs = GetPreferences();
  // The preferences are shared by the whole program. The old value is put back right after the
  // copy, before an assertion could leave the test early.
  const BOOL before = prefs.m_DrawingPrefs.m_bDisplayLogoOnCopy;
  prefs.m_DrawingPrefs.m_bDisplayLogoOnCopy = 1;
  CTextFrame* a = AddTextFrame(CRect(50, 60, 250, 160));
  m_view->SelectReserve(a, FALSE);
  Command(ID_EDIT_COPY);
  prefs.m_DrawingPrefs.m_bDisplayLogoOnCopy = before;

  ASSERT_TRUE(OpenClipboard(nullptr));
  HBITMAP copied = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(copied, nullptr);
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  CDC got;
  got.CreateCompatibleDC(&screen);
  // The bitmap still belongs to the clipboard, so it is only borrowed by this device context and
  // is selected out again before the clipboard closes.
  HGDIOBJ old = ::SelectObject(got.GetSafeHdc(), copied);

  // The expected picture: the frame's drawing, then each logo pixel but the transparent colour over
  // its bottom-left corner.
  const int w = a->m_rect.Width() + 1, h = a->m_rect.Height() + 1;
  CBitmap logo;
  ASSERT_TRUE(logo.LoadBitmap(IDB_PRODUCT));
  BITMAP bm{};
  logo.GetBitmap(&bm);
  CDC logoDC;
  logoDC.CreateCompatibleDC(&screen);
  CBitmap* oldLogo = logoDC.SelectObject(&logo);
  RGBQUAD table[256];
  // A logo with a colour table has its last entry as the transparent colour; one without a table,
  // where the call returns 0, uses its bottom-right pixel. The call reads the bitmap selected in
  // the device context, so the logo must be selected first.
  const UINT colours = GetDIBColorTable(logoDC.GetSafeHdc(), 0, 256, table);
  const COLORREF key = colours ? RGB(table[colours - 1].rgbRed, table[colours - 1].rgbGreen, table[colours - 1].rgbBlue)
                               : logoDC.GetPixel(bm.bmWidth - 1, bm.bmHeight - 1);
  // Differences are counted and checked once, since a check for each pixel could print over 20,000
  // failures.
  int differences = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The mark starts 5 pixels in and is 20 by 10, so it covers x from 5 to 24 and y from 5 to
      // 14.
      COLORREF want = x >= 5 && x < 25 && y >= 5 && y < 15 ? RGB(250, 250, 0) : RGB(30, 120, 200);
      // Turns a picture row into a logo row, with both bottoms aligned. For a logo 30 high in a
      // picture 101 high, row 71 is logo row 0 and row 100 is logo row 29; a negative result lies
      // above the logo.
      const int ly = y - (h - bm.bmHeight);
      if (x < bm.bmWidth && ly >= 0 && ly < bm.bmHeight && logoDC.GetPixel(x, ly) != key) want = logoDC.GetPixel(x, ly);
      if ((got.GetPixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) ++differences;
    }
  EXPECT_EQ(differences, 0);
  // A bitmap cannot be deleted while it is selected, so the old one goes back before the logo is
  // destroyed.
  logoDC.SelectObject(oldLogo);
  ::SelectObject(got.GetSafeHdc(), old);
  CloseClipboard();
}

TEST_F(FrameClipboardTest, PastesComeTenTwentyThirtyPixelsOnWithNewIds) {
  CTextFrame* a = AddTextFrame(CRect(50, 60, 250, 160));
  m_view->SelectReserve(a, FALSE);
  Command(ID_EDIT_COPY);
  // The clipboard stays the same for all three pastes, so the growing offset has to come from a
  // count of pastes: the left edge goes from 50 to 60, 70 and 80.
  for (int i = 0; i < 3; ++i) Command(ID_EDIT_PASTE);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Rects(), (std::vector<CRect>{CRect(50, 60, 250, 160), CRect(60, 70, 260, 170), CRect(70, 80, 270, 180),
                                         CRect(80, 90, 280, 190)}));
  // The last paste is the selection.
  ASSERT_EQ(m_view->GetSelection().GetCount(), 1);
  EXPECT_EQ(m_view->GetSelection().GetHead()->m_nReserveId, 4);
  EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(FrameClipboardTest, AClipboardTheArchiveCannotReadPastesNothing) {
  CTextFrame* a = AddTextFrame(CRect(50, 60, 250, 160));
  m_view->SelectReserve(a, FALSE);
  Command(ID_EDIT_COPY);
  // Real bytes from a working copy, so that the first case is bad only because its second half is
  // gone.
  const std::vector<BYTE> good = FrameBytesOnClipboard();
  ASSERT_GT(good.size(), 8u);
  const std::vector<BYTE> cases[] = {
      std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),  // cut short
      {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'C', 'N', 'o', 'n', 'e'},             // unknown class
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},                                                  // a huge count
      {},
  };
  for (const auto& bytes : cases) {
    PutFrameBytes(bytes);
    Command(ID_EDIT_PASTE);
    // The original frame must remain as the sole one, even where reading fails midway. The byte
    // count printed with a failure tells the cases apart.
    EXPECT_EQ(Ids(), (std::vector<int>{1})) << bytes.size();
    EXPECT_EQ(m_doc->m_nPageCount, 3);
  }
}

// A paste is one load: blocks that each fit but together pass what a load may unpack paste nothing.
TEST_F(FrameClipboardTest, BlocksThatTogetherUnpackPastTheLoadsBoundPasteNothing) {
  constexpr ULONGLONG kMax = CLoadBudget::MAX_UNPACKED_BYTES;
  struct Case {
    const char* what;
    ULONGLONG nEach;
    bool bPasted;
  };
  // Four eighths make half the bound and pass. Four thirds exceed it although each block alone
  // would fit, so this case fails only if the sizes are added up over the paste.
  const Case cases[] = {
      {"four blocks of an eighth of the bound", kMax / 8, true},
      {"four blocks of a third of the bound", kMax / 3, false},
      {"four blocks of the bound each", kMax, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The selection is emptied before the frames are deleted, so that it does not keep pointers to
    // them.
    m_view->SelectReserve(nullptr, FALSE);
    while (!m_doc->m_Reserves.IsEmpty()) delete m_doc->m_Reserves.RemoveHead();
    for (int i = 0; i < 4; ++i) {
      auto* f = new CBlockFrame;
      f->m_pDocument = m_doc.get();
      f->m_pView = m_view;
      f->SetRect(CRect(50 + 60 * i, 60, 100 + 60 * i, 160));
      f->m_nReserveId = m_doc->m_nNextReserveId++;
      f->m_nBlockBytes = c.nEach;
      m_doc->m_Reserves.AddTail(f);
      // The first frame replaces the selection and the other three join it.
      m_view->SelectReserve(f, i > 0);
    }
    ASSERT_EQ(m_view->GetSelection().GetCount(), 4);
    Command(ID_EDIT_COPY);
    // Taken before the paste, to be compared with the input that the budget reports.
    const size_t nBytes = FrameBytesOnClipboard().size();
    CBlockFrame::s_budgets.clear();
    CBlockFrame::s_inputs.clear();
    Command(ID_EDIT_PASTE);
    // Either four copies join the four originals or none does: blocks that were read before the
    // bound was passed must not stay behind.
    EXPECT_EQ(m_doc->m_Reserves.GetCount(), c.bPasted ? 8 : 4);
    // The loop below would pass without checking anything if no block had been read at all.
    ASSERT_FALSE(CBlockFrame::s_budgets.empty());
    for (size_t i = 0; i < CBlockFrame::s_budgets.size(); ++i) {
      EXPECT_NE(CBlockFrame::s_budgets[i], nullptr);
      // The same budget for each block shows that the paste is charged as one load and not frame
      // by frame.
      EXPECT_EQ(CBlockFrame::s_budgets[i], CBlockFrame::s_budgets[0]);
      EXPECT_EQ(CBlockFrame::s_inputs[i], nBytes);
    }
  }
  // No budget may stay open after the pastes, the refused ones included.
  EXPECT_EQ(CLoadBudget::Current(), nullptr);
}

TEST_F(FrameClipboardTest, DeletingTakesTheButtonsAlongAndUndoBringsTheLastDeletionBack) {
  CTextFrame* owner = AddTextFrame(CRect(50, 60, 250, 160));
  CTextFrame* b1 = AddTextFrame(CRect(50, 170, 100, 190));
  CTextFrame* b2 = AddTextFrame(CRect(110, 170, 160, 190));
  CTextFrame* other = AddTextFrame(CRect(300, 60, 500, 160));
  CTextFrame* fixed = AddTextFrame(CRect(300, 200, 500, 300));
  fixed->m_bFixed = TRUE;
  // Buttons are attached by id and not by pointer; here b1 is 2 and b2 is 3.
  owner->m_AttachedButtons.AddTail(b1->m_nReserveId);
  owner->m_AttachedButtons.AddTail(b2->m_nReserveId);

  // The fixed frame stays.
  m_view->SelectReserve(other, FALSE);
  m_view->SelectReserve(fixed, TRUE);
  Command(ID_EDIT_CLEAR);
  // Both 4 and 5 were selected, but only 4 goes, because 5 is fixed.
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 5}));
  // A second deletion replaces the first in the undo store; the buttons go with their frame.
  m_view->SelectReserve(owner, FALSE);
  Command(ID_EDIT_DELETE_FRAMES);
  EXPECT_EQ(Ids(), (std::vector<int>{5}));
  Command(ID_EDIT_UNDO);
  // The restored frames come after 5 at the end of the list. Frame 4 does not return, as its
  // deletion was replaced by the later one.
  EXPECT_EQ(Ids(), (std::vector<int>{5, 1, 2, 3}));
  EXPECT_EQ(m_view->GetSelection().GetCount(), 3);
  EXPECT_TRUE(m_view->GetRemovedReserves().IsEmpty());
}

TEST_F(FrameClipboardTest, CutTakesTheFrameAwayAndPasteBringsItBackOffset) {
  CTextFrame* a = AddTextFrame(CRect(50, 60, 250, 160));
  m_view->SelectReserve(a, FALSE);
  Command(ID_EDIT_CUT);
  EXPECT_TRUE(Ids().empty());
  Command(ID_EDIT_PASTE);
  // The paste comes 10 pixels on even though the original is gone and its place is free.
  EXPECT_EQ(Rects(), (std::vector<CRect>{CRect(60, 70, 260, 170)}));
  // Duplicating makes a copy with the next id.
  Command(ID_DUPLICATE_RESERVES);
  ASSERT_EQ(Ids().size(), 2u);
  // The cut frame had id 1 and the pasted one took 2, so the duplicate gets 3: the id of a removed
  // frame is not used again.
  EXPECT_EQ(Ids()[1], 3);
  EXPECT_EQ(Rects()[1].Height(), 100);
}

}  // namespace
