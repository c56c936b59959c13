// The motifs analysis frame's commands: colours, marker symbols, display modes, peaks or pits, the
// open and closed motifs, the segmentation options, the export and the parameter list.
#include <memory>

#include "CmdUI.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Lpe.h"
#include "LpeOptionsDlg.h"
#include "LpeReserve.h"
#include "ProxyBarGraph.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "WinApp.h"
#include "resource.h"

namespace {

// Symbol kinds run from 1 to 7. The base id itself stands for no symbol, which is why IsLpeSymbol
// leaves it out: base + 1 is kind 1 and base + 7 is kind 7.
constexpr int kLpeSymbolKinds = 7;

// The range is wider than the colour set, so OnCommand still checks the index against
// STANDARD_COLOR_COUNT.
bool IsLpeColourPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }
bool IsLpeSymbol(UINT nID) { return nID > ID_CHART_SYMBOL_BASE && nID <= ID_CHART_SYMBOL_BASE + kLpeSymbolKinds; }
bool IsLpeOwnColour(UINT nID) {
  return nID == ID_STUDY_IMAGE_BK_COLOR || nID == ID_LPE_POINTS_COLOR || nID == ID_LPE_WATERSHED_COLOR;
}

}  // namespace

void CLpeReserve::Redraw() {
  // State 3 makes the next DoDrawings rebuild the cached image; without it the old picture would
  // be drawn again.
  m_nRedrawState = 3;
  InvalidateInViews();
}

