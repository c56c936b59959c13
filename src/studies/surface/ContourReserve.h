// "Contour Analysis": a frame on a profile that hosts the contour window. While the frame is active
// in place the window lies over its inner rectangle, shown and focused, with the drawing toolbar that
// all contour frames share on the main frame; otherwise the window is hidden and paints its picture
// into the page through the frame. The frame owns the window's settings (analysis, dimensions, view)
// and stores them with the document, element positions as fractions of the profile.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CContourWindow;
class CContourWindowSettings;
class CKXMatrix16;
class CKXToolBar;

class CContourReserve : public CStudyFrameOf<CContourReserve, CMetrologyReserve, 100, 50> {
  DECLARE_SERIAL(CContourReserve)
 public:
  CContourReserve();
  CContourReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CContourReserve(const CContourReserve& other);
  ~CContourReserve() override;

  // Schema 8; 1 to 7 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  HBITMAP RenderToBitmap(CDC* pDC) override;
  HENHMETAFILE RenderToMetafile(CDC* pDC) override;
  void MoveHandleTo(int nHandle, int x, int y, CView* pView) override;
  void MoveTo(const RECT* pRect, CView* pView) override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;

  CContourWindow* GetWindow() const { return m_pContourWindow.get(); }
  CContourWindowSettings* GetSettings() const { return m_pSettings.get(); }
  // The window's place: the inner rectangle in the view's client coordinates.
  CRect WindowRect() const;
  // The profile the frame is bound to, null when its studiable is not one.
  CKXMatrix16* GetProfile() const;

  int m_SegmentsColor = 16;
  int m_bWithAxis = 0;
  // Why the last initialisation left the frame without a window; empty otherwise.
  CString m_strMessage;

  // The shared drawing toolbar of the main frame; null before the first contour frame made it.
  static CKXToolBar* GetDrawingToolBar();

 private:
  static constexpr int kNoColour = 7;
  // The page view as the window's parent.
  static CWnd* View(CView* pView) { return reinterpret_cast<CWnd*>(pView); }
  void InitDefaults();
  void DestroyWindowObject();
  // Places the window over the frame; bShow shows it too.
  void PlaceWindow(BOOL bShow);
  // The drawing toolbar made on the main frame when it has none; FALSE with the message set.
  BOOL EnsureDrawingToolBar();
  void ShowDrawingToolBar(BOOL bShow);
  // Ends a failed initialisation: the frame keeps its settings but no window.
  BOOL FailInit(const CString& strMessage);
  void Repaint();
  void PublishResults();
  // The segments colour, axis flag and colours handed to the settings and the window.
  void ApplyColours();
  // Rebuilds the reference segment on the analysis and levels the shape on it.
  void ApplyReferenceSegment();
  void SerializeLoad(CArchive& ar);
  void SerializeStore(CArchive& ar);
  // The counts of selected elements needed by a command; a warning and FALSE when they differ.
  BOOL RequireSegments(int nCount, BOOL bByBox);
  BOOL RequireOneArc();
  BOOL OnColourPick(int nIndex);

  std::unique_ptr<CContourWindowSettings> m_pSettings;
  std::unique_ptr<CContourWindow> m_pContourWindow;
};

// The index of a stored position: fraction x count, rounded half away from zero (1e-9 bias).
int ContourIndexOfFraction(double dFraction, int nCount);

CReserve* NewContourReserve(CView* pView, const CRect& rect, int nBankPosition);
