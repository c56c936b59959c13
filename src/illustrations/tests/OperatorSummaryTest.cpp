// The summary of the last operator: layout by input kind, the thumbnail and its frame as drawn,
// shapes dragged on the thumbnail, the button mode, the series film, the picks, the clipboard and
// the archive of every schema.
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "BankItem.h"
#include "Clipboard.h"
#include "CmdUI.h"
#include "DIB.h"
#include "DocWindows.h"
#include "EllipticSnake.h"
#include "FormRemovalOperator.h"
#include "GraphicOperatorHistoryReserve.h"
#include "KXMatrix16Series.h"
#include "KXPalette.h"
#include "OleData.h"
#include "Operator.h"
#include "RectangularSnake.h"
#include "StandardColors.h"
#include "illustrations_fixture.h"
#include "resource.h"

using namespace illustrations_test;

namespace {

// The tests drive a CGraphicOperatorHistoryReserve through its commands and its mouse and key
// handlers, then check its members, its pixels and the calls it makes on its operator. A stub
// operator supplies the description, thumbnail and shapes and logs what it is handed. SetUp fills
// the bank so that positions 0 to 3 are a surface, a profile, a series of three and an empty
// series, and Frame derives an entry from one of these and puts an initialised frame on it.
// Drawing builds the thumbnail, so tests that need one or its log call Drawn first.
constexpr DWORD kEnd = 0x5EA1C0DE;
// These are entries of the thumbnail's colour table, not standard colours. Thumb gives them the
// standard colours 32 and 5, and the frame treats entry 253 as the background when the graph
// background is set to none.
constexpr BYTE kThumbInk = 10, kThumbBack = 253;

// The polygon reaches the frame through CreatePreviewSnake and the three fixed shapes through
// GetSnakes. SHAPE_NONE offers nothing by either way.
enum EShape { SHAPE_NONE, SHAPE_RECTANGLE, SHAPE_FIXED_HEIGHT, SHAPE_CIRCLE, SHAPE_POLYGON };

// An operator that draws a small two-colour thumbnail of any input, keeps one shape and notes what
// the frame hands it.
class CTestSummaryOperator : public COperator {
 public:
  // Kind 1 gives the title and all other kinds give the description, so the two can be set apart
  // in a test.
  CString GetDescription(int nKind, const CKXObject*) const override {
    return nKind == 1 ? m_strTitle : m_strDescription;
  }
  // Makes a new snake on each call and keeps no pointer to it. A null result tells the frame there
  // is no free polygon to edit.
  CSnake* CreatePreviewSnake() override { return m_nShape == SHAPE_POLYGON ? Polygon() : nullptr; }
  // Returns -1 and leaves the array alone when there is no fixed shape; otherwise it appends one
  // newly made snake and returns 1.
  int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const override {
    if (m_nShape == SHAPE_NONE || m_nShape == SHAPE_POLYGON) return -1;
    snakes.Add(Fixed());
    return 1;
  }
  BOOL IsInteractive() const override { return m_bInteractive; }
  void SetPreviewSnake(CSnake*) override { m_calls.push_back("preview"); }
  // The number of snakes goes into the log entry, so "edited 1" proves that exactly one shape was
  // handed over.
  void SetEditedSnakes(const CTypedPtrArray<CObArray, CSnake*>& snakes) override {
    m_calls.push_back("edited " + std::to_string(snakes.GetSize()));
  }
  // The thumbnail makers share one bitmap, so differences between input kinds come from the
  // frame's own layout and not from the picture.
  CDIB* MakeProfileThumbnail(CBankList*, CDC*, const RECT&, const CKXPalette*, int) override { return Thumb(); }
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return Thumb(); }
  CDIB* MakeSurfaceSeriesThumbnail(CBankList*, int nMember, const RECT&, const CKXPalette*, int) override {
    // The member is logged before the bitmap is made, so the log lists what the frame asked for
    // even when the thumbnail is switched off.
    m_members.push_back(nMember);
    return Thumb();
  }
  CDIB* MakeProfileSeriesThumbnail(CBankList*, CDC*, const RECT&) override { return Thumb(); }
  CDIB* MakeBinaryThumbnail(CBankList*, const RECT&) override { return Thumb(); }

