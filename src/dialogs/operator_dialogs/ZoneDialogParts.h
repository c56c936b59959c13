// What the dialogs with an include/exclude zone share on screen: the legend of the two palettes, the
// preview frames and the enabling of their buttons.
#pragma once

#include "WinTypes.h"

class CDC;
class CDialog;
class CZoneEditor;
class CSurfaceView;
class CSurfaceViewWithSnakeAndMask;
class CWnd;

// The client rectangle (of the dialog) of a control; FALSE when the template lacks it.
BOOL ControlRectInDialog(const CWnd* pDialog, UINT nID, RECT& rc);
void EnableDialogItem(CWnd* pDialog, UINT nID, BOOL bEnable);
// The view when the point lies in the frame's rectangle (taken afresh), the point then relative to it.
CSurfaceView* HitPreviewFrame(const CWnd* pDialog, UINT nFrame, CSurfaceView* pView, POINT* pPoint);
// The two swatches: 250 indexes stretched with the view's palettes of included and excluded points, or
// the default pseudo-colour and photo palettes. The swatches are hidden: the dialog paints their place.
void PaintZoneLegend(CWnd* pDialog, CDC* pDC, UINT nIncluded, UINT nExcluded, const CSurfaceViewWithSnakeAndMask* pView);
// A resource icon beside a choice, its top left corner in dialog units, its size in pixels.
struct DialogIcon {
  UINT nIcon;
  int x, y;
  int nSize = 16;
};
// Paints the icons where they stand (the template's icon statics draw nothing).
void PaintDialogIcons(CDialog* pDialog, CDC* pDC, const DialogIcon* pIcons, int n);
// Hides the controls (frames the previews stand in for, legend swatches).
void HideDialogItems(CWnd* pDialog, const UINT* pIds, int n);
// Undoes the editor's last step on the view: the step's shape becomes the view's contour and the mask
// the remaining steps give becomes its zone (kept when none can be built). The kind of the shape given
// back, or -1 for none; FALSE when there was no step.
BOOL UndoZoneStepInView(CZoneEditor& zone, CSurfaceViewWithSnakeAndMask* pView, int* pShapeKind);
