// The shapes drawn: every class on a 200 x 150 bitmap with its handles shown, marked and hidden
// (saved as pictures for looking at), the fixed pixels against hand-drawn images, what the recording
// context receives, and the XOR rubber band.
#include <algorithm>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CString.h"
#include "GdiQt.h"
#include "GdiTestSupport.h"
#include "ImageFiles.h"
#include "KXMatrix16.h"
#include "SnakeClasses.h"
#include "Utilities.h"

namespace {

constexpr int kW = 200, kH = 150;
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);

std::filesystem::path LooksFolder() {
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snake_looks";
  std::filesystem::create_directories(p);
  return p;
}

// An image drawn by hand, pixel by pixel.
struct Picture {
  std::vector<COLORREF> px = std::vector<COLORREF>(kW * kH, kWhite);
  void Set(int x, int y, COLORREF c) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) px[static_cast<size_t>(y * kW + x)] = c;
  }
  COLORREF At(int x, int y) const { return px[static_cast<size_t>(y * kW + x)]; }
  // Right and bottom edges left out, as GDI fills.
  void Fill(int l, int t, int r, int b, COLORREF c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Set(x, y, c);
  }
  void Frame(int l, int t, int r, int b, COLORREF c) {
    for (int x = l; x < r; ++x) Set(x, t, c), Set(x, b - 1, c);
    for (int y = t; y < b; ++y) Set(l, y, c), Set(r - 1, y, c);
  }
  // A handle square of half size 1 around (x, y): 4 x 4 pixels.
  void Handle(int x, int y, COLORREF fill) {
    if (fill == kWhite) {
      Fill(x - 2, y - 2, x + 2, y + 2, kWhite);
      Frame(x - 2, y - 2, x + 2, y + 2, kBlack);
    } else {
      Fill(x - 2, y - 2, x + 2, y + 2, fill);
    }
  }
};

Picture Snapshot(RgbCanvas& c) {
  Picture p;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p.px[static_cast<size_t>(y * kW + x)] = c.At(x, y);
  return p;
}

// Pixels that differ inside (l, t, r, b), listed for the failure message.
std::string Differences(const Picture& a, const Picture& b, int l, int t, int r, int bottom) {
  std::string s;
  int n = 0;
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x)
      if (a.At(x, y) != b.At(x, y) && n++ < 12) s += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return n ? std::to_string(n) + " pixels differ:" + s : std::string();
}

const RECT kLimits{10, 10, 190, 140};

using Maker = std::function<std::unique_ptr<CSnake>()>;

template <class T>
Maker Make() {
  return [] {
    auto s = std::make_unique<T>(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
    s->SetDefaultPoints();
    return std::unique_ptr<CSnake>(std::move(s));
  };
}

const std::vector<std::pair<const char*, Maker>>& EveryDrawnClass() {
  static const std::vector<std::pair<const char*, Maker>> all = {
      {"CSnake",
       [] {
         auto s = std::make_unique<CSnake>(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
         for (CRealPoint p : {CRealPoint(0.2, 0.2), CRealPoint(0.8, 0.3), CRealPoint(0.6, 0.8), CRealPoint(0.3, 0.7)})
           s->AddPoint(p);
         s->m_bClosed = 1;
         return std::unique_ptr<CSnake>(std::move(s));
       }},
      {"CRectangularSnake", Make<CRectangularSnake>()},
      {"CRectangularSnakeWithFixedHeight", Make<CRectangularSnakeWithFixedHeight>()},
      {"CVerticalBarSnake", Make<CVerticalBarSnake>()},
      {"CEllipticSnake", Make<CEllipticSnake>()},
      {"CCircularSnake", Make<CCircularSnake>()},
      {"COnePointSnake", Make<COnePointSnake>()},
      {"CThreePointsSnake", Make<CThreePointsSnake>()},
      {"CObliqueSnake", Make<CObliqueSnake>()},
      {"CHorizontalSnake", Make<CHorizontalSnake>()},
      {"CVerticalSnake", Make<CVerticalSnake>()},
      {"CFrequencyPortionSnake",
       [] {
         CKXMatrix16 square(128, 128);
         auto s = std::make_unique<CFrequencyPortionSnake>(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
         s->FitToStudiable(&square);
         s->RebuildPoints();
         return std::unique_ptr<CSnake>(std::move(s));
       }},
      {"CObliqueBarSnake", Make<CObliqueBarSnake>()},
      {"CObliqueBandSnake", Make<CObliqueBandSnake>()},
  };
  return all;
}

class SnakeDrawing : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSnakeClasses(); }
};

}  // namespace