  // 40 x 20: the left half ink, the right half the background entry.
  CDIB* Thumb() const {
    // Without a bitmap the frame falls back to showing text only, which the layout test relies on.
    if (!m_bThumbnail) return nullptr;
    CDIB* dib = NewDIB(40, 20, 8);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) *dib->GetPixelAddress(x, y) = x < 20 ? kThumbInk : kThumbBack;
    dib->SetColorTableEntry(kThumbInk, 32);
    dib->SetColorTableEntry(kThumbBack, 5);
    return dib;
  }
  // Builds the shape for m_nShape, with the plain rectangle as the fallback. The caller receives a
  // new object on each call.
  CSnake* Fixed() const {
    const RECT limits{0, 0, 1000, 1000};
    CSnake* s = nullptr;
    if (m_nShape == SHAPE_CIRCLE) s = new CCircularSnake(&limits, 1, 0, 1, 1, CRealPoint());
    else if (m_nShape == SHAPE_FIXED_HEIGHT) s = new CRectangularSnakeWithFixedHeight(&limits, 1, 0, 1, 1, CRealPoint());
    else s = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint());
    // The default points come first, because the rectangle then replaces its own with fixed
    // corners, while the circle and the fixed-height shape keep theirs.
    s->SetDefaultPoints();
    if (m_nShape == SHAPE_RECTANGLE) {
      // The rectangle is 0.25 wide and 0.3 high and lies clear of the edges, which leaves room to
      // drag it without hitting the limits.
      const CRealPoint corners[2] = {CRealPoint(0.3, 0.3), CRealPoint(0.55, 0.6)};
      s->SetDefiningPoints(corners);
    }
    s->UpdateDevicePoints();
    s->UpdateBounds();
    return s;
  }
  // Takes the first m_nPolygonPoints corners of a square from 0.2 to 0.6, so 3 gives a triangle
  // and 4 the square. More than 4 would read past the array.
  CSnake* Polygon() const {
    const RECT limits{0, 0, 1000, 1000};
    auto* s = new CSnake(&limits, 1, 0, 1, 1, CRealPoint());
    const CRealPoint points[4] = {CRealPoint(0.2, 0.2), CRealPoint(0.6, 0.2), CRealPoint(0.6, 0.6), CRealPoint(0.2, 0.6)};
    for (int i = 0; i < m_nPolygonPoints; ++i) s->AddPoint(points[i]);
    s->m_bClosed = TRUE;
    s->UpdateDevicePoints();
    s->UpdateBounds();
    return s;
  }

  CString m_strTitle = u"Levelling";
  CString m_strDescription = u"Least squares plane";
  BOOL m_bInteractive = FALSE;
  BOOL m_bThumbnail = TRUE;
  EShape m_nShape = SHAPE_NONE;
  int m_nPolygonPoints = 4;
  mutable std::vector<std::string> m_calls;
  std::vector<int> m_members;
};

// A standard colour as the picture holds it.
QRgb Rgb(int nCode) {
  const COLORREF c = GetStandardColor(nCode);
  // The alpha byte is masked off, so pixels have to be masked the same way before they are
  // compared.
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
}

// The states a command's update gives.
struct CStateProbe : CCmdUI {
  void Enable(BOOL bOn) override { enabled = bOn; }
  void SetCheck(int n) override { checked = n; }
  void SetRadio(BOOL bOn) override { radio = bOn; }
  BOOL enabled = TRUE;
  // The value -1 means that the handler never made the call, which keeps an untouched state apart
  // from one set to 0.
  int checked = -1;
  int radio = -1;
};

// The program's main frame, as far as the frame's commands ask for it.
class CMainFrameWindows : public IDocumentWindows {
 public:
  BOOL HasMainFrame() override { return TRUE; }
};

