// The dialog of the disc-to-surface conversion: the side N of the square N x N surface, typed or
// the best one for the disc (twice the outer radius over the radial step), with the memory it takes.
#pragma once

#include "CustomEdit.h"
#include "KXDialog.h"

class CDiscMatrix;
class CDiscToSurfaceDialogRecord;

class CDiscToSurfaceDlg : public CKXDialog {
 public:
  CDiscToSurfaceDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CDiscToSurfaceDialogRecord& record);
  void GetRecord(CDiscToSurfaceDialogRecord& record) const;
  // With bUseBestSize the side is the disc's best side, not yet limited to 16..5000.
  void SetOperatorParameters(BOOL bUseBestSize, COperator* pOperator, const CDiscMatrix* pSource, int nSide);

  BOOL OnInitDialog() override;

  // 2 x outer radius / radial step, rounded; with bClamp limited to 16..5000.
  static int GetBestSide(const CDiscMatrix& disc, bool bClamp = true);
  // "%.2lf" and "bytes", "Kb" or "Mb" for the 4 x N x N bytes of the surface.
  static CString MemoryText(int nSide);
  // An integer as typed: not empty, and not a zero that does not start with "0".
  static bool IsIntegerText(const CString& strText, long* pValue);

  const CDiscMatrix* m_pSource = nullptr;  // not owned
  int m_nSide = 0;
  CString m_strSideCopy;
  CString m_strMemorySize;
  BOOL m_bUseBestSize = TRUE;
  CCustomEdit m_SideEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnBestSize();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void UpdateMemoryText();
  void UpdateOkButton();

 private:
  void ShowSide();
};
