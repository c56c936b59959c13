// The texture direction frame: the directions and isotropy of waves and bumps, its results, popups,
// settings and archives of every schema.
#include <gtest/gtest.h>

#include <cmath>

#include "ArealKernels.h"
#include "Axis.h"
#include "CmdUI.h"
#include "KXMenu.h"
#include "ListText.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "RosaceReserve.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {

// A plane wave of kx and ky cycles across a 512 x 512 surface.
std::function<double(int, int)> PlaneWave(int kx, int ky) {
  return [=](int i, int j) { return 1000 * std::cos(2 * kPi * (kx * i + ky * j) / 512.0); };
}

std::function<double(int, int)> Bump(double sigma) {
  return [=](int i, int j) {
    const double x = i - 255.5, y = j - 255.5;
    return 3000 * std::exp(-(x * x + y * y) / (2 * sigma * sigma));
  };
}

}  // namespace

using TextureDirectionTest = SurfaceFrameTest<CRosaceReserve, 512>;

// The directions are read on the angular power spectrum, the measure of Std (the first direction is
// 90 less Std): a wave's power lies on its own direction, along the axes too.
TEST_F(TextureDirectionTest, WavesReadTheirDirection) {
  struct Case {
    const char* name;
    int kx, ky;
    double degrees;
  } cases[] = {{"along X", 32, 0, 90}, {"along Y", 0, 32, 0}, {"at 30 degrees", 26, 15, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Frame(PlaneWave(c.kx, c.ky));
    ASSERT_TRUE(f->m_pAngularProfile);
    EXPECT_EQ(720, f->m_pAngularProfile->GetNx());
    EXPECT_NEAR(c.degrees, f->m_dDirections[0], 0.25);
    // Grooves are far from isotropic.
    EXPECT_LT(f->m_dIsotropy * 100, 20);
    const CResultHolder* h = Published(*f, u"First Direction");
    ASSERT_TRUE(h);
    EXPECT_EQ(CString(u"\u00B0"), h->m_strUnit);
    EXPECT_EQ(f->m_dDirections[0], h->m_dValue);
    // Listed as the other numbers are rounded: to the hundredth of a degree at three digits, never a
    // power of ten for a direction of nearly nothing.
    const std::string line = f->m_pListText->GetCellText(1, 0).ToUtf8();
    const size_t colon = line.find(": "), degree = line.find("\u00B0");
    ASSERT_TRUE(colon != std::string::npos && degree != std::string::npos) << line;
    const std::string shown = line.substr(colon + 2, degree - colon - 2);
    EXPECT_EQ(std::string::npos, shown.find_first_of("eE")) << line << " for " << f->m_dDirections[0];
    EXPECT_NEAR(f->m_dDirections[0], std::stod(shown), 0.005 + 1e-9) << line;
  }
}

TEST_F(TextureDirectionTest, BumpIsIsotropicAndPublished) {
  auto f = Frame(Bump(40));
  EXPECT_GT(f->m_dIsotropy * 100, 85);
  const CResultHolder* h = Published(*f, u"Isotropy");
  ASSERT_TRUE(h);
  EXPECT_EQ(CString(u"%"), h->m_strUnit);
  EXPECT_NEAR(f->m_dIsotropy * 100, h->m_dValue, 1e-9);
  const std::string line = f->m_pListText->GetCellText(0, 0).ToUtf8();
  EXPECT_EQ(0u, line.rfind("Isotropy (Str): ", 0)) << line;
  EXPECT_NE(std::string::npos, line.find(" %")) << line;
  EXPECT_EQ(0u, f->m_pListText->GetCellText(1, 0).ToUtf8().rfind("First Direction: ", 0));
  // A hidden value is neither listed nor published.
  f->m_Descriptors[CRosaceReserve::VALUE_ISOTROPY]->m_bVisible = FALSE;
  f->ComputeResults();
  EXPECT_EQ(nullptr, Published(*f, u"Isotropy"));
  EXPECT_EQ(0u, f->m_pListText->GetCellText(0, 0).ToUtf8().rfind("First Direction: ", 0));
}

TEST_F(TextureDirectionTest, NoHeightsShowStarsAndPublishNoValue) {
  auto* m = AddSurface(64, 64, PlaneWave(4, 0));
  m->SetNoUsableHeights(TRUE);
  auto f = NewFrame<CRosaceReserve>(LastPosition());
  EXPECT_FALSE(f->m_pAngularProfile);
  for (const char16_t* name : {u"Isotropy", u"First Direction", u"Second Direction", u"Third Direction"}) {
    const CResultHolder* h = Published(*f, name);
    ASSERT_TRUE(h);
    EXPECT_EQ(-8888.0, h->m_dValue);
  }
  EXPECT_EQ("Isotropy (Str): ***** %", f->m_pListText->GetCellText(0, 0).ToUtf8());
  EXPECT_EQ("Third Direction: *****\u00B0", f->m_pListText->GetCellText(3, 0).ToUtf8());
}

TEST_F(TextureDirectionTest, ThresholdPopupsRecomputeOnChangeOnly) {
  auto f = Frame(PlaneWave(26, 15), 256);
  TMainWindowPresent main;
  struct Case {
    UINT popup;
    int item, min, max;
    BOOL changed;
  } cases[] = {{ID_ROSACE_MIN_THRESHOLD, 5, 25, 100, TRUE}, {ID_ROSACE_MIN_THRESHOLD, 5, 25, 100, FALSE},
               {ID_ROSACE_MAX_THRESHOLD, 3, 25, 80, TRUE},  {ID_ROSACE_MAX_THRESHOLD, 9, 25, 80, FALSE},
               {ID_ROSACE_MIN_THRESHOLD, 0, 0, 80, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.popup << " " << c.item);
    const CKXMatrix16* before = f->m_pAngularProfile.get();
    f->m_nPendingFillInCommand = c.popup;
    EXPECT_EQ(c.changed, f->OnCommand(KX_FIRST_AUTO_COMMAND + c.item));
    EXPECT_EQ(c.min, f->m_nMinFrequencyThreshold);
    EXPECT_EQ(c.max, f->m_nMaxFrequencyThreshold);
    if (!c.changed) {
      EXPECT_EQ(before, f->m_pAngularProfile.get());
    }
  }
  // The popups check the current bounds; colour 7 is no curve colour.
  std::unique_ptr<CKXMenu> low(f->NewThresholdMenu(ID_ROSACE_MIN_THRESHOLD));
  ASSERT_TRUE(low);
  CString text;
  low->GetItemText(5, text, MF_BYPOSITION);
  EXPECT_EQ("25%", text.ToUtf8());
  f->m_nPendingFillInCommand = ID_ROSACE_GRAPH_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_EQ(8, f->m_CurveColor);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 12));
  EXPECT_EQ(12, f->m_CurveColor);
  // Views and smoothing.
  EXPECT_TRUE(f->OnCommand(ID_ROSACE_CARTESIAN_VIEW));
  CTestCmdUI ui;
  ui.m_nID = ID_ROSACE_CARTESIAN_VIEW;
  f->OnUpdateCommandUI(&ui);
  EXPECT_EQ(1, ui.m_nCheck);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_SMOOTHING));
  EXPECT_TRUE(f->m_bSmoothing);
  ASSERT_TRUE(f->m_pAngularProfile);
}

