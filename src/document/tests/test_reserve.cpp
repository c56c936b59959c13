// The frame root: its record in every schema a document may hold, and its geometry on the pages
// (handles, moving, resizing with the minimum size, kept aspect and the magnetic grid).
#include <QImage>

#include "DC.h"
#include "GdiQt.h"
#include "KXMenu.h"
#include "doc_fixture.h"
#include "objects_fixture.h"

using namespace doc_test;
using objects_test::B;
using objects_test::Bytes;

namespace reserve_test {

// A frame class with a level of its own, as the frame classes have: its base's schema is recorded.
class CLevelFrame : public CReserve {
  DECLARE_SERIAL(CLevelFrame)

 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) ar.GetObjectSchema();
    ar.SerializeClass(RUNTIME_CLASS(CReserve));
    CReserve::Serialize(ar);
  }
  BOOL IsSnappable() const override { return m_bSnappable; }
  BOOL m_bSnappable = TRUE;
};
IMPLEMENT_SERIAL(CLevelFrame, CReserve, 1)

// What a fixture holds in the fields that schemas add.
struct Fields {
  BOOL bOverlap = TRUE;
  LONG nInteractive = 1, nDblClk = 0, nPrintable = 0, nKeepAspect = 1;
  LONG nBankId = 2;  // 0: no bank entry
};

// A frame record of schema s as a document of that schema holds it: rectangle (10, 20, 110, 80),
// handle 0, page 1, fixed, activatable, no auto-placement, command 32905, id 77.
Bytes Fixture(unsigned s, const Fields& f = {}) {
  B b;
  b.newClass("CLevelFrame", 1).newClass("CReserve", s);
  if (s <= 3) b.i32(f.bOverlap).zeros(64);
  for (LONG v : {10, 20, 110, 80, 7, 17, 113, 83, 13, 23, 107, 77}) b.i32(v);
  b.i32(0).i32(1).i32(f.nPrintable).i32(1).i32(1).i32(0).i32(32905);
  if (s > 1) b.i32(f.nInteractive).i32(f.nDblClk);
  if (s > 2) b.i32(77);
  if (s > 3) b.newClass("COverlapPrefs", 2).i32(f.bOverlap).zeros(64);
  if (s >= 10) {
    b.i32(f.nBankId != 0);
    if (f.nBankId != 0) b.i32(f.nBankId);
  }
  if (s > 10) b.i32(f.nKeepAspect);
  if (s > 3) b.zeros(64);
  return b.v;
}

class ReserveArchiveTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    for (int i = 0; i < 3; ++i) AddSource();  // bank ids 1, 2, 3
  }
  std::unique_ptr<CLevelFrame> Read(const Bytes& bytes) {
    CObject* p = nullptr;
    objects_test::Load(bytes, [&](CArchive& ar) {
      ar.m_pDocument = m_doc.get();
      p = ar.ReadObject(nullptr);
    });
    return std::unique_ptr<CLevelFrame>(dynamic_cast<CLevelFrame*>(p));
  }
  Bytes Write(const CReserve& r) {
    return objects_test::Store([&](CArchive& ar) {
      ar.m_pDocument = m_doc.get();
      ar.WriteObject(&r);
    });
  }
  int Cause(const Bytes& bytes) {
    return objects_test::ArchiveCause([&] { Read(bytes); });
  }
};

