// What the furrows sorting dialog keeps of its choice: which furrows it keeps (all, the small ones
// above the threshold, the ones deeper than it), the threshold as a depth and as a percentage of the
// network's full depth, and how each edit, the slider and a mode change move the others. No window
// here, so the dialog and its tests share one set of rules.
#pragma once

#include "WinTypes.h"

enum : int { FURROWS_ALL = 0, FURROWS_SMALL = 1, FURROWS_DEEP = 2 };

struct TFurrowsSorting {
  int m_nMode = FURROWS_ALL;
  double m_dThreshold = 0.0;    // depth, in the network's Z length unit
  double m_dPercentage = 100.0;  // of the full depth
  double m_dFullDepth = 0.0;

  // From the caller's (lower, upper) depths when it has a threshold, else the full depth at 100 %.
  void Init(double dFullDepth, BOOL bHasThreshold, double dLower, double dUpper);
  // (lower, mode, upper) as the caller reads them after OK.
  void GetResults(double& dLower, int& nMode, double& dUpper) const;
  // The slider's position, 0..1.
  double SliderPosition() const { return m_dPercentage * 0.01; }
  void OnPercentageEdited(double dPercentage);
  void OnDepthEdited(double dDepth);
  void OnSliderMoved(double dPosition);
  void OnModeChosen(int nMode, double dSliderPosition);
  // Where the 250 colour entries split between the kept and the left furrows.
  int SplitIndex() const;

 private:
  double PercentageOf(double dDepth) const;
};
