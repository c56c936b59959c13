// The measurement of one grain on a page or a printer and under the mouse: the grain image, its
// outline and the results list; the click that selects a grain; the colour commands and the context
// menu.
#include <algorithm>

#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "StudyFrameParts.h"
#include "DC.h"
#include "Resources.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "GrainImages.h"
#include "GrainMeasurementReserve.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "ListText.h"
#include "StandardColors.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "resource.h"

namespace {

// The three commands that open a grain colour palette. OnCommand also uses this test on the
// pending command, to tell whether a picked colour is meant for the grains.
bool IsGrainColourCommand(UINT nID) {
  return nID == ID_SURFACE_GRAIN_BACKGROUND || nID == ID_SURFACE_GRAIN_COLOR || nID == ID_SURFACE_SELECTED_GRAIN_COLOR;
}

}  // namespace

// ---- drawing ----

CRect CGrainMeasurementReserve::GetImageRect() const { return FitRectToAspect(GetGraphRect(TRUE)); }

void CGrainMeasurementReserve::DrawResultsList(CDC* pDC, const CRect& rect) {
  // Shows nothing when the parameters are switched off or no list text has been made yet.
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, rect);
}

void CGrainMeasurementReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Must be set before the base draws, so that it works with the image background as graph
  // background.
  m_GraphBkColor = m_ImageBkColor;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  // The image is fitted to its proportions in page units first; for a printer, the fitted
  // rectangle is then scaled to the device.
  CRect image = FitRectToAspect(graph);
  int pen = 1;
  if (pDC->IsPrinting()) {
    // A frame that is not printable leaves here, after the base has drawn but before the image,
    // outline and list.
    if (!m_bPrintable) return;
    image = ScaleRectToDeviceDpi(pDC, image.left, image.top, image.right, image.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    // At least one device unit, so that scaling cannot reduce the outline to a width of 0.
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  // Restoring this state also takes the local pen out of the DC before the pen is destroyed.
  const int saved = pDC->SaveDC();
  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr,
                              m_ImageBkColor == kNoColourEntry, 253, SRCCOPY, BLACKONWHITE);
  CPen black(PS_SOLID, pen, RGB(0, 0, 0));
  pDC->SelectObject(&black);
  // Polyline does not close a figure, so the first corner is repeated as the fifth point.
  const POINT outline[5] = {{image.left, image.bottom}, {image.left, image.top}, {image.right, image.top},
                            {image.right, image.bottom}, {image.left, image.bottom}};
  pDC->Polyline(outline, 5);
  pDC->RestoreDC(saved);
  // Comes after the restore, so the list does not inherit the outline's pen.
  DrawResultsList(pDC, results);
}

// ---- mouse ----

LONG CGrainMeasurementReserve::LabelAt(CPoint p) const {
  const CBinaryMatrix* m = BinaryImage();
  const CRect r = GetImageRect();
  // Returns -1 for no image, an empty rectangle or a point outside. The right and bottom edges are
  // excluded, which keeps the column and row below the image size.
  if (!m || r.Width() <= 0 || r.Height() <= 0 || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
    return -1;
  // Scales the offset in the rectangle to an image column: 100 of 256 across an image 512 wide
  // gives column 200. The 64-bit product cannot overflow for large images.
  const LONGLONG column = static_cast<LONGLONG>(m->m_nx) * (p.x - r.left) / (r.right - r.left);
  const LONGLONG row = static_cast<LONGLONG>(p.y - r.top) * m->m_ny / (r.bottom - r.top);
  return m->At(static_cast<int>(column), static_cast<int>(row));
}

void CGrainMeasurementReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CBinaryMatrix* m = BinaryImage();
  if (!m) return;
  const LONG label = LabelAt(FrameClientToPage(m_pView, x, y));
  // A label of 0 is a point in the image beside the grains, and it still counts as a click on the
  // image; -1 goes straight to the base.
  if (label >= 0) {
    // Saved before the grain is cleared, so that it can be put back below.
    const int previous = m_Grain.m_nLabel;
    m_Grain.Clear();
    m_pImageCache.reset();
    if (label >= 1 && label <= m->GetZMax()) {
      m_Grain.m_nLabel = label;
    } else if (previous >= 1) {
      // A click beside the grains keeps the grain shown.
      m_Grain.m_nLabel = previous;
    }
    // The old results are dropped before new ones are computed for the label just set, and the
    // views are refreshed after that.
    InvalidateResults();
    ComputeResults();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
  CReserve::OnLButtonDown(nFlags, x, y);
}

void CGrainMeasurementReserve::UpdateCursor(UINT nFlags, int x, int y) {
  // The pointing cursor covers the whole image, background included, matching the area in which
  // OnLButtonDown reacts.
  if (LabelAt(FrameClientToPage(m_pView, x, y)) >= 0) {
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_POINT)));
    return;
  }
  CReserve::UpdateCursor(nFlags, x, y);
}

