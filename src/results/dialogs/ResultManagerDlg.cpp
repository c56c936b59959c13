/*
 * Lets the user pick a result from a tree and give it either a lower and an upper limit or a
 * nominal value with a tolerance, plus the styles and messages for values inside and outside.
 * SelectResult is the centre: it sets the controls for the chosen holder and lets RefreshLimits
 * show its limits. Edits and check boxes write straight into that holder, not on OK, and each such
 * change ends in EnableOK. The styles and options live in members, read from the profile at the
 * start; OnOK collects them from the controls and writes the two styles back.
 */
#include "ResultManagerDlg.h"

#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "ResultManager.h"
#include "ResultTree.h"
#include "StyleBarView.h"
#include "WndDC.h"
#include "resource.h"

namespace {

constexpr WCHAR kIntervalSection[] = u"Memo\\IntervalChecking";
// Marks a result that has no value; IsValueCorrect compares with it exactly.
constexpr double kIntervalNoValue = -8888.0;
constexpr int kIntervalStyleBarNotify = 1;

// The whole trimmed text must be a number for bRead to be TRUE. Callers test bRead and put 0 in
// place of a text that does not parse.
double ReadNumber(CWnd* pDlg, UINT nID, BOOL& bRead) {
  CString text;
  pDlg->GetDlgItemText(static_cast<int>(nID), text);
  double v = 0;
  bRead = ParseWholeDouble(text.Trim(), v);
  return v;
}

}  // namespace

BEGIN_MESSAGE_MAP(CResultManagerDlg, CBaseDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_INTERVAL_RESULTS, &CResultManagerDlg::OnSelectResult)
ON_BN_CLICKED(IDC_INTERVAL_TWO_LIMITS, &CResultManagerDlg::OnMode)
ON_BN_CLICKED(IDC_INTERVAL_TOLERANCE, &CResultManagerDlg::OnMode)
ON_BN_CLICKED(IDC_INTERVAL_LOWER_SET, &CResultManagerDlg::OnLowerSet)
ON_BN_CLICKED(IDC_INTERVAL_UPPER_SET, &CResultManagerDlg::OnUpperSet)
ON_BN_CLICKED(IDC_INTERVAL_SHOW_CORRECT, &CResultManagerDlg::OnMessageChecks)
ON_BN_CLICKED(IDC_INTERVAL_SHOW_INCORRECT, &CResultManagerDlg::OnMessageChecks)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CResultManagerDlg::OnEditChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

CResultManagerDlg::CResultManagerDlg(CKXDocument* pDocument, CWnd* pParent)
    : CBaseDialog(IDD_INTERVAL_CHECKING, pParent),
      m_pDocument(pDocument),
      m_pManager(pDocument ? pDocument->m_pResultManager.get() : nullptr) {}

// The bitmaps were loaded without LR_SHARED, so the dialog owns them. They are null when
// OnInitDialog gave up before loading.
CResultManagerDlg::~CResultManagerDlg() {
  if (m_hCorrect) ::DeleteObject(m_hCorrect);
  if (m_hIncorrect) ::DeleteObject(m_hIncorrect);
}

// Both bounds are excluded: with nominal 10 and tolerance 0.5, 10.4 is correct and 10.5 is not. A
// missing value is incorrect even when the limits would enclose -8888.
BOOL CResultManagerDlg::IsValueCorrect(const CResultHolder& h, double v) {
  if (v == kIntervalNoValue) return FALSE;
  if (h.m_nLimitMode == 1) return h.m_dNominal - h.m_dTolerance < v && v < h.m_dNominal + h.m_dTolerance;
  return h.m_dLowerLimit < v && v < h.m_dUpperLimit;
}

