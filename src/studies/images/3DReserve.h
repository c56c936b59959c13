// The base of the two pseudo-3-D (axonometric) frames of a surface: the view angles, mesh gap and
// colours they share, their settings and archive block, rotation by the view's timer or by dragging,
// the axis and view-angle captions over the picture, and the frame's minimum size and margins.
#pragma once

#include "AxonometricRecord.h"
#include "MetrologyReserve.h"

class CAxonometric;

// The axonometric view's angles, rotation step, colours, grid and rendering: what a copy takes over.
struct T3DViewOptions {
  int m_Alpha = 45;
  int m_nRotationStep = 15;
  int m_Beta = 30;
  int m_BkMeshColor = 6;
  int m_LayoutColor = 3;
  BOOL m_bWithGridXYZ = FALSE;
  int m_Rendering = 0;
};

class C3DReserve : public CMetrologyReserve, public T3DViewOptions {
  DECLARE_SERIAL(C3DReserve)
 public:
  static constexpr UINT kSchema = 20;

  C3DReserve();
  C3DReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C3DReserve(const C3DReserve& other);
  // The view's timer must not outlive a rotation.
  ~C3DReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  void StopAnimation() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  CString GetTitle() const override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;
  BOOL CanSetVerticalScale() const override { return FALSE; }

  virtual void DrawAxisCaptions(CDC* pDC, const CRect& rect);
  virtual void DrawViewAngleCaption(CDC* pDC, const CRect& rect);

  // Rotation step and period for a surface of nx x ny points drawn with the gap.
  static void ComputeRotationSpeed(int nx, int ny, int nMeshGap, int& nStep, int& nPeriod);
  // One rotation tick: 360 or more comes back to 0 (not the remainder).
  static int NextAlpha(int nAlpha, int nStep) { return nAlpha + nStep >= 360 ? 0 : nAlpha + nStep; }
  // A drag of (dx, dy) pixels over a plot of the size: the new angles. A plot without width or height
  // turns nothing.
  static void DragAngles(int dx, int dy, int nPlotWidth, int nPlotHeight, int& nAlpha, int& nBeta);
  // The palette index under the pointer (view client coordinates), -1 off the picture.
  int PictureIndexAt(int x, int y) const;
  // Over the surface itself: an index of the heights or the floor under the mesh.
  BOOL HitTestPicture(int x, int y) const;
  void UpdateRotationSpeed();
  // The values the frame that replaces this one takes over.
  TAxonometricView GetViewSettings() const;

  int m_nRotationPeriod = 50;
  int m_MeshGap = 1;
  int m_nSavedMeshGap = 1;
  BOOL m_bRotating = FALSE;
  int m_nSavedBkMeshColor = 6;
  int m_MeshColor = 0;
  CPoint m_ptZCaption{0, 0}, m_ptFirstCaption{0, 0}, m_ptSecondCaption{0, 0};  // thousandths
  CPoint m_ptPress{0, 0};
  CPoint m_ptLast{0, 0};
  BOOL m_bDragging = FALSE;
  int m_nDragDirection = 1;

 protected:
  void Init3DDefaults();
  // The frame that replaces this one when a document is opened (kind 1 wire-mesh, 2 continuous), or
  // null when the user declined or no such frame class is there.
  CReserve* MakeReplacement(UINT nKind, const CRect& rect, int nBankPosition, CView* pView) const;
  // High resolution chosen for printing 3-D views.
  static BOOL PrintsHighResolution();
  // The plot (graph less the extra margins) of a frame rectangle.
  CRect PlotRect(int left, int top, int right, int bottom) const;
  void TakeAnchors(CAxonometric& drawer, const CDIB* pDIB);
  // The drawer's Y/X aspect by the normalisation mode.
  void SetDrawerAspect(CAxonometric& drawer, const CKXMatrix16& m) const;
  void Redraw();
  void StopRotation();
  // Applies a popup pick to the pending command; -1 when the pending command is not one of ours.
  int ApplyPick(int k);
};
