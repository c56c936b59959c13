// The peak count frame's commands: colours, bars, lines, counting mode, views, density and base level.
#include <cmath>

#include "Axis.h"
#include "CmdUI.h"
#include "StudyFrameParts.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "PcdBaseLevelDlg.h"
#include "PcdReserve.h"
#include "StudyMenus.h"
#include "SurfaceStudyDialogs.h"
#include "resource.h"
#include "Utilities.h"

// The base class builds its own menu first; deleting position 0 until the menu is empty leaves
// m_pMenu in place, so that the two tables below decide its whole content. A 0 in either table
// becomes a separator.
BOOL CPcdReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  while (menu.GetItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  const UINT colours[] = {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, 0, ID_STUDY_AXES_COLOR,
                          ID_STUDY_TEXT_COLOR, ID_STUDY_CURVE_COLOR, ID_STUDY_HISTOGRAM_COLOR};
  for (UINT id : colours) {
    if (id == 0) {
      menu.AppendTextItem(MF_SEPARATOR);
      continue;
    }
    // Only the backgrounds may be "no colour".
    const BOOL full = id == ID_STUDY_BACKGROUND_COLOR || id == ID_STUDY_GRAPH_BK_COLOR;
    // A null colour menu is skipped, which can leave two separators next to each other;
    // RemoveDoubledSeparators at the end tidies that.
    if (CKXColorMenu* c = NewStudyColourMenu(full, id)) menu.AppendPopup(c, KXMenuTextFromResource(id));
  }
  const UINT items[] = {0, ID_ABBOTT_BARS_SETTINGS, 0, ID_STUDY_LINES, 0, ID_PCD_COUNT_GRAINS, ID_PCD_COUNT_PEAKS,
                        0, ID_PCD_HISTOGRAM_VIEW, ID_PCD_AREA_VIEW, ID_PCD_LOG_VIEW, 0, ID_PCD_PEAK_NUMBER,
                        ID_PCD_PEAK_DENSITY, 0, ID_PCD_BASE_LEVEL};
  for (UINT id : items) {
    if (id == 0) menu.AppendTextItem(MF_SEPARATOR);
    else menu.AppendTextItem(0, id);
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Switching the view needs no new count, because the three profiles are computed together. The
// counting mode is not checked here: OnCommand refuses the curve views before calling it.
void CPcdReserve::SetDisplay(int nDisplay) {
  m_nDisplay = nDisplay;
  InvalidateInViews();
}

// m_bUseLpe has to change before ComputeDistribution runs, since that picks both the cache and the
// counting method by it. Going back to a mode already counted restores its cache.
BOOL CPcdReserve::SetCountingMode(BOOL bUseLpe) {
  if (m_bUseLpe == bUseLpe) return FALSE;
  m_bUseLpe = bUseLpe;
  // The curves exist for island counting only.
  if (bUseLpe && m_nDisplay != DISPLAY_HISTOGRAM) m_nDisplay = DISPLAY_HISTOGRAM;
  ComputeDistribution();
  InvalidateInViews();
  return TRUE;
}

// The samples stay whole counts in both modes; UpdateAxes changes the Z step and the labels, so
// nothing is counted again.
BOOL CPcdReserve::SetDensity(BOOL bUseDensity) {
  if (m_bUseDensity == bUseDensity) return FALSE;
  m_bUseDensity = bUseDensity;
  InvalidateInViews();
  UpdateAxes();
  return TRUE;
}

BOOL CPcdReserve::EditBars() {
  CDensitySettings dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_dTotal = std::fabs(m_pAltitudeAxis->m_dMax - m_pAltitudeAxis->m_dMin);
  dlg.m_dNumber = m_nSlices;
  // The width follows from the axis span: 50 units in 25 slices give 2 units each. The test keeps
  // a zero count from dividing.
  dlg.m_dWidth = m_nSlices > 0 ? dlg.m_dTotal / m_nSlices : 0;
  dlg.m_strUnit = m_pAltitudeAxis->m_strUnit;
  dlg.m_nMin = kMinSlices;
  dlg.m_nMax = kMaxSlices;
  if (dlg.DoModal() != IDOK) return FALSE;
  // SetSliceCount checks the converted number again and returns FALSE when it equals the current
  // one, so OK without a change reports no change.
  return SetSliceCount(SaturatedLong(dlg.m_dNumber));
}

BOOL CPcdReserve::SetSliceCount(int n) {
  // The dialog refuses numbers outside its range; a count the level map cannot hold is not taken.
  if (n == m_nSlices || n < kMinSlices || n > kMaxSlices) return FALSE;
  m_nSlices = n;
  m_pAltitudeAxis->m_nFixedIntervals = n;
  // The cached profiles have one sample per old slice, and a cache left valid would be restored at
  // the old length. The segmentation does not depend on the slices: CountPeaks passes it their
  // number at each count.
  m_bGrainCacheValid = m_bPeakCacheValid = FALSE;
  ComputeDistribution();
  InvalidateInViews();
  return TRUE;
}

// Only CountGrains reads the base level, so the peak cache stays valid. The redraw is left to the
// caller, as EditBaseLevel does.
BOOL CPcdReserve::SetBaseLevel(int nBaseLevel) {
  if (nBaseLevel != 0 && nBaseLevel != 1) return FALSE;
  m_nBaseLevel = nBaseLevel;
  m_bGrainCacheValid = FALSE;
  ComputeDistribution();
  return TRUE;
}

BOOL CPcdReserve::EditBaseLevel() {
  CPcdBaseLevelDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.m_nBaseLevel = m_nBaseLevel;
  // Cancel short-circuits the test and leaves the level as it was.
  const BOOL ok = dlg.DoModal() == IDOK && SetBaseLevel(dlg.m_nBaseLevel);
  InvalidateInViews();
  return ok;
}

// The result tells whether the command changed something, so a choice already in force returns
// FALSE.
BOOL CPcdReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  switch (nID) {
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_GRAPH_BK_COLOR:
    case ID_STUDY_AXES_COLOR:
    case ID_STUDY_TEXT_COLOR:
    case ID_STUDY_CURVE_COLOR:
    case ID_STUDY_HISTOGRAM_COLOR:
      // The popups the toolbar drops are the context menu's.
      if (!m_pMenu || !m_pMenu->m_hMenu) BuildContextMenu();
      return CMetrologyReserve::OnCommand(nID);
    case ID_ABBOTT_BARS_SETTINGS: return EditBars();
    case ID_STUDY_LINES:
      m_bWithLines = !m_bWithLines;
      InvalidateInViews();
      return TRUE;
    case ID_PCD_COUNT_GRAINS: return SetCountingMode(FALSE);
    case ID_PCD_COUNT_PEAKS: return SetCountingMode(TRUE);
    case ID_PCD_HISTOGRAM_VIEW:
      SetDisplay(DISPLAY_HISTOGRAM);
      return TRUE;
    case ID_PCD_AREA_VIEW:
      // The same rule greys the entry in OnUpdateCommandUI; the test here also covers a command
      // that arrives by another way.
      if (m_bUseLpe) return FALSE;
      SetDisplay(DISPLAY_AREA);
      return TRUE;
    case ID_PCD_LOG_VIEW:
      if (m_bUseLpe) return FALSE;
      m_nDisplay = DISPLAY_LOG;
      // This view is announced through the document, with the frame as the hint object, instead of
      // through SetDisplay. Without a document the field still changes.
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      return TRUE;
    // Outside the histogram view the short-circuit returns FALSE and leaves m_bUseDensity alone.
    case ID_PCD_PEAK_NUMBER: return m_nDisplay == DISPLAY_HISTOGRAM && SetDensity(FALSE);
    case ID_PCD_PEAK_DENSITY: return m_nDisplay == DISPLAY_HISTOGRAM && SetDensity(TRUE);
    case ID_PCD_BASE_LEVEL: return m_nDisplay == DISPLAY_LOG && EditBaseLevel();
    default: break;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CPcdReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  // The axis and text picks show the colours the axes hold.
  if (IsColourPick(id)) {
    auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
    if (menu && (menu->m_nMenuId == ID_STUDY_AXES_COLOR || menu->m_nMenuId == ID_STUDY_TEXT_COLOR)) {
      // The distance from KX_FIRST_AUTO_COMMAND is the colour index: the pick at
      // KX_FIRST_AUTO_COMMAND + 6 is checked when the axis holds colour 6. The altitude axis is
      // read for the four, which ApplyAxisStyle styles in one call. Picks of other popups go on to
      // the base class.
      const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
      const int held = menu->m_nMenuId == ID_STUDY_AXES_COLOR ? m_pAltitudeAxis->m_nAxisColor
                                                              : m_pAltitudeAxis->m_nTextColor;
      pCmdUI->SetCheck(n == held);
      return;
    }
  }
  switch (id) {
    case ID_ABBOTT_BARS_SETTINGS: pCmdUI->Enable(TRUE); return;
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_bWithLines); return;
    case ID_PCD_COUNT_GRAINS: pCmdUI->SetRadio(!m_bUseLpe); return;
    case ID_PCD_COUNT_PEAKS: pCmdUI->SetRadio(m_bUseLpe); return;
    case ID_PCD_HISTOGRAM_VIEW: pCmdUI->SetRadio(m_nDisplay == DISPLAY_HISTOGRAM); return;
    case ID_PCD_AREA_VIEW:
      pCmdUI->Enable(!m_bUseLpe);
      pCmdUI->SetRadio(m_nDisplay == DISPLAY_AREA);
      return;
    case ID_PCD_LOG_VIEW:
      pCmdUI->Enable(!m_bUseLpe);
      pCmdUI->SetRadio(m_nDisplay == DISPLAY_LOG);
      return;
    case ID_PCD_PEAK_NUMBER:
    case ID_PCD_PEAK_DENSITY:
      pCmdUI->Enable(m_nDisplay == DISPLAY_HISTOGRAM);
      pCmdUI->SetRadio(id == ID_PCD_PEAK_DENSITY ? m_bUseDensity : !m_bUseDensity);
      return;
    case ID_PCD_BASE_LEVEL: pCmdUI->Enable(m_nDisplay == DISPLAY_LOG); return;
    default: break;
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}
