// The texture isotropy frame: the period, periodicity and direction of waves, a bump without a
// secondary peak, the threshold dragged to both ends of the strip, the strip's split, the lobe's
// outline, its popups, settings and archives of every schema.
#include <gtest/gtest.h>

#include <cmath>

#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DIB.h"
#include "IsotropyReserve.h"
#include "ListText.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "RosaceReserve.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {

COLORREF Entry(const CDIB& dib, int i) {
  RGBQUAD* table = dib.GetColorTable();
  const RGBQUAD q = table[i];
  delete[] table;
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
COLORREF Standard(int i) { return GetStandardColor(i) & 0xFFFFFF; }

}  // namespace

using IsotropyReserveTest = SurfaceFrameTest<CIsotropyReserve, 128>;

// The autocorrelation is circular: every period repeats its maximum, the nearest to the centre wins.
// The search stays above the centre row, so a wave along X finds its period one row up.
TEST_F(IsotropyReserveTest, WavesGiveTheirPeriodAndDirection) {
  const int n = 128, lambda = 16;
  struct Case {
    const char* name;
    bool alongX;
    double periodSteps, degrees;
  } cases[] = {{"along Y", false, lambda, 90},
               {"along X", true, std::hypot(lambda, 1.0), std::atan(1.0 / lambda) * 180 / kPi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Frame([&](int i, int j) { return 1000 * std::cos(2 * kPi * (c.alongX ? i : j) / lambda); }, n);
    ASSERT_TRUE(f->m_pHalf);
    ASSERT_TRUE(f->m_pLobeImage);
    const double period = c.periodSteps * 0.001;  // mm
    const double degrees = f->m_dDirection * 180 / kPi;
    EXPECT_NEAR(period, f->m_dPeriod, 1e-9);
    // Either side of the centre: the direction or its mirror.
    EXPECT_NEAR(c.degrees, std::min(degrees, 180 - degrees), 1e-6);
    EXPECT_NEAR(100.0, f->m_dPeriodicity, 0.1);
    // Along the crests the autocorrelation never decays: no isotropy at all, as Str reads it.
    EXPECT_EQ(0.0, f->m_dIsotropy);
    const CResultHolder* published = Published(*f, u"Period");
    ASSERT_TRUE(published);
    EXPECT_EQ(CString(u"mm"), published->m_strUnit);
    EXPECT_NEAR(period, published->m_dValue, 1e-9);
    const CResultHolder* direction = Published(*f, u"Direction of period");
    ASSERT_TRUE(direction);
    EXPECT_EQ(CString(u"\u00B0"), direction->m_strUnit);
    EXPECT_NEAR(degrees, direction->m_dValue, 1e-9);
    EXPECT_FALSE(f->m_LobeOutlines.IsEmpty());
  }
}

TEST_F(IsotropyReserveTest, BumpHasNoSecondaryPeak) {
  auto f = Frame([](int i, int j) {
    const double x = i - 63.5, y = j - 63.5;
    return 3000 * std::exp(-(x * x + y * y) / 200.0);
  });
  EXPECT_GT(f->m_dIsotropy, 80);
  EXPECT_EQ(CIsotropyReserve::kNotComputed, f->m_dPeriod);
  // The isotropy of the surface less its form is not the texture-direction frame's Str: its own name
  // in the list and in the results.
  struct Case {
    const char16_t* name;
    const char16_t* label;
    int row;
    bool computed;
  } cases[] = {{u"Isotropy (form removed)", u"Isotropy (form removed)", 0, true},
               {u"Periodicity", u"Periodicity", 1, false},
               {u"Period", u"Period", 2, false},
               {u"Direction of period", u"Direction of period", 3, false}};
  for (const Case& c : cases) {
    const CResultHolder* h = Published(*f, c.name);
    ASSERT_TRUE(h);
    EXPECT_EQ(c.computed, h->m_dValue != -8888.0);
    EXPECT_EQ(CString(c.label), f->m_pListText->GetCellText(c.row, 0));
    if (!c.computed) {
      EXPECT_EQ("---", f->m_pListText->GetCellText(c.row, 3).ToUtf8());
    }
  }
}

TEST_F(IsotropyReserveTest, ThresholdDraggedToBothEnds) {
  auto f = Frame([](int i, int j) { return 800 * std::cos(2 * kPi * (i + 2 * j) / 32.0); });
  ASSERT_TRUE(f->m_pHalf);
  const CRect area = f->FullGraphArea();
  struct Case {
    const char* name;
    int to;
    double expected;
  } cases[] = {{"to the top", area.top - 400, f->ThresholdMax()}, {"to the bottom", area.bottom + 400, f->ThresholdMin()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int y = f->MarkerY(area);
    const int x = area.right - CIsotropyReserve::kStripTextWidth - 5;
    ASSERT_TRUE(f->HitTestThreshold(CPoint(x, y)));
    f->OnLButtonDown(MK_LBUTTON, x, y);
    for (int step = 1; step <= 8; ++step) f->OnMouseMove(MK_LBUTTON, x, y + (c.to - y) * step / 8);
    f->OnLButtonUp(0, x, c.to);
    EXPECT_DOUBLE_EQ(c.expected, f->m_nHighThreshold);
    EXPECT_FALSE(f->m_dragClip.IsHeld());
  }
  // The strip's split follows the threshold: low colour below k, high from k on.
  f->m_nHighThreshold = 0.37;
  f->UpdateSliceColourTable();
  const int k = static_cast<int>(std::lround(0.37 / f->ThresholdRange() * 249));
  EXPECT_EQ(k, f->SliceSplit());
  ASSERT_TRUE(f->m_pStrip);
  EXPECT_EQ(Standard(f->m_nLowSliceColor), Entry(*f->m_pStrip, k - 1));
  EXPECT_EQ(Standard(f->m_nHighSliceColor), Entry(*f->m_pStrip, k));
  // A half autocorrelation of one level divides nothing: the marker on the bottom.
  f->m_pHalf = std::make_unique<CKXMatrix16>(8, 8);
  f->m_pHalf->RecomputeZRange();
  EXPECT_EQ(0, f->SliceSplit());
  EXPECT_EQ(area.bottom - 1, f->MarkerY(area));
}

TEST_F(IsotropyReserveTest, SliceColourPicks) {
  auto f = Frame([](int i, int) { return 800 * std::cos(2 * kPi * i / 16.0); }, 64);
  TMainWindowPresent main;
  struct Case {
    UINT popup;
    int pick;
    BOOL changed;
  } cases[] = {{ID_STUDY_LOW_SLICE_COLOR, 7, FALSE}, {ID_STUDY_LOW_SLICE_COLOR, 3, TRUE},
               {ID_SLICE_HIGH_COLOR, 10, FALSE},     {ID_SLICE_HIGH_COLOR, 12, TRUE},
               {ID_ISOTROPY_LOBE_COLOR, 7, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.popup << " " << c.pick);
    f->m_nPendingFillInCommand = c.popup;
    EXPECT_EQ(c.changed, f->OnCommand(KX_FIRST_AUTO_COMMAND + c.pick));
  }
  EXPECT_EQ(3, f->m_nLowSliceColor);
  EXPECT_EQ(12, f->m_nHighSliceColor);
  EXPECT_EQ(7, f->m_nCentralLobeColor);
  ASSERT_TRUE(f->m_pImageCache);
  EXPECT_EQ(Standard(3), Entry(*f->m_pImageCache, 0));
  EXPECT_EQ(Standard(12), Entry(*f->m_pImageCache, 1));
}

TEST_F(IsotropyReserveTest, SettingsNeedTheLobeColour) {
  auto f = Frame([](int i, int) { return 800 * std::cos(2 * kPi * i / 16.0); }, 64);
  f->m_nCentralLobeColor = 5;
  f->m_nHighThreshold = 0.35;
  f->m_Descriptors[1]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  CIsotropyReserve g;
  g.m_pDocument = m_doc.get();
  g.m_nBankPosition = LastPosition();
  EXPECT_FALSE(g.LoadSettings(FALSE, u"Nothing"));
  EXPECT_EQ(32, g.m_nCentralLobeColor);
  EXPECT_EQ(0.2, g.m_nHighThreshold);
  ASSERT_TRUE(g.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(5, g.m_nCentralLobeColor);
  EXPECT_EQ(0.35, g.m_nHighThreshold);
  EXPECT_FALSE(g.m_Descriptors[1]->m_bVisible);
}

TEST_F(IsotropyReserveTest, ArchiveOfEachSchema) {
  auto f = Frame([](int i, int) { return 800 * std::cos(2 * kPi * i / 16.0); }, 64);
  f->m_nHighThreshold = 0.3;
  f->m_nCentralLobeColor = 14;
  Bytes stored;
  auto back = StoreLoadStore<CIsotropyReserve>(*f, &stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(0.3, back->m_nHighThreshold);
  // A threshold past the data is brought within it when the frame computes.
  back->m_nHighThreshold = 7.5;
  back->m_nBankPosition = LastPosition();
  back->SetRect(CRect(20, 20, 420, 380));
  ASSERT_TRUE(back->InitReserve());
  EXPECT_EQ(back->ThresholdMax(), back->m_nHighThreshold);
  const Bytes base = Slice(stored, 0, stored.size() - 8 - 20 - 64);
  const Bytes slices = Join({Doubles({0.25}), Ints({3, 4})});
  struct Case {
    UINT schema;
    Bytes body;
    int lobe, background, text;
  } cases[] = {
      {1, Join({Zeros(48), slices, Ints({9, 2}), Ints({2, 1})}), 32, 9, 2},
      {2, Join({slices, Ints({9, 2}), Ints({2, 1})}), 32, 9, 2},
      {3, Join({slices, Ints({9, 2}), Ints({2, 1}), Zeros(64)}), 32, 9, 2},
      {4, Join({slices, Ints({9, 2}), Ints({2, 1}), Ints({20}), Zeros(64)}), 20, 9, 2},
      {5, Join({slices, Ints({2, 1}), Ints({20}), Zeros(64)}), 20, f->m_BkColor, f->m_nTextColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CIsotropyReserve>(WithSchema(Join({base, c.body}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0.25, loaded->m_nHighThreshold);
    EXPECT_EQ(3, loaded->m_nLowSliceColor);
    EXPECT_EQ(4, loaded->m_nHighSliceColor);
    EXPECT_EQ(c.lobe, loaded->m_nCentralLobeColor);
    EXPECT_EQ(c.background, loaded->m_BkColor);
    EXPECT_EQ(c.text, loaded->m_nTextColor);
  }
  // A threshold that is not a number and a colour outside the table are archive errors.
  EXPECT_EQ(CArchiveException::badIndex,
            LoadCause(Join({base, Doubles({std::nan("")}), Ints({3, 4, 2, 1, 20}), Zeros(64)})));
  EXPECT_EQ(CArchiveException::badIndex,
            LoadCause(Join({base, Doubles({0.2}), Ints({3, 4, 2, 1, 55}), Zeros(64)})));
}

// Both isotropy studies of one surface publish two quantities under two keys; a tracking frame saved
// when both were "Isotropy" finds the isotropy study's under its new key, the other's as before.
TEST_F(IsotropyReserveTest, TwoIsotropiesTwoKeys) {
  auto f = Frame([](int i, int j) { return 800 * std::cos(2 * kPi * (i + 2 * j) / 32.0); });
  auto rosace = NewFrame<CRosaceReserve>(LastPosition());
  CResultManager& results = *m_doc->m_pResultManager;
  const struct {
    const CReserve* frame;
    const char16_t* key;
  } cases[] = {{f.get(), u"Isotropy (form removed)"}, {rosace.get(), u"Isotropy"}};
  for (const auto& c : cases) {
    int found = 0;
    for (POSITION pos = results.GetHolders().GetHeadPosition(); pos;) {
      const CResultHolder* h = results.GetHolders().GetNext(pos);
      if (h->m_nOwnerId == c.frame->m_nReserveId && h->m_strIdentifier.Left(8) == u"Isotropy") {
        ++found;
        EXPECT_EQ(CString(c.key), h->m_strIdentifier);
      }
    }
    EXPECT_EQ(1, found) << CString(c.key).ToUtf8();
    const CResultHolder* saved = results.FindResultByName(c.frame->m_nReserveId, u"Isotropy");
    ASSERT_TRUE(saved) << CString(c.key).ToUtf8();
    EXPECT_EQ(CString(c.key), saved->m_strIdentifier);
  }
}