TEST_F(TextureDirectionTest, ContextMenuInItsOrder) {
  auto f = Frame(PlaneWave(4, 0), 64);
  ASSERT_TRUE(f->BuildContextMenu());
  const CKXMenu& menu = *f->m_pMenu;
  for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_FIXED_SCALE, ID_STUDY_NORMALIZE})
    EXPECT_LT(menu.FindPosition(id), 0) << id;
  int previous = -1;
  for (UINT id : {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, ID_STUDY_AXES_COLOR, ID_ROSACE_GRAPH_COLOR,
                  ID_STUDY_TEXT_COLOR, ID_STUDY_LINES, ID_ROSACE_POLAR_VIEW, ID_ROSACE_CARTESIAN_VIEW,
                  ID_STUDY_SMOOTHING, ID_ROSACE_MIN_THRESHOLD, ID_ROSACE_MAX_THRESHOLD, ID_STUDY_PARAMETER_LIST}) {
    int at = menu.FindPosition(id);
    if (at < 0) at = menu.FindPopupByCommand(id);
    EXPECT_GT(at, previous) << id;
    previous = at;
  }
}

TEST_F(TextureDirectionTest, SettingsNeedTheirFirstValue) {
  auto f = Frame(PlaneWave(4, 0), 64);
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  f->m_bCartesianView = 1;
  f->m_nMinFrequencyThreshold = 15;
  f->m_Descriptors[2]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  CRosaceReserve g;
  g.m_pDocument = m_doc.get();
  g.m_nBankPosition = LastPosition();
  ASSERT_TRUE(g.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(1, g.m_bCartesianView);
  EXPECT_EQ(15, g.m_nMinFrequencyThreshold);
  EXPECT_FALSE(g.m_Descriptors[2]->m_bVisible);
  // A band bound the popups do not offer takes the default.
  ShellWriteProfileInt(key, u"m_nMinFrequencyThreshold", 17);
  ASSERT_TRUE(g.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(CRosaceReserve::kDefaultMinThreshold, g.m_nMinFrequencyThreshold);
  CRosaceReserve h;
  h.m_pDocument = m_doc.get();
  h.m_nBankPosition = LastPosition();
  EXPECT_FALSE(h.LoadSettings(FALSE, u"Other"));
  EXPECT_EQ(0, h.m_bCartesianView);
}

TEST_F(TextureDirectionTest, ArchiveOfEachSchema) {
  auto f = Frame(PlaneWave(4, 0), 64);
  f->m_bCartesianView = 1;
  f->m_bSmoothing = 1;
  f->m_nMinFrequencyThreshold = 15;
  f->m_nMaxFrequencyThreshold = 80;
  Bytes stored;
  auto back = StoreLoadStore<CRosaceReserve>(*f, &stored);
  ASSERT_TRUE(back);
  const Bytes base = Slice(stored, 0, stored.size() - 16 - 56);
  const Bytes colours = Ints({-1, 30, 2});
  struct Case {
    UINT schema;
    Bytes body;
    int view, smoothing, low, high, background;
  } cases[] = {
      {1, colours, 0, 0, 5, 50, 7},
      {2, Join({colours, Ints({1, 1}), Zeros(56)}), 1, 1, 5, 50, 7},
      {3, Join({Ints({12, 30, 2}), Ints({1, 0, 15, 80}), Zeros(56)}), 1, 0, 15, 80, 12},
      {3, Join({Ints({12, 30, 2}), Ints({1, 0, 17, 45}), Zeros(56)}), 1, 0, 5, 50, 12},
      {4, Join({Ints({0, 1, 25, 100}), Zeros(56)}), 0, 1, 25, 100, f->m_BkColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CRosaceReserve>(WithSchema(Join({base, c.body}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.view, loaded->m_bCartesianView);
    EXPECT_EQ(c.smoothing, loaded->m_bSmoothing);
    EXPECT_EQ(c.low, loaded->m_nMinFrequencyThreshold);
    EXPECT_EQ(c.high, loaded->m_nMaxFrequencyThreshold);
    EXPECT_EQ(c.background, loaded->m_BkColor);
    if (c.schema < 4) {
      EXPECT_EQ(30, loaded->m_CurveColor);
      EXPECT_EQ(2, loaded->m_nTextColor);
      EXPECT_EQ(2, loaded->m_pAngleAxis->m_nAxisColor);
    }
  }
  // Colours outside the table and flags that are not flags are archive errors.
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(WithSchema(Join({base, Ints({3, 77, 2})}), 1)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, Ints({2, 0, 5, 50}), Zeros(56)})));
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Join({base, Ints({0, 0, 5, 50}), Zeros(20)})));
}

