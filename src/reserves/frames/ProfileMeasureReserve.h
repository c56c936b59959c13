// The base of the profile frames measured between bars the user places: the profile graph with its
// four axes, measure bars (added and removed by double clicks, dragged, moved with the keys), bar
// movers that drag a pair together, or a single cursor line with the extremum markers. Subclasses
// compute and show the measure.
#pragma once

#include <memory>
#include <vector>

#include "ExtremumPoints.h"
#include "MeasureBar.h"
#include "MetrologyReserve.h"

class CAxis;
class CKXMatrix16;

class CProfileMeasureReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CProfileMeasureReserve)
 public:
  CProfileMeasureReserve();
  CProfileMeasureReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CProfileMeasureReserve(const CProfileMeasureReserve& other);
  ~CProfileMeasureReserve() override;

  // Schema 23; 3 and 20 to 22 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return 200; }
  int GetMinHeight() const override { return 100; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // A measuring frame's menu begun: this one's, less the lines and parameter list commands that the
  // frame puts where it wants them; the position of the text colour popup, which the frame's own
  // entries follow. -1 without a menu.
  int BuildMeasureMenu();
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  CKXMatrix16* GetMatrix() const override { return m_pProfile; }
  CKXObject* GetStudiable() const override;

  virtual void SetRemoveBarOnClick(BOOL b) { m_bRemoveBarOnClick = b; }
  virtual void SetAddBarOnClick(BOOL b) { m_bAddBarOnClick = b; }
  virtual BOOL GetRemoveBarOnClick() const { return m_bRemoveBarOnClick; }
  virtual void SetMaxBarCount(int n) { m_nMaxBars = n; }
  virtual int GetMaxBarCount() const { return m_nMaxBars; }
  virtual void SetStoredBarFlag(BOOL b) { m_bStoredBarFlag = b; }
  virtual void DrawResultsList(CDC* /*pDC*/, const CRect& /*rect*/) {}
  virtual void DrawMeasureAnnotations(CDC* /*pDC*/, const CRect& /*rect*/) {}
  virtual void DrawBarSegment(CDC* pDC, const CRect& rect, int i, int j);
  virtual void AddBarAt(const CRect& rect, CPoint point);
  // Active bars first, by position; movers relinked; the measure recomputed.
  virtual void RebuildBarMovers();
  // The sample under bar i (its own index, the one drawing and the mask use), less the Z minimum
  // with bRelative; 0 for an inactive bar.
  virtual LONG GetBarSample(int i, BOOL bRelative) const;
  virtual double GetBarHeight(int i, BOOL bRelative) const;
  virtual int MapToPixel(const CRect& rect, double dValue) const;
  virtual void ComputeMeasure() {}
  virtual CMeasureBar* GetSelectedBar();
  virtual CBarMover* GetSelectedBarMover();
  virtual CMeasureBar* GetNextMeasureElement(CMeasureBar* pElement);
  virtual CMeasureBar* GetPreviousMeasureElement(CMeasureBar* pElement);
  virtual CMeasureBar* HitTestBars(const CRect& rect, CPoint point);
  virtual CBarMover* HitTestBarMovers(const CRect& rect, CPoint point);
  virtual BOOL HitTestCursor(const CRect& rect, CPoint point) const;

  // Sample index of a bar position: round((nx - 1) x position) within 0..nx - 1.
  int BarSampleIndex(double dPosition) const;
  // The graph rectangle of the frame's page rectangle.
  CRect GetGraphArea() const;

  std::unique_ptr<CAxis> m_pXAxis;
  std::unique_ptr<CAxis> m_pXFrameAxis;
  std::unique_ptr<CAxis> m_pZAxis;
  std::unique_ptr<CAxis> m_pZFrameAxis;
  BOOL m_bAxesUpToDate = FALSE;
  CPoint m_ptBarDrag{0, 0};
  CPoint m_ptMoverDrag{0, 0};
  int m_nDragState = 0;  // 0 none, 1 a bar or the cursor, 2 a mover
  BOOL m_bKeepBarLabels = FALSE;
  std::vector<CMeasureBar> m_Bars;
  int m_nBarCount = 0;
  std::vector<CBarMover> m_BarMovers;
  double m_dCursorPos = 0.5;
  BOOL m_bCursorMode = FALSE;
  BOOL m_bRemoveBarOnClick = TRUE;
  BOOL m_bAddBarOnClick = TRUE;
  int m_nMaxBars = 0;
  BOOL m_bStoredBarFlag = TRUE;
  BOOL m_bLiveUpdate = TRUE;
  BOOL m_bButtonDown = FALSE;
  CExtremumPoints m_ExtremumPoints;
  BOOL m_bDisplayExtremums = FALSE;
  CKXMatrix16* m_pBankProfile = nullptr;  // not owned
  CKXMatrix16* m_pProfile = nullptr;      // owned when it is not the bank profile

 private:
  void InitMeasureDefaults();
  void ResetBars(int n);
  void LinkMovers();
  CPoint ToPage(int x, int y) const;
  void UpdateViews();
  void SetSizingCursor();
};

CReserve* NewProfileMeasureReserve(CView* pView, const CRect& rect, int nBankPosition);
