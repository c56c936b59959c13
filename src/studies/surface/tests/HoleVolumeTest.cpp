// The volume of a hole or peak: the contour clicked, dragged, moved and trimmed, the button, the
// results of a dimple and their units, the columns shown, the archive of every schema and the
// settings.
#include <cmath>
#include <cstring>
#include <limits>

#include "BankItem.h"
#include "HoleVolumeReserve.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StoredContour.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "surface_fixture.h"

namespace surface_test {
namespace hole_volume_test {

using frames_test::Bytes;
using level_bytes::DrawParam;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

const CRect kHoleFrame(20, 20, 440, 400);
constexpr int kN = 121;  // samples a side, 1 µm apart; the dimple's centre is sample 60
constexpr double kRho = 40, kDepth = 10;  // µm

class HoleVolumeTest : public SurfaceStudyTest {
 protected:
  // A spherical dimple of depth h in a sphere of radius rho, centred, in a flat plane.
  void AddDimple(double sign = -1) {
    const double a2 = kDepth * (2 * kRho - kDepth);
    AddSurface(kN, kN, [=](int i, int j) {
      const double r2 = double(i - 60) * (i - 60) + double(j - 60) * (j - 60);
      return r2 < a2 ? sign * 1000.0 * (std::sqrt(kRho * kRho - r2) - (kRho - kDepth)) : 0.0;  // nm
    });
  }
  static CPoint PagePoint(const CHoleVolumeReserve& f, double fx, double fy) {
    return f.m_pContour->RealToDevice(CRealPoint(fx, fy));
  }
  static void Click(CHoleVolumeReserve& f, CPoint p, UINT flags = MK_LBUTTON) {
    f.OnLButtonDown(flags, p.x, p.y);
    f.OnLButtonUp(flags & ~MK_LBUTTON, p.x, p.y);
  }
  // Clicks a polygon of the fractions, then the button.
  static void DrawAndCompute(CHoleVolumeReserve& f, const std::vector<CRealPoint>& points) {
    for (const CRealPoint& p : points) Click(f, PagePoint(f, p.x, p.y));
    Click(f, f.GetButtonRect(f.GetResultsRect()).CenterPoint());
  }
  // Sixteen corners around the dimple, radius 0.4 of the image.
  static std::vector<CRealPoint> AroundDimple() {
    std::vector<CRealPoint> points;
    for (int k = 0; k < 16; ++k)
      points.emplace_back(0.5 + 0.4 * std::cos(2 * M_PI * k / 16), 0.5 + 0.4 * std::sin(2 * M_PI * k / 16));
    return points;
  }
  const CResultHolder* Result(const CHoleVolumeReserve& f, const CString& name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
  }
};

// A new frame: no contour, the greyed button, every registered value -8888 ("*****").
TEST_F(HoleVolumeTest, NewFrameWaitsForAContour) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  ASSERT_TRUE(f->m_pContour);
  EXPECT_EQ(0, f->GetContourPointCount());
  EXPECT_FALSE(f->IsComputed());
  EXPECT_EQ(ID_HOLE_Y_LINES, f->m_nMethod);
  const CString volume = u"Hole-" + FormatStringById(IDS_HOLE_VOLUME_FORMAT, f->m_strVolumeUnit.GetString());
  const CResultHolder* r = Result(*f, volume);
  ASSERT_TRUE(r);
  EXPECT_EQ(NO_VALUE, r->m_dValue);
  Picture pic;
  f->DoDrawings(&pic.dc, kHoleFrame.left, kHoleFrame.top, kHoleFrame.right, kHoleFrame.bottom);
  pic.Save("hole_volume_empty.png");
  // The button is drawn in the results area, 34 pixels high.
  const CRect button = f->GetButtonRect(f->GetResultsRect());
  EXPECT_EQ(CHoleVolumeReserve::kButtonHeight, button.Height());
  EXPECT_GT(button.top, f->GetImageRect(kHoleFrame).bottom);
  EXPECT_LE(button.bottom, kHoleFrame.bottom);
}

// A moved frame limits its contour to the new image, and its points follow: through SetRect, and
// through the contour limits called by their own name.
TEST_F(HoleVolumeTest, MovedFrameLimitsTheContourToItsImage) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  DrawAndCompute(*f, AroundDimple());
  ASSERT_TRUE(f->IsComputed());
  const CRect moved(60, 40, 600, 500);
  f->SetRect(moved);
  EXPECT_EQ(f->GetImageRect(moved), CRect(f->m_pContour->GetLimits()));
  const CPoint centre = f->GetImageRect(moved).CenterPoint();
  EXPECT_NEAR(centre.x, PagePoint(*f, 0.5, 0.5).x, 1);
  EXPECT_NEAR(centre.y, PagePoint(*f, 0.5, 0.5).y, 1);
  f->m_rect = kHoleFrame;
  f->CHoleVolumeReserve::UpdateContourLimits();
  EXPECT_EQ(f->GetImageRect(kHoleFrame), CRect(f->m_pContour->GetLimits()));
  EXPECT_EQ(16, f->GetContourPointCount());
}

