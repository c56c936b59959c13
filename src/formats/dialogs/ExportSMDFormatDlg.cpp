/*
 * Lets the user choose what goes into an SMD export, on five pages of one property sheet, and
 * keeps choices in the profile. Pages describe themselves by tables: Settings names the stored
 * members, Checks the check boxes with the controls they enable, Numbers the numeric edits with
 * their ranges. The common page class walks these tables to load, save, exchange and validate,
 * while the parameter page manages a list of its own. The PTB box on the General page forces
 * certain checks on other pages too, so pages reach each other through their owner sheet.
 */
#include "ExportSMDFormatDlg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "DC.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// As a range, -kAny..kAny admits every finite double; kAnyFloat does the same for float members,
// so that narrowing a value to float cannot overflow.
constexpr double kAny = DBL_MAX;
constexpr double kAnyFloat = FLT_MAX;

// The order is that of the unit lists filled by the Probe and Parameter pages, because the list
// position is the stored index. An index outside 0..3 gives an empty name.
CString UnitName(int nIndex) {
  static const WCHAR* const names[] = {u"m", u"mm", u"um", u"nm"};
  return nIndex >= 0 && nIndex < 4 ? CString(names[nIndex]) : CString();
}

// Appends in the given order, since callers use the position as the value; a list box that sorts
// its items would break this. A missing control is passed over.
void FillList(CWnd* pPage, UINT nID, std::initializer_list<const WCHAR*> items) {
  if (auto* box = static_cast<CComboBox*>(pPage->GetDlgItem(static_cast<int>(nID))))
    for (const WCHAR* item : items) box->AddString(item);
}

// Comment texts keep LF line breaks; the multi-line edit shows CR LF.
CString WithCrLf(CString s) {
  // Existing CR LF pairs are reduced first, otherwise the second replacement would turn them into
  // CR CR LF. "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
  s.Replace(u"\r\n", u"\n");
  s.Replace(u"\n", u"\r\n");
  return s;
}

}  // namespace

// ---- the pages' common part ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CExportSMDPropertyPage, CBasePropertyPage)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CExportSMDPropertyPage::OnNumberEdited)
END_MESSAGE_MAP()

CExportSMDPropertyPage::CExportSMDPropertyPage(UINT nIDTemplate) : CBasePropertyPage(nIDTemplate, 0) {}

// The sheet closes as a whole: the page hands the OK on, so that the PTB checks are applied to
// every settings page first.
void CExportSMDPropertyPage::OnOK() {
  if (m_pOwnerSheet) m_pOwnerSheet->OnPageOK(this);
}

// The flag lives on the General page alone. A page that has not been added to a sheet counts as
// not locked.
BOOL CExportSMDPropertyPage::IsPTB() const { return m_pOwnerSheet ? m_pOwnerSheet->m_General.m_bCheckPTB != 0 : FALSE; }

// Changes the members only, so it also works for pages whose windows do not exist yet; the
// controls follow in UpdateControls or OnSetActive. Clearing PTB later does not restore the former
// values of the checks.
void CExportSMDPropertyPage::ApplyPTB() {
  if (!IsPTB()) return;
  for (const TCheck& c : Checks())
    if (IsLockedByPTB(c.nID)) *c.pValue = 1;
}