TEST_F(SnakeDrawing, EveryClassShownMarkedAndHidden) {
  const std::filesystem::path folder = LooksFolder();
  for (const auto& [name, make] : EveryDrawnClass()) {
    struct State {
      const char* what;
      int bShow, bMark;
    } states[] = {{"shown", 1, 0}, {"marked", 1, 1}, {"hidden", 0, 0}};
    for (const State& st : states) {
      std::unique_ptr<CSnake> s = make();
      s->m_bShowHandles = st.bShow;
      s->m_bMarkHandles = st.bMark;
      s->m_nSelectedPoint = 2;
      RgbCanvas c(kW, kH);
      s->Draw(&c.dc, RECT{0, 0, 0, 0});
      const Picture p = Snapshot(c);
      int nInk = 0, nRed = 0, nGreen = 0;
      for (COLORREF v : p.px) nInk += v != kWhite, nRed += v == kRed, nGreen += v == kGreen;
      // A lone point without its handle is no line: nothing to see.
      if (st.bShow || std::string(name) != "COnePointSnake") {
        EXPECT_GT(nInk, 0) << name << " " << st.what;
      }
      // Marks only when asked for (the vertical bar marks its first handle, others the marked one).
      if (!st.bMark) {
        EXPECT_EQ(0, nRed + nGreen) << name << " " << st.what;
      } else if (std::string(name) != "CCircularSnake") {
        EXPECT_GT(nRed, 0) << name;
      }
      // Nothing beyond the limits widened by the handles' reach.
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (x < kLimits.left - 6 || x > kLimits.right + 6 || y < kLimits.top - 6 || y > kLimits.bottom + 6) {
            EXPECT_EQ(kWhite, p.At(x, y)) << name << " at " << x << "," << y;
          }
        }
      }
      const std::string file = (folder / (std::string(name) + "_" + st.what + ".png")).string();
      EXPECT_TRUE(SaveBitmapAsPicture(static_cast<HBITMAP>(c.bm.GetSafeHandle()), CString(file.c_str()), PictureFormat::Png));
    }
  }
}