// Editing the contour step by step: each step's point count, whether the frame is computed and
// where the first point lies.
TEST_F(HoleVolumeTest, ContourEditing) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  const CRect image = f->GetImageRect(kHoleFrame);
  CHoleVolumeReserve& r = *f;
  auto button = [&] { return r.GetButtonRect(r.GetResultsRect()).CenterPoint(); };
  const struct {
    const char* step;
    std::function<void()> act;
    int points;
    bool computed;
    CPoint first;  // (-1, -1): not checked
  } steps[] = {
      {"click outside the image adds nothing", [&] { Click(r, CPoint(image.left - 5, image.top + 5)); }, 0, false, {-1, -1}},
      {"first point", [&] { Click(r, PagePoint(r, 0.2, 0.2)); }, 1, false, PagePoint(r, 0.2, 0.2)},
      {"second point", [&] { Click(r, PagePoint(r, 0.8, 0.2)); }, 2, false, {-1, -1}},
      {"the button is greyed with two points", [&] { Click(r, button()); }, 2, false, {-1, -1}},
      {"third point", [&] { Click(r, PagePoint(r, 0.5, 0.8)); }, 3, false, {-1, -1}},
      {"released off the button", [&] {
         r.OnLButtonDown(MK_LBUTTON, button().x, button().y);
         r.OnLButtonUp(0, image.left + 2, image.top + 2);
       }, 3, false, {-1, -1}},
      {"pressed and released on the button", [&] { Click(r, button()); }, 3, true, {-1, -1}},
      {"a point dragged", [&] {
         const CPoint from = PagePoint(r, 0.2, 0.2), to = PagePoint(r, 0.3, 0.15);
         r.OnLButtonDown(MK_LBUTTON, from.x, from.y);
         r.OnMouseMove(MK_LBUTTON, to.x, to.y);
         r.OnLButtonUp(0, to.x, to.y);
       }, 3, false, PagePoint(r, 0.3, 0.15)},
      {"Ctrl drags the whole contour and stops at the image's edge", [&] {
         const CPoint from = PagePoint(r, 0.5, 0.4);
         r.OnLButtonDown(MK_LBUTTON | MK_CONTROL, from.x, from.y);
         r.OnMouseMove(MK_LBUTTON | MK_CONTROL, from.x - 1000, from.y - 1000);
         r.OnLButtonUp(MK_CONTROL, from.x - 1000, from.y - 1000);
       }, 3, false, CPoint(image.left, image.top)},
      {"Backspace removes the selected point", [&] {
         r.m_pContour->m_nSelectedPoint = 2;
         r.OnKeyDown(VK_BACK, 1, 0);
       }, 2, false, CPoint(image.left, image.top)},
      {"another key removes nothing", [&] {
         r.m_pContour->m_nSelectedPoint = 1;
         r.OnKeyDown('A', 1, 0);
       }, 2, false, CPoint(image.left, image.top)},
      {"a stored contour pasted", [&] {
         auto* stored = new CSnake(&image, 1, 0, 1, 1, CRealPoint(0, 0));
         const CRealPoint corners[4] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {1.7, -0.5}};
         stored->AddPoints(corners, 4);
         ReplaceOwnedSnake(stored);
         EXPECT_TRUE(r.OnCommand(ID_HOLE_PASTE_CONTOUR));
       }, 4, false, PagePoint(r, 0.1, 0.1)},
      {"and computed", [&] { Click(r, button()); }, 4, true, PagePoint(r, 0.1, 0.1)},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(s.points, r.GetContourPointCount());
    EXPECT_EQ(s.points, static_cast<int>(r.m_ContourPoints.size()));
    EXPECT_EQ(s.computed, static_cast<bool>(r.IsComputed()));
    EXPECT_EQ(s.computed, static_cast<bool>(r.m_pContour->IsClosed()));
    if (s.first.x >= 0) {
      EXPECT_NEAR(s.first.x, r.m_pContour->RealToDevice(r.m_ContourPoints[0]).x, 1);
      EXPECT_NEAR(s.first.y, r.m_pContour->RealToDevice(r.m_ContourPoints[0]).y, 1);
    }
  }
  // A pasted point beyond the image is brought onto it.
  EXPECT_EQ(1.0, r.m_ContourPoints[3].x);
  EXPECT_EQ(0.0, r.m_ContourPoints[3].y);
}

