/*
 * Builds a series of surfaces, with one row chosen at a time in each of two list controls. A
 * member exists in four places that must keep the same order: a row in m_Used, an item in
 * m_UsedList, an entry in the operator's m_aSelection and a member of its m_pSeries. OnCopy and
 * OnRemove change all four and then call the base class's AfterEdit, which comes back here through
 * ShowSeries and UpdateButtons. Selection changes and double clicks in the lists arrive through
 * OnNotify.
 */
#include "SeriesSurfaceAdditionDlg.h"

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MsgMap.h"
#include "SeriesAdditionOperator.h"
#include "SeriesKernels.h"
#include "SeriesViews.h"
#include "ZoneDialogParts.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CSeriesSurfaceAdditionDlg, CSeriesAdditionDlgBase)
ON_BN_CLICKED(IDC_SPA_COPY, &CSeriesSurfaceAdditionDlg::OnCopy)
ON_BN_CLICKED(IDC_SPA_COPY_ALL, &CSeriesSurfaceAdditionDlg::OnCopyAll)
ON_BN_CLICKED(IDC_SPA_REMOVE, &CSeriesSurfaceAdditionDlg::OnRemove)
ON_BN_CLICKED(IDC_SPA_REMOVE_ALL, &CSeriesSurfaceAdditionDlg::OnRemoveAll)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CSeriesSurfaceAdditionDlg::CSeriesSurfaceAdditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CSeriesAdditionDlgBase(IDD_SERIES_SURFACE_ADDITION, nMacroMode, pOperator, pParent) {}

// The view goes first, then the list windows, and the rows last, because each list control was
// created with a pointer to its row list.
CSeriesSurfaceAdditionDlg::~CSeriesSurfaceAdditionDlg() {
  ReleaseViews();
  for (CKXListCtrl* list : {&m_AvailableList, &m_UsedList})
    if (list->m_hWnd) list->DestroyWindow();
  FreeRows(m_Available);
  FreeRows(m_Used);
}

// The row lists hold plain pointers and own them, so emptying one has to delete each row.
void CSeriesSurfaceAdditionDlg::FreeRows(CBankItemList& rows) {
  while (!rows.IsEmpty()) delete rows.RemoveHead();
}

// m_pSeriesView only points at the view that m_pView owns and is cleared before the view is
// destroyed.
void CSeriesSurfaceAdditionDlg::ReleaseViews() {
  m_pSeriesView = nullptr;
  m_pView.reset();
}

// The caller has to put the row into m_Available or m_Used, which own it from then on. The id is
// one more than the rows in both lists: with 3 available and 2 used, the next row gets 6. The row
// holds a clone, not the operator's candidate itself.
CBankItem* CSeriesSurfaceAdditionDlg::MakeRow(int nCandidate) {
  auto* row = new CBankItem;
  row->m_nId = static_cast<int>(m_Available.GetCount() + m_Used.GetCount()) + 1;
  row->m_strName = GetItemLabel(nCandidate);
  if (const CKXObject* p = Operator()->GetCandidateStudiable(nCandidate)) row->m_pStudiable = p->Clone();
  return row;
}

// Clears every row before selecting one, so at most one stays selected. An index out of range,
// such as -1, only clears.
void CSeriesSurfaceAdditionDlg::SelectRow(CKXListCtrl& list, int nRow) {
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (nRow < 0 || nRow >= list.GetItemCount()) return;
  list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(nRow, FALSE);
}

BOOL CSeriesSurfaceAdditionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_links[0].SubclassDlgItem(IDC_SSA_LINK_T_AXIS, this);
  m_links[1].SubclassDlgItem(IDC_SSA_LINK_OPERATOR, this);
  m_links[0].SetHelpTopic(SERIES_T_AXIS_HELP);
  CSeriesProfileAdditionOperator* op = Operator();
  RECT rcAvailable, rcUsed, rcSeries;
  if (!op || !op->m_pSeries || !ControlRectInDialog(this, IDC_SSA_AVAILABLE_FRAME, rcAvailable) ||
      !ControlRectInDialog(this, IDC_SSA_USED_FRAME, rcUsed) || !ControlRectInDialog(this, IDC_SSA_SERIES_FRAME, rcSeries) ||
      !m_AvailableList.CreateList(rcAvailable, this, &m_Available, op->m_pDocument, FALSE, FALSE) ||
      !m_UsedList.CreateList(rcUsed, this, &m_Used, op->m_pDocument, FALSE, FALSE)) {
    EndDialog(3);
    return TRUE;
  }
  for (size_t i = 0; i < op->m_aCandidates.size(); ++i) {
    // The row joins the owning list before the control gets it, so from here on the destructor
    // frees it however the dialog ends.
    m_Available.AddTail(MakeRow(static_cast<int>(i)));
    m_AvailableList.InsertStudiableItem(static_cast<int>(i), m_Available.GetTail());
  }
  for (size_t k = 0; k < op->m_aSelection.size(); ++k) {
    m_Used.AddTail(MakeRow(op->m_aSelection[k]));
    m_UsedList.InsertStudiableItem(static_cast<int>(k), m_Used.GetTail());
  }
  m_pView = std::make_unique<CSeriesSurfaceView>();
  if (!m_pView->CreateSeries(op->m_pSeries.get(), rcSeries.left, rcSeries.top, rcSeries.right, rcSeries.bottom, 1, 1, 0.0,
                             this, IDC_SSA_SERIES_VIEW, FALSE)) {
    EndDialog(3);
    return TRUE;
  }
  m_pView->m_bShowNonMeasured = TRUE;
  m_pSeriesView = m_pView.get();
  // The first surface on offer is the one Copy takes; no member is chosen yet.
  SelectRow(m_AvailableList, 0);
  SelectRow(m_UsedList, -1);
  const UINT hidden[] = {IDC_SSA_AVAILABLE_FRAME, IDC_SSA_USED_FRAME, IDC_SSA_SERIES_FRAME};
  HideDialogItems(this, hidden, 3);
  FillTUnits(static_cast<CComboBox*>(GetDlgItem(IDC_SPA_T_UNIT)), m_sTUnit);
  AfterEdit();
  return TRUE;
}

// One member is enough for this view to show. Only an empty series hides it, together with its
// slider, buttons and position text.
void CSeriesSurfaceAdditionDlg::ShowSeries() {
  if (!m_pView || !m_pView->m_hWnd) return;
  CKXMatrix16Series* series = Operator()->m_pSeries.get();
  const int count = series ? static_cast<int>(series->GetMemberArraySize()) : 0;
  const BOOL shown = count > 0;
  for (CWnd* w : {static_cast<CWnd*>(m_pView.get()), static_cast<CWnd*>(&m_pView->m_slider),
                  static_cast<CWnd*>(&m_pView->m_previous), static_cast<CWnd*>(&m_pView->m_next),
                  static_cast<CWnd*>(&m_pView->m_position)})
    if (w->m_hWnd) w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
  if (!shown) {
    // Nothing to show: the view keeps no member of the series.
    m_pView->m_pSeries = nullptr;
    return;
  }
  RecomputeSeries(*series);
  // Set again at each refresh, since an empty series has cleared it. The slider then covers the
  // member indices: 3 members give 0 to 2.
  m_pView->m_pSeries = series;
  m_pView->m_slider.SetRange(0, count - 1);
  // The view follows the member chosen in the used list, or shows the first when none is chosen.
  const int row = m_UsedList.GetSelectedIndex();
  m_pView->SelectItem(row >= 0 && row < count ? row : 0);
}

// Copy all and Remove all are not touched here: with an empty list their loops do nothing.
void CSeriesSurfaceAdditionDlg::UpdateButtons() {
  const bool available = m_AvailableList.GetSelectedIndex() >= 0;
  const bool used = m_UsedList.GetSelectedIndex() >= 0;
  GetDlgItem(IDC_SPA_COPY)->EnableWindow(available);
  GetDlgItem(IDC_SPA_COPY_AFTER)->EnableWindow(available && used);
  GetDlgItem(IDC_SPA_COPY_BEFORE)->EnableWindow(available && used);
  GetDlgItem(IDC_SPA_REMOVE)->EnableWindow(used);
}

