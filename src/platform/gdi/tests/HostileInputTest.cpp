// Mutated metafiles and bitmap files: every reader refuses or copes, none reads out of bounds (the
// sanitiser build runs the same cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <random>
#include <vector>

#include <QImage>

#include "BmpFile.h"
#include "CString.h"
#include "GdiPlus.h"
#include "GdiQt.h"
#include "ScratchFolder.h"
#include "GdiTestSupport.h"

namespace {

std::vector<BYTE> SampleMetafile() {
  CMetaFileDC mf;
  CRect frame(0, 0, 1000, 1000);
  mf.CreateEnhanced(nullptr, nullptr, &frame, nullptr);
  CPen pen(PS_DASH, 1, RGB(1, 2, 3));
  mf.SelectObject(&pen);
  mf.Rectangle(1, 1, 20, 20);
  POINT pts[4] = {{0, 0}, {10, 3}, {4, 9}, {1, 1}};
  mf.Polygon(pts, 4);
  mf.TextOut(2, 2, u"xyz", 3);
  CRgn rgn;
  rgn.CreateEllipticRgn(0, 0, 30, 30);
  mf.SelectClipRgn(&rgn);
  IndexedCanvas img(3, 3);
  mf.StretchBlt(0, 0, 9, 9, &img.dc, 0, 0, 3, 3, SRCCOPY);
  mf.TransparentBlt(0, 0, 9, 9, &img.dc, 0, 0, 3, 3, RGB(0, 0, 0));
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> b(::GetEnhMetaFileBits(h, 0, nullptr));
  ::GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
  ::DeleteEnhMetaFile(h);
  return b;
}

TEST(HostileInput, MutatedMetafilesReplayOrAreRefused) {
  const std::vector<BYTE> good = SampleMetafile();
  std::mt19937 rng(12345);
  RgbCanvas c(40, 40);
  CRect all(0, 0, 40, 40);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<BYTE> b = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % b.size();
      switch (rng() % 3) {
        case 0: b[at] = BYTE(rng()); break;
        case 1: b[at] = 0xFF; break;
        default: b.resize(at + 1); break;
      }
    }
    HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    if (!h) continue;
    ++accepted;
    c.dc.PlayMetaFile(h, &all);
    ::DeleteEnhMetaFile(h);
  }
  EXPECT_GT(accepted, 0);
}

// A point size (tenths of a point) of any int on a context of any resolution: the height it makes is
// the size times the resolution over 720, rounded, held to the range of a height; never a product
// past an int.
TEST(HostileInput, PointFontHeightsAtTheEndsOfTheRange) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  for (LONG tenths : {LONG(120), LONG(-120), LONG(0), LONG(INT_MAX), LONG(INT_MIN), LONG(INT_MIN + 1), LONG(INT_MAX / 96 + 1)}) {
    LOGFONT lf{};
    lf.lfHeight = tenths;
    CFont font;
    ASSERT_TRUE(font.CreatePointFontIndirect(&lf, &dc)) << tenths;
    LOGFONT made{};
    font.GetLogFont(&made);
    const double exact = std::fabs(std::round(static_cast<double>(tenths) * dpi / 720.0));
    EXPECT_EQ(made.lfHeight, -static_cast<LONG>(std::min(exact, 2147483647.0))) << tenths;
  }
}

TEST(HostileInput, MutatedBitmapFilesAreRefusedOrRead) {
  // a 5 x 3 8-bit file
  std::vector<BYTE> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0};
  f.resize(14 + 40 + 1024 + 24, 0);
  HBITMAP h = nullptr;
  ASSERT_EQ(CreateDIBFromBmpBytes(f.data(), f.size(), false, h), BmpResult::Ok);
  ::DeleteObject(h);
  std::mt19937 rng(777);
  for (int round = 0; round < 400; ++round) {
    std::vector<BYTE> b = f;
    size_t at = rng() % 54;  // the headers
    b[at] = BYTE(rng());
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    h = nullptr;
    if (CreateDIBFromBmpBytes(b.data(), b.size(), rng() % 2 == 0, h) == BmpResult::Ok) ::DeleteObject(h);
  }
}

}  // namespace

