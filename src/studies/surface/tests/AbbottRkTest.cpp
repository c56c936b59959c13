// The Rk/Sk construction frame: closed forms on a ramp, filters and cut-offs, drawing of the
// construction, settings shared with the probability-scale frame, and its archive forms.
#include <cmath>
#include <random>

#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "KXDocument.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "VolumeParametersReserve.h"
#include "Archive.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace rk_frame {

using frames_test::Bytes;

Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
  return b;
}
Bytes Double(double d) {
  Bytes b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Standard colours are palette-relative; the picture holds plain RGB.
COLORREF Plain(COLORREF c) { return c & 0xFFFFFF; }
Bytes WithSchema(Bytes b, UINT schema) {
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}

class AbbottRkTest : public SurfaceStudyTest {
 protected:
  // Heights evenly spread over the range: a straight bearing-ratio curve.
  CKXMatrix16* AddRamp(int nx, int ny) {
    return AddSurface(nx, ny, [](int i, int) { return 10.0 * i; });
  }
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& z) {
    auto* m = new CKXMatrix16(nx, 1);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 0.001 * (nx - 1), 0, FALSE, 0.001);
    for (int i = 0; i < nx; ++i) m->At(i, 0) = static_cast<LONG>(std::lround(z(i)));
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  std::unique_ptr<CAbbottRkReserve> NewRk(int nFilterType, double dCutoff = 0) {
    auto f = BoundFrame<CAbbottRkReserve>(LastPosition(), CRect(20, 20, 420, 380));
    f->m_nFilterType = nFilterType;
    f->m_FilterSizeValue = dCutoff;
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
};

TEST_F(AbbottRkTest, RampGivesTheWholeRangeAsCore) {
  AddRamp(1001, 8);
  const double range = 10.0 * 1000 * 0.001;  // µm
  auto f = NewRk(0);
  ASSERT_TRUE(f->m_pFilteredStudiable);
  ASSERT_TRUE(f->m_pAbbottCurve);
  // Within one class of the 1000 of the curve.
  const double cls = range / 1000;
  EXPECT_NEAR(range, f->m_dRk, 2 * cls);
  EXPECT_NEAR(0.0, f->m_dMr1, 0.002);
  EXPECT_NEAR(1.0, f->m_dMr2, 0.002);
  EXPECT_NEAR(0.0, f->m_dRpk, 2 * cls);
  EXPECT_NEAR(0.0, f->m_dRvk, 2 * cls);
  EXPECT_TRUE(f->IsSurface());
}

TEST_F(AbbottRkTest, NewFramesStartByKindAndFilterSurfaces) {
  // A rough surface on a long waviness: the Gaussian filter removes the waviness.
  std::mt19937 gen(7);
  std::normal_distribution<double> noise(0, 50);
  AddSurface(200, 160, [&](int i, int j) { return 3000.0 * std::sin(i / 60.0) + 2000.0 * std::cos(j / 50.0) + noise(gen); });
  CAbbottRkReserve surface(nullptr, CRect(0, 0, 400, 300), LastPosition());
  surface.m_pDocument = m_doc.get();
  surface.InitRkDefaults();
  EXPECT_EQ(0, surface.m_nFilterType);
  auto unfiltered = NewRk(0);
  auto filtered = NewRk(2, 0.02);
  ASSERT_TRUE(filtered->m_pFilteredStudiable);
  EXPECT_GT(filtered->m_pFilteredStudiable->m_ny, 1);
  // The roughness alone: a core a few standard deviations deep, far below the waviness.
  EXPECT_LT(filtered->m_dRk, 0.5);
  EXPECT_GT(filtered->m_dRk, 0.05);
  EXPECT_GT(unfiltered->m_dRk, 3.0);
  EXPECT_NE(CString(), filtered->GetCaption());

  AddProfile(2000, [](int i) { return 100.0 * (i % 37); });
  CAbbottRkReserve profile(nullptr, CRect(0, 0, 400, 300), LastPosition());
  profile.m_pDocument = m_doc.get();
  profile.InitRkDefaults();
  EXPECT_EQ(5, profile.m_nFilterType);
  EXPECT_DOUBLE_EQ(0.8, profile.m_FilterSizeValue);
  ShellWriteProfileInt(u"Settings\\Iso 13565", u"RkCutoff", 1);
  profile.InitRkDefaults();
  EXPECT_DOUBLE_EQ(2.5, profile.m_FilterSizeValue);
  ShellWriteProfileInt(u"Settings\\Iso 13565", u"RkCutoff", 0);
}

TEST_F(AbbottRkTest, UnknownFilterTypeKeepsTheValuesAndDrawsTheCaptionOnly) {
  AddRamp(301, 4);
  auto f = NewRk(0);
  const double rk = f->m_dRk;
  for (int type : {1, 3, 4, 6, 8, 12}) {
    f->m_nFilterType = type;
    EXPECT_TRUE(f->InitReserve()) << type;
    EXPECT_FALSE(f->m_pFilteredStudiable) << type;
    EXPECT_FALSE(f->m_pAbbottCurve) << type;
    EXPECT_EQ(rk, f->m_dRk) << type;
  }
  Picture pic;
  f->DoDrawings(&pic.dc, 20, 20, 420, 380);
  pic.Save("rk_unknown_filter.png");
  // No value texts right of the arrows: the frame's background only.
  const CRect g = f->GetGraphRect(TRUE);
  const COLORREF back = pic.At(418, g.top);
  for (int y = g.top; y < g.bottom; ++y)
    for (int x = g.right + 21; x < 419; ++x) ASSERT_EQ(back, pic.At(x, y)) << x << "," << y;
}

TEST_F(AbbottRkTest, CutoffsFollowTheLimits) {
  AddProfile(3000, [](int i) { return 100.0 * (i % 37) + 5.0 * (i % 11); });  // 3 mm long, 1 µm steps
  // Stored values meet the suggestions at each start; a cut-off set since (the filter dialog with end
  // effects managed, then unmanaged) meets the length at the computation.
  const struct {
    const char* name;
    double stored;
    BOOL manage;
    BOOL computedOnly;
    double expected;
  } cases[] = {
      {"below two steps: the largest usable suggestion", 0.001, FALSE, FALSE, -1},
      {"above a third at start: the largest usable suggestion", 2.5, FALSE, FALSE, -1},
      {"above a third: reduced to a third less one step", 2.5, FALSE, TRUE, 2.999 / 3 - 0.001},
      {"above a third with end effects managed", 2.5, TRUE, FALSE, 2.5},
      {"inside the limits", 0.5, FALSE, FALSE, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = std::make_unique<CAbbottRkReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = LastPosition();
    f->m_nFilterType = 2;
    f->m_FilterSizeValue = c.stored;
    f->m_bManageEndEffects = c.manage;
    ASSERT_TRUE(f->InitReserve());
    if (c.computedOnly) {
      f->m_FilterSizeValue = c.stored;
      ASSERT_TRUE(f->ComputeRk());
    }
    if (c.expected < 0) {
      int largest = -1;
      for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i)
        if (f->m_aCutoffSuggestions[i].bUsable) largest = i;
      ASSERT_GE(largest, 0);
      EXPECT_EQ(largest, f->m_nCutoffChoice);
      EXPECT_NEAR(f->m_aCutoffSuggestions[largest].dValue * UnitToMillimetreFactor(f->m_strCutoffUnit),
                  f->m_FilterSizeValue, 1e-12);
    } else {
      EXPECT_NEAR(c.expected, f->m_FilterSizeValue, 1e-9);
    }
  }
}

TEST_F(AbbottRkTest, ConstructionIsDrawnAtItsPixels) {
  AddRamp(301, 4);
  auto f = NewRk(0);
  f->m_AreasColor = 27;
  const CRect g = f->GetGraphRect(TRUE);
  const int W = g.Width(), H = g.Height();
  const COLORREF areas = Plain(GetStandardColor(27)), axis = Plain(GetStandardColor(f->m_nAxisColor));
  const struct {
    const char* name;
    double depth1;  // y1 = H x depth1
    BOOL arrow, label;
  } cases[] = {{"mr1_far", 0.3, TRUE, TRUE}, {"mr1_16px", 16.0 / H, FALSE, FALSE}, {"mr1_24px", 24.0 / H, TRUE, FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f->m_dMr1 = 0.2;
    f->m_dDepthAtMr1 = c.depth1;
    f->m_dMr2 = 0.8;
    f->m_dDepthAtMr2 = 0.7;
    f->m_dRpkFraction = 0.05;
    f->m_dRvkFraction = 0.1;
    Picture pic;
    f->DoDrawings(&pic.dc, 20, 20, 420, 380);
    pic.Save(std::string("rk_construction_") + c.name + ".png");
    const int y1 = RoundToLong(H * c.depth1), p = RoundToLong(H * 0.05), y2 = RoundToLong(H * 0.7),
              v = RoundToLong(H * 0.1);
    // Inside each triangle near its right angle: the areas colour.
    EXPECT_EQ(areas, pic.At(g.left + 3, g.top + y1 - 2));
    EXPECT_EQ(areas, pic.At(g.right - 3, g.top + y2 + 2));
    // Outside the peak triangle, past its hypotenuse.
    EXPECT_NE(areas, pic.At(g.left + RoundToLong(W * 0.2) - 2, g.top + y1 - p + 2));
    // The equivalent straight line a quarter along, dotted: a pixel of the axis colour near it.
    const int xm = g.left + W / 4, ym = g.top + y1 + (y2 - y1) / 4;
    bool line = false;
    for (int dx = -3; dx <= 3; ++dx)
      for (int dy = -2; dy <= 2; ++dy) line = line || pic.At(xm + dx, ym + dy) == axis;
    EXPECT_TRUE(line);
    // The Rpk arrow right of the graph, between its two levels.
    const int xa = g.right + 10;
    EXPECT_EQ(c.arrow, pic.At(xa, g.top + y1 - p / 2 - 1) == axis) << "arrow";
    // The Rvk arrow always.
    EXPECT_EQ(axis, pic.At(xa, g.top + y2 + v / 2));
    // The "Rpk = " label: some ink left of the value column at its level.
    bool ink = false;
    for (int x = g.right + 21; x < g.right + 45; ++x)
      for (int y = g.top + y1 / 2 - 9; y < g.top + y1 / 2 - 1; ++y) ink = ink || pic.At(x, y) != RGB(255, 255, 255) && pic.At(x, y) != Plain(GetStandardColor(f->m_BkColor));
    EXPECT_EQ(c.label, ink) << "label";
  }
}

TEST_F(AbbottRkTest, CaptionsByFilterAndKind) {
  // Roughness on a waviness, so that each filter leaves a construction worth a picture.
  auto rough = [](int i, int j) {
    return 2000.0 * std::sin(i / 40.0) + 1000.0 * std::cos(j / 30.0) + (i * 7919 + j * 104729) % 301;
  };
  AddSurface(300, 200, rough);
  AddProfile(3000, [&](int i) { return rough(i, 0); });
  const int profile = LastPosition(), surface = profile - 1;
  const struct {
    int type;
    const char16_t* profileText;
    const char16_t* surfaceText;
  } cases[] = {
      {0, u"Rk parameters, unfiltered.", u"Sk parameters, unfiltered."},
      {2, u"Rk parameters, Gaussian Filter, 0.25 mm.", u"Sk parameters, Gaussian Filter, 0.25 mm."},
      {5, u"Rk parameters, double Gaussian Filter, 0.25 mm.", u"Sk parameters, double Gaussian Filter, 0.25 mm."},
      {7, u"Rk parameters, Spline Filter, 0.25 mm.", u"Sk parameters, Spline Filter, 0.25 mm."},
      {9, u"Rk parameters, Robust Gaussian Filter, 0.25 mm.", u"Sk parameters, Robust Gaussian Filter, 0.25 mm."},
  };
  for (const auto& c : cases) {
    for (int position : {profile, surface}) {
      auto f = std::make_unique<CAbbottRkReserve>();
      f->m_pDocument = m_doc.get();
      f->m_nBankPosition = position;
      f->m_nFilterType = c.type;
      f->m_FilterSizeValue = 0.25;
      EXPECT_EQ(CString(position == profile ? c.profileText : c.surfaceText), f->GetCaption());
      ASSERT_TRUE(f->InitReserve());
      Picture pic;
      f->DoDrawings(&pic.dc, 20, 20, 420, 380);
      pic.Save(std::string(position == profile ? "rk_" : "sk_") + std::to_string(c.type) + ".png");
    }
  }
  // Japanese and Chinese texts take an 11-pixel font.
  const int saved = g_nInterfaceLanguage;
  g_nInterfaceLanguage = 5;
  auto f = std::make_unique<CAbbottRkReserve>();
  f->m_pDocument = m_doc.get();
  f->m_nBankPosition = profile;
  f->m_nFilterType = 5;
  f->m_FilterSizeValue = 0.25;
  ASSERT_TRUE(f->InitReserve());
  Picture pic;
  f->DoDrawings(&pic.dc, 20, 20, 420, 380);
  pic.Save("rk_japanese.png");
  g_nInterfaceLanguage = saved;
}

TEST_F(AbbottRkTest, SettingsStopWithoutAreasColourAndKeepTheirValues) {
  AddRamp(301, 4);
  auto f = NewRk(0);
  // The base values alone: the frame's own are absent.
  f->CAbbottReserve::SaveSettings(FALSE, u"Memo");
  auto fresh = NewRk(0);
  fresh->m_AreasColor = 30;
  EXPECT_FALSE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(30, fresh->m_AreasColor);
  f->m_AreasColor = 12;
  f->m_nFilterType = 9;
  f->m_FilterSizeValue = 0.08;
  f->SaveSettings(FALSE, u"Memo");
  ASSERT_TRUE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(12, fresh->m_AreasColor);
  EXPECT_EQ(9, fresh->m_nFilterType);
  EXPECT_DOUBLE_EQ(0.08, fresh->m_FilterSizeValue);
  EXPECT_EQ(CString(u"AbbottRkRes\\Memo"), fresh->GetSettingsKey(FALSE, u"Memo"));
}

// ---- archive: the base part, then colour, cut-off, choice, type, end effects and 64 bytes ----

TEST_F(AbbottRkTest, ArchiveSchemasAndVersions) {
  AddRamp(301, 4);
  auto f = NewRk(2, 0.08);
  f->m_AreasColor = 13;
  f->m_bManageEndEffects = TRUE;
  for (int version : {2, 3, 42}) {
    SCOPED_TRACE(version);
    const Bytes stored = Store(f.get(), version);
    const Bytes head(stored.begin(), stored.end() - 88);
    const struct {
      UINT schema;
      Bytes body;
      int type;
      BOOL manage;
    } cases[] = {
        {4, Join({Ints({13}), Double(0.08), Ints({1, 9, 1}), Bytes(64, 0)}), 9, TRUE},
        {3, Join({Ints({13}), Double(0.08), Ints({1, 7}), Bytes(64, 0)}), 7, FALSE},
        {2, Join({Ints({13}), Double(0.08), Ints({1, 2})}), 2, FALSE},
        {1, Join({Ints({13}), Double(0.08), Ints({1})}), 5, FALSE},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.schema);
      auto old = Load<CAbbottRkReserve>(WithSchema(Join({head, c.body}), c.schema), version);
      ASSERT_TRUE(old);
      int colour = 13;
      if (version <= 5) RemapLegacyColorIndex(colour);
      EXPECT_EQ(colour, old->m_AreasColor);
      EXPECT_EQ(0.08, old->m_FilterSizeValue);
      EXPECT_EQ(c.type, old->m_nFilterType);
      EXPECT_EQ(c.manage, old->m_bManageEndEffects);
      // Saved again in the current form, it reads and saves back byte for byte.
      ExpectStoresStably(*old);
    }
    const double nan = std::nan("");
    EXPECT_EQ(CArchiveException::badIndex,
              LoadCause(Join({head, Ints({13}), Double(nan), Ints({1, 2, 0}), Bytes(64, 0)}), version));
    EXPECT_EQ(CArchiveException::badIndex,
              LoadCause(Join({head, Ints({13}), Double(0.8), Ints({1, 2, 3}), Bytes(64, 0)}), version));
  }
}

}  // namespace rk_frame
}  // namespace surface_test

