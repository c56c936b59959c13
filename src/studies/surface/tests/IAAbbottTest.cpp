// The interactive bearing-curve frame without its window: the levels on a ramp in closed form, its
// commands, no bitmap, its settings and its archive in every schema.
#include <cmath>
#include <cstring>

#include "Archive.h"
#include "DC.h"
#include "DocWindows.h"
#include "IAAbbottReserve.h"
#include "ShellState.h"
#include "level_archive_bytes.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace ia_abbott_frame {

using frames_test::Bytes;

using level_bytes::Doubles;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

class IAAbbottTest : public SurfaceStudyTest {
 protected:
  // A frame bound to the last studiable, as a loaded one is before its window exists.
  std::unique_ptr<CIAAbbottReserve> Unwindowed() {
    // LastPosition() must name a surface, so each test calls AddSurface before asking for a frame.
    auto f = BoundFrame<CIAAbbottReserve>(LastPosition(), CRect(20, 20, 420, 380));
    return f;
  }
};

TEST_F(IAAbbottTest, LevelsOnARampInClosedForm) {
  // Heights evenly spread over 10 µm: a material ratio r lies r of the range below the top.
  CKXMatrix16* ramp = AddSurface(1001, 10, [](int i, int) { return 10.0 * i; });
  auto f = Unwindowed();
  CIAAbbottWindow& w = f->m_wndAbbott;
  // Ratios are held in thousandths, so 50 stands for 5 %.
  EXPECT_DOUBLE_EQ(w.m_dRatio[0], 50);  // a new frame's levels: 5 % and 95 %
  EXPECT_DOUBLE_EQ(w.m_dRatio[1], 950);
  // The test hands the ramp to the window itself. The studiable and both ratios are set before
  // Refresh, because the depths checked below are those it leaves for these ratios.
  w.m_pStudiable = ramp;
  w.m_dRatio[0] = 100;
  w.m_dRatio[1] = 900;
  w.Refresh();
  const double R = 10.0;
  const double cls = R / 100;  // the curve's resolution
  // Ratio 100 is 0.1 of the 10 µm range, so the level lies 1 µm below the top, give or take one
  // class of 0.1 µm. Ratio 900 likewise gives 9 µm.
  EXPECT_NEAR(w.m_dDepth[0], 0.1 * R, cls);
  EXPECT_NEAR(w.m_dDepth[1], 0.9 * R, cls);
  // Each of the two depths may be off by one class, so their difference of 8 µm is allowed two.
  EXPECT_NEAR(w.m_dDepthDifference, 0.8 * R, 2 * cls);
  // This is plain subtraction of the ratios set above, 900 - 100, so no curve resolution enters.
  EXPECT_DOUBLE_EQ(w.m_dRatioDifference, 800);
  w.m_nHeightMode = 0;
  // With mode 0 the level is given from the bottom: 10 µm less the depth of 1 µm is 9 µm. Refresh
  // isn't called again, so the mode must take effect when the height is asked for.
  EXPECT_NEAR(w.ShownHeight(0), 0.9 * R, cls);
}

TEST_F(IAAbbottTest, CommandsChangeWhatTheyNameAndRefuseWhite) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  TMainWindowPresent main;
  auto f = Unwindowed();
  const struct {
    const char* name;
    UINT pending;  // for a swatch
    UINT command;
    BOOL changed;
    // The whole state expected after the command, untouched fields included. The rows share one
    // frame and run in order, so a row inserted or changed alters what the later ones must expect.
    int orientation, histo, curve, bars, graph;
  } rows[] = {
      {"heights", 0, ID_STUDY_SCALE_HEIGHTS, TRUE, 0, 0, 32, 8, 26},
      {"heights again", 0, ID_STUDY_SCALE_HEIGHTS, FALSE, 0, 0, 32, 8, 26},
      {"with distribution", 0, ID_IA_CURVE_AND_DISTRIBUTION, TRUE, 0, 1, 32, 8, 26},
      {"curve only", 0, ID_ABBOTT_CURVE_ONLY, TRUE, 0, 0, 32, 8, 26},
      {"white curve", ID_ABBOTT_CURVE_COLOR, KX_FIRST_AUTO_COMMAND + 7, FALSE, 0, 0, 32, 8, 26},
      {"red curve", ID_ABBOTT_CURVE_COLOR, KX_FIRST_AUTO_COMMAND + 12, TRUE, 0, 0, 12, 8, 26},
      {"same curve", ID_ABBOTT_CURVE_COLOR, KX_FIRST_AUTO_COMMAND + 12, FALSE, 0, 0, 12, 8, 26},
      {"distribution colour", ID_IA_BARS_COLOR, KX_FIRST_AUTO_COMMAND + 5, TRUE, 0, 0, 12, 5, 26},
      {"white graph", ID_IA_GRAPH_BK_COLOR, KX_FIRST_AUTO_COMMAND + 7, FALSE, 0, 0, 12, 5, 26},
      {"graph colour", ID_IA_GRAPH_BK_COLOR, KX_FIRST_AUTO_COMMAND + 9, TRUE, 0, 0, 12, 5, 9},
      {"depths", 0, ID_STUDY_SCALE_DEPTHS, TRUE, 1, 0, 12, 5, 9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A swatch command carries only the colour's index, as KX_FIRST_AUTO_COMMAND + 12 for colour
    // 12. The pending command tells which colour it sets, so it must be in place before OnCommand.
    if (r.pending) f->m_nPendingFillInCommand = r.pending;
    EXPECT_EQ(f->OnCommand(r.command), r.changed);
    EXPECT_EQ(f->m_ZOrientation, r.orientation);
    EXPECT_EQ(f->m_wndAbbott.m_nHeightMode, r.orientation);
    EXPECT_EQ(f->m_bAbbott, 1);
    EXPECT_EQ(f->m_bHisto, r.histo);
    EXPECT_EQ(f->m_CurveColor, r.curve);
    EXPECT_EQ(f->m_BarsColor, r.bars);
    EXPECT_EQ(f->m_GraphBkColor, r.graph);
    // The window keeps its own copy of the curve colour, which must still agree after a refused or
    // repeated pick.
    EXPECT_EQ(f->m_wndAbbott.m_nViewColors[0], f->m_CurveColor);
  }
}

