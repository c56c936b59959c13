// Undo on the frequency edition step lists: a mirrored pair goes as one, everything else alone, and a
// list stored elsewhere never makes Undo reach before its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EllipticSnake.h"
#include "FrequencyEditionSteps.h"
#include "LevelOperation.h"
#include "RectangularSnake.h"
#include "Snake.h"

namespace {

// The centre of cell 32 of 64, (32 + 0.5) / 64 = 0.5078125, about which the shapes are mirrored.
constexpr double kC = 0.5 + 0.5 / 64;

// Three corners make a right-angled triangle 0.1 wide. Mirrored about kC, the one at 0.1 runs from
// 0.815625 to 0.915625, so the triangle at 0.3 cannot pass for its mirror.
CSnake* Polygon(double x0) {
  auto* s = new CSnake();
  for (CRealPoint p : {CRealPoint(x0, 0.1), CRealPoint(x0 + 0.1, 0.1), CRealPoint(x0 + 0.1, 0.2)}) s->AddPoint(p);
  return s;
}

CSnake* Band(double x0, double x1) {
  const RECT limits{0, 0, 400, 100};
  auto* s = new CRectangularSnakeWithFixedHeight(&limits, 0, 0, 2, 1, CRealPoint(0.5, 0.0));
  s->SetDefaultPoints();
  // Two or four defining corners, as the band keeps them.
  const CRealPoint two[4] = {{x0, FIXED_HEIGHT_TOP_MARK}, {x1, FIXED_HEIGHT_BOTTOM_MARK}};
  const CRealPoint four[4] = {{x0, FIXED_HEIGHT_TOP_MARK}, {x1, FIXED_HEIGHT_TOP_MARK}, {x1, FIXED_HEIGHT_BOTTOM_MARK},
                              {x0, FIXED_HEIGHT_BOTTOM_MARK}};
  // The array is chosen by the number of defining points the shape reports, read after its default
  // points have been set.
  s->SetDefiningPoints(s->GetDefiningPointCount() == 4 ? four : two);
  return s;
}

CSnake* Ellipse() {
  const RECT limits{0, 0, 200, 200};
  auto* s = new CEllipticSnake(&limits, 0, 0, 1, 1, CRealPoint(0, 0));
  // Both points lie 0.25 from (kC, kC), one along Y and one along X. Two such ellipses coincide,
  // and Undo must still take only the last.
  const CRealPoint points[2] = {{kC, kC - 0.25}, {kC + 0.25, kC}};
  s->SetRealPoints(points);
  return s;
}

// Kinds and modes of a list: "E1" an excluded ellipse, "P2" an included polygon, "I" an invert...
std::string Describe(const CLevelOpArray& steps) {
  // Each step is written as kind:mode and a space, or as m and the mode when it has no shape. Two
  // excluded polygons give "0:2 0:2 ".
  std::string out;
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) {
    const CSnake* s = steps[i]->GetSnake();
    out += s ? std::to_string(s->GetKind()) + ":" + std::to_string(steps[i]->GetMode()) : "m" + std::to_string(steps[i]->GetMode());
    out += " ";
  }
  return out;
}

}  // namespace