// The dimple measured by each method, in display units chosen by the larger value; hiding a
// column stops its registration and hiding the last one shows the other again.
TEST_F(HoleVolumeTest, DimpleResultsAndColumns) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  DrawAndCompute(*f, AroundDimple());
  ASSERT_TRUE(f->IsComputed());
  const double cell = (kN - 1.0) / kN * (kN - 1.0) / kN;
  const double volume = M_PI * kDepth * kDepth * (3 * kRho - kDepth) / 3 * cell;  // µm3
  const double area = M_PI * kDepth * (2 * kRho - kDepth) * cell;                  // µm2
  for (UINT method : {ID_HOLE_X_LINES, ID_HOLE_Y_LINES, ID_HOLE_PLANE, ID_HOLE_POLYNOMIAL}) {
    SCOPED_TRACE(method);
    f->OnCommand(method);
    EXPECT_EQ(CString(u"µm³"), f->m_strVolumeUnit);
    EXPECT_EQ(CString(u"µm2"), f->m_strSurfaceUnit);
    EXPECT_EQ(CString(u"µm"), f->m_strDepthUnit);
    EXPECT_NEAR(volume, f->m_dHoleVolume, 0.02 * volume);
    EXPECT_NEAR(area, f->m_dHoleSurface, 0.02 * area);
    EXPECT_NEAR(kDepth, f->m_dHoleMaxDepth, 0.01);
    EXPECT_NEAR(f->m_dHoleVolume / f->m_dHoleSurface, f->m_dHoleMeanDepth, 1e-9);
    EXPECT_EQ(0, f->m_dPeakVolume);
    const CResultHolder* r = Result(*f, u"Hole-Volume (µm³)");
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(f->m_dHoleVolume, r->m_dValue);
  }
  Picture both;
  f->DoDrawings(&both.dc, kHoleFrame.left, kHoleFrame.top, kHoleFrame.right, kHoleFrame.bottom);
  both.Save("hole_volume_computed.png");
  EXPECT_EQ(CString(u"Hole"), f->m_pListText->GetCellText(0, 1));
  EXPECT_EQ(CString(u"Peak"), f->m_pListText->GetCellText(0, 2));
  EXPECT_EQ(CString(u"Surface (µm2)"), f->m_pListText->GetCellText(1, 0));
  // Hole hidden: Peak alone, Hole values no longer registered.
  EXPECT_TRUE(f->OnCommand(ID_HOLE_ANALYSE_HOLES));
  EXPECT_FALSE(f->m_bDisplayHoleMeasure);
  EXPECT_EQ(nullptr, Result(*f, u"Hole-Volume (µm³)"));
  ASSERT_TRUE(Result(*f, u"Peak-Volume (µm³)"));
  int columns = 0, rows = 0;
  f->GetResultsTableSize(columns, rows);
  EXPECT_EQ(2, columns);
  EXPECT_EQ(5, rows);
  Picture one;
  f->DoDrawings(&one.dc, kHoleFrame.left, kHoleFrame.top, kHoleFrame.right, kHoleFrame.bottom);
  one.Save("hole_volume_peak_only.png");
  // Hiding the last column shows the other one again.
  EXPECT_TRUE(f->OnCommand(ID_HOLE_ANALYSE_PEAKS));
  EXPECT_TRUE(f->m_bDisplayHoleMeasure);
  EXPECT_FALSE(f->m_bDisplayPeakMeasure);
  // A change of degree keeps the frame computed and recomputes at once.
  f->OnCommand(ID_HOLE_POLYNOMIAL);
  f->m_nPendingFillInCommand = ID_HOLE_POLYNOMIAL_ORDER;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(4, f->m_nPolynomDegree);
  EXPECT_TRUE(f->IsComputed());
  EXPECT_NEAR(volume, f->m_dHoleVolume, 0.02 * volume);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));  // the current degree: nothing
}

