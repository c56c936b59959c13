// The base of the surface and profile form removal dialogs: the choices, the include/exclude zone with
// its steps, the fitted form and residual, and the operator's record in and out.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "ZoneEditor.h"

class CFormRemovalDialogRecord;
class CFormRemovalOperator;
class CKXMatrix16;
class CMask;

class CFormRemovalDialogBase : public CKXDialog {
 public:
  // The two result checks are the template's (form removed, form alone).
  CFormRemovalDialogBase(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent, UINT nWantRemoved,
                         UINT nWantAlone);
  ~CFormRemovalDialogBase() override;

  // The choices, steps and mask of the record; the forms beyond nLastForm read as the polynomial.
  void SetRecord(CFormRemovalDialogRecord& record);
  // The choices, steps and mask, and the results the operator adopts in place of fitting again.
  void GetRecord(CFormRemovalDialogRecord& record) const;

  virtual CMask* GetZoneMask() const = 0;
  const CKXMatrix16* GetFormResult() const { return m_pForm.get(); }
  const CKXMatrix16* GetResidualResult() const { return m_pResidual.get(); }
  const CZoneEditor& GetZone() const { return m_zone; }

  BOOL m_bWantFormAlone = FALSE;
  BOOL m_bWantFormRemoved = TRUE;
  int m_nForm = 0;
  int m_nComputedForm = 0;
  int m_nDegree = 2;
  BOOL m_bMacro = FALSE;
  BOOL m_bResultValid = FALSE;
  double m_dRadius = 0.0;  // mm
  CString m_strFormText;
  CKXMatrix16* m_pSource = nullptr;  // not owned

 protected:
  // The last form code the dialog offers.
  virtual int LastForm() const = 0;
  // The operator's mask for the zone when it fits the source, else the steps replayed.
  std::unique_ptr<CMask> TakeStartMask(int nx, int ny);
  const CMask* BaseMask() const;
  // The result checks and the form radios (from "Polynomial" on, one per form) to and from the members.
  virtual void ControlsToMembers();
  virtual void MembersToControls();

  UINT m_nWantRemovedId, m_nWantAloneId;

  std::unique_ptr<CKXMatrix16> m_pForm;
  std::unique_ptr<CKXMatrix16> m_pResidual;
  std::unique_ptr<CMask> m_pPendingMask;  // the operator's mask until the source view exists
  CZoneEditor m_zone;
  CCustomEdit m_degreeEdit;
  CFormRemovalOperator* m_pFormOperator = nullptr;  // not owned
};
