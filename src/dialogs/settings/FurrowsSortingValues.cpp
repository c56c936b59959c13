/*
 * Keeps the mode, the threshold and its percentage of the full depth in step, whichever of them
 * the user changes. Init turns the caller's two bounds into one mode and one threshold, the On...
 * methods update the pair together, and GetResults turns them back into bounds.
 */
#include "FurrowsSortingValues.h"
#include "Saturated.h"

#include <algorithm>
#include <cmath>

double TFurrowsSorting::PercentageOf(double dDepth) const {
  // A network without depth keeps everything.
  return m_dFullDepth == 0.0 ? 100.0 : dDepth * 100.0 / m_dFullDepth;
}

void TFurrowsSorting::Init(double dFullDepth, BOOL bHasThreshold, double dLower, double dUpper) {
  m_dFullDepth = dFullDepth;
  m_nMode = FURROWS_ALL;
  m_dThreshold = dFullDepth;
  if (bHasThreshold) {
    // With a full depth of 10, (0, 10) gives all, (3, 10) deep at 3 and (0, 4) small at 4. A lower
    // bound other than 0 takes precedence, and the upper one is then not kept.
    if (dLower == 0.0 && dUpper == dFullDepth) {
      m_nMode = FURROWS_ALL;
    } else if (dLower != 0.0) {
      m_nMode = FURROWS_DEEP;
      m_dThreshold = dLower;
    } else {
      m_nMode = FURROWS_SMALL;
      m_dThreshold = dUpper;
    }
  }
  m_dPercentage = PercentageOf(m_dThreshold);
}

void TFurrowsSorting::GetResults(double& dLower, int& nMode, double& dUpper) const {
  nMode = m_nMode;
  dLower = m_nMode == FURROWS_DEEP ? m_dThreshold : 0.0;
  dUpper = m_nMode == FURROWS_SMALL ? m_dThreshold : m_dFullDepth;
}

void TFurrowsSorting::OnPercentageEdited(double dPercentage) {
  m_dPercentage = std::clamp(dPercentage, 0.0, 100.0);
  m_dThreshold = m_dPercentage * m_dFullDepth * 0.01;
}

void TFurrowsSorting::OnDepthEdited(double dDepth) {
  // The inner max keeps the upper limit from falling below 0, since std::clamp is undefined when
  // its limits are reversed.
  m_dThreshold = std::clamp(dDepth, 0.0, std::max(m_dFullDepth, 0.0));
  m_dPercentage = PercentageOf(m_dThreshold);
}

void TFurrowsSorting::OnSliderMoved(double dPosition) {
  m_dPercentage = dPosition * 100.0;
  m_dThreshold = m_dFullDepth * dPosition;
  if (m_nMode == FURROWS_ALL && m_dPercentage < 100.0) m_nMode = FURROWS_SMALL;
}

void TFurrowsSorting::OnModeChosen(int nMode, double dSliderPosition) {
  m_nMode = std::clamp(nMode, static_cast<int>(FURROWS_ALL), static_cast<int>(FURROWS_DEEP));
  if (m_nMode == FURROWS_ALL) {
    m_dThreshold = m_dFullDepth;
    m_dPercentage = 100.0;
  } else {
    m_dPercentage = dSliderPosition * 100.0;
    m_dThreshold = m_dFullDepth * dSliderPosition;
  }
}

int TFurrowsSorting::SplitIndex() const {
  // Maps 100 % to 0 and 0 % to 249, the last of the 250 entries; 40 % gives 60 x 2.49 = 149.4, so
  // 149.
  return SaturatedRound((100.0 - std::clamp(m_dPercentage, 0.0, 100.0)) * 2.49);
}
