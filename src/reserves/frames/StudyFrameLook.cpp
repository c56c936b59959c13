/*
 * Stores the toolbar, settings section and graph margins in the frame's fields as given, with no
 * checks and no redraw.
 */
#include "StudyFrameLook.h"

#include "MetrologyReserve.h"

void SetStudyToolbarAndSection(CReserve& frame, int nToolbarId, UINT nSettingsSectionId) {
  frame.m_nToolbarId = nToolbarId;
  frame.m_nSettingsSectionId = nSettingsSectionId;
}

void SetGraphMargins(CMetrologyReserve& frame, int nLeft, int nTop, int nRight, int nBottom) {
  frame.m_nMarginLeft = nLeft;
  frame.m_nMarginTop = nTop;
  frame.m_nMarginRight = nRight;
  frame.m_nMarginBottom = nBottom;
}
