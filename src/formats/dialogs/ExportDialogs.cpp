/*
 * Asks for the options of an SDF and of an ASCII export, starting from choices read from the
 * profile. The SDF dialog reads its choice and leaves it in m_nChoice; the ASCII dialog also
 * writes its choices back on OK. Both set their members before the base OnInitDialog, and
 * DoDataExchange binds them to the controls. After OK the caller takes the results from the public
 * members.
 */
#include "ExportDialogs.h"

#include "Controls.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "resource.h"

CExportSdfFormatDlg::CExportSdfFormatDlg(CWnd* pParent) : CBaseDialog(IDD_EXPORT_SDF_FORMAT, pParent) {}

BOOL CExportSdfFormatDlg::OnInitDialog() {
  const int stored = static_cast<int>(ShellGetProfileInt(u"SaveSdfFormat", u"DataTypeFormat", 0));
  // A stored value outside 0..4 matches no data type and becomes 0. It is set before the base call
  // so that the first exchange shows it.
  m_nChoice = stored >= 0 && stored <= 4 ? stored : 0;
  return CBaseDialog::OnInitDialog();
}

void CExportSdfFormatDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  // DDX_Radio counts the buttons of the group from this one, so the meaning of 0..4 depends on
  // their order in the dialog template.
  DDX_Radio(pDX, IDC_SDF_ASCII, m_nChoice);
}

// ---- the ASCII export ------------------------------------------------------------------------------------

namespace {

constexpr const WCHAR* kAsciiSection = u"SaveAscii";

// Position, text and code of the separators.
struct TSeparator {
  UINT nText;
  int nCode;
};
// The row number is the list position stored under "separator", so reordering the rows changes
// what stored choices mean. The default position 2 is the tab, with code 1.
constexpr TSeparator kSeparators[] = {{IDS_SEPARATOR_COMMA, 2}, {IDS_SEPARATOR_SEMICOLON, 4}, {IDS_SEPARATOR_TAB, 1},
                                      {IDS_SEPARATOR_SPACE, 3}};

// Accepts 0..nLast and falls back to nDefault: for "separator" (default 2, last 3) a stored 3 is
// kept, while 7 or -1 gives 2.
int StoredChoice(const WCHAR* pszEntry, int nDefault, int nLast) {
  const int v = static_cast<int>(ShellGetProfileInt(kAsciiSection, pszEntry, nDefault));
  return v >= 0 && v <= nLast ? v : nDefault;
}

// Without a box or a selection the text is empty and nPosition is -1; if that is stored,
// StoredChoice replaces it by the default next time.
CString ListText(CWnd* pDlg, UINT nID, int& nPosition) {
  CString s;
  auto* box = static_cast<CComboBox*>(pDlg->GetDlgItem(nID));
  nPosition = box ? box->GetCurSel() : -1;
  if (box && nPosition >= 0) box->GetLBText(nPosition, s);
  return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAsciiExportationDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ASCII_AUTOMATIC, &CAsciiExportationDlg::OnOptionsChanged)
ON_BN_CLICKED(IDC_ASCII_USE_OPTIONS, &CAsciiExportationDlg::OnOptionsChanged)
END_MESSAGE_MAP()

CAsciiExportationDlg::CAsciiExportationDlg(CWnd* pParent) : CBaseDialog(IDD_ASCII_EXPORT, pParent) {}

void CAsciiExportationDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ASCII_ONLY_ALTITUDES, m_nExportationType);
  DDX_Radio(pDX, IDC_ASCII_AUTOMATIC, m_nOptions);
  DDX_Radio(pDX, IDC_ASCII_POINT, m_nDecimalPoint);
  DDX_CBIndex(pDX, IDC_ASCII_SEPARATOR, m_nSeparatorIndex);
  DDX_Check(pDX, IDC_ASCII_Z_OFFSET, m_bZOffset);
  DDX_Check(pDX, IDC_ASCII_XY_OFFSET, m_bXYOffset);
}

