/*
 * Lets the user choose and order the surfaces to patch together, with a preview and an optional
 * fixed size. Two item lists, m_Available and m_Used, run parallel to two list controls: row n of
 * a control is the nth item of its list, and each change must keep them in step. The copy and
 * remove handlers edit m_Used and then call ComputePreview, which also supplies the width and
 * height while size edition is off. SetRecord must precede OnInitDialog, which turns the stored
 * inputs into used items; GetRecord reads only members, so it works once the windows are gone.
 */
#include "SurfacePatchingDlg.h"

#include <new>

#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "Patching.h"
#include "PreviewFrames.h"
#include "SurfaceCombinationOperators.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// Both sides of the preview; it does not depend on the width and height the user enters.
constexpr int kPreviewSize = 200;
// The limits for a typed width or height, both checked in OnEditChanged; the lower one is also
// applied when size edition is switched on.
constexpr int kSmallestSize = 50;
constexpr int kLargestSize = 10000;

bool IsSurfaceItem(const CBankItem* item) {
  return item && item->m_pStudiable && item->m_pStudiable->GetStudiableType() == STUDIABLE_SURFACE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSurfacePatchingDlg, CKXDialog)
ON_BN_CLICKED(IDC_PATCH_COPY, &CSurfacePatchingDlg::OnCopy)
ON_BN_CLICKED(IDC_PATCH_COPY_ALL, &CSurfacePatchingDlg::OnCopyAll)
ON_BN_CLICKED(IDC_PATCH_REMOVE, &CSurfacePatchingDlg::OnRemove)
ON_BN_CLICKED(IDC_PATCH_REMOVE_ALL, &CSurfacePatchingDlg::OnRemoveAll)
ON_BN_CLICKED(IDC_PATCH_ALL_FROM_DISC, &CSurfacePatchingDlg::OnAlwaysPatchAllChanged)
ON_BN_CLICKED(IDC_PATCH_SIZE_EDITION, &CSurfacePatchingDlg::OnSizeEditionChanged)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CSurfacePatchingDlg::OnEditChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSurfacePatchingDlg::CSurfacePatchingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SURFACE_PATCHING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pDocument = pOperator ? pOperator->m_pDocument : nullptr;
}

// The list controls were created with the addresses of m_Available and m_Used, so their windows go
// before the lists are emptied.
CSurfacePatchingDlg::~CSurfacePatchingDlg() {
  if (m_Preview.m_hWnd) m_Preview.DestroyWindow();
  for (CKXListCtrl* list : {&m_AvailableList, &m_UsedList})
    if (list->m_hWnd) list->DestroyWindow();
  // The items are the bank's.
  m_Available.RemoveAll();
  m_Used.RemoveAll();
}

// The inputs are only kept here, because used rows can be inserted only after OnInitDialog has
// created the list controls.
void CSurfacePatchingDlg::SetRecord(CSurfacePatchingDialogRecord& record) {
  m_nWidth = record.m_nFixedXSize;
  m_nHeight = record.m_nFixedYSize;
  m_bSizeEdition = record.m_bFixedDimensions ? TRUE : FALSE;
  m_bAlwaysPatchAll = record.m_bAlwaysPatchAll ? TRUE : FALSE;
  m_stored = record.m_used;
}

void CSurfacePatchingDlg::GetRecord(CSurfacePatchingDialogRecord& record) const {
  record.m_nFixedXSize = m_nWidth;
  record.m_nFixedYSize = m_nHeight;
  record.m_bFixedDimensions = m_bSizeEdition;
  record.m_bAlwaysPatchAll = m_bAlwaysPatchAll;
  record.m_used.clear();
  // The order of m_Used is the order the operator receives.
  for (POSITION pos = m_Used.GetHeadPosition(); pos;) record.m_used.push_back(m_Used.GetNext(pos)->m_pStudiable);
}

