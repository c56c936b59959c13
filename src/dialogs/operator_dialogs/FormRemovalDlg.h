// The form removal dialog of surfaces: a polynomial, a sphere or a cylinder fitted over an
// include/exclude zone, with the form alone and the surface without it previewed at once. Geometric
// forms that explain the surface no better than the source's spread or a plain quadric are refused.
#pragma once

#include <memory>

#include "Cramer.h"
#include "FormRemovalDialogBase.h"
#include "KXHyperLink.h"

class CFormRemovalDialogRecord;
class CFormRemovalOperator;
class CKXMatrix16;
class CMask;
class CSurfaceViewWithSnakeAndMask;

// The form families of the three commands: all forms, polynomial only, sphere and cylinder only.
constexpr SHORT FORM_FAMILY_ALL = 0;
constexpr SHORT FORM_FAMILY_POLYNOMIAL = 1;
constexpr SHORT FORM_FAMILY_GEOMETRIC = 2;

class CFormRemovalDlg : public CFormRemovalDialogBase {
 public:
  CFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFormRemovalDlg() override;

  // The record's choices; its form family chooses the forms offered.
  void SetRecord(CFormRemovalDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  virtual void ComputePreview();
  void RefreshPreviews();
  CMask* GetZoneMask() const override;
  CSurfaceViewWithSnakeAndMask* GetSourceView() const { return m_pSourceView.get(); }

  int m_nContourType = 0;  // 0 free, 1 rectangle
  SHORT m_nFormFamily = FORM_FAMILY_ALL;
  tCramer m_Cramer;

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

  void ControlsToMembers() override;
  void MembersToControls() override;
  void ApplyFormFamily();
  // OK when an area is included, a result is wanted and the form was fitted; else the reason shows
  // beside the source, and OK stays greyed.
  void EnableOk();
  void EndContourEdit();
  void RegionStep(int nMode);
  void NewContour(int nType);
  void EnableItem(UINT nID, BOOL bEnable);
  int LastForm() const override { return 2; }

  std::unique_ptr<CSurfaceViewWithSnakeAndMask> m_pSourceView;
  std::unique_ptr<CSurfaceView> m_pFormView;
  std::unique_ptr<CSurfaceView> m_pResidualView;
  CKXHyperLink m_links[2];
  // Why the last fit gave no result (a string id; 0 when it gave one).
  UINT m_nNoResultReason = 0;
};