// The current member is the default of each read, so a missing entry leaves it as it was. The
// pValue pointers are untyped: the kind in the table must match the member's real type, or the
// casts read and write the wrong memory.
void CExportSMDPropertyPage::LoadTable(const CString& strSection) {
  for (const TSetting& s : Settings()) {
    switch (s.kind) {
      case TSetting::Int: {
        int& v = *static_cast<int*>(s.pValue);
        const int stored = static_cast<int>(ShellGetProfileInt(strSection, s.pszName, v));
        // An out-of-range value is ignored rather than clamped: m_nDataType allows 0..3, so a
        // stored 7 keeps the current type.
        if (stored >= s.dMin && stored <= s.dMax) v = stored;
        break;
      }
      case TSetting::Text: {
        CString& v = *static_cast<CString*>(s.pValue);
        v = ShellGetProfileString(strSection, s.pszName, v);
        break;
      }
      case TSetting::Time: {
        CTime& v = *static_cast<CTime*>(s.pValue);
        const __int64 stored = CRegistryHelpers::GetProfileInt64(strSection, s.pszName, v.GetTime());
        // Times are kept as seconds since 1970; 0 is accepted and a negative value is not. The
        // limits in the table play no part for times and texts.
        if (stored >= 0) v = CTime(stored);
        break;
      }
      case TSetting::Real:
      case TSetting::Single: {
        const bool bFloat = s.kind == TSetting::Single;
        const double current = bFloat ? *static_cast<float*>(s.pValue) : *static_cast<double*>(s.pValue);
        // Infinity and NaN are refused by the finite test below, which NaN needs because both
        // range comparisons are false for it. The break there leaves the switch, and the loop goes
        // on with the next setting.
        const double stored = CRegistryHelpers::ReadUserRegistryDouble(strSection, s.pszName, current);
        // A stored value that is not a number of the edit's range is no value.
        if (!std::isfinite(stored) || stored < s.dMin || stored > s.dMax) break;
        if (bFloat) *static_cast<float*>(s.pValue) = static_cast<float>(stored);
        else *static_cast<double*>(s.pValue) = stored;
        break;
      }
    }
  }
}

// Writes the same entries, with the same kinds, that LoadTable reads, so a new kind needs a case
// in both. Values are written as they stand; ranges are checked on loading.
void CExportSMDPropertyPage::SaveTable(const CString& strSection) {
  for (const TSetting& s : Settings()) {
    switch (s.kind) {
      case TSetting::Int: ShellWriteProfileInt(strSection, s.pszName, *static_cast<int*>(s.pValue)); break;
      case TSetting::Text: ShellWriteProfileString(strSection, s.pszName, *static_cast<CString*>(s.pValue)); break;
      case TSetting::Time:
        CRegistryHelpers::WriteProfileInt64(strSection, s.pszName, static_cast<CTime*>(s.pValue)->GetTime());
        break;
      case TSetting::Real:
        CRegistryHelpers::WriteUserRegistryDouble(strSection, s.pszName, *static_cast<double*>(s.pValue));
        break;
      case TSetting::Single:
        CRegistryHelpers::WriteUserRegistryDouble(strSection, s.pszName, *static_cast<float*>(s.pValue));
        break;
    }
  }
}

BOOL CExportSMDPropertyPage::OnInitDialog() {
  // The edits must be attached before the base call, since ShowNumbers passes over an edit without
  // a window and its number would not appear in the first exchange.
  for (const TNumber& n : Numbers()) n.pEdit->SubclassDlgItem(n.nID, this);
  CBasePropertyPage::OnInitDialog();
  UpdateControls();
  return TRUE;
}

BOOL CExportSMDPropertyPage::OnSetActive() {
  // The members may have changed while another page was in front, for instance through PTB, so the
  // controls are filled again on each activation.
  UpdateData(FALSE);
  UpdateControls();
  return CBasePropertyPage::OnSetActive();
}

// Handles clicks on every box in Checks in one place, without message map entries. Such a click
// ends here and does not reach the base class.
BOOL CExportSMDPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED)
    for (const TCheck& c : Checks())
      if (c.nID == LOWORD(wParam)) {
        // The order matters: the exchange brings the new state into the members, ApplyPTB reads
        // m_bCheckPTB from there and sets the locked checks of all pages, and UpdateControls shows
        // the outcome on this page.
        UpdateData(TRUE);
        if (m_pOwnerSheet) m_pOwnerSheet->ApplyPTB();
        UpdateControls();
        return TRUE;
      }
  return CBasePropertyPage::OnCommand(wParam, lParam);
}

// Derived pages call this first and then exchange their texts, lists and dates. Numbers do not go
// through DDX: they are shown by ShowNumbers and taken by OnNumberEdited, which checks their
// range.
void CExportSMDPropertyPage::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  for (const TCheck& c : Checks()) DDX_Check(pDX, static_cast<int>(c.nID), *c.pValue);
  if (!pDX->m_bSaveAndValidate) {
    ShowNumbers();
    return;
  }
  // A number typed and not yet committed (the sheet left by a key) is taken or refused now.
  for (const TNumber& n : Numbers())
    if (n.pEdit->m_hWnd && n.pEdit->CommitText()) OnNumberEdited(0, static_cast<LPARAM>(n.nID));
}

