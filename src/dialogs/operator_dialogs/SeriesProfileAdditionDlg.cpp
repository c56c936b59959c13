/*
 * Builds a series by editing three parallel sequences at once: the rows of the used list box, the
 * operator's m_aSelection and the members of its m_pSeries. Row i, entry i and member i stand for
 * the same profile, so a copy or a removal has to touch all three at one index. DoModal takes a
 * snapshot before the dialog opens, OnCopy and OnRemove change the operator directly, and
 * AfterEdit then refreshes views, texts and buttons. The base class holds the T axis, labels and
 * snapshot that the surface dialog uses too, and reaches the lists and views through virtual
 * methods.
 */
#include "SeriesProfileAdditionDlg.h"

#include <cstdlib>

#include "BankItem.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileView.h"
#include "SeriesAdditionOperator.h"
#include "SeriesKernels.h"
#include "SeriesViews.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

// The entry of "°" in the unit list: a plain prefix search would find "°C" first.
constexpr int kDegreeEntry = 10;

}  // namespace

// The snapshot gets a clone and the operator keeps its own series, which is the one the dialog
// edits and the views show. With no operator, PutBack has nothing to do.
void CSeriesAdditionSnapshot::Take(CSeriesProfileAdditionOperator* pOperator) {
  m_pOperator = pOperator;
  if (!pOperator) return;
  m_pSeries.reset(pOperator->m_pSeries ? static_cast<CKXMatrix16Series*>(pOperator->m_pSeries->Clone()) : nullptr);
  m_aSelection = pOperator->m_aSelection;
}

// The move destroys the edited series the operator holds, so views that point at it must be gone
// before. Clearing m_pOperator makes a second call do nothing.
void CSeriesAdditionSnapshot::PutBack() {
  if (!m_pOperator) return;
  m_pOperator->m_pSeries = std::move(m_pSeries);
  m_pOperator->m_aSelection = std::move(m_aSelection);
  m_pOperator = nullptr;
}

// Selects the first entry that begins with strUnit, whatever the case: "m" gives "mm" (entry 2)
// and not "min" (entry 4). An empty unit, or one that matches nothing, such as "mm" in the inch
// system, falls back to entry 1, µm or µin. The combo box must not sort, since entries are chosen
// by their place in units.
void FillTUnits(CComboBox* combo, const CString& strUnit) {
  const bool metric = IsMetricSystem();
  const CString units[] = {u"",  SubstituteMicroSign(metric ? u"µm" : u"µin"), SubstituteMicroSign(metric ? u"mm" : u"in"),
                           u"s", u"min", u"h", u"d", u"°C", u"K", u"rad", u"°", u"'", u"\""};
  combo->ResetContent();
  for (const CString& u : units) combo->AddString(u);
  int n = -1;
  // kDegreeEntry is the place of "°" in units, counted from 0, and has to be changed along with
  // that array.
  if (strUnit == u"°")
    n = kDegreeEntry;
  else if (!strUnit.IsEmpty())
    for (int i = 0, count = combo->GetCount(); i < count && n < 0; ++i) {
      CString entry;
      combo->GetLBText(i, entry);
      if (entry.GetLength() >= strUnit.GetLength() && entry.Left(strUnit.GetLength()).CompareNoCase(strUnit) == 0) n = i;
    }
  combo->SetCurSel(n >= 0 ? n : 1);
}

BEGIN_MESSAGE_MAP(CSeriesAdditionDlgBase, CKXDialog)
ON_BN_CLICKED(IDC_SPA_USE_T_AXIS, &CSeriesAdditionDlgBase::OnTAxisChanged)
ON_EN_CHANGE(IDC_SPA_T_SPACING, &CSeriesAdditionDlgBase::OnTAxisChanged)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CSeriesProfileAdditionDlg, CSeriesAdditionDlgBase)
ON_BN_CLICKED(IDC_SPA_COPY, &CSeriesProfileAdditionDlg::OnCopy)
ON_BN_CLICKED(IDC_SPA_COPY_ALL, &CSeriesProfileAdditionDlg::OnCopyAll)
ON_BN_CLICKED(IDC_SPA_REMOVE, &CSeriesProfileAdditionDlg::OnRemove)
ON_BN_CLICKED(IDC_SPA_REMOVE_ALL, &CSeriesProfileAdditionDlg::OnRemoveAll)
ON_LBN_SELCHANGE(IDC_SPA_AVAILABLE, &CSeriesProfileAdditionDlg::OnAvailableChanged)
ON_LBN_SELCHANGE(IDC_SPA_USED, &CSeriesProfileAdditionDlg::OnUsedChanged)
ON_LBN_DBLCLK(IDC_SPA_USED, &CSeriesProfileAdditionDlg::OnUsedDoubleClick)
END_MESSAGE_MAP()

