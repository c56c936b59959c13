// The form removal dialog of surfaces: a polynomial, a sphere or a cylinder fitted over an
// include/exclude zone, with the form alone and the surface without it previewed at once. Geometric
// forms that explain the surface no better than the source's spread or a plain quadric are refused.
#pragma once

#include <memory>

#include "Cramer.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ZoneEditor.h"

class CFormRemovalDialogRecord;
class CFormRemovalOperator;
class CKXMatrix16;
class CMask;
class CSurfaceViewWithSnakeAndMask;

// The form families of the three commands: all forms, polynomial only, sphere and cylinder only.
constexpr SHORT FORM_FAMILY_ALL = 0;
constexpr SHORT FORM_FAMILY_POLYNOMIAL = 1;
constexpr SHORT FORM_FAMILY_GEOMETRIC = 2;

class CFormRemovalDlg : public CKXDialog {
 public:
  CFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFormRemovalDlg() override;

  void SetRecord(CFormRemovalDialogRecord& record);
  void GetRecord(CFormRemovalDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  virtual void ComputePreview();
  void RefreshPreviews();
  CMask* GetZoneMask() const;
  CSurfaceViewWithSnakeAndMask* GetSourceView() const { return m_pSourceView.get(); }
  const CKXMatrix16* GetFormResult() const { return m_pForm.get(); }
  const CKXMatrix16* GetResidualResult() const { return m_pResidual.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  BOOL m_bWantFormAlone = FALSE;
  BOOL m_bWantFormRemoved = TRUE;
  int m_nContourType = 0;  // 0 free, 1 rectangle
  int m_nForm = 0;         // 0 polynomial, 1 sphere, 2 cylinder
  int m_nComputedForm = 0;
  int m_nDegree = 2;
  SHORT m_nFormFamily = FORM_FAMILY_ALL;
  BOOL m_bMacro = FALSE;
  BOOL m_bResultValid = FALSE;
  double m_dRadius = 0.0;  // mm
  CString m_strFormText;
  tCramer m_Cramer;
  CKXMatrix16* m_pSource = nullptr;  // not owned

 protected:
  DECLARE_MESSAGE_MAP()
  void OnWantChanged();
  void OnFormChosen(int nForm);
  void OnPolynomial() { OnFormChosen(0); }
  void OnSphere() { OnFormChosen(1); }
  void OnCylinder() { OnFormChosen(2); }
  void OnUserContour() { OnContourType(0); }
  void OnRectContour() { OnContourType(1); }
  void OnContourType(int nType);
  void OnInclude() { RegionStep(LEVELOP_INCLUDE); }
  void OnExclude() { RegionStep(LEVELOP_EXCLUDE); }
  void OnIncludeAll();
  void OnExcludeAll();
  void OnInvert();
  void OnUndo();
  LRESULT OnDegreeChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnOK() override;

  void ControlsToMembers();
  void MembersToControls();
  void ApplyFormFamily();
  void EnableOk();
  void EndContourEdit();
  void RegionStep(int nMode);
  void NewContour(int nType);
  void EnableItem(UINT nID, BOOL bEnable);
  const CMask* BaseMask() const;

  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSourceView;
  std::unique_ptr<CSurfaceView> m_pFormView;
  std::unique_ptr<CSurfaceView> m_pResidualView;
  std::unique_ptr<CKXMatrix16> m_pForm;
  std::unique_ptr<CKXMatrix16> m_pResidual;
  std::unique_ptr<CMask> m_pPendingMask;  // the operator's mask until the view exists
  CZoneEditor m_zone;
  CCustomEdit m_degreeEdit;
  CKXHyperLink m_links[2];
  CFormRemovalOperator* m_pFormOperator = nullptr;  // not owned
};