BOOL CLpeReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  // Only the menu object of the base is kept: its entries are deleted one by one from the top and
  // this frame's list is built from nothing.
  CKXMenu& menu = *m_pMenu;
  while (menu.GetMenuItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  // Once appended, the palette menu belongs to the context menu; if it cannot be filled it never
  // gets there and is deleted here.
  auto* palettes = new CKXPaletteMenu;
  if (palettes->Fill(m_pDocument ? &m_pDocument->m_Palettes : nullptr, -1, 8, TRUE, ID_STUDY_PALETTE))
    menu.AppendPopup(palettes, KXMenuTextFromResource(ID_STUDY_PALETTE));
  else
    delete palettes;
  auto colours = [&](UINT id, BOOL bFullSet) {
    if (CKXColorMenu* c = NewStudyColourMenu(bFullSet, id)) menu.AppendPopup(c, KXMenuTextFromResource(id));
  };
  menu.AppendTextItem(MF_SEPARATOR);
  colours(ID_STUDY_BACKGROUND_COLOR, TRUE);
  colours(ID_STUDY_IMAGE_BK_COLOR, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  colours(ID_STUDY_NM_COLOR, FALSE);
  menu.AppendTextItem(MF_SEPARATOR);
  colours(ID_LPE_POINTS_COLOR, TRUE);
  colours(ID_LPE_WATERSHED_COLOR, FALSE);
  menu.AppendTextItem(MF_SEPARATOR);
  const int kind = m_PointsDescriptor.m_nSymbolKind;
  // The popup carries the text of the current symbol, so kind 3 takes that of base + 3; a kind
  // outside 1 to 7 falls back to the general text.
  const UINT shown = kind >= 1 && kind <= kLpeSymbolKinds ? ID_CHART_SYMBOL_BASE + kind : ID_CHART_POINTS_MOTIF;
  menu.AppendPopup(NewChartSymbolMenu(), KXMenuTextFromResource(shown));
  // 0 stands for a separator.
  for (UINT id : {0u, static_cast<UINT>(ID_LPE_OVERLAY_VIEW), static_cast<UINT>(ID_LPE_MOTIFS_VIEW),
                  static_cast<UINT>(ID_LPE_COLOUR_MOTIFS), static_cast<UINT>(ID_LPE_SELECTABLE_MOTIFS), 0u,
                  static_cast<UINT>(ID_LPE_SHOW_OPEN), static_cast<UINT>(ID_LPE_SHOW_CLOSED), 0u,
                  static_cast<UINT>(ID_LPE_DETECT_PEAKS), static_cast<UINT>(ID_LPE_DETECT_PITS), 0u,
                  static_cast<UINT>(ID_STUDY_NORMALIZE), 0u, static_cast<UINT>(ID_LPE_OPTIONS),
                  static_cast<UINT>(ID_LPE_EXPORT), 0u, static_cast<UINT>(ID_STUDY_PARAMETER_LIST)}) {
    if (id == 0)
      menu.AppendTextItem(MF_SEPARATOR);
    else
      menu.AppendTextItem(0, id);
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CLpeReserve::CustomizeToolbar() {
  const int kind = m_PointsDescriptor.m_nSymbolKind;
  if (kind >= 1 && kind <= kLpeSymbolKinds)
    UpdateToolbarCommand(ID_CHART_POINTS_MOTIF, IDR_CHART_SYMBOL_TOOLBAR, ID_CHART_SYMBOL_BASE + kind);
}

// Colour commands, picks and symbols are sorted out before the switch, and what nobody handles
// goes to the base at the end. The handlers here return FALSE when the picture stays as it was.
BOOL CLpeReserve::OnCommand(UINT nID) {
  CWinApp* app = AfxGetApp();
  if (!app || !app->m_pMainWnd) return FALSE;
  CWaitCursor wait;
  BOOL result = FALSE;
  // For changes to what the segmentation starts from: peaks or pits, the filter and the
  // thresholds. The switches for open and closed motifs call ComputeSegmentation alone, without
  // the reset.
  auto newSegmentation = [&]() {
    CNewProxyBagraphLevel level;
    level.SetStage(20, 100);
    ResetSegmentation();
    level.SetStage(100, 100);
    ComputeSegmentation();
  };
  if (IsLpeOwnColour(nID) || nID == ID_STUDY_BACKGROUND_COLOR) {
    // First of two steps: the command is remembered and its popup opened; the chosen colour comes
    // back later as a pick. Without a built menu no popup opens.
    m_nPendingFillInCommand = nID;
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
      FrameTrackMenuUnderToolbarButton(nID, sub);
    return FALSE;
  }
  if (nID == ID_CHART_POINTS_MOTIF) {
    // Unlike the one in the context menu, this popup is never appended to a menu, so it is freed
    // here after use.
    std::unique_ptr<CKXMenu> popup(NewChartSymbolMenu());
    FrameTrackMenuUnderToolbarButton(nID, popup.get());
    return FALSE;
  }
  if (IsLpeColourPick(nID)) {
    const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    // The pick holds only a colour index; the remembered command tells where it goes. Base + 8
    // after ID_LPE_POINTS_COLOR sets m_PointColor to 8. A null target means a colour kept by the
    // base.
    int* target = m_nPendingFillInCommand == ID_STUDY_IMAGE_BK_COLOR  ? &m_ImageBkColor
                  : m_nPendingFillInCommand == ID_LPE_POINTS_COLOR    ? &m_PointColor
                  : m_nPendingFillInCommand == ID_LPE_WATERSHED_COLOR ? &m_LPEColor
                                                                      : nullptr;
    if (target) {
      if (k != *target && k < STANDARD_COLOR_COUNT) {
        *target = k;
        m_nRedrawState = 3;
        result = TRUE;
      }
    } else {
      result = CImageReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  if (IsLpeSymbol(nID)) {
    const int kind = static_cast<int>(nID - ID_CHART_SYMBOL_BASE);
    if (kind == m_PointsDescriptor.m_nSymbolKind) return FALSE;
    m_PointsDescriptor.m_nSymbolKind = kind;
    CustomizeToolbar();
    Redraw();
    return TRUE;
  }
  switch (nID) {
    case ID_LPE_DETECT_PEAKS:
    case ID_LPE_DETECT_PITS: {
      const BOOL peaks = nID == ID_LPE_DETECT_PEAKS;
      if (m_bAnalysePeaks == peaks) return FALSE;
      m_bAnalysePeaks = peaks;
      newSegmentation();
      Redraw();
      return TRUE;
    }
    case ID_LPE_OVERLAY_VIEW:
    case ID_LPE_MOTIFS_VIEW:
    case ID_LPE_COLOUR_MOTIFS:
    case ID_LPE_SELECTABLE_MOTIFS: {
      // The mode is the distance from the first id plus 1, so the four ids must be consecutive and
      // in the order of the modes: the overlay gives 1, the id after it 2. OnUpdateCommandUI
      // relies on the same rule.
      const int display = static_cast<int>(nID - ID_LPE_OVERLAY_VIEW) + 1;
      if (display == m_nDisplay) return FALSE;
      // Must be worked out before SetDisplay replaces the old mode.
      const bool bSelectableChange = display == DISPLAY_SELECTABLE || m_nDisplay == DISPLAY_SELECTABLE;
      SetDisplay(display);
      if (bSelectableChange) {
        // The selectable mode disregards the open and closed switches. If one kind was hidden,
        // entering or leaving that mode changes the set of motifs and needs a new segmentation;
        // otherwise only the results have to be refreshed.
        if (!m_bShowOpenedMotifs || !m_bShowClosedMotifs)
          ComputeSegmentation();
        else
          RefreshResults();
      }
      Redraw();
      return TRUE;
    }
    case ID_LPE_SHOW_OPEN:
    case ID_LPE_SHOW_CLOSED: {
      BOOL& flag = nID == ID_LPE_SHOW_OPEN ? m_bShowOpenedMotifs : m_bShowClosedMotifs;
      BOOL& other = nID == ID_LPE_SHOW_OPEN ? m_bShowClosedMotifs : m_bShowOpenedMotifs;
      flag = !flag;
      // At least one kind stays shown: with open on and closed off, switching open off turns
      // closed on.
      if (!other) other = TRUE;
      if (m_pLpe) m_pLpe->BuildMotifList();
      ComputeSegmentation();
      Redraw();
      return TRUE;
    }
    case ID_LPE_OPTIONS: {
      CLpeOptionsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
      dlg.m_nFilterSize = m_nFilterSize;
      dlg.m_bUseHeight = m_bUseHeightAsThreshold;
      // A threshold not in use is not passed in, so the dialog keeps its own starting value. After
      // OK both values are taken over, used or not, and the segmentation runs again even if
      // nothing was altered.
      if (m_bUseHeightAsThreshold) dlg.SetHeightThreshold(m_dThresholdHeight);
      dlg.m_bUseArea = m_bUseAreaAsThreshold;
      if (m_bUseAreaAsThreshold) dlg.SetAreaThreshold(m_dThresholdArea);
      if (dlg.DoModal() != IDOK) return FALSE;
      m_nFilterSize = dlg.m_nFilterSize;
      m_bUseHeightAsThreshold = dlg.m_bUseHeight;
      m_bUseAreaAsThreshold = dlg.m_bUseArea;
      m_dThresholdHeight = dlg.GetHeightThreshold();
      m_dThresholdArea = dlg.GetAreaThreshold();
      newSegmentation();
      Redraw();
      return TRUE;
    }
    case ID_LPE_EXPORT:
      ExportMotifsData();
      return FALSE;
    case ID_STUDY_PARAMETER_LIST:
      if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
      RefreshResults();
      Redraw();
      return TRUE;
    default:
      break;
  }
  result = CImageReserve::OnCommand(nID);
  if (result) m_nRedrawState = 3;
  return result;
}

void CLpeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  UINT id = pCmdUI->m_nID;
  int pick = -1;
  // An entry of a colour popup knows only its index; the menu that holds it tells which colour is
  // meant. The id is replaced by that menu's, and pick is kept for the check mark.
  if (IsLpeColourPick(id)) {
    const auto* menu = dynamic_cast<const CKXMenu*>(pCmdUI->m_pMenu);
    if (!menu) {
      CImageReserve::OnUpdateCommandUI(pCmdUI);
      return;
    }
    pick = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    id = menu->m_nMenuId;
  }
  // The image background shows only where points are painted with it: in the motifs view, or in
  // the coloured view while one kind of motif is hidden. Elsewhere its command is disabled.
  const bool bImageBk = m_nDisplay == DISPLAY_MOTIFS ||
                        (m_nDisplay == DISPLAY_COLOURS && (!m_bShowOpenedMotifs || !m_bShowClosedMotifs));
  auto colour = [&](int nColour, bool bEnabled) {
    pCmdUI->Enable(bEnabled);
    if (pick >= 0) pCmdUI->SetCheck(pick == nColour);
  };
  if (IsLpeSymbol(id)) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(static_cast<int>(id - ID_CHART_SYMBOL_BASE) == m_PointsDescriptor.m_nSymbolKind);
    return;
  }
  switch (id) {
    case ID_STUDY_IMAGE_BK_COLOR: colour(m_ImageBkColor, bImageBk); return;
    case ID_LPE_POINTS_COLOR: colour(m_PointColor, true); return;
    case ID_LPE_WATERSHED_COLOR: colour(m_LPEColor, true); return;
    case ID_LPE_DETECT_PEAKS:
    case ID_LPE_DETECT_PITS:
      pCmdUI->Enable(TRUE);
      // Comparing the two truth values checks exactly one of the pair.
      pCmdUI->SetCheck((id == ID_LPE_DETECT_PEAKS) == (m_bAnalysePeaks != FALSE));
      return;
    case ID_LPE_OVERLAY_VIEW:
    case ID_LPE_MOTIFS_VIEW:
    case ID_LPE_COLOUR_MOTIFS:
    case ID_LPE_SELECTABLE_MOTIFS:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetCheck(static_cast<int>(id - ID_LPE_OVERLAY_VIEW) + 1 == m_nDisplay);
      return;
    case ID_LPE_SHOW_OPEN:
    case ID_LPE_SHOW_CLOSED:
      // In the selectable mode both kinds count as shown, so the entries are checked and cannot be
      // changed.
      pCmdUI->Enable(m_nDisplay != DISPLAY_SELECTABLE);
      pCmdUI->SetCheck(m_nDisplay == DISPLAY_SELECTABLE ||
                       (id == ID_LPE_SHOW_OPEN ? m_bShowOpenedMotifs : m_bShowClosedMotifs));
      return;
    case ID_CHART_POINTS_MOTIF:
    case ID_LPE_OPTIONS:
    case ID_LPE_EXPORT:
    case ID_STUDY_PARAMETER_LIST:
      pCmdUI->Enable(TRUE);
      return;
    default:
      break;
  }
  CImageReserve::OnUpdateCommandUI(pCmdUI);
}
