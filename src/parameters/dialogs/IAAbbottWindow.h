// The interactive part of the bearing-ratio study: a modeless child window on the study's frame
// that shows the curve of the study's profile or surface and two levels on it. Each level is a
// material ratio and a depth tied by the curve; the user moves either with a double slider or types
// it, and the window reads the other on the curve. It draws itself into the page or the printout.
#pragma once

#include <memory>

#include "AbbottView.h"
#include "BearingCurve.h"
#include "DblSlider.h"
#include "EditNumber.h"
#include "GdiObject.h"
#include "KXDialog.h"
#include "KXMatrix16.h"

class CReserve;

// The message the study sends to have the window drawn into a device context: wParam the CDC*,
// lParam a POINT* (the window's origin in the page).
constexpr UINT WM_IA_ABBOTT_DRAW_TO_DC = WM_USER + 12;

class CIAAbbottWindow : public CKXDialog {
 public:
  // The edits in their exchange order.
  enum { EDIT_HEIGHT1, EDIT_HEIGHT2, EDIT_HEIGHT_DIFFERENCE, EDIT_RATIO_DIFFERENCE, EDIT_RATIO1, EDIT_RATIO2, EDIT_COUNT };
  static const UINT kEditIds[EDIT_COUNT];

  CIAAbbottWindow();
  ~CIAAbbottWindow() override;

  // Modeless from its template under the parent; 0 without an owner or when creation fails.
  BOOL CreateForReserve(CReserve* pOwner, CWnd* pParent);
  // The curve and everything that hangs on it.
  void Refresh();
  // Rewrites the six edits from the levels when both are valid (bForce: also the one typed in).
  void UpdateValueEdits(BOOL bForce = FALSE);
  // The studiable's Z range in its Z length unit.
  double GetRange() const;
  // The value an edit shows for a level's depth: the depth, or in height mode the height above the
  // lowest point.
  double ShownHeight(int nLevel) const;

  BOOL OnInitDialog() override;
  int OnVerticalSliderMoved() override;
  int OnHorizontalSliderMoved() override;

  CReserve* m_pOwner = nullptr;
  CKXMatrix16* m_pStudiable = nullptr;  // not owned
  CKXMatrix16 m_AbbottCurve;
  // The material ratio of the heights themselves, which the levels read (the curve is drawn).
  std::unique_ptr<CMaterialRatio> m_pRatio;
  CKXMatrix16 m_DensityCurve;
  CAbbottView m_AbbottView;
  CHorizontalDblSlider m_RatioSlider;
  CVerticalDblSlider m_DepthSlider;
  double m_dDepth[2] = {0.0, 0.0};    // below the highest point, Z length unit
  double m_dRatio[2] = {50.0, 950.0};  // tenths of a percent
  BOOL m_bValid[2] = {TRUE, TRUE};
  double m_dDepthDifference = 0.0;
  double m_dRatioDifference = 0.0;  // tenths of a percent
  TEditNumber m_Edits[EDIT_COUNT];
  int m_nHeightMode = 1;  // 1 depths below the highest point, else heights above the lowest one
  int m_nBkColor = 6;
  int m_nTextColor = 0;
  int m_nViewColors[4] = {32, 2, 4, 0};
  int m_nFontSize = 10;
  CBrush m_BkBrush;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT nType, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* pDC);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  LRESULT OnDrawToDC(WPARAM wParam, LPARAM lParam);

  // A typed value read and applied as the table of accepted values says.
  void OnValueTyped(int nEdit);
  void OnEditLeft();
  double DepthOfRatio(double dRatio) const;
  double RatioOfDepth(double dDepth) const;
  void RecomputeDifferences();
  // Markers and thumbs of both levels, then the sliders and the view redrawn.
  void PlaceMarkers();
  void LayOut(int cx, int cy);

  int m_nTypedEdit = -1;
  BOOL m_bWritingEdits = FALSE;
  BOOL m_bReady = FALSE;
  // What each edit showed when last written or typed: a change notice that finds the same text is
  // the window's own writing, arriving late.
  CString m_strShown[EDIT_COUNT];
};