// Limits can be edited on a result of kind value that no other tolerance frame uses. The dialog's
// own m_nFrameId does not count against it, and without the m_pfnIsToleranceFrame callback the
// frames are not checked at all.
BOOL CResultManagerDlg::IsEditable(const CResultHolder* h) const {
  if (!h || h->m_nKind != RESULT_KIND_VALUE) return FALSE;
  for (POSITION pos = h->m_FrameIds.GetHeadPosition(); pos;) {
    const int id = h->m_FrameIds.GetNext(pos);
    if (id != m_nFrameId && m_pfnIsToleranceFrame && m_pfnIsToleranceFrame(id)) return FALSE;
  }
  return TRUE;
}

void CResultManagerDlg::ReadStyles() {
  // Two reads with different defaults tell a missing entry from a stored one: a missing entry
  // gives -1 and then 0, while a stored -1 gives -1 both times and a stored 17 fails the first
  // test.
  if (static_cast<int>(ShellGetProfileInt(kIntervalSection, u"Correct_FontColor", -1)) == -1 &&
      ShellGetProfileInt(kIntervalSection, u"Correct_FontColor", 0) == 0) {
    // first use: 18-point green and 18-point bold red
    m_CorrectStyle.SetDefaults();
    m_CorrectStyle.m_nFontSize = 18;
    m_CorrectStyle.m_nFontColor = 17;
    m_IncorrectStyle.SetDefaults();
    m_IncorrectStyle.m_nFontSize = 18;
    m_IncorrectStyle.m_bBold = TRUE;
    m_IncorrectStyle.m_nFontColor = 32;
    return;
  }
  m_CorrectStyle.ReadFromProfile(kIntervalSection, u"Correct");
  m_IncorrectStyle.ReadFromProfile(kIntervalSection, u"Incorrect");
  // A stored message also ticks its check box; an empty or missing one leaves both members as they
  // were.
  const CString bad = ShellGetProfileString(kIntervalSection, u"m_strMessageBAD", u"");
  if (!bad.IsEmpty()) m_strIncorrectMessage = bad, m_bShowIncorrectMessage = TRUE;
  const CString good = ShellGetProfileString(kIntervalSection, u"m_strMessageOK", u"");
  if (!good.IsEmpty()) m_strCorrectMessage = good, m_bShowCorrectMessage = TRUE;
  // The default -1 stands for a missing entry, so a member keeps its initial value until something
  // has been stored.
  auto flag = [&](const WCHAR* name, BOOL& member) {
    const int v = static_cast<int>(ShellGetProfileInt(kIntervalSection, name, -1));
    if (v != -1) member = v;
  };
  flag(u"m_bUseDecoratedName", m_bUseDecoratedName);
  flag(u"m_bDisplayLimits", m_bDisplayLimits);
  flag(u"m_bDisplayTrafficLights", m_bTrafficLights);
}

