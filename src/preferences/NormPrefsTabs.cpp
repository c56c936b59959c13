/*
 * Edits the defaults of four measurement standards, one page each, on a common base that locks the
 * controls while the bank is not empty. Radio buttons and checks go through DoDataExchange, but
 * the numeric edits do not: each is written directly, and its new value arrives in a
 * WM_CUSTOM_EDIT_CHANGED handler that checks the range and keeps the number or shows the previous
 * one. Leaving a page flushes its edits first, so that pending text goes through the same check.
 * OnCommand keeps the radio buttons in step with the edits, and StoreToPrefs finally copies the
 * members out, converting units where a page holds display values.
 */
#include "NormPrefsTabs.h"

#include <cfloat>
#include <initializer_list>

#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Resources.h"
#include "UnitFamilies.h"
#include "resource.h"

namespace {

// The micro-roughness standard cut-offs, in mm.
constexpr double kMicroCutoffs[3] = {0.0025, 0.008, 0.025};

// The display unit per millimetre of the micro-roughness field: µm, or µin.
double MicroScale() { return IsMetricSystem() ? 1000.0 : 1000000.0; }

CString MicroUnit() { return SubstituteMicroSign(IsMetricSystem() ? CString(u"µm") : CString(u"µin")); }

// The value as the field shows it, so that what is kept is what is seen.
double AsShown(double dValue) {
  // Stays at the original value if the formatted text cannot be read back.
  double v = dValue;
  return ParseWholeDouble(FormatNumberWithPrefs(dValue), v) ? v : dValue;
}

void SetText(CWnd* pPage, UINT nID, const CString& strText) { pPage->SetDlgItemText(static_cast<int>(nID), strText); }

// The radio checked among its group (the groups' ids do not run in order).
void Check(CWnd* pPage, std::initializer_list<UINT> group, UINT nChecked) {
  for (UINT id : group) pPage->CheckDlgButton(static_cast<int>(id), id == nChecked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// ---- common --------------------------------------------------------------------------------------

CNormPrefsTab::CNormPrefsTab(UINT nIDTemplate, int nBankEmpty, UINT nWarningId)
    : CBasePropertyPage(nIDTemplate, 0), m_nBankEmpty(nBankEmpty), m_nWarningId(nWarningId) {}

// Each page calls this last in OnInitDialog, when its controls exist and hold their values, so
// that a locked page still shows the current settings.
void CNormPrefsTab::ApplyBankLock() {
  if (m_nBankEmpty) {
    for (UINT id : {static_cast<UINT>(IDC_PREFS_WARNING_ICON), m_nWarningId})
      if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->ShowWindow(SW_HIDE);
    return;
  }
  ShowWarningIcon(this);
  const QRcDialog* t = GetDialogTemplate();
  if (!t) return;
  // Walking the template spares each page a list of its own controls. Buttons, edits and combo
  // boxes are disabled; static texts and group boxes keep their normal look.
  for (UINT i = 0; i < t->nItems; ++i) {
    const QRcDialogItem& item = t->pItems[i];
    // The low four bits of a button's style hold its kind, and group boxes share the button class
    // with real buttons.
    const bool button = item.nClassAtom == QRC_CLASS_BUTTON && (item.dwStyle & 0xF) != 7;  // not a group box
    if (!button && item.nClassAtom != QRC_CLASS_EDIT && item.nClassAtom != QRC_CLASS_COMBOBOX) continue;
    if (CWnd* c = GetDlgItem(static_cast<int>(item.nID))) c->EnableWindow(FALSE);
  }
}

void ShowWarningIcon(CWnd* pPage) {
  // The template's icon statics show nothing by themselves.
  if (auto* icon = static_cast<CStatic*>(pPage->GetDlgItem(IDC_PREFS_WARNING_ICON)))
    icon->SetIcon(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_PREFS_WARNING)));
}

void CNormPrefsTab::Flush(CCustomEdit& edit) {
  // An edit that was never attached to a control has no window and nothing pending.
  if (edit.m_hWnd) edit.NotifyParentIfChanged();
}

// ---- ISO 12085 -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CIso12085PrefsTab, CNormPrefsTab)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIso12085PrefsTab::OnLimitChanged)
END_MESSAGE_MAP()

CIso12085PrefsTab::CIso12085PrefsTab(int nBankEmpty) : CNormPrefsTab(IDD_ISO12085_PREFS, nBankEmpty, IDC_I12_WARNING) {}

void CIso12085PrefsTab::LoadFromPrefs(const CIso12085Prefs& prefs) {
  m_dRLimit = prefs.m_dRLimit;
  m_dWLimit = prefs.m_dWLimit;
  m_nLimitsChoice = prefs.m_nLimitsChoice;
  m_bAdjustSpacing = prefs.m_bAdjustSpacing;
  // The bounds are only read from the settings, to check typed limits; StoreToPrefs does not write
  // them back.
  m_dRMin = prefs.m_dRLimitMin;
  m_dRMax = prefs.m_dRLimitMax;
  m_dWMin = prefs.m_dWLimitMin;
  m_dWMax = prefs.m_dWLimitMax;
}

// No conversion is needed here: the limits stay in millimetres in the members, whatever unit the
// edits show.
void CIso12085PrefsTab::StoreToPrefs(CIso12085Prefs& prefs) const {
  prefs.m_dRLimit = m_dRLimit;
  prefs.m_dWLimit = m_dWLimit;
  prefs.m_nLimitsChoice = m_nLimitsChoice;
  prefs.m_bAdjustSpacing = m_bAdjustSpacing;
}

BOOL CIso12085PrefsTab::OnInitDialog() {
  m_editR.SubclassDlgItem(IDC_I12_R, this);
  m_editW.SubclassDlgItem(IDC_I12_W, this);
  CBasePropertyPage::OnInitDialog();
  AddHighlightedControl(IDC_I12_NOTE);
  const BOOL bMetric = IsMetricSystem();
  m_strUnit = bMetric ? u" mm" : u" in";
  // Drops the leading space: " mm" becomes "mm".
  const CString unit = m_strUnit.Mid(1);
  CString text;
  // The resource text must take four strings in this order: R limit, unit, W limit, unit. The
  // temporary strings live until the end of the statement, so their pointers stay valid during the
  // call.
  text.Format(LoadStringById(IDS_MOTIF_RECOMMENDED_LIMITS).GetString(), FormatNumberWithPrefs(MotifLimitFromMm(nullptr, 0.5, CurrentComputationContext())).GetString(),
              unit.GetString(), FormatNumberWithPrefs(MotifLimitFromMm(nullptr, 2.5, CurrentComputationContext())).GetString(), unit.GetString());
  SetText(this, IDC_I12_RECOMMENDED, text);
  // The inch text uses a round number: 4 µm is about 157.5 µin, shown as 160.
  text.Format(LoadStringById(IDS_ADJUST_SPACING).GetString(), FormatNumberWithPrefs(bMetric ? 4 : 160).GetString(),
              SubstituteMicroSign(bMetric ? CString(u"µm") : CString(u"µin")).GetString());
  SetText(this, IDC_I12_ADJUST, text);
  SetText(this, IDC_I12_R_UNIT, unit + u" -");
  SetText(this, IDC_I12_W_UNIT, unit);
  // The edits are filled here because DoDataExchange leaves them out; UpdateData alone would not
  // show the limits.
  ShowLimits();
  UpdateData(FALSE);
  ApplyBankLock();
  return TRUE;
}

BOOL CIso12085PrefsTab::OnKillActive() {
  // Both edits are flushed before the base class handles the change of page, so the members
  // already hold the last accepted values by then.
  Flush(m_editR);
  Flush(m_editW);
  return CNormPrefsTab::OnKillActive();
}

void CIso12085PrefsTab::ShowLimits() {
  m_editR.SetDouble(FALSE, MotifLimitFromMm(nullptr, m_dRLimit, CurrentComputationContext()));
  m_editW.SetDouble(FALSE, MotifLimitFromMm(nullptr, m_dWLimit, CurrentComputationContext()));
}

void CIso12085PrefsTab::DoDataExchange(CDataExchange* pDX) {
  CNormPrefsTab::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_I12_RECOMMENDED, m_nLimitsChoice);
  DDX_Check(pDX, IDC_I12_ADJUST, m_bAdjustSpacing);
}

