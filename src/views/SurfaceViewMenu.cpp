// The surface view's context menu, its commands and their update.
#include <cmath>

#include "CmdUI.h"
#include "DIB.h"
#include "GLRenderContext.h"
#include "GLWnd.h"
#include "KXFillinMenus.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "NormalisationModes.h"
#include "PreviewHost.h"
#include "StandardColors.h"
#include "SurfaceView.h"
#include "Saturated.h"

namespace {

// Pairs a command or submenu id with the number of the icon that BuildContextMenu puts on its menu
// entry.
struct TIcon {
  UINT nCommand;
  UINT nIcon;
};

// Icons of the menu's commands and submenus.
constexpr TIcon kIcons[] = {
    {ID_SURFACE_PSEUDO_COLOR, 459},      {ID_SURFACE_PHOTO, 911},         {ID_SURFACE_PHOTO_REALISTIC, 912},
    {ID_STUDY_PALETTE, 749},           {ID_SURFACE_SECONDARY_PALETTE, 890}, {ID_SURFACE_ALPHA, 913},
    {ID_SURFACE_BETA, 914},              {ID_SURFACE_CONTRAST, 915},      {ID_SURFACE_INTENSITY, 916},
    {ID_SURFACE_GRAIN_BACKGROUND, 887},  {ID_SURFACE_GRAIN_COLOR, 888},   {ID_SURFACE_SELECTED_GRAIN_COLOR, 889},
    {ID_STUDY_NORMALIZE, 776},
};

template <class TMenu>
TMenu* NewSubmenu() {
  return new TMenu;
}

}  // namespace

// Turns any exception from GetPaletteAt into a null result, so that OnPaletteCommand can treat a
// choice without a palette as no change.
CKXPalette* CSurfaceView::SafePaletteAt(int nIndex) const {
  try {
    return GetPaletteAt(nIndex);
  } catch (...) {
    return nullptr;  // no document or no palette there: nothing to change
  }
}