TEST_F(SnakeDrawing, HandleSquaresAndTheMarkedHandleArePixelExact) {
  // A free polygon on axis-parallel edges in a solid pen: every pixel can be drawn by hand.
  CSnake s(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  s.m_nPenStyle = PS_SOLID;
  for (CPoint p : {CPoint(50, 50), CPoint(150, 50), CPoint(150, 100)}) s.AddDevicePoint(p);
  s.m_nSelectedPoint = 3;
  struct Case {
    int bShow, bMark;
    COLORREF first, last;
  } cases[] = {{1, 1, kRed, kGreen}, {1, 0, kWhite, kWhite}, {0, 1, 0, 0}};
  for (const Case& k : cases) {
    s.m_bShowHandles = k.bShow;
    s.m_bMarkHandles = k.bMark;
    RgbCanvas c(kW, kH);
    s.Draw(&c.dc, RECT{0, 0, 0, 0});
    Picture expected;
    for (int x = 50; x < 150; ++x) expected.Set(x, 50, kBlack);
    for (int y = 50; y < 100; ++y) expected.Set(150, y, kBlack);  // the last pixel left out
    if (k.bShow) {
      expected.Handle(150, 100, k.last);
      expected.Handle(150, 50, kWhite);
      expected.Handle(50, 50, k.first);
    }
    EXPECT_EQ("", Differences(Snapshot(c), expected, 0, 0, kW, kH)) << k.bShow << k.bMark;
  }

  // Drawn into a target rectangle twice the limits' size: real points mapped without zoom.
  RgbCanvas t(kW, kH);
  s.m_bShowHandles = 0;
  const CRealPoint r1 = s.GetRealPoint(1);
  s.Draw(&t.dc, RECT{0, 0, 100, 100});
  EXPECT_EQ(kBlack, t.At(RoundToLong(100 * r1.x), RoundToLong(100 * r1.y)));
}

TEST_F(SnakeDrawing, RectangleHandlesAndBandCrossArePixelExact) {
  auto rect = Make<CRectangularSnake>()();
  rect->m_nSelectedPoint = 5;
  RgbCanvas c(kW, kH);
  rect->Draw(&c.dc, RECT{0, 0, 0, 0});
  const Picture got = Snapshot(c);
  Picture expected = got;
  const CPoint* p = rect->GetDevicePointBuffer();
  for (int i = 0; i < 8; ++i) expected.Handle(p[i].x, p[i].y, i == 0 ? kRed : i == 4 ? kGreen : kWhite);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ("", Differences(got, expected, p[i].x - 3, p[i].y - 3, p[i].x + 3, p[i].y + 3)) << "handle " << i + 1;
  // The outline lies on the rectangle's edges only.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool onEdge = ((x == p[0].x || x == p[4].x) && y >= p[0].y && y <= p[4].y) ||
                          ((y == p[0].y || y == p[4].y) && x >= p[0].x && x <= p[4].x);
      bool nearHandle = false;
      for (int i = 0; i < 8; ++i) nearHandle |= std::abs(x - p[i].x) <= 2 && std::abs(y - p[i].y) <= 2;
      if (!onEdge && !nearHandle) {
        EXPECT_EQ(kWhite, got.At(x, y)) << x << "," << y;
      }
    }
  }

  // The band's centre: a solid cross from x - 4 to x + 4 over the solid axis, the centre handle on top.
  const RECT square{0, 0, 150, 150};
  CObliqueBandSnake band(&square, 0, 0, 1, 1, CRealPoint(0, 0));
  band.SetDefaultPoints();
  RgbCanvas b(kW, kH);
  band.Draw(&b.dc, RECT{0, 0, 0, 0});
  Picture cross;
  for (int d = -7; d <= 7; ++d) cross.Set(75 + d, 75 + d, kBlack);  // the axis at 45 degrees
  for (int d = -4; d <= 4; ++d) cross.Set(75 + d, 75, kBlack), cross.Set(75, 75 + d, kBlack);
  cross.Handle(75, 75, kWhite);
  EXPECT_EQ("", Differences(Snapshot(b), cross, 68, 68, 83, 83));
  // Clipped to the limits: the lines reach the limits' edges and stop there.
  EXPECT_EQ(kBlack, b.At(149, 149));
  EXPECT_EQ(kWhite, b.At(150, 100));
}

TEST_F(SnakeDrawing, SectorArcsFollowTheRadii) {
  const RECT square{0, 0, 128, 128};
  CKXMatrix16 surface(128, 128);
  CFrequencyPortionSnake s(&square, 0, 0, 1, 1, CRealPoint(0, 0));
  s.FitToStudiable(&surface);
  s.RebuildPoints();
  s.m_bShowHandles = 0;
  RgbCanvas c(kW, kH);
  s.Draw(&c.dc, RECT{0, 0, 0, 0});
  const double cx = 128 * s.m_ptCentre.x, cy = 128 * s.m_ptCentre.y;
  const double r = 128 * s.m_dInnerRadius, R = 128 * s.m_dOuterRadius;
  int nInner = 0, nOuter = 0, nEdges = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (c.At(x, y) == kWhite) continue;
      // The handles are drawn whatever m_bShowHandles says.
      bool nearHandle = false;
      for (int i = 0; i < 4; ++i) {
        const CPoint h = s.GetDevicePointBuffer()[i];
        nearHandle |= std::abs(x - h.x) <= 2 && std::abs(y - h.y) <= 2;
      }
      if (nearHandle) continue;
      const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
      double a = std::atan2(dy, dx);
      if (a < 0) a += 2 * M_PI;
      // Every pixel lies on an arc between the two angles, or on a radial edge.
      const bool inAngles = a >= s.m_dAngle2 - 0.05 && a <= s.m_dAngle1 + 0.05;
      const bool onInner = std::fabs(d - r) <= 1.5 && inAngles, onOuter = std::fabs(d - R) <= 1.5 && inAngles;
      bool onEdge = false;
      for (double e : {s.m_dAngle1, s.m_dAngle2}) {
        const double across = std::fabs(dy * std::cos(e) - dx * std::sin(e));
        onEdge |= across <= 1.0 && d >= r - 1.5 && d <= R + 1.5;
      }
      EXPECT_TRUE(onInner || onOuter || onEdge) << x << "," << y;
      nInner += onInner, nOuter += onOuter, nEdges += onEdge;
    }
  // Dotted: about half of each arc's length.
  const double opening = s.m_dAngle1 - s.m_dAngle2;
  EXPECT_NEAR(opening * r / 2, nInner, opening * r / 4);
  EXPECT_NEAR(opening * R / 2, nOuter, opening * R / 4);
  EXPECT_GT(nEdges, 0);
}

