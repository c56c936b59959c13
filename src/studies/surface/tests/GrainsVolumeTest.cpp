// The volume of islands: the islands and their measures against closed forms, the levels in their
// references, the results as the document receives them, the archive of every schema, the registry
// it shares with the binarization operator, the marker under the mouse and what the frame draws.
#include <cmath>
#include <cstring>
#include <limits>

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "GrainsVolumeReserve.h"
#include "ListText.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "surface_fixture.h"

namespace surface_test {
namespace islands_test {

using frames_test::Bytes;

using level_bytes::DrawParam;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;
Bytes Double(double d) { return level_bytes::Doubles({d}); }

const CRect kIslandsFrame(20, 20, 440, 400);

class GrainsVolumeTest : public SurfaceStudyTest {
 protected:
  // Spherical caps of radius rho (µm) cut to height h above a plane at 0, centred on the points.
  void AddCaps(int n, double rho, double h, const std::vector<CPoint>& centres) {
    AddSurface(n, n, [=](int i, int j) {
      double z = 0;
      for (const CPoint& c : centres) {
        const double r2 = double(i - c.x) * (i - c.x) + double(j - c.y) * (j - c.y);
        if (r2 < rho * rho) z = std::max(z, std::sqrt(rho * rho - r2) - (rho - h));
      }
      return 1000.0 * z;  // nm
    });
  }
  const CResultHolder* Result(const CGrainsVolumeReserve& f, const WCHAR* name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
  }
};

// K caps of height h on a plane, cut at c: K islands, mean height h - c, and the volume and area
// of a cap of height d = h - c, within the error of 1 µm pixels on their rims.
TEST_F(GrainsVolumeTest, SphericalCapsMatchClosedForms) {
  const double rho = 30, h = 20;
  AddCaps(200, rho, h, {{50, 50}, {150, 50}, {50, 150}, {150, 150}});
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  for (double c : {2.0, 5.0, 12.0}) {
    SCOPED_TRACE(c);
    f->m_dLevel = c;
    ASSERT_TRUE(f->InvalidateResults());
    const double d = h - c;
    EXPECT_EQ(4, f->m_pLabelImage->GetZMax());
    EXPECT_NEAR(d, f->m_dMeanHeight, 0.01);
    EXPECT_NEAR(M_PI * d * d * (3 * rho - d) / 3 * 1e-9, f->m_dMeanVolume, 0.02 * M_PI * d * d * (3 * rho - d) / 3 * 1e-9);
    EXPECT_NEAR(M_PI * d * (2 * rho - d) * 1e-6, f->m_dMeanSurface, 0.03 * M_PI * d * (2 * rho - d) * 1e-6);
  }
}

// Which points make islands: corners join, the lowest sample never counts, the border is no limit.
TEST_F(GrainsVolumeTest, IslandsJoinAtCorners) {
  const struct {
    const char* rows[3];
    int islands;
  } cases[] = {
      {{"#...", ".#..", "...."}, 1},  // corner to corner
      {{"#.#.", "....", "#.#."}, 4},
      {{"##..", "..##", "...#"}, 1},
      {{"....", "....", "...."}, 0},
      {{"#..#", "#..#", "####"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.islands);
    AddSurface(4, 3, [&](int i, int j) { return c.rows[j][i] == '#' ? 900.0 : (i + j == 0 ? 0.0 : 0.0); });
    // A sample of 1000 somewhere off the pattern keeps the range from being flat.
    auto* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
    if (c.islands == 0) {
      m->At(0, 0) = 1000;
      m->RecomputeZRange();
    }
    auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
    f->m_dLevel = 0;
    ASSERT_TRUE(f->InvalidateResults());
    EXPECT_EQ(c.islands == 0 ? 1 : c.islands, f->m_pLabelImage->GetZMax());
  }
}

// The level in the three references on a surface whose lowest point lies 2 µm above zero and whose
// range is 10 µm; a flat surface keeps the level at 0 and has no island.
TEST_F(GrainsVolumeTest, LevelReferences) {
  AddSurface(20, 10, [](int i, int j) { return 2000.0 + 10000.0 * ((i + j) % 7) / 6; });
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  const struct {
    int mode;
    double level, shown;
  } cases[] = {{0, 3, 3}, {1, 3, 5}, {2, 3, 7}, {2, 0, 10}, {1, 10, 12}, {7, 4, 4}};
  for (const auto& c : cases) {
    f->m_nReference = c.mode;
    EXPECT_DOUBLE_EQ(c.shown, f->LevelToReference(c.level)) << c.mode;
    EXPECT_DOUBLE_EQ(c.level, f->LevelFromReference(c.shown)) << c.mode;
  }
  AddSurface(8, 8, [](int, int) { return 500.0; });
  auto flat = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  flat->m_dLevel = 3;
  ASSERT_TRUE(flat->InvalidateResults());
  EXPECT_EQ(0.0, flat->m_dLevel);
  EXPECT_EQ(0, flat->m_pLabelImage->GetZMax());
  EXPECT_TRUE(std::isfinite(flat->LevelFraction()));
}

// Names, units and values as registered; the ratio without islands; the count without a label image;
// a hidden value neither shown nor registered.
TEST_F(GrainsVolumeTest, ResultsRegistered) {
  AddCaps(100, 20, 10, {{30, 30}, {70, 70}});
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_dLevel = 4;
  ASSERT_TRUE(f->InvalidateResults());
  const struct {
    const WCHAR* name;
    const WCHAR* unit;
  } rows[] = {{u"Number of islands", u"No unit"},
              {u"Mean volume of islands", u"µm3"},
              {u"Mean height of islands", u"µm"},
              {u"Mean surface of islands", u"mm2"},
              {u"Mean height / surface ratio", u"µm/mm2"}};
  for (const auto& r : rows) {
    const CResultHolder* h = Result(*f, r.name);
    ASSERT_TRUE(h) << CString(r.name).ToUtf8();
    EXPECT_EQ(CString(r.unit), h->m_strUnit) << CString(r.name).ToUtf8();
  }
  EXPECT_EQ(2.0, Result(*f, u"Number of islands")->m_dValue);
  EXPECT_NEAR(6.0, Result(*f, u"Mean height of islands")->m_dValue, 0.01);
  // Above the highest point: no island, the ratio not computable.
  f->m_dLevel = 10;
  ASSERT_TRUE(f->InvalidateResults());
  EXPECT_EQ(0.0, Result(*f, u"Number of islands")->m_dValue);
  EXPECT_EQ(-8888.0, Result(*f, u"Mean height / surface ratio")->m_dValue);
  EXPECT_EQ(CString(u"#####"), f->m_pListText->GetCellText(4, 1));
  // A failed computation leaves no label image: the count is no value.
  f->m_pLabelImage.reset();
  f->m_Descriptors[CGrainsVolumeReserve::VALUE_MEAN_HEIGHT]->m_bVisible = FALSE;
  const CRect rb = f->GetResultsRect();
  f->UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  EXPECT_EQ(CString(u"*****"), f->m_pListText->GetCellText(0, 1));
  EXPECT_EQ(-8888.0, Result(*f, u"Number of islands")->m_dValue);
  EXPECT_EQ(nullptr, Result(*f, u"Mean height of islands"));
  EXPECT_EQ(CString(u"Mean surface of islands"), f->m_pListText->GetCellText(2, 0));
}

// Every computation leaves the level for the binarization operator; a new frame starts from it.
TEST_F(GrainsVolumeTest, SharesTheBinarizationLevel) {
  AddSurface(20, 10, [](int i, int) { return 2000.0 + 500.0 * i; });  // 2 .. 11.5 µm, E = 9.5
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_nReference = 2;
  f->m_dLevel = 7.5;
  ASSERT_TRUE(f->InvalidateResults());
  EXPECT_EQ(2u, ShellGetProfileInt(u"Dialogs\\Binarization", u"Reference", 9));
  EXPECT_DOUBLE_EQ(2.0, ReadUserRegistryDouble(u"Dialogs\\Binarization", u"Threshold", 0));
  auto next = std::make_unique<CGrainsVolumeReserve>();
  next->m_pDocument = m_doc.get();
  next->m_nBankPosition = LastPosition();
  next->LoadSettings(u"Memo");
  EXPECT_EQ(2, next->m_nReference);
  EXPECT_DOUBLE_EQ(7.5, next->m_dLevel);
  // A value someone left out of range is held within the surface's.
  CRegistryHelpers::WriteUserRegistryDouble(u"Dialogs\\Binarization", u"Threshold", -40);
  next->LoadSettings(u"Memo");
  EXPECT_DOUBLE_EQ(9.5, next->m_dLevel);
}

// The own block of every schema; levels in millimetres from schema 5, in the Z unit before.
TEST_F(GrainsVolumeTest, ArchiveSchemas) {
  AddSurface(30, 20, [](int i, int j) { return 300.0 * i + 100.0 * j; });  // 0 .. 10.6 µm
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_dLevel = 3;
  f->m_nReference = 0;
  f->m_nLowSliceColor = 21;
  const Bytes stored = Store(f.get());
  const Bytes head(stored.begin(), stored.end() - 80);
  EXPECT_EQ(Join({head, Ints({0}), Double(0.003), Ints({21}), Bytes(64, 0)}), stored);
  const struct {
    UINT schema;
    Bytes body;
    int low, bk;
  } cases[] = {
      {11, Join({Ints({0}), Double(0.003), Ints({21}), Bytes(64, 0)}), 21, 6},
      {10, Join({Ints({0}), Double(0.003), Ints({21, 3, 5}), Bytes(64, 0)}), 21, 3},
      {5, Join({Ints({0}), Double(0.003), Ints({21, 3, 5, 77}), DrawParam({1}), Bytes(64, 0)}), 21, 3},
      {4, Join({Ints({0}), Double(3), Ints({21, 3, 5, 77}), DrawParam({1}), Bytes(64, 0)}), 21, 3},
      {3, Join({Ints({0}), Double(3), Ints({21, 3, 5, 77}), DrawParam({1})}), 21, 3},
      {1, Join({Ints({0}), Double(3)}), 13, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CGrainsVolumeReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_NEAR(3.0, old->m_dLevel, 1e-12);
    EXPECT_EQ(c.low, old->m_nLowSliceColor);
    EXPECT_EQ(c.bk, old->m_BkColor);
    ExpectStoresStably(*old);
  }
  // A depth of 0 below the highest point stores E in millimetres; out of range is brought back.
  f->m_nReference = 2;
  f->m_dLevel = f->ZExtent();
  const Bytes depth = Store(f.get());
  double v = 0;
  std::memcpy(&v, &depth[depth.size() - 76], 8);
  EXPECT_NEAR(0.0, v, 1e-15);
  auto far = Load<CGrainsVolumeReserve>(Join({head, Ints({0}), Double(1.0), Ints({21}), Bytes(64, 0)}));
  ASSERT_TRUE(far);
  EXPECT_DOUBLE_EQ(f->ZExtent(), far->m_dLevel);
  // Bad input: a level that is not a number, a colour off the table, a cut reserve.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(-1, LoadCause(Join({head, Ints({0}), Double(nan), Ints({21}), Bytes(64, 0)})));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({head, Ints({0}), Double(0.003), Ints({43}), Bytes(64, 0)})));
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Join({head, Ints({0}), Double(0.003), Ints({21}), Bytes(10, 0)})));
}

// The marker dragged from the bottom of its column to past its top: the level goes from 0 to E and
// no further; nothing is computed before the release, which computes once.
TEST_F(GrainsVolumeTest, MarkerDragClampsAndComputesAtRelease) {
  AddCaps(60, 15, 8, {{20, 20}, {40, 40}});
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_dLevel = 0;
  ASSERT_TRUE(f->InvalidateResults());
  const CRect g = f->GetGraphRect(FALSE);
  const int x = g.right + 30;
  EXPECT_TRUE(f->HitTestLevelMarker(x, g.bottom - 5));
  EXPECT_TRUE(f->HitTestLevelMarker(x, g.bottom + 4));
  EXPECT_FALSE(f->HitTestLevelMarker(x, g.bottom + 5));
  EXPECT_FALSE(f->HitTestLevelMarker(g.right - 1, g.bottom));
  f->OnLButtonDown(MK_LBUTTON, x, g.bottom + 1);
  ASSERT_EQ(1, f->m_nDragMode);
  f->OnMouseMove(MK_LBUTTON, x + 40, g.bottom + 1);  // sideways: nothing
  EXPECT_EQ(0.0, f->m_dLevel);
  f->OnMouseMove(MK_LBUTTON, x, (g.top + g.bottom) / 2);
  EXPECT_GT(f->m_dLevel, 0.0);
  EXPECT_EQ(0.0, f->m_dComputedLevel);  // not computed while dragging
  f->OnMouseMove(MK_LBUTTON, x, g.top - 300);
  EXPECT_DOUBLE_EQ(f->ZExtent(), f->m_dLevel);
  f->OnLButtonUp(0, x, g.top - 300);
  EXPECT_EQ(0, f->m_nDragMode);
  EXPECT_DOUBLE_EQ(f->ZExtent(), f->m_dComputedLevel);
  EXPECT_EQ(0, f->m_pLabelImage->GetZMax());
}

// A recomputed bank entry: the frame measures the islands of the new surface at its level.
TEST_F(GrainsVolumeTest, ReplacedSurfaceRecomputes) {
  AddCaps(80, 12, 8, {{20, 20}, {60, 60}});
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_dLevel = 2;
  ASSERT_TRUE(f->InvalidateResults());
  EXPECT_EQ(2, f->m_pLabelImage->GetZMax());
  const int position = LastPosition();
  AddCaps(80, 12, 8, {{20, 20}, {60, 60}, {20, 60}});
  ReplaceStudiable(*f, position, LastPosition());
  EXPECT_EQ(3, f->m_pLabelImage->GetZMax());
  EXPECT_DOUBLE_EQ(2, f->m_dLevel);
}

// Pictures at 96 dpi: the marker at rest and dragged, each reference; the strip pixel-exact: low
// colour up to round(f x 249), the palette above.
TEST_F(GrainsVolumeTest, DrawsStripMarkerAndResults) {
  AddCaps(120, 25, 12, {{30, 30}, {90, 40}, {60, 90}});
  auto f = NewFrame<CGrainsVolumeReserve>(LastPosition(), kIslandsFrame);
  f->m_dLevel = 4;
  ASSERT_TRUE(f->InvalidateResults());
  const int k = RoundToLong(4.0 / 12 * 249);
  std::unique_ptr<RGBQUAD[]> table(f->m_dibColorStrip.GetColorTable());
  const COLORREF low = GetStandardColor(f->m_nLowSliceColor);
  for (int i : {0, k - 1})
    EXPECT_EQ(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue), low & 0xFFFFFF) << i;
  EXPECT_NE(RGB(table[k].rgbRed, table[k].rgbGreen, table[k].rgbBlue), low & 0xFFFFFF);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(i, *f->m_dibColorStrip.GetPixelAddress(0, i));
  const struct {
    const char* name;
    int reference, drag;
  } cases[] = {{"islands_heights.png", 0, 0}, {"islands_mean_plane_dragged.png", 1, 1}, {"islands_depths.png", 2, 0}};
  for (const auto& c : cases) {
    f->SetReference(c.reference);
    f->m_nDragMode = c.drag;
    Picture pic;
    f->DoDrawings(&pic.dc, kIslandsFrame.left, kIslandsFrame.top, kIslandsFrame.right, kIslandsFrame.bottom);
    pic.Save(c.name);
    // The marker's inside: black while dragged, white at rest.
    const CRect g = f->GetGraphRect(FALSE);
    const int I = g.bottom + 1 - RoundToLong(4.0 / 12 * (g.Height() + 2)) - 1;
    const int J = LevelMarkerSize(g.Height() + 1);
    EXPECT_EQ(c.drag ? RGB(0, 0, 0) : RGB(255, 255, 255), pic.At(g.right + 20 + J - 2, I)) << c.name;
  }
}

}  // namespace islands_test
}  // namespace surface_test