// Rebuilds the menu from the view's current state, so no entry of an earlier opening survives. The
// submenus share one range of command ids, which is why OnViewCommand needs m_nCurrentSubmenu to
// tell them apart. The current choice handed to Fill is the inverse of the arithmetic in
// OnViewCommand, so change both together.
void CSurfaceView::BuildContextMenu() {
  m_menu.DestroyAll();
  m_menu.CreatePopupMenu();
  m_menu.m_bPopup = TRUE;
  if (!m_pStudiable) return;
  const int kind = m_pStudiable->GetStudiableType();
  if (kind == STUDIABLE_SURFACE) {
    if (m_bShowTypeItems) {
      m_menu.AppendTextItem(MF_STRING, ID_SURFACE_PSEUDO_COLOR);
      if (m_bAllowPhoto) m_menu.AppendTextItem(MF_STRING, ID_SURFACE_PHOTO);
      if (m_bAllowRealistic) m_menu.AppendTextItem(MF_STRING, ID_SURFACE_PHOTO_REALISTIC);
      if (m_bAllowOpenGL) m_menu.AppendTextItem(MF_STRING, ID_SURFACE_OPENGL);
      m_menu.AppendTextItem(MF_SEPARATOR);
    }
    // A negative index, for a palette that is not found, falls back to entry 0.
    const int current = std::max(0, GetPaletteIndex(m_pPalette));
    auto* pal = new CKXPaletteMenu;
    // A submenu that Fill rejects is never appended, so it must be deleted here.
    if (pal->Fill(current, 4, TRUE, ID_STUDY_PALETTE))
      m_menu.AppendPopup(pal, KXMenuTextFromResource(ID_STUDY_PALETTE));
    else
      delete pal;
    if (m_bSecondaryPaletteMode) {
      // Entry 1 is the fallback both for a missing secondary palette and for one without an index.
      const int idx = m_pSecondaryPalette ? GetPaletteIndex(m_pSecondaryPalette) : 1;
      auto* pal2 = new CKXPaletteMenu;
      if (pal2->Fill(idx < 0 ? 1 : idx, 4, TRUE, ID_SURFACE_SECONDARY_PALETTE))
        m_menu.AppendPopup(pal2, KXMenuTextFromResource(ID_SURFACE_SECONDARY_PALETTE));
      else
        delete pal2;
    }
    // Display type 2 is the one set by ID_SURFACE_PHOTO_REALISTIC; the lighting submenus are
    // offered for it alone.
    if (m_nDisplayType == 2) {
      m_menu.AppendTextItem(MF_SEPARATOR);
      auto* alpha = new CKXAngleMenu;
      // Choices are steps of 10 degrees: an alpha of 120 is choice 12, and OnViewCommand turns 12
      // back into 120. Beta works the same way in steps of 5.
      alpha->Fill(0, 360, 10, m_nAlpha / 10, 9, TRUE, ID_SURFACE_ALPHA);
      m_menu.AppendPopup(alpha, KXMenuTextFromResource(ID_SURFACE_ALPHA));
      auto* beta = new CKXAngleMenu;
      beta->Fill(0, 90, 5, m_nBeta / 5, 9, TRUE, ID_SURFACE_BETA);
      m_menu.AppendPopup(beta, KXMenuTextFromResource(ID_SURFACE_BETA));
      auto* contrast = new CKXAngleMenu;
      // One choice is half a unit of contrast: 1.5 is choice 3, and 3 / 2.0 gives 1.5 back.
      contrast->Fill(0, 21, 1, SaturatedLong(m_dContrast * 2), 7, TRUE, ID_SURFACE_CONTRAST);
      m_menu.AppendPopup(contrast, KXMenuTextFromResource(ID_SURFACE_CONTRAST));
      auto* intensity = new CKXPercentMenu;
      // The scale runs backwards: a higher choice means a lower m_dIntensity. An intensity of 1.0
      // gives (2 - 1.0) * 10 - 3 = 7, while choice 0 stands for 1.7 and choice 14 for 0.3.
      intensity->Fill(30, 170, 10, SaturatedLong((2 - m_dIntensity) * 10 - 3), 7, TRUE, ID_SURFACE_INTENSITY);
      m_menu.AppendPopup(intensity, KXMenuTextFromResource(ID_SURFACE_INTENSITY));
    }
    m_menu.AppendTextItem(MF_SEPARATOR);
  } else if (kind == STUDIABLE_BINARY_IMAGE) {
    // The grain colours are stored as the choice number itself, so they go to Fill and come back
    // in OnViewCommand without conversion.
    auto* bg = new CKXColorMenu;
    bg->Fill(m_nGrainBackgroundColor, 8, TRUE, TRUE, ID_SURFACE_GRAIN_BACKGROUND);
    m_menu.AppendPopup(bg, KXMenuTextFromResource(ID_SURFACE_GRAIN_BACKGROUND));
    auto* grains = new CKXColorMenu;
    grains->Fill(m_nGrainColor, 8, TRUE, TRUE, ID_SURFACE_GRAIN_COLOR);
    m_menu.AppendPopup(grains, KXMenuTextFromResource(ID_SURFACE_GRAIN_COLOR));
    if (m_bGrainSelection) {
      auto* sel = new CKXColorMenu;
      sel->Fill(m_nSelectedGrainColor, 8, TRUE, TRUE, ID_SURFACE_SELECTED_GRAIN_COLOR);
      m_menu.AppendPopup(sel, KXMenuTextFromResource(ID_SURFACE_SELECTED_GRAIN_COLOR));
    }
    m_menu.AppendTextItem(MF_SEPARATOR);
  }
  m_menu.AppendTextItem(MF_STRING, ID_STUDY_NORMALIZE);
  // The table is applied whole, including ids that the branches above left out of this menu.
  for (const TIcon& i : kIcons) SetMenuItemIcon(&m_menu, i.nCommand, i.nIcon, FALSE);
}

// Takes screen coordinates, as TrackPopupMenu does. This window owns the menu, so its selection,
// measuring and command messages come back to the handlers below.
void CSurfaceView::ShowContextMenu(int x, int y) {
  BuildContextMenu();
  m_menu.TrackPopupMenu(TPM_RIGHTBUTTON, x, y, this);
}

// A zero high word marks a menu command, while an accelerator has 1 there. An id that
// OnViewCommand declines still reaches CWnd, so returning FALSE there is how a command is passed
// on.
BOOL CSurfaceView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == 0 && ((id >= 41000 && id <= 42999) || (id >= ID_FILLIN_FIRST && id <= ID_FILLIN_LAST)))
    if (OnViewCommand(id)) return TRUE;
  return CWnd::OnCommand(wParam, lParam);
}

