/*
 * Edits a mask and records each change as a step, so that undoing means dropping steps and
 * replaying the rest rather than storing old masks. Region steps turn a shape into a work mask,
 * copy its inside into the caller's mask and keep a clone of the shape. Filling the whole mask
 * empties the list first. SetSource must come before Undo or BuildMask can replay anything.
 */
#include "ZoneEditor.h"

#include <new>
#include <vector>

#include "Mask.h"
#include "MessageBoxes.h"
#include "Snake.h"
#include "SpyLog.h"

CZoneEditor::~CZoneEditor() { DeleteSteps(); }

void CZoneEditor::DeleteSteps() {
  for (INT_PTR i = 0; i < m_Steps.GetSize(); ++i) delete m_Steps[i];
  m_Steps.RemoveAll();
}

// The old steps are deleted first, so the argument must not be this editor's own list. Null
// entries are skipped, which lets the other methods dereference every step unchecked.
void CZoneEditor::CopyStepsFrom(const CLevelOpArray& steps) {
  DeleteSteps();
  for (INT_PTR i = 0; i < steps.GetSize(); ++i)
    if (steps[i]) m_Steps.Add(new CLevelOperation(*steps[i]));
}

void CZoneEditor::CopyStepsTo(CLevelOpArray& target) const {
  for (INT_PTR i = 0; i < m_Steps.GetSize(); ++i) target.Add(new CLevelOperation(*m_Steps[i]));
}

// Either way the outline is first marked apart and then merged into the inside. Running out of
// memory gives null, not an exception.
std::unique_ptr<CMask> CZoneEditor::RegionOf(const CSnake& shape, int nx, int ny) const {
  std::unique_ptr<CMask> region;
  try {
    region = std::make_unique<CMask>(nx, ny);
    if (m_options.bMarkWithShape) {
      RECT rc{0, 0, 0, 0};
      region->SetFromSnake(&shape, rc, MASK_NOT_MEASURED, MASK_MEASURED);
      region->ReplaceWhereOtherEquals(*region, MASK_NOT_MEASURED, MASK_OUTLINE);
    } else {
      // Every point of the outline (a rectangle's eight handles), not only its defining corners.
      const int n = shape.GetRealPointBuffer() ? shape.GetPointCount() : 0;
      std::vector<CRealPoint> points(shape.GetRealPointBuffer(), shape.GetRealPointBuffer() + n);
      INT_PTR nOutside = 0;
      region->FillShape(MASK_NOT_MEASURED, points.data(), static_cast<int>(points.size()), MASK_OUTLINE, MASK_MEASURED,
                        nOutside);
      region->ReplaceWhereOtherEquals(*region, MASK_NOT_MEASURED, MASK_OUTLINE);
    }
  } catch (const std::bad_alloc&) {
    region.reset();
  }
  return region;
}

void CZoneEditor::AppendRegion(CMask& mask, const CMask& region, const CSnake& shape, int nMode) {
  // The region marks its inside with MASK_NOT_MEASURED whatever the mode; the mode only decides
  // what is written to the mask at those points. Points outside keep their value.
  mask.ReplaceWhereOtherEquals(region, nMode == LEVELOP_EXCLUDE ? MASK_NOT_MEASURED : MASK_MEASURED,
                               MASK_NOT_MEASURED);
  m_Steps.Add(new CLevelOperation(shape.Clone(), nMode));
}

BOOL CZoneEditor::RegionStep(CMask& mask, const CSnake& shape, int nMode) {
  if (nMode != LEVELOP_INCLUDE && nMode != LEVELOP_EXCLUDE) return FALSE;
  std::unique_ptr<CMask> region = RegionOf(shape, mask.GetNx(), mask.GetNy());
  if (!region) return FALSE;
  std::unique_ptr<CSnake> mirror;
  std::unique_ptr<CMask> mirrored;
  // Both regions are built before the mask is touched, so a failure on the mirrored one cannot
  // leave half a step behind.
  if (m_options.bMirrored) {
    mirror.reset(shape.Clone());
    mirror->MirrorThroughCentre();
    mirrored = RegionOf(*mirror, mask.GetNx(), mask.GetNy());
    if (!mirrored) return FALSE;
  }
  AppendRegion(mask, *region, shape, nMode);
  if (mirrored) AppendRegion(mask, *mirrored, *mirror, nMode);
  m_nLastStepMode = nMode;
  return TRUE;
}

void CZoneEditor::IncludeAll(CMask& mask) {
  mask.Fill(MASK_MEASURED);
  DeleteSteps();
  m_nLastStepMode = LEVELOP_NONE;
}

void CZoneEditor::ExcludeAll(CMask& mask) {
  mask.Fill(MASK_NOT_MEASURED);
  DeleteSteps();
  // Unlike IncludeAll, this leaves a step in the list, so that a replay also begins with
  // everything excluded.
  m_Steps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE_ALL));
  m_nLastStepMode = LEVELOP_NONE;
}

void CZoneEditor::Invert(CMask& mask) {
  mask.SwapValues(MASK_NOT_MEASURED, MASK_MEASURED);
  m_Steps.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
  m_nLastStepMode = LEVELOP_NONE;
}

BOOL CZoneEditor::Undo(CSnake** ppShape, CMask** ppMask) {
  if (ppShape) *ppShape = nullptr;
  if (ppMask) *ppMask = nullptr;
  if (m_Steps.GetSize() == 0) return FALSE;
  // A mirrored pair goes as one.
  const INT_PTR nDrop = m_options.bMirrored && m_Steps.GetSize() >= 2 && m_Steps[m_Steps.GetSize() - 1]->GetSnake() &&
                                m_Steps[m_Steps.GetSize() - 2]->GetSnake()
                            ? 2
                            : 1;
  // The earliest step dropped, which in a mirrored pair is the shape as drawn: from A and its
  // mirror, a clone of A is given back.
  CLevelOperation* first = m_Steps[m_Steps.GetSize() - nDrop];
  // Cloned before the loop below deletes the step that owns it.
  if (ppShape && first->GetSnake()) *ppShape = first->GetSnake()->Clone();
  for (INT_PTR i = 0; i < nDrop; ++i) {
    delete m_Steps[m_Steps.GetSize() - 1];
    m_Steps.RemoveAt(m_Steps.GetSize() - 1);
  }
  if (ppMask && m_pStudiable)
    *ppMask = BuildMaskFromLevelOperations(m_pStudiable, m_Steps, m_options.bReplayOverBase ? m_pBaseMask : nullptr,
                                           ShowUserMessage);
  return TRUE;
}

std::unique_ptr<CMask> CZoneEditor::BuildMask(int nx, int ny) const {
  std::unique_ptr<CMask> mask;
  if (m_pStudiable)
    mask.reset(BuildMaskFromLevelOperations(m_pStudiable, m_Steps, m_options.bReplayOverBase ? m_pBaseMask : nullptr,
                                            ShowUserMessage));
  // A replayed mask of another size than asked for is discarded like a failed one, and the
  // all-included mask takes its place.
  if (mask && mask->GetNx() == nx && mask->GetNy() == ny) return mask;
  if (m_Steps.GetSize() > 0)
    SpyLogPrintf(u"WARNING: CZoneEditor::BuildMask(), the zone steps cannot be replayed: every point is included.\n");
  mask = std::make_unique<CMask>(nx, ny);
  mask->Fill(MASK_MEASURED);
  return mask;
}
