// The stress study frame on a disc: what a new frame shows, its commands and their states, the script
// keywords (and what they refuse), the zones, the picture against the disc kernel, its copy and archives.
#include <gtest/gtest.h>

#include "CmdUI.h"
#include "DIB.h"
#include "FrequencyPortionSnake.h"
#include "KXDrawing.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "RectangularSnake.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "ResultManager.h"
#include "Stress3DReserve.h"
#include "StressMaps.h"
#include "StudiableImages.h"
#include "resource.h"
#include "stress_fixture.h"

using namespace stress_test;

namespace {
// The state a command update leaves.
struct TState : CCmdUI {
  // -1 means the frame never set that state, which differs from an explicit 0. Check marks and
  // radio marks share one field, so a test need not know which kind a command uses.
  int enabled = -1, checked = -1;
  void Enable(BOOL b) override { enabled = b ? 1 : 0; }
  void SetCheck(int n) override { checked = n; }
  void SetRadio(BOOL b) override { checked = b ? 1 : 0; }
};
// Asks the frame anew on each call, so the answer reflects the commands run just before.
TState StateOf(CReserve& f, UINT id) {
  TState s;
  s.m_nID = id;
  f.OnUpdateCommandUI(&s);
  return s;
}
}  // namespace

class Stress3DReserveTest : public StressTest {
 protected:
  // The radius is in µm and returns as the divisor of the expected stress, K / dRadius. The disc
  // stays reachable through m_pDisc after it was added to the document.
  std::unique_ptr<C3DStressReserve> CapFrame(double dRadius = 1e9) {
    m_pDisc = Cap(dRadius);
    auto f = NewFrame<C3DStressReserve>(Add(m_pDisc));
    return f;
  }
  CDiscMatrix* m_pDisc = nullptr;
};

TEST_F(Stress3DReserveTest, NewFrameHasARectangleAndShowsThreeResultsWithTheirTags) {
  auto f = CapFrame();
  ASSERT_TRUE(f->SelectionShape());
  EXPECT_EQ(SNAKE_RECTANGLE, f->SelectionShape()->GetKind());
  EXPECT_TRUE(f->m_bSelectionComplete);
  ASSERT_TRUE(f->Map(C3DStressReserve::MAP_STRESS));
  // A new frame shows its stress map, so that map is also the object the frame hands out.
  EXPECT_EQ(f->Map(C3DStressReserve::MAP_STRESS), f->GetStudiable());
  // the defaults of a new frame: E 1 dynes/cm², 1 mm wafer, 0.2 mm film
  const double k = StoneyStressFactor(1.0, 0.2, 1.0, u"MPa");
  // K is about 8.33e-5 here and the stress about 8.3e-14 MPa. The tolerance is therefore relative,
  // 0.1 %, since a customary absolute one would accept nearly anything.
  EXPECT_NEAR(k / 1e9, f->Result(C3DStressReserve::RESULT_AVERAGE_STRESS), 1e-3 * k / 1e9);
  // published: the three visible values, tensile
  CResultManager& results = *m_doc->m_pResultManager;
  for (UINT id : {IDS_STRESS_AVERAGE_STRESS, IDS_STRESS_MAXIMUM_STRESS, IDS_STRESS_3D_STRESS}) {
    const CString name = LoadStringById(id);
    EXPECT_TRUE(results.FindResultByName(f->m_nReserveId, name)) << name.ToUtf8();
  }
  // The centre stress is not among the values a new frame publishes.
  EXPECT_FALSE(results.FindResultByName(f->m_nReserveId, LoadStringById(IDS_STRESS_CENTER_STRESS)));
  ASSERT_TRUE(f->m_pListText);
  // Searches every cell, so the test depends on neither the row order nor the column of the tag.
  // Exactly three are expected, one for each visible stress.
  int tagged = 0;
  for (int line = 0; line < f->m_pListText->GetLineCount(); ++line)
    for (int column = 0; column < f->m_pListText->GetColumnCount(); ++column)
      if (f->m_pListText->GetCellText(line, column).Find(u"MPa - Tensile") >= 0) ++tagged;
  EXPECT_EQ(3, tagged);
}

