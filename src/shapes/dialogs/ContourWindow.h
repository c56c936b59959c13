// The contour window: one profile with its segments, arcs and points and the dimensions placed on
// it, panned, zoomed and edited with the mouse and the keys, and the operations its frame runs on it
// (dimensions and their results, levelling, extending, points). The frame owns the settings.
#pragma once

#include "Axis.h"
#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "Wnd.h"

class CKXMatrix16;
class CReserve;
struct TQuotationView;

class CContourWindowSettings : public CObject {
 public:
  // Defaults from the profile; the analysis is built on it.
  explicit CContourWindowSettings(const CKXMatrix16* pProfile);
  CContourWindowSettings(const CContourWindowSettings& other);
  // The analysis built on pProfile, then the other's tables and settings.
  CContourWindowSettings(const CContourWindowSettings& other, const CKXMatrix16* pProfile);
  ~CContourWindowSettings() override;
  CContourWindowSettings& operator=(const CContourWindowSettings&) = delete;

  void GetView(CRealPoint& centre, CRealPoint& extent) const;
  // Ignored unless both extents are finite and positive.
  void SetView(const CRealPoint& centre, const CRealPoint& extent);
  // Both extents times dFactor; FALSE (nothing changed) when either would leave the allowed range.
  BOOL Zoom(double dFactor);
  void PanX(double dDelta) { m_ptCentre.x += dDelta; }

  // The style dialog on the first selected dimension or on the default one; FALSE on Cancel.
  BOOL EditQuotationStyle(CWnd* pParent);
  // The analysis's five segmentation tolerances in their dialog (nMode 1: a search follows); stored
  // and saved on OK. FALSE on Cancel or without an analysis.
  BOOL EditTolerances(int nMode, CWnd* pParent);
  // Dimensions read from old documents bound to elements of the analysis.
  void ConvertLegacyQuotations();

  int m_nProfileColor = 11;
  int m_nBackgroundColor = 0;  // 7: none, white while the frame is active
  int m_nElementColor = 30;
  int m_nSelectedColor = 32;
  int m_nSecondSelectedColor = 32;
  CRealPoint m_ptCentre;  // mm
  CRealPoint m_Extent;    // visible width and height, mm
  BOOL m_bShowSegments = TRUE;
  BOOL m_bShowArcs = TRUE;
  BOOL m_bShowPoints = TRUE;
  int m_nMode = 0;  // 0 selection, 1 creation of segments, 2 creation of arcs
  BOOL m_bIsotropic = FALSE;
  BOOL m_bShowAxes = FALSE;
  CContourAnalysis* m_pAnalysis = nullptr;
  CQuoteTab* m_pQuotes = nullptr;
  CContourQuotation* m_pDefaultQuotation = nullptr;
  BOOL m_bLevelled = FALSE;
  CSegment m_ReferenceSegment;

  static constexpr double kMinExtent = 1e-9;
  static constexpr double kMaxExtent = 1e12;

 private:
  void CopyFrom(const CContourWindowSettings& other);
};

class CContourWindow : public CWnd {
 public:
  enum { MODE_SELECTION = 0, MODE_SEGMENTS = 1, MODE_ARCS = 2 };
  enum { KIND_NONE = 0, KIND_POINT = 1, KIND_SEGMENT = 2, KIND_ARC = 3, KIND_DIMENSION = 4 };
  static constexpr UINT WM_DRAW_INTO = 1036;
  static constexpr UINT kChildId = 1999;

  CContourWindow(CReserve* pFrame, CContourWindowSettings* pSettings);
  ~CContourWindow() override;

  void DrawContents(CDC* pDC, const RECT& rect);
  // Five pixels in profile mm; -1 (logged) when the client width is 0.
  double GetHitTolerance();

  // ---- view ----
  void Zoom(BOOL bIn);
  void ScrollHorizontally(BOOL bForward, BOOL bLarge);
  void ScrollVertically(BOOL bForward, BOOL bLarge);
  // Profile mm to a pixel of rect, and back.
  POINT ToPixel(const CRealPoint& p, const RECT& rect) const;
  CRealPoint ToProfile(POINT pt, const RECT& rect) const;
  // The height the Y axes span: isotropic, the width's scale over the client height.
  double GetShownHeight(const RECT& rect) const;

