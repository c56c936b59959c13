// The step height between two areas of a surface: closed forms of the step, the tilts and the
// angle; the results list and what is published; the areas edited by mouse, keys and script; the
// image; the archive of every schema, copies and a refresh on another surface.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "BankItem.h"
#include "DIB.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StepHeight3DReserve.h"
#include "StoredContour.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "level_archive_bytes.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace step_height_3d_test {

using frames_test::Bytes;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

constexpr int kNx = 60, kNy = 40;  // samples 1 µm apart
constexpr double kStep = 5;        // µm, the plateau over the floor
const CRect kFrame(20, 20, 420, 400);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The floor (left) and the plateau (right), kept off the edge between them.
const std::vector<CRealPoint> kFloor = {{0.05, 0.1}, {0.4, 0.1}, {0.4, 0.9}, {0.05, 0.9}};
const std::vector<CRealPoint> kPlateau = {{0.6, 0.1}, {0.95, 0.1}, {0.95, 0.9}, {0.6, 0.9}};

using Frame = C3DStepHeightReserve;

class StepHeight3DTest : public SurfaceStudyTest {
 protected:
  // z(i, j) in nm.
  CKXMatrix16* AddStep(const std::function<double(int, int)>& z, int nx = kNx, int ny = kNy) {
    return AddSurface(nx, ny, z);
  }
  CKXMatrix16* AddTwoLevels() {
    return AddStep([](int i, int) { return i < kNx / 2 ? 0.0 : kStep * 1000; });
  }
  static CPoint At(const Frame& f, double fx, double fy) {
    const CRect image = f.GetImageRect();
    return CPoint(image.left + static_cast<int>(std::lround(image.Width() * fx)),
                  image.top + static_cast<int>(std::lround(image.Height() * fy)));
  }
  static void Click(Frame& f, CPoint p, UINT flags = 0) {
    f.OnLButtonDown(flags | MK_LBUTTON, p.x, p.y);
    f.OnLButtonUp(flags, p.x, p.y);
  }
  static void Draw(Frame& f, int area, const std::vector<CRealPoint>& points) {
    f.OnCommand(area == 0 ? ID_SH3D_FIRST_AREA : ID_SH3D_SECOND_AREA);
    for (const CRealPoint& p : points) Click(f, At(f, p.x, p.y));
  }
  static void Compute(Frame& f) { Click(f, f.GetComputeButtonRect().CenterPoint()); }
  std::unique_ptr<Frame> Measure(const std::vector<CRealPoint>& one = kFloor,
                                 const std::vector<CRealPoint>& two = kPlateau, int level = 0) {
    auto f = NewFrame<Frame>(LastPosition(), kFrame);
    f->m_bLevel = level;
    Draw(*f, 0, one);
    Draw(*f, 1, two);
    Compute(*f);
    return f;
  }
  const CResultHolder* Published(const Frame& f, const CString& name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
  }
  static void ShowOnly(Frame& f, const std::vector<int>& values) {
    for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i) f.m_Descriptors[i]->m_bVisible = FALSE;
    for (int v : values) f.m_Descriptors[v]->m_bVisible = TRUE;
    f.ComputeResults();
  }
  static void ShowAll(Frame& f) {
    for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i) f.m_Descriptors[i]->m_bVisible = TRUE;
    f.ComputeResults();
  }
};

constexpr double kDeg = 180 / M_PI;