namespace {

constexpr int kFar = 536870911;
const CRect tall(5, -kFar, 40, kFar);
struct Case {
  const char* what;
  std::function<void(CDC&)> draw;
};

// Every primitive of the drawing layer given a shape as tall as a document allows, or a size past
// any surface.
std::vector<Case> HostilePrimitives() {
  auto brush = [](CDC& dc, auto&& f) {
    CBrush b(RGB(10, 20, 30));
    f(b);
    (void)dc;
  };
  auto region = [](CDC& dc, HRGN h, auto&& f) {
    CRgn r;
    r.Attach(h);
    CBrush b(RGB(10, 20, 30));
    f(r, b);
    (void)dc;
  };
  auto pen = [](CDC& dc, int style, int width, auto&& f) {
    CPen p(style, width, RGB(200, 0, 0));
    CPen* old = dc.SelectObject(&p);
    f();
    dc.SelectObject(old);
  };
  const POINT triangle[3] = {{5, -kFar}, {40, kFar}, {-kFar, 20}};
  const Case cases[] = {
      {"FillRect", [=](CDC& dc) { brush(dc, [&](CBrush& b) { dc.FillRect(&tall, &b); }); }},
      {"FillSolidRect", [=](CDC& dc) { dc.FillSolidRect(&tall, RGB(1, 2, 3)); }},
      {"InvertRect", [=](CDC& dc) { dc.InvertRect(&tall); }},
      {"FrameRect", [=](CDC& dc) { brush(dc, [&](CBrush& b) { dc.FrameRect(&tall, &b); }); }},
      {"Draw3dRect", [=](CDC& dc) { dc.Draw3dRect(&tall, RGB(1, 1, 1), RGB(2, 2, 2)); }},
      {"DrawEdge", [=](CDC& dc) { CRect r = tall; dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE); }},
      {"DrawFocusRect", [=](CDC& dc) { dc.DrawFocusRect(&tall); }},
      {"Rectangle", [=](CDC& dc) { dc.Rectangle(&tall); }},
      {"Rectangle, dotted", [=](CDC& dc) { pen(dc, PS_DOT, 1, [&] { dc.Rectangle(&tall); }); }},
      {"Rectangle, no pen", [=](CDC& dc) { pen(dc, PS_NULL, 1, [&] { dc.Rectangle(&tall); }); }},
      {"Rectangle, wide pen", [=](CDC& dc) { pen(dc, PS_SOLID, 5, [&] { dc.Rectangle(&tall); }); }},
      {"Ellipse", [=](CDC& dc) { dc.Ellipse(&tall); }},
      {"Ellipse, wide pen", [=](CDC& dc) { pen(dc, PS_SOLID, 3, [&] { dc.Ellipse(&tall); }); }},
      {"Ellipse, walked by rows", [=](CDC& dc) { dc.Ellipse(-200, -400, 60, 100); }},
      {"Ellipse, walked by rows, no pen", [=](CDC& dc) { pen(dc, PS_NULL, 1, [&] { dc.Ellipse(-200, 30, 60, 500); }); }},
      {"RoundRect", [=](CDC& dc) { dc.RoundRect(&tall, CPoint(30, kFar)); }},
      {"Pie", [=](CDC& dc) { dc.Pie(&tall, CPoint(0, -kFar), CPoint(0, kFar)); }},
      {"Chord", [=](CDC& dc) { dc.Chord(&tall, CPoint(kFar, 0), CPoint(0, kFar)); }},
      {"Arc, dashed", [=](CDC& dc) { pen(dc, PS_DASH, 1, [&] { dc.Arc(&tall, CPoint(kFar, 0), CPoint(0, kFar)); }); }},
      {"Polygon", [=](CDC& dc) { dc.Polygon(triangle, 3); }},
      {"Polygon, winding, dash-dot", [=](CDC& dc) {
         dc.SetPolyFillMode(WINDING);
         pen(dc, PS_DASHDOT, 1, [&] { dc.Polygon(triangle, 3); });
       }},
      {"LineTo, dotted", [=](CDC& dc) { pen(dc, PS_DOT, 1, [&] { dc.MoveTo(10, -kFar); dc.LineTo(30, kFar); }); }},
      {"LineTo, opaque dashes", [=](CDC& dc) {
         dc.SetBkMode(OPAQUE);
         pen(dc, PS_DASH, 1, [&] { dc.MoveTo(-kFar, -kFar); dc.LineTo(kFar, kFar); });
       }},
      {"Polyline, dash-dot-dot", [=](CDC& dc) { pen(dc, PS_DASHDOTDOT, 1, [&] { dc.Polyline(triangle, 3); }); }},
      {"FillRgn", [=](CDC& dc) { region(dc, ::CreateRectRgnIndirect(&tall), [&](CRgn& r, CBrush& b) { dc.FillRgn(&r, &b); }); }},
      {"PaintRgn", [=](CDC& dc) { region(dc, ::CreateRectRgnIndirect(&tall), [&](CRgn& r, CBrush&) { dc.PaintRgn(&r); }); }},
      {"InvertRgn", [=](CDC& dc) { region(dc, ::CreateRectRgnIndirect(&tall), [&](CRgn& r, CBrush&) { dc.InvertRgn(&r); }); }},
      {"FrameRgn", [=](CDC& dc) { region(dc, ::CreateRectRgnIndirect(&tall), [&](CRgn& r, CBrush& b) { dc.FrameRgn(&r, &b, 2, 3); }); }},
      {"FrameRgn, frame past any surface", [=](CDC& dc) {
         region(dc, ::CreateRectRgnIndirect(&tall), [&](CRgn& r, CBrush& b) { dc.FrameRgn(&r, &b, INT_MAX, INT_MAX); });
       }},
      {"FillRgn, elliptic", [=](CDC& dc) {
         region(dc, ::CreateEllipticRgnIndirect(&tall), [&](CRgn& r, CBrush& b) { dc.FillRgn(&r, &b); });
       }},
      {"FillRgn, round rectangle", [=](CDC& dc) {
         region(dc, ::CreateRoundRectRgn(tall.left, tall.top, tall.right, tall.bottom, 20, kFar),
                [&](CRgn& r, CBrush& b) { dc.FillRgn(&r, &b); });
       }},
      {"FillRgn, polygon", [=](CDC& dc) {
         region(dc, ::CreatePolygonRgn(triangle, 3, ALTERNATE), [&](CRgn& r, CBrush& b) { dc.FillRgn(&r, &b); });
       }},
      {"FillRgn, polygon whose edge moves a pixel a row over 2^21 rows", [=](CDC& dc) {
         const POINT sloped[3] = {{0, -(1 << 20)}, {1 << 21, 1 << 20}, {0, 1 << 20}};
         region(dc, ::CreatePolygonRgn(sloped, 3, WINDING), [&](CRgn& r, CBrush& b) { dc.FillRgn(&r, &b); });
       }},
      {"Polygon whose edge moves a pixel a row over 2^21 rows", [=](CDC& dc) {
         const POINT sloped[3] = {{0, -(1 << 20)}, {1 << 21, 1 << 20}, {0, 1 << 20}};
         dc.Polygon(sloped, 3);
       }},
      {"clip region, then FillRect", [=](CDC& dc) {
         region(dc, ::CreatePolygonRgn(triangle, 3, WINDING), [&](CRgn& r, CBrush& b) {
           dc.SelectClipRgn(&r);
           dc.FillRect(&tall, &b);
           dc.SelectClipRgn(nullptr);
         });
       }},
      {"ExtTextOut, opaque", [=](CDC& dc) { dc.ExtTextOut(10, 10, ETO_OPAQUE, &tall, CString(u"tall"), nullptr); }},
      {"ExtTextOut, clipped", [=](CDC& dc) { dc.ExtTextOut(10, -kFar, ETO_CLIPPED | ETO_OPAQUE, &tall, CString(u"tall"), nullptr); }},
      {"DrawText, word breaks", [=](CDC& dc) {
         CRect r = tall;
         dc.DrawText(CString(u"one two three four five six seven"), &r, DT_WORDBREAK | DT_CENTER);
       }},
      {"DrawText, centred line", [=](CDC& dc) {
         CRect r = tall;
         dc.DrawText(CString(u"&middle"), &r, DT_SINGLELINE | DT_VCENTER);
       }},
      {"PatBlt", [=](CDC& dc) { dc.PatBlt(tall.left, tall.top, tall.Width(), INT_MAX, PATINVERT); }},
      {"StretchBlt", [=](CDC& dc) {
         IndexedCanvas src(3, 3);
         dc.StretchBlt(tall.left, tall.top, tall.Width(), INT_MAX, &src.dc, 0, 0, 3, 3, SRCCOPY);
       }},
      {"StretchBlt, a source past its bitmap", [=](CDC& dc) {
         IndexedCanvas src(3, 3);
         dc.StretchBlt(5, 5, 30, 30, &src.dc, -kFar, -kFar, INT_MAX, INT_MAX, SRCCOPY);
       }},
      {"BitBlt", [=](CDC& dc) {
         IndexedCanvas src(3, 3);
         dc.BitBlt(tall.left, tall.top, tall.Width(), INT_MAX, &src.dc, 0, 0, SRCCOPY);
       }},
      {"TransparentBlt", [=](CDC& dc) {
         IndexedCanvas src(3, 3);
         dc.TransparentBlt(tall.left, tall.top, tall.Width(), INT_MAX, &src.dc, 0, 0, 3, 3, RGB(0, 0, 0));
       }},
      {"MaskBlt", [=](CDC& dc) {
         IndexedCanvas src(3, 3);
         CBitmap mask;
         mask.CreateBitmap(3, 3, 1, 1, nullptr);
         dc.MaskBlt(tall.left, tall.top, tall.Width(), INT_MAX, &src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, PATCOPY));
       }},
      {"DrawIcon", [=](CDC& dc) { dc.DrawIcon(-kFar, kFar, ::LoadIcon(nullptr, IDI_APPLICATION)); }},
      {"DrawDragRect", [=](CDC& dc) { dc.DrawDragRect(&tall, CSize(3, 3), &tall, CSize(2, 2)); }},
      {"FloodFill", [=](CDC& dc) { dc.FloodFill(10, 10, RGB(0, 0, 0)); }},
      {"ExtFloodFill", [=](CDC& dc) { dc.ExtFloodFill(10, 10, RGB(255, 255, 255), FLOODFILLSURFACE); }},
      {"SetPixel", [=](CDC& dc) { dc.SetPixel(-kFar, kFar, RGB(1, 2, 3)); dc.SetPixel(3, 3, RGB(1, 2, 3)); }},
      {"SetPixelV", [=](CDC& dc) { dc.SetPixelV(kFar, -kFar, RGB(1, 2, 3)); dc.SetPixelV(4, 4, RGB(1, 2, 3)); }},
      {"PolyPolygon", [=](CDC& dc) {
         const POINT pts[6] = {{5, -kFar}, {40, kFar}, {-kFar, 20}, {kFar, -kFar}, {10, kFar}, {30, 0}};
         const INT counts[2] = {3, 3};
         dc.PolyPolygon(pts, counts, 2);
       }},
      {"PolyPolyline, dotted", [=](CDC& dc) {
         const POINT pts[5] = {{5, -kFar}, {40, kFar}, {-kFar, 20}, {kFar, -kFar}, {10, kFar}};
         const DWORD counts[2] = {3, 2};
         pen(dc, PS_DOT, 1, [&] { dc.PolyPolyline(pts, counts, 2); });
       }},
      {"PolylineTo, dashed", [=](CDC& dc) {
         dc.MoveTo(10, -kFar);
         pen(dc, PS_DASH, 1, [&] { dc.PolylineTo(triangle, 3); });
       }},
      {"PolyBezier", [=](CDC& dc) {
         const POINT pts[4] = {{5, -kFar}, {kFar, kFar}, {-kFar, -kFar}, {40, kFar}};
         dc.PolyBezier(pts, 4);
       }},
      {"PolyBezierTo, dotted", [=](CDC& dc) {
         const POINT pts[3] = {{kFar, kFar}, {-kFar, -kFar}, {40, kFar}};
         dc.MoveTo(5, -kFar);
         pen(dc, PS_DOT, 1, [&] { dc.PolyBezierTo(pts, 3); });
       }},
      {"ArcTo", [=](CDC& dc) { dc.ArcTo(tall.left, tall.top, tall.right, tall.bottom, kFar, 0, 0, kFar); }},
      {"AngleArc, dashed", [=](CDC& dc) {
         dc.MoveTo(10, 10);
         pen(dc, PS_DASH, 1, [&] { dc.AngleArc(20, 20, kFar, 0.0f, 720.0f); });
       }},
      {"FillPath", [=](CDC& dc) {
         dc.BeginPath();
         dc.Ellipse(&tall);
         dc.Polygon(triangle, 3);
         dc.EndPath();
         dc.FillPath();
       }},
      {"StrokePath, dotted", [=](CDC& dc) {
         dc.BeginPath();
         dc.Rectangle(&tall);
         dc.EndPath();
         pen(dc, PS_DOT, 1, [&] { dc.StrokePath(); });
       }},
      {"StrokeAndFillPath", [=](CDC& dc) {
         dc.BeginPath();
         dc.Polygon(triangle, 3);
         dc.EndPath();
         dc.StrokeAndFillPath();
       }},
      {"TextOut", [=](CDC& dc) {
         dc.TextOut(-kFar, kFar, CString(u"far"));
         dc.TextOut(2, 2, CString(u"near"));
       }},
      {"TabbedTextOut", [=](CDC& dc) {
         INT stops[2] = {kFar, 20};
         dc.TabbedTextOut(2, 2, u"a\tb\tc", 5, 2, stops, -kFar);
       }},
      {"DrawTextEx, word breaks", [=](CDC& dc) {
         CRect r = tall;
         WCHAR text[] = u"one two three four five six seven";
         dc.DrawTextEx(text, -1, &r, DT_WORDBREAK | DT_CENTER, nullptr);
       }},
      {"PlayMetaFile", [=](CDC& dc) {
         CDC rec;
         rec.Attach(::CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr));
         CBrush b(RGB(10, 20, 30));
         rec.FillRect(&tall, &b);
         pen(rec, PS_DOT, 1, [&] { rec.Rectangle(&tall); });
         rec.Polygon(triangle, 3);
         HENHMETAFILE h = ::CloseEnhMetaFile(rec.Detach());
         dc.PlayMetaFile(h, &tall);
         ::DeleteEnhMetaFile(h);
       }},
      {"DrawState, disabled", [=](CDC& dc) {
         CBitmap bm;
         bm.CreateBitmap(2, 2, 1, 32, nullptr);
         dc.DrawState(CPoint(-kFar, -kFar), CSize(INT_MAX, INT_MAX), &bm, DSS_DISABLED);
       }},
      {"Graphics::FillRectangle", [=](CDC& dc) {
         Gdiplus::Graphics g(dc.m_hDC);
         Gdiplus::SolidBrush b(Gdiplus::Color(128, 0, 0, 255));
         g.FillRectangle(&b, -kFar, -kFar, INT_MAX, INT_MAX);
       }},
      {"Graphics::DrawLine", [=](CDC& dc) {
         Gdiplus::Graphics g(dc.m_hDC);
         Gdiplus::Pen p(Gdiplus::Color(128, 0, 0, 255));
         g.DrawLine(&p, 10, -kFar, 30, kFar);
       }},
  };
  return std::vector<Case>(std::begin(cases), std::end(cases));
}