// Sets m_bPaletteChanged only when a different palette is chosen. The image is recoloured in place
// rather than discarded, since its pixels do not depend on the palette. In secondary palette mode
// the image is left alone here; CSurfaceViewWithSnakeAndMask handles these submenus itself.
void CSurfaceView::OnPaletteCommand(UINT nSubmenu, int nChoice) {
  CKXPalette* p = SafePaletteAt(nChoice);
  if (!p) return;
  if (nSubmenu == ID_STUDY_PALETTE) {
    if (p == m_pPalette) return;
    m_bPaletteChanged = TRUE;
    m_pPalette = p;
    if (!m_bSecondaryPaletteMode && m_pImage)
      ApplyPaletteToDIB(250, m_pPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 0);
    // GetSafeHwnd accepts a null window pointer, so the render context gets the palette only once
    // the OpenGL window exists.
    if (m_pGLWnd->GetSafeHwnd()) m_pRenderContext->SetPalette(p);
  } else {
    if (p == m_pSecondaryPalette) return;
    m_bPaletteChanged = TRUE;
    m_pSecondaryPalette = p;
  }
}

// Both change flags are cleared first, so that they describe this command alone when NotifyHost
// runs at the end. An unknown id returns FALSE before any repaint or notification.
BOOL CSurfaceView::OnViewCommand(UINT nID) {
  m_bPaletteChanged = FALSE;
  m_bImageChanged = FALSE;
  auto changeImage = [this] {
    m_bImageChanged = TRUE;
    DiscardImage();
  };
  switch (nID) {
    case ID_STUDY_NORMALIZE: {
      // The chooser counts from one more than the member does, hence the shift on the way in and
      // out. If it returns false the mode stays, but the host is still notified.
      int selection = m_nNormalization + 1;
      if (ChooseImageNormalisation(selection, m_pStudiable, this)) {
        m_nNormalization = selection - 1;
        SetNormalization(m_nNormalization);
        m_pRenderContext->SetNormalisation(m_nNormalization);
      }
      break;
    }
    case ID_SURFACE_PSEUDO_COLOR:
      m_nDisplayType = 0;
      m_bPaletteChanged = TRUE;
      // A change of display type also replaces the palettes, so an earlier choice from the palette
      // submenus is lost.
      m_pPalette = GetDefaultPseudoColorPalette();
      if (m_bSecondaryPaletteMode)
        m_pSecondaryPalette = GetDefaultPhotoPalette();
      else if (m_pImage)
        ApplyPaletteToDIB(250, m_pPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 0);
      // The OpenGL window must be hidden again, or it would stay over the image after a switch
      // from display type 3.
      if (m_pGLWnd->m_hWnd) m_pGLWnd->ShowWindow(SW_HIDE);
      changeImage();
      break;
    case ID_SURFACE_PHOTO:
    case ID_SURFACE_PHOTO_REALISTIC:
      m_nDisplayType = nID == ID_SURFACE_PHOTO ? 1 : 2;
      m_bPaletteChanged = TRUE;
      m_pPalette = GetDefaultPhotoPalette();
      if (m_bSecondaryPaletteMode)
        m_pSecondaryPalette = SafePaletteAt(2);
      else if (m_pImage)
        ApplyPaletteToDIB(250, m_pPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 0);
      if (m_pGLWnd->m_hWnd) m_pGLWnd->ShowWindow(SW_HIDE);
      changeImage();
      break;
    case ID_SURFACE_ZOOM_WINDOW:
      // While this state is not 0, CSurfaceViewWithSnake's mouse handlers leave its shape alone.
      m_nZoomWindowState = 1;
      break;
    case ID_SURFACE_ZOOM_MAX:
      m_rcImage = m_rcView = m_rcReference;
      break;
    case ID_SURFACE_OPENGL:
      // The flat image is kept, because only the OpenGL window is shown over it.
      m_nDisplayType = 3;
      if (m_pGLWnd->m_hWnd) {
        m_pGLWnd->ShowWindow(SW_SHOW);
        m_pGLWnd->Invalidate();
      }
      break;
    default: {
      if (nID < ID_FILLIN_FIRST || nID > ID_FILLIN_LAST) return FALSE;
      // The offset has no meaning of its own: choice 3 is 30 degrees of alpha, 15 of beta or a
      // contrast of 1.5, depending on the submenu that OnMenuSelect recorded last.
      const int a = static_cast<int>(nID - ID_FILLIN_FIRST);
      switch (m_nCurrentSubmenu) {
        case ID_SURFACE_ALPHA:
          if (m_nAlpha != 10 * a) {
            m_nAlpha = 10 * a;
            changeImage();
          }
          break;
        case ID_SURFACE_BETA:
          if (m_nBeta != 5 * a) {
            m_nBeta = 5 * a;
            changeImage();
          }
          break;
        case ID_STUDY_PALETTE:
        case ID_SURFACE_SECONDARY_PALETTE:
          OnPaletteCommand(m_nCurrentSubmenu, a);
          break;
        case ID_SURFACE_GRAIN_COLOR:
          m_nGrainColor = a;
          changeImage();
          break;
        case ID_SURFACE_SELECTED_GRAIN_COLOR:
          m_nSelectedGrainColor = a;
          changeImage();
          break;
        case ID_SURFACE_GRAIN_BACKGROUND:
          m_nGrainBackgroundColor = a;
          changeImage();
          break;
        case ID_SURFACE_CONTRAST:
          // Halves are exact in binary, so comparing the doubles directly is reliable for values
          // set by this menu.
          if (m_dContrast != a / 2.0) {
            m_dContrast = a / 2.0;
            changeImage();
          }
          break;
        case ID_SURFACE_INTENSITY:
          // Inverse of the position computed in BuildContextMenu: choice 7 gives 2 - 10 * 0.1 =
          // 1.0.
          m_dIntensity = 2 - (a + 3) * 0.1;
          changeImage();
          break;
        default:
          return FALSE;
      }
      break;
    }
  }
  if (m_hWnd) Invalidate();
  NotifyHost(PREVIEW_AFTER_MENU_COMMAND);
  return TRUE;
}