BOOL CResultManagerDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // Ending here leaves the style bars uncreated, which is why later code tests their pointers
  // before use.
  if (!m_Tree.SubclassDlgItem(IDC_INTERVAL_RESULTS, this) || !m_LowerEdit.SubclassDlgItem(IDC_INTERVAL_LOWER_EDIT, this) ||
      !m_UpperEdit.SubclassDlgItem(IDC_INTERVAL_UPPER_EDIT, this) || !m_pManager) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  const UINT load = LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT;
  m_hCorrect = static_cast<HBITMAP>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_INTERVAL_CORRECT), IMAGE_BITMAP, 0, 0, load));
  m_hIncorrect =
      static_cast<HBITMAP>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_INTERVAL_INCORRECT), IMAGE_BITMAP, 0, 0, load));
  // The members must be read before UpdateData(FALSE) copies them to the controls, and
  // OnMessageChecks further down relies on the check boxes already being set.
  ReadStyles();
  UpdateData(FALSE);

  HTREEITEM preset = FillResultTree(m_Tree, *m_pManager, m_pSelectedResult);

  // Each bar takes the place of a control of the template, whose screen rectangle is converted to
  // client coordinates. It starts with the style just read, and OnOK takes the edited style back
  // from it.
  for (auto [bar, id, style] : {std::tuple{&m_pCorrectBar, IDC_INTERVAL_CORRECT_STYLE, &m_CorrectStyle},
                                std::tuple{&m_pIncorrectBar, IDC_INTERVAL_INCORRECT_STYLE, &m_IncorrectStyle}}) {
    CRect rc;
    GetDlgItem(static_cast<int>(id))->GetWindowRect(&rc);
    ScreenToClient(&rc);
    *bar = std::make_unique<CStyleBarView>();
    (*bar)->CreateBar(rc, this, kIntervalStyleBarNotify);
    (*bar)->SetStyle(*style);
    (*bar)->ShowWindow(SW_SHOW);
  }
  for (UINT id : {IDC_INTERVAL_LOWER_EDIT, IDC_INTERVAL_UPPER_EDIT, IDC_INTERVAL_LOWER_SET, IDC_INTERVAL_UPPER_SET})
    GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
  OnMessageChecks();
  // Remembered before the first SelectResult, which overwrites m_pSelectedResult; OnCancel needs
  // the result the dialog was opened with.
  m_pInitialResult = m_pSelectedResult;
  if (preset) m_Tree.SelectItem(preset);
  // Called directly so that the controls are also set up when there is no preset item, in which
  // case no selection is made above.
  SelectResult(m_pSelectedResult);
  return TRUE;
}

void CResultManagerDlg::OnPaint() {
  CPaintDC dc(this);
  // the two pictures beside their groups, drawn over their statics
  for (auto [id, bitmap] : {std::pair{IDC_INTERVAL_CORRECT_PICTURE, m_hCorrect}, std::pair{IDC_INTERVAL_INCORRECT_PICTURE, m_hIncorrect}}) {
    CWnd* place = GetDlgItem(static_cast<int>(id));
    if (!place || !bitmap) continue;
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    // The previous bitmap is selected back before mem is destroyed: a bitmap still selected into a
    // device context cannot be deleted, and the destructor deletes this one. The copy is not
    // scaled, so a picture larger than its static is cut off.
    HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), bitmap);
    dc.BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    ::SelectObject(mem.GetSafeHdc(), old);
  }
}

void CResultManagerDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_INTERVAL_DISPLAY_LIMITS, m_bDisplayLimits);
  DDX_Check(pDX, IDC_INTERVAL_SHOW_INCORRECT, m_bShowIncorrectMessage);
  DDX_Text(pDX, IDC_INTERVAL_INCORRECT_TEXT, m_strIncorrectMessage);
  DDX_Check(pDX, IDC_INTERVAL_SHOW_CORRECT, m_bShowCorrectMessage);
  DDX_Text(pDX, IDC_INTERVAL_CORRECT_TEXT, m_strCorrectMessage);
  DDX_Check(pDX, IDC_INTERVAL_TRAFFIC_LIGHTS, m_bTrafficLights);
  DDX_Check(pDX, IDC_INTERVAL_DECORATED_NAME, m_bUseDecoratedName);
}

// Each message text can be edited only while its check box is ticked. The state is taken from the
// buttons, not the members, since the members change only at UpdateData(TRUE).
void CResultManagerDlg::OnMessageChecks() {
  GetDlgItem(IDC_INTERVAL_CORRECT_TEXT)->EnableWindow(IsDlgButtonChecked(IDC_INTERVAL_SHOW_CORRECT));
  GetDlgItem(IDC_INTERVAL_INCORRECT_TEXT)->EnableWindow(IsDlgButtonChecked(IDC_INTERVAL_SHOW_INCORRECT));
}

// The item data of the tree holds the CResultHolder pointer. With no selected item SelectResult
// receives null and treats it as a result that cannot be edited.
void CResultManagerDlg::OnSelectResult(NMHDR*, LRESULT* pResult) {
  HTREEITEM item = m_Tree.GetSelectedItem();
  SelectResult(item ? reinterpret_cast<CResultHolder*>(m_Tree.GetItemData(item)) : nullptr);
  *pResult = 0;
}