// Each number has either pDouble or pFloat set, and a null pDouble selects the float. Edits not
// yet attached are left out.
void CExportSMDPropertyPage::ShowNumbers() {
  for (const TNumber& n : Numbers())
    if (n.pEdit->m_hWnd) n.pEdit->SetDouble(TRUE, n.pDouble ? *n.pDouble : static_cast<double>(*n.pFloat));
}

// Brings the enabled states in line with the members, not with the boxes, so the members must be
// up to date before the call.
void CExportSMDPropertyPage::UpdateControls() {
  if (!m_hWnd) return;
  const BOOL bPTB = IsPTB();
  for (const TCheck& c : Checks()) {
    const bool bLocked = bPTB && IsLockedByPTB(c.nID);
    // A locked check is set here as well as in ApplyPTB, so that a page opened with PTB already
    // loaded from the profile shows it ticked. Setting the member first also enables the dependent
    // controls below.
    if (bLocked) {
      *c.pValue = 1;
      CheckDlgButton(static_cast<int>(c.nID), BST_CHECKED);
    }
    if (CWnd* check = GetDlgItem(static_cast<int>(c.nID))) check->EnableWindow(!bLocked);
    for (UINT id : c.dependents)
      if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(*c.pValue != 0);
  }
}

// lParam is the control ID of the edit; DoDataExchange calls this directly with the same argument.
// An ID not in Numbers changes nothing. The member changes only when the edit yields a value
// within the range.
LRESULT CExportSMDPropertyPage::OnNumberEdited(WPARAM, LPARAM lParam) {
  for (const TNumber& n : Numbers()) {
    if (n.nID != static_cast<UINT>(lParam)) continue;
    if (n.pDouble) {
      double v = *n.pDouble;
      if (n.pEdit->GetDoubleInRange(&v, n.dMin, n.dMax)) *n.pDouble = v;
      else n.pEdit->SetDouble(TRUE, *n.pDouble);  // refused: the former value comes back
    } else {
      // The limits of float members lie within ±FLT_MAX, so converting them to float is exact and
      // the comparison uses the intended range.
      float v = *n.pFloat;
      if (n.pEdit->GetFloatInRange(&v, static_cast<float>(n.dMin), static_cast<float>(n.dMax))) *n.pFloat = v;
      else n.pEdit->SetDouble(TRUE, static_cast<double>(*n.pFloat));
    }
  }
  return 0;
}

// ---- General ---------------------------------------------------------------------------------------

CExportSMDGeneral::CExportSMDGeneral() : CExportSMDPropertyPage(IDD_SMD_GENERAL), m_Date(CTime::GetCurrentTime()), m_Time(m_Date) {}

// The entry names are the keys in the profile, so renaming one loses the stored value. The zeros
// given for times and texts are placeholders that LoadTable does not use. The limits of the two
// real values equal those in Numbers, so whatever can be typed can also be loaded again.
std::vector<CExportSMDPropertyPage::TSetting> CExportSMDGeneral::Settings() {
  return {{u"m_nDataType", TSetting::Int, &m_nDataType, 0, 3},
          {u"m_bCheckIncremental", TSetting::Int, &m_bCheckIncremental, 0, 1},
          {u"m_bCheckDate", TSetting::Int, &m_bCheckDate, 0, 1},
          {u"m_Date", TSetting::Time, &m_Date, 0, 0},
          {u"m_bCheckTime", TSetting::Int, &m_bCheckTime, 0, 1},
          {u"m_Time", TSetting::Time, &m_Time, 0, 0},
          {u"m_bCheckComment", TSetting::Int, &m_bCheckComment, 0, 1},
          {u"m_strComment", TSetting::Text, &m_strComment, 0, 0},
          {u"m_bCheckOffset", TSetting::Int, &m_bCheckOffset, 0, 1},
          {u"m_nOffsetValue", TSetting::Real, &m_nOffsetValue, -1e12, 1e12},
          {u"m_bCheckSpeed", TSetting::Int, &m_bCheckSpeed, 0, 1},
          {u"m_nSpeedValue", TSetting::Real, &m_nSpeedValue, 0, 1e12},
          {u"m_bCheckPTB", TSetting::Int, &m_bCheckPTB, 0, 1}};
}

