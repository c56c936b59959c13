// The 3-D frame: a surface of the bank as a meshed (kind 1), continuous (kind 2) or full debug (kind 100)
// axonometric. The page shows a bitmap of the scene; while the frame is active the page view's OpenGL
// window lies over its graph and shows the live scene.
#pragma once

#include <memory>

#include "MetrologyReserve.h"

class CGLRenderContext;
class CGLWnd;

class CGLReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CGLReserve)

 public:
  enum { KIND_MESHED = 1, KIND_CONTINUOUS = 2, KIND_FULL = 100 };

  CGLReserve();
  CGLReserve(CView* pView, const CRect& rect, UINT nKind, int nBankPosition);
  CGLReserve(const CGLReserve& other);
  ~CGLReserve() override;

  // Schema 6.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  HBITMAP RenderToBitmap(CDC* pDC) override;
  HENHMETAFILE RenderToMetafile(CDC* pDC) override;
  void MoveHandleTo(int nHandle, int x, int y, CView* pView) override;
  void MoveTo(const RECT* pRect, CView* pView) override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  BOOL OnMouseWheel(UINT, short, int, int) override { return 0; }
  void StopAnimation() override {}
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  BOOL BuildContextMenu() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // "DISPLAY_FLAT n" and "DISPLAY_NOTCH n"; always 1.
  int ExecuteTextCommand(const CString& strCommand) override;
  void ShowPropertiesBar() override;

  // The values of the zoom, dot size, height amplification and level-of-detail submenus, by item.
  static const int kZoomValues[11];
  static const int kAmplificationValues[14];
  // The items a value menu checks for a current value: the equal one, else both neighbours.
  static void ValueItemsToCheck(const int* pValues, int nCount, int nCurrent, int& nFirst, int& nSecond);
  // Whether the bound surface was made by the disc-to-surface operator.
  BOOL IsDiscDerived() const;
  // Whether the rendering mode leaves room for a colour scale.
  static BOOL ModeAllowsScale(int nMode);

  // The level of detail that keeps about 65536 points of an nx x ny surface.
  static double InitialComplexity(int nx, int ny);
  // The mode a stored one stands for.
  static int LoadedRenderingMode(int nMode);
  // A stored level of detail within 0.00001 of a tenth becomes that tenth.
  static double SnappedComplexity(float fStored);

  CGLWnd* GetGLWnd() const;
  // The frame's graph in the page view's client coordinates, one pixel in, less the colour-scale strip.
  CRect GetGraphRect() const;
  void PlaceGLWindow(BOOL bRepaint);
  void InvalidateGraph();
  BOOL RenderToFrameBitmap();

  // Bitmap copies and the texture source (GLReserveOutput.cpp)
  // 42331..42335: a square bitmap of 256..4096 pixels to the clipboard and a bitmap frame of it;
  // 42336: not available.
  void CopyAsBitmap(UINT nID);
  // The texture source dialog on the frame's texture; OK keeps the choice, Cancel restores the former.
  void ChooseCustomTexture();
  // The scene drawn tile by tile into pDC over (left, top, right, bottom), at pDC's resolution.
  BOOL RenderHighResolution(CDC* pDC, int nMaxViewportWidth, int nMaxViewportHeight, int left, int top, int right,
                            int bottom);
  // The scene as a bitmap compatible with the screen; null (reported) on failure.
  HBITMAP RenderToDeviceBitmap(int nWidth, int nHeight);
  // The tile of a width x height drawing: at most 1024 x 768 and half the largest viewport; FALSE
  // when either side comes out 0.
  static BOOL HighResolutionTile(int nMaxViewportWidth, int nMaxViewportHeight, int nWidth, int nHeight,
                                 int& nTileWidth, int& nTileHeight);
  // The printed frame: frame and strip scaled to the printer, the scene stretched or redrawn.
  void DrawPrinted(CDC* pDC);

  std::unique_ptr<CGLRenderContext> m_pRenderContext;
  int m_nMaxViewportWidth = 0, m_nMaxViewportHeight = 0;
  UINT m_nKind = KIND_CONTINUOUS;
  std::unique_ptr<CDIB> m_pPageBitmap;
  int m_nBitmapWidth = 0, m_nBitmapHeight = 0;

 protected:
  void InitGLDefaults();
  void ApplyKindDefaults();
  // The graph within the frame rectangle (page coordinates): less the strip when the scale is shown.
  CRect GraphInFrame(const CRect& frame, int nStripWidth) const;
  // The section string and toolbar of the kind; FALSE for another kind.
  BOOL KindResources(UINT& nSectionId, int& nToolbarId) const;
  // A choice of a value submenu (54000 + nIndex) for the remembered command; FALSE when nothing changed.
  BOOL ApplyChoice(UINT nCommand, int nIndex);
  void MoveAndInvalidate();
  void RedrawNow();
  void SetMode(int nMode);
  void FollowModeWithPalette(BOOL bColours);
};

// ---- taking the place of an old axonometric frame (GLReserveFromRecord.cpp)
struct TAxonometricReplacement;
// A new frame of the record's kind with the record's settings, or null for another kind.
CReserve* NewGLReserveFromRecord(const TAxonometricReplacement& record, CView* pView, const CRect& rect,
                                 int nBankPosition);

CReserve* NewGLContinuousReserve(CView* pView, const CRect& rect, int nBankPosition);
CReserve* NewGLMeshedReserve(CView* pView, const CRect& rect, int nBankPosition);
CReserve* NewGLFullReserve(CView* pView, const CRect& rect, int nBankPosition);

// The scene of nWidth x nHeight pixels drawn tile by tile in the context current on pTileDC (its
// viewport the tile size) and copied to (left, top) of pTarget. FALSE when a tile cannot be drawn.
BOOL DrawSceneInTiles(CGLRenderContext& rc, CDC* pTarget, CDC* pTileDC, int nTileWidth, int nTileHeight, int left,
                      int top, int nWidth, int nHeight);
