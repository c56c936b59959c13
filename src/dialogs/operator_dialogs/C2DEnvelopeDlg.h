// The profile envelope dialog: the element size typed in the profile's length unit; each accepted
// size computes the envelope (the opening by a disc or a flat segment) at once, shown below the
// source; OK hands the last envelope to the operator.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXMatrix16.h"
#include "ProfileView.h"

class CEnvelopeDialogRecord;

class C2DEnvelopeDlg : public CKXDialog {
 public:
  C2DEnvelopeDlg(int nMacroMode, COperator* pOperator, CWnd* pParent, UINT nTemplate = 662);
  ~C2DEnvelopeDlg() override;

  void SetRecord(CEnvelopeDialogRecord& record);
  // The size, the unit kind and the flag; the envelope, which the record then owns.
  void GetRecord(CEnvelopeDialogRecord& record);

  BOOL OnInitDialog() override;

  // 0 < size < the profile's length, in mm.
  BOOL IsSizeValid(double dSizeMm) const;
  void ShowElementSize();
  // The envelope of the current size, or null when none can be made.
  std::unique_ptr<CKXMatrix16> ComputeEnvelope() const;

  double m_dElementSize = 0.1;  // mm
  int m_nUnitChoice = 1;
  int m_nSizeUnit = 2;          // the operator's unit kind: only millimetres (2) work here
  BOOL m_bFlatElement = FALSE;
  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pEnvelope;
  CProfileView m_SourceView, m_ResultView;
  CCustomEdit m_SizeEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT OnSizeEdited(WPARAM wParam, LPARAM lParam);
  void OnUnitRadio(UINT nID);
  void OnPaint();
  // The factor to millimetres of the unit the size is typed in.
  double SizeUnitFactor() const;
};
