/*
 * Runs three dialogs around wafer stress, each moving its values between members and controls by
 * data exchange. The study dialog can take its elastic constant from the predefined substrates
 * through a nested dialog. The map dialog edits a copy of the caller's display choice and writes
 * it back on OK. The button dialog keeps its file names and thicknesses in the user's settings,
 * reading them when it opens and saving them on OK.
 */
#include "Stress3DDlgs.h"

#include <vector>

#include "ElasticityConstantsDlg.h"
#include "FileDialog.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "RegistryHelpers.h"
#include "StressData.h"
#include "ProfileAccess.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(C3DStressStudyDlg, CBaseDialog)
IMPLEMENT_DYNAMIC(C3DStressMapDlg, CDialog)
IMPLEMENT_DYNAMIC(C3DStressBtnDlg, CDialog)

BEGIN_MESSAGE_MAP(C3DStressStudyDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ST3D_PREDEFINED, &C3DStressStudyDlg::OnPredefinedConstants)
END_MESSAGE_MAP()

C3DStressStudyDlg::C3DStressStudyDlg(CWnd* pParent) : CBaseDialog(IDD_3D_STRESS_STUDY, pParent) {}

void C3DStressStudyDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ST3D_MPA, m_nStressUnit);
  DDX_Text(pDX, IDC_ST3D_WAFER_THICKNESS, m_dWaferThickness);
  DDX_Text(pDX, IDC_ST3D_FILM_THICKNESS, m_dFilmThickness);
  DDX_Text(pDX, IDC_ST3D_CONSTANT, m_dElasticConstant);
}

// Both thicknesses carry the same unit label; the numbers are shown as the caller gave them,
// without conversion.
BOOL C3DStressStudyDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetDlgItemText(IDC_ST3D_WAFER_UNIT, m_strThicknessUnit);
  SetDlgItemText(IDC_ST3D_FILM_UNIT, m_strThicknessUnit);
  return TRUE;
}

// Loads the substrates, preselects the one matching the typed constant, and puts the chosen
// constant back into the field. Cancelling the nested dialog leaves the field as typed.
void C3DStressStudyDlg::OnPredefinedConstants() {
  std::vector<CStressData> substrates;
  CStressData current;
  // FALSE suppresses the message, so the button does nothing when the substrate file cannot be
  // opened.
  if (!LoadPredefinedSubstrates(substrates, current, FALSE)) return;
  // Whatever is typed counts as the constant to find in the list.
  if (!UpdateData(TRUE)) return;
  CElasticityConstantsDlg dlg(this);
  dlg.m_pSubstrates = &substrates;
  dlg.m_bHideThicknesses = 1;
  // The comparison is exact, so a rounded constant finds no match. Where several substrates share
  // a constant, the last one in the list is taken.
  for (const CStressData& s : substrates)
    if (s.m_dElasticityConstant == m_dElasticConstant) dlg.m_Current = s;
  if (dlg.DoModal() != IDOK) return;
  m_dElasticConstant = dlg.m_Current.m_dElasticityConstant;
  // Rewrites every exchanged field, which loses no typing because UpdateData(TRUE) above has
  // already read them all.
  UpdateData(FALSE);
}

// A null pointer is accepted: the choice then starts at 0 and OK writes nothing back.
C3DStressMapDlg::C3DStressMapDlg(int* pnDisplay, CWnd* pParent)
    : CDialog(IDD_3D_STRESS_MAP, pParent), m_pnDisplay(pnDisplay) {
  if (m_pnDisplay) m_nDisplay = *m_pnDisplay;
}

void C3DStressMapDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_STMAP_DEFLECTION, m_nDisplay);
}

BOOL C3DStressMapDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void C3DStressMapDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The radio exchange gives -1 when no button is checked; the caller's value is then kept.
  if (m_pnDisplay && m_nDisplay >= 0) *m_pnDisplay = m_nDisplay;
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(C3DStressBtnDlg, CDialog)
ON_BN_CLICKED(IDC_SBTN_PRE_CHANGE, &C3DStressBtnDlg::OnChangePre)
ON_BN_CLICKED(IDC_SBTN_POST_CHANGE, &C3DStressBtnDlg::OnChangePost)
END_MESSAGE_MAP()

C3DStressBtnDlg::C3DStressBtnDlg(CWnd* pParent) : CDialog(IDD_3D_STRESS_BUTTON, pParent) {}

void C3DStressBtnDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SBTN_PRE_FILE, m_strPreFile);
  DDX_Text(pDX, IDC_SBTN_POST_FILE, m_strPostFile);
  DDX_Text(pDX, IDC_SBTN_WAFER_THICKNESS, m_dWaferThickness);
  DDX_Text(pDX, IDC_SBTN_FILM_THICKNESS, m_dFilmThickness);
}

// The stored settings must be in the members before the base call, which copies them into the
// controls. They replace whatever the caller had set; the thicknesses default to 1000 and 200.
BOOL C3DStressBtnDlg::OnInitDialog() {
  m_strPreFile = ShellGetProfileString(STRESS_BUTTON_SECTION, u"PreMeasurementFileName", u"");
  m_strPostFile = ShellGetProfileString(STRESS_BUTTON_SECTION, u"PostMeasurementFileName", u"");
  m_dWaferThickness = CRegistryHelpers::ReadUserRegistryDouble(STRESS_BUTTON_SECTION, u"WaferThickness", 1000);
  m_dFilmThickness = CRegistryHelpers::ReadUserRegistryDouble(STRESS_BUTTON_SECTION, u"FilmThickness", 200);
  CDialog::OnInitDialog();
  return TRUE;
}

void C3DStressBtnDlg::OnOK() {
  // A field that does not parse keeps the dialog open and nothing is saved, so the four settings
  // change together.
  if (!UpdateData(TRUE)) return;
  ShellWriteProfileString(STRESS_BUTTON_SECTION, u"PreMeasurementFileName", m_strPreFile);
  ShellWriteProfileString(STRESS_BUTTON_SECTION, u"PostMeasurementFileName", m_strPostFile);
  CRegistryHelpers::WriteUserRegistryDouble(STRESS_BUTTON_SECTION, u"WaferThickness", m_dWaferThickness);
  CRegistryHelpers::WriteUserRegistryDouble(STRESS_BUTTON_SECTION, u"FilmThickness", m_dFilmThickness);
  EndDialog(IDOK);
}

// The current name is what the file dialog starts with, and the picked full path replaces it.
void C3DStressBtnDlg::ChooseFile(CString& strName, const WCHAR* pszDefExt) {
  const CString filter = LoadStringById(IDS_FILTER_DISC) + LoadStringById(IDS_ALL_FORMATS_FILTER);
  CFileDialog dlg(TRUE, pszDefExt, strName, OFN_FILEMUSTEXIST | OFN_ENABLESIZING, filter, this);
  if (dlg.DoModal() != IDOK) return;
  strName = dlg.GetPathName();
}

// Only the name changes: a thickness being typed is left as it is.
void C3DStressBtnDlg::OnChangePre() {
  ChooseFile(m_strPreFile, u"disc");
  // The control needs the new name too: OnOK reads the controls back into the members, and an old
  // text there would undo the choice.
  SetDlgItemText(IDC_SBTN_PRE_FILE, m_strPreFile);
}

void C3DStressBtnDlg::OnChangePost() {
  ChooseFile(m_strPostFile, u"sha");
  SetDlgItemText(IDC_SBTN_POST_FILE, m_strPostFile);
}
