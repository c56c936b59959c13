// The steps of a retouch dialog and the working studiable they give: each step runs at once on the
// working copy and joins the list when the kernel succeeds; the last one is undone by replaying the
// others on a fresh copy of the source, or all at once. The list and the working studiable always
// agree.
#pragma once

#include <functional>
#include <memory>

#include "RetouchOperators.h"

class CKXMatrix16;
class CWnd;
class IBarGraph;

class CRetouchSteps {
 public:
  CRetouchSteps() = default;
  CRetouchSteps(const CRetouchSteps&) = delete;
  CRetouchSteps& operator=(const CRetouchSteps&) = delete;
  ~CRetouchSteps();

  // The source, the operator's replayed studiable (none: a copy of the source) and copies of its steps.
  void Take(CRetouchDialogRecord& record);
  // Copies of the steps, and a copy of the working studiable as the operator's result.
  void Give(CRetouchDialogRecord& record) const;
  // Runs the step (labelled 579 or 569 on the progress window); on failure the working studiable is
  // what it was before. TRUE when the step joined the list.
  BOOL Apply(std::unique_ptr<CArchivedDefectsNMPOperation> pStep, IBarGraph* pProgress);
  // The last step taken off and the others replayed: the step taken off, or null when there was none or
  // the replay failed (then nothing changed).
  std::unique_ptr<CArchivedDefectsNMPOperation> CancelLast(IBarGraph* pProgress);
  // Every step deleted; the working studiable a fresh copy of the source.
  void CancelAll();
  // OK and the two cancel buttons enabled exactly while there are steps.
  void EnableButtons(CWnd* pDialog) const;
  // The working studiable becomes the one given (the view is told first).
  void ReplaceWorking(std::unique_ptr<CKXMatrix16> pWorking);

  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pWorking;
  CDefectsAndNMPOpArray m_Operations;  // owned
  // Shows a new working studiable in the dialog's preview.
  std::function<void(CKXMatrix16*)> m_ShowWorking;
};
