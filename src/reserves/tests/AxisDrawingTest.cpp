#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Axis.h"
#include "DC.h"
#include "GdiTestSupport.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"

namespace {

// What an axis drew, read back from the records of a recording context.
struct Drawn {
  std::vector<CString> texts;
  int lines = 0;
};

template <class F>
Drawn Record(F draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> bytes(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteEnhMetaFile(h);
  auto u32 = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  Drawn d;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const DWORD type = u32(at), size = u32(at + 4);
    if (size < 8 || at + size > bytes.size()) break;
    if (type == 54) ++d.lines;  // LineTo
    if (type == 84) {           // ExtTextOutW
      const DWORD n = u32(at + 44), off = u32(at + 48);
      CString s;
      for (DWORD k = 0; k < n; ++k) {
        WCHAR c;
        std::memcpy(&c, &bytes[at + off + 2 * k], 2);
        s += c;
      }
      d.texts.push_back(s);
    }
    at += size;
  }
  return d;
}

const RECT kPlot{50, 40, 450, 240};
const RECT kClip{0, 0, 500, 300};

TEST(AxisDrawing, HorizontalLabelsEndWithTheUnit) {
  CAxis a;
  a.m_strUnit = u"mm";
  Drawn d = Record([&](CDC* dc) { a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0); });
  ASSERT_FALSE(d.texts.empty());
  for (size_t i = 0; i + 1 < d.texts.size(); ++i) EXPECT_EQ(d.texts[i].Find(u"mm"), -1) << i;
  EXPECT_EQ(d.texts.back(), a.m_strLabels[d.texts.size() - 1] + u" mm");
  EXPECT_EQ(a.m_strLabels[0], FormatNumberWithPrefs(0));

  // a zero span: line and arrow, no graduation
  CAxis flat;
  flat.m_dMax = flat.m_dMin;
  d = Record([&](CDC* dc) { flat.DrawHorizontal(dc, &kPlot, &kClip, 3, 0.5); });
  EXPECT_TRUE(d.texts.empty());
  EXPECT_EQ(d.lines, 3);
  EXPECT_EQ(flat.m_nZoom, 3);  // kept as last drawn
  EXPECT_EQ(flat.m_dStartFraction, 0.5);
}

TEST(AxisDrawing, LineArrowAndTicksByGraduationIndex) {
  CAxis a;
  a.m_bLabels = FALSE;
  RgbCanvas c(500, 300);
  a.DrawHorizontal(&c.dc, &kPlot, &kClip, 1, 0.0);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  // the line from the left edge to the extension's end (its last pixel left out), the arrow's head there
  EXPECT_EQ(c.At(50, 240), black);
  EXPECT_EQ(c.At(474, 240), black);
  EXPECT_EQ(c.At(475, 240), black);
  EXPECT_EQ(c.At(476, 240), white);
  EXPECT_EQ(c.At(49, 240), white);
  EXPECT_EQ(c.At(470, 238), black);  // upper stroke of the arrow
  // every 40 pixels a tick below the line: 7 at indices 0 and 10, 4 at 5, 3 elsewhere
  struct {
    int x, length;
  } ticks[] = {{50, 7}, {90, 3}, {250, 4}, {410, 3}, {450, 7}};
  for (const auto& t : ticks) {
    EXPECT_EQ(c.At(t.x, 240 + t.length - 1), black) << t.x;
    EXPECT_EQ(c.At(t.x, 240 + t.length), white) << t.x;
    EXPECT_EQ(c.At(t.x + 1, 241), white) << t.x;
  }
  EXPECT_EQ(c.At(70, 241), white);
}

TEST(AxisDrawing, VerticalAxesShowTheUnitAsTitle) {
  CAxis a;
  a.Reset(0);
  a.m_strUnit = u"µm";
  Drawn d = Record([&](CDC* dc) { a.DrawVertical(dc, &kPlot, &kClip, 1, 0.0); });
  ASSERT_FALSE(d.texts.empty());
  EXPECT_EQ(d.texts.front(), SubstituteMicroSign(u"µm"));
  for (size_t i = 1; i < d.texts.size(); ++i) EXPECT_EQ(d.texts[i].Find(u"m"), -1) << i;
}

TEST(AxisDrawing, LogAxisStartsAtOne) {
  CLogAxis a;
  a.m_dMin = 0;
  a.m_dMax = 1000;
  a.m_strUnit = u"Hz";
  Drawn d = Record([&](CDC* dc) { a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0); });
  EXPECT_EQ(a.m_dMin, 1);
  ASSERT_FALSE(d.texts.empty());
  EXPECT_EQ(d.texts.front(), FormatNumberWithPrefs(1));
  EXPECT_NE(d.texts.back().Find(u" Hz"), -1);
}

TEST(AxisDrawing, RotaryLabelsInDegreesOrRadians) {
  const RECT r{50, 50, 250, 250};
  struct {
    const WCHAR* unit;
    const WCHAR* right_angle;
    size_t count;
    RECT rect;
  } cases[] = {{u"deg", u"90°", 8, r}, {u"°", u"90°", 8, r}, {u"rad", u"PI/2", 8, r}, {u"rad", u"PI/2", 4, {0, 0, 100, 100}}};
  for (const auto& c : cases) {
    CRotaryAxis a;
    a.m_strUnit = c.unit;
    Drawn d = Record([&](CDC* dc) { a.DrawRotary(dc, &c.rect, &kClip); });
    ASSERT_EQ(d.texts.size(), c.count) << CString(c.unit);
    EXPECT_EQ(d.texts[c.count == 8 ? 2 : 1], c.right_angle);
  }
}

}  // namespace
