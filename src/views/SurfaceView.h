// The child window that shows a surface or a binary image of grains as a colour image: rendered once
// into a cached 8-bit image, then zoomed (wheel, keys, a zoom window of two clicks) and panned (middle
// button, arrow keys) by stretching that image. The right-click menu picks the display type, the
// palette and the light of the realistic image. The host dialog forwards mouse and keys to it.
#pragma once

#include <memory>
#include <vector>

#include "KXMenu.h"
#include "resource.h"
#include "Wnd.h"
#include "ZAxisDisplayPrefs.h"

class CDIB;
class CKXObject;
class CKXPalette;
class CGLWnd;
class CGLRenderContext;
class CKXMatrix16;

// Items of the fill-in submenus answer 54000 + their index.
constexpr UINT ID_FILLIN_FIRST = KX_FIRST_AUTO_COMMAND;
constexpr UINT ID_FILLIN_LAST = KX_FIRST_AUTO_COMMAND + 999;
// Control id of the 3-D child window.
constexpr UINT ID_SURFACE_GL_WINDOW = 4693;

class CSurfaceView : public CWnd {
 public:
  CSurfaceView();
  ~CSurfaceView() override;

  virtual void Draw(CDC* pDC);
  // A new image of the studiable, or null for other kinds or when a renderer fails.
  virtual CDIB* RenderImage();
  virtual BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomX, int nZoomY,
                      double dStartX, double dStartY, CWnd* pParent, UINT nID);
  virtual void DiscardImage();
  virtual void SetPaletteRange(int nSpan, int nStart);
  virtual void SetZoomWindow(int nZoomX, int nZoomY, double dStartX, double dStartY);
  virtual void ShowMessage();
  virtual void BuildContextMenu();
  virtual void OnLButtonDown(UINT nFlags, int x, int y);
  virtual void OnLButtonUp(UINT nFlags, int x, int y);
  virtual void OnMButtonDown(UINT nFlags, int x, int y);
  virtual void OnMButtonUp(UINT nFlags, int x, int y);
  virtual void OnMouseMove(UINT nFlags, int x, int y);
  virtual void OnKeyDown(UINT nKey, UINT nRepeat, UINT nFlags);
  virtual void ZoomAt(int x, int y, double dFactor);

  void SetStudiable(CKXObject* pStudiable, BOOL bRecompute);
  void SetScaleStudiable(CKXObject* pStudiable, BOOL bRedraw);
  CKXObject* GetStudiable() const { return m_pStudiable; }
  void SetNormalization(int nMode);
  void ComputeReferenceRect(int nMargin);
  void FitImageRect();
  void Pan(int dx, int dy);
  void SetCanvasSize(int nColumns, int nRows);
  void SetMousePosition(int x, int y);
  double GetZoomFactor() const;
  CPoint DeviceToSample(CPoint pt) const;
  void CopyDisplaySettings(CSurfaceView* pOther) const;
  void ShowContextMenu(int x, int y);
  void SetPalette(CKXPalette* pPalette);
  BOOL IsCreated() const { return m_bCreated; }
  CDIB* GetImage() const { return m_pImage; }
  CKXMenu& GetContextMenu() { return m_menu; }

  // The command handling of the context menu; 54000 and up answer the submenu last highlighted.
  virtual BOOL OnViewCommand(UINT nID);
  void OnUpdateCommand(CCmdUI* pCmdUI);

  CPoint m_ptPan{0, 0};
  int m_nPanState = 0;
  CPoint m_ptMouse{0, 0};
  CKXObject* m_pStudiable = nullptr;
  CKXObject* m_pScaleStudiable = nullptr;
  CDIB* m_pImage = nullptr;
  std::unique_ptr<CGLWnd> m_pGLWnd;
  std::unique_ptr<CGLRenderContext> m_pRenderContext;
  std::unique_ptr<CKXMatrix16> m_pGLCopy;  // what the 3-D window shows
  std::unique_ptr<CZAxisDisplayPrefs> m_pGLPrefs;
  BOOL m_bCreated = FALSE;
  CRect m_rcReference;
  CRect m_rcView;
  CRect m_rcImage;
  CRect m_rcClient;
  int m_nMargin = 0;
  CString m_strMessage;
  int m_nCanvasColumns = 0, m_nCanvasRows = 0;
  int m_nZoomX = 1, m_nZoomY = 1;
  double m_dStartX = 0.0, m_dStartY = 0.0;
  BOOL m_bMessageMode = FALSE;
  BOOL m_bShowNonMeasured = FALSE;
  BOOL m_bCursorClipped = FALSE;
  CRect m_rcDragBounds;
  CRect m_rcSavedClip;
  int m_nDisplayType = 0;
  CKXPalette* m_pPalette = nullptr;
  CKXPalette* m_pSecondaryPalette = nullptr;
  int m_nGrainBackgroundColor = 0, m_nGrainColor = 11, m_nSelectedGrainColor = 24;
  BOOL m_bGrainSelection = FALSE;
  int m_nPaletteSpan = 256, m_nPaletteStart = 0;
  int m_nAlpha = 130;
  int m_nBeta = 30;
  double m_dContrast = 4.0;
  double m_dIntensity = 1.0;
  std::vector<LONG> m_arrSelectedGrains;
  CKXMenu m_menu;
  UINT m_nCurrentSubmenu = 0;
  int m_nZoomWindowState = 0;
  CPoint m_ptFirstCorner{0, 0};
  CRect m_rcRubberBand;
  int m_nNormalization = -1;
  BOOL m_bShowTypeItems = TRUE;
  BOOL m_bSecondaryPaletteMode = FALSE;
  BOOL m_bPaletteChanged = FALSE;
  BOOL m_bImageChanged = FALSE;
  BOOL m_bAllowPhoto = TRUE, m_bAllowRealistic = TRUE, m_bAllowOpenGL = FALSE;

 protected:
  using CWnd::Create;
  using CWnd::OnKeyDown;
  using CWnd::OnLButtonDown;
  using CWnd::OnLButtonUp;
  using CWnd::OnMButtonDown;
  using CWnd::OnMButtonUp;
  using CWnd::OnMouseMove;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // Clips the cursor to the drag bounds (screen coordinates), saving the clip before.
  void ClipToDragBounds();
  void ReleaseCursorClip();
  // Tells the host a menu command ran.
  void NotifyHost(UINT nMessageId);
  // Paints the surface image, its canvas and the grey bands (no frame or border), for the subclasses.
  void DrawImageInView(CDC* pDC);
  void DrawFrameAndBorder(CDC* pDC);
  // The image rectangle's fractions of the view rectangle for DrawInRect.
  void ZoomFractions(double* pZoom) const;
  int NonMeasuredColor() const;
  CKXPalette* SafePaletteAt(int nIndex) const;
  void OnPaletteCommand(UINT nID, int nChoice);
};

// The wheel's zoom: 0.87 to the power |delta| / 120 about the point, inverted for a negative delta.
void ApplyWheelZoom(CSurfaceView* pView, int nDelta, int x, int y);
// The zoom factor ApplyWheelZoom uses for a wheel delta (1 for 0).
double WheelZoomFactor(int nDelta);
// The sunken border of the views around a client area of w by h.
void DrawSunkenBorder(CDC* pDC, int w, int h);