CSeriesAdditionDlgBase::CSeriesAdditionDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(nIDTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CSeriesProfileAdditionDlg::CSeriesProfileAdditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CSeriesAdditionDlgBase(IDD_SERIES_PROFILE_ADDITION, nMacroMode, pOperator, pParent) {}

// The views keep plain pointers to the operator's series and profiles; DoModal calls this before
// the saved series replaces the edited one.
void CSeriesProfileAdditionDlg::ReleaseViews() {
  m_pProfileView.reset();
  m_pSeriesView.reset();
}

CSeriesProfileAdditionDlg::~CSeriesProfileAdditionDlg() {
  // The views go before the studiables they show.
  m_pProfileView.reset();
  m_pSeriesView.reset();
}

// Null when no operator is set or it is of another type; the cast is made anew at each call, so
// SetRecord can change the operator.
CSeriesProfileAdditionOperator* CSeriesAdditionDlgBase::Operator() const {
  return dynamic_cast<CSeriesProfileAdditionOperator*>(m_pOperator);
}

// Must come before DoModal, which takes its snapshot from the operator set here.
void CSeriesAdditionDlgBase::SetRecord(CSeriesAdditionDialogRecord& record) {
  m_pOperator = record.m_pOperator;
  m_bUseTAxis = record.m_bUseTAxis;
  m_dTSpacing = record.m_dTSpacing;
  m_sTUnit = record.m_sTUnit;
  m_bTAxisEditable = record.m_bTAxisEditable;
}

void CSeriesAdditionDlgBase::GetRecord(CSeriesAdditionDialogRecord& record) {
  record.m_bUseTAxis = m_bUseTAxis;
  record.m_dTSpacing = m_dTSpacing;
  record.m_sTUnit = m_sTUnit;
}

INT_PTR CSeriesAdditionDlgBase::DoModal() {
  // Taken before the window exists, because the dialog works on the operator's live series from
  // the start.
  m_saved.Take(Operator());
  const INT_PTR nResult = CKXDialog::DoModal();
  // Any result but IDOK lands here, including the 3 that OnInitDialog uses when it cannot set the
  // dialog up. The views go first because PutBack destroys the series they point at.
  if (nResult != IDOK) {
    ReleaseViews();
    m_saved.PutBack();
  }
  m_saved.Forget();
  return nResult;
}

void CSeriesAdditionDlgBase::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SPA_USE_T_AXIS, m_bUseTAxis);
  // The radio group gives m_nCopyPosition: 0 for the first button, after, and 1 for the next,
  // before.
  DDX_Radio(pDX, IDC_SPA_COPY_AFTER, m_nCopyPosition);
  if (pDX->m_bSaveAndValidate) {
    // A spacing that does not read as a number counts as none: OK stays off until it does.
    CString text;
    GetDlgItemText(IDC_SPA_T_SPACING, text);
    const std::string utf8 = text.Trim().ToUtf8();
    char* end = nullptr;
    const double d = std::strtod(utf8.c_str(), &end);
    // The whole trimmed text has to be a number: "0.5" gives 0.5, while "0.5x" stops at the x and
    // gives 0, as does an empty field.
    m_dTSpacing = !utf8.empty() && end && *end == '\0' ? d : 0.0;
  } else {
    SetDlgItemText(IDC_SPA_T_SPACING, FormatNumberWithPrefs(m_dTSpacing));
  }
}

CListBox* CSeriesProfileAdditionDlg::List(UINT nId) const {
  return static_cast<CListBox*>(const_cast<CSeriesProfileAdditionDlg*>(this)->GetDlgItem(static_cast<int>(nId)));
}

// The rows come in ascending order, which OnCopy and OnRemove rely on when they walk them
// backwards. GetSel answers a negative value on error, hence the test for more than 0.
std::vector<int> CSeriesProfileAdditionDlg::Selected(UINT nId) const {
  std::vector<int> out;
  const CListBox* list = List(nId);
  if (!list) return out;
  for (int i = 0, n = list->GetCount(); i < n; ++i)
    if (list->GetSel(i) > 0) out.push_back(i);
  return out;
}

