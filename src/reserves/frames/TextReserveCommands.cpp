// The text frame's commands: colours, font, size, effects and alignment of the selection from the
// context menu and the frame's toolbar, and the displayed values' dialog.
#include <vector>

#include "CmdUI.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXFontList.h"
#include "KXMenu.h"
#include "RichEditCtrlForTextReserve.h"
#include "StandardColors.h"
#include "TextReserve.h"
#include "CmdTarget.h"
#include "resource.h"

namespace {

// Turns the frame's menu and toolbar commands into changes of the selection, and the selection's
// formats back into check marks. A colour, font or size takes two steps: the submenu's command is
// kept in m_nPendingFillInCommand, then the pick arrives as a bare index that HandlePick reads
// according to that pending command. Bold, italic, underline and alignment act at once in
// OnCommand. OnUpdateCommandUI renews the pending command from the submenu it is updating, so
// updates and picks share that state.
constexpr int kTextColourEntries = 40;

bool IsTextSubmenu(UINT nID) {
  return nID == ID_STUDY_BACKGROUND_COLOR || nID == ID_TEXT_COLOR || nID == ID_TEXT_FONT || nID == ID_TEXT_FONT_SIZE;
}

// The four submenus share this range of 1000 ids, so an id gives only an index from 0 to 999;
// which list it indexes depends on the pending command.
bool IsTextPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

// A font pick is an index into this list, so its order must match the entries of the font submenu.
// Without a font list it is empty, and HandlePick then refuses every font.
std::vector<LOGFONT> TextMenuFonts() {
  const CKXFontList* list = GetAppFontList();
  return list ? list->GetMenuFonts() : std::vector<LOGFONT>();
}

}  // namespace

// Rebuilds the whole menu on each call, destroying the previous entries first.
BOOL CTextReserve::BuildContextMenu() {
  if (!m_pMenu) return FALSE;
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  auto* background = new CKXColorMenu;
  // A popup that could not be filled is never attached to the menu, so it has to be deleted here;
  // the same holds for the three below.
  if (background->Fill(-1, 8, TRUE, TRUE, ID_STUDY_BACKGROUND_COLOR))
    menu.AppendPopup(background, KXMenuTextFromResource(ID_STUDY_BACKGROUND_COLOR));
  else delete background;
  auto* colour = new CKXColorMenu;
  if (colour->Fill(-1, 8, TRUE, FALSE, ID_TEXT_COLOR)) menu.AppendPopup(colour, KXMenuTextFromResource(ID_TEXT_COLOR));
  else delete colour;
  menu.AppendTextItem(MF_SEPARATOR);
  auto* fonts = new CKXFontMenu;
  if (fonts->FillFromList(-1, 0, TRUE, ID_TEXT_FONT)) menu.AppendPopup(fonts, KXMenuTextFromResource(ID_TEXT_FONT));
  else delete fonts;
  auto* sizes = new CKXFontSizeMenu;
  if (sizes->Fill(-1, 8, TRUE, ID_TEXT_FONT_SIZE)) menu.AppendPopup(sizes, KXMenuTextFromResource(ID_TEXT_FONT_SIZE));
  else delete sizes;
  // A 0 stands for a separator: one comes before the effects and one before the alignments.
  for (UINT id : {0u, static_cast<UINT>(ID_TEXT_BOLD), static_cast<UINT>(ID_TEXT_ITALIC), static_cast<UINT>(ID_TEXT_UNDERLINE),
                  0u, static_cast<UINT>(ID_TEXT_ALIGN_LEFT), static_cast<UINT>(ID_TEXT_ALIGN_CENTER),
                  static_cast<UINT>(ID_TEXT_ALIGN_RIGHT)}) {
    if (id == 0) menu.AppendTextItem(MF_SEPARATOR);
    else menu.AppendTextItem(0, id, KXMenuTextFromResource(id));
  }
  return TRUE;
}

void CTextReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

