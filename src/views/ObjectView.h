// The base of the profile and profile-series views: a visible but disabled child window (the host
// dialog receives the mouse and forwards it), its Z display settings and two axes, and the virtual
// interface the hosts use.
#pragma once

#include <functional>
#include <memory>

#include "Wnd.h"
#include "ZAxisDisplayPrefs.h"

class CAxis;
class CDIB;
class CKXObject;
class CMask;
class CSnake;

class CObjectView : public CWnd {
 public:
  CObjectView();
  ~CObjectView() override;

  virtual BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
                      double dZoomStart, CWnd* pParent, UINT nID);
  virtual void Draw(CDC* pDC) { (void)pDC; }
  virtual void PrepareAxes(CKXObject* pStudiable) { (void)pStudiable; }
  virtual CKXObject* GetStudiable() { return nullptr; }
  virtual void SetStudiable(CKXObject* pStudiable, BOOL bRedraw, BOOL bResetZ) {
    (void)pStudiable, (void)bRedraw, (void)bResetZ;
  }
  virtual void SetZoomWindow(int nDivisions, double dStart) { (void)nDivisions, (void)dStart; }
  virtual int GetZoomDivisions() { return 0; }
  virtual void SetCreated(BOOL bCreated) { m_bCreated = bCreated; }
  virtual BOOL IsCreated() { return m_bCreated; }
  virtual void SetAutomaticRange() { m_ZPrefs.m_nRangeMode = 0; }
  virtual BOOL IsRangeAutomaticOrFull() { return m_ZPrefs.m_nRangeMode == 0 || m_ZPrefs.m_nRangeMode == 2; }
  virtual CMask* GetMask() { return nullptr; }
  virtual void SetMask(CMask* pMask) { (void)pMask; }
  virtual void SetSnake(int nIndex, CSnake* pSnake) { (void)nIndex, (void)pSnake; }
  virtual void SetMainSnake(CSnake* pSnake) { (void)pSnake; }
  virtual CSnake* GetSnake(int nIndex) { (void)nIndex; return nullptr; }
  virtual CSnake* GetMainSnake() { return nullptr; }
  virtual int GetSnakeCount() { return 0; }
  virtual int GetDragMode() { return m_nDragMode; }
  virtual void OnMouseDown(UINT nFlags, int x, int y) { (void)nFlags, (void)x, (void)y; }
  virtual void OnMouseUp(UINT nFlags, int x, int y) { (void)nFlags, (void)x, (void)y; }
  virtual void OnMouseMove(UINT nFlags, int x, int y) { (void)nFlags, (void)x, (void)y; }
  virtual void DiscardMaskImage() {}

  // Sets the blank flag and invalidates the whole client area.
  void Blank();

  CKXObject* m_pCachedStudiable = nullptr;
  BOOL m_bCreated = FALSE;
  CZAxisDisplayPrefs m_ZPrefs;
  CAxis* m_pXAxis = nullptr;
  CAxis* m_pZAxis = nullptr;
  int m_nCurveColor = 10;
  BOOL m_bBlank = FALSE;
  int m_nDragMode = 0;

 protected:
  using CWnd::Create;
  using CWnd::OnMouseMove;
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// The mask of a profile or series view (owned) and the image drawn from it (an owned cache).
class CViewMask {
 public:
  CViewMask() = default;
  CViewMask(const CViewMask&) = delete;
  CViewMask& operator=(const CViewMask&) = delete;
  ~CViewMask();
  // Takes the mask unless it is the current one; the image goes with the old mask.
  void Set(CMask* pMask);
  void DiscardImage();

  CMask* m_pMask = nullptr;
  CDIB* m_pImage = nullptr;
};

// A window class with double clicks and no cursor, brush or icon, for the views that edit shapes or bars.
LPCTSTR EditingViewClass();
// A system cursor (ids from 32512) or one of the program's cursor resources.
HCURSOR LoadViewCursor(UINT nID);
// The plot rectangle of the profile-type views: the client with margins 50, 35, 30 and 30.
CRect ProfilePlotRect(const CRect& rcClient);
// The drawing of every view: fDraw paints into a memory context of the client's size, which one
// BitBlt copies to the target; nothing is painted when the memory context cannot be made.
void PaintBuffered(CDC* pDC, const CRect& rcClient, const std::function<void(CDC*)>& fDraw);
// The drawing of the views with shapes: the same, copying only the target's clip box, and painting
// directly on the target when the memory context cannot be made.
void DrawBuffered(CDC* pDC, const CRect& rcClient, const std::function<void(CDC*)>& fDraw);
// A black frame around the rectangle extended by one pixel to the right and bottom.
void DrawBlackFrame(CDC* pDC, const CRect& rc);