// ---- commands ----

BOOL CGrainMeasurementReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The image scale commands are removed before the inserter looks for its place after the
  // background colour.
  DeleteImageScaleCommands(menu, FALSE);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.Separator();
  // The grain background may be "no colour" (the full set); grains always have one.
  after.ColourPopup(ID_SURFACE_GRAIN_BACKGROUND, TRUE);
  after.ColourPopup(ID_SURFACE_GRAIN_COLOR);
  after.ColourPopup(ID_SURFACE_SELECTED_GRAIN_COLOR);
  // The removal and the insertion can leave separators next to each other, so this has to be the
  // last step.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CGrainMeasurementReserve::OnCommand(UINT nID) {
  if (IsGrainColourCommand(nID)) {
    // Choosing a colour takes two commands: this one records which colour is meant and opens its
    // palette, and the pick that follows arrives as a separate command and is applied below.
    m_nPendingFillInCommand = nID;
    if (!m_pMenu || !m_pMenu->m_hMenu) BuildContextMenu();
    if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
      FrameTrackMenuUnderToolbarButton(nID, sub);
    // Nothing has changed yet, so FALSE is returned even though the palette was shown.
    return FALSE;
  }
  if (nID == ID_STUDY_BACKGROUND_COLOR && (!m_pMenu || !m_pMenu->m_hMenu)) BuildContextMenu();
  if (nID == ID_STUDY_PARAMETER_LIST) {
    if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
    ComputeResults();
    InvalidateInViews();
    return TRUE;
  }
  // A pick goes to the grain colours only if the pending command is one of theirs; otherwise the
  // base handles it.
  if (!IsColourPick(nID) || !IsGrainColourCommand(m_nPendingFillInCommand)) return CMetrologyReserve::OnCommand(nID);
  // Pick commands are numbered in sequence from KX_FIRST_AUTO_COMMAND, so the difference is the
  // colour index.
  const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL changed = FALSE;
  if (k >= 0 && k <= kMaxFrameColorIndex) {
    switch (m_nPendingFillInCommand) {
      case ID_SURFACE_GRAIN_BACKGROUND:
        if (k != m_GrainBkColor) {
          // Both fields change together: DoDrawings takes the image's, while the menu check mark
          // uses the grain background.
          m_GrainBkColor = m_ImageBkColor = k;
          if (m_pImageCache) {
            // The cached image is indexed, so a new colour only needs its table entries changed.
            // The background occupies two of them, 0 and 253, and 253 is also the index DoDrawings
            // passes when drawing.
            m_pImageCache->SetColorTableEntry(0, k);
            m_pImageCache->SetColorTableEntry(253, k);
          }
          InvalidateResults();
          changed = TRUE;
        }
        break;
      case ID_SURFACE_GRAIN_COLOR:
        if (k != m_FrColor && k != kNoColourEntry) {
          m_FrColor = k;
          if (m_pImageCache) m_pImageCache->SetColorTableEntry(1, k);
          changed = TRUE;
        }
        break;
      // The test above admits just the three grain commands, so what remains here is the selected
      // grain's colour.
      default:
        if (k != m_GrainColor && k != kNoColourEntry) {
          m_GrainColor = k;
          if (m_pImageCache) m_pImageCache->SetColorTableEntry(2, k);
          changed = TRUE;
        }
        break;
    }
  }
  // The views are refreshed even when the same colour was picked again, but only a real change
  // marks the frame for redrawing and returns TRUE.
  if (changed) m_nRedrawState = 1;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

void CGrainMeasurementReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  // An index of 0 or more means one entry of a colour palette: it is checked when it equals the
  // current colour. Without an index the update concerns the command itself, which is enabled
  // below only with a binary image.
  if (index >= 0 && IsGrainColourCommand(id)) {
    const int current = id == ID_SURFACE_GRAIN_BACKGROUND ? m_GrainBkColor
                        : id == ID_SURFACE_GRAIN_COLOR    ? m_FrColor
                                                          : m_GrainColor;
    pCmdUI->SetCheck(index == current);
    return;
  }
  if (IsGrainColourCommand(id)) {
    pCmdUI->Enable(BinaryImage() != nullptr);
    return;
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}
