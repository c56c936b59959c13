// The include/exclude zone of the levelling, line correction, form removal and frequency dialogs: a
// mask (9 used, 22 left out) edited by replayable steps. A region step takes the inside of a shape,
// Invert swaps the two marks, Include all and Exclude all restart the list, and Undo drops the last
// step and replays the others. The dialogs differ only in the options below.
#pragma once

#include <memory>

#include "LevelOperation.h"

class CKXObject;
class CMask;
class CSnake;

struct TZoneEditorOptions {
  // The region a step takes is the shape as the selection shapes mark it (CMask::SetFromSnake) rather
  // than its filled outline.
  BOOL bMarkWithShape = FALSE;
  // Undo replays the steps over the base mask (the operator's own); otherwise over all included.
  BOOL bReplayOverBase = TRUE;
  // Every region step is followed by a second one on the shape mirrored through the centre, so that
  // one Undo removes both.
  BOOL bMirrored = FALSE;
};

class CZoneEditor {
 public:
  explicit CZoneEditor(const TZoneEditorOptions& options = {}) : m_options(options) {}
  ~CZoneEditor();
  CZoneEditor(const CZoneEditor&) = delete;
  CZoneEditor& operator=(const CZoneEditor&) = delete;

  // The studiable the steps are replayed on and the operator's base mask (neither owned; null: none).
  void SetSource(const CKXObject* pStudiable, const CMask* pBaseMask) {
    m_pStudiable = pStudiable;
    m_pBaseMask = pBaseMask;
  }
  // Replaces the steps by deep copies of the given ones.
  void CopyStepsFrom(const CLevelOpArray& steps);
  // Appends deep copies of the steps to the target (its elements are the caller's).
  void CopyStepsTo(CLevelOpArray& target) const;

  // Include (1) or exclude (2) the region of the shape in the mask; a clone of the shape is kept in
  // the new step. FALSE (mask and steps unchanged) when the work mask cannot be had: the caller has
  // told the user (293).
  BOOL RegionStep(CMask& mask, const CSnake& shape, int nMode);
  void IncludeAll(CMask& mask);
  void ExcludeAll(CMask& mask);
  void Invert(CMask& mask);
  // Drops the last step. Its shape (a clone, owned by the caller) comes back in *ppShape, and the mask
  // the remaining steps give in *ppMask (null when none can be built: the view keeps its mask).
  // FALSE when there was no step.
  BOOL Undo(CSnake** ppShape, CMask** ppMask);
  // The mask the steps give on the source; when a step cannot be replayed (its shape is missing in a
  // damaged or foreign document) the mask is all included, the steps are kept and a warning logged.
  std::unique_ptr<CMask> BuildMask(int nx, int ny) const;

  INT_PTR GetStepCount() const { return m_Steps.GetSize(); }
  const CLevelOpArray& GetSteps() const { return m_Steps; }
  // 1 after Include, 2 after Exclude, 0 after Invert, Include all, Exclude all and at the start.
  int m_nLastStepMode = 0;

 private:
  void DeleteSteps();
  void AppendRegion(CMask& mask, const CMask& region, const CSnake& shape, int nMode);
  // The region of the shape as a mask of the zone's size: 22 inside (outline included), 9 outside.
  std::unique_ptr<CMask> RegionOf(const CSnake& shape, int nx, int ny) const;

  TZoneEditorOptions m_options;
  const CKXObject* m_pStudiable = nullptr;
  const CMask* m_pBaseMask = nullptr;
  CLevelOpArray m_Steps;  // owned
};
