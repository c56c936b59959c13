/*
 * Moves the three styli's descriptions, skid flags and the current choice between the machine-wide
 * registry and the dialog's controls. OnInitDialog loads the members and pushes them to the
 * controls; OnOK pulls them back and stores them. LoadSettings and SaveSettings touch only the
 * members and the registry, so they need no window, and without a driver they do nothing. The
 * registry counts styli from 1, the arrays and the radio index from 0.
 */
#include "IIStylusDlg.h"

#include "InstrumentInterfaceObject.h"
#include "MsgMap.h"
#include "RegistryHelpers.h"
#include "resource.h"

namespace {
constexpr int kStylusSkid[3] = {IDC_STYLUS_SKID1, IDC_STYLUS_SKID2, IDC_STYLUS_SKID3};
constexpr int kStylusDescription[3] = {IDC_STYLUS_DESCRIPTION1, IDC_STYLUS_DESCRIPTION2, IDC_STYLUS_DESCRIPTION3};

// The number is 1-based: 2 gives the subkey Stylus2 under the instrument's section.
CString StylusSection(const CInstrumentInterfaceObject* pDriver, int n) {
  CString s;
  s.Format(u"%s\\Stylus%d", pDriver->GetSection().GetString(), n);
  return s;
}
}  // namespace

BEGIN_MESSAGE_MAP(CIIStylusDlg, CBaseDialog)
ON_BN_CLICKED(IDC_STYLUS_RADIO1, &CIIStylusDlg::OnRadio)
ON_BN_CLICKED(IDC_STYLUS_RADIO2, &CIIStylusDlg::OnRadio)
ON_BN_CLICKED(IDC_STYLUS_RADIO3, &CIIStylusDlg::OnRadio)
END_MESSAGE_MAP()

CIIStylusDlg::CIIStylusDlg(CWnd* pParent, CInstrumentInterfaceObject* pDriver)
    : CBaseDialog(IDD_STYLUS, pParent), m_pDriver(pDriver) {}

void CIIStylusDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  for (int i = 0; i < 3; ++i) {
    DDX_Check(pDX, kStylusSkid[i], m_bWithSkid[i]);
    DDX_Text(pDX, kStylusDescription[i], m_strDescription[i]);
  }
  DDX_Radio(pDX, IDC_STYLUS_RADIO1, m_nCurrentStylus);
}

void CIIStylusDlg::LoadSettings() {
  if (!m_pDriver) return;
  const CString section = m_pDriver->GetSection();
  // With nothing stored the value reads as 1, which selects index 0, the first stylus.
  m_nCurrentStylus = CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, section, u"CurrentStylus", 1) - 1;
  for (int n = 1; n <= 3; ++n) {
    CString name;
    // The driver's own name serves only as the default for a stylus with no stored description.
    m_pDriver->GetStylusName(name, n);
    m_strDescription[n - 1] = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, StylusSection(m_pDriver, n), u"Description", name);
    m_bWithSkid[n - 1] = CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, StylusSection(m_pDriver, n), u"WithSkid",
                                                           m_pDriver->GetStylusSkidDefault(n));
  }
}

void CIIStylusDlg::SaveSettings() const {
  if (!m_pDriver) return;
  // An index of -1 (no radio chosen) is stored as 0 and comes back as -1.
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, m_pDriver->GetSection(), u"CurrentStylus", m_nCurrentStylus + 1);
  for (int n = 1; n <= 3; ++n) {
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, StylusSection(m_pDriver, n), u"Description", m_strDescription[n - 1]);
    CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, StylusSection(m_pDriver, n), u"WithSkid", m_bWithSkid[n - 1]);
  }
}

BOOL CIIStylusDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  LoadSettings();
  // The base class ran its exchange before the settings were loaded, so the controls need a second
  // one.
  UpdateData(FALSE);
  return TRUE;
}

void CIIStylusDlg::OnRadio() { UpdateData(TRUE); }

void CIIStylusDlg::OnOK() {
  // A failed exchange keeps the dialog open and writes nothing.
  if (!UpdateData(TRUE)) return;
  SaveSettings();
  CBaseDialog::OnOK();
}