TEST_F(Stress3DReserveTest, DiscOfParallelsAndSurfacesAreRefused) {
  CKXMatrix16 m(20, 10);
  m.SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 10, 10, FALSE, 0.001);
  auto* parallels = new CDiscMatrix(m);
  // Secures the premise: if this matrix became a disc of radial lines, the refusals below would
  // prove nothing.
  ASSERT_NE(STUDIABLE_DISC, parallels->GetStudiableType());
  // FALSE leaves the frame uninitialised, so that the test can call InitReserve itself and see its
  // answer.
  auto f = NewFrame<C3DStressReserve>(Add(parallels), CRect(20, 20, 420, 520), FALSE);
  EXPECT_FALSE(f->InitReserve());
  f->m_nBankPosition = 0;  // the fixture's surface
  EXPECT_FALSE(f->InitReserve());
  // With no maps made, the map command has nothing to show and reports that it was not carried
  // out.
  EXPECT_FALSE(f->OnCommand(ID_STRESS_STRESS_MAP));
}

TEST_F(Stress3DReserveTest, ZoneCommandsMakeTheirShapesAndCheckThemselves) {
  auto f = CapFrame();
  struct Case {
    UINT id;
    int kind;
    BOOL two;
  };
  // The plain rectangle comes last, right after a two-zone command, so leaving the two-zone mode
  // is covered as well.
  for (const Case& c : {Case{ID_SNAKE_CIRCLE, SNAKE_CIRCLE, FALSE}, Case{ID_STRESS_PORTION_ZONE, SNAKE_FREQUENCY_PORTION, FALSE},
                        Case{ID_STRESS_TWO_RECTANGLES, SNAKE_RECTANGLE, TRUE},
                        Case{ID_STRESS_TWO_PORTIONS, SNAKE_FREQUENCY_PORTION, TRUE},
                        Case{ID_SNAKE_RECTANGLE, SNAKE_RECTANGLE, FALSE}}) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(f->OnCommand(c.id));
    EXPECT_EQ(c.two, f->m_b2ZonesMode);
    // A single zone is the selection shape, while a pair lives in Zone(0) and Zone(1).
    CSnake* shape = c.two ? f->Zone(0) : f->SelectionShape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(c.kind, shape->GetKind());
    if (c.two) {
      ASSERT_TRUE(f->Zone(1));
      EXPECT_EQ(c.kind, f->Zone(1)->GetKind());
    }
    // The commands exclude one another: the one just run is checked, and the others in the list
    // must be set to 0 explicitly, as -1 would fail.
    EXPECT_EQ(1, StateOf(*f, c.id).checked);
    for (UINT other : {ID_SNAKE_FREE, ID_SNAKE_RECTANGLE, ID_SNAKE_CIRCLE, ID_STRESS_PORTION_ZONE, ID_STRESS_TWO_RECTANGLES,
                       ID_STRESS_TWO_PORTIONS})
      if (other != c.id) EXPECT_EQ(0, StateOf(*f, other).checked) << other;
  }
  // two rectangles at their places: the delta results exist, the line results do not
  EXPECT_TRUE(f->OnCommand(ID_STRESS_TWO_RECTANGLES));
  // A rectangle is defined by two points, so two elements are enough for CopyDefiningPoints.
  CRealPoint pts[2];
  f->Zone(0)->CopyDefiningPoints(pts);
  EXPECT_NEAR(0.2, pts[0].x, 1e-9);
  EXPECT_NEAR(0.4, pts[1].y, 1e-9);
  // The line results belong to the single selection, so with two zones they must be without value
  // and not keep an earlier number.
  EXPECT_EQ(NO_VALUE, f->Result(C3DStressReserve::RESULT_LINE_STRESS));
}

