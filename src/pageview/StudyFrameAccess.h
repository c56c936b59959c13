// What the page view's document commands reach of study frames, whose classes sit above the view:
// their Z display settings, and the dialog that edits them. The program installs the access.
#pragma once

#include <vector>
#include <utility>

#include "WinTypes.h"

class CReserve;
class CWnd;
class CZAxisDisplayPrefs;

class IStudyFrameAccess {
 public:
  virtual ~IStudyFrameAccess() = default;
  virtual BOOL IsStudyFrame(CReserve* pReserve) = 0;
  // The frame's Z display settings when it is a study frame that takes a vertical scale, else null.
  virtual CZAxisDisplayPrefs* GetVerticalScale(CReserve* pReserve) = 0;
  // The frame's settings changed: its axes follow, its results are recomputed.
  virtual void VerticalScaleChanged(CReserve* pReserve) = 0;
  // The settings dialog on a copy; TRUE with the edited copy on OK.
  virtual BOOL EditVerticalScale(CZAxisDisplayPrefs& prefs, CWnd* pParent) = 0;
  // "Image Normalization" on a selection (0 none, 1 by sample counts, 2 by lengths); TRUE on OK.
  virtual BOOL ChooseNormalisation(int& nSelection, CWnd* pParent) = 0;
  // The normalisation mode (-1, 0 or 1) for a study frame, less what its studiable does not allow.
  virtual void ApplyNormalisation(CReserve* pReserve, int nMode) = 0;
};

void SetStudyFrameAccess(IStudyFrameAccess* pAccess);
IStudyFrameAccess* GetStudyFrameAccess();

// The order in which values are tried, from (value, count) pairs in their given order: while more
// than one pair is unplaced, the first pair with the smallest count among them changes places with
// the last unplaced one, which is then placed. Larger counts come first.
std::vector<int> OrderByCounts(std::vector<std::pair<int, int>> pairs);
