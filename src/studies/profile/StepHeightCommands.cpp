// The step-height frame driven from its context menu and study toolbars: the methods, the step
// side, the segment colour and, in cursor-set mode, the margin width and the number of cursor sets.
#include <vector>

#include "CmdUI.h"
#include "FrameHost.h"
#include "KXFillinMenus.h"
#include "StepHeightMeasurementReserve.h"
#include "StepHeightMenus.h"
#include "StudyMenus.h"
#include "resource.h"

namespace {

// A menu that cannot be filled is deleted here and null comes back, so the popup helper of
// BuildContextMenu leaves the entry out. A menu that is returned belongs to the caller.
template <class TMenu>
TMenu* NewFilled(int nChecked, UINT nMenuId) {
  auto* m = new TMenu;
  if (m->Fill(nChecked, nMenuId)) return m;
  delete m;
  return nullptr;
}

// The picks of the fill-in popups share one block of 1000 ids, so an id gives the item index and
// nothing about the popup it came from.
bool IsPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

}  // namespace

// The step entries go in after the position BuildMeasureMenu returns. The variable at holds the
// position of the last entry placed, and the helpers advance it before inserting; a negative start
// means there is no menu to extend.
BOOL CStepHeightMeasurementReserve::BuildContextMenu() {
  int at = BuildMeasureMenu();
  if (at < 0) return FALSE;
  CKXMenu& menu = *m_pMenu;
  auto item = [&](UINT nID) { menu.InsertTextItem(static_cast<UINT>(++at), MF_BYPOSITION, nID); };
  auto separator = [&] { menu.InsertTextItem(static_cast<UINT>(++at), MF_BYPOSITION | MF_SEPARATOR, 0); };
  auto popup = [&](CKXMenu* sub, UINT nID) {
    if (sub) menu.InsertPopup(static_cast<UINT>(++at), MF_BYPOSITION, sub, KXMenuTextFromResource(nID));
  };
  popup(NewStudyColourMenu(FALSE, ID_STEP_SEGMENT_COLOR), ID_STEP_SEGMENT_COLOR);
  separator();
  item(ID_STEP_AUTOMATIC_METHOD);
  item(ID_STEP_ISO_METHOD);
  item(ID_STEP_MANUAL_METHOD);
  separator();
  if (m_bCursorSetMode) {
    popup(NewFilled<CKXBarCoupleNbMenu>(-1, ID_STEP_CURSOR_SETS), ID_STEP_CURSOR_SETS);
    separator();
    popup(NewFilled<CKXMarginSizeMenu>(-1, ID_STEP_MARGIN_WIDTH), ID_STEP_MARGIN_WIDTH);
  } else {
    item(ID_STEP_SETTINGS);
  }
  separator();
  item(ID_STEP_POSITIVE);
  item(ID_STEP_NEGATIVE);
  separator();
  item(ID_STUDY_LINES);
  // The value list belongs after the fixed-scale entry, so at is moved there; when that entry is
  // absent, the filter and list entries are left out.
  at = menu.FindPosition(ID_STUDY_FIXED_SCALE);
  if (at >= 0) {
    separator();
    if (m_bCursorSetMode) {
      item(ID_STUDY_FILTER_SETTINGS);
      separator();
    }
    item(ID_STUDY_PARAMETER_LIST);
  }
  // A popup that could not be filled leaves the separators around it side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CStepHeightMeasurementReserve::RecomputeAndRedraw() {
  m_bAxesUpToDate = FALSE;
  ComputeMeasure();
  InvalidateInViews();
}

// Both getters also look at the reference bars, so a selection on either kind is cleared.
// OnCommand calls this before the automatic methods switch the bars off, so that a bar does not
// stay selected while hidden.
void CStepHeightMeasurementReserve::UnselectBarAndMover() {
  if (CMeasureBar* bar = GetSelectedBar()) bar->m_bSelected = FALSE;
  if (CBarMover* mover = GetSelectedBarMover()) mover->m_bSelected = FALSE;
}

