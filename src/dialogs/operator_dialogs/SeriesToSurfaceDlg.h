// The dialog that stacks a series of profiles into a surface: the series above, its vertical axis
// taken as relative or absolute, and the surface it gives. The surface goes to the operator on OK.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "KXHyperLink.h"

class CKXMatrix16;
class CKXMatrix16Series;
class CSerieProfileView;
class CSeriesToSurfaceDialogRecord;

class CSeriesToSurfaceDlg : public CKXDialog {
 public:
  CSeriesToSurfaceDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSeriesToSurfaceDlg() override;

  void SetRecord(CSeriesToSurfaceDialogRecord& record);
  void GetRecord(CSeriesToSurfaceDialogRecord& record);

  BOOL OnInitDialog() override;
  void Recompute();
  CKXMatrix16* GetResult() const { return m_pResult.get(); }

  CKXMatrix16Series* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pResult;
  int m_nVerticalAxis = 0;  // 0 relative, 1 absolute
  std::unique_ptr<CSerieProfileView> m_pSeriesView;
  std::unique_ptr<CSurfaceView> m_pResultView;
  CKXHyperLink m_links[2];

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnVerticalAxis();
  void ShowSeriesAxis();
};
