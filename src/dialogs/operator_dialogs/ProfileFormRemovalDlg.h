// The form removal dialog of profiles: a polynomial (degree 1 to 40) or a circle fitted over the
// included X intervals, edited with the profile view's full-height rectangle; the profile without
// its form and the form alone previewed under the source.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ProfileView.h"
#include "ZoneEditor.h"

class CFormRemovalDialogRecord;
class CFormRemovalOperator;
class CKXMatrix16;
class CMask;

// The legend of the profile zone: included points on white, excluded ones in the colour the
// profile view paints them with.
constexpr COLORREF PROFILE_INCLUDED_COLOR = PALETTERGB(255, 255, 255);
constexpr COLORREF PROFILE_EXCLUDED_COLOR = PALETTERGB(255, 210, 216);

class C2DFormRemovalDlg : public CKXDialog {
 public:
  C2DFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DFormRemovalDlg() override;

  void SetRecord(CFormRemovalDialogRecord& record);
  void GetRecord(CFormRemovalDialogRecord& record) const;

  BOOL OnInitDialog() override;
  virtual void ComputePreview();
  CMask* GetZoneMask() const { return m_SourceView.m_mask.m_pMask; }
  CProfileViewWithSnakeAndMask& GetSourceView() { return m_SourceView; }
  const CKXMatrix16* GetFormResult() const { return m_pForm.get(); }
  const CKXMatrix16* GetResidualResult() const { return m_pResidual.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  BOOL m_bWantFormAlone = FALSE;
  BOOL m_bWantFormRemoved = TRUE;
  int m_nForm = 0;  // 0 polynomial, 1 circle
  int m_nComputedForm = 0;
  int m_nDegree = 2;
  BOOL m_bMacro = FALSE;
  BOOL m_bResultValid = FALSE;
  double m_dRadius = 0.0;  // mm
  CString m_strFormText;
  CKXMatrix16* m_pSource = nullptr;  // not owned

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

  void ControlsToMembers();
  void MembersToControls();
  void RegionStep(int nMode);
  void RedrawMask();
  void AfterZoneChange(BOOL bUndoable);
  BOOL SourcePoint(CPoint& point) const;
  void ClampDegreeToPoints();

  CProfileViewWithSnakeAndMask m_SourceView;
  CProfileView m_ResidualView;
  CProfileView m_FormView;
  std::unique_ptr<CKXMatrix16> m_pForm;
  std::unique_ptr<CKXMatrix16> m_pResidual;
  std::unique_ptr<CMask> m_pPendingMask;
  CZoneEditor m_zone;
  CCustomEdit m_degreeEdit;
  CKXHyperLink m_links[2];
  CFormRemovalOperator* m_pFormOperator = nullptr;  // not owned
};