TEST_F(Stress3DReserveTest, FreePolygonWaitsForComputeAndDeleteReopensIt) {
  auto f = CapFrame();
  EXPECT_TRUE(f->OnCommand(ID_SNAKE_FREE));
  // Unlike the ready-made shapes, a free polygon starts empty and incomplete.
  EXPECT_FALSE(f->m_bSelectionComplete);
  ASSERT_TRUE(f->SelectionShape());
  EXPECT_EQ(0, f->SelectionShape()->GetPointCount());
  const CRect g = f->GetGraphRect(FALSE);
  const CPoint c = g.CenterPoint();
  // Three corners inside the graph area, placed relative to its centre and right edge so that the
  // frame's size does not matter.
  for (CPoint p : {CPoint(c.x + 10, c.y - 40), CPoint(g.right - 5, c.y - 40), CPoint(g.right - 5, c.y + 40)}) {
    f->SelectionShape()->AddDevicePoint(p);
  }
  // The points were added in device coordinates; their real coordinates are brought up to date
  // before the key is handled.
  f->SelectionShape()->UpdateRealPoints();
  f->SelectionShape()->m_nSelectedPoint = 3;
  // Key code 46 is VK_DELETE. It removes one of the three points, and the polygon stays open for
  // more.
  f->OnKeyDown(46, 1, 0);
  EXPECT_EQ(2, f->SelectionShape()->GetPointCount());
  EXPECT_FALSE(f->m_bSelectionComplete);
}

TEST_F(Stress3DReserveTest, MapCommandsShowTheirMapsAndThePictureIsTheKernels) {
  auto f = CapFrame();
  struct Case {
    UINT id;
    int map;
    const char* png;
  };
  for (const Case& c : {Case{ID_STRESS_DIFFERENCE_MAP, 0, "stress_difference_map.png"},
                        Case{ID_STRESS_DEFLECTION_MAP, 1, "stress_deflection_map.png"},
                        Case{ID_STRESS_CURVATURE_MAP, 2, "stress_curvature_map.png"},
                        Case{ID_STRESS_STRESS_MAP, 3, "stress_stress_map.png"}}) {
    SCOPED_TRACE(c.png);
    EXPECT_TRUE(f->OnCommand(c.id));
    EXPECT_EQ(c.map, f->m_nDisplayedMap);
    EXPECT_EQ(1, StateOf(*f, c.id).checked);
    const CRect r = f->GetRect();
    Picture p(r.right + 20, r.bottom + 20);
    // Drawing is what fills the image cache, so it has to come before the comparison.
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    ASSERT_TRUE(f->m_pImageCache);
    const CRect g = f->GetGraphRect(FALSE);
    // The reference picture uses the frame's own map, graph size and Z display, so any difference
    // comes from how the frame calls the kernel.
    std::unique_ptr<CDIB> kernel(MakeDiscImage(dynamic_cast<const CKXMatrix16*>(f->GetStudiable()), g.Width(),
                                               g.Height(), TRUE, 4, 6, f->m_pZDisplay.get()));
    ASSERT_TRUE(kernel);
    // Asserted, not just expected, because the loop below reads the cache at the reference
    // picture's coordinates.
    ASSERT_EQ(kernel->Width(), f->m_pImageCache->Width());
    bool same = true;
    // Both loops stop at the first differing pixel, which gives one failure in place of thousands.
    for (int y = 0; y < kernel->Height() && same; ++y)
      for (int x = 0; x < kernel->Width() && same; ++x)
        same = *kernel->GetPixelAddress(x, y) == *f->m_pImageCache->GetPixelAddress(x, y);
    EXPECT_TRUE(same);
    p.Save(c.png);
  }
  // a portion and two zones, drawn
  for (UINT zones : {ID_STRESS_PORTION_ZONE, ID_STRESS_TWO_RECTANGLES}) {
    // These pictures are only saved for viewing; nothing in them is compared.
    EXPECT_TRUE(f->OnCommand(zones));
    const CRect r = f->GetRect();
    Picture p(r.right + 20, r.bottom + 20);
    f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
    p.Save(zones == ID_STRESS_PORTION_ZONE ? "stress_portion_zone.png" : "stress_two_zones.png");
  }
}

