/*
 * Writes a study frame's identity, abilities and margins straight into its fields, for use while
 * the frame sets its defaults.
 */
#include "StudyFrameKind.h"

#include "MetrologyReserve.h"

void SetStudyFrameKind(CReserve& frame, int nToolbarId, UINT nSettingsSectionId, UINT nWays) {
  frame.m_nToolbarId = nToolbarId;
  frame.m_nSettingsSectionId = nSettingsSectionId;
  // Flags combine by bits: 5 turns on interactive and normalisable. A bit left out never clears a
  // field.
  if (nWays & FRAME_INTERACTIVE) frame.m_bInteractive = TRUE;
  if (nWays & FRAME_ACTIVATABLE) frame.m_bActivatable = TRUE;
  if (nWays & FRAME_NORMALISABLE) frame.m_bNormalisable = TRUE;
  if (nWays & FRAME_DOUBLE_CLICKS) frame.m_bTakesDblClk = TRUE;
  if (nWays & FRAME_PREFERRED_VIEW) frame.m_nClassFlag = 1;
  if (nWays & FRAME_OWN_VERTICAL_SCALE)
    if (auto* study = dynamic_cast<CMetrologyReserve*>(&frame)) study->m_bVerticalScale = FALSE;
}

void SetStudyMargins(CMetrologyReserve& frame, int nLeft, int nTop, int nRight, int nBottom) {
  frame.m_nMarginLeft = nLeft;
  frame.m_nMarginTop = nTop;
  frame.m_nMarginRight = nRight;
  frame.m_nMarginBottom = nBottom;
}