BOOL CAsciiExportationDlg::OnInitDialog() {
  m_nExportationType = StoredChoice(u"Exportation mode", 1, 1);
  m_nOptions = StoredChoice(u"Options", 1, 1);
  m_nDecimalPoint = StoredChoice(u"decimal_point", 0, 1);
  m_nSeparatorIndex = StoredChoice(u"separator", 2, 3);
  m_nXUnit = StoredChoice(u"XUnit", 0, 2);
  m_nYUnit = StoredChoice(u"YUnit", 0, 2);
  m_nZUnit = StoredChoice(u"ZUnit", 1, 2);
  m_bZOffset = StoredChoice(u"ZOffset", 0, 1);
  m_bXYOffset = StoredChoice(u"XYOffset", 0, 1);
  const bool bMetric = GetNumbersPrefs().m_bMetricSystem;
  // The profile keeps a position, not a unit: position 1 is µm in the metric system and mil
  // otherwise.
  const CString units[3] = {bMetric ? u"mm" : u"in", bMetric ? SubstituteMicroSign(u"µm") : CString(u"mil"),
                            bMetric ? CString(u"nm") : SubstituteMicroSign(u"µin")};
  const struct {
    UINT id;
    int position;
  } lists[] = {{IDC_UNITS_X, m_nXUnit}, {IDC_UNITS_Y, m_nYUnit}, {IDC_UNITS_Z, m_nZUnit}};
  for (const auto& l : lists)
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(l.id))) {
      for (const CString& u : units) box->AddString(u);
      box->SetCurSel(l.position);
    }
  if (m_bProfile)
    if (CWnd* y = GetDlgItem(IDC_UNITS_Y)) y->EnableWindow(FALSE);
  // Filled before the base OnInitDialog, because DDX_CBIndex cannot select a position in an empty
  // list. The index returned by AddString ties each code to its own text.
  if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_ASCII_SEPARATOR)))
    for (const TSeparator& s : kSeparators) box->SetItemData(box->AddString(LoadStringById(s.nText)), s.nCode);
  CBaseDialog::OnInitDialog();
  // Reads the button itself, so it has to follow the exchange that sets it.
  OnOptionsChanged();
  return TRUE;
}

void CAsciiExportationDlg::OnOptionsChanged() {
  const BOOL bOptions = IsDlgButtonChecked(IDC_ASCII_USE_OPTIONS);
  for (UINT id : {IDC_ASCII_SEPARATOR, IDC_ASCII_POINT, IDC_ASCII_DECIMAL_COMMA})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bOptions);
}

void CAsciiExportationDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_strXUnit = ListText(this, IDC_UNITS_X, m_nXUnit);
  m_strYUnit = ListText(this, IDC_UNITS_Y, m_nYUnit);
  if (m_bProfile) m_strYUnit.Empty();
  m_strZUnit = ListText(this, IDC_UNITS_Z, m_nZUnit);
  if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_ASCII_SEPARATOR)); box && m_nSeparatorIndex >= 0)
    m_nSeparatorCode = static_cast<int>(box->GetItemData(m_nSeparatorIndex));
  // Position 0 is the comma, which cannot be both separator and decimal sign: "1,5" would read as
  // two values. The decimal point is used instead and the export goes on; the profile below
  // receives the corrected choice.
  if (m_nDecimalPoint == 1 && m_nSeparatorIndex == 0) {
    MessageBoxById(IDS_COMMA_TWICE, MB_OK | MB_ICONEXCLAMATION, 0);
    m_nDecimalPoint = 0;
  }
  ShellWriteProfileInt(kAsciiSection, u"Exportation mode", m_nExportationType);
  ShellWriteProfileInt(kAsciiSection, u"decimal_point", m_nDecimalPoint);
  ShellWriteProfileInt(kAsciiSection, u"separator", m_nSeparatorIndex);
  ShellWriteProfileInt(kAsciiSection, u"XUnit", m_nXUnit);
  ShellWriteProfileInt(kAsciiSection, u"YUnit", m_nYUnit);
  ShellWriteProfileInt(kAsciiSection, u"ZUnit", m_nZUnit);
  ShellWriteProfileInt(kAsciiSection, u"Options", m_nOptions);
  ShellWriteProfileInt(kAsciiSection, u"ZOffset", m_bZOffset);
  ShellWriteProfileInt(kAsciiSection, u"XYOffset", m_bXYOffset);
  EndDialog(IDOK);
}
