// What the segmentation, masking and binary-image dialogs share: previews laid over hidden frames of
// the template, a studiable or a text shown in them, the sample under a click, and the filter-size box.
#pragma once

#include "WinTypes.h"

class CComboBox;
class CCustomEdit;
class CDialog;
class CKXObject;
class CKXPalette;
class COperator;
class CString;
class CSurfaceView;
struct tagPOINT;

// Creates the view over the client rectangle of the frame (hidden), showing the whole studiable
// (null: none yet). A surface gets the first palette of the operator's document; non-measured points
// are painted in their colour. FALSE when the frame is missing or the window cannot be made.
BOOL CreatePreviewOverFrame(CDialog* pDialog, CSurfaceView& view, UINT nFrame, UINT nViewId, CKXObject* pStudiable,
                            const COperator* pOperator);
// The studiable (null: none) shown whole in the view, its cached image dropped.
void ShowInPreview(CSurfaceView& view, CKXObject* pStudiable);
// The view shows the text in place of a picture (kept studiable or not).
void ShowTextInPreview(CSurfaceView& view, const CString& strText);
// The column and row of the view's studiable under a point of the view's client area; FALSE for a
// point outside the picture of the studiable (its border, the grey bands), which selects nothing.
BOOL PreviewPointToSample(const CSurfaceView& view, int x, int y, int& nColumn, int& nRow);

// The filter-size box: "3x3" to "9x9" in the format given, the size's item selected.
void FillFilterSizeBox(CComboBox& box, const WCHAR* pszFormat, UINT nFilterSize);
// The size of a selected item: 2 x index + 3, and 3 for no item or one past 9 x 9.
UINT FilterSizeOfItem(int nItem);

// A merge-criterion percentage the user finished typing (the edit's change notice). A number that
// differs from the fraction's percentage is clamped to 0..100, kept as the fraction, shown in the
// display format and ticks the criterion (its box too); a text that is no number (after the edit's
// box) shows the fraction again. TRUE when the fraction changed.
BOOL ApplyCriterionPercent(CDialog* pDialog, CCustomEdit& edit, double& dFraction, int& bUse, UINT nCheckId);