TEST_F(Stress3DReserveTest, RadialScanLinesOverTheDisc) {
  // Four radial scans a quarter turn apart, their angles in degrees: lines from the centre to the rim
  // at 0 (right) and 90 degrees (up), none on the diagonals.
  m_pDisc = NewDisc(101, 4, [](double r, double) { return r * r / 2000.0; }, u"\u00B0");
  auto f = NewFrame<C3DStressReserve>(Add(m_pDisc));
  const CRect r = f->GetRect();
  Picture p(r.right + 20, r.bottom + 20);
  f->DoDrawings(&p.dc, r.left, r.top, r.right, r.bottom);
  p.Save("stress_radial_lines.png");
  const CRect area = f->GetGraphRect(FALSE);
  // The disc fills the largest square centred in the graph area. For an area of 300 x 200 the side
  // is 200 and the centre lies 150 from the left and 100 from the top.
  const int side = std::min(area.Width(), area.Height());
  const CPoint c(area.left + (area.Width() - side) / 2 + side / 2, area.top + (area.Height() - side) / 2 + side / 2);
  // The lines are drawn in the colour that contrasts with the disc's, so the test asks for that
  // colour and does not fix one.
  const COLORREF line = GetStandardColor(GetContrastColourIndex(f->m_nDiscColor));
  auto onLine = [&](int x, int y) {
    const QRgb q = p.img.pixel(x, y);
    return qRed(q) == GetRValue(line) && qGreen(q) == GetGValue(line) && qBlue(q) == GetBValue(line);
  };
  int right = 0, up = 0, diagonal = 0;
  // Ends 10 pixels before the rim, where the disc's edge could be mistaken for a line.
  const int n = side / 2 - 10;
  // Starts 5 pixels out, as the lines meet at the centre and would count for the diagonal too.
  for (int k = 5; k < n; ++k) {
    // A line may land one pixel to either side through rounding. The alternatives are joined, so
    // each distance adds at most 1 and the sum compares directly with n - 5.
    right += onLine(c.x + k, c.y) || onLine(c.x + k, c.y - 1) || onLine(c.x + k, c.y + 1);
    up += onLine(c.x, c.y - k) || onLine(c.x - 1, c.y - k) || onLine(c.x + 1, c.y - k);
    // 7/10 approximates the cosine of 45 degrees, which puts the diagonal sample at about the same
    // distance k from the centre.
    diagonal += onLine(c.x + k * 7 / 10, c.y - k * 7 / 10);
  }
  // With a side of 220, n is 100 and 95 distances are sampled: each line needs more than 85 hits,
  // the diagonal fewer than 9.
  EXPECT_GT(right, (n - 5) * 9 / 10);
  EXPECT_GT(up, (n - 5) * 9 / 10);
  EXPECT_LT(diagonal, (n - 5) / 10);
}