// Each row gives the box, its member and the controls enabled with it. The incremental and PTB
// boxes have no dependents, so they switch no other control through this table.
std::vector<CExportSMDPropertyPage::TCheck> CExportSMDGeneral::Checks() {
  return {{IDC_SMD_INCREMENTAL, &m_bCheckIncremental, {}},
          {IDC_SMD_DATE_CHECK, &m_bCheckDate, {IDC_SMD_DATE}},
          {IDC_SMD_TIME_CHECK, &m_bCheckTime, {IDC_SMD_TIME}},
          {IDC_SMD_COMMENT_CHECK, &m_bCheckComment, {IDC_SMD_COMMENT}},
          {IDC_SMD_OFFSET_CHECK, &m_bCheckOffset, {IDC_SMD_OFFSET}},
          {IDC_SMD_SPEED_CHECK, &m_bCheckSpeed, {IDC_SMD_SPEED}},
          {IDC_SMD_PTB, &m_bCheckPTB, {}}};
}

std::vector<CExportSMDPropertyPage::TNumber> CExportSMDGeneral::Numbers() {
  return {{IDC_SMD_OFFSET, &m_offsetEdit, &m_nOffsetValue, nullptr, -1e12, 1e12},
          {IDC_SMD_SPEED, &m_speedEdit, &m_nSpeedValue, nullptr, 0, 1e12}};
}

// With PTB on, the date and speed boxes are held ticked and cannot be cleared; the date and the
// speed themselves stay editable.
BOOL CExportSMDGeneral::IsLockedByPTB(UINT nID) const { return nID == IDC_SMD_DATE_CHECK || nID == IDC_SMD_SPEED_CHECK; }

BOOL CExportSMDGeneral::OnInitDialog() {
  // The position is the value of m_nDataType: 0 integer up to 3 double. The list is filled before
  // the base call, whose exchange selects the position.
  FillList(this, IDC_SMD_DATA_TYPE, {u"integer", u"long integer", u"float", u"double"});
  return CExportSMDPropertyPage::OnInitDialog();
}

void CExportSMDGeneral::DoDataExchange(CDataExchange* pDX) {
  CExportSMDPropertyPage::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_SMD_DATA_TYPE, m_nDataType);
  DDX_DateTimeCtrl(pDX, IDC_SMD_DATE, m_Date);
  DDX_DateTimeCtrl(pDX, IDC_SMD_TIME, m_Time);
  if (pDX->m_bSaveAndValidate) {
    GetDlgItemText(IDC_SMD_COMMENT, m_strComment);
    // Back to the line breaks kept in m_strComment: "a\r\nb" from the edit is stored as "a\nb".
    m_strComment.Replace(u"\r\n", u"\n");
  } else {
    SetDlgItemText(IDC_SMD_COMMENT, WithCrLf(m_strComment));
  }
}

// ---- Instrument ------------------------------------------------------------------------------------

CExportSMDInstrument::CExportSMDInstrument()
    : CExportSMDPropertyPage(IDD_SMD_INSTRUMENT), m_CalibrationDate(CTime::GetCurrentTime()), m_CalibrationTime(m_CalibrationDate) {}

// The Probe page also has an entry named m_strID, so the two pages need different sections; in the
// same one they would overwrite each other.
std::vector<CExportSMDPropertyPage::TSetting> CExportSMDInstrument::Settings() {
  return {{u"m_bCheckID", TSetting::Int, &m_bCheckID, 0, 1},
          {u"m_strID", TSetting::Text, &m_strID, 0, 0},
          {u"m_bCheckSerial", TSetting::Int, &m_bCheckSerial, 0, 1},
          {u"m_strSerial", TSetting::Text, &m_strSerial, 0, 0},
          {u"m_bCheckCalibration", TSetting::Int, &m_bCheckCalibration, 0, 1},
          {u"m_CalibrationDate", TSetting::Time, &m_CalibrationDate, 0, 0},
          {u"m_CalibrationTime", TSetting::Time, &m_CalibrationTime, 0, 0}};
}

// One box governs both the calibration date and its time, which are separate controls and separate
// settings.
std::vector<CExportSMDPropertyPage::TCheck> CExportSMDInstrument::Checks() {
  return {{IDC_SMD_ID_CHECK, &m_bCheckID, {IDC_SMD_ID}},
          {IDC_SMD_SERIAL_CHECK, &m_bCheckSerial, {IDC_SMD_SERIAL}},
          {IDC_SMD_CALIBRATION_CHECK, &m_bCheckCalibration, {IDC_SMD_CALIBRATION_DATE, IDC_SMD_CALIBRATION_TIME}}};
}