// Each schema reads the fields it has; the frame then stores schema 11, and that record stores again
// byte for byte.
TEST_F(ReserveArchiveTest, SchemasThreeToElevenReadTheirFieldsAndStoreTheCurrentRecord) {
  for (unsigned s = 3; s <= 11; ++s) {
    SCOPED_TRACE(s);
    std::unique_ptr<CLevelFrame> r = Read(Fixture(s));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetRect(), CRect(10, 20, 110, 80));
    EXPECT_EQ(r->m_rectOuter, CRect(7, 17, 113, 83));
    EXPECT_EQ(r->GetBaseRect(), CRect(10, 20, 110, 80));
    EXPECT_EQ(r->m_rectReference, r->GetRect());
    EXPECT_TRUE(r->m_bFixed);
    EXPECT_TRUE(r->m_bActivatable);
    EXPECT_FALSE(r->m_bPrintable);
    EXPECT_FALSE(r->m_bAutoPlacement);
    EXPECT_EQ(r->m_nCreatingCommand, 32905u);
    EXPECT_FALSE(r->m_bInteractive);  // the class decides, not the record
    EXPECT_EQ(r->m_nReserveId, 77);
    EXPECT_TRUE(r->m_OverlapPrefs.m_bAcceptOverlapping);
    EXPECT_EQ(r->m_nBankPosition, s >= 10 ? 1 : -1);
    EXPECT_EQ(r->m_bKeepAspect, s > 10);
    EXPECT_DOUBLE_EQ(r->m_dAspectRatio, s > 10 ? 100.0 / 60.0 : 1.0);
    const Bytes stored = Write(*r);
    if (s == 11) {
      Fields written;
      written.nInteractive = 0;
      EXPECT_EQ(stored, Fixture(11, written));
    }
    std::unique_ptr<CLevelFrame> back = Read(stored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Write(*back), stored);
  }
}

TEST_F(ReserveArchiveTest, BadFlagsAndShortRecordsAreArchiveErrors) {
  struct Case {
    const char* what;
    unsigned nSchema;
    Fields fields;
    int nCause;
  };
  auto with = [](auto set) {
    Fields f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"interactive flag 2, though discarded", 5, with([](Fields& f) { f.nInteractive = 2; }),
       CArchiveException::badSchema},
      {"double-click flag -1", 11, with([](Fields& f) { f.nDblClk = -1; }), CArchiveException::badSchema},
      {"printable flag 7", 3, with([](Fields& f) { f.nPrintable = 7; }), CArchiveException::badSchema},
      {"keep-aspect flag 2", 11, with([](Fields& f) { f.nKeepAspect = 2; }), CArchiveException::badSchema},
      {"a schema from the future", 12, Fields{}, CArchiveException::badSchema},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cause(Fixture(c.nSchema, c.fields)), c.nCause);
  }
  const Bytes whole = Fixture(11);
  for (size_t n : {size_t(20), size_t(60), whole.size() - 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Cause(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))),
              CArchiveException::endOfFile);
  }
}

// The bank entry is found by its id; a mini-macro's ids are remapped onto the items it added, and an
// id that matches nothing leaves the frame without an entry.
TEST_F(ReserveArchiveTest, BankEntriesAreFoundByIdAndRemappedInAMiniMacro) {
  struct Case {
    LONG nStored;
    bool bMacro;
    int nPosition;
  };
  const Case cases[] = {
      {3, false, 2}, {9, false, -1}, {0, false, -1},
      // in the macro: 1 is the current studiable (id 1), others follow the first new id (2)
      {1, true, 0}, {2, true, 2}, {3, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nStored << (c.bMacro ? " in a macro" : ""));
    m_doc->m_nOpenMode = c.bMacro ? OPEN_MERGE : OPEN_PLAIN;
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(1);
    m_doc->m_nMergeOffset = 2;
    const int nextId = m_doc->m_nNextReserveId;
    Fields f;
    f.nBankId = c.nStored;
    std::unique_ptr<CLevelFrame> r = Read(Fixture(11, f));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_nBankPosition, c.nPosition);
    // a macro's frames are numbered by the document
    EXPECT_EQ(r->m_nReserveId, c.bMacro ? nextId : 77);
  }
  m_doc->m_nOpenMode = OPEN_PLAIN;
}

// ---- geometry ----

class ReserveGeometryTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    m_doc->m_nPageWidth = 800;
    m_doc->m_nPageHeight = 1000;
    m_doc->m_nPageCount = 2;
    m_doc->m_nTotalHeight = 2000;
    m_doc->m_sizeExtent = CSize(800, 2000);
    m_grid = GetPreferences().m_MagneticGridPrefs;
    GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = FALSE;
    GetPreferences().m_MagneticGridPrefs.m_nPointsPerCm = 2;
  }
  void TearDown() override {
    GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = m_grid.m_bActivateGrid;
    GetPreferences().m_MagneticGridPrefs.m_nPointsPerCm = m_grid.m_nPointsPerCm;
    DocumentTest::TearDown();
  }
  CLevelFrame& Make(const CRect& rect) {
    m_frame = std::make_unique<CLevelFrame>();
    m_frame->m_pDocument = m_doc.get();
    m_frame->SetRect(rect);
    m_frame->RecomputeAspectRatio();
    return *m_frame;
  }
  CMagneticGridPrefs m_grid;
  std::unique_ptr<CLevelFrame> m_frame;
};