// Accepts null. The holder is not copied: m_pCurrent points to it, and the limit handlers change
// it in place.
void CResultManagerDlg::SelectResult(CResultHolder* pHolder) {
  m_pCurrent = pHolder;
  m_pSelectedResult = pHolder;
  const BOOL editable = IsEditable(pHolder);
  for (UINT id : {IDC_INTERVAL_DISPLAY_LIMITS, IDC_INTERVAL_TRAFFIC_LIGHTS, IDC_INTERVAL_SHOW_CORRECT,
                  IDC_INTERVAL_SHOW_INCORRECT, IDC_INTERVAL_LOWER_SET, IDC_INTERVAL_UPPER_SET})
    GetDlgItem(static_cast<int>(id))->EnableWindow(editable);
  if (m_pCorrectBar) m_pCorrectBar->EnableWindow(editable);
  if (m_pIncorrectBar) m_pIncorrectBar->EnableWindow(editable);
  CWnd* decorated = GetDlgItem(IDC_INTERVAL_DECORATED_NAME);
  // The limits are shown as 0 and unticked whatever the holder contains, without writing to it,
  // and OK stays disabled until an editable result is chosen.
  if (!editable) {
    for (UINT id : {IDC_INTERVAL_LOWER_EDIT, IDC_INTERVAL_UPPER_EDIT}) {
      GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
      SetDlgItemText(static_cast<int>(id), u"0");
    }
    CheckDlgButton(IDC_INTERVAL_LOWER_SET, BST_UNCHECKED);
    CheckDlgButton(IDC_INTERVAL_UPPER_SET, BST_UNCHECKED);
    decorated->EnableWindow(FALSE);
    GetDlgItem(IDOK)->EnableWindow(FALSE);
  } else {
    // The radio buttons must be set before RefreshLimits, which reads the mode from them and
    // stores it in the holder; otherwise the new result would take over the mode of the previous
    // one.
    CheckRadioButton(IDC_INTERVAL_TWO_LIMITS, IDC_INTERVAL_TOLERANCE,
                     pHolder->m_nLimitMode == 1 ? IDC_INTERVAL_TOLERANCE : IDC_INTERVAL_TWO_LIMITS);
    RefreshLimits();
    // The choice of name makes sense only when identifier and label differ; when they are equal
    // the box is cleared as well as disabled.
    if (pHolder->m_strIdentifier != pHolder->m_strLabel) {
      decorated->SetWindowText(FormatStringById(IDS_USE_DECORATED_NAME_OF, pHolder->m_strIdentifier.GetString()));
      decorated->EnableWindow(TRUE);
    } else {
      decorated->SetWindowText(LoadStringById(IDS_USE_DECORATED_NAME));
      decorated->EnableWindow(FALSE);
      CheckDlgButton(IDC_INTERVAL_DECORATED_NAME, BST_UNCHECKED);
    }
  }
  const CString unit = pHolder ? pHolder->m_strUnit : CString();
  SetDlgItemText(IDC_INTERVAL_LOWER_UNIT, unit);
  SetDlgItemText(IDC_INTERVAL_UPPER_UNIT, unit);
}