BOOL CIso12085PrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED && id == IDC_I12_RECOMMENDED) OnRecommended();
  // Entering either edit is enough to choose "other values", even if nothing is typed. The member
  // and the buttons are set together, since the next UpdateData(TRUE) takes the choice from the
  // buttons.
  if (code == EN_SETFOCUS && (id == IDC_I12_R || id == IDC_I12_W)) {
    m_nLimitsChoice = 1;
    Check(this, {IDC_I12_RECOMMENDED, IDC_I12_OTHER}, IDC_I12_OTHER);
  }
  return CNormPrefsTab::OnCommand(wParam, lParam);
}

void CIso12085PrefsTab::OnRecommended() {
  // These values, in millimetres, must match the ones OnInitDialog formats into the button's text.
  m_nLimitsChoice = 0;
  m_dRLimit = 0.5;
  m_dWLimit = 2.5;
  ShowLimits();
}

LRESULT CIso12085PrefsTab::OnLimitChanged(WPARAM, LPARAM lParam) {
  // The message carries the id of the edit in lParam, which lets one handler serve both limits.
  const UINT id = static_cast<UINT>(lParam);
  if (id != IDC_I12_R && id != IDC_I12_W) return 0;
  const bool r = id == IDC_I12_R;
  CCustomEdit& edit = r ? m_editR : m_editW;
  double& limit = r ? m_dRLimit : m_dWLimit;
  double v = 0;
  // The bounds are converted to the display unit to compare them with the typed number, and an
  // accepted number is converted back to millimetres. With the default R bounds, a typed 0 lies
  // below 0.0001 mm: the limit keeps its value and the edit shows it again.
  if (edit.GetDoubleInRange(&v, MotifLimitFromMm(nullptr, r ? m_dRMin : m_dWMin, CurrentComputationContext()), MotifLimitFromMm(nullptr, r ? m_dRMax : m_dWMax, CurrentComputationContext())))
    limit = MotifLimitToMm(nullptr, v, CurrentComputationContext());
  else
    edit.SetDouble(FALSE, MotifLimitFromMm(nullptr, limit, CurrentComputationContext()));
  return 0;
}