TEST_F(ReserveGeometryTest, EdgeCases) {
  enum Op { kHandle, kMove };
  struct Case {
    const char* what;
    CRect from;
    Op op;
    int nHandle;
    CPoint to;  // the handle's point, or the offset
    bool bKeepAspect, bHeightLocked, bGrid, bSnappable;
    CRect expected;
    double dRatio;  // 0: unchanged
  };
  const Case cases[] = {
      {"top-left past bottom-right stops at the minimum", {100, 100, 200, 200}, kHandle, 1, {300, 300},
       false, false, false, true, {175, 175, 200, 200}, 0},
      {"bottom-right past top-left", {100, 100, 200, 200}, kHandle, 5, {0, 0}, false, false, false, true,
       {100, 100, 125, 125}, 0},
      {"keep aspect 2: the corner follows the height, one pixel short", {100, 100, 300, 200}, kHandle, 5,
       {200, 200}, true, false, false, true, {100, 100, 298, 200}, 0},
      {"keep aspect 2: minimum sizes scaled to the ratio", {100, 100, 300, 200}, kHandle, 5, {101, 101}, true,
       false, false, true, {100, 100, 150, 125}, 0},
      {"keep aspect and height lock: a corner does nothing", {100, 100, 300, 200}, kHandle, 3, {400, 0}, true,
       true, false, true, {100, 100, 300, 200}, 0},
      {"keep aspect and height lock: an edge sets the width and the ratio", {100, 100, 300, 200}, kHandle, 4,
       {500, 0}, true, true, false, true, {100, 100, 500, 200}, 4.0},
      {"height lock: the bottom edge stays", {100, 100, 300, 200}, kHandle, 6, {150, 400}, false, true, false,
       true, {100, 100, 300, 200}, 0},
      {"moved far up and left: right and bottom at 8", {100, 100, 200, 160}, kMove, 0, {-5000, -5000}, false,
       false, false, true, {-92, -52, 8, 8}, 0},
      {"moved right beyond the page: left at width - 16", {100, 100, 200, 160}, kMove, 0, {5000, 0}, false,
       false, false, true, {784, 100, 884, 160}, 0},
      {"moved below the last page: top at total height - 16", {100, 100, 200, 160}, kMove, 0, {0, 9000}, false,
       false, false, true, {100, 1984, 200, 2044}, 0},
      {"grid: a handle snaps to 18.9-pixel steps", {100, 100, 200, 200}, kHandle, 5, {250, 250}, false, false,
       true, true, {100, 100, 246, 246}, 0},
      {"grid on, frame not snappable: nothing snaps", {100, 100, 200, 200}, kHandle, 5, {250, 250}, false,
       false, true, false, {100, 100, 250, 250}, 0},
      {"grid restarts at the page top", {100, 1000, 200, 1100}, kHandle, 6, {0, 1160}, false, false, true,
       true, {100, 1000, 200, 1151}, 0},
      {"handle out of range: page limits only", {-100, -100, 0, 0}, kHandle, 9, {0, 0}, false, false, false,
       true, {-100, -100, 8, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLevelFrame& f = Make(c.from);
    f.m_bKeepAspect = c.bKeepAspect;
    f.m_bHeightLocked = c.bHeightLocked;
    f.m_bSnappable = c.bSnappable;
    GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = c.bGrid;
    const double before = f.m_dAspectRatio;
    if (c.op == kHandle) {
      f.MoveHandleTo(c.nHandle, c.to.x, c.to.y, nullptr);
    } else {
      const POINT offset{c.to.x, c.to.y};
      f.MoveBy(&offset);
    }
    EXPECT_EQ(f.GetRect(), c.expected);
    EXPECT_DOUBLE_EQ(f.m_dAspectRatio, c.dRatio ? c.dRatio : before);
    EXPECT_EQ(f.m_nPage, f.GetRect().top / 1000 + 1);
  }
}

TEST_F(ReserveGeometryTest, HandlesBandsAndHitTests) {
  CLevelFrame& f = Make(CRect(100, 100, 201, 161));
  struct Case {
    CPoint p;
    BOOL bBand;
    int nSelected, nUnselected;
  };
  const Case cases[] = {
      {{150, 130}, FALSE, 0, 1},   // the middle
      {{98, 130}, TRUE, 8, 0},     // 2 pixels outside the left edge, on the left handle
      {{103, 130}, FALSE, 0, 1},   // 3 inside: the content
      {{102, 102}, TRUE, 1, 1},    // the top-left handle
      {{204, 164}, FALSE, 0, 0},   // past the outer corner
      {{202, 162}, TRUE, 5, 0},
      {{150, 98}, TRUE, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(f.ContainsPoint(c.p, nullptr), c.bBand);
    EXPECT_EQ(f.HitTest(c.p, nullptr, TRUE), c.nSelected);
    EXPECT_EQ(f.HitTest(c.p, nullptr, FALSE), c.nUnselected);
  }
  const CPoint handles[] = {{100, 100}, {150, 100}, {201, 100}, {201, 130}, {201, 161}, {150, 161}, {100, 161},
                            {100, 130}, {100, 100}};
  for (int h = 1; h <= 9; ++h) {
    POINT p{};
    EXPECT_EQ(f.GetHandlePoint(&p, h), &p);
    EXPECT_EQ(CPoint(p), handles[h - 1]) << h;
    EXPECT_NE(f.GetHandleCursor(h), nullptr);
  }
  EXPECT_EQ(f.GetHandleCursor(9), f.GetHandleCursor(1));
  EXPECT_EQ(f.GetHandleCursor(3), f.GetHandleCursor(7));
  EXPECT_NE(f.GetHandleCursor(2), f.GetHandleCursor(4));
  BOOL inner = TRUE;
  const CRect reversed(300, 300, 190, 150);  // normalised before the test
  EXPECT_TRUE(f.Intersects(&reversed, nullptr, &inner));
  EXPECT_TRUE(inner);
  const CRect edge(202, 0, 400, 400);
  EXPECT_TRUE(f.Intersects(&edge, nullptr, &inner));
  EXPECT_FALSE(inner);
}

// An empty rectangle has no ratio: 1.0, so a keep-aspect resize never computes with NaN.
TEST_F(ReserveGeometryTest, NewFramesSnapAsAWholeAndEmptyOnesHaveRatioOne) {
  CRecordingView view;
  m_doc->AddView(&view);
  CReserve empty(&view, CRect(40, 40, 40, 90));
  EXPECT_DOUBLE_EQ(empty.m_dAspectRatio, 1.0);
  empty.m_bKeepAspect = TRUE;
  empty.MoveHandleTo(5, 100, 100, nullptr);
  EXPECT_GE(empty.GetRect().Width(), 25);
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = TRUE;
  CReserve snapped(&view, CRect(45, 1012, 145, 1072));
  // size kept, corner on the page's grid, never left of or above where it was asked
  EXPECT_EQ(snapped.GetRect(), CRect(57, 1019, 157, 1079));
  EXPECT_EQ(snapped.m_nPage, 2);
  EXPECT_EQ(snapped.m_pDocument, m_doc.get());
  m_doc->RemoveView(&view);
}

// Drawn twice, the tracker leaves the surface as it was.
TEST_F(ReserveGeometryTest, TrackerDrawnTwiceErasesItself) {
  QImage image(300, 250, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
  const QImage before = image.copy();
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&image));
  CLevelFrame& f = Make(CRect(20, 30, 220, 190));
  f.DrawTracker(&dc, nullptr);
  EXPECT_NE(image, before);
  EXPECT_NE(image.pixel(20, 30), before.pixel(20, 30));
  f.DrawTracker(&dc, nullptr);
  EXPECT_EQ(image, before);
}

}  // namespace reserve_test

namespace reserve_test {

// A frame whose content is a red square in its top-left corner.
class CContentFrame : public CReserve {
 public:
  void DoDrawings(CDC* pDC, int nLeft, int nTop, int, int) override {
    pDC->FillSolidRect(nLeft, nTop, 10, 10, RGB(255, 0, 0));
    m_extents.push_back(CSize(nLeft, nTop));
  }
  std::vector<CSize> m_extents;
};

// Rendered for the clipboard and export: the content on white, one pixel larger than the frame; the
// metafile is sized in hundredths of millimetres.
TEST(ReserveRendering, BitmapAndMetafileOfTheContent) {
  CContentFrame f;
  f.SetRect(CRect(50, 60, 90, 80));
  f.m_nReserveId = 4;
  QImage screen(960, 960, QImage::Format_RGB32);  // 254 mm wide at 96 dpi
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&screen));
  HBITMAP bitmap = f.RenderToBitmap(&dc);
  ASSERT_NE(bitmap, nullptr);
  const QImage image = QGdiImageFromBitmap(bitmap);
  EXPECT_EQ(image.size(), QSize(41, 21));
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(30, 15) & 0xFFFFFF, 0xFFFFFFu);
  DeleteObject(bitmap);
  HENHMETAFILE metafile = f.RenderToMetafile(&dc);
  ASSERT_NE(metafile, nullptr);
  EXPECT_EQ(f.m_extents.size(), 2u);
  ENHMETAHEADER header{};
  ASSERT_GT(GetEnhMetaFileHeader(metafile, sizeof header, &header), 0u);
  // 40 pixels of a device 960 pixels and 254 mm wide: 40 x 254 x 100 / 960, in whole hundredths
  EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, 1058);
  DeleteEnhMetaFile(metafile);
  EXPECT_EQ(f.RenderToBitmap(nullptr), nullptr);
}

