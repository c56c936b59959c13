// The box plot's archive, commands and context menu.

#include "BoxPlotReserve.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"

namespace {

// The same number as in the class's IMPLEMENT_SERIAL, so a change to the stored fields concerns
// both places.
constexpr UINT kBoxPlotSchema = 1;

}  // namespace

// Stores the base part, four colours, the lines flag, the parameter name and a reserved block. The
// archive holds no field names, so reading must follow the writing order exactly; two swapped
// reads would silently exchange colours.
void CBoxPlotReserve::Serialize(CArchive& ar) {
  study_archive::SerializeBase<CStatisticalReserve>(ar, *this, kBoxPlotSchema, kBoxPlotSchema,
                                                    study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    // The flag goes through the same list as the colours and is reduced to 1 or 0, whatever
    // non-zero value the BOOL holds.
    for (int v : {m_nBackgroundColor, m_nAxesColor, m_nBoxColor, m_nTextColor, m_bLines ? 1 : 0})
      ar << static_cast<LONG>(v);
    ar << m_sParamName;
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const int background = ReadColourIndex(ar, version);
  const int axes = ReadColourIndex(ar, version);
  const int box = ReadColourIndex(ar, version);
  const int text = ReadColourIndex(ar, version);
  const BOOL lines = ReadFlag(ar);
  CString name;
  ar >> name;
  study_archive::SerializeReserved(ar);
  // The members are assigned only after the last read, so a read that throws leaves this frame's
  // own options as they were.
  m_nBackgroundColor = background;
  m_nAxesColor = axes;
  m_nBoxColor = box;
  m_nTextColor = text;
  m_bLines = lines;
  m_sParamName = name;
}

// The base class has to succeed first, because m_pMenu is used right after without a further test.
BOOL CBoxPlotReserve::BuildContextMenu() {
  if (!CStatisticalReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The background is handled apart from the other colours: it is the one that DoDrawings accepts
  // as kNoColourEntry.
  AppendColourPopups(menu, {ID_STUDY_BACKGROUND_COLOR}, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_BOX_PLOT_COLOR, ID_STUDY_TEXT_COLOR}, FALSE);
  AppendMenuItems(menu, {0, ID_STUDY_LINES, 0, ID_STUDY_PARAMETER_LIST});
  // Runs last, since the groups are appended independently and separators can meet where they
  // join.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Choosing a colour takes two commands. The first opens the palette and returns FALSE because
// nothing has changed yet; the pick arrives later under an ID of its own, and
// m_nPendingFillInCommand tells which colour it is meant for.
BOOL CBoxPlotReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_BACKGROUND_COLOR: PopupColours(nID, m_nBackgroundColor, TRUE); return FALSE;
    case ID_STUDY_AXES_COLOR: PopupColours(nID, m_nAxesColor, FALSE); return FALSE;
    case ID_STUDY_BOX_PLOT_COLOR: PopupColours(nID, m_nBoxColor, FALSE); return FALSE;
    case ID_STUDY_TEXT_COLOR: PopupColours(nID, m_nTextColor, FALSE); return FALSE;
    case ID_STUDY_LINES:
      m_bLines = !m_bLines;
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_FIXED_SCALE: return FALSE;
    case ID_STUDY_PARAMETER_LIST: {
      if (!GetResultManager()) return FALSE;
      CWaitCursor wait;
      const BOOL taken = EditParameters(m_sParamName, ID_STATISTICS_BOX_PLOT);
      // The views are redrawn whether or not the edit was taken; only the return value tells the
      // two apart.
      InvalidateInViews();
      return taken;
    }
    default: break;
  }
  if (!IsColourPick(nID)) return FALSE;
  BOOL taken = FALSE;
  switch (m_nPendingFillInCommand) {
    case ID_STUDY_BACKGROUND_COLOR:
      taken = TakeColourPick(nID, m_nBackgroundColor, kMaxFrameColorIndex, FALSE);
      break;
    case ID_STUDY_AXES_COLOR: taken = TakeColourPick(nID, m_nAxesColor, kMaxFrameColorIndex, TRUE); break;
    case ID_STUDY_BOX_PLOT_COLOR: taken = TakeColourPick(nID, m_nBoxColor, kMaxFrameColorIndex, TRUE); break;
    case ID_STUDY_TEXT_COLOR: taken = TakeColourPick(nID, m_nTextColor, kMaxFrameColorIndex, TRUE); break;
    // A pick that belongs to none of this frame's four colours changes nothing.
    default: return FALSE;
  }
  return AfterColourPick(taken);
}

// Serves two kinds of item. An index of 0 or more means a palette entry, which is checked when it
// equals the current colour of the command it belongs to; otherwise the item is an ordinary
// command.
void CBoxPlotReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  if (index >= 0) {
    int current = -1;
    switch (id) {
      case ID_STUDY_BACKGROUND_COLOR: current = m_nBackgroundColor; break;
      case ID_STUDY_AXES_COLOR: current = m_nAxesColor; break;
      case ID_STUDY_BOX_PLOT_COLOR: current = m_nBoxColor; break;
      case ID_STUDY_TEXT_COLOR: current = m_nTextColor; break;
      default: return;
    }
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(index == current);
    return;
  }
  switch (id) {
    case ID_STUDY_LINES:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetCheck(m_bLines);
      break;
    // Stays greyed, in line with OnCommand, which refuses this command.
    case ID_STUDY_FIXED_SCALE: pCmdUI->Enable(FALSE); break;
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_AXES_COLOR:
    case ID_STUDY_BOX_PLOT_COLOR:
    case ID_STUDY_TEXT_COLOR:
    case ID_STUDY_PARAMETER_LIST: pCmdUI->Enable(TRUE); break;
    default: break;
  }
}
