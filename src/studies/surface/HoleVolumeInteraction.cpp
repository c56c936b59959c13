// The volume of a hole or peak on a page or a printer and under the mouse: the image with the
// contour, the button or the results list; the contour clicked, dragged, moved and trimmed; the
// study commands and the context menu.
#include <algorithm>
#include <vector>

#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "HoleVolumeReserve.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "StandardColors.h"
#include "StoredContour.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// This count fixes the degrees the popup offers. OnCommand accepts whatever degree the picked
// command id yields, so raising the count needs no change there.
constexpr int kDegreeCount = 6;

}  // namespace

// ---- drawing ----

void CHoleVolumeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  // The drawing has two states. Until the results are computed, the area beside the image holds
  // the compute button; afterwards it holds the results list. The image and the contour are drawn
  // in both.
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout)) return;
  const CRect& results = layout.results;
  CImageDrawingScope drawing(*this, pDC, layout.graph);
  const CRect& image = drawing.Image();
  drawing.Outline(layout.nPen, GetStandardColor(GetContrastColourIndex(m_BkColor)));
  if (m_pContour && GetContourPointCount() > 0) {
    // The outline in the image's outline pen, closed once computed; the handles over it.
    std::vector<POINT> line;
    // Contour points are fractions of the image, so the same contour fits a screen or printer
    // rectangle. With the image's left edge at 100 and a width of 200, x = 0.25 lands at 150.
    for (const CRealPoint& r : m_ContourPoints)
      line.push_back({image.left + RoundToLong(image.Width() * r.x), image.top + RoundToLong(image.Height() * r.y)});
    // Polyline does not join its ends, so a closed contour needs its first point repeated at the
    // end. An open one is left with a gap between last and first point.
    if (m_pContour->IsClosed()) line.push_back(line.front());
    pDC->Polyline(line.data(), static_cast<int>(line.size()));
    m_pContour->DrawHandles(pDC, image);
  }
  drawing.Restore();
  if (m_bComputed) {
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
    return;
  }
  // The test for fewer than three points matches the n > 2 condition in ComputeResults, since two
  // points enclose no area.
  TReserveButton button = MakeStudyButton(*this, IDS_HOLE_COMPUTE_VOLUME, m_bButtonPressed,
                                          GetContourPointCount() < 3, GetButtonRect(results));
  if (pDC->IsPrinting()) button.rect = ScaleRectToDeviceDpi(pDC, button.rect.left, button.rect.top, button.rect.right,
                                                            button.rect.bottom);
  DrawReserveButton(button, pDC);
}

// ---- commands ----

BOOL CHoleVolumeReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CMenuInserter after = InsertContourMenuItems();
  InsertMenuItems(after, {0, ID_HOLE_X_LINES, ID_HOLE_Y_LINES, ID_HOLE_PLANE, ID_HOLE_POLYNOMIAL, 0});
  // The popup's own id matters later: OnUpdateCommandUI compares m_nMenuId to tell these entries
  // from other menus that use the same automatic command ids.
  auto* degrees = new CKXMenu;
  degrees->CreatePopupMenu();
  degrees->m_nMenuId = ID_HOLE_POLYNOMIAL_ORDER;
  // Entry k has the text k + 1 and the command KX_FIRST_AUTO_COMMAND + k. OnCommand reverses this:
  // for k = 2 the text is "3", and the id minus (KX_FIRST_AUTO_COMMAND - 1) gives degree 3.
  for (int k = 0; k < kDegreeCount; ++k) {
    CString text;
    text.Format(u"%d", k + 1);
    degrees->AppendTextItem(0, KX_FIRST_AUTO_COMMAND + k, text);
  }
  after.Popup(degrees, ID_HOLE_POLYNOMIAL_ORDER);
  InsertMenuItems(after, {0, ID_HOLE_ANALYSE_HOLES, ID_HOLE_ANALYSE_PEAKS});
  RemoveDoubledSeparators(*m_pMenu);
  return TRUE;
}