BOOL CExportSMDInstrument::IsLockedByPTB(UINT nID) const { return nID == IDC_SMD_CALIBRATION_CHECK; }

void CExportSMDInstrument::DoDataExchange(CDataExchange* pDX) {
  CExportSMDPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SMD_ID, m_strID);
  DDX_Text(pDX, IDC_SMD_SERIAL, m_strSerial);
  DDX_DateTimeCtrl(pDX, IDC_SMD_CALIBRATION_DATE, m_CalibrationDate);
  DDX_DateTimeCtrl(pDX, IDC_SMD_CALIBRATION_TIME, m_CalibrationTime);
}

// ---- Probe -----------------------------------------------------------------------------------------

CExportSMDProbe::CExportSMDProbe() : CExportSMDPropertyPage(IDD_SMD_PROBE) {}

CString CExportSMDProbe::GetUnitName(int nIndex) { return UnitName(nIndex); }

// Radius and angle accept any finite number, negative ones included; the unit index is limited to
// the four names of UnitName.
std::vector<CExportSMDPropertyPage::TSetting> CExportSMDProbe::Settings() {
  return {{u"m_bCheckProbe", TSetting::Int, &m_bCheckProbe, 0, 1},
          {u"m_strID", TSetting::Text, &m_strID, 0, 0},
          {u"m_nRadius", TSetting::Real, &m_nRadius, -kAny, kAny},
          {u"m_nUnits", TSetting::Int, &m_nUnits, 0, 3},
          {u"m_nAngle", TSetting::Real, &m_nAngle, -kAny, kAny}};
}

std::vector<CExportSMDPropertyPage::TCheck> CExportSMDProbe::Checks() {
  // The whole probe description hangs on one box. As PTB locks that box, PTB makes all four fields
  // available.
  return {{IDC_SMD_PROBE_CHECK, &m_bCheckProbe, {IDC_SMD_PROBE_ID, IDC_SMD_TIP_RADIUS, IDC_SMD_RADIUS_UNIT, IDC_SMD_TIP_ANGLE}}};
}

std::vector<CExportSMDPropertyPage::TNumber> CExportSMDProbe::Numbers() {
  return {{IDC_SMD_TIP_RADIUS, &m_radiusEdit, &m_nRadius, nullptr, -kAny, kAny},
          {IDC_SMD_TIP_ANGLE, &m_angleEdit, &m_nAngle, nullptr, -kAny, kAny}};
}

BOOL CExportSMDProbe::IsLockedByPTB(UINT nID) const { return nID == IDC_SMD_PROBE_CHECK; }

BOOL CExportSMDProbe::OnInitDialog() {
  FillList(this, IDC_SMD_RADIUS_UNIT, {u"m", u"mm", u"um", u"nm"});
  return CExportSMDPropertyPage::OnInitDialog();
}

void CExportSMDProbe::DoDataExchange(CDataExchange* pDX) {
  CExportSMDPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_SMD_PROBE_ID, m_strID);
  DDX_CBIndex(pDX, IDC_SMD_RADIUS_UNIT, m_nUnits);
}

// ---- Filter ----------------------------------------------------------------------------------------

CExportSMDFilter::CExportSMDFilter() : CExportSMDPropertyPage(IDD_SMD_FILTER) {}

// Must keep the order of the list filled in OnInitDialog; an index other than 0 or 1 gives an
// empty name.
CString CExportSMDFilter::GetFilterTypeName(int nIndex) {
  return nIndex == 0 ? CString(u"Gaussian") : nIndex == 1 ? CString(u"Motif") : CString();
}

std::vector<CExportSMDPropertyPage::TSetting> CExportSMDFilter::Settings() {
  return {{u"m_bCheckFilter", TSetting::Int, &m_bCheckFilter, 0, 1},
          {u"m_FilterType", TSetting::Int, &m_FilterType, 0, 1},
          {u"m_nLsValue", TSetting::Real, &m_nLsValue, -kAny, kAny},
          {u"m_nLcValue", TSetting::Real, &m_nLcValue, -kAny, kAny},
          {u"m_nLfValue", TSetting::Real, &m_nLfValue, -kAny, kAny},
          {u"m_nMotifA", TSetting::Single, &m_nMotifA, -kAnyFloat, kAnyFloat},
          {u"m_nMotifB", TSetting::Single, &m_nMotifB, -kAnyFloat, kAnyFloat}};
}