// Every primitive given a shape as tall as a document allows (or a size past any surface) walks the
// rows and points the device shows, not those the shape spans: the rasteriser's steps over one paint
// stay within a few times the device's rows and columns, where the whole shape would take 10^9, and
// the rows a polygon fill or region walks within a few times the device's rows.
TEST(HostileInput, PrimitivesWalkOnlyWhatTheDeviceShows) {
  const std::vector<Case> cases = HostilePrimitives();
  constexpr int kW = 64, kH = 48;
  const long long bound = 64LL * (kW + kH), rowBound = 8LL * kH;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int depth : {32, 8}) {
      SCOPED_TRACE(depth);
      RgbCanvas rgb(kW, kH);
      IndexedCanvas indexed(kW, kH);
      CDC& dc = depth == 32 ? rgb.dc : indexed.dc;
      const long long before = QGdiRasterSteps(), rowsBefore = QGdiPolygonRows();
      c.draw(dc);
      EXPECT_LE(QGdiRasterSteps() - before, bound);
      EXPECT_LE(QGdiPolygonRows() - rowsBefore, rowBound);
    }
  }
  // what is cut away is off the device: the tall box fills its columns on every row, and the dotted
  // frame keeps its phase, its left side dotted on every other row
  RgbCanvas c(kW, kH);
  CBrush black(RGB(0, 0, 0));
  c.dc.FillRect(&tall, &black);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(c.At(x, y) == RGB(0, 0, 0), x >= tall.left && x < tall.right) << x << "," << y;
  RgbCanvas f(kW, kH);
  f.dc.DrawFocusRect(&tall);
  for (int y = 0; y < kH; ++y) {
    EXPECT_EQ(f.At(tall.left, y) != RGB(255, 255, 255), ((tall.left + y) & 1) == 0) << y;
    EXPECT_EQ(f.At(tall.left + 1, y), RGB(255, 255, 255)) << y;
  }
}

}  // namespace

