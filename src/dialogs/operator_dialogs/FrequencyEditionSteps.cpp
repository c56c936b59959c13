/*
 * Edits may sit in a step list as two steps, a shape and its mirror. The mirror is rebuilt from
 * the earlier shape and compared with the later one to recognise such a pair, so both the building
 * and the recognition rest on MirroredShape. Removing an edit then takes out one step or two from
 * the end of the list and can hand back a clone of the shape first drawn.
 */
#include "FrequencyEditionSteps.h"

#include <cmath>
#include <memory>

#include "Mask.h"
#include "Snake.h"

CSnake* MirroredShape(const CSnake& shape, double cx, double cy) {
  CSnake* mirror = shape.Clone();
  if (shape.GetKind() == SNAKE_FREQUENCY_PORTION) {
    mirror->MirrorThroughCentre();
    return mirror;
  }
  if (shape.GetKind() == SNAKE_RECTANGLE_FIXED_HEIGHT) {
    // A band stays a band over the whole height: its left and right sides change places.
    const int m = shape.GetDefiningPointCount();
    // Other counts would not fit the side tables and the four-entry arrays, so the unmirrored
    // clone comes back.
    if (m != 2 && m != 4) return mirror;
    CRealPoint d[4], r[4];
    shape.CopyDefiningPoints(d);
    // The sides swap indexes so that the left one stays first: with cx = 8, sides at x = 2 and 5
    // become 16 - 5 = 11 and 16 - 2 = 14.
    static const int side2[2] = {1, 0}, side4[4] = {1, 0, 3, 2};
    for (int i = 0; i < m; ++i) r[i] = CRealPoint(2.0 * cx - d[m == 2 ? side2[i] : side4[i]].x, d[i].y);
    mirror->SetDefiningPoints(r);
    mirror->UpdateDevicePoints();
    return mirror;
  }
  const int n = shape.GetPointCount();
  const CRealPoint* p = shape.GetRealPointBuffer();
  if (n <= 0 || !p) return mirror;
  mirror->ClearPoints();
  for (int i = 0; i < n; ++i) mirror->AddPoint(CRealPoint(2.0 * cx - p[i].x, 2.0 * cy - p[i].y));
  return mirror;
}

namespace {

bool IsMirroredHalf(const CLevelOperation& last, const CLevelOperation& before, double cx, double cy) {
  const CSnake* a = before.GetSnake();
  const CSnake* b = last.GetSnake();
  // An ellipse is centred on the zero frequency: it never has a mirrored half.
  if (!a || !b || a->GetKind() == SNAKE_ELLIPSE || last.GetMode() != before.GetMode() || a->GetKind() != b->GetKind())
    return false;
  std::unique_ptr<CSnake> m(MirroredShape(*a, cx, cy));
  const int n = m->GetPointCount();
  if (n != b->GetPointCount() || !m->GetRealPointBuffer() || !b->GetRealPointBuffer()) return false;
  for (int i = 0; i < n; ++i)
    if (std::fabs(m->GetRealPointBuffer()[i].x - b->GetRealPointBuffer()[i].x) > 1e-9 ||
        std::fabs(m->GetRealPointBuffer()[i].y - b->GetRealPointBuffer()[i].y) > 1e-9)
      return false;
  return true;
}

}  // namespace

BOOL DropLastEdit(CLevelOpArray& steps, double cx, double cy, CSnake** ppShape) {
  if (ppShape) *ppShape = nullptr;
  INT_PTR last = steps.GetSize() - 1;
  if (last < 0) return FALSE;
  // Both entries are tested for null before IsMirroredHalf dereferences them.
  if (last >= 1 && steps[last] && steps[last - 1] && IsMirroredHalf(*steps[last], *steps[last - 1], cx, cy)) {
    delete steps[last];
    steps.RemoveAt(last);
    --last;
  }
  // The clone is taken while the step still exists.
  if (ppShape && steps[last] && steps[last]->GetSnake()) *ppShape = steps[last]->GetSnake()->Clone();
  delete steps[last];
  steps.RemoveAt(last);
  return TRUE;
}

BOOL IsMixedMask(const CMask* pMask) {
  return pMask && !pMask->IsUniform(MASK_MEASURED) && !pMask->IsUniform(MASK_NOT_MEASURED);
}