std::vector<CExportSMDPropertyPage::TCheck> CExportSMDFilter::Checks() {
  return {{IDC_SMD_FILTER_CHECK,
           &m_bCheckFilter,
           {IDC_SMD_FILTER_TYPE, IDC_SMD_LS, IDC_SMD_LC, IDC_SMD_LF, IDC_SMD_MOTIF_A, IDC_SMD_MOTIF_B}}};
}

// The two motif values are floats, so they fill the pFloat column and leave pDouble null, matching
// their kind Single in Settings. A row with both pointers null would make ShowNumbers dereference
// null.
std::vector<CExportSMDPropertyPage::TNumber> CExportSMDFilter::Numbers() {
  return {{IDC_SMD_LS, &m_lsEdit, &m_nLsValue, nullptr, -kAny, kAny},
          {IDC_SMD_LC, &m_lcEdit, &m_nLcValue, nullptr, -kAny, kAny},
          {IDC_SMD_LF, &m_lfEdit, &m_nLfValue, nullptr, -kAny, kAny},
          {IDC_SMD_MOTIF_A, &m_motifAEdit, nullptr, &m_nMotifA, -kAnyFloat, kAnyFloat},
          {IDC_SMD_MOTIF_B, &m_motifBEdit, nullptr, &m_nMotifB, -kAnyFloat, kAnyFloat}};
}

BOOL CExportSMDFilter::IsLockedByPTB(UINT nID) const { return nID == IDC_SMD_FILTER_CHECK; }

BOOL CExportSMDFilter::OnInitDialog() {
  FillList(this, IDC_SMD_FILTER_TYPE, {u"Gaussian", u"Motif"});
  return CExportSMDPropertyPage::OnInitDialog();
}

void CExportSMDFilter::DoDataExchange(CDataExchange* pDX) {
  CExportSMDPropertyPage::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_SMD_FILTER_TYPE, m_FilterType);
}

// ---- Parameter values ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CExportSMDParameter, CExportSMDPropertyPage)
ON_BN_CLICKED(IDC_SMD_PARAMETER_ADD, &CExportSMDParameter::OnAdd)
ON_BN_CLICKED(IDC_SMD_PARAMETER_DELETE, &CExportSMDParameter::OnDelete)
ON_BN_CLICKED(IDC_SMD_PARAMETER_UPDATE, &CExportSMDParameter::OnUpdate)
END_MESSAGE_MAP()

CExportSMDParameter::CExportSMDParameter() : CExportSMDPropertyPage(IDD_SMD_PARAMETER) {}

// Attaches its own list and edits and calls CBasePropertyPage directly, leaving out the
// table-driven step of the common page class. The list gets its columns and rows in OnSetActive.
BOOL CExportSMDParameter::OnInitDialog() {
  m_list.SubclassDlgItem(IDC_SMD_PARAMETER_LIST, this);
  m_valueEdit.SubclassDlgItem(IDC_SMD_PARAMETER_VALUE, this);
  m_uncertaintyEdit.SubclassDlgItem(IDC_SMD_PARAMETER_UNCERTAINTY, this);
  FillList(this, IDC_SMD_PARAMETER_UNIT, {u"m", u"mm", u"um", u"nm"});
  CBasePropertyPage::OnInitDialog();
  UpdateControls();
  return TRUE;
}