void CTextReserve::AfterStyleChange() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Returns FALSE, with nothing changed, for an index out of range or a pending command that is not
// one of the four submenus.
BOOL CTextReserve::HandlePick(int n) {
  switch (m_nPendingFillInCommand) {
    case ID_STUDY_BACKGROUND_COLOR:
      if (n < 0 || n >= kTextColourEntries || n == m_BkColor) return FALSE;
      // Entry 7 is the transparent background.
      SetBackground(n, n == kNoColourEntry);
      break;
    case ID_TEXT_COLOR:
      // The transparent entry is valid for a background but is no colour for text, so it is
      // refused here.
      if (n < 0 || n >= kTextColourEntries || n == kNoColourEntry) return FALSE;
      m_LastTextColor = n;
      SetTextColor(n);
      break;
    case ID_TEXT_FONT: {
      const std::vector<LOGFONT> fonts = TextMenuFonts();
      if (n < 0 || n >= static_cast<int>(fonts.size()) || !m_pEdit || !m_pEdit->m_hWnd) return FALSE;
      const LOGFONT& lf = fonts[static_cast<size_t>(n)];
      // The format is cleared so that its mask names face and character set alone; the selection
      // keeps its size, colour and effects.
      m_CharFormat = CHARFORMAT{};
      m_CharFormat.cbSize = sizeof(m_CharFormat);
      m_CharFormat.dwMask = CFM_FACE | CFM_CHARSET;
      // Copying stops one short of the array's size, so the cleared structure always leaves a
      // terminating null.
      for (int i = 0; i < LF_FACESIZE_RICH - 1 && lf.lfFaceName[i]; ++i) m_CharFormat.szFaceName[i] = lf.lfFaceName[i];
      m_CharFormat.bCharSet = lf.lfCharSet;
      m_CharFormat.bPitchAndFamily = lf.lfPitchAndFamily;
      m_pEdit->SetSelectionCharFormat(m_CharFormat);
      m_sLastFontName = CString(m_CharFormat.szFaceName);
      break;
    }
    case ID_TEXT_FONT_SIZE:
      if (n < 0 || n >= kSizeCount) return FALSE;
      SetFontSize(kFontSizes[n], TRUE);
      m_nLastFontSize = static_cast<SHORT>(kFontSizes[n]);
      break;
    default: return FALSE;
  }
  AfterStyleChange();
  return TRUE;
}

BOOL CTextReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsTextSubmenu(nID)) {
    // Must be set before the submenu is tracked, because the pick that follows carries no trace of
    // its submenu.
    m_nPendingFillInCommand = nID;
    // A toolbar button can come before the context menu was ever built, so it is built on demand.
    if (m_pMenu && !m_pMenu->m_hMenu) BuildContextMenu();
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
      FrameTrackMenuUnderToolbarButton(nID, sub);
    return FALSE;
  }
  if (IsTextPick(nID)) return HandlePick(static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
  switch (nID) {
    case ID_TEXT_BOLD:
      ToggleEffect(CFM_BOLD);
      m_bLastCharBold = !m_bLastCharBold;
      break;
    case ID_TEXT_ITALIC:
      ToggleEffect(CFM_ITALIC);
      m_bLastCharItalic = !m_bLastCharItalic;
      break;
    case ID_TEXT_UNDERLINE:
      ToggleEffect(CFM_UNDERLINE);
      m_bLastCharUnderlined = !m_bLastCharUnderlined;
      break;
    case ID_TEXT_ALIGN_LEFT:
      SetAlignment(PFA_LEFT);
      m_nLastFormatParagraph = 0;
      break;
    case ID_TEXT_ALIGN_CENTER:
      SetAlignment(PFA_CENTER);
      // These codes are not the PFA_ values: centre is 1 here but 3 in PFA_CENTER.
      m_nLastFormatParagraph = 1;
      break;
    case ID_TEXT_ALIGN_RIGHT:
      SetAlignment(PFA_RIGHT);
      m_nLastFormatParagraph = 2;
      break;
    case ID_STUDY_PARAMETER_LIST: {
      IFrameHost* host = GetFrameHost();
      if (m_Descriptors.GetSize() == 0 || !host || !host->EditDisplayedValues(m_Descriptors)) return FALSE;
      // The text is rebuilt before its size is requested, since the control measures what it
      // holds. Invalidating before and after the request covers both the old and the new area of
      // the frame.
      BuildText(nullptr);
      InvalidateInViews();
      RequestTextResize();
      InvalidateInViews();
      return TRUE;
    }
    default: return FALSE;
  }
  InvalidateInViews();
  return TRUE;
}

void CTextReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  if (IsTextPick(id)) {
    if (!menu || !IsTextSubmenu(menu->m_nMenuId)) return;
    // The submenu being shown is the one its pick will answer.
    m_nPendingFillInCommand = menu->m_nMenuId;
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    CHARFORMAT cf;
    // The control sets a mask bit only when the attribute is the same throughout the selection, so
    // a mixed selection checks no colour, font or size.
    const DWORD mask = GetSelectionFormat(cf);
    switch (menu->m_nMenuId) {
      case ID_STUDY_BACKGROUND_COLOR: pCmdUI->SetCheck(n == m_BkColor); break;
      case ID_TEXT_COLOR: {
        // Stays -1, checking nothing, for a mixed, automatic or non-standard colour. The first
        // match wins, so two entries of equal colour are never both checked.
        int code = -1;
        if ((mask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR))
          for (int i = 0; i < kTextColourEntries && code < 0; ++i)
            if (i != kNoColourEntry && (GetStandardColor(i) & 0xFFFFFF) == (cf.crTextColor & 0xFFFFFF)) code = i;
        pCmdUI->SetCheck(code >= 0 && n == code);
        break;
      }
      case ID_TEXT_FONT: {
        const std::vector<LOGFONT> fonts = TextMenuFonts();
        pCmdUI->SetCheck((mask & CFM_FACE) && n < static_cast<int>(fonts.size()) &&
                         CString(fonts[static_cast<size_t>(n)].lfFaceName).CompareNoCase(CString(cf.szFaceName)) == 0);
        break;
      }
      case ID_TEXT_FONT_SIZE:
        // Heights are in twips, 20 to a point: 240 gives 12 points, while 250 leaves a remainder
        // of 10 and checks no size.
        pCmdUI->SetCheck((mask & CFM_SIZE) && cf.yHeight % 20 == 0 && TextFrameSizeIndex(cf.yHeight / 20) == n);
        break;
      default: break;
    }
    return;
  }
  switch (id) {
    case ID_TEXT_BOLD:
    case ID_TEXT_ITALIC:
    case ID_TEXT_UNDERLINE: {
      const DWORD bit = id == ID_TEXT_BOLD ? CFM_BOLD : id == ID_TEXT_ITALIC ? CFM_ITALIC : CFM_UNDERLINE;
      CHARFORMAT cf;
      const DWORD mask = GetSelectionFormat(cf);
      // State 2 is the indeterminate mark for a mixed selection. One bit serves both tests because
      // the CFM_ and CFE_ values of these effects are equal.
      pCmdUI->SetCheck(!(mask & bit) ? 2 : (cf.dwEffects & bit) ? 1 : 0);
      break;
    }
    case ID_TEXT_ALIGN_LEFT:
    case ID_TEXT_ALIGN_CENTER:
    case ID_TEXT_ALIGN_RIGHT: {
      PARAFORMAT pf{};
      pf.cbSize = sizeof(pf);
      // Without a control window the mask is 0, so all three alignments show as indeterminate.
      const DWORD mask = m_pEdit && m_pEdit->m_hWnd ? m_pEdit->GetParaFormat(pf) : 0;
      const WORD want = id == ID_TEXT_ALIGN_LEFT ? PFA_LEFT : id == ID_TEXT_ALIGN_CENTER ? PFA_CENTER : PFA_RIGHT;
      pCmdUI->SetCheck(!(mask & PFM_ALIGNMENT) ? 2 : pf.wAlignment == want ? 1 : 0);
      break;
    }
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(m_Descriptors.GetSize() > 0); break;
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_TEXT_COLOR:
    case ID_TEXT_FONT:
    case ID_TEXT_FONT_SIZE: pCmdUI->Enable(TRUE); break;
    default: break;
  }
}