TEST_F(Stress3DReserveTest, KeywordsChangeTheNumbersAndTheMapsOnlyWhenRecomputed) {
  auto f = CapFrame();
  const double before = f->Result(C3DStressReserve::RESULT_AVERAGE_STRESS);
  // Blanks around the command are accepted. The number is in µm and the member in mm, so 725
  // becomes 0.725.
  EXPECT_EQ(1, f->ExecuteTextCommand(u"  SET_WAFER_THICKNESS_CONSTANT 725 "));
  EXPECT_DOUBLE_EQ(0.725, f->m_dWaferThickness);
  // the results come from the maps of the old thickness until the maps are made again
  EXPECT_DOUBLE_EQ(before, f->Result(C3DStressReserve::RESULT_AVERAGE_STRESS));
  EXPECT_EQ(1, f->ExecuteTextCommand(u"RECALC_MAPS"));
  // The stress goes with the square of the wafer thickness, so changing 1 mm to 0.725 mm
  // multiplies it by about 0.526.
  EXPECT_NEAR(before * 0.725 * 0.725, f->Result(C3DStressReserve::RESULT_AVERAGE_STRESS), 1e-3 * before);
  EXPECT_EQ(1, f->ExecuteTextCommand(u"SET_FILM_THICKNESS_CONSTANT 1"));
  EXPECT_DOUBLE_EQ(0.001, f->m_dFilmThickness);
  EXPECT_EQ(1, f->ExecuteTextCommand(u"SET_ELASTICITY_CONSTANT 2.29e12"));
  EXPECT_EQ(2.29e12, f->m_dElasticity);
  EXPECT_EQ(1, f->ExecuteTextCommand(u"CHANGE_NOTCH_ANGLE -90"));
  // Angles are brought into one turn: -90 + 360 = 270, and below 725 - 720 = 5.
  EXPECT_DOUBLE_EQ(270.0, f->m_dNotchAngle);
  EXPECT_EQ(1, f->ExecuteTextCommand(u"CHANGE_NOTCH_ANGLE 725"));
  EXPECT_DOUBLE_EQ(5.0, f->m_dNotchAngle);
  // refused, nothing changed: not a number, not finite, not positive, trailing text, wrong case
  for (const WCHAR* bad : {u"SET_WAFER_THICKNESS_CONSTANT abc", u"SET_WAFER_THICKNESS_CONSTANT 1e999",
                           u"SET_WAFER_THICKNESS_CONSTANT -5", u"SET_WAFER_THICKNESS_CONSTANT 0",
                           u"SET_WAFER_THICKNESS_CONSTANT nan", u"SET_WAFER_THICKNESS_CONSTANT 12 34",
                           u"SET_WAFER_THICKNESS_CONSTANT 0x10", u"SET_WAFER_THICKNESS_CONSTANT",
                           u"set_wafer_thickness_constant 3", u"CHANGE_NOTCH_ANGLE inf"}) {
    SCOPED_TRACE(CString(bad).ToUtf8());
    // A refused command still returns 1, so the return value does not show the refusal; only the
    // unchanged members do.
    EXPECT_EQ(1, f->ExecuteTextCommand(bad));
    EXPECT_DOUBLE_EQ(0.725, f->m_dWaferThickness);
    EXPECT_DOUBLE_EQ(5.0, f->m_dNotchAngle);
  }
}

