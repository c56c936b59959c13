// A developer's tool for the contour analysis: the slope of the least-squares line fitted around every
// profile point, one number a line, in a text file of the temporary folder. Opened by no command; the
// opener sets the analysis.
#pragma once

#include "BaseDialog.h"

class CContourAnalysis;

// Whether the name is one file name (no folder, not "." or ".."), as the dialog accepts it.
BOOL IsPlainFileName(const CString& strName);
// One line "slope," per point, the slope over the points within window / 2 on either side (one-sided
// at the ends). Written beside and renamed, so that a failed write leaves no partial file; a failure
// is logged and gives FALSE. strPath is the whole path.
BOOL WriteLocalSlopes(const CContourAnalysis* pAnalysis, const CString& strPath, int nWindow);

class CTestContourDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CTestContourDlg)

 public:
  explicit CTestContourDlg(CWnd* pParent = nullptr);

  // The file the run writes: the name in the temporary folder.
  CString GetOutputPath() const;
  void OnRun();

  const CContourAnalysis* m_pAnalysis = nullptr;  // not owned
  int m_bFilter = FALSE;
  CString m_strFileName = u"TestContour.txt";
  double m_dCutoff = 0.08;
  int m_nDivisor = 100;
  int m_nAnalysisKind = 0;
  int m_nFilterKind = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};