// Shows the limits for the mode chosen by the radio buttons and records that mode in the holder.
// The two modes keep their numbers in separate fields, so switching to the other mode and back
// brings the earlier numbers up again.
void CResultManagerDlg::RefreshLimits() {
  CResultHolder* h = m_pCurrent;
  if (!h) return;
  const BOOL editable = IsEditable(h);
  const int mode = IsDlgButtonChecked(IDC_INTERVAL_TOLERANCE) ? 1 : 0;
  h->m_nLimitMode = mode;
  BOOL lowerSet = FALSE, upperSet = FALSE;
  double lower = 0, upper = 0;
  if (mode == 0) {
    SetDlgItemText(IDC_INTERVAL_LOWER_SET, LoadStringById(IDS_LOWER_LIMIT));
    SetDlgItemText(IDC_INTERVAL_UPPER_SET, LoadStringById(IDS_UPPER_LIMIT));
    // A limit equal to its RESULT_NO_ constant is unset. With a lower limit of 2.5 and no upper
    // one, the lower box is ticked and shows 2.5, while the upper box is unticked and its disabled
    // edit shows 0.
    if (h->m_dLowerLimit > RESULT_NO_LOWER_LIMIT) lowerSet = editable, lower = h->m_dLowerLimit;
    if (h->m_dUpperLimit < RESULT_NO_UPPER_LIMIT) upperSet = editable, upper = h->m_dUpperLimit;
  } else {
    SetDlgItemText(IDC_INTERVAL_LOWER_SET, LoadStringById(IDS_NOMINAL_VALUE) + u":");
    SetDlgItemText(IDC_INTERVAL_UPPER_SET, LoadStringById(IDS_TOLERANCE_LIMIT));
    // The nominal value alone decides for both boxes, because OnLimitSet sets and clears the pair
    // together.
    if (h->m_dNominal < RESULT_NO_UPPER_LIMIT) {
      lowerSet = upperSet = editable;
      lower = h->m_dNominal;
      upper = h->m_dTolerance;
    }
  }
  CheckDlgButton(IDC_INTERVAL_LOWER_SET, lowerSet ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_INTERVAL_UPPER_SET, upperSet ? BST_CHECKED : BST_UNCHECKED);
  m_LowerEdit.EnableWindow(lowerSet);
  m_UpperEdit.EnableWindow(upperSet);
  m_LowerEdit.SetDouble(TRUE, lower);
  m_UpperEdit.SetDouble(TRUE, upper);
  EnableOK();
}

// OK needs an editable result with usable limits. In tolerance mode that is a nominal value that
// is set and a tolerance other than 0. With two limits, one ticked box is enough, since the unset
// side holds its extreme constant, but lower 5 with upper 5 is refused because no value lies
// strictly between them.
void CResultManagerDlg::EnableOK() {
  CResultHolder* h = m_pCurrent;
  BOOL ok = FALSE;
  if (h && IsEditable(h)) {
    const BOOL lowerSet = IsDlgButtonChecked(IDC_INTERVAL_LOWER_SET), upperSet = IsDlgButtonChecked(IDC_INTERVAL_UPPER_SET);
    if (h->m_nLimitMode == 1)
      ok = lowerSet && h->m_dTolerance != 0 && h->m_dNominal < RESULT_NO_UPPER_LIMIT;
    else
      ok = (lowerSet || upperSet) && h->m_dLowerLimit < h->m_dUpperLimit;
  }
  GetDlgItem(IDOK)->EnableWindow(ok);
}

void CResultManagerDlg::OnMode() { RefreshLimits(); }