TEST_F(IAAbbottTest, NoBitmapWithoutAWindowOrAContext) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto f = Unwindowed();
  CDC dc;
  // A valid context leaves the absent window as the sole reason for the second null result.
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(f->RenderToBitmap(nullptr), nullptr);
  EXPECT_EQ(f->RenderToBitmap(&dc), nullptr);  // no view: no window to paint
  EXPECT_FALSE(f->m_wndAbbott.m_hWnd);
}

TEST_F(IAAbbottTest, SettingsDefaultToTheDistributionShownWhenAMemoLacksIt) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto f = Unwindowed();
  // The base class's save is called by name so that the memo lacks the frame's own values. Loading
  // it then returns FALSE and leaves the distribution off.
  f->CMetrologyReserve::SaveSettings(FALSE, u"Memo");
  auto fresh = Unwindowed();
  EXPECT_FALSE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(fresh->m_bHisto, 0);
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  // This one value is enough for the same memo to load. The distribution flag, still absent from
  // it, then becomes 1.
  ShellWriteProfileInt(key, u"m_bAbbott", 1);
  EXPECT_TRUE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(fresh->m_bHisto, 1);
  EXPECT_EQ(fresh->m_ZOrientation, 1);
  // The saved orientation 0 and distribution 0 both differ from the 1 and 1 now in the loaded
  // frame, so the checks prove that they were read.
  f->m_ZOrientation = 0;
  f->SaveSettings(FALSE, u"Default");
  EXPECT_TRUE(fresh->LoadSettings(FALSE, u"Default"));
  EXPECT_EQ(fresh->m_ZOrientation, 0);
  EXPECT_EQ(fresh->m_bHisto, 0);
}

TEST_F(IAAbbottTest, ArchiveKeepsTheCursorsInEverySchema) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto f = Unwindowed();
  // These values differ from a new frame's, so a load that merely kept the defaults would fail.
  f->m_wndAbbott.m_dRatio[0] = 120;
  f->m_wndAbbott.m_dRatio[1] = 870;
  f->m_bHisto = 1;
  f->m_ZOrientation = 0;
  const Bytes stored = Store(f.get());
  auto same = Load<CIAAbbottReserve>(stored);
  ASSERT_TRUE(same);
  EXPECT_EQ(Store(same.get()), stored);
  EXPECT_DOUBLE_EQ(same->m_wndAbbott.m_dRatio[0], 120);
  EXPECT_DOUBLE_EQ(same->m_wndAbbott.m_dRatio[1], 870);
  EXPECT_EQ(same->m_bHisto, 1);
  EXPECT_EQ(same->m_ZOrientation, 0);
  // The last 92 bytes are three integers, two doubles and a 64-byte block. What precedes them is
  // reused for each schema, so a field added to the archive's end changes this count.
  const Bytes head(stored.begin(), stored.end() - (12 + 16 + 64));
  // The ratios differ from the 120 and 870 stored above, so they can only come from these bytes.
  const Bytes own = Join({Ints({1, 1, 0}), Doubles({200, 700})});
  // Schemas 1 and 2 hold five colours ahead of the frame's own values. The last one, 6, is the
  // bars' colour.
  const Bytes colours = Ints({2, 3, 4, 5, 6});
  const struct {
    UINT schema;
    Bytes body;
    bool colours;
  } cases[] = {
      {3, Join({own, Bytes(64, 0)}), false},
      {2, Join({colours, own, Bytes(64, 0)}), true},
      {1, Join({colours, own}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    // The schema number must match the body: schema 2 has the colours and the closing block,
    // schema 1 the colours alone.
    auto old = Load<CIAAbbottReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_DOUBLE_EQ(old->m_wndAbbott.m_dRatio[0], 200);
    EXPECT_DOUBLE_EQ(old->m_wndAbbott.m_dRatio[1], 700);
    EXPECT_EQ(old->m_bAbbott, 1);
    EXPECT_EQ(old->m_bHisto, 1);
    EXPECT_EQ(old->m_ZOrientation, 0);
    if (c.colours) EXPECT_EQ(old->m_BarsColor, 6);
  }
  // Only 10 of the closing block's 64 bytes are present, so reading runs out of data.
  EXPECT_EQ(LoadCause(Join({head, own, Bytes(10, 0)})), CArchiveException::endOfFile);
}

}  // namespace ia_abbott_frame
}  // namespace surface_test