// An index out of range, a missing bank or an entry no longer in the bank gives an empty label.
// Series members count from 0 but are shown from 1, so nSeriesIndex 2 reads "Profile 3 (Series)".
// A bank entry without a name of its own takes that of its studiable.
CString CSeriesAdditionDlgBase::GetItemLabel(int nCandidate) const {
  const CSeriesProfileAdditionOperator* op = Operator();
  if (!op || nCandidate < 0 || static_cast<size_t>(nCandidate) >= op->m_aCandidates.size()) return CString();
  const CInserableProfil& c = op->m_aCandidates[static_cast<size_t>(nCandidate)];
  if (c.nKind == CInserableProfil::KIND_SERIES_MEMBER)
    return LoadStringById(ForSurfaces() ? IDS_KIND_SURFACE : IDS_KIND_PROFILE) + u" " + FormatNumberWithPrefs(c.nSeriesIndex + 1) + u" (" +
           LoadStringById(IDS_KIND_SERIES) + u")";
  const CBankItem* item = op->m_pBank ? op->m_pBank->FindItemById(c.nBankId) : nullptr;
  if (!item) return CString();
  if (!item->m_strName.IsEmpty()) return item->m_strName;
  return item->m_pStudiable ? item->m_pStudiable->GetName() : CString();
}

// Row numbers serve as indices everywhere else, so neither list box may sort. With m_aSelection
// {2, 0} the used list shows candidate 2, then candidate 0. The operator must not be null here;
// OnInitDialog checks that before the call.
void CSeriesProfileAdditionDlg::FillLists() {
  CSeriesProfileAdditionOperator* op = Operator();
  CListBox* available = List(IDC_SPA_AVAILABLE);
  CListBox* used = List(IDC_SPA_USED);
  available->ResetContent();
  used->ResetContent();
  for (size_t i = 0; i < op->m_aCandidates.size(); ++i) available->AddString(GetItemLabel(static_cast<int>(i)));
  for (int j : op->m_aSelection) used->AddString(GetItemLabel(j));
}