// A bump is a peak; a contour that holds no hole and no peak gives "*****" everywhere.
TEST_F(HoleVolumeTest, BumpAndFlatContour) {
  AddDimple(+1);
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  DrawAndCompute(*f, AroundDimple());
  const double cell = (kN - 1.0) / kN * (kN - 1.0) / kN;
  const double volume = M_PI * kDepth * kDepth * (3 * kRho - kDepth) / 3 * cell;
  EXPECT_NEAR(volume, f->m_dPeakVolume, 0.02 * volume);
  EXPECT_NEAR(kDepth, f->m_dPeakMaxHeight, 0.01);
  EXPECT_EQ(0, f->m_dHoleVolume);
  // A small contour in the flat corner.
  f->ResetContour();
  DrawAndCompute(*f, {{0.02, 0.02}, {0.08, 0.02}, {0.05, 0.08}});
  ASSERT_TRUE(f->IsComputed());
  EXPECT_EQ(NO_VALUE, f->m_dHoleVolume);
  EXPECT_EQ(NO_VALUE, f->m_dPeakMeanHeight);
  EXPECT_EQ(CString(u"*****"), f->m_pListText->GetCellText(2, 1));
}

// Unit labels: length units everywhere give chosen units; a Z unit that is no length builds the
// labels from the axes' units, the depth label keeping its text.
TEST_F(HoleVolumeTest, UnitLabels) {
  const struct {
    const WCHAR* zStep;
    const WCHAR* zLength;
    const WCHAR* surface;
    const WCHAR* volume;
    const WCHAR* depth;
  } cases[] = {
      {u"nm", u"µm", u"µm2", u"µm³", u"µm"},
      {u"N", u"N", u"mm2", u"Nxmm2", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(c.zStep).GetString());
    AddDimple();
    CKXMatrix16* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
    ASSERT_TRUE(m);
    m->SetStepUnit(AXIS_Z, c.zStep);
    m->SetLengthUnit(AXIS_Z, c.zLength);
    auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
    DrawAndCompute(*f, AroundDimple());
    EXPECT_EQ(CString(c.surface), f->m_strSurfaceUnit);
    EXPECT_EQ(CString(c.volume), f->m_strVolumeUnit);
    EXPECT_EQ(CString(c.depth), f->m_strDepthUnit);
  }
}