// With the anchor on row 1, after inserts at 1 + 1 = 2 and selects row 2; before inserts at 1,
// which pushes the anchor to row 2, and selects it there. With no anchor and 3 members the copy
// goes to index 3.
void CSeriesSurfaceAdditionDlg::OnCopy() {
  CSeriesProfileAdditionOperator* op = Operator();
  const int chosen = m_AvailableList.GetSelectedIndex();
  if (!op || !op->m_pSeries || chosen < 0) return;
  UpdateData(TRUE);
  const int anchor = m_UsedList.GetSelectedIndex();
  // No member chosen: a copy goes after the last one (at the start of an empty series).
  const int at = anchor < 0 ? static_cast<int>(m_Used.GetCount()) : anchor + (m_nCopyPosition == 1 ? 0 : 1);
  const auto* m = dynamic_cast<const CKXMatrix16*>(op->GetCandidateStudiable(chosen));
  if (!m) return;
  // Deselects the shown member before the insertion shifts the indices. The refusal path below
  // calls ShowSeries to select one again.
  m_pView->SelectItem(-1);
  auto* copy = static_cast<CKXMatrix16*>(m->Clone());
  // A surface the series refuses goes nowhere, so the lists and the series stay in step.
  if (!op->m_pSeries->InsertProfile(at, copy)) {
    delete copy;
    ShowSeries();
    return;
  }
  // Made only after the series has accepted the surface, so a refusal leaves no row to free.
  CBankItem* row = MakeRow(chosen);
  // At the end of the list there is no row to insert before, hence the separate AddTail.
  if (at >= m_Used.GetCount())
    m_Used.AddTail(row);
  else
    m_Used.InsertBefore(m_Used.FindIndex(at), row);
  op->m_aSelection.insert(op->m_aSelection.begin() + at, chosen);
  m_UsedList.InsertStudiableItem(at, row);
  // After (or at the end): the anchor moves onto the new row; before: it stays on its row.
  SelectRow(m_UsedList, anchor >= 0 && m_nCopyPosition == 1 ? anchor + 1 : at);
  m_UsedList.Invalidate();
  AfterEdit();
}

void CSeriesSurfaceAdditionDlg::OnRemove() {
  CSeriesProfileAdditionOperator* op = Operator();
  const int row = m_UsedList.GetSelectedIndex();
  if (!op || !op->m_pSeries || row < 0 || row >= m_Used.GetCount()) return;
  m_pView->SelectItem(-1);
  const POSITION pos = m_Used.FindIndex(row);
  delete m_Used.GetAt(pos);
  m_Used.RemoveAt(pos);
  m_UsedList.DeleteItem(row);
  // The series gives the removed member back, and it is deleted here.
  delete op->m_pSeries->RemoveProfile(row);
  if (static_cast<size_t>(row) < op->m_aSelection.size()) op->m_aSelection.erase(op->m_aSelection.begin() + row);
  // The selection stays at the same index, or moves to the new last row. Of 3 rows, removing row 1
  // selects row 1 and removing row 2 selects row 1. Removing the only row passes -1, which just
  // clears.
  SelectRow(m_UsedList, row < m_UsedList.GetItemCount() ? row : m_UsedList.GetItemCount() - 1);
  m_UsedList.Invalidate();
  AfterEdit();
}

// Relies on OnCopy moving the selection. With row 1 of the used list chosen and after set, three
// surfaces land on rows 2, 3 and 4 in the order of the available list; with before they land on 1,
// 2 and 3, and the anchor ends on row 4.
void CSeriesSurfaceAdditionDlg::OnCopyAll() {
  for (int i = 0; i < m_AvailableList.GetItemCount(); ++i) {
    SelectRow(m_AvailableList, i);
    OnCopy();
  }
}

// The loop ends because OnRemove takes out one row per pass, so OnRemove must not return early
// while rows remain.
void CSeriesSurfaceAdditionDlg::OnRemoveAll() {
  while (m_UsedList.GetItemCount() > 0) {
    SelectRow(m_UsedList, 0);
    OnRemove();
  }
}

void CSeriesSurfaceAdditionDlg::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_BACK || nChar == VK_DELETE) {
    OnRemove();
    return;
  }
  CKXDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Double-clicking a member removes it, and double-clicking an available surface copies it. Handled
// notifications still go on to the base class.
BOOL CSeriesSurfaceAdditionDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && (hdr->hwndFrom == m_AvailableList.m_hWnd || hdr->hwndFrom == m_UsedList.m_hWnd)) {
    const bool used = hdr->hwndFrom == m_UsedList.m_hWnd;
    if (hdr->code == static_cast<UINT>(NM_DBLCLK)) {
      if (used)
        OnRemove();
      else
        OnCopy();
    } else if (hdr->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
      // Selection changes can arrive before the view exists or while ShowSeries has left it
      // without a series; only the buttons are updated then.
      if (used && m_pView && m_pView->m_pSeries) {
        const int row = m_UsedList.GetSelectedIndex();
        m_pView->SelectItem(row >= 0 && row < m_pView->GetMemberCount() ? row : -1);
      }
      UpdateButtons();
    }
  }
  return CSeriesAdditionDlgBase::OnNotify(wParam, lParam, pResult);
}