namespace {

// The records of an enhanced metafile: type and the 32-bit words after type and size.
std::vector<std::pair<DWORD, std::vector<DWORD>>> Records(HENHMETAFILE h) {
  std::vector<BYTE> bytes(::GetEnhMetaFileBits(h, 0, nullptr));
  ::GetEnhMetaFileBits(h, static_cast<UINT>(bytes.size()), bytes.data());
  std::vector<std::pair<DWORD, std::vector<DWORD>>> out;
  auto word = [&](size_t at) {
    return DWORD(bytes[at]) | DWORD(bytes[at + 1]) << 8 | DWORD(bytes[at + 2]) << 16 | DWORD(bytes[at + 3]) << 24;
  };
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const DWORD type = word(at), size = word(at + 4);
    if (size < 8 || at + size > bytes.size()) break;
    std::vector<DWORD> data;
    for (size_t k = at + 8; k + 4 <= at + size; k += 4) data.push_back(word(k));
    out.emplace_back(type, std::move(data));
    at += size;
  }
  return out;
}

}  // namespace

TEST_F(SnakeDrawing, RecordedPensAndHandlesReplayAsDrawn) {
  auto rect = Make<CRectangularSnake>()();
  rect->m_bMarkHandles = 0;
  rect->m_nPenWidth = 2;
  CMetaFileDC mf;
  CRect frame(0, 0, MulDiv(kW, 2540, 96), MulDiv(kH, 2540, 96));
  ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, &frame, u"shape"));
  rect->Draw(&mf, RECT{0, 0, 0, 0});
  HENHMETAFILE h = mf.CloseEnhanced();
  ASSERT_TRUE(h);
  int nRectangles = 0;
  std::vector<std::pair<DWORD, DWORD>> pens;  // style, width
  for (const auto& [type, data] : Records(h)) {
    if (type == 43 /* rectangle */) ++nRectangles;
    if (type == 38 /* pen */ && data.size() >= 3) pens.emplace_back(data[1], data[2]);
  }
  EXPECT_EQ(8, nRectangles);  // one per handle
  ASSERT_FALSE(pens.empty());
  EXPECT_EQ(DWORD(PS_DOT), pens[0].first);
  EXPECT_EQ(2u, pens[0].second);  // the outline in the shape's pen width

  RgbCanvas direct(kW, kH), replay(kW, kH);
  rect->Draw(&direct.dc, RECT{0, 0, 0, 0});
  CRect all(0, 0, kW, kH);
  ASSERT_TRUE(replay.dc.PlayMetaFile(h, &all));
  EXPECT_EQ("", Differences(Snapshot(direct), Snapshot(replay), 0, 0, kW, kH));
  ::DeleteEnhMetaFile(h);
}

TEST_F(SnakeDrawing, XorRubberBandDrawnTwiceLeavesNothing) {
  for (const auto& [name, make] : EveryDrawnClass()) {
    std::unique_ptr<CSnake> s = make();
    s->m_bMarkHandles = 0;  // marked handles are filled, not inverted
    RgbCanvas c(kW, kH);
    c.dc.FillSolidRect(0, 0, kW / 2, kH, RGB(40, 90, 160));
    c.dc.SetBkColor(kWhite);
    const Picture before = Snapshot(c);
    std::vector<CPoint> points(s->GetDevicePointBuffer(), s->GetDevicePointBuffer() + s->GetPointCount());
    c.dc.SetROP2(R2_NOTXORPEN);
    EXPECT_TRUE(s->DrawDragOutline(&c.dc, CPoint(5, -3))) << name;
    const Picture once = Snapshot(c);
    EXPECT_NE("", Differences(before, once, 0, 0, kW, kH)) << name;
    EXPECT_TRUE(s->DrawDragOutline(&c.dc, CPoint(5, -3))) << name;
    EXPECT_EQ("", Differences(before, Snapshot(c), 0, 0, kW, kH)) << name;
    // The points are back where they were.
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], CPoint(s->GetDevicePointBuffer()[i])) << name;
  }
  CSnake empty;
  RgbCanvas c(kW, kH);
  EXPECT_FALSE(empty.DrawDragOutline(nullptr, CPoint()));
  EXPECT_TRUE(empty.DrawDragOutline(&c.dc, CPoint()));
}