// The closed forms: two planes; tilted planes z = a x + b y (a, b in nm per µm); levelled on area 1.
TEST_F(StepHeight3DTest, ClosedForms) {
  const struct {
    const char* name;
    double a1, b1, a2, b2;  // slopes per area, nm per µm
    double h;               // µm, added on the plateau
    int level;
  } cases[] = {{"two parallel levels", 0, 0, 0, 0, kStep, 0},
               {"one tilted plane", 40, -25, 40, -25, 0, 0},
               {"two tilts", 30, 0, -10, 20, 0, 0},
               {"levelled on area 1", 30, 0, -10, 20, 0, 1},
               {"facing away: 90 degrees", 2000, 0, -2000, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddStep([&](int i, int j) {
      const bool right = i >= kNx / 2;
      const double a = right ? c.a2 : c.a1, b = right ? c.b2 : c.b1;
      return a * i + b * j + (right ? c.h * 1000 : 0.0);
    });
    auto f = Measure(kFloor, kPlateau, c.level);
    ASSERT_TRUE(f->m_bResultsShown);
    const double t1 = std::hypot(c.a1, c.b1) * 1e-3, t2 = std::hypot(c.a2, c.b2) * 1e-3;  // dz/dx
    // Normals (-a, b, 1) with rows counted downwards, as the image shows them.
    const double n1[3] = {-c.a1 * 1e-3, c.b1 * 1e-3, 1}, n2[3] = {-c.a2 * 1e-3, c.b2 * 1e-3, 1};
    const double dot = n1[0] * n2[0] + n1[1] * n2[1] + 1;
    const double angle = std::acos(std::min(1.0, std::max(0.0, dot) / (std::hypot(n1[0], n1[1], 1) *
                                                                          std::hypot(n2[0], n2[1], 1)))) * kDeg;
    if (c.level) {
      // Levelling shears area 2 by area 1's plane: its tilt is the relative one.
      EXPECT_EQ(0, f->Result(Frame::R_INCLINATION));
      EXPECT_NEAR(angle, f->Result(Frame::R_INCLINATION + 1), 0.05);
      EXPECT_NEAR(angle, f->Result(Frame::R_ANGLE_DIFFERENCE), 0.05);
      continue;
    }
    EXPECT_NEAR(angle, f->Result(Frame::R_ANGLE_DIFFERENCE), 1e-6);
    EXPECT_NEAR(std::atan(t1) * kDeg, f->Result(Frame::R_INCLINATION), 1e-6);
    EXPECT_NEAR(std::atan(t2) * kDeg, f->Result(Frame::R_INCLINATION + 1), 1e-6);
    if (t1 > 0) EXPECT_NEAR(std::atan2(n1[1], n1[0]) * kDeg, f->Result(Frame::R_ORIENTATION), 1e-6);
    else EXPECT_EQ(0, f->Result(Frame::R_ORIENTATION));
    if (c.a1 == 0 && c.a2 == 0 && c.b1 == 0 && c.b2 == 0) {
      EXPECT_NEAR(c.h, f->Result(Frame::R_HEIGHT_DIFFERENCE), 1e-9);
      EXPECT_EQ(0, f->Result(Frame::R_ANGLE_DIFFERENCE));
      EXPECT_EQ(0, f->Result(Frame::R_INCLINATION + 1));
    }
  }
}

// The edge cases of the computation and of the list, and the names under which values go out.
TEST_F(StepHeight3DTest, ResultsListAndPublished) {
  AddTwoLevels();
  auto f = Measure();
  ShowAll(*f);
  for (int r = 0; r < Frame::RESULT_COUNT; ++r) EXPECT_NE(-8888, f->Result(r)) << r;
  for (const char16_t* name :
       {u"Zmean(2) - Zmean(1)", u"Zmax(2) - Zmean(1)", u"Zmin(2) - Zmean(1)", u"Zmax(2) - Zmin(1)",
        u"Angle difference", u"Orientation (1)", u"Orientation (2)", u"Inclination (1)", u"Inclination (2)",
        u"Zmin(1)", u"Zmin(2)", u"ZMean(1)", u"ZMean(2)", u"Zmax(1)", u"Zmax(2)", u"Xmin(1)", u"Xmin(2)",
        u"Ymin(1)", u"Ymin(2)", u"Xmax(1)", u"Xmax(2)", u"Ymax(1)", u"Ymax(2)"})
    EXPECT_TRUE(Published(*f, name)) << CStringA(CString(name)).GetString();
  EXPECT_NEAR(kStep, Published(*f, u"Zmean(2) - Zmean(1)")->m_dValue, 1e-9);
  EXPECT_EQ(CString(u"\u00B0"), Published(*f, u"Angle difference")->m_strUnit);
  Picture all;
  f->DoDrawings(&all.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  all.Save("step_height_3d_all_values.png");

  CListText& list = *f->m_pListText;
  const struct {
    const char* name;
    std::vector<int> shown;
    std::vector<std::vector<const char16_t*>> lines;  // null: not checked
    std::vector<const char16_t*> published, hidden;
  } cases[] = {
      {"only the step", {Frame::VALUE_HEIGHT_DIFFERENCE}, {{u"Zmean(2) - Zmean(1) :", nullptr, u""}},
       {u"Zmean(2) - Zmean(1)"}, {u"Angle difference", u"ZMean(1)"}},
      {"only the mean heights", {Frame::VALUE_MEAN_HEIGHT},
       {{u"", u"", u""}, {u"", u"Area 1", u"Area 2"}, {u"ZMean :", nullptr, nullptr}}, {u"ZMean(1)", u"ZMean(2)"},
       {u"Zmean(2) - Zmean(1)", u"Zmin(1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowOnly(*f, c.shown);
    ASSERT_EQ(static_cast<int>(c.lines.size()), list.GetLineCount());
    EXPECT_EQ(3, list.GetColumnCount());
    for (size_t l = 0; l < c.lines.size(); ++l)
      for (size_t k = 0; k < 3; ++k)
        if (c.lines[l][k]) EXPECT_EQ(CString(c.lines[l][k]), list.GetCellText(int(l), int(k))) << l << "," << k;
    for (const char16_t* name : c.published) EXPECT_TRUE(Published(*f, name));
    for (const char16_t* name : c.hidden) EXPECT_FALSE(Published(*f, name));
  }
  Picture one;
  f->DoDrawings(&one.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  one.Save("step_height_3d_one_value.png");
}

// Area 2 on non-measured points: its fit fails; area 1's statistics remain; the step and all
// angles have no value. Masks of another surface clear every value until they are rebuilt.
TEST_F(StepHeight3DTest, FailedFitsAndStaleMasks) {
  CKXMatrix16* m = AddTwoLevels();
  CMask* own = new CMask(kNx, kNy);
  own->Fill(MASK_MEASURED);
  for (int j = 0; j < kNy; ++j)
    for (int i = kNx / 2; i < kNx; ++i) own->Cell(i, j) = MASK_NOT_MEASURED;
  m->SetMask(own);
  auto f = Measure();
  ShowAll(*f);
  EXPECT_NE(-8888, f->Result(Frame::R_ZMEAN));
  EXPECT_NE(-8888, f->Result(Frame::R_XMAX));
  for (int r : {int(Frame::R_ZMEAN) + 1, int(Frame::R_INCLINATION), int(Frame::R_HEIGHT_DIFFERENCE), int(Frame::R_ANGLE_DIFFERENCE),
                int(Frame::R_INCLINATION) + 1})
    EXPECT_EQ(-8888, f->Result(r)) << r;
  EXPECT_EQ(CString(u"*****"), f->m_pListText->GetCellText(0, 1));

  auto g = Measure();
  const int position = LastPosition();
  AddSurface(kNx * 2, kNy, [](int, int) { return 0.0; });
  CBankItem* item = m_doc->m_Bank.GetItemAt(position);
  std::swap(item->m_pStudiable, m_doc->m_Bank.GetItemAt(LastPosition())->m_pStudiable);
  g->ComputeResults();
  for (int r = 0; r < Frame::RESULT_COUNT; ++r) EXPECT_EQ(-8888, g->Result(r)) << r;
  EXPECT_EQ(CString(u"*****"), g->m_pListText->GetCellText(0, 1));
}

// Editing, one step after the other: what each area holds, the mode and whether results show.
TEST_F(StepHeight3DTest, EditingByMouseAndKeys) {
  AddTwoLevels();
  auto f = NewFrame<Frame>(LastPosition(), kFrame);
  Frame& r = *f;
  const CRect image = r.GetImageRect();
  std::srand(7);
  std::set<std::pair<int, int>> picked;
  const struct {
    const char* step;
    std::function<void()> act;
    int area1, area2;  // shapes in each area
    int mode;
    int shown;
  } steps[] = {
      {"a new frame", [] {}, 0, 0, 0, 0},
      {"three clicks on the floor", [&] { Draw(r, 0, kFloor); }, 1, 0, 0, 0},
      {"a double click on a point finishes the shape",
       [&] {
         const CPoint last = At(r, kFloor.back().x, kFloor.back().y);
         r.OnLButtonDblClk(MK_LBUTTON, last.x, last.y);
         EXPECT_EQ(-1, r.m_nCurrentShape);
         EXPECT_EQ(MASK_NOT_MEASURED, r.AreaMask(0)->Cell(10, kNy / 2));
       },
       1, 0, 0, 0},
      {"Compute is greyed with one area", [&] { Compute(r); }, 1, 0, 0, 0},
      {"the plateau", [&] { Draw(r, 1, kPlateau); }, 1, 1, 0, 0},
      {"Compute", [&] { Compute(r); }, 1, 1, 2, 1},
      {"a point dragged in the results recomputes",
       [&] {
         const CPoint from = At(r, 0.95, 0.9), to = At(r, 0.9, 0.85);
         r.OnMouseMove(0, from.x, from.y);  // the shape under the pointer becomes current
         r.OnLButtonDown(MK_LBUTTON, from.x, from.y);
         r.OnMouseMove(MK_LBUTTON, to.x, to.y);
         r.OnLButtonUp(0, to.x, to.y);
       },
       1, 1, 2, 1},
      {"a second shape overlapping the floor",
       [&] { Draw(r, 0, {{0.2, 0.3}, {0.45, 0.3}, {0.45, 0.7}, {0.2, 0.7}}); }, 2, 1, 0, 0},
      {"two points more, then a command drops the short shape",
       [&] {
         r.OnCommand(ID_SH3D_SECOND_AREA);
         Click(r, At(r, 0.7, 0.5));
         Click(r, At(r, 0.8, 0.5));
         r.OnCommand(ID_STUDY_COLOR_SCALE);
       },
       2, 1, 0, 0},
      {"selection clicks on the overlap reach both shapes",
       [&] {
         for (int k = 0; k < 40; ++k) {
           r.OnCommand(ID_SH3D_SELECT_CONTOUR);
           Click(r, At(r, 0.3, 0.5));
           picked.insert({r.m_nCurrentArea, r.m_nCurrentShape});
         }
       },
       2, 1, 0, 0},
      {"Ctrl+click inside the current shape moves it",
       [&] {
         r.OnCommand(ID_SH3D_SELECT_CONTOUR);
         Click(r, At(r, 0.8, 0.5));  // the plateau: no overlap there
         const CRealPoint before = r.GetCurrentShape()->GetRealPoint(1);
         const CPoint from = At(r, 0.8, 0.5), to = At(r, 0.75, 0.45);
         r.OnLButtonDown(MK_LBUTTON | MK_CONTROL, from.x, from.y);
         r.OnMouseMove(MK_LBUTTON | MK_CONTROL, to.x, to.y);
         r.OnLButtonUp(MK_CONTROL, to.x, to.y);
         EXPECT_LT(r.GetCurrentShape()->GetRealPoint(1).x, before.x);
         EXPECT_EQ(4, r.GetCurrentShape()->GetPointCount());
       },
       2, 1, 0, 0},
      {"dragged far to the left, the shape stops at the image's edge",
       [&] {
         const CPoint from = At(r, 0.8, 0.5);
         r.OnLButtonDown(MK_LBUTTON | MK_CONTROL, from.x, from.y);
         r.OnMouseMove(MK_LBUTTON | MK_CONTROL, image.left - 300, from.y);
         r.OnLButtonUp(MK_CONTROL, image.left - 300, from.y);
         EXPECT_EQ(image.left, r.GetCurrentShape()->GetBoundingRect(TRUE).left);
       },
       2, 1, 0, 0},
      {"a one-point shape removed by Backspace leaves the mask",
       [&] {
         r.OnCommand(ID_SH3D_SECOND_AREA);
         Click(r, At(r, 0.5, 0.05));
         ASSERT_EQ(2u, r.m_Area2.size());
         r.OnKeyDown(VK_BACK, 1, 0);
       },
       2, 1, 0, 1},
      {"Delete in selection removes the selected shape",
       [&] {
         r.OnCommand(ID_SH3D_SELECT_CONTOUR);
         r.m_nMode = Frame::MODE_SELECTION;
         r.m_nCurrentArea = 0;
         r.m_nCurrentShape = 1;
         r.OnKeyDown(VK_DELETE, 1, 0);
       },
       1, 1, 1, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(s.area1, static_cast<int>(r.m_Area1.size()));
    EXPECT_EQ(s.area2, static_cast<int>(r.m_Area2.size()));
    EXPECT_EQ(s.mode, r.m_nMode);
    EXPECT_EQ(s.shown, r.m_bResultsShown);
  }
  EXPECT_TRUE(picked.count({0, 0}) && picked.count({0, 1}));
  // The mask of area 2 holds only what its remaining shape covers.
  EXPECT_EQ(MASK_MEASURED, r.AreaMask(1)->Cell(kNx - 5, kNy / 2));
  EXPECT_EQ(MASK_NOT_MEASURED, r.AreaMask(0)->Cell(6, kNy / 2));
}

// A frame too small for an image: clicks add nothing, and a drag under way moves nothing.
TEST_F(StepHeight3DTest, TinyFrameMapsNothing) {
  AddTwoLevels();
  auto f = Measure();
  const CPoint corner = At(*f, 0.05, 0.1);
  f->OnMouseMove(0, corner.x, corner.y);
  f->OnLButtonDown(MK_LBUTTON, corner.x, corner.y);
  ASSERT_EQ(Frame::DRAG_POINT, f->m_nDragState);
  const CRealPoint before = f->m_Area1[0]->GetRealPoint(1);
  f->SetRect(CRect(20, 20, 24, 24));
  ASSERT_TRUE(f->GetImageRect().IsRectEmpty());
  f->OnMouseMove(MK_LBUTTON, corner.x + 30, corner.y + 30);
  f->OnLButtonUp(0, corner.x + 30, corner.y + 30);
  EXPECT_EQ(before, f->m_Area1[0]->GetRealPoint(1));
  f->OnCommand(ID_SH3D_FIRST_AREA);
  Click(*f, CPoint(22, 22));
  EXPECT_EQ(1u, f->m_Area1.size());
  EXPECT_EQ(4, f->m_Area1[0]->GetPointCount());
}

// The cursor over the image by mode, area and what lies under the pointer.
TEST_F(StepHeight3DTest, Cursors) {
  AddTwoLevels();
  auto f = NewFrame<Frame>(LastPosition(), kFrame);
  Frame& r = *f;
  auto resource = [](UINT id) { return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)); };
  const struct {
    const char* name;
    std::function<void()> act;
    CPoint at;
    UINT flags;
    HCURSOR cursor;
  } cases[] = {
      {"drawing area 1", [] {}, At(r, 0.5, 0.5), 0, resource(IDC_CURSOR_SH3D_AREA1)},
      {"drawing area 2", [&] { r.OnCommand(ID_SH3D_SECOND_AREA); }, At(r, 0.5, 0.5), 0,
       resource(IDC_CURSOR_SH3D_AREA2)},
      {"over a point of area 2", [&] { Draw(r, 1, kPlateau); }, At(r, 0.6, 0.9), 0, resource(IDC_CURSOR_SEGMENT_END)},
      {"Ctrl inside the current shape", [] {}, At(r, 0.8, 0.5), MK_CONTROL, ::LoadCursor(nullptr, IDC_SIZEALL)},
      {"over a point of area 1", [&] { Draw(r, 0, kFloor); }, At(r, 0.05, 0.1), 0,
       resource(IDC_CURSOR_SEGMENT_START)},
      {"selecting", [&] { r.OnCommand(ID_SH3D_SELECT_CONTOUR); }, At(r, 0.3, 0.5), 0,
       resource(IDC_CURSOR_MOTIF_SELECT)},
      {"results, also over a point", [&] { Compute(r); }, At(r, 0.6, 0.9), 0, resource(IDC_CURSOR_MOTIF_SELECT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    ::SetCursor(nullptr);
    r.UpdateCursor(c.flags, c.at.x, c.at.y);
    EXPECT_TRUE(c.cursor);
    EXPECT_EQ(c.cursor, ::GetCursor());
  }
  EXPECT_EQ(1, r.GetShape(0, 0)->m_nSelectedPoint);  // the point last pointed at, not the last added
}

// MOVE_POINT through the document, as command files send it; the other texts reach the study base.
TEST_F(StepHeight3DTest, MovePointScript) {
  AddSurface(kNx, kNy, [](int i, int) { return i < kNx / 2 ? 0.0 : 5000.0; }, 0.05);  // 2.95 x 1.95 mm
  auto owned = Measure();
  Frame* f = owned.release();
  m_doc->m_Reserves.AddTail(f);
  const int id = f->m_nReserveId;
  auto point = [&](int area, int shape, int n) { return f->GetShape(shape, area)->GetRealPoint(n); };
  const double lx = 2.95, ly = 1.95;  // mm
  const struct {
    const char16_t* text;
    int result;
    int area, shape, point;  // point (1-based) expected at x, y; area -1: nothing checked
    double x, y;
  } cases[] = {
      {u"MOVE_POINT mm 0 0 2 1.5 0.75 TRUE", 1, 0, 0, 3, 1.5 / lx, 0.75 / ly},
      {u"MOVE_POINT percent 1 0 0 50 50 FALSE", 1, 1, 0, 1, 0.5, 0.5},
      {u"MOVE_POINT PERCENT 1 0 1 25 50 FALSE", 1, 1, 0, 2, 0.25, 0.5},
      {u"MOVE_POINT \u00B5m 1 0 1 1475 975 TRUE", 1, 1, 0, 2, 0.5, 0.5},
      {u"MOVE_POINT mm 0 0 2 1.5 0.75", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT N 0 0 0 1 1 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT s 0 0 0 1 1 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 2 0 0 0.01 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 1 0 0.01 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 -1 0 0.01 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 0 9 0.01 0.01 FALSE", 1, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 0 0 nan 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 0 0 1e999 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 0 0 0,01 0.01 FALSE", 0, -1, 0, 0, 0, 0},
      {u"MOVE_POINT mm 0 0 0 3 0.01 FALSE", 0, -1, 0, 0, 0, 0},  // outside the surface
      {u"MOVE_POINTS mm 0 0 0 0.01 0.01 FALSE", 0, -1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    const CRealPoint first = point(0, 0, 1);
    EXPECT_EQ(c.result, m_doc->ModifyReserve(id, c.text));
    if (c.area >= 0) {
      EXPECT_NEAR(c.x, point(c.area, c.shape, c.point).x, 1e-12);
      EXPECT_NEAR(c.y, point(c.area, c.shape, c.point).y, 1e-12);
    } else {
      EXPECT_EQ(first, point(0, 0, 1));
    }
  }
  // TRUE rebuilt the masks and recomputed.
  EXPECT_EQ(1, f->m_bResultsShown);
  EXPECT_NE(-8888, f->Result(Frame::R_HEIGHT_DIFFERENCE));
  // Other texts reach the study base: the values to show, by their names.
  EXPECT_EQ(1, m_doc->ModifyReserve(id, u"ACTIVATE_PARAM_LIST Zmin|$|Zmax"));
  EXPECT_TRUE(f->Visible(Frame::VALUE_ZMIN) && f->Visible(Frame::VALUE_ZMAX));
  EXPECT_FALSE(f->Visible(Frame::VALUE_HEIGHT_DIFFERENCE));
  EXPECT_EQ(1, m_doc->ModifyReserve(id, u"ACTIVATE_PARAM Angle difference"));
  EXPECT_TRUE(f->Visible(Frame::VALUE_ANGLE_DIFFERENCE));
  EXPECT_TRUE(Published(*f, u"Zmin(2)"));
}

// The image: heights in entries 0 to 124, the areas' points in 125 to 249, the same cells as the
// image kernel marks; the shapes, the current one with handles, the button greyed then enabled.
TEST_F(StepHeight3DTest, ImageAndLooks) {
  AddTwoLevels();
  auto f = NewFrame<Frame>(LastPosition(), kFrame);
  Picture empty;
  f->DoDrawings(&empty.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  empty.Save("step_height_3d_new.png");
  // Until an area is drawn the whole surface shows in the frame's palette, the one its colour scale shows.
  ASSERT_TRUE(f->m_pImageCache);
  int inPalette = 0;
  for (int y = 0; y < f->m_pImageCache->Height(); ++y)
    for (int x = 0; x < f->m_pImageCache->Width(); ++x) {
      const BYTE v = *f->m_pImageCache->GetPixelAddress(x, y);
      inPalette += v >= 125 && v <= 249;
    }
  EXPECT_EQ(f->m_pImageCache->Width() * f->m_pImageCache->Height(), inPalette);
  Draw(*f, 0, kFloor);
  Draw(*f, 1, kPlateau);
  Click(*f, At(*f, 0.75, 0.45));  // a fifth point: area 2's shape stays current with handles
  Picture drawing;
  f->DoDrawings(&drawing.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  drawing.Save("step_height_3d_drawing.png");
  const CPoint button = f->GetComputeButtonRect().CenterPoint();
  f->OnLButtonDown(MK_LBUTTON, button.x, button.y);
  Picture pressed;
  f->DoDrawings(&pressed.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  pressed.Save("step_height_3d_pressed.png");
  EXPECT_TRUE(f->m_bComputePressed);
  f->OnLButtonUp(0, button.x, button.y);
  Picture results;
  f->DoDrawings(&results.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  results.Save("step_height_3d_results.png");

  CMask both(*f->AreaMask(0));
  both.SetWhereOtherEquals(*f->AreaMask(1), MASK_NOT_MEASURED, MASK_NOT_MEASURED, nullptr, FALSE);
  std::unique_ptr<CDIB> expected(MakeSurfaceImageWithMask(f->m_pZDisplay.get(), 1, 1, nullptr, 0, 0,
                                                          f->Surface(), &both, MASK_NOT_MEASURED));
  ASSERT_TRUE(expected && f->m_pImageCache);
  ASSERT_EQ(expected->Width(), f->m_pImageCache->Width());
  ASSERT_EQ(expected->Height(), f->m_pImageCache->Height());
  int marked = 0;
  for (int y = 0; y < expected->Height(); ++y)
    for (int x = 0; x < expected->Width(); ++x) {
      const BYTE v = *f->m_pImageCache->GetPixelAddress(x, y);
      ASSERT_EQ(*expected->GetPixelAddress(x, y), v) << x << "," << y;
      marked += v >= 125 && v <= 249;
    }
  EXPECT_EQ(static_cast<int>(both.CountValue(MASK_NOT_MEASURED)), marked);
  // The image colours: the photo palette outside the areas, the frame's palette inside.
  std::unique_ptr<RGBQUAD[]> table(f->m_pImageCache->GetColorTable());
  ASSERT_TRUE(table);
  RGBQUAD photo[125], own[125];
  std::unique_ptr<CDIB> probe(MakePlainImage(2, 2));
  ApplyPaletteToDIB(125, GetDefaultPhotoPalette(), probe.get(), 125, 0, 0);
  ApplyPaletteToDIB(125, f->m_pPalette, probe.get(), 125, 0, 125);
  std::unique_ptr<RGBQUAD[]> want(probe->GetColorTable());
  std::copy_n(want.get(), 125, photo);
  std::copy_n(want.get() + 125, 125, own);
  for (int k = 0; k < 125; ++k) {
    EXPECT_EQ(photo[k].rgbRed, table[k].rgbRed) << k;
    EXPECT_EQ(own[k].rgbGreen, table[125 + k].rgbGreen) << k;
  }
}

// Archives: the present schema stores, loads and stores the same bytes; older schemas read their
// shapes and colours; broken ones are archive errors; a copy keeps everything.
TEST_F(StepHeight3DTest, ArchivesAndCopies) {
  AddTwoLevels();
  auto f = Measure();
  f->m_bLevel = 1;
  f->ComputeResults();
  f->m_BkColor = 3;
  f->m_NMPtsColor = 12;
  const Bytes stored = Store(f.get());
  const Bytes floor = Store(f->m_Area1[0].get());
  // The first shape names its class; the second refers to it: both cut out of the frame's bytes.
  const auto at = std::search(stored.begin(), stored.end(), floor.begin(), floor.end());
  ASSERT_NE(stored.end(), at);
  ASSERT_GT(stored.end() - at, long(floor.size() + 68));
  const Bytes head(stored.begin(), at - 12);
  const Bytes plateau(at + long(floor.size()) + 4, stored.end() - 64);
  const Bytes shapes23 = Join({Ints({1}), floor, Ints({1}), plateau});
  ASSERT_EQ(Join({head, Ints({1, 1}), shapes23, Bytes(64, 0)}), stored);
  auto check = [&](const Frame& g, int bk, int nm) {
    EXPECT_EQ(1u, g.m_Area1.size());
    EXPECT_EQ(1u, g.m_Area2.size());
    EXPECT_EQ(Frame::MODE_RESULTS, g.m_nMode);
    EXPECT_TRUE(g.m_Area1[0]->IsClosed() && g.m_Area2[0]->IsClosed());
    EXPECT_EQ(bk, g.m_BkColor);
    EXPECT_EQ(nm, g.m_NMPtsColor);
  };
  const struct {
    UINT schema;
    Bytes body;
    int bk, nm, level;
  } cases[] = {
      {23, Join({Ints({1, 1}), shapes23, Bytes(64, 0)}), 3, 12, 1},
      {22, Join({Ints({1, 1, 5, 7}), shapes23, Bytes(64, 0)}), 5, 7, 1},
      {21, Join({floor, plateau, Ints({1, 1, 5, 7}), Bytes(64, 0)}), 5, 7, 1},
      {11, Join({floor, plateau, Ints({1, 0, 5}), Bytes(64, 0)}), 5, 12, 0},
      {4, Join({floor, plateau, Store(f->AreaMask(0)), Bytes{0, 0}, Ints({1, 1}), Bytes(64, 0)}), 3, 12, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto g = Load<Frame>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(g);
    check(*g, c.bk, c.nm);
    EXPECT_EQ(c.level, g->m_bLevel);
    ASSERT_TRUE(g->InitReserve());
    EXPECT_NEAR(kStep, g->Result(Frame::R_HEIGHT_DIFFERENCE), 1e-6);
    ExpectStoresStably(*g);
  }
  // Broken: a point that is no number, another class, a count beyond the archive, a cut end.
  CSnake broken;
  broken.CopyFrom(*f->m_Area1[0]);
  CRealPointArray points;
  broken.GetRealPoints(points);
  points[1] = CRealPoint(kNaN, 0.5);
  broken.SetDefiningPointsFromArray(points);
  const CMask mask(2, 2);
  for (const Bytes& body : {Join({Ints({1, 1, 1}), Store(&broken), Ints({0}), Bytes(64, 0)}),
                            Join({Ints({1, 1, 1}), Store(&mask), Ints({0}), Bytes(64, 0)}),
                            Join({Ints({1, 1, 100000}), floor, Ints({0}), Bytes(64, 0)}),
                            Join({Ints({1, 1, -1}), Bytes(64, 0)}),
                            Join({Ints({1, 1}), shapes23, Bytes(20, 0)})})
    EXPECT_NE(-1, LoadCause(Join({head, body})));

  std::unique_ptr<Frame> copy(static_cast<Frame*>(f->Clone()));
  EXPECT_EQ(1u, copy->m_Area1.size());
  EXPECT_EQ(f->m_Area2[0]->GetRealPoint(3), copy->m_Area2[0]->GetRealPoint(3));
  EXPECT_TRUE(copy->AreaMask(0)->IsEqual(f->AreaMask(0)));
  EXPECT_TRUE(copy->AreaMask(1)->IsEqual(f->AreaMask(1)));
  EXPECT_EQ(f->m_nMode, copy->m_nMode);
  EXPECT_EQ(1, copy->m_bLevel);
  for (int r = 0; r < Frame::RESULT_COUNT; ++r) EXPECT_EQ(f->Result(r), copy->Result(r)) << r;
}

// Copy and paste of a contour: area 1's shape pasted into area 2 of another frame.
TEST_F(StepHeight3DTest, CopyAndPasteContour) {
  AddTwoLevels();
  auto f = NewFrame<Frame>(LastPosition(), kFrame);
  Draw(*f, 0, kFloor);
  f->OnCommand(ID_HOLE_COPY_CONTOUR);
  ASSERT_TRUE(GetStoredContour());
  auto g = NewFrame<Frame>(LastPosition(), kFrame);
  Draw(*g, 0, kPlateau);
  g->OnCommand(ID_SH3D_SECOND_AREA);
  g->OnCommand(ID_HOLE_PASTE_CONTOUR);
  ASSERT_EQ(1u, g->m_Area2.size());
  EXPECT_EQ(f->m_Area1[0]->GetRealPoint(2), g->m_Area2[0]->GetRealPoint(2));
  EXPECT_EQ(MASK_NOT_MEASURED, g->AreaMask(1)->Cell(10, kNy / 2));
  EXPECT_NEAR(-kStep, g->Result(Frame::R_HEIGHT_DIFFERENCE), 1e-9);
}

// Settings: without "Height difference" nothing of the study is read; otherwise a missing
// visibility is visible, and the level flag comes back.
TEST_F(StepHeight3DTest, Settings) {
  AddTwoLevels();
  auto f = NewFrame<Frame>(LastPosition(), kFrame);
  f->m_Descriptors[Frame::VALUE_ZMAX]->m_bVisible = TRUE;
  f->m_bLevel = 1;
  f->SaveSettings(FALSE, u"Memo");
  auto g = NewFrame<Frame>(LastPosition(), kFrame);
  g->CMetrologyReserve::SaveSettings(FALSE, u"Bare");
  EXPECT_FALSE(g->LoadSettings(FALSE, u"Bare"));
  EXPECT_FALSE(g->Visible(Frame::VALUE_ZMAX));
  EXPECT_EQ(0, g->m_bLevel);
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(g->Visible(Frame::VALUE_ZMAX));
  EXPECT_FALSE(g->Visible(Frame::VALUE_XMIN));
  EXPECT_EQ(1, g->m_bLevel);
  const CString key = g->GetSettingsKey(FALSE, u"Part");
  g->CMetrologyReserve::SaveSettings(FALSE, u"Part");
  ShellWriteProfileInt(key, u"Height difference", 0);
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Part"));
  EXPECT_FALSE(g->Visible(Frame::VALUE_HEIGHT_DIFFERENCE));
  EXPECT_TRUE(g->Visible(Frame::VALUE_XMIN));
  EXPECT_EQ(0, g->m_bLevel);
}

// A refresh on a surface of another size, levelled on area 1: area 1 is resampled first, so the
// new floor is still the reference.
TEST_F(StepHeight3DTest, RefreshOnAnotherSize) {
  AddTwoLevels();
  auto f = Measure(kFloor, kPlateau, 1);
  EXPECT_NEAR(kStep, f->Result(Frame::R_HEIGHT_DIFFERENCE), 1e-6);
  const int position = LastPosition();
  // Twice the samples, tilted along X by 20 nm per sample, the plateau 3 µm high.
  AddSurface(kNx * 2, kNy * 2, [](int i, int) { return 20.0 * i + (i < kNx ? 0.0 : 3000.0); }, 0.0005);
  ReplaceStudiable(*f, position, LastPosition());
  EXPECT_EQ(kNx * 2, f->AreaMask(0)->GetNx());
  EXPECT_EQ(0, f->Result(Frame::R_INCLINATION));
  EXPECT_NEAR(3, f->Result(Frame::R_HEIGHT_DIFFERENCE), 0.01);
}

}  // namespace step_height_3d_test
}  // namespace surface_test