// ---- ISO 13565-1 ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CIso13565PrefsTab, CNormPrefsTab)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIso13565PrefsTab::OnCutoffChanged)
END_MESSAGE_MAP()

CIso13565PrefsTab::CIso13565PrefsTab(int nBankEmpty) : CNormPrefsTab(IDD_ISO13565_PREFS, nBankEmpty, IDC_I13_WARNING) {}

void CIso13565PrefsTab::LoadFromPrefs(const CIso13565Prefs& prefs) {
  m_nCutoffChoice = prefs.m_nCutoffChoice;
  m_nCutoffMode = prefs.m_nCutoffMode;
  m_dCustomCutoff = IsMetricSystem() ? prefs.m_dCustomCutoff : CutoffMmToInch(prefs.m_dCustomCutoff);
}

void CIso13565PrefsTab::StoreToPrefs(CIso13565Prefs& prefs) const {
  prefs.m_nCutoffChoice = m_nCutoffChoice;
  prefs.m_nCutoffMode = m_nCutoffMode;
  // Undoes the conversion made by LoadFromPrefs. The two cancel only if the unit system is the
  // same at both moments.
  prefs.m_dCustomCutoff = IsMetricSystem() ? m_dCustomCutoff : CutoffInchToMm(m_dCustomCutoff);
}

BOOL CIso13565PrefsTab::OnInitDialog() {
  m_edit.SubclassDlgItem(IDC_I13_CUSTOM, this);
  CBasePropertyPage::OnInitDialog();
  for (UINT id : {IDC_I13_NOTE_CUTOFF, IDC_I13_NOTE_ENDS, IDC_I13_NOTE}) AddHighlightedControl(static_cast<int>(id));
  m_edit.SetDouble(FALSE, m_dCustomCutoff);
  // The template's own texts are metric, so they are rewritten only for inches.
  if (!IsMetricSystem()) {
    CString text;
    GetDlgItemText(IDC_I13_08, text);
    // Only the length inside the label is replaced, and the words around it stay. The search is
    // literal, decimal comma included: a label without exactly "0,8 mm" is left as it is.
    text.Replace(u"0,8 mm", (FormatNumberWithPrefs(CutoffMmToInch(0.8)) + u" in").GetString());
    SetText(this, IDC_I13_08, text);
    SetText(this, IDC_I13_25, FormatNumberWithPrefs(CutoffMmToInch(2.5)) + u" in");
    SetText(this, IDC_I13_UNIT, u"in");
  }
  UpdateData(FALSE);
  ApplyBankLock();
  return TRUE;
}

BOOL CIso13565PrefsTab::OnKillActive() {
  Flush(m_edit);
  return CNormPrefsTab::OnKillActive();
}

void CIso13565PrefsTab::DoDataExchange(CDataExchange* pDX) {
  CNormPrefsTab::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_I13_08, m_nCutoffChoice);
  DDX_Radio(pDX, IDC_I13_HALF, m_nCutoffMode);
}

BOOL CIso13565PrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_SETFOCUS && LOWORD(wParam) == IDC_I13_CUSTOM) {
    // 2 is the position of IDC_I13_OTHER in the group, the custom value. Focus alone selects it,
    // before any typing.
    m_nCutoffChoice = 2;
    Check(this, {IDC_I13_08, IDC_I13_25, IDC_I13_OTHER}, IDC_I13_OTHER);
  }
  return CNormPrefsTab::OnCommand(wParam, lParam);
}