// Every schema of the archive: the contour, the method, the degree, the computed flag (the results
// recomputed on load), the colours of the older ones; stored again byte for byte.
TEST_F(HoleVolumeTest, ArchiveSchemas) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  DrawAndCompute(*f, AroundDimple());
  f->OnCommand(ID_HOLE_X_LINES);
  const Bytes stored = Store(f.get());
  const Bytes contour = Store(f->m_pContour.get());
  ASSERT_GT(stored.size(), contour.size() + 84);
  const Bytes head(stored.begin(), stored.end() - 84 - static_cast<long>(contour.size()));
  const Bytes tail = Ints({ID_HOLE_X_LINES, 2, 1});
  EXPECT_EQ(Join({head, contour, tail, Ints({1, 1}), Bytes(64, 0)}), stored);
  const struct {
    UINT schema;
    Bytes body;
    int bk, nm;
    BOOL peaks;
  } cases[] = {
      {7, Join({contour, tail, Ints({1, 0}), Bytes(64, 0)}), 6, 25, FALSE},
      {6, Join({contour, Ints({3, 5}), tail, Ints({12}), Ints({1, 0}), Bytes(64, 0)}), 3, 12, FALSE},
      {5, Join({contour, Ints({3, 5}), tail, Ints({12}), Bytes(64, 0)}), 3, 12, TRUE},
      {4, Join({contour, Ints({3, 5}), tail, Bytes(64, 0)}), 3, 25, TRUE},
      {3, Join({contour, Ints({3, 5}), tail, Ints({77}), DrawParam({1}), Bytes(64, 0)}), 3, 25, TRUE},
      {2, Join({contour, Ints({3, 5}), tail, Ints({77}), DrawParam({1})}), 3, 25, TRUE},
      {1, Join({Bytes(32, 0), contour, Ints({3, 5}), tail}), 3, 25, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CHoleVolumeReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_EQ(ID_HOLE_X_LINES, old->m_nMethod);
    EXPECT_EQ(c.bk, old->m_BkColor);
    EXPECT_EQ(c.nm, old->m_NMPtsColor);
    EXPECT_EQ(c.peaks, old->m_bDisplayPeakMeasure);
    EXPECT_EQ(16, old->GetContourPointCount());
    ASSERT_TRUE(old->IsComputed());
    EXPECT_DOUBLE_EQ(f->m_dHoleVolume, old->m_dHoleVolume);  // recomputed while loading
    ExpectStoresStably(*old);
  }
  // Bad input: a contour point that is no number, an object of another class, a cut reserve.
  auto broken = std::make_unique<CSnake>(*f->m_pContour);
  CRealPointArray points;
  broken->GetRealPoints(points);
  points[2] = CRealPoint(std::numeric_limits<double>::quiet_NaN(), 0.5);
  broken->SetDefiningPointsFromArray(points);
  EXPECT_NE(-1, LoadCause(Join({head, Store(broken.get()), tail, Ints({1, 1}), Bytes(64, 0)})));
  const CMask mask(2, 2);
  const Bytes plain = Store(&mask);
  EXPECT_NE(-1, LoadCause(Join({head, plain, tail, Ints({1, 1}), Bytes(64, 0)})));
  EXPECT_NE(-1, LoadCause(Join({head, contour, tail, Ints({1, 1}), Bytes(30, 0)})));
  // Points beyond the image are brought onto it.
  points[2] = CRealPoint(1.5, -0.25);
  broken->SetDefiningPointsFromArray(points);
  auto clamped = Load<CHoleVolumeReserve>(Join({head, Store(broken.get()), tail, Ints({1, 1}), Bytes(64, 0)}));
  ASSERT_TRUE(clamped);
  EXPECT_EQ(1.0, clamped->m_ContourPoints[2].x);
  EXPECT_EQ(0.0, clamped->m_ContourPoints[2].y);
}

// Settings: a profile without the degree changes nothing; the registry default method 2 computes as
// the plane and marks no method.
TEST_F(HoleVolumeTest, Settings) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  f->m_nMethod = ID_HOLE_X_LINES;
  f->SaveSettings(FALSE, u"Memo");
  auto g = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  EXPECT_FALSE(g->LoadSettings(FALSE, u"Empty"));
  EXPECT_EQ(ID_HOLE_Y_LINES, g->m_nMethod);
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(ID_HOLE_X_LINES, g->m_nMethod);
  const CString key = g->GetSettingsKey(FALSE, u"Odd");
  ShellWriteProfileInt(key, u"m_nPolynomDegree", 3);
  g->CMetrologyReserve::SaveSettings(FALSE, u"Odd");
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Odd"));
  EXPECT_EQ(2, g->m_nMethod);
  EXPECT_EQ(ID_HOLE_PLANE, g->EffectiveMethod());
  EXPECT_EQ(3, g->m_nPolynomDegree);
}

// A recomputed bank entry: a computed frame measures the new surface under the same contour.
TEST_F(HoleVolumeTest, ReplacedSurfaceRecomputes) {
  AddDimple();
  auto f = NewFrame<CHoleVolumeReserve>(LastPosition(), kHoleFrame);
  DrawAndCompute(*f, AroundDimple());
  const double hole = f->m_dHoleVolume;
  ASSERT_GT(hole, 0);
  const int position = LastPosition();
  AddDimple(+1);
  ReplaceStudiable(*f, position, LastPosition());
  EXPECT_TRUE(f->IsComputed());
  EXPECT_EQ(16, f->GetContourPointCount());
  EXPECT_EQ(0, f->m_dHoleVolume);
  EXPECT_DOUBLE_EQ(hole, f->m_dPeakVolume);
}

}  // namespace hole_volume_test
}  // namespace surface_test