// Builds the list from m_params when the page comes to the front. Editing works on the copy
// m_rows, and row i of the list always has to stand for m_rows[i]; m_bShown prevents a second set
// of columns and rows.
BOOL CExportSMDParameter::OnSetActive() {
  if (m_list.m_hWnd && !m_bShown) {
    m_bShown = true;
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_LABELTIP);
    const UINT headers[] = {IDS_SMD_COLUMN_PARAMETER, IDS_NOMINAL_VALUE, IDS_SMD_COLUMN_UNIT, IDS_SMD_COLUMN_UNCERTAINTY};
    CClientDC dc(&m_list);
    // A new DC has the system font, so the list's own font is selected to measure the headers, and
    // the former one is put back before the DC is released.
    CFont* pOld = dc.SelectObject(CFont::FromHandle(reinterpret_cast<HFONT>(m_list.SendMessage(WM_GETFONT))));
    CRect rc;
    m_list.GetClientRect(&rc);
    int used = 0;
    for (int i = 0; i < 4; ++i) {
      CString text;
      text.LoadString(headers[i]);
      // Each column as wide as its header; the last takes what is left.
      int width = dc.GetTextExtent(text).cx + 16;
      // With a client width of 400 and 220 used by three columns, the last gets 400 - 220 - 4 =
      // 176, or its header's width if that is larger.
      if (i == 3) width = std::max(width, rc.Width() - used - 4);  // inside the frame
      used += width;
      m_list.InsertColumn(i, text, i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, width);
    }
    dc.SelectObject(pOld);
    m_rows = m_params;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
      m_list.InsertItem(i, m_rows[static_cast<size_t>(i)].strName);
      ShowRow(i);
    }
  }
  UpdateControls();
  return CBasePropertyPage::OnSetActive();
}

// Leaving the page copies the rows back. Text typed into the fields but not applied with the
// update button is not part of them.
BOOL CExportSMDParameter::OnKillActive() {
  TakeRows();
  return TRUE;
}

void CExportSMDParameter::OnCancel() { TakeRows(); }

// Ends what OnSetActive began. m_bShown is cleared first, so a second call returns early and
// cannot replace m_params with the emptied m_rows.
void CExportSMDParameter::TakeRows() {
  if (!m_bShown) return;
  m_bShown = false;
  m_params = m_rows;
  m_rows.clear();
  if (!m_list.m_hWnd) return;
  m_list.DeleteAllItems();
  // From last to first, because deleting a column moves down the indices of those after it.
  for (int i = 3; i >= 0; --i) m_list.DeleteColumn(i);
}

void CExportSMDParameter::ShowRow(int nRow) {
  const TParam& p = m_rows[static_cast<size_t>(nRow)];
  m_list.SetItemText(nRow, 0, p.strName);
  m_list.SetItemText(nRow, 1, FormatNumberWithPrefs(p.dValue));
  m_list.SetItemText(nRow, 2, GetUnitName(p.nUnit));
  m_list.SetItemText(nRow, 3, FormatNumberWithPrefs(p.dUncertainty));
}

// Gives -1 for none as well as for several selected rows, since the fields can show just one.
int CExportSMDParameter::SelectedRow() const {
  return m_list.m_hWnd && m_list.GetSelectedCount() == 1 ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

// A selection change arrives as LVN_ITEMCHANGED, and the fields are refilled then. This also
// happens inside SetItemState calls made by this class, so m_rows must already match the list at
// that point.
BOOL CExportSMDParameter::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->idFrom == IDC_SMD_PARAMETER_LIST && hdr->code == LVN_ITEMCHANGED) UpdateControls();
  return CExportSMDPropertyPage::OnNotify(wParam, lParam, pResult);
}

// Deleting works on any number of selected rows, editing on exactly one.
void CExportSMDParameter::UpdateControls() {
  if (!m_hWnd || !m_list.m_hWnd) return;
  const UINT nSelected = m_list.GetSelectedCount();
  const int row = SelectedRow();
  if (CWnd* w = GetDlgItem(IDC_SMD_PARAMETER_DELETE)) w->EnableWindow(nSelected > 0);
  for (UINT id : {IDC_SMD_PARAMETER_NAME, IDC_SMD_PARAMETER_VALUE, IDC_SMD_PARAMETER_UNCERTAINTY, IDC_SMD_PARAMETER_UNIT,
                  IDC_SMD_PARAMETER_UPDATE})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(row >= 0);
  auto* unit = static_cast<CComboBox*>(GetDlgItem(IDC_SMD_PARAMETER_UNIT));
  // The upper bound covers the moments when OnAdd, OnDelete or TakeRows has changed only one of
  // the list and m_rows.
  if (row >= 0 && row < static_cast<int>(m_rows.size())) {
    const TParam& p = m_rows[static_cast<size_t>(row)];
    SetDlgItemText(IDC_SMD_PARAMETER_NAME, p.strName);
    m_valueEdit.SetDouble(TRUE, p.dValue);
    m_uncertaintyEdit.SetDouble(TRUE, p.dUncertainty);
    if (unit) unit->SetCurSel(p.nUnit);
  } else {
    SetDlgItemText(IDC_SMD_PARAMETER_NAME, u"");
    m_valueEdit.SetWindowText(u"");
    m_uncertaintyEdit.SetWindowText(u"");
    if (unit) unit->SetCurSel(0);
  }
}