BOOL CHoleVolumeReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsColourPick(nID)) {
    BOOL handled = FALSE;
    // Automatic ids do not say which popup they came from. The pending command, set when the
    // degree popup is opened, decides whether the pick is a degree or goes to the base class.
    if (m_nPendingFillInCommand == ID_HOLE_POLYNOMIAL_ORDER) {
      const int degree = static_cast<int>(nID) - (KX_FIRST_AUTO_COMMAND - 1);
      if (degree != m_nPolynomDegree) {
        m_nPolynomDegree = degree;
        // A frame not yet computed only stores the new degree; the next computation uses it.
        // Picking the current degree again computes nothing and returns FALSE.
        if (m_bComputed) ComputeResults();
        handled = TRUE;
      }
    } else {
      handled = CMetrologyReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return handled;
  }
  switch (nID) {
    case ID_HOLE_X_LINES:
    case ID_HOLE_Y_LINES:
    case ID_HOLE_PLANE:
    case ID_HOLE_POLYNOMIAL:
      // The command ids themselves are stored as the method, so choosing the active method again
      // ends here without a recomputation.
      if (m_nMethod == static_cast<int>(nID)) return FALSE;
      m_nMethod = static_cast<int>(nID);
      if (m_bComputed) ComputeResults();
      InvalidateInViews();
      return TRUE;
    case ID_HOLE_POLYNOMIAL_ORDER:
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_HOLE_ANALYSE_HOLES:
    case ID_HOLE_ANALYSE_PEAKS: {
      // References let one branch serve both commands. With holes shown and peaks hidden,
      // switching holes off makes was TRUE and other FALSE, so peaks are switched on.
      BOOL& mine = nID == ID_HOLE_ANALYSE_HOLES ? m_bDisplayHoleMeasure : m_bDisplayPeakMeasure;
      BOOL& other = nID == ID_HOLE_ANALYSE_HOLES ? m_bDisplayPeakMeasure : m_bDisplayHoleMeasure;
      const BOOL was = mine;
      mine = !mine;
      // One column always stays shown.
      if (was && !other) other = TRUE;
      RefreshResults();
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      else InvalidateInViews();
      return TRUE;
    }
    case ID_STUDY_PARAMETER_LIST: {
      if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
      RefreshResults();
      InvalidateInViews();
      return TRUE;
    }
    default: return CContourStudyFrame::OnCommand(nID);
  }
}

void CHoleVolumeReserve::ContourPasted() {
  // The flag and the closed state belong to the previous contour, so they are cleared before
  // ComputeResults reads the new points.
  MarkContourChanged();
  ComputeResults();
}

void CHoleVolumeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // The cast gives null for a missing menu or one of another class, in which case the id falls
  // through to the switch.
  if (IsColourPick(id) && menu && menu->m_nMenuId == ID_HOLE_POLYNOMIAL_ORDER) {
    pCmdUI->SetCheck(static_cast<int>(id) - (KX_FIRST_AUTO_COMMAND - 1) == m_nPolynomDegree);
    // The degree has an effect only in the polynomial method, so its entries are enabled only
    // then, like the popup's own command below.
    pCmdUI->Enable(m_nMethod == ID_HOLE_POLYNOMIAL);
    return;
  }
  switch (id) {
    case ID_HOLE_X_LINES:
    case ID_HOLE_Y_LINES:
    case ID_HOLE_PLANE:
    case ID_HOLE_POLYNOMIAL: pCmdUI->SetRadio(m_nMethod == static_cast<int>(id)); return;
    case ID_HOLE_POLYNOMIAL_ORDER: pCmdUI->Enable(m_nMethod == ID_HOLE_POLYNOMIAL); return;
    case ID_HOLE_ANALYSE_HOLES: pCmdUI->SetCheck(m_bDisplayHoleMeasure); return;
    case ID_HOLE_ANALYSE_PEAKS: pCmdUI->SetCheck(m_bDisplayPeakMeasure); return;
    default: CContourStudyFrame::OnUpdateCommandUI(pCmdUI);
  }
}