// The four display types act as a radio group, since each check compares the same m_nDisplayType
// with a different value.
void CSurfaceView::OnUpdateCommand(CCmdUI* pCmdUI) {
  switch (pCmdUI->m_nID) {
    case ID_SURFACE_PSEUDO_COLOR:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetCheck(m_nDisplayType == 0);
      break;
    case ID_SURFACE_PHOTO:
      pCmdUI->Enable(m_bAllowPhoto);
      pCmdUI->SetCheck(m_nDisplayType == 1);
      break;
    case ID_SURFACE_PHOTO_REALISTIC:
      pCmdUI->Enable(m_bAllowRealistic);
      pCmdUI->SetCheck(m_nDisplayType == 2);
      break;
    case ID_SURFACE_OPENGL:
      pCmdUI->Enable(m_bAllowOpenGL);
      pCmdUI->SetCheck(m_nDisplayType == 3);
      break;
    default:
      pCmdUI->Enable(TRUE);
      break;
  }
}

// Records which submenu the pointer is in, before the choice arrives as a command. Windows sends a
// null menu handle when the menu closes; returning early keeps the last submenu for the command
// that follows.
void CSurfaceView::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hMenu) {
  if (!hMenu) return;
  HMENU sub = nullptr;
  // For an entry that opens a submenu, nItemID is a position and not a command id, which is what
  // GetSubMenu expects.
  if (nFlags & MF_POPUP) sub = ::GetSubMenu(hMenu, static_cast<int>(nItemID));
  if (sub && m_menu.HasSubmenu(sub)) {
    m_nCurrentSubmenu = static_cast<UINT>(m_menu.FindSubmenuId(sub));
  } else if (m_menu.HasSubmenu(hMenu)) {
    m_nCurrentSubmenu = static_cast<UINT>(m_menu.FindSubmenuId(hMenu));
  }
}

void CSurfaceView::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS) {
  // Owner-drawn menu entries are measured by the menu; controls go on to the base class.
  if (lpMIS && lpMIS->CtlType == ODT_MENU) {
    m_menu.MeasureItem(lpMIS);
    return;
  }
  CWnd::OnMeasureItem(nIDCtl, lpMIS);
}

void CSurfaceView::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  // The window's system menu is skipped, as its entries are not this view's commands.
  if (!bSysMenu) UpdatePopupMenuItems(pPopupMenu, this, FALSE);
}