BOOL CSeriesProfileAdditionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_link.SubclassDlgItem(IDC_SPA_LINK, this);
  m_link.SetHelpTopic(SERIES_T_AXIS_HELP);
  CSeriesProfileAdditionOperator* op = Operator();
  RECT rcSeries, rcProfile;
  if (!op || !op->m_pSeries || !ControlRectInDialog(this, IDC_SPA_SERIES_FRAME, rcSeries) ||
      !ControlRectInDialog(this, IDC_SPA_PROFILE_FRAME, rcProfile)) {
    EndDialog(3);
    return TRUE;
  }
  FillLists();
  m_pSeriesView = std::make_unique<CSerieProfileView>();
  if (!m_pSeriesView->Create(op->m_pSeries.get(), rcSeries.left, rcSeries.top, rcSeries.right, rcSeries.bottom, 1,
                             0.0, this, IDC_SPA_SERIES_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  ShowSeries();
  // The profile view opens on the first candidate or, when there is none on offer, on the first
  // member of the series. The matching row is selected so that list and view agree.
  CKXObject* first = nullptr;
  if (!op->m_aCandidates.empty()) {
    List(IDC_SPA_AVAILABLE)->SetSel(0, TRUE);
    first = op->GetCandidateStudiable(0);
  } else if (!op->m_aSelection.empty()) {
    List(IDC_SPA_USED)->SetSel(0, TRUE);
    first = op->m_pSeries->GetMemberArraySize() > 0 ? op->m_pSeries->GetMember(0) : nullptr;
  }
  m_pProfileView = std::make_unique<CProfileView>();
  if (!m_pProfileView->Create(first, rcProfile.left, rcProfile.top, rcProfile.right, rcProfile.bottom, 1, 0.0, this,
                              IDC_SPA_PROFILE_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  ShowProfile(first);
  const UINT hidden[] = {IDC_SPA_SERIES_FRAME, IDC_SPA_PROFILE_FRAME};
  HideDialogItems(this, hidden, 2);
  FillTUnits(static_cast<CComboBox*>(GetDlgItem(IDC_SPA_T_UNIT)), m_sTUnit);
  // Comes last because it needs both views and the filled lists: it sets the OK state, the texts
  // and the buttons for the opening state.
  AfterEdit();
  return TRUE;
}

// Two members are the least that make a series: one gives FALSE, two give TRUE.
BOOL CSeriesAdditionDlgBase::SeriesIsComplete() const {
  const CSeriesProfileAdditionOperator* op = Operator();
  return op && op->m_pSeries && op->m_pSeries->GetMemberArraySize() > 1;
}

// A null profile blanks the view. Calls made before the view's window exists do nothing.
void CSeriesProfileAdditionDlg::ShowProfile(CKXObject* pProfile) {
  if (!m_pProfileView || !m_pProfileView->m_hWnd) return;
  m_pProfileView->SetStudiable(pProfile, TRUE, TRUE);
  if (!pProfile) m_pProfileView->m_bBlank = TRUE;
}

void CSeriesProfileAdditionDlg::ShowSeries() {
  if (!m_pSeriesView || !m_pSeriesView->m_hWnd) return;
  CSeriesProfileAdditionOperator* op = Operator();
  if (SeriesIsComplete()) {
    // The series has just changed, so it is recomputed before the view is pointed at it.
    // SeriesIsComplete has already made sure that the operator and its series exist.
    RecomputeSeries(*op->m_pSeries);
    m_pSeriesView->SetStudiable(op->m_pSeries.get(), TRUE, FALSE);
  } else {
    // Fewer than two members draw no series: the view shows nothing.
    m_pSeriesView->m_pSeries = nullptr;
    m_pSeriesView->m_pSummary = nullptr;
    m_pSeriesView->m_nSelectedItem = -1;
    m_pSeriesView->Invalidate();
  }
}

// OK needs two members and, if the T axis is used, a spacing above 0. With two members, the axis
// on and a spacing of 0, OK is grey; 0.5 turns it on, and so does switching the axis off. The unit
// and the spacing open only when the axis is both editable and in use.
void CSeriesAdditionDlgBase::UpdateTAxisControls() {
  const BOOL editable = m_bTAxisEditable && m_bUseTAxis;
  GetDlgItem(IDC_SPA_T_UNIT)->EnableWindow(editable);
  GetDlgItem(IDC_SPA_T_SPACING)->EnableWindow(editable);
  GetDlgItem(IDC_SPA_USE_T_AXIS)->EnableWindow(m_bTAxisEditable);
  GetDlgItem(IDOK)->EnableWindow(SeriesIsComplete() && (!m_bUseTAxis || m_dTSpacing > 0.0));
}

void CSeriesProfileAdditionDlg::UpdateButtons() {
  const bool available = !Selected(IDC_SPA_AVAILABLE).empty();
  const std::vector<int> used = Selected(IDC_SPA_USED);
  GetDlgItem(IDC_SPA_COPY)->EnableWindow(available);
  GetDlgItem(IDC_SPA_COPY_ALL)->EnableWindow(available);
  // Before and after make sense only next to a single member, so none or several selected members
  // grey both.
  GetDlgItem(IDC_SPA_COPY_AFTER)->EnableWindow(available && used.size() == 1);
  GetDlgItem(IDC_SPA_COPY_BEFORE)->EnableWindow(available && used.size() == 1);
  GetDlgItem(IDC_SPA_REMOVE)->EnableWindow(!used.empty());
  GetDlgItem(IDC_SPA_REMOVE_ALL)->EnableWindow(!used.empty());
}

void CSeriesAdditionDlgBase::UpdateSeriesTexts() {
  const CKXMatrix16Series* series = Operator() ? Operator()->m_pSeries.get() : nullptr;
  const int count = series ? static_cast<int>(series->GetMemberArraySize()) : 0;
  SetDlgItemText(IDC_SPA_COUNT_TEXT, FormatStringById(IDS_SPA_IN_SERIES, count,
                                                     LoadStringById(ForSurfaces() ? IDS_SPA_SURFACES : IDS_SPA_PROFILES).GetString()));
  // The first member stands for the whole series in the size texts. With an empty series both
  // strings stay empty, which clears the old texts.
  const CKXMatrix16* m = count > 0 ? series->GetMember(0) : nullptr;
  CString points, length;
  if (m && ForSurfaces()) {
    // Extents count the gaps between points: 5 points at a step of 0.5 span 2. For Y, the X step
    // in mm divided by the X step in its unit gives the mm per unit. With X in µm that is 0.001,
    // so 101 rows at 0.004 mm span 100 * 0.004 / 0.001 = 400 µm.
    const double dXExtent = (m->GetNx() - 1) * m->GetStepInLengthUnits(AXIS_X);
    // The Y extent in the X length unit.
    const double dYExtent = (m->GetNy() - 1) * m->GetStepMm(AXIS_Y) / (m->GetStepMm(AXIS_X) / m->GetStepInLengthUnits(AXIS_X));
    points.Format(u"%d x %d %s", m->GetNx(), m->GetNy(), LoadStringById(IDS_POINTS).GetString());
    length.Format(u"%s x %s %s", FormatNumberWithPrefs(dXExtent).GetString(), FormatNumberWithPrefs(dYExtent).GetString(),
                  m->GetLengthUnit(AXIS_X).GetString());
  } else if (m) {
    points.Format(u"%d %s", m->GetNx(), LoadStringById(IDS_POINTS).GetString());
    length.Format(u"%s %s", FormatNumberWithPrefs((m->GetNx() - 1) * m->GetStepInLengthUnits(AXIS_X)).GetString(),
                  m->GetLengthUnit(AXIS_X).GetString());
  }
  SetDlgItemText(IDC_SPA_POINTS_TEXT, points);
  SetDlgItemText(IDC_SPA_LENGTH_TEXT, length);
}

void CSeriesProfileAdditionDlg::OnCopy() {
  CSeriesProfileAdditionOperator* op = Operator();
  const std::vector<int> chosen = Selected(IDC_SPA_AVAILABLE);
  if (!op || !op->m_pSeries || chosen.empty()) return;
  // The copy position has no handler of its own in the message map, so it is read here. It also
  // comes before AfterEdit, which writes the members back over the controls.
  UpdateData(TRUE);
  const std::vector<int> used = Selected(IDC_SPA_USED);
  // With row 2 selected, after gives 3 and before gives 2. If no member is selected, the copies go
  // to the start.
  const int at = used.empty() ? 0 : used.front() + (m_nCopyPosition == 1 ? 0 : 1);
  // The insertions shift the members, so the old highlighted index would point at another profile.
  if (m_pSeriesView) m_pSeriesView->m_nSelectedItem = -1;
  CListBox* list = List(IDC_SPA_USED);
  // Each goes in at the same place, last first, so that they keep the order of the list.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const auto* m = dynamic_cast<const CKXMatrix16*>(op->GetCandidateStudiable(*it));
    if (!m) continue;
    // The series gets its own copy, so removing a member later leaves the candidate alone. If
    // InsertProfile refuses it, the copy still belongs to this method and is deleted.
    auto* copy = static_cast<CKXMatrix16*>(m->Clone());
    // A profile the series refuses goes nowhere, so the list and the series stay in step.
    if (!op->m_pSeries->InsertProfile(at, copy)) {
      delete copy;
      continue;
    }
    list->InsertString(at, GetItemLabel(*it));
    // List row, series member and selection entry all go in at the same index. With rows 1 and 3
    // chosen and at = 2, candidate 3 goes in at 2, then candidate 1 at 2, which pushes 3 to index
    // 3.
    op->m_aSelection.insert(op->m_aSelection.begin() + at, *it);
  }
  AfterEdit();
}

void CSeriesProfileAdditionDlg::OnRemove() {
  CSeriesProfileAdditionOperator* op = Operator();
  const std::vector<int> chosen = Selected(IDC_SPA_USED);
  if (!op || !op->m_pSeries || chosen.empty()) return;
  if (m_pSeriesView) m_pSeriesView->m_nSelectedItem = -1;
  CListBox* list = List(IDC_SPA_USED);
  // Last row first, so that the indices still to come stay valid. With rows 1 and 3 chosen,
  // removing 1 first would turn 3 into 2.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    if (static_cast<size_t>(*it) < op->m_aSelection.size()) op->m_aSelection.erase(op->m_aSelection.begin() + *it);
    list->DeleteString(static_cast<UINT>(*it));
    // RemoveProfile hands the member back to the caller, which has to delete it.
    delete op->m_pSeries->RemoveProfile(*it);
  }
  AfterEdit();
}

// Selects all rows and lets OnCopy do the work, so the insertion place and the order follow the
// same rules as for a single copy.
void CSeriesProfileAdditionDlg::OnCopyAll() {
  CListBox* list = List(IDC_SPA_AVAILABLE);
  for (int i = 0, n = list->GetCount(); i < n; ++i) list->SetSel(i, TRUE);
  BeginWaitCursor();
  OnCopy();
  EndWaitCursor();
}

void CSeriesProfileAdditionDlg::OnRemoveAll() {
  CListBox* list = List(IDC_SPA_USED);
  for (int i = 0, n = list->GetCount(); i < n; ++i) list->SetSel(i, TRUE);
  OnRemove();
}

void CSeriesProfileAdditionDlg::OnAvailableChanged() {
  CSeriesProfileAdditionOperator* op = Operator();
  const std::vector<int> chosen = Selected(IDC_SPA_AVAILABLE);
  ShowProfile(op && chosen.size() == 1 ? op->GetCandidateStudiable(chosen.front()) : nullptr);
  const std::vector<int> used = Selected(IDC_SPA_USED);
  // Keeps only the first selected member, as the place to copy to: with rows 1 and 4 selected, 4
  // is deselected. It has to precede UpdateButtons, which offers before and after only for a
  // single member.
  for (size_t k = 1; k < used.size(); ++k) List(IDC_SPA_USED)->SetSel(used[k], FALSE);
  if (m_pSeriesView) {
    m_pSeriesView->m_nSelectedItem = -1;
    m_pSeriesView->Invalidate();
  }
  UpdateButtons();
}

// One selected member is shown in the profile view and highlighted in the series. Several can only
// be removed, so the available list is deselected, which greys the copy buttons, and the profile
// view is blanked. With none selected the profile view keeps what it shows.
void CSeriesProfileAdditionDlg::OnUsedChanged() {
  CSeriesProfileAdditionOperator* op = Operator();
  const std::vector<int> used = Selected(IDC_SPA_USED);
  if (used.size() == 1 && op && op->m_pSeries && used.front() < op->m_pSeries->GetMemberArraySize()) {
    ShowProfile(op->m_pSeries->GetMember(used.front()));
    if (m_pSeriesView) m_pSeriesView->SelectItem(used.front(), TRUE);
  } else {
    if (used.size() > 1) {
      CListBox* available = List(IDC_SPA_AVAILABLE);
      for (int i = 0, n = available->GetCount(); i < n; ++i) available->SetSel(i, FALSE);
      ShowProfile(nullptr);
    }
    if (m_pSeriesView) {
      m_pSeriesView->m_nSelectedItem = -1;
      m_pSeriesView->Invalidate();
    }
  }
  UpdateButtons();
}

void CSeriesProfileAdditionDlg::OnUsedDoubleClick() {
  CListBox* list = List(IDC_SPA_USED);
  for (int i = 0, n = list->GetCount(); i < n; ++i) list->SetSel(i, FALSE);
  // SetSel from code sends no LBN_SELCHANGE, so the handler is called directly.
  OnUsedChanged();
}

// ShowSeries comes first, so that the recomputed series is the one the texts read.
// UpdateData(FALSE) overwrites the controls from the members, and UpdateButtons looks at the list
// selection as the edit left it.
void CSeriesAdditionDlgBase::AfterEdit() {
  ShowSeries();
  UpdateTAxisControls();
  UpdateSeriesTexts();
  UpdateData(FALSE);
  UpdateButtons();
}

// Runs at each change of the spacing text and does not write back, so a half-typed number is not
// reformatted. While the text is "0." the value is 0 and OK is grey; "0.5" turns it on.
void CSeriesAdditionDlgBase::OnTAxisChanged() {
  UpdateData(TRUE);
  UpdateTAxisControls();
}

void CSeriesAdditionDlgBase::OnOK() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SPA_T_UNIT));
  const int n = combo->GetCurSel();
  // DoDataExchange does not cover the unit, so it is fetched here. With no entry selected the
  // former unit stays.
  if (n >= 0) combo->GetLBText(n, m_sTUnit);
  UpdateData(TRUE);
  // Written as a negated comparison so that a value that is not a number is refused too. Returning
  // without the base call keeps the dialog open.
  if (m_bUseTAxis && !(m_dTSpacing > 0.0)) {
    MessageBoxText(u"Please, enter a positive T spacing value", MB_OK, 0);
    return;
  }
  CKXDialog::OnOK();
}
