// The form removal operator: a polynomial, a circle (profiles), a sphere or a cylinder (surfaces)
// fitted over the points a mask leaves in use, giving the studiable without its form, the form
// alone, or both.
#pragma once

#include <memory>

#include "Cramer.h"
#include "FormFit.h"
#include "LevelOperation.h"
#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

constexpr int FORM_POLYNOMIAL = 0;
constexpr int FORM_CIRCLE_OR_SPHERE = 1;
constexpr int FORM_CYLINDER = 2;

// The fitted polynomial as the operator and its dialogs show it ("1.5 + 0.2*x - 3*x2 ...", heights in
// millimetres, numbers as the user's settings write them); the Y degree is 0 for a profile. Empty when
// the expression grows too long.
CString PolynomialFormulaText(const CPolynome& polynome, const CKXMatrix16& matrix);

// What "C2DFormRemovalDlg" (profiles) and "CFormRemovalDlg" (surfaces) take and give back. Its
// preview results, when it computed them, are the form removed then the form alone (each present
// when wanted). The record owns its mask and steps.
class CFormRemovalDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CFormRemovalDialogRecord() override { DeleteAllObjects(m_Steps); }
  int m_nFormToRemove = FORM_POLYNOMIAL;
  SHORT m_nFormKind = 0;
  BOOL m_bWantFormRemoved = TRUE, m_bWantFormAlone = TRUE;
  int m_nPolynomDegree = 2;
  double m_dRadius = 0.0;  // in the X axis' unit
  CString m_strFormText;
  CLevelOpArray m_Steps;
  std::unique_ptr<CMask> m_pMask;
};

class CFormRemovalOperator : public COperator {
  DECLARE_SERIAL(CFormRemovalOperator)

 public:
  CFormRemovalOperator();
  explicit CFormRemovalOperator(UINT nInputId);
  ~CFormRemovalOperator() override;

  // Schema 4; reads schemas 1 to 4.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 4;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  INT_PTR GetWorkingResultIndex() const override { return 0; }
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  // What was removed, without the fitted values (the polynomial's coefficients, the radius) that the
  // description holds: they differ from one surface to the next, and so would the results' names.
  CString GetResultName(const CKXObject* pResult) const override;
  CMask* GetPreviewMask() const override { return m_pPreviewMask.get(); }
  // The profile with the fit zone over it, the profile's own non-measured points left out of the zone.
  CDIB* MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette* pPalette,
                             int nColor) override;
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  virtual void CopyLevelOperations(CLevelOpArray& target) const;
  virtual CMask* GetUserMask() const { return m_pUserMask.get(); }

  BOOL m_bWantFormAlone = FALSE;
  BOOL m_bWantFormRemoved = FALSE;
  int m_nPolynomDegree = 0;
  double m_dRadius = 0.0;  // mm
  int m_nFormToRemove = FORM_POLYNOMIAL;
  CString m_strFormText;
  tCramer m_Cramer;
  CPolynome m_Polynome;  // the polynomial found, for the table of coefficients
  std::unique_ptr<CMask> m_pPreviewMask;
  std::unique_ptr<CMask> m_pUserMask;
  std::unique_ptr<CKXMatrix16> m_pPreviewFormAlone;
  std::unique_ptr<CKXMatrix16> m_pPreviewFormRemoved;
  CLevelOpArray m_aLevelOperations;  // owned
  SHORT m_nFormKind = 0;

 private:
  BOOL IsProfileInput() const { return m_nInputType == OPERATOR_INPUT_PROFILE; }
  BOOL Compute(const CKXMatrix16& input);
  CString Head(const CKXObject* pResult) const;
};