LRESULT CIso13565PrefsTab::OnCutoffChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_I13_CUSTOM) return 0;
  double v = 0;
  if (m_edit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) m_dCustomCutoff = AsShown(v);
  // Runs in both cases: after an accepted number it shows the value as kept, after a refused one
  // it brings back the previous value.
  m_edit.SetDouble(FALSE, m_dCustomCutoff);
  return 0;
}

// ---- micro-roughness -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMicroroughnessPrefsTab, CNormPrefsTab)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CMicroroughnessPrefsTab::OnCutoffChanged)
END_MESSAGE_MAP()

CMicroroughnessPrefsTab::CMicroroughnessPrefsTab(int nBankEmpty)
    : CNormPrefsTab(IDD_MICROROUGHNESS_PREFS, nBankEmpty, IDC_MRP_WARNING) {}

void CMicroroughnessPrefsTab::LoadFromPrefs(const CMicroroughnessPrefs& prefs) {
  m_bFilter = prefs.m_bFilter;
  m_nCutoffChoice = prefs.m_nCutoffChoice;
  // The setting is in millimetres while the member holds the small unit: in the metric system
  // 0.0025 becomes 0.0025 * 1000 = 2.5.
  m_dCustomCutoff = CutoffToDisplayUnitForStudiable(prefs.m_dCustomCutoff * MicroScale(), nullptr, CurrentComputationContext());
}

void CMicroroughnessPrefsTab::StoreToPrefs(CMicroroughnessPrefs& prefs) const {
  prefs.m_bFilter = m_bFilter;
  prefs.m_nCutoffChoice = m_nCutoffChoice;
  // Divides by the scale before converting, the reverse of LoadFromPrefs, so the setting returns
  // to millimetres.
  prefs.m_dCustomCutoff = CutoffFromDisplayUnitForStudiable(m_dCustomCutoff / MicroScale(), nullptr, CurrentComputationContext());
}

BOOL CMicroroughnessPrefsTab::OnInitDialog() {
  m_edit.SubclassDlgItem(IDC_MRP_CUSTOM, this);
  CBasePropertyPage::OnInitDialog();
  AddHighlightedControl(IDC_MRP_NOTE);
  m_edit.SetDouble(FALSE, m_dCustomCutoff);
  // The standards below are in micrometres. The factor makes the conversion receive the same
  // product as in LoadFromPrefs: for the first one in the English system, 2.5 * 1000 = 2500, which
  // equals 0.0025 * 1000000.
  const double g = IsMetricSystem() ? 1.0 : 1000.0;
  const CString unit = MicroUnit();
  const UINT radios[3] = {IDC_MRP_CHOICE_0, IDC_MRP_CHOICE_1, IDC_MRP_CHOICE_2};
  const double standards[3] = {2.5, 8, 25};
  for (int i = 0; i < 3; ++i)
    SetText(this, radios[i], FormatNumberWithPrefs(CutoffToDisplayUnit(CString(), g * standards[i], CurrentComputationContext())) + u" " + unit);
  SetText(this, IDC_MRP_UNIT, unit);
  UpdateData(FALSE);
  ApplyBankLock();
  return TRUE;
}

BOOL CMicroroughnessPrefsTab::OnKillActive() {
  Flush(m_edit);
  return CNormPrefsTab::OnKillActive();
}

void CMicroroughnessPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CNormPrefsTab::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MRP_FILTER, m_bFilter);
  DDX_Radio(pDX, IDC_MRP_CHOICE_0, m_nCutoffChoice);
}

BOOL CMicroroughnessPrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED && id == IDC_MRP_CHOICE_0) OnStandardCutoff(0);
  if (code == BN_CLICKED && id == IDC_MRP_CHOICE_1) OnStandardCutoff(1);
  if (code == BN_CLICKED && id == IDC_MRP_CHOICE_2) OnStandardCutoff(2);
  if (code == EN_SETFOCUS && id == IDC_MRP_CUSTOM) {
    // Entering the custom edit also turns the filter on. Members and controls are changed
    // together, because the next UpdateData(TRUE) reads both the check and the buttons back.
    m_nCutoffChoice = 3;
    m_bFilter = 1;
    Check(this, {IDC_MRP_CHOICE_0, IDC_MRP_CHOICE_1, IDC_MRP_CHOICE_2, IDC_MRP_OTHER}, IDC_MRP_OTHER);
    CheckDlgButton(IDC_MRP_FILTER, BST_CHECKED);
  }
  return CNormPrefsTab::OnCommand(wParam, lParam);
}