BOOL CSurfacePatchingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  // The bank's surfaces; in a macro only those before the operator's own item.
  if (m_pDocument)
    for (INT_PTR i = 0; i < m_pDocument->m_Bank.GetCount(); ++i) {
      CBankItem* item = m_pDocument->m_Bank.GetItemAt(i);
      if (m_nMacroMode != 0 && m_pOperator && item && item->m_pOperator == m_pOperator) break;
      if (IsSurfaceItem(item)) m_Available.AddTail(item);
    }
  RECT rcAvailable, rcUsed;
  if (!ControlRectInDialog(this, IDC_PATCH_AVAILABLE_FRAME, rcAvailable) ||
      !ControlRectInDialog(this, IDC_PATCH_USED_FRAME, rcUsed) ||
      !m_AvailableList.CreateList(rcAvailable, this, &m_Available, m_pDocument, FALSE, FALSE) ||
      !m_UsedList.CreateList(rcUsed, this, &m_Used, m_pDocument, FALSE, FALSE) ||
      !CreatePreviewOverFrame(this, m_Preview, IDC_PATCH_PREVIEW_FRAME, IDC_PATCH_PREVIEW_VIEW, nullptr, m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  const UINT frames[2] = {IDC_PATCH_AVAILABLE_FRAME, IDC_PATCH_USED_FRAME};
  HideDialogItems(this, frames, 2);
  int nRow = 0;
  for (POSITION pos = m_Available.GetHeadPosition(); pos;) m_AvailableList.InsertStudiableItem(nRow++, m_Available.GetNext(pos));
  // A first row is selected so that OnCopy has something to act on at once.
  SelectRow(m_AvailableList, 0);
  // The operator's inputs that are still in the bank, in order.
  for (const CKXObject* p : m_stored) {
    // An input no longer in the bank gives a null position and is left out. No check for
    // duplicates is made here, unlike in OnCopy.
    const POSITION pos = m_pDocument ? m_pDocument->m_Bank.FindPositionOfStudiable(p) : nullptr;
    if (pos) AppendUsed(static_cast<CBankItem*>(m_pDocument->m_Bank.GetAt(pos)));
  }
  // The edits must be attached before ComputePreview, which writes the natural size into them
  // through ShowSize.
  m_WidthEdit.SubclassDlgItem(IDC_PATCH_WIDTH, this);
  m_HeightEdit.SubclassDlgItem(IDC_PATCH_HEIGHT, this);
  m_Link.SubclassDlgItem(IDC_PATCH_LINK, this);
  if (m_bSizeEdition) ShowSize();
  // Both boxes are set before the two handlers below are called, because the handlers read the
  // boxes back into the members and would otherwise overwrite the stored options.
  CheckDlgButton(IDC_PATCH_SIZE_EDITION, m_bSizeEdition);
  CheckDlgButton(IDC_PATCH_ALL_FROM_DISC, m_bAlwaysPatchAll);
  OnSizeEditionChanged();
  // With the option on, this replaces the stored inputs just listed by a new choice from the
  // available surfaces.
  OnAlwaysPatchAllChanged();
  ComputePreview();
  return TRUE;
}

void CSurfacePatchingDlg::ShowSize() {
  m_WidthEdit.SetInt(m_nWidth);
  m_HeightEdit.SetInt(m_nHeight);
}

void CSurfacePatchingDlg::SelectRow(CKXListCtrl& list, int nRow) {
  // Makes the call harmless on an empty list, where row 0 does not exist.
  if (nRow < 0 || nRow >= list.GetItemCount()) return;
  list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(nRow, FALSE);
}

void CSurfacePatchingDlg::AppendUsed(CBankItem* pItem) {
  m_Used.AddTail(pItem);
  // The item was added first, so its row is the count less one: the third item goes to row 2.
  m_UsedList.InsertStudiableItem(static_cast<int>(m_Used.GetCount()) - 1, pItem);
  SelectRow(m_UsedList, 0);
  m_UsedList.Invalidate();
}

// Rebuilds every row from m_Used, so that the rows are numbered without a gap after a removal.
void CSurfacePatchingDlg::RefillUsed() {
  m_UsedList.DeleteAllItems();
  int nRow = 0;
  for (POSITION pos = m_Used.GetHeadPosition(); pos;) m_UsedList.InsertStudiableItem(nRow++, m_Used.GetNext(pos));
  SelectRow(m_UsedList, 0);
  m_UsedList.Invalidate();
}

// Patches the used surfaces in list order. With no used surface, or after an exception, the
// preview stays empty.
void CSurfacePatchingDlg::ComputePreview() {
  COperatorWaitCursor wait;
  std::vector<const CKXMatrix16*> surfaces;
  for (POSITION pos = m_Used.GetHeadPosition(); pos;)
    if (const auto* m = dynamic_cast<const CKXMatrix16*>(m_Used.GetNext(pos)->m_pStudiable)) surfaces.push_back(m);
  // The view is detached before the result it shows is deleted.
  ShowInPreview(m_Preview, nullptr);
  m_pPreviewResult.reset();
  int nx = 0, ny = 0;
  if (!surfaces.empty()) {
    try {
      m_pPreviewResult = PatchSurfaces(surfaces, nx, ny, TRUE, kPreviewSize, kPreviewSize, !IsMetricSystem(),
                                       ShowUserMessage, CurrentComputationContext());
    } catch (const CException&) {
      m_pPreviewResult.reset();
    } catch (const std::bad_alloc&) {
      m_pPreviewResult.reset();
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    }
  }
  // With size edition on, the user's width and height are left alone; nx and ny are then not used.
  if (!m_bSizeEdition) {
    m_nWidth = m_pPreviewResult ? nx : 0;
    m_nHeight = m_pPreviewResult ? ny : 0;
    ShowSize();
  }
  ShowInPreview(m_Preview, m_pPreviewResult.get());
}

CSurfaceView* CSurfacePatchingDlg::HitTestPreview(POINT* pPoint, UINT) {
  return PointOnPreview(&m_Preview, pPoint) ? &m_Preview : nullptr;
}

void CSurfacePatchingDlg::OnCopy() {
  const int nRow = m_AvailableList.GetSelectedIndex();
  if (nRow < 0 || nRow >= m_Available.GetCount()) return;
  CBankItem* item = m_Available.GetAt(m_Available.FindIndex(nRow));
  // A surface can be copied only once: an item with the same m_nId already in use ends the call
  // without a change.
  for (POSITION pos = m_Used.GetHeadPosition(); pos;)
    if (m_Used.GetNext(pos)->m_nId == item->m_nId) return;
  AppendUsed(item);
  ComputePreview();
}

// Starts from an empty used list, so a second call does not double the surfaces.
void CSurfacePatchingDlg::OnCopyAll() {
  OnRemoveAll();
  for (POSITION pos = m_Available.GetHeadPosition(); pos;) {
    CBankItem* item = m_Available.GetNext(pos);
    // With the option on, items that have an operator are skipped, so only those without one are
    // used.
    if (m_bAlwaysPatchAll && item->m_pOperator) continue;
    AppendUsed(item);
  }
  ComputePreview();
}

void CSurfacePatchingDlg::OnRemove() {
  const int nRow = m_UsedList.GetSelectedIndex();
  if (nRow < 0 || nRow >= m_Used.GetCount()) return;
  // Example: removing row 1 of A, B, C leaves A, C, and RefillUsed then puts C on row 1.
  m_Used.RemoveAt(m_Used.FindIndex(nRow));
  RefillUsed();
  ComputePreview();
}

// Leaves the width and height as they are; OnCopyAll calls this and computes the preview itself
// afterwards.
void CSurfacePatchingDlg::OnRemoveAll() {
  m_Used.RemoveAll();
  m_UsedList.DeleteAllItems();
  ShowInPreview(m_Preview, nullptr);
  m_pPreviewResult.reset();
}

// While the option is on the used list is filled by the program, so the four buttons that would
// change it are disabled. Switching it off keeps the present list and enables them again.
void CSurfacePatchingDlg::OnAlwaysPatchAllChanged() {
  m_bAlwaysPatchAll = IsDlgButtonChecked(IDC_PATCH_ALL_FROM_DISC) ? TRUE : FALSE;
  if (m_bAlwaysPatchAll) OnCopyAll();
  for (UINT id : {IDC_PATCH_COPY, IDC_PATCH_COPY_ALL, IDC_PATCH_REMOVE, IDC_PATCH_REMOVE_ALL})
    EnableDialogItem(this, id, !m_bAlwaysPatchAll);
}

void CSurfacePatchingDlg::OnSizeEditionChanged() {
  m_bSizeEdition = IsDlgButtonChecked(IDC_PATCH_SIZE_EDITION) ? TRUE : FALSE;
  EnableDialogItem(this, IDC_PATCH_WIDTH, m_bSizeEdition);
  EnableDialogItem(this, IDC_PATCH_HEIGHT, m_bSizeEdition);
  if (!m_bSizeEdition) return;
  // The natural size may be too small to start from: 0 x 0 becomes 50 x 50, and 30 x 400 becomes
  // 50 x 400.
  if (m_nWidth < kSmallestSize) m_nWidth = kSmallestSize;
  if (m_nHeight < kSmallestSize) m_nHeight = kSmallestSize;
  ShowSize();
}

LRESULT CSurfacePatchingDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT nID = static_cast<UINT>(lParam);
  if (nID != IDC_PATCH_WIDTH && nID != IDC_PATCH_HEIGHT) return 0;
  CCustomEdit& edit = nID == IDC_PATCH_WIDTH ? m_WidthEdit : m_HeightEdit;
  // A reference, so that one piece of code updates either the width or the height. With 300
  // stored, a refused entry of 40 puts 300 back in the edit.
  int& nValue = nID == IDC_PATCH_WIDTH ? m_nWidth : m_nHeight;
  LONG v = nValue;
  // Out of range or no integer: 61714 and the previous value back.
  if (edit.GetIntInRange(&v, kSmallestSize, kLargestSize))
    nValue = static_cast<int>(v);
  else
    edit.SetInt(nValue);
  return 0;
}

// The view lets go of m_pPreviewResult while both still exist.
void CSurfacePatchingDlg::OnDestroy() {
  ShowInPreview(m_Preview, nullptr);
  CKXDialog::OnDestroy();
}