namespace {

// Whether the pixel is inside the polygon by its top-left sample point (alternate rule), in exact
// integer arithmetic: an edge counts when the row is within [its top, its bottom) and it crosses the
// row at or left of the pixel.
bool InsideByRule(const std::vector<POINT>& poly, long long x, long long y) {
  int crossings = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    POINT a = poly[k], b = poly[(k + 1) % poly.size()];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    if (y < a.y || y >= b.y) continue;
    if ((y - a.y) * (long long)(b.x - a.x) <= (x - a.x) * (long long)(b.y - a.y)) ++crossings;
  }
  return crossings & 1;
}

// Every member of the device context that draws has its case in the table above, by its name at the
// start of the case's: the members are read from the context's own declaration, and a member that
// puts nothing on a device says so here, so that a new primitive cannot be left out of the table.
TEST(HostileInput, EveryDrawingMemberOfTheContextHasAHostileCase) {
  const char* data = std::getenv("Q_TESTDATA");
  ASSERT_NE(data, nullptr);
  // the module's test data folder names the module's own folder, whether the data folder exists or not
  std::ifstream header(std::filesystem::path(data).parent_path().parent_path() / "DC.h");
  ASSERT_TRUE(header.good());
  std::stringstream text;
  text << header.rdbuf();
  const std::string all = text.str();
  const size_t from = all.find("class CDC : public CObject {");
  ASSERT_NE(from, std::string::npos);
  const std::string body = all.substr(from, all.find("\n};", from) - from);
  // members that change the context's state, ask it something, map coordinates or run documents
  const std::set<std::string> drawsNothing = {
      "AbortDoc", "AbortPath", "Attach", "BeginPath", "CloseFigure", "CreateCompatibleDC", "CreateDC", "CreateIC",
      "CreateOnImage", "DPtoHIMETRIC", "DPtoLP", "DeleteDC", "Detach", "EndDoc", "EndPage", "EndPath",
      "ExcludeClipRect", "FromHandle", "HDC", "HIMETRICtoDP", "HIMETRICtoLP", "IntersectClipRect", "IsPrinting",
      "LPtoDP", "LPtoHIMETRIC", "MoveTo", "OffsetClipRgn", "OffsetViewportOrg", "OffsetWindowOrg", "PtVisible",
      "RealizePalette", "RectVisible", "RestoreDC", "SaveDC", "ScaleViewportExt", "ScaleWindowExt", "SelectClipPath",
      "SelectClipRgn", "SelectObject", "SelectPalette", "SelectStockObject", "StartDoc", "StartPage"};
  std::set<std::string> members;
  const std::regex member(R"(\b([A-Z][A-Za-z0-9]*)\()");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const bool bState = (name.rfind("Get", 0) == 0 || name.rfind("Set", 0) == 0) && name.rfind("SetPixel", 0) != 0;
    if (!bState && !drawsNothing.count(name) && name != "CDC" && name != "CPoint" && name != "CSize" && name != "CRect")
      members.insert(name);
  }
  EXPECT_GT(members.size(), 40u);
  const std::vector<Case> cases = HostilePrimitives();
  for (const std::string& name : members) {
    const bool covered = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
      const std::string what = c.what;
      return what.rfind(name, 0) == 0 && (what.size() == name.size() || what[name.size()] == ',');
    });
    EXPECT_TRUE(covered) << name << " draws and has no hostile case";
  }
}