TEST(FrequencyEditionSteps, UndoTakesAMirroredPairAsOneAndEveryOtherStepAlone) {
  struct Case {
    const char* name;
    std::function<void(CLevelOpArray&)> fill;
    const char* left;  // the list after one Undo
    int nShapeKind;    // of the shape given back, -1 none
  };
  // Adds a shape and its mirror through (kC, kC) as two neighbouring steps of one mode, the
  // pattern that Undo must take as one.
  auto pair = [](CLevelOpArray& a, CSnake* s, int mode) {
    a.Add(new CLevelOperation(s, mode));
    a.Add(new CLevelOperation(MirroredShape(*s, kC, kC), mode));
  };
  // A pair needs neighbouring steps, mirrored shapes and the same mode. The cases break these
  // conditions in turn and expect one step to go.
  const Case cases[] = {
      {"polygon pair", [&](CLevelOpArray& a) { pair(a, Polygon(0.1), LEVELOP_EXCLUDE); }, "", SNAKE_FREE_POLYGON},
      {"band pair", [&](CLevelOpArray& a) { pair(a, Band(0.6, 0.7), LEVELOP_INCLUDE); }, "", SNAKE_RECTANGLE_FIXED_HEIGHT},
      {"two ellipses", [&](CLevelOpArray& a) {
         a.Add(new CLevelOperation(Ellipse(), LEVELOP_EXCLUDE));
         a.Add(new CLevelOperation(Ellipse(), LEVELOP_EXCLUDE));
       }, "7:2 ", SNAKE_ELLIPSE},
      {"lone polygon after an ellipse", [&](CLevelOpArray& a) {
         a.Add(new CLevelOperation(Ellipse(), LEVELOP_EXCLUDE));
         a.Add(new CLevelOperation(Polygon(0.1), LEVELOP_EXCLUDE));
       }, "7:2 ", SNAKE_FREE_POLYGON},
      {"lone polygon", [&](CLevelOpArray& a) { a.Add(new CLevelOperation(Polygon(0.1), LEVELOP_INCLUDE)); }, "", SNAKE_FREE_POLYGON},
      {"lone band", [&](CLevelOpArray& a) { a.Add(new CLevelOperation(Band(0.6, 0.7), LEVELOP_EXCLUDE)); }, "", SNAKE_RECTANGLE_FIXED_HEIGHT},
      {"two polygons, not mirrors", [&](CLevelOpArray& a) {
         a.Add(new CLevelOperation(Polygon(0.1), LEVELOP_EXCLUDE));
         a.Add(new CLevelOperation(Polygon(0.3), LEVELOP_EXCLUDE));
       }, "0:2 ", SNAKE_FREE_POLYGON},
      {"pair of another mode", [&](CLevelOpArray& a) {
         CSnake* s = Polygon(0.1);
         a.Add(new CLevelOperation(s, LEVELOP_INCLUDE));
         a.Add(new CLevelOperation(MirroredShape(*s, kC, kC), LEVELOP_EXCLUDE));
       }, "0:1 ", SNAKE_FREE_POLYGON},
      {"invert after a pair", [&](CLevelOpArray& a) {
         pair(a, Polygon(0.1), LEVELOP_EXCLUDE);
         a.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
       }, "0:2 0:2 ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLevelOpArray steps;
    c.fill(steps);
    CSnake* shape = nullptr;
    ASSERT_TRUE(DropLastEdit(steps, kC, kC, &shape));
    EXPECT_EQ(Describe(steps), c.left);
    EXPECT_EQ(shape ? shape->GetKind() : -1, c.nShapeKind);
    // The shape given back belongs to the caller. After an invert it is null, and deleting null
    // does nothing.
    delete shape;
    // The array holds plain pointers, so the steps left after Undo are deleted here.
    for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete steps[i];
  }
  CLevelOpArray empty;
  // An empty list returns false, and no place for a shape has to be supplied.
  EXPECT_FALSE(DropLastEdit(empty, kC, kC, nullptr));
}

TEST(FrequencyEditionSteps, TheMirrorOfABandIsABandOnTheOtherSideOfTheZeroFrequency) {
  std::unique_ptr<CSnake> band(Band(0.6, 0.7));
  // Mirroring Y about 0.5 exchanges top and bottom, yet the band must still reach beyond 0 and 1
  // with its top above its bottom.
  std::unique_ptr<CSnake> mirror(MirroredShape(*band, kC, 0.5));
  double lo = 9, hi = -9, top = 9, bottom = -9;
  for (int i = 0; i < mirror->GetPointCount(); ++i) {
    const CRealPoint p = mirror->GetRealPointBuffer()[i];
    lo = std::min(lo, p.x), hi = std::max(hi, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  // With 2 * kC = 1.015625, the band from 0.6 to 0.7 lands on 0.315625 to 0.415625.
  EXPECT_NEAR(lo, 2 * kC - 0.7, 1e-12);
  EXPECT_NEAR(hi, 2 * kC - 0.6, 1e-12);
  EXPECT_LT(top, 0.0);
  EXPECT_GT(bottom, 1.0);
  // Its left side is its first corner: the band is not turned inside out.
  EXPECT_NEAR(mirror->GetRealPointBuffer()[0].x, lo, 1e-12);
}