// Handles a limit's check box, bLower telling which one. Ticking takes the number from the edit
// into the holder; unticking stores the constant that RefreshLimits recognises as unset and puts 0
// in the edit.
void CResultManagerDlg::OnLimitSet(BOOL bLower) {
  CResultHolder* h = m_pCurrent;
  if (!h) return;
  BOOL read = FALSE;
  if (h->m_nLimitMode == 1) {
    // the value and its tolerance go together
    const BOOL on = IsDlgButtonChecked(bLower ? IDC_INTERVAL_LOWER_SET : IDC_INTERVAL_UPPER_SET);
    CheckDlgButton(IDC_INTERVAL_LOWER_SET, on ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_INTERVAL_UPPER_SET, on ? BST_CHECKED : BST_UNCHECKED);
    m_LowerEdit.EnableWindow(on);
    m_UpperEdit.EnableWindow(on);
    // After both were cleared the edits hold 0, so ticking again gives nominal 0 and tolerance 0,
    // and EnableOK keeps OK disabled until a tolerance is typed.
    if (on) {
      const double nominal = ReadNumber(this, IDC_INTERVAL_LOWER_EDIT, read);
      h->m_dNominal = read ? nominal : 0;
      const double tolerance = ReadNumber(this, IDC_INTERVAL_UPPER_EDIT, read);
      h->m_dTolerance = read ? tolerance : 0;
    } else {
      h->m_dNominal = h->m_dTolerance = RESULT_NO_UPPER_LIMIT;
      m_LowerEdit.SetDouble(TRUE, 0);
      m_UpperEdit.SetDouble(TRUE, 0);
    }
  } else {
    const UINT check = bLower ? IDC_INTERVAL_LOWER_SET : IDC_INTERVAL_UPPER_SET;
    CCustomEdit& edit = bLower ? m_LowerEdit : m_UpperEdit;
    // A reference, so that both branches below write to the holder's own field.
    double& limit = bLower ? h->m_dLowerLimit : h->m_dUpperLimit;
    if (IsDlgButtonChecked(check)) {
      edit.EnableWindow(TRUE);
      const double v = ReadNumber(this, bLower ? IDC_INTERVAL_LOWER_EDIT : IDC_INTERVAL_UPPER_EDIT, read);
      limit = read ? v : 0;
    } else {
      limit = bLower ? RESULT_NO_LOWER_LIMIT : RESULT_NO_UPPER_LIMIT;
      edit.EnableWindow(FALSE);
      edit.SetDouble(TRUE, 0);
    }
  }
  EnableOK();
}

// lParam carries the control id of the edit that changed; other ids are ignored. The number goes
// to the field that the edit stands for in the current mode: the lower edit is the nominal value
// in tolerance mode, and the upper edit the tolerance.
LRESULT CResultManagerDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  CResultHolder* h = m_pCurrent;
  const UINT id = static_cast<UINT>(lParam);
  if (!h || (id != IDC_INTERVAL_LOWER_EDIT && id != IDC_INTERVAL_UPPER_EDIT)) return 0;
  CCustomEdit& edit = id == IDC_INTERVAL_LOWER_EDIT ? m_LowerEdit : m_UpperEdit;
  double v = 0;
  // a text that is not a finite number is reported by the edit and changes nothing
  if (!edit.GetDoubleInRange(&v, -1.7e308, 1.7e308)) return 0;
  if (h->m_nLimitMode == 1)
    (id == IDC_INTERVAL_LOWER_EDIT ? h->m_dNominal : h->m_dTolerance) = v;
  else
    (id == IDC_INTERVAL_LOWER_EDIT ? h->m_dLowerLimit : h->m_dUpperLimit) = v;
  // Marked as soon as a number is stored, because the holder has already changed by then, before
  // OK is pressed.
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  EnableOK();
  return 0;
}

void CResultManagerDlg::OnOK() {
  // When the transfer from the controls fails, the dialog stays open and nothing is written to the
  // profile.
  if (!UpdateData(TRUE)) return;
  if (m_pCorrectBar) m_pCorrectBar->GetStyle(m_CorrectStyle);
  if (m_pIncorrectBar) m_pIncorrectBar->GetStyle(m_IncorrectStyle);
  m_CorrectStyle.WriteToProfile(kIntervalSection, u"Correct");
  m_IncorrectStyle.WriteToProfile(kIntervalSection, u"Incorrect");
  EndDialog(IDOK);
}

void CResultManagerDlg::OnCancel() {
  // Addresses the result the dialog was opened with, not the one selected last, and does nothing
  // when there was none.
  if (m_pInitialResult) m_pInitialResult->AddUnique(m_nFrameId);
  CBaseDialog::OnCancel();
}