// The three directions of an angular profile of 720 bins of 0.25 degree: strict local maxima taken
// highest first, each 5 degrees (20 bins) around the circle from those before, ties to the lower bin,
// a missing one from bin 0, each refined to the centroid of the 7 bins around it.
TEST(TextureDirections, PickedSeparatedAndRefined) {
  struct Peak {
    int bin;
    LONG value;
  };
  struct Case {
    const char* name;
    std::vector<Peak> peaks;
    double first, second, third;
  } cases[] = {
      {"three apart", {{100, 50}, {400, 90}, {600, 70}}, 100, 150, 25},
      {"closer than 5 degrees", {{400, 90}, {415, 80}, {600, 70}}, 100, 150, 0},
      {"tie keeps the lower bin", {{300, 60}, {500, 60}}, 75, 125, 0},
      {"2.5 degrees apart across the ends", {{2, 90}, {712, 80}, {360, 70}}, 0.5, 90, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKXMatrix16 profile(720, 1);
    profile.SetStep(AXIS_X, 0.25);
    for (int i = 0; i < 720; ++i) profile.At(i, 0) = 0;
    for (const Peak& p : c.peaks) profile.At(p.bin, 0) = p.value;
    profile.RecomputeZRange();
    double d[3];
    FindMainDirections(&profile, d[0], d[1], d[2]);
    EXPECT_DOUBLE_EQ(c.first, d[0]);
    EXPECT_DOUBLE_EQ(c.second, d[1]);
    EXPECT_DOUBLE_EQ(c.third, d[2]);
  }
  // The refinement: bins 399 and 401 beside the peak at 400 pull it towards the heavier side.
  CKXMatrix16 profile(720, 1);
  profile.SetStep(AXIS_X, 0.25);
  for (int i = 0; i < 720; ++i) profile.At(i, 0) = 0;
  profile.At(399, 0) = 10, profile.At(400, 0) = 60, profile.At(401, 0) = 30;
  profile.RecomputeZRange();
  double d[3];
  FindMainDirections(&profile, d[0], d[1], d[2]);
  EXPECT_DOUBLE_EQ(0.25 * (399 * 10 + 400 * 60 + 401 * 30) / 100.0, d[0]);
}