// A variant picked for a study-bar button (the square of the symbol button 42403, whose own string is
// "...\nSquare symbol") names the context-menu item of the button's command; with replace the item
// takes the variant's command too, in its place, and a menu without the item gets one. A submenu
// title keeps its submenu. Without a main frame there is no study bar to change.
TEST(ReserveContextMenu, PickedVariantNamesOrReplacesTheItem) {
  constexpr UINT kButton = 42403, kSquare = 41233, kOther = 41076;
  struct Case {
    const char* what;
    bool popup, present, replace;
    UINT expectedId;  // the item at the button's place (0: no item there)
    int count;
  };
  for (const Case& c : {Case{"item renamed", false, true, false, kButton, 3},
                        Case{"item replaced", false, true, true, kSquare, 3},
                        Case{"submenu title renamed", true, true, false, kButton, 3},
                        Case{"submenu title renamed with replace", true, true, true, kButton, 3},
                        Case{"missing item added with replace", false, false, true, kSquare, 3},
                        Case{"missing item left without replace", false, false, false, 0, 2}}) {
    SCOPED_TRACE(c.what);
    CReserve f;
    CKXMenu& m = *f.m_pMenu;
    ASSERT_TRUE(m.CreatePopupMenu());
    m.AppendTextItem(0, kOther);
    if (c.present && c.popup) {
      auto* sub = new CKXMenu;
      ASSERT_TRUE(sub->CreatePopupMenu());
      sub->AppendTextItem(0, kSquare);
      sub->m_nMenuId = kButton;
      ASSERT_TRUE(m.AppendPopup(sub, u"Points motif"));
    } else if (c.present) {
      m.AppendTextItem(0, kButton);
    }
    m.AppendTextItem(MF_SEPARATOR);
    f.UpdateToolbarCommand(kButton, 809, kSquare, c.replace);
    EXPECT_EQ(m.GetItemCount(), c.count);
    const int pos = c.expectedId ? m.FindPosition(c.expectedId) : -1;
    if (!c.expectedId) {
      EXPECT_EQ(m.FindPosition(kButton), -1);
      EXPECT_EQ(m.FindPosition(kSquare), -1);
      continue;
    }
    ASSERT_GE(pos, 0);
    EXPECT_EQ(pos, c.present ? 1 : 2);  // appended after the separator
    CString text;
    m.GetItemText(static_cast<UINT>(pos), text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(u"Square symbol"));
    EXPECT_EQ(GetMenuItemDesc(TRUE, static_cast<UINT>(pos), &m)->m_strText, CString(u"Square symbol"));
    EXPECT_EQ(::GetSubMenu(m.m_hMenu, pos) != nullptr, c.popup);
  }
}

}  // namespace reserve_test