void CExportSMDParameter::OnAdd() {
  TParam p;
  p.strName.LoadString(IDS_SMD_NEW_PARAMETER);
  // The row is added to m_rows before the list, because selecting the new item below calls back
  // into UpdateControls, which reads m_rows at that index.
  m_rows.push_back(p);
  const int row = static_cast<int>(m_rows.size()) - 1;
  // The old selection is cleared so that the new row is the only one selected and its fields open
  // for editing.
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemState(i, 0, LVIS_SELECTED);
  m_list.InsertItem(row, p.strName);
  ShowRow(row);
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(row, FALSE);
  UpdateControls();
}

void CExportSMDParameter::OnUpdate() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  TParam& p = m_rows[static_cast<size_t>(row)];
  GetDlgItemText(IDC_SMD_PARAMETER_NAME, p.strName);
  if (auto* unit = static_cast<CComboBox*>(GetDlgItem(IDC_SMD_PARAMETER_UNIT)); unit && unit->GetCurSel() >= 0)
    p.nUnit = unit->GetCurSel();
  // Text still being typed is committed before the values are read. A value that is not accepted
  // leaves the former one in the row, and no selected unit leaves the former unit.
  m_valueEdit.CommitText();
  m_uncertaintyEdit.CommitText();
  double v = p.dValue;
  if (m_valueEdit.GetDoubleInRange(&v, -kAny, kAny)) p.dValue = v;
  v = p.dUncertainty;
  if (m_uncertaintyEdit.GetDoubleInRange(&v, -kAny, kAny)) p.dUncertainty = v;
  ShowRow(row);
}

void CExportSMDParameter::OnDelete() {
  // From the last row to the first, so that removals do not shift rows still to be visited: with
  // rows 1 and 3 selected, 3 goes first and 1 keeps its index.
  for (int i = m_list.GetItemCount() - 1; i >= 0; --i)
    if (m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
      m_list.DeleteItem(i);
      m_rows.erase(m_rows.begin() + i);
    }
  UpdateControls();
}

// ---- the sheet -------------------------------------------------------------------------------------

CExportSMDFormatDlg::CExportSMDFormatDlg() : CPropertySheet(LoadStringById(IDS_EXPORT_ISO_5436), nullptr, 0) {
  // The order of the tabs, and the order in which settings are loaded, saved and locked. The list
  // holds plain pointers to the sheet's own members, so pages and sheet live equally long.
  m_settingsPages = {&m_General, &m_Instrument, &m_Probe, &m_Parameter, &m_Filter};
  for (CExportSMDPropertyPage* page : m_settingsPages) AddPage(page);
}

void CExportSMDFormatDlg::AddPage(CExportSMDPropertyPage* pPage) {
  // Without the owner a page neither sees the PTB flag nor passes its OK on, so settings pages
  // must be added through this method.
  pPage->m_pOwnerSheet = this;
  CPropertySheet::AddPage(pPage);
}

void CExportSMDFormatDlg::OnPageOK(CExportSMDPropertyPage*) {
  // Pages that were never opened have not been through UpdateControls, so their locked checks are
  // set here before the sheet is closed.
  ApplyPTB();
  PressButton(PSBTN_OK);
}

void CExportSMDFormatDlg::ApplyPTB() {
  for (CExportSMDPropertyPage* page : m_settingsPages) page->ApplyPTB();
}

// To be called before the sheet is shown, so that the pages open with the stored values; members
// without a valid stored value keep their defaults.
void CExportSMDFormatDlg::LoadSettings(const CString& strSection) {
  for (CExportSMDPropertyPage* page : m_settingsPages) page->LoadSettings(strSection);
}

void CExportSMDFormatDlg::SaveSettings(const CString& strSection) {
  for (CExportSMDPropertyPage* page : m_settingsPages) page->SaveSettings(strSection);
}