class OperatorSummary : public IllustrationsTest {
 protected:
  // The base runs first because it makes the document that the entries are added to. The order of
  // the AddToBank calls fixes the positions that tests pass as source.
  void SetUp() override {
    IllustrationsTest::SetUp();
    // The former windows are kept so that TearDown can put them back; m_windows goes away with the
    // fixture and must not stay registered.
    m_previous = SetDocumentWindows(&m_windows);
    // A matrix one row high serves as a profile. The samples are written straight into the buffer,
    // so the height range is recomputed once they are all in.
    auto* profile = new CKXMatrix16(200, 1);
    for (int i = 0; i < 200; ++i) profile->GetSamples()[i] = (i * 37) % 500;
    profile->SetStep(AXIS_X, 0.001);
    profile->SetStep(AXIS_Z, 0.001);
    profile->RecomputeZRange();
    m_doc->AddToBank(nullptr, profile, FALSE);
    auto* series = new CKXMatrix16Series;
    // Each member is 20 by 10 points, that is 19 by 9 steps, the proportion the layout test
    // expects.
    for (int i = 0; i < 3; ++i) series->InsertProfile(i, new CKXMatrix16(20, 10));
    m_doc->AddToBank(nullptr, series, FALSE);
    m_doc->AddToBank(nullptr, new CKXMatrix16Series, FALSE);
  }
  void TearDown() override {
    // The frames are destroyed first, while the document they point to still exists.
    m_frames.clear();
    SetDocumentWindows(m_previous);
    IllustrationsTest::TearDown();
  }
  // A derived entry of the source at nSource made by op; the frame on it, initialised.
  CGraphicOperatorHistoryReserve* Frame(CTestSummaryOperator* op, int nSource = 0,
                                        const CRect& rect = CRect(20, 20, 320, 260)) {
    // The cast selects the other overload. Without it the call would match this one again and
    // never return.
    return Frame(static_cast<COperator*>(op), nSource, rect);
  }
  // Links op to its source by id, adds the result to the bank and sets the frame on that last
  // entry. The document, position, rectangle and settings are all in place before InitReserve
  // runs.
  CGraphicOperatorHistoryReserve* Frame(COperator* op, int nSource, const CRect& rect) {
    op->m_aInputIds.Add(static_cast<UINT>(m_doc->m_Bank.GetItemAt(nSource)->m_nId));
    op->BindDocument(m_doc.get());
    // 100 by 80 points are 99 by 79 steps, the proportion looked for when the source is the
    // surface.
    m_doc->AddToBank(op, new CKXMatrix16(100, 80), FALSE);
    auto f = std::make_unique<CGraphicOperatorHistoryReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    f->SetRect(rect);
    f->LoadSettings(u"Memo");
    EXPECT_TRUE(f->InitReserve());
    m_frames.push_back(std::move(f));
    // The local pointer is empty after the move, so the result is read from the vector. It stays
    // valid when more frames are added, because only the owning pointers move.
    return m_frames.back().get();
  }
  QImage Drawn(CGraphicOperatorHistoryReserve& f, const char* picture = nullptr) {
    // The image extends 20 pixels beyond the frame and starts white, so an unfilled background can
    // be recognised.
    QImage img(f.GetRect().right + 20, f.GetRect().bottom + 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    dc.CreateOnImage(&img);
    f.Draw(&dc, f.GetRect());
    dc.DeleteDC();
    if (picture) img.save(QString::fromStdString(Picture(picture)));
    return img;
  }
  // The submenu is set first because the command id holds only the entry number. The result tells
  // whether the frame took the pick.
  BOOL Pick(CGraphicOperatorHistoryReserve& f, UINT nSubmenu, int nEntry) {
    f.m_nPendingFillInCommand = nSubmenu;
    return f.OnCommand(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(nEntry));
  }
  // Client and page coincide without a view.
  static CPoint Centre(const RECT& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

  CMainFrameWindows m_windows;
  IDocumentWindows* m_previous = nullptr;
  std::vector<std::unique_ptr<CGraphicOperatorHistoryReserve>> m_frames;
};

TEST_F(OperatorSummary, LayoutByInputAndDescription) {
  // Index 23 is the one for 128 points; index 24, just past it, gives 10, and a size without an
  // index gives -1.
  EXPECT_EQ(CGraphicOperatorHistoryReserve::FontSizeFromIndex(24), 10);
  EXPECT_EQ(CGraphicOperatorHistoryReserve::FontSizeFromIndex(13), 24);
  EXPECT_EQ(CGraphicOperatorHistoryReserve::FontSizeToIndex(17), -1);
  EXPECT_EQ(CGraphicOperatorHistoryReserve::FontSizeToIndex(128), 23);
  // The third description ends in a line break, which must produce a second, empty line. The last
  // row has no thumbnail and so gets a toolbar of its own, although its input is the same surface.
  const struct {
    const char16_t* description;
    int source;
    BOOL thumbnail;
    std::vector<const char16_t*> lines;
    int toolbar;
    const char* picture;
  } rows[] = {
      {u"Least squares plane", 0, TRUE, {u"Least squares plane"}, 512, "operator-summary-kind-surface"},
      {u"Levelling\nLeast squares\nRotation", 1, TRUE, {u"Levelling", u"Least squares", u"Rotation"}, 509,
       "operator-summary-kind-profile"},
      {u"Form removed\n", 2, TRUE, {u"Form removed", u""}, 889, "operator-summary-kind-surface-series"},
      {u"No picture", 0, FALSE, {u"No picture"}, 465, "operator-summary-kind-text-only"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(CStringA(CString(r.description)).GetString());
    auto* op = new CTestSummaryOperator;
    op->m_strDescription = r.description;
    op->m_bThumbnail = r.thumbnail;
    CGraphicOperatorHistoryReserve* f = Frame(op, r.source);
    EXPECT_EQ(f->m_nToolbarId, r.toolbar);
    Drawn(*f, r.picture);
    // The count is asserted before the loop, so that no missing line is read.
    ASSERT_EQ(f->m_pListText->GetLineCount(), static_cast<int>(r.lines.size()));
    for (size_t i = 0; i < r.lines.size(); ++i)
      EXPECT_EQ(f->m_pListText->GetCellText(static_cast<int>(i), 0), CString(r.lines[i]));
    const CRect g = f->GetFittedGraphicRect();
    // This is the graphic area before fitting, against which the fitted rectangle is measured.
    CRect full;
    f->GetLayoutRect(&full, f->GetRect().left, f->GetRect().top, f->GetRect().right, f->GetRect().bottom, 0, 1, FALSE);
    if (!r.thumbnail) {
      // Text only: the height is locked and no graphic is shown.
      EXPECT_FALSE(f->m_bShowGraphic);
      EXPECT_TRUE(f->m_bHeightLocked);
      EXPECT_TRUE(g.IsRectEmpty());
    } else if (r.source == 1) {
      EXPECT_EQ(g, full);  // a profile keeps the whole graphic area
    } else {
      // A surface (99 x 79 steps long) is centred with its proportions.
      EXPECT_TRUE(g.Width() < full.Width() || g.Height() < full.Height());
      // The proportion is compared with a tolerance because the sides are rounded to whole pixels.
      EXPECT_NEAR(static_cast<double>(g.Width()) / g.Height(), r.source == 0 ? 99.0 / 79 : 19.0 / 9, 0.05);
      // The left and right margins must match exactly, while top and bottom may differ by one
      // pixel when the spare height is odd.
      EXPECT_EQ(g.left - full.left, full.right - g.right);
      EXPECT_NEAR(g.top - full.top, full.bottom - g.bottom, 1);
    }
  }
}

TEST_F(OperatorSummary, ThumbnailFramedAndBackgrounds) {
  auto* op = new CTestSummaryOperator;
  CGraphicOperatorHistoryReserve* f = Frame(op, 0);
  f->m_BkColor = 6;
  // With a real graph background the thumbnail keeps its own colour for entry 253, so the right
  // half below is expected to be 5 and not 6.
  f->m_GraphBkColor = 6;
  QImage img = Drawn(*f, "operator-summary-surface");
  const CRect g = f->GetFittedGraphicRect();
  // The bitmap stretched into the fitted area: its left half ink, its right half the entry 253.
  EXPECT_EQ(img.pixel(g.left + 2, g.top + 2) & 0xFFFFFF, Rgb(32));
  EXPECT_EQ(img.pixel(g.right - 3, g.bottom - 3) & 0xFFFFFF, Rgb(5));
  // A black frame one pixel outside the left and top edges and on the right and bottom ones.
  for (QPoint p : {QPoint(g.left - 1, g.top - 1), QPoint(g.right, g.bottom), QPoint(g.left - 1, g.bottom),
                   QPoint(g.right, g.top - 1)})
    EXPECT_EQ(img.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
  // Graph background 7: the entry 253 shows the frame's background under the thumbnail.
  f->m_BkColor = 3;
  f->m_GraphBkColor = kNoColourEntry;
  img = Drawn(*f);
  EXPECT_EQ(img.pixel(g.right - 3, g.bottom - 3) & 0xFFFFFF, Rgb(3));
  EXPECT_EQ(img.pixel(g.left + 2, g.top + 2) & 0xFFFFFF, Rgb(32));
  // Background 7 as well: nothing filled, the page shows.
  f->m_BkColor = kNoColourEntry;
  img = Drawn(*f);
  // White is the fill that Drawn starts from, so neither the thumbnail nor the frame painted this
  // pixel.
  EXPECT_EQ(img.pixel(g.right - 3, g.bottom - 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(OperatorSummary, DraggedShapesKeepTheirSizeAndReRunTheOperator) {
  for (EShape shape : {SHAPE_RECTANGLE, SHAPE_FIXED_HEIGHT}) {
    // A surface moves both ways, a profile only sideways.
    for (int source : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " source " << source);
      auto* op = new CTestSummaryOperator;
      op->m_bInteractive = TRUE;
      op->m_nShape = shape;
      CGraphicOperatorHistoryReserve* f = Frame(op, source);
      CSnake* s = f->GetCurrentSnake();
      ASSERT_TRUE(s);
      Drawn(*f);
      // Points 1 and 5 are opposite corners here, so their difference gives the width and height
      // of the shape.
      const CRealPoint tl = s->GetRealPoint(1), br = s->GetRealPoint(5);
      // The press goes to the middle of the shape, so the drag moves the whole of it and does not
      // pull at a corner.
      CPoint at = Centre(s->GetBoundingRect(TRUE));
      f->OnLButtonDown(0, at.x, at.y);
      // The steps add up to (1, -1). The shape turns round on the way and ends close to its start,
      // so a size lost in any single move would show, and x must still differ.
      for (CPoint step : {CPoint(17, 9), CPoint(-5, 3), CPoint(-11, -13)}) {
        at += step;
        f->OnMouseMove(0, at.x, at.y);
      }
      f->OnLButtonUp(0, at.x, at.y);
      EXPECT_DOUBLE_EQ(s->GetRealPoint(5).x - s->GetRealPoint(1).x, br.x - tl.x);
      EXPECT_DOUBLE_EQ(s->GetRealPoint(5).y - s->GetRealPoint(1).y, br.y - tl.y);
      EXPECT_NE(s->GetRealPoint(1).x, tl.x);
      if (source == 1) {
        // On a profile the vertical part of the drag must be dropped completely.
        EXPECT_DOUBLE_EQ(s->GetRealPoint(1).y, tl.y);
      }
      // The length is asserted before the last two entries are read. The drag must end by handing
      // over the preview and then the edited shapes, in that order.
      ASSERT_GE(op->m_calls.size(), 2u);
      EXPECT_EQ(op->m_calls[op->m_calls.size() - 2], "preview");
      EXPECT_EQ(op->m_calls.back(), "edited 1");
    }
  }
}

TEST_F(OperatorSummary, FreePolygonPointsAddedAndRemoved) {
  // Starting with four points shows the removal, and starting with three shows the lower limit;
  // both arrive at three.
  for (int points : {3, 4}) {
    SCOPED_TRACE(points);
    auto* op = new CTestSummaryOperator;
    op->m_bInteractive = TRUE;
    op->m_nShape = SHAPE_POLYGON;
    op->m_nPolygonPoints = points;
    CGraphicOperatorHistoryReserve* f = Frame(op, 0);
    // The first click only activates a frame whose shape is a free polygon.
    EXPECT_FALSE(f->AcceptsClick());
    Drawn(*f);
    CSnake* s = f->GetCurrentSnake();
    ASSERT_TRUE(s);
    // The key acts on the selected point, so one is chosen by hand before the key is sent.
    s->m_nSelectedPoint = 2;
    f->OnKeyDown(VK_BACK, 1, 0);
    EXPECT_EQ(s->GetPointCount(), 3);  // three points stay three
    const int before = s->GetPointCount();
    // A click inside the graphic but outside the polygon adds a point.
    const CRect g = f->GetFittedGraphicRect();
    // The polygon ends at 0.6, so a click three pixels from the lower right corner falls outside
    // it but still inside the graphic.
    f->OnLButtonDown(0, g.right - 3, g.bottom - 3);
    f->OnLButtonUp(0, g.right - 3, g.bottom - 3);
    EXPECT_EQ(s->GetPointCount(), before + 1);
    // Adding a point ends with the preview call and does not hand over edited shapes.
    EXPECT_EQ(op->m_calls.back(), "preview");
  }
}

TEST_F(OperatorSummary, ButtonModeAndBack) {
  auto* op = new CTestSummaryOperator;
  CGraphicOperatorHistoryReserve* f = Frame(op, 0);
  // One side is switched off beforehand to show that the switch to a button and back restores each
  // side as it was, not all of them.
  f->m_bFrameRight = FALSE;
  // Kept for comparison, since leaving the button mode must bring back this exact rectangle.
  const CRect before = f->GetRect();
  EXPECT_TRUE(f->OnCommand(ID_OPERATOR_SHOW_AS_BUTTON));
  EXPECT_EQ(f->m_nDisplayMode, 1);
  EXPECT_FALSE(f->CanResize());
  EXPECT_EQ(f->GetRect().Height(), 37);
  Drawn(*f, "operator-summary-button");
  EXPECT_EQ(f->GetMinHeight(), f->m_nButtonHeight + 3);
  // A press on the button and a release outside it run nothing.
  f->OnLButtonDown(0, f->GetRect().left + 5, f->GetRect().top + 5);
  EXPECT_TRUE(f->m_bButtonPressed);
  Drawn(*f, "operator-summary-button-pressed");
  // The release lies 50 pixels outside, which ends the pressed state without a call on the
  // operator.
  f->OnLButtonUp(0, f->GetRect().right + 50, f->GetRect().bottom + 50);
  EXPECT_FALSE(f->m_bButtonPressed);
  EXPECT_TRUE(op->m_calls.empty());
  EXPECT_FALSE(f->OnCommand(ID_OPERATOR_SHOW_AS_BUTTON));  // already a button
  EXPECT_TRUE(f->OnCommand(ID_OPERATOR_IMAGE_AND_TEXT));
  EXPECT_EQ(f->GetRect(), before);
  EXPECT_TRUE(f->m_bShowGraphic && f->m_bShowText);
  EXPECT_FALSE(f->m_bFrameRight);
  EXPECT_TRUE(f->m_bFrameLeft && f->m_bFrameTop && f->m_bFrameBottom);
  // Image only then text only give back and take the text band; text only locks the height.
  EXPECT_TRUE(f->OnCommand(ID_OPERATOR_IMAGE_ONLY));
  // A second request for the current mode reports that nothing changed.
  EXPECT_FALSE(f->OnCommand(ID_OPERATOR_IMAGE_ONLY));
  EXPECT_TRUE(f->OnCommand(ID_OPERATOR_TEXT_ONLY));
  EXPECT_TRUE(f->m_bHeightLocked);
  // With text only, the height is exactly the two margins plus the height of the text.
  EXPECT_EQ(f->GetRect().Height(), f->m_nMarginTop + f->m_nMarginBottom + f->m_pListText->GetHeight());
  // A button whose saved rectangle is empty comes back at its minimum size.
  f->OnCommand(ID_OPERATOR_SHOW_AS_BUTTON);
  // The saved rectangle is emptied by hand, so there is no former size to return to and the
  // minimum size has to serve.
  f->m_rcSavedFrame.SetRectEmpty();
  EXPECT_TRUE(f->OnCommand(ID_OPERATOR_TEXT_ONLY));
  EXPECT_EQ(f->GetRect().Size(), CSize(f->GetMinWidth(), f->GetMinHeight()));
}

TEST_F(OperatorSummary, FilmStepsWrapsAndStops) {
  auto* op = new CTestSummaryOperator;
  CGraphicOperatorHistoryReserve* f = Frame(op, 2);
  // Starting at member 0, three steps forward give 1, 2 and 0, a step back gives 2, and the timer
  // steps forward to 0 again.
  for (UINT id : {ID_SERIES_NEXT, ID_SERIES_NEXT, ID_SERIES_NEXT, ID_SERIES_PREVIOUS, ID_VIEW_ANIMATION_TIMER}) {
    f->OnCommand(id);
    // The member is logged when the thumbnail is made, so each step is drawn before the next
    // command.
    Drawn(*f);
  }
  // Members 1, 2, 0, 2, 0: the film wraps both ways.
  EXPECT_EQ(f->m_nSeriesIndex, 0);
  ASSERT_GE(op->m_members.size(), 5u);
  // Only the last five entries are compared, which leaves out requests made before the first step.
  EXPECT_EQ(std::vector<int>(op->m_members.end() - 5, op->m_members.end()), (std::vector<int>{1, 2, 0, 2, 0}));
  // An index from elsewhere shows the first member.
  f->m_nSeriesIndex = 7;
  // The index was written directly and not through a command, so the redraw state is set by hand
  // to have the thumbnail made anew.
  f->m_nRedrawState = CReserve::REDRAW_RECOMPUTE;
  Drawn(*f, "operator-summary-surface-series");
  EXPECT_EQ(op->m_members.back(), 0);
  f->OnCommand(ID_SERIES_CINEMA);
  EXPECT_TRUE(f->m_bCinema);
  // Leaving the picture must stop the film, and so must deactivating the frame further down.
  f->OnCommand(ID_OPERATOR_TEXT_ONLY);
  EXPECT_FALSE(f->m_bCinema);
  f->OnCommand(ID_SERIES_CINEMA);
  EXPECT_EQ(f->Deactivate(), 1);
  EXPECT_FALSE(f->m_bCinema);
  // A series without members has nothing to step through.
  CGraphicOperatorHistoryReserve* empty = Frame(new CTestSummaryOperator, 3);
  // With no members there is no count to wrap by, so all three commands must leave the index at 0.
  for (UINT id : {ID_SERIES_NEXT, ID_SERIES_PREVIOUS, ID_VIEW_ANIMATION_TIMER}) empty->OnCommand(id);
  EXPECT_EQ(empty->m_nSeriesIndex, 0);
}

TEST_F(OperatorSummary, ColourAndPalettePicks) {
  auto* op = new CTestSummaryOperator;
  CGraphicOperatorHistoryReserve* f = Frame(op, 1);
  // The rows run in order on one frame: 12 is taken as the mask colour once and refused the second
  // time because it is already set. Only the graph background accepts the entry that means no
  // colour.
  const struct {
    UINT submenu;
    int entry;
    BOOL taken;
    int CGraphicOperatorHistoryReserve::*value;
  } rows[] = {
      {ID_OPERATOR_MASK_COLOR, kNoColourEntry, FALSE, &CGraphicOperatorHistoryReserve::m_nMaskColor},
      {ID_OPERATOR_MASK_COLOR, 12, TRUE, &CGraphicOperatorHistoryReserve::m_nMaskColor},
      {ID_OPERATOR_MASK_COLOR, 12, FALSE, &CGraphicOperatorHistoryReserve::m_nMaskColor},
      {ID_SERIES_PROFILES_COLOR, kNoColourEntry, FALSE, &CGraphicOperatorHistoryReserve::m_nSeriesColor},
      {ID_SERIES_PROFILES_COLOR, 20, TRUE, &CGraphicOperatorHistoryReserve::m_nSeriesColor},
      {ID_SURFACE_GRAIN_COLOR, kNoColourEntry, FALSE, &CGraphicOperatorHistoryReserve::m_nGrainsColor},
      {ID_OPERATOR_IMAGE_BACK_COLOR, 3, TRUE, &CGraphicOperatorHistoryReserve::m_nImageBackColor},
      {ID_STUDY_GRAPH_BK_COLOR, kNoColourEntry, TRUE, &CGraphicOperatorHistoryReserve::m_GraphBkColor},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.submenu << " " << r.entry);
    const int before = f->*r.value;
    EXPECT_EQ(Pick(*f, r.submenu, r.entry), r.taken);
    // A refused pick must leave the earlier value, not merely report that it was refused.
    EXPECT_EQ(f->*r.value, r.taken ? r.entry : before);
  }
  // The palette of an operator that does not draw with it goes to the study's own handling.
  CGraphicOperatorHistoryReserve* surface = Frame(new CTestSummaryOperator, 0);
  Drawn(*surface);
  // The address of the cached bitmap is kept, so that the last check can show the palette change
  // did not replace it.
  const CDIB* thumbnail = surface->m_pImageCache.get();
  EXPECT_TRUE(Pick(*surface, ID_STUDY_PALETTE, 2));
  EXPECT_EQ(surface->m_pPalette, m_doc->m_Palettes[2]);
  EXPECT_EQ(surface->m_pImageCache.get(), thumbnail);
}

TEST_F(OperatorSummary, TextStyleCommandsOnEveryLine) {
  auto* op = new CTestSummaryOperator;
  op->m_strDescription = u"One\nTwo";
  CGraphicOperatorHistoryReserve* f = Frame(op, 0);
  // No line is selected, so each style command must reach both lines of the description.
  EXPECT_TRUE(f->OnCommand(ID_TEXT_BOLD));
  EXPECT_TRUE(f->OnCommand(ID_TEXT_ALIGN_RIGHT));
  for (int l = 0; l < 2; ++l) {
    EXPECT_TRUE(f->m_pListText->GetFormat(l)->GetEntry(0)->bBold);
    // The value 3 is the entry's code for right alignment.
    EXPECT_EQ(f->m_pListText->GetFormat(l)->GetEntry(0)->nHorizontal, 3);
  }
  const int height = f->GetRect().Height();
  EXPECT_TRUE(Pick(*f, ID_TEXT_FONT_SIZE, 16));  // 36 points: the frame grows by the text's growth
  EXPECT_EQ(f->m_pListText->GetFormat(1)->GetEntry(0)->nFontSize, 36);
  EXPECT_GT(f->GetRect().Height(), height);
  for (UINT id : {ID_TEXT_ALIGN_RIGHT, ID_TEXT_ALIGN_LEFT, ID_TEXT_BOLD}) {
    CStateProbe ui;
    ui.m_nID = id;
    f->OnUpdateCommandUI(&ui);
    EXPECT_TRUE(ui.enabled);
    // Bold reports through the check state and the alignments through the radio state. Bold and
    // right must be on and left off; a state never set would still be -1 and fail.
    EXPECT_EQ(id == ID_TEXT_BOLD ? ui.checked : ui.radio, id != ID_TEXT_ALIGN_LEFT) << id;
  }
  f->OnCommand(ID_OPERATOR_SHOW_AS_BUTTON);
  CStateProbe button;
  button.m_nID = ID_TEXT_BOLD;
  f->OnUpdateCommandUI(&button);
  EXPECT_FALSE(button.enabled);  // normal mode only
  f->OnCommand(ID_OPERATOR_IMAGE_AND_TEXT);
  Drawn(*f, "operator-summary-text-style");
  // Without the main frame the commands do nothing.
  CGraphicOperatorHistoryReserve* g = f;
  // The windows are taken away for one command and put back straight after.
  SetDocumentWindows(nullptr);
  EXPECT_FALSE(g->OnCommand(ID_TEXT_ITALIC));
  SetDocumentWindows(&m_windows);
}

TEST_F(OperatorSummary, ClipboardTextAndFormRemovalFormat) {
  auto* op = new CTestSummaryOperator;
  op->m_strDescription = u"Least squares plane";
  CGraphicOperatorHistoryReserve* f = Frame(op, 0);
  EXPECT_EQ(f->GetClipboardText(), CString(u"Least squares plane"));
  auto* form = new CFormRemovalOperator;
  // The rectangle is spelled out because the overload for a general operator has no defaults.
  CGraphicOperatorHistoryReserve* g = Frame(form, 0, CRect(20, 20, 320, 260));
  // The form removal operator supplies its clipboard text under description kind 4, with the
  // frame's own studiable as context.
  EXPECT_EQ(g->GetClipboardText(), form->GetDescription(4, g->GetNodeStudiable()));
  // Registering a name that is already registered returns the same id, so this is the number the
  // frame uses for the format.
  const UINT format = ::RegisterClipboardFormat(u"Quorlands form removal text");
  // The extra format must be offered for form kind 0 only, so the second pass also shows that
  // nothing is left over from the first.
  for (SHORT option : {0, 1}) {
    form->m_nFormKind = option;
    auto* source = new COleDataSource;
    EXPECT_TRUE(g->AddClipboardFormats(source));
    ASSERT_TRUE(source->SetClipboard());
    EXPECT_EQ(::IsClipboardFormatAvailable(format), option == 0);
  }
  // Flushing releases the clipboard from the last data source before the frame that filled it is
  // destroyed.
  COleDataSource::FlushClipboard();
}

TEST_F(OperatorSummary, ArchivesOfEverySchema) {
  auto* op = new CTestSummaryOperator;
  CGraphicOperatorHistoryReserve* f = Frame(op, 0);
  // Button mode gives the archive a display mode and a saved rectangle that differ from a new
  // frame's.
  f->OnCommand(ID_OPERATOR_SHOW_AS_BUTTON);
  f->m_nSeriesIndex = 2;
  f->m_nMaskColor = 12;
  auto back = RoundTrip<CGraphicOperatorHistoryReserve>(StoreWith([&](CArchive& ar) {
                                                         ar.WriteObject(f);
                                                         ar << kEnd;
                                                       }),
                                                       kEnd);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_nDisplayMode, 1);
  EXPECT_EQ(back->m_rcSavedFrame, f->m_rcSavedFrame);
  EXPECT_EQ(back->m_nSeriesIndex, 2);
  EXPECT_EQ(back->m_nMaskColor, 12);
  back->m_pDocument = nullptr;

  // Older schemas, written field by field after the study part.
  CMetrologyReserve study;
  study.m_pDocument = m_doc.get();
  // A text colour of 3 marks the inherited part, so the schema 14 check can tell that it was read
  // from there.
  study.m_nTextColor = 3;
  // Writes one record as the given schema lays it out. The mode only enters the record from schema
  // 12 on, and the snake only up to schema 4.
  auto record = [&](unsigned schema, LONG mode, bool withSnake) {
    return StoreWith([&](CArchive& ar) {
      TClassTag tag{ar, {}};
      tag.Object("CGraphicOperatorHistoryReserve", schema);
      ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
      study.CMetrologyReserve::Serialize(ar);
      // Schemas 1 to 4 share a layout of their own, with a shape count first and then the shape
      // itself if there is one.
      if (schema <= 4) {
        ar << static_cast<LONG>(withSnake ? 1 : 0);
        if (withSnake) {
          CRectangularSnake snake;
          snake.SetDefaultPoints();
          ar.WriteObject(&snake);
        }
        if (schema <= 2) ar << static_cast<LONG>(0);
        ar << static_cast<LONG>(0) << static_cast<LONG>(2) << static_cast<LONG>(1);
        ar << CString(u"old");
        ar << static_cast<LONG>(0);
        if (schema >= 2) ar << static_cast<LONG>(0);
        if (schema >= 4) Zeros(ar, 64);
      } else {
        ar << static_cast<LONG>(1) << static_cast<LONG>(0);
        // Up to schema 13 four inherited colours stand here, the background 9 first; after that a
        // single series colour takes their place.
        if (schema <= 13) ar << static_cast<LONG>(9) << static_cast<LONG>(1) << static_cast<LONG>(2) << static_cast<LONG>(3);
        else ar << static_cast<LONG>(21);
        // These are the grain colour 5 and the image background 6, checked below for each schema
        // from 5 on.
        ar << static_cast<LONG>(5) << static_cast<LONG>(6);
        // From here on each newer schema adds fields behind those of the older ones, so the order
        // of these blocks is the order in the record.
        if (schema >= 10) {
          for (LONG v : {25, 25, 200, 150}) ar << v;
          ar << static_cast<LONG>(0) << static_cast<LONG>(0);
        }
        if (schema >= 11) ar << static_cast<LONG>(13);
        if (schema >= 12) {
          ar << mode;
          for (LONG v : {20, 20, 320, 260, 1, 1, 0, 1, 1, 1}) ar << v;
        }
        if (schema >= 13) ar << static_cast<LONG>(1);
        Zeros(ar, 64);
      }
      ar << kEnd;
    });
  };
  // The list covers both sides of each change in the layout. Schema 3 alone carries a snake, so
  // the branch that reads one is run as well.
  for (unsigned schema : {1u, 2u, 3u, 4u, 5u, 10u, 11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(schema);
    auto old = RoundTrip<CGraphicOperatorHistoryReserve>(record(schema, 0, schema == 3), kEnd);
    ASSERT_TRUE(old);
    if (schema <= 4) {
      // The oldest records have no picture settings, so the graphic stays hidden and the grain
      // colour is the default 11.
      EXPECT_FALSE(old->m_bShowGraphic);
      EXPECT_EQ(old->m_nGrainsColor, 11);
    } else {
      EXPECT_EQ(old->m_nGrainsColor, 5);
      EXPECT_EQ(old->m_nImageBackColor, 6);
      // Schema 13 and older carry the inherited colours, 14 the series colour.
      EXPECT_EQ(old->m_nSeriesColor, schema == 14 ? 21 : 4);
      // Up to schema 13 the background must be the 9 from the record; for 14 the text colour must
      // be the 3 of the inherited part.
      EXPECT_EQ(schema <= 13 ? old->m_BkColor : old->m_nTextColor, schema <= 13 ? 9 : 3);
      // Before schema 11 the record holds no mask colour, so the default 34 must stand.
      EXPECT_EQ(old->m_nMaskColor, schema >= 11 ? 13 : 34);
      EXPECT_EQ(old->m_nSeriesIndex, schema >= 13 ? 1 : 0);
    }
    old->m_pDocument = nullptr;
  }
  // Display mode 2 is outside the accepted modes and must stop the load. Schema 12 is the first
  // whose record contains the mode at all.
  EXPECT_EQ(LoadCause(record(12, 2, false)), CArchiveException::badIndex);
  // Schema 15 is written with the fields of 14, so only its number can cause the refusal.
  EXPECT_EQ(LoadCause(record(15, 0, false)), CArchiveException::badSchema);
}

}  // namespace