  BOOL GetShowSegments() const { return m_pSettings->m_bShowSegments; }
  void SetShowSegments(BOOL b) { m_pSettings->m_bShowSegments = b; }
  BOOL GetShowArcs() const { return m_pSettings->m_bShowArcs; }
  void SetShowArcs(BOOL b) { m_pSettings->m_bShowArcs = b; }
  BOOL GetShowPoints() const { return m_pSettings->m_bShowPoints; }
  void SetShowPoints(BOOL b) { m_pSettings->m_bShowPoints = b; }
  int GetMode() const { return m_pSettings->m_nMode; }
  void SetMode(int n) { m_pSettings->m_nMode = n; }
  BOOL GetShowAxes() const { return m_pSettings->m_bShowAxes; }
  void SetShowAxes(BOOL b) { m_pSettings->m_bShowAxes = b; }
  void SetElementColor(int n) { m_pSettings->m_nElementColor = n; }
  CContourAnalysis* GetAnalysis() const { return m_pSettings->m_pAnalysis; }
  int GetQuotationCount() const { return static_cast<int>(m_pSettings->m_pQuotes->GetSize()); }
  CContourQuotation& GetQuotation(int i) const { return m_pSettings->m_pQuotes->ElementAt(i); }

  // The menu of an element kind at a client point; kind 0 and the creation modes: the frame's.
  void ShowElementMenu(int nKind, CPoint point);
  // The menu resource of a kind (0: the frame's own; -1: none).
  int GetElementMenu(int nKind) const;

  // ---- operations ----
  void AddQuotation(int nKind);
  void DeleteSelectedQuotations();
  void RemoveAllQuotations();
  void RegisterResults(BOOL bSkipSelected);
  void MakeReferenceSegment();
  double LevelOnPoints(int nFirst, int nLast, CSegment& reference);
  double AlignOnSlope(double dSlope);
  // FALSE (nothing changed) with fewer than two selected segments or parallel ones.
  BOOL ExtendSelectedSegments();
  // The intersection, or the no-intersection point when there is none (nothing changed).
  BOOL CreateIntersectionPoint(CRealPoint& point);
  void CreateStartPoints();
  void CreateEndPoints();
  void CreateSegmentMiddlePoints();
  void CreateArcCentrePoints();
  void CreateArcExtremumPoints();
  void AddArcAt(const CRealPoint& p) { GetAnalysis()->AddArcAt(p); }
  void AddSegmentAt(const CRealPoint& p) { GetAnalysis()->AddSegmentAt(p); }
  void SetColours(int nBackground, int nProfile);
  void UpdateQuotationCommandUI(CCmdUI* pCmdUI);
  void ToggleQuotationOption(UINT nID);
  void CopyQuotation(int nIndex, CContourQuotation& target) const;

  // ---- messages ----
  void OnPaint();
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
  void OnMButtonDown(UINT nFlags, CPoint point);
  LRESULT OnDrawInto(WPARAM wParam, LPARAM lParam);

  // creation state, read by tests and the frame
  RECT m_rcBand{0, 0, 0, 0};
  POINT m_ptPress{0, 0};
  BOOL m_bDragging = FALSE;
  BOOL m_bFirstPlaced = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void InitAxes();
  void UnselectAll();
  void FillView(TQuotationView& view, CDC* pDC, const RECT& rect) const;
  // The four axes over rect, clear of one another's labels and of the id tag (pTag, or none); the
  // part of rect inside their ticks and labels, where the dimensions keep their labels.
  RECT DrawAxes(CDC* pDC, const RECT& rect, const RECT* pTag);
  void DrawPointMarker(CDC* pDC, POINT pt, int nPenWidth, COLORREF colour) const;
  // The first dimension whose label holds the point, -1 none.
  int HitLabel(POINT pt) const;
  // The first selected segments (up to two) in table order.
  int FirstSelectedSegments(CSegment** ppFirst, CSegment** ppSecond) const;
  void SetCursorIfChanged(HCURSOR hCursor);
  // A point on every selected segment (segment kind) and arc (element kind); -1: none.
  void CreatePoints(int nSegmentKind, int nArcKind);

  CReserve* m_pFrame;                  // not owned
  CContourWindowSettings* m_pSettings;  // not owned
  CAxis m_Axes[4];                     // top and bottom carry X, left and right Y
  POINT m_ptPan{0, 0};
  HCURSOR m_hCursor = nullptr;
};
