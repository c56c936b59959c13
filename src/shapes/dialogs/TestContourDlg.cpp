/*
 * Takes a file name and an analysis kind from a dialog and, for the local slope kind, writes the
 * fitted slope around every profile point to a text file. A run copies the controls into the
 * members, checks the name, and only then joins it to the temporary folder and hands the path to
 * the writer. The writer builds the whole text in memory before it touches the disk, so an
 * analysis that is null leaves no file behind.
 */
#include "TestContourDlg.h"
#include "OutputFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ContourAnalysis.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
// Counted in samples and halved by the writer: 50 on either side, so an inner fit takes 101
// points.
constexpr int kSlopeWindow = 100;
}

BOOL IsPlainFileName(const CString& strName) {
  if (strName.IsEmpty() || strName == u"." || strName == u"..") return FALSE;
  for (int i = 0; i < strName.GetLength(); ++i) {
    const WCHAR c = strName[i];
    if (c == u'/' || c == u'\\' || c == u':' || c == 0) return FALSE;
  }
  return TRUE;
}

BOOL WriteLocalSlopes(const CContourAnalysis* pAnalysis, const CString& strPath, int nWindow) {
  if (!pAnalysis) return FALSE;
  std::string text;
  const int n = pAnalysis->GetPointCount(), h = nWindow / 2;
  for (int i = 0; i < n; ++i) {
    double slope = 0, intercept = 0;
    // The window is cut at the ends, not shifted: with 300 points and h = 50, point 20 is fitted
    // over 0 to 70 and point 299 over 249 to 299.
    pAnalysis->FitLine(std::max(0, i - h), std::min(i + h, n - 1), slope, intercept);
    text += FormatNumberWithPrefs(slope).ToUtf8() + ",\n";
  }
  if (QWriteOutputFile(QPathToNative(strPath), text.data(), text.size()) != 0) {
    SpyLogPrintf(u"ERROR: WriteLocalSlopes(), the file %s could not be written\n", strPath.GetString());
    return FALSE;
  }
  return TRUE;
}

IMPLEMENT_DYNAMIC(CTestContourDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CTestContourDlg, CBaseDialog)
ON_BN_CLICKED(IDC_TC_RUN, &CTestContourDlg::OnRun)
END_MESSAGE_MAP()

CTestContourDlg::CTestContourDlg(CWnd* pParent) : CBaseDialog(IDD_TEST_CONTOUR, pParent) {}

void CTestContourDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_TC_FILTER, m_bFilter);
  DDX_Text(pDX, IDC_TC_FILE, m_strFileName);
  DDX_Text(pDX, IDC_TC_CUTOFF, m_dCutoff);
  DDX_Text(pDX, IDC_TC_DIVISOR, m_nDivisor);
  DDX_Radio(pDX, IDC_TC_LOCAL_SLOPE, m_nAnalysisKind);
  DDX_Radio(pDX, IDC_TC_GAUSSIAN, m_nFilterKind);
}

CString CTestContourDlg::GetOutputPath() const {
  CString folder = QGetTempFolder();
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/') folder += u"/";
  return folder + m_strFileName;
}

void CTestContourDlg::OnRun() {
  if (!UpdateData(TRUE)) return;
  // the name comes from the user: one file of the temporary folder, never a path elsewhere
  if (!IsPlainFileName(m_strFileName)) {
    MessageBoxById(IDS_TC_BAD_FILE_NAME, MB_OK | MB_ICONEXCLAMATION, 0);
    return;
  }
  // Kind 0 is the first button of the radio group, the local slope; the other kinds end here
  // without a file.
  if (m_nAnalysisKind == 0) WriteLocalSlopes(m_pAnalysis, GetOutputPath(), kSlopeWindow);
}
