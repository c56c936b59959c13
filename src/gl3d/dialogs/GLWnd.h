// The child window in which OpenGL draws the scene of the render context bound to it: it turns mouse,
// wheel and keys into camera changes, animates the rotating scenes at idle time and turns the scene
// into the page bitmap of a 3-D frame.
#pragma once

#include "Array.h"
#include "CString.h"
#include "DC.h"
#include "Wnd.h"
#include "WinGL.h"

class CDIB;
class CGLRenderContext;
class IBarGraph;

// The progress windows belong to the program, which installs this host.
class IGLProgressHost {
 public:
  virtual ~IGLProgressHost() = default;
  // A new progress window shown in the window.
  virtual IBarGraph* CreateProgressWindow(CWnd* pOwner) = 0;
  virtual void CopyLevels(IBarGraph* pFrom, IBarGraph* pTo) = 0;
  virtual void DeleteProgressWindow(IBarGraph* pBarGraph) = 0;
};
IGLProgressHost* SetGLProgressHost(IGLProgressHost* pHost);

class CGLWnd : public CWnd {
 public:
  CGLWnd();
  ~CGLWnd() override;

  virtual BOOL Create(CGLRenderContext* pContext, const RECT& rect, CWnd* pParent, UINT nID);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  BOOL InitOpenGL(HGLRC hRC, CWnd* pWnd, CDC* pDC);
  BOOL CreateGLContext(CGLRenderContext* pContext, HGLRC& hRC, CDC* pDC, BOOL bForBitmap);
  BOOL Redraw(BOOL bSwap, BOOL bForBitmap);
  void SelectLabelFont();

  // The scene as a new page bitmap (owned by the caller); null when no bitmap could be made.
  CDIB* RecreateReserveBitmap(BOOL* pSucceeded);
  BOOL RecreateDIBbyRTT(CDC* pMemDC);
  BOOL RecreateDIBbyScreenCopy(CDC* pMemDC);
  BOOL RecreateDIBbyMemDC(CDC* pMemDC);
  // A magenta 24-bit section of the size (the client size when null), its width rounded up to 4.
  BOOL CreatePageDIB(HBITMAP& hBitmap, const SIZE* pSize);

  void InstallProgressWindow();
  void RestoreProgressWindow();
  void HideAndReleaseFocus(CWnd* pFocus);

  // One step of the next animated window; TRUE when one was stepped.
  static BOOL StepAnimations();
  static void AddAnimatedWindow(CGLWnd* pWnd);
  static void RemoveAnimatedWindow(CGLWnd* pWnd);
  static BOOL IsAnimated(const CGLWnd* pWnd);
  // Every window showing the render context lets it go (a frame going away after its view may have gone).
  static void ForgetRenderContext(const CGLRenderContext* pContext);

  // The zoom change of a wheel turn, the limits kept.
  static float WheelZoom(float fZoom, short zDelta, UINT nFlags);
  // The zoom change of the keypad's + (bIn) or -.
  static float KeyZoom(float fZoom, BOOL bIn);
  // An angle turned by a whole number of degrees, back in [0, 360).
  static float TurnAngle(float fAngle, float fDelta);
  // The driver's extension list cut into trace lines.
  static void ExtensionLines(const CString& strExtensions, CStringArray& lines);
  // Test hooks: a method that fails at once (1 p-buffer, 2 window copy, 4 memory context), and the
  // driver lines written again at the next initialisation.
  static void SetFailingMethods(int nMask);
  static void ResetDriverReport();

  CGLRenderContext* m_pRenderContext = nullptr;
  CDC m_DC;                      // the window's device context, attached
  CDC* m_pWindowDC = nullptr;    // what GetWindowDC gave, released at the end
  HGLRC m_hRC = nullptr;
  CRect m_rcClient;
  UINT m_nMouseFlags = 0;
  int m_nLastX = 0, m_nLastY = 0;
  bool m_bDroppingMoves = false;  // the moves that piled up during a redraw are being taken off
  struct SQueuedMove {
    bool bAny = false;
    UINT nFlags = 0;
    CPoint point;
  };
  SQueuedMove m_NewestMove, m_NewestHeldMove;  // of those taken off: the newest, the newest with a button held
  BOOL m_bBitmapDirty = FALSE;
  int m_nInvertImage = 0;
  int m_bUseRTT = 0, m_bUseScreenCopy = 1, m_bUseMemDC = 1;
  int m_bForceGeneric = 0;
  IBarGraph* m_pOwnProgress = nullptr;       // owned
  IBarGraph* m_pPreviousProgress = nullptr;  // the main frame's

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMButtonDown(UINT nFlags, CPoint point);
  void OnMButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void ApplyMove(UINT nFlags, CPoint point);
  void NoteQueuedMove(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  BOOL CheckGLDriver();
  void ButtonDown(UINT nFlags, CPoint point);
  void ButtonUp();
  BOOL RedrawNow();
};

// Installs the light, material and font dialogs of this folder as the render contexts' dialog host.
void InstallGLDialogHost();
