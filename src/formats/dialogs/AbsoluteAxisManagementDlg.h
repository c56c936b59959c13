// "Absolute axes": the offset of each axis of a studiable, in the axis's own length unit, and whether
// the axis is absolute (its offset then counts in displays and calculations). The loader shows it with
// read-only offsets; the bank lets the offsets be edited. OK writes into the studiable; Cancel leaves it.
#pragma once

#include "BaseDialog.h"

class CKXObject;
class CKXMatrix16;

class CAbsoluteAxisManagementDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CAbsoluteAxisManagementDlg)
 public:
  explicit CAbsoluteAxisManagementDlg(CWnd* pParent = nullptr);

  // A matrix or a series of matrices, not owned; anything else shows empty values and OK changes nothing.
  void SetStudiable(CKXObject* pStudiable) { m_pStudiable = pStudiable; }
  void SetOffsetsEditable(BOOL b) { m_bOffsetsEditable = b; }

  double m_dXOffset = 0, m_dYOffset = 0, m_dZOffset = 0;
  CString m_strXUnit, m_strYUnit, m_strZUnit;
  BOOL m_bXAbsolute = FALSE, m_bYAbsolute = FALSE, m_bZAbsolute = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  // The matrix whose axes are shown: the studiable itself, or the first member of a series.
  CKXMatrix16* ShownMatrix() const;

  CKXObject* m_pStudiable = nullptr;
  BOOL m_bOffsetsEditable = FALSE;
};