// Printed, a dotted outline shows what the screen shows: its dots in the pen's colour and its gaps in
// the background colour, in the screen's pattern scaled to the printer (a pen one screen pixel wide
// prints solid, in the pen's colour alone, which vanished over a dark image). The free outline, the
// shapes drawn with dotted sides and those drawn with dotted arcs.
TEST_F(SnakeDrawing, DottedOutlinesPrintAsTheScreenDrawsThem) {
  constexpr int kScale = 3;
  const COLORREF grey = RGB(40, 40, 40);
  const std::vector<std::pair<const char*, Maker>> shapes = {
      {"CSnake",
       [] {
         auto s = std::make_unique<CSnake>(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
         s->m_nPenStyle = PS_DOT;
         s->m_nPenColor = 0;
         for (CPoint p : {CPoint(20, 40), CPoint(121, 40), CPoint(121, 100)}) s->AddDevicePoint(p);
         return std::unique_ptr<CSnake>(std::move(s));
       }},
      {"CRectangularSnake", Make<CRectangularSnake>()},
      {"CVerticalBarSnake", Make<CVerticalBarSnake>()},
      {"CObliqueBarSnake", Make<CObliqueBarSnake>()},
      {"CEllipticSnake", Make<CEllipticSnake>()},
      {"CCircularSnake", Make<CCircularSnake>()},
      {"CFrequencyPortionSnake", std::find_if(EveryDrawnClass().begin(), EveryDrawnClass().end(), [](const auto& c) {
                                   return std::string(c.first) == "CFrequencyPortionSnake";
                                 })->second},
  };
  for (const auto& [name, make] : shapes) {
    SCOPED_TRACE(name);
    RgbCanvas screen(kW, kH);
    screen.dc.FillSolidRect(0, 0, kW, kH, grey);
    screen.dc.SetBkColor(kWhite);
    screen.dc.SetBkMode(OPAQUE);
    std::unique_ptr<CSnake> shown = make();
    shown->m_bShowHandles = 0;
    shown->Draw(&screen.dc, RECT{0, 0, 0, 0});
    QImage page(kW * kScale, kH * kScale, QImage::Format_RGB32);
    page.fill(QColor(40, 40, 40));
    {
      CDC dc;
      ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 96 * kScale, page.width(), page.height())));
      dc.SetBkColor(kWhite);
      dc.SetBkMode(OPAQUE);
      std::unique_ptr<CSnake> printed = make();
      printed->m_bShowHandles = 0;
      printed->Draw(&dc, RECT{0, 0, 0, 0});
      dc.DeleteDC();
    }
    page.save(QString::fromStdString((LooksFolder() / (std::string(name) + "_dotted_printed.png")).string()));
    // Each white screen pixel of the outline against the printed pixels it became, away from the
    // corners where the sides' pieces meet; none is black where the screen shows white.
    const CPoint* points = shown->GetDevicePointBuffer();
    auto nearCorner = [&](int x, int y) {
      for (int k = 0; k < shown->GetPointCount(); ++k)
        if (std::abs(points[k].x - x) <= 1 && std::abs(points[k].y - y) <= 1) return true;
      return false;
    };
    int white = 0, differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (screen.At(x, y) != kWhite || nearCorner(x, y)) continue;
        ++white;
        // The printed stroke is centred on the pixel's corner, and a sloped side runs straight where the
        // screen steps a pixel: some of the page within a screen pixel of it is white.
        bool bShown = false;
        for (int py = kScale * (y - 1); py <= kScale * (y + 1); ++py)
          for (int px = kScale * (x - 1); px <= kScale * (x + 1); ++px)
            bShown = bShown || (page.pixel(px, py) & 0xFFFFFF) == 0xFFFFFF;
        if (!bShown && differ++ < 5) ADD_FAILURE() << "at " << x << "," << y << " the page shows no white";
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(white, 20);
  }
}