// The printer's and preview's path draws through the toolkit's painter, which clips what it draws:
// what every primitive hands it (rectangles, points, glyphs, rows of pictures) and what it walks
// before stays within a few times what the page shows, on a preview page and on a PDF page.
TEST(HostileInput, PrimitivesHandThePrinterWhatThePageShows) {
  const std::vector<Case> cases = HostilePrimitives();
  constexpr int kW = 64, kH = 48;
  QImage image(kW, kH, QImage::Format_RGB32);
  const QScratchFolder folder("q_gdi_hostile_print");
  DEVMODE dm{};
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  dm.dmPaperWidth = 100;  // 10 mm: 236 by 118 pixels at 600 dpi
  dm.dmPaperLength = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool bPdf : {false, true}) {
      SCOPED_TRACE(bPdf ? "a PDF page" : "a preview page");
      image.fill(Qt::white);
      CDC dc;
      const std::filesystem::path pdf = folder / "page.pdf";
      ASSERT_TRUE(dc.Attach(bPdf ? QGdiCreatePdfPrinterDC(CString(pdf.u16string().c_str()), &dm)
                                 : QGdiCreatePreviewDC(&image, 96, kW, kH)));
      if (bPdf) {
        ASSERT_GT(dc.StartDoc(u"hostile"), 0);
        ASSERT_GT(dc.StartPage(), 0);
      }
      const long long bound = 64LL * (dc.GetDeviceCaps(HORZRES) + dc.GetDeviceCaps(VERTRES));
      const long long before = QGdiPrinterSteps(), walked = QGdiRasterSteps();
      c.draw(dc);
      EXPECT_LE(QGdiPrinterSteps() - before, bound);
      EXPECT_LE(QGdiRasterSteps() - walked, bound);
      if (bPdf) {
        dc.EndPage();
        dc.EndDoc();
      }
      dc.DeleteDC();
    }
  }
}