// A popup choice arrives as two commands: the popup's own id, kept in m_nPendingFillInCommand,
// then an item pick that is read against it. Picking the step side already in force returns FALSE
// without a recomputation.
BOOL CStepHeightMeasurementReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STEP_SEGMENT_COLOR:
    case ID_STEP_MARGIN_WIDTH:
    case ID_STEP_CURSOR_SETS:
      // Stored before the popup is tracked, because the pick that follows carries an item index
      // and no popup id.
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_STEP_AUTOMATIC_METHOD:
    case ID_STEP_ISO_METHOD:
      m_nStepMethod = nID == ID_STEP_ISO_METHOD ? STEP_METHOD_ISO : STEP_METHOD_AUTOMATIC;
      UnselectBarAndMover();
      RecomputeAndRedraw();
      return TRUE;
    case ID_STEP_MANUAL_METHOD:
      m_nStepMethod = STEP_METHOD_MANUAL;
      // ActivateBarCouples returns at once for another method, so m_nStepMethod has to be set
      // before it.
      ActivateBarCouples();
      RecomputeAndRedraw();
      return TRUE;
    case ID_STUDY_PARAMETER_LIST: return EditDisplayedValues();
    case ID_STEP_SETTINGS: return EditStepSettings();
    case ID_STUDY_FILTER_SETTINGS: return EditFilterSettings();
    case ID_STEP_POSITIVE:
    case ID_STEP_NEGATIVE: {
      const BOOL positive = nID == ID_STEP_POSITIVE;
      if (m_bPositiveSteps == positive) return FALSE;
      m_bPositiveSteps = positive;
      RecomputeAndRedraw();
      return TRUE;
    }
    default: break;
  }
  if (!IsPick(nID)) return CProfileMeasureReserve::OnCommand(nID);
  const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL handled = FALSE;
  switch (m_nPendingFillInCommand) {
    case ID_STEP_SEGMENT_COLOR:
      // item 7 is never taken for the zones
      if (k != m_MarginColor && k != 7 && k <= kMaxFrameColorIndex) {
        m_MarginColor = k;
        handled = TRUE;
      }
      break;
    case ID_STEP_MARGIN_WIDTH:
      if (k < kStepMarginCount) {
        // A negative table entry stands for the automatic margin; m_dMarginSize then holds
        // kStepAutomaticMargin, the value the zone search starts from.
        m_bAutomaticMargin = kStepMargins[k] < 0;
        m_dMarginSize = m_bAutomaticMargin ? kStepAutomaticMargin : kStepMargins[k];
        m_bAxesUpToDate = FALSE;
        ComputeMeasure();
        handled = TRUE;
      }
      break;
    case ID_STEP_CURSOR_SETS:
      if (k < CKXBarCoupleNbMenu::kItems && nCoupleOfBarsNb != 2 * (k + 1)) {
        // A cursor set is two couples, left and right: item 2 asks for 3 sets, so 6 couples. The
        // recomputation comes through ActivateBarCouples.
        nCoupleOfBarsNb = 2 * (k + 1);
        ActivateBarCouples();
        handled = TRUE;
      }
      break;
    default: return CProfileMeasureReserve::OnCommand(nID);
  }
  InvalidateInViews();
  return handled;
}

void CStepHeightMeasurementReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  UINT id = pCmdUI->m_nID;
  int item = -1;
  // An item of a popup is turned into its menu's id plus an index, so the popup's own entry and
  // its items share a case below; item stays -1 for the entry itself.
  if (auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu); menu && IsPick(id)) {
    item = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    id = menu->m_nMenuId;
  }
  const bool automatic = m_nStepMethod == STEP_METHOD_AUTOMATIC || m_nStepMethod == STEP_METHOD_ISO;
  switch (id) {
    case ID_STEP_SEGMENT_COLOR:
      if (item >= 0) pCmdUI->SetCheck(item == m_MarginColor);
      return;
    case ID_STEP_AUTOMATIC_METHOD:
      pCmdUI->SetRadio(m_nStepMethod == STEP_METHOD_AUTOMATIC);
      // With a maximum of 100, 99 steps leave the entry enabled and 100 grey it.
      pCmdUI->Enable(m_nbSteps < m_nMaxNbStepsForAutomaticMethod2);
      return;
    case ID_STEP_MANUAL_METHOD: pCmdUI->SetRadio(m_nStepMethod == STEP_METHOD_MANUAL); return;
    case ID_STEP_TWO_BARS: pCmdUI->SetRadio(m_nStepMethod == STEP_METHOD_NONE); return;
    case ID_STEP_ISO_METHOD: pCmdUI->SetRadio(m_nStepMethod == STEP_METHOD_ISO); return;
    case ID_STEP_MARGIN_WIDTH:
      pCmdUI->Enable(m_nStepMethod == STEP_METHOD_AUTOMATIC);
      if (item >= 0) {
        const bool entry = item < kStepMarginCount;
        const bool autoEntry = entry && kStepMargins[item] < 0;
        // Testing doubles for equality works because OnCommand copies the table entry itself; a
        // margin that is not in the table ticks no item.
        pCmdUI->SetCheck(entry && (m_bAutomaticMargin ? autoEntry : !autoEntry && kStepMargins[item] == m_dMarginSize));
      }
      return;
    case ID_STEP_POSITIVE:
    case ID_STEP_NEGATIVE:
      pCmdUI->SetRadio(m_bPositiveSteps == (id == ID_STEP_POSITIVE));
      pCmdUI->Enable(automatic);
      return;
    case ID_STEP_SETTINGS: pCmdUI->Enable(TRUE); return;
    case ID_STEP_CURSOR_SETS:
      pCmdUI->Enable(!automatic);
      if (item >= 0) pCmdUI->SetCheck(nCoupleOfBarsNb / 2 == item + 1);
      // The inverse of the pick: 4 couples are 2 sets, which ticks item 1.
      return;
    case ID_STUDY_FILTER_SETTINGS: pCmdUI->Enable(!automatic); return;
    default: CProfileMeasureReserve::OnUpdateCommandUI(pCmdUI);
  }
}