namespace surface_test {
namespace rk_frame {

TEST_F(AbbottRkTest, EveryFilterTypeFiltersASurface) {
  // A rough surface on a slow waviness, 0.3 x 0.2 mm every µm.
  AddSurface(300, 200, [](int i, int j) {
    return 2000.0 * std::sin(i / 40.0) + 1000.0 * std::cos(j / 30.0) + (i * 7919 + j * 104729) % 301;
  });
  auto unfiltered = NewRk(0);
  for (int type : {2, 5, 7, 9}) {
    SCOPED_TRACE(type);
    auto f = NewRk(type, 0.025);
    ASSERT_TRUE(f->m_pFilteredStudiable);
    EXPECT_GT(f->m_pFilteredStudiable->m_ny, 1);
    ASSERT_TRUE(f->m_pAbbottCurve);
    EXPECT_EQ(1001, f->m_pAbbottCurve->m_nx);
    // The waviness is gone: a core far thinner than the unfiltered one.
    EXPECT_LT(f->m_dRk, 0.5 * unfiltered->m_dRk);
    EXPECT_GT(f->m_dRk, 0.0);
  }
}

TEST_F(AbbottRkTest, ReplacedStudiableRecomputesAllThreeFrames) {
  AddSurface(101, 101, [](int i, int) { return 10.0 * i; });
  const int position = LastPosition();
  auto rk = NewRk(0);
  auto rq = std::make_unique<CAbbottRqReserve>();
  rq->m_pDocument = m_doc.get();
  rq->m_nReserveId = m_doc->m_nNextReserveId++;
  rq->m_nBankPosition = position;
  rq->InitReserve();
  auto volume = NewFrame<CVolumeParametersReserve>(position);
  m_doc->AddReserve(rk.get(), ID_STUDIES_SK_GRAPHICAL);
  m_doc->AddReserve(rq.get(), ID_STUDIES_RQ_GRAPHICAL);
  m_doc->AddReserve(volume.get(), ID_STUDIES_VOLUME_PARAMETERS);
  const double rkBefore = rk->m_dRk, vvvBefore = volume->m_dVvv;
  const int classesBefore = rq->m_nCurvePoints;
  auto* steeper = new CKXMatrix16(*dynamic_cast<CKXMatrix16*>(rk->GetNodeStudiable()));
  for (int j = 0; j < 101; ++j)
    for (int i = 0; i < 101; ++i) steeper->At(i, j) = i < 25 ? 3000 : 30 * i;
  steeper->RecomputeZRange();
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(position, steeper, FALSE));
  EXPECT_NE(rkBefore, rk->m_dRk);
  EXPECT_NE(classesBefore, rq->m_nCurvePoints);
  EXPECT_NE(vvvBefore, volume->m_dVvv);
  EXPECT_EQ(volume->m_dVvv, m_doc->m_pResultManager->FindResultByName(volume->m_nReserveId, u"Vvv")->m_dValue);
  // the document owns them now
  static_cast<void>(rk.release());
  static_cast<void>(rq.release());
  static_cast<void>(volume.release());
}

}  // namespace rk_frame
}  // namespace surface_test