// A polygon region walks the rows where an edge starts, ends or crosses into another pixel, and holds
// the pixels the fill rule gives: tall polygons (as tall as coordinates allow) walk a few rows and hold
// their pixels near and far from the device, and so do small seeded ones of every slope.
TEST(HostileInput, PolygonRegionsWalkWhereTheirEdgesChangeAndHoldTheirPixels) {
  constexpr int kFar = 536870911;
  struct Case {
    const char* what;
    std::vector<POINT> poly;
    long long nMostRows;  // 0: as many as it takes
    std::vector<int> rows;  // rows whose pixels are checked
  };
  std::vector<Case> cases = {
      {"a box as tall as coordinates allow", {{5, -kFar}, {5, kFar}, {40, kFar}, {40, -kFar}}, 4, {-3, 0, 7, 1000000}},
      {"a frame with a notch", {{5, -kFar}, {5, kFar}, {40, kFar}, {40, 10}, {20, 10}, {20, 5}, {40, 5}, {40, -kFar}}, 8,
       {4, 5, 9, 10, -1000000}},
      {"a steep triangle", {{5, -kFar}, {45, kFar}, {5, kFar}}, 128, {-524288, -1, 0, 1, 524288, 1048575}},
  };
  std::mt19937 rng(198);
  std::uniform_int_distribution<int> coord(-40, 140);
  for (int k = 0; k < 40; ++k) {
    Case c{"seeded", {}, 0, {}};
    const int n = 3 + k % 6;
    for (int j = 0; j < n; ++j) c.poly.push_back(POINT{coord(rng), coord(rng)});
    for (int y = -45; y < 145; ++y) c.rows.push_back(y);
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const long long before = QGdiPolygonRows();
    HRGN h = ::CreatePolygonRgn(c.poly.data(), static_cast<int>(c.poly.size()), ALTERNATE);
    ASSERT_NE(h, nullptr);
    // the region walks its rows at its first use
    (void)::PtInRegion(h, 0, 0);
    if (c.nMostRows) {
      EXPECT_LE(QGdiPolygonRows() - before, c.nMostRows);
    }
    int wrong = 0;
    for (int y : c.rows)
      for (int x = -50; x < 150; ++x) wrong += (::PtInRegion(h, x, y) != FALSE) != InsideByRule(c.poly, x, y);
    EXPECT_EQ(wrong, 0);
    ::DeleteObject(h);
  }
}

}  // namespace
