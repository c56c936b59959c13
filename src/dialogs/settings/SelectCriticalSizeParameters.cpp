/*
 * Exchanges one radio choice with m_nParameter; the initial -1 checks no button and comes back if
 * none is picked.
 */
#include "SelectCriticalSizeParameters.h"

#include "resource.h"

IMPLEMENT_DYNAMIC(CSelectCriticalSizeParameters, CBaseDialog)

CSelectCriticalSizeParameters::CSelectCriticalSizeParameters(CWnd* pParent)
    : CBaseDialog(IDD_SELECT_CRITICAL_PARAMETER, pParent) {}

void CSelectCriticalSizeParameters::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_SCP_PA, m_nParameter);
}