void CMicroroughnessPrefsTab::OnStandardCutoff(int nChoice) {
  // The choice also indexes kMicroCutoffs, so it must be 0 to 2; the custom choice, 3, would read
  // past the end of the table.
  m_nCutoffChoice = nChoice;
  // The custom field follows the standard choice: at the metric scale, choice 1 takes 0.008 mm and
  // shows 8.
  m_dCustomCutoff = CutoffToDisplayUnitForStudiable(kMicroCutoffs[nChoice], nullptr, CurrentComputationContext()) * MicroScale();
  m_edit.SetDouble(FALSE, m_dCustomCutoff);
}

LRESULT CMicroroughnessPrefsTab::OnCutoffChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_MRP_CUSTOM) return 0;
  const BOOL bMetric = IsMetricSystem();
  // The accepted range is 0.25 to 80 µm. For inches, converting the number as if it were
  // millimetres and multiplying by 1000 gives microinches: 0.25 / 25.4 * 1000 is about 9.84.
  const double lo = bMetric ? 0.25 : CutoffMmToInch(0.25) * 1000.0;
  const double hi = bMetric ? 80.0 : CutoffMmToInch(80.0) * 1000.0;
  double v = 0;
  if (m_edit.GetDoubleInRange(&v, lo, hi)) m_dCustomCutoff = AsShown(v);
  m_edit.SetDouble(FALSE, m_dCustomCutoff);
  return 0;
}

// ---- sampling length -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSamplingLengthPrefsTab, CNormPrefsTab)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CSamplingLengthPrefsTab::OnCountChanged)
END_MESSAGE_MAP()

CSamplingLengthPrefsTab::CSamplingLengthPrefsTab(int nBankEmpty)
    : CNormPrefsTab(IDD_SAMPLING_LENGTH_PREFS, nBankEmpty, IDC_SLP_WARNING) {}

void CSamplingLengthPrefsTab::LoadFromPrefs(const CSamplingLengthPrefs& prefs) {
  m_nMode = prefs.m_nMode;
  m_nCount = prefs.m_nCount;
}

void CSamplingLengthPrefsTab::StoreToPrefs(CSamplingLengthPrefs& prefs) const {
  prefs.m_nMode = m_nMode;
  prefs.m_nCount = m_nCount;
}

BOOL CSamplingLengthPrefsTab::OnInitDialog() {
  m_edit.SubclassDlgItem(IDC_SLP_COUNT, this);
  CBasePropertyPage::OnInitDialog();
  m_link.SubclassDlgItem(IDC_SLP_LINK, this);
  m_link.SetHelpTopic(100513);
  // Writing the count can raise EN_CHANGE, which OnCommand takes for typing. Without the flag,
  // merely opening the page would switch a stored mode 0 or 2 to 1.
  m_bFilling = TRUE;
  m_edit.SetInt(m_nCount);
  m_bFilling = FALSE;
  UpdateData(FALSE);
  ApplyBankLock();
  return TRUE;
}

BOOL CSamplingLengthPrefsTab::OnKillActive() {
  // A count typed just before leaving is checked now, through OnCountChanged, instead of being
  // lost with the pause still running.
  Flush(m_edit);
  return CNormPrefsTab::OnKillActive();
}

void CSamplingLengthPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CNormPrefsTab::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_SLP_ALL, m_nMode);
}

BOOL CSamplingLengthPrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Typing a count chooses the count.
  if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == IDC_SLP_COUNT && !m_bFilling && m_edit.m_hWnd) {
    // The mode is the only member this page's DoDataExchange handles, so the two transfers move
    // the radio button and leave the text being typed alone.
    UpdateData(TRUE);
    m_nMode = 1;
    UpdateData(FALSE);
  }
  return CNormPrefsTab::OnCommand(wParam, lParam);
}

// A count below one would divide the profile into no sampling length: refused like any count out of
// range, the previous one shown again.
LRESULT CSamplingLengthPrefsTab::OnCountChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_SLP_COUNT) return 0;
  LONG n = 0;
  // A typed 0 or 1001 is refused, and m_nCount keeps the last accepted count.
  if (m_edit.GetIntInRange(&n, 1, kMaxCount)) {
    m_nCount = static_cast<int>(n);
    return 0;
  }
  // The flag matters here too: the user may have typed a bad count and then picked another mode
  // before the edit reported it. Restoring the text must not switch the mode back to 1.
  m_bFilling = TRUE;
  m_edit.SetInt(m_nCount);
  m_bFilling = FALSE;
  return 0;
}
