/*
 * Chooses the side of the square surface made from a disc, either computed from the disc or typed.
 * SetRecord or SetOperatorParameters supplies the source before the dialog opens, and GetRecord
 * returns the side and the best-size flag. m_nSide is the side in force: the handlers change it,
 * then refresh the edit, its copy and the memory text from it. UpdateOkButton comes last because
 * it judges the text the edit then holds.
 */
#include "DiscToSurfaceDlg.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DiscMatrix.h"
#include "DiscOperators.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CDiscToSurfaceDlg, CKXDialog)
ON_BN_CLICKED(IDC_D2S_BEST_SIZE, &CDiscToSurfaceDlg::OnBestSize)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CDiscToSurfaceDlg::OnEditValidated)
END_MESSAGE_MAP()

CDiscToSurfaceDlg::CDiscToSurfaceDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_DISC_TO_SURFACE, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

void CDiscToSurfaceDlg::SetOperatorParameters(BOOL bUseBestSize, COperator* pOperator, const CDiscMatrix* pSource,
                                              int nSide) {
  m_bUseBestSize = bUseBestSize;
  m_pOperator = pOperator;
  m_pSource = pSource;
  // This side is not limited yet; OnInitDialog computes it again with the limits when the best
  // size is in use. Without a source the given side is kept.
  m_nSide = bUseBestSize && pSource ? GetBestSide(*pSource, false) : nSide;
}

void CDiscToSurfaceDlg::SetRecord(CDiscToSurfaceDialogRecord& record) {
  SetOperatorParameters(record.m_bUseBestSize, record.m_pOperator, dynamic_cast<const CDiscMatrix*>(record.m_pInput),
                        record.m_nSide);
}

void CDiscToSurfaceDlg::GetRecord(CDiscToSurfaceDialogRecord& record) const {
  record.m_nSide = m_nSide;
  record.m_bUseBestSize = m_bUseBestSize;
}

int CDiscToSurfaceDlg::GetBestSide(const CDiscMatrix& disc, bool bClamp) {
  const double dOuter = GetMatrixOuterCoordinateMm(disc);
  const double dStep = GetMatrixStepYMm(disc);
  if (bClamp) return CDiscToSurfaceOperator::BestSide(dOuter, dStep);
  // An outer radius of 10 mm and a step of 0.05 mm give 2 x 10 / 0.05 = 400. A step of zero or
  // less gives 0 instead of a division by it.
  const double d = dStep > 0.0 ? std::round(2.0 * dOuter / dStep) : 0.0;
  // Unclamped, but still an int: a degenerate disc gives the largest side.
  if (!std::isfinite(d) || d > 1e9) return 1000000000;
  return d < 0.0 ? 0 : SaturatedLong(d);
}

CString CDiscToSurfaceDlg::MemoryText(int nSide) {
  const auto n = static_cast<std::uint32_t>(nSide);
  const std::uint32_t b = 4u * n * n;
  double dValue = b;
  UINT nUnit = IDS_SIZE_BYTES;
  // A side of 500 takes 1,000,000 bytes, under 1048576, and reads 976.56 in the Kb unit; a side of
  // 5000 takes 100,000,000 and reads 95.37 in the Mb unit.
  if (b >= 1048576u) {
    dValue = b / 1048576.0;
    nUnit = IDS_SIZE_MB;
  } else if (b >= 1024u) {
    dValue = b / 1024.0;
    nUnit = IDS_SIZE_KB;
  }
  CString strText;
  strText.Format(u"%.2lf", dValue);
  strText += u" ";
  strText += LoadStringById(nUnit);
  return strText;
}

bool CDiscToSurfaceDlg::IsIntegerText(const CString& strText, long* pValue) {
  CString s = strText;
  s.Trim();
  if (s.IsEmpty()) return false;
  const std::string text = s.ToUtf8();
  const char* p = text.c_str();
  char* pEnd = nullptr;
  const long v = std::strtol(p, &pEnd, 10);
  // The whole trimmed text must be consumed, so "12a" and "1.5" are refused. A number too long for
  // a long comes back from strtol as its largest or smallest value, which the caller's range test
  // then judges.
  if (pEnd == p || *pEnd != 0) return false;
  // "-0" and "+0" are refused here, while "0" and "007" pass.
  if (v == 0 && p[0] != '0') return false;
  if (pValue) *pValue = v;
  return true;
}

void CDiscToSurfaceDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_D2S_SIDE_COPY, m_strSideCopy);
  DDX_Text(pDX, IDC_D2S_MEMORY, m_strMemorySize);
  DDX_Check(pDX, IDC_D2S_BEST_SIZE, m_bUseBestSize);
}

void CDiscToSurfaceDlg::ShowSide() {
  m_SideEdit.SetInt(m_nSide);
  // The copy is taken from the edit's own text so both read the same; it reaches the screen at the
  // caller's next UpdateData(FALSE).
  m_SideEdit.GetWindowText(m_strSideCopy);
}

BOOL CDiscToSurfaceDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (!m_pSource) {
    // Closes with a result that is neither IDOK nor IDCANCEL, before anything reads the missing
    // disc.
    EndDialog(3);
    return TRUE;
  }
  m_SideEdit.SubclassDlgItem(IDC_D2S_SIDE, this);
  if (m_bUseBestSize) m_nSide = GetBestSide(*m_pSource);
  ShowSide();
  m_SideEdit.SetReadOnly(m_bUseBestSize);
  UpdateMemoryText();
  UpdateData(FALSE);
  UpdateOkButton();
  return TRUE;
}

void CDiscToSurfaceDlg::UpdateMemoryText() { m_strMemorySize = MemoryText(m_nSide); }

void CDiscToSurfaceDlg::UpdateOkButton() {
  CString s;
  m_SideEdit.GetWindowText(s);
  long v = 0;
  // The text is tested rather than m_nSide, so a side from the record that lies outside the limits
  // leaves OK greyed until a good one is shown.
  const bool bGood = IsIntegerText(s, &v) && v >= DISC_SURFACE_MIN_SIDE && v <= DISC_SURFACE_MAX_SIDE;
  if (CWnd* pOk = GetDlgItem(IDOK)) pOk->EnableWindow(bGood);
}

LRESULT CDiscToSurfaceDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_D2S_SIDE) return 0;
  LONG v = m_nSide;
  if (m_SideEdit.GetIntInRange(&v, DISC_SURFACE_MIN_SIDE, DISC_SURFACE_MAX_SIDE)) m_nSide = static_cast<int>(v);
  // Accepted or refused, the edit shows the side in force.
  ShowSide();
  UpdateMemoryText();
  UpdateData(FALSE);
  UpdateOkButton();
  return 0;
}

void CDiscToSurfaceDlg::OnBestSize() {
  UpdateData(TRUE);
  // Clearing the box keeps the last best side, which becomes the starting value for typing.
  if (m_bUseBestSize && m_pSource) {
    m_nSide = GetBestSide(*m_pSource);
    ShowSide();
  }
  m_SideEdit.SetReadOnly(m_bUseBestSize);
  UpdateMemoryText();
  UpdateData(FALSE);
  UpdateOkButton();
}