TEST_F(Stress3DReserveTest, CloneTakesEverythingTheUserChose) {
  auto f = CapFrame();
  // Each choice made here differs from what a new frame has, so a member forgotten in the copy
  // shows up as its default.
  f->OnCommand(ID_STRESS_TWO_PORTIONS);
  f->OnCommand(ID_STRESS_CURVATURE_MAP);
  f->OnCommand(ID_DISC_POINTS);
  f->ExecuteTextCommand(u"SET_FILM_THICKNESS_CONSTANT 3");
  f->ExecuteTextCommand(u"CHANGE_NOTCH_ANGLE 45");
  f->m_nDiscColor = 12;
  std::unique_ptr<C3DStressReserve> copy(dynamic_cast<C3DStressReserve*>(f->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(1, copy->m_b2ZonesMode);
  ASSERT_TRUE(copy->Zone(0) && copy->Zone(1));
  // The copy needs shapes of its own; a shared one would move with the original and be released
  // twice.
  EXPECT_NE(f->Zone(0), copy->Zone(0));
  EXPECT_EQ(SNAKE_FREQUENCY_PORTION, copy->Zone(1)->GetKind());
  EXPECT_EQ(2, copy->m_nDisplayedMap);
  EXPECT_EQ(0, copy->m_bInterpolated);
  EXPECT_DOUBLE_EQ(0.003, copy->m_dFilmThickness);
  EXPECT_DOUBLE_EQ(45.0, copy->m_dNotchAngle);
  EXPECT_EQ(12, copy->m_nDiscColor);
  // The film thickness was changed without RECALC_MAPS, so these results still belong to the
  // earlier one. A copy that measured anew from the new thickness would differ here.
  for (int i = 0; i < C3DStressReserve::RESULT_COUNT; ++i) EXPECT_EQ(f->Result(i), copy->Result(i)) << i;
}

// The settings come back; a stored value the frame cannot take reads as its default. The two switches
// kept through the registry helpers read the same way.
TEST_F(Stress3DReserveTest, SettingsComeBackAndRefusedValuesGiveTheDefaults) {
  auto f = CapFrame();
  f->OnCommand(ID_STRESS_TWO_PORTIONS);
  f->OnCommand(ID_STRESS_CURVATURE_MAP);
  // Set directly and without recomputing, because this test concerns only what is stored and read
  // back.
  f->m_bInterpolated = 0;
  f->m_dWaferThickness = 0.5;
  f->m_strStressUnit = u"dynes/cm\u00B2";
  f->SaveSettings(FALSE, u"Memo");
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  struct TRow {
    const WCHAR* name;
    int stored;  // -1: as saved
    int map, interpolated, zones;
  } const rows[] = {
      {u"DisplayedMap", -1, 2, 0, 1},
      {u"DisplayedMap", 9, C3DStressReserve::MAP_STRESS, 0, 1},
      {u"Interpolated", 5, 2, 1, 1},
      {u"b2ZonesMode", 2, 2, 0, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(CString(row.name).ToUtf8() + " " + std::to_string(row.stored));
    // Saving again before each row replaces the refused value the previous row wrote, so the rows
    // do not affect one another.
    f->SaveSettings(FALSE, u"Memo");
    if (row.stored != -1) CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, key, row.name, row.stored);
    // A fresh frame for each row makes sure that the expected values come from the settings and
    // not from an earlier load.
    auto back = CapFrame();
    ASSERT_TRUE(back->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(back->m_nDisplayedMap, row.map);
    EXPECT_EQ(back->m_bInterpolated, row.interpolated);
    EXPECT_EQ(back->m_b2ZonesMode, row.zones);
    // One refused value must not disturb the others, so the thickness and the unit are checked in
    // every row.
    EXPECT_DOUBLE_EQ(back->m_dWaferThickness, 0.5);
    EXPECT_EQ(back->m_strStressUnit, CString(u"dynes/cm\u00B2"));
  }
  // A negative thickness, an unknown unit and an unknown shape kind are stored together; each must
  // fall back by itself.
  CRegistryHelpers::WriteUserRegistryDouble(key, u"WaferThickness", -2.0);
  ShellWriteProfileString(key, u"StressUnit", u"psi");
  ShellWriteProfileInt(key, u"SnakeType", 99);
  auto back = CapFrame();
  ASSERT_TRUE(back->LoadSettings(FALSE, u"Memo"));
  EXPECT_DOUBLE_EQ(back->m_dWaferThickness, 1.0);
  EXPECT_EQ(back->m_strStressUnit, CString(u"MPa"));
  EXPECT_EQ(back->m_nSnakeType, SNAKE_RECTANGLE);
}

TEST_F(Stress3DReserveTest, ArchiveOfEachSchemaAndStoreLoadStoreIsIdentical) {
  auto f = CapFrame();
  f->OnCommand(ID_STRESS_TWO_RECTANGLES);
  f->ExecuteTextCommand(u"SET_FILM_THICKNESS_CONSTANT 3");
  f->ExecuteTextCommand(u"CHANGE_NOTCH_ANGLE 30");
  const Bytes full = Store(f.get());
  auto loaded = Load<C3DStressReserve>(full);
  ASSERT_TRUE(loaded);
  // -1 means the two byte sequences do not differ. The archive size is printed on failure to help
  // locate the difference.
  EXPECT_EQ(-1, FirstDifference(full, Store(loaded.get()))) << full.size();
  ASSERT_TRUE(loaded->Zone(0) && loaded->Zone(1));
  EXPECT_DOUBLE_EQ(0.003, loaded->m_dFilmThickness);
  EXPECT_DOUBLE_EQ(30.0, loaded->m_dNotchAngle);

  // older schemas from the fields a frame without shapes writes: kind, shape, two-zone mode, zone 1,
  // zone 2, complete, interpolated, colour, map, three doubles, unit, notch shown, angle, 64 zeros
  f->m_pSelection.reset();
  f->m_pZone1.reset();
  f->m_pZone2.reset();
  // Without shapes, each of the three objects takes only a two-byte null tag, which makes the
  // offsets used below constant.
  f->m_b2ZonesMode = 0;
  const Bytes plain = Store(f.get());
  // MFC writes a UTF-16 string as a marker byte, a marker word, a length byte and two bytes per
  // character, here 10 bytes.
  const size_t unit = 1 + 2 + 1 + 2 * 3;  // "MPa"
  // The tail adds up to 140 bytes. From its start, the map number lies at 26, the doubles at 30,
  // the unit at 54, the notch switch at 64 and the angle at 68.
  const size_t tail = 4 + 2 + 4 + 2 + 2 + 4 + 4 + 4 + 4 + 24 + unit + 4 + 8 + 64;
  ASSERT_GT(plain.size(), tail);
  const size_t base = plain.size() - tail;
  const Bytes head = Slice(plain, 0, base);
  const Bytes zeros(64, 0);
  auto at = [&](size_t from, size_t n) { return Slice(plain, base + from, base + from + n); };
  // Schema 1 has the kind, the shape and the complete flag, so the eight bytes of the two-zone
  // mode and its zones are left out.
  const Bytes v1 = Join({WithSchema(head, 1), at(0, 6), at(14, 4), zeros});
  // Schema 2 takes the first 18 bytes, up to and including the complete flag.
  const Bytes v2 = Join({WithSchema(head, 2), at(0, 18), zeros});
  // Schema 3 goes on to the unit text but has neither notch field.
  const Bytes v3 = Join({WithSchema(head, 3), at(0, 18 + 4 + 4 + 4 + 24 + unit), zeros});
  struct Case {
    const Bytes* bytes;
    double film;
    double angle;
  };
  // Fields an old schema lacks must read as defaults: the film is 0.2 before schema 3, and the
  // angle 0 before the latest one.
  for (const Case& c : {Case{&v1, 0.2, 0.0}, Case{&v2, 0.2, 0.0}, Case{&v3, 0.003, 0.0}, Case{&plain, 0.003, 30.0}}) {
    SCOPED_TRACE(c.bytes->size());
    auto old = Load<C3DStressReserve>(*c.bytes);
    ASSERT_TRUE(old);
    EXPECT_DOUBLE_EQ(c.film, old->m_dFilmThickness);
    EXPECT_DOUBLE_EQ(c.angle, old->m_dNotchAngle);
    EXPECT_EQ(1, old->m_bShowNotch);
    // written again as the latest schema
    EXPECT_EQ(plain.size(), Store(old.get()).size());
  }
  // a non-finite thickness, a map out of range and a cut archive are archive errors
  Bytes nan = plain;
  const double q = std::nan("");
  // Offset 38 of the tail is the second of the three doubles.
  std::memcpy(nan.data() + base + 18 + 12 + 8, &q, 8);
  EXPECT_NE(-1, LoadCause(nan));
  Bytes map = plain;
  // Offset 26 is the lowest byte of the map number, which becomes 9 where 0 to 3 exist.
  map[base + 18 + 8] = 9;
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(map));
  // The cut falls inside the closing zeros, so even an archive that lacks only reserved bytes must
  // be refused.
  EXPECT_NE(-1, LoadCause(Slice(plain, 0, plain.size() - 10)));
}
