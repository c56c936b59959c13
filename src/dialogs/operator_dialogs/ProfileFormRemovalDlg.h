// The form removal dialog of profiles: a polynomial (degree 1 to 40) or a circle fitted over the
// included X intervals, edited with the profile view's full-height rectangle; the profile without
// its form and the form alone previewed under the source.
#pragma once

#include <memory>

#include "FormRemovalDialogBase.h"
#include "KXHyperLink.h"
#include "ProfileView.h"

class CFormRemovalDialogRecord;
class CFormRemovalOperator;
class CKXMatrix16;
class CMask;

// The legend of the profile zone: included points on white, excluded ones in the colour the
// profile view paints them with.
constexpr COLORREF PROFILE_INCLUDED_COLOR = PALETTERGB(255, 255, 255);
constexpr COLORREF PROFILE_EXCLUDED_COLOR = PALETTERGB(255, 210, 216);

class C2DFormRemovalDlg : public CFormRemovalDialogBase {
 public:
  C2DFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DFormRemovalDlg() override;

  // The record's choices; a degree the profile's points do not allow comes down to the largest they do.
  void SetRecord(CFormRemovalDialogRecord& record);

  BOOL OnInitDialog() override;
  virtual void ComputePreview();
  CMask* GetZoneMask() const override { return m_SourceView.m_mask.m_pMask; }
  CProfileViewWithSnakeAndMask& GetSourceView() { return m_SourceView; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnWantChanged();
  void OnPolynomial() { OnFormChosen(0); }
  void OnCircle() { OnFormChosen(1); }
  void OnFormChosen(int nForm);
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnIncludeAll();
  void OnExcludeAll();
  void OnInvert();
  void OnUndo();
  LRESULT OnDegreeChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnOK() override;

  void RegionStep(int nMode);
  void RedrawMask();
  void AfterZoneChange(BOOL bUndoable);
  BOOL SourcePoint(CPoint& point) const;
  int LastForm() const override { return 1; }  // the circle

  CProfileViewWithSnakeAndMask m_SourceView;
  CProfileView m_ResidualView;
  CProfileView m_FormView;
  CKXHyperLink m_links[2];
};
