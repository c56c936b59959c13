/*
 * Shared parts of the operator dialogs' previews and edits: surface views laid over placeholder
 * frames, clicks turned into sample indices, and the filter size and percentage fields. The size
 * list holds 3, 5, 7 and 9, and the two conversions between size and item must change together
 * with it.
 */
#include "PreviewFrames.h"

#include <algorithm>
#include <cfloat>

#include "Controls.h"
#include "CustomEdit.h"
#include "Dialog.h"
#include "NumbersPrefs.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "SurfaceView.h"
#include "ThresholdColours.h"

BOOL CreatePreviewOverFrame(CDialog* pDialog, CSurfaceView& view, UINT nFrame, UINT nViewId, CKXObject* pStudiable,
                            const COperator* pOperator) {
  CRect rc;
  if (!DialogControlRect(pDialog, nFrame, rc)) return FALSE;
  if (!view.Create(pStudiable, rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, pDialog, nViewId)) return FALSE;
  view.m_bShowNonMeasured = TRUE;
  CKXPaletteArray* pPalettes = OperatorPalettes(pOperator);
  if (pPalettes && pPalettes->GetSize() > 0) view.SetPalette(pPalettes->GetAt(0));
  return TRUE;
}

void ShowInPreview(CSurfaceView& view, CKXObject* pStudiable) {
  view.SetStudiable(pStudiable, TRUE);
  // Back to the full picture, as a zoom window left from the previous studiable need not suit the
  // new one.
  view.SetZoomWindow(1, 1, 0.0, 0.0);
  view.DiscardImage();
  if (view.m_hWnd) view.Invalidate();
}

void ShowTextInPreview(CSurfaceView& view, const CString& strText) {
  view.m_strMessage = strText;
  view.ShowMessage();
}

BOOL PreviewPointToSample(const CSurfaceView& view, int x, int y, int& nColumn, int& nRow) {
  const auto* m = dynamic_cast<const CKXBaseMatrix*>(view.m_pStudiable);
  if (!m || view.m_bMessageMode || view.m_rcImage.Width() <= 0 || view.m_rcImage.Height() <= 0) return FALSE;
  const CPoint sample = view.DeviceToSample(CPoint(x, y));
  // The conversion truncates: the border and the bands around the picture give -1 or nx and beyond.
  CRect shown;
  if (!shown.IntersectRect(&view.m_rcImage, &view.m_rcView)) return FALSE;
  // The intersection is taken without the margin, while the mouse point includes it.
  shown.OffsetRect(view.m_nMargin, view.m_nMargin);
  // The sunken border covers the outer two pixels of the client area.
  CRect inside = view.m_rcClient;
  inside.DeflateRect(2, 2);
  if (!shown.PtInRect(CPoint(x, y)) || !inside.PtInRect(CPoint(x, y))) return FALSE;
  if (sample.x < 0 || sample.y < 0 || sample.x >= m->GetNx() || sample.y >= m->GetNy()) return FALSE;
  nColumn = sample.x;
  nRow = sample.y;
  return TRUE;
}

void FillFilterSizeBox(CComboBox& box, const WCHAR* pszFormat, UINT nFilterSize) {
  box.ResetContent();
  for (int n = 3; n <= 9; n += 2) {
    CString s;
    s.Format(pszFormat, n, n);
    box.AddString(s);
  }
  // Size 7 gives (7 - 1) / 2 - 1 = 2; a size outside the list selects item 0.
  const int nItem = (static_cast<int>(nFilterSize) - 1) / 2 - 1;
  box.SetCurSel(nItem >= 0 && nItem <= 3 ? nItem : 0);
}

// The inverse: item 2 gives 7, and no selection (-1) gives 3.
UINT FilterSizeOfItem(int nItem) { return nItem >= 0 && nItem <= 3 ? static_cast<UINT>(2 * nItem + 3) : 3; }

BOOL ApplyCriterionPercent(CDialog* pDialog, CCustomEdit& edit, double& dFraction, int& bUse, UINT nCheckId) {
  auto show = [&](double dPercent) {
    edit.SetWindowText(FormatDisplayValue(dPercent));
    edit.CommitText();
  };
  double v = 0.0;
  if (!edit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
    show(100.0 * dFraction);
    return FALSE;
  }
  // Compared before clamping, so an unchanged value leaves the check box alone.
  if (v * 0.01 == dFraction) return FALSE;
  // An entry of 150 is shown as 100 and stored as 1.0.
  v = std::clamp(v, 0.0, 100.0);
  dFraction = v * 0.01;
  show(v);
  bUse = TRUE;
  if (pDialog) pDialog->CheckDlgButton(static_cast<int>(nCheckId), BST_CHECKED);
  return TRUE;
}
