/*
 * Lets the user erase defects of a surface by marking an area on a preview and replacing its
 * points, keeping each success as an item that can be replayed or undone. SetRecord must come
 * before OnInitDialog, which gives up without a source. Erasing changes the working copy in place,
 * and the preview points at that same copy, so swapping surfaces goes through Rebind. Undo has no
 * inverse operation: it starts again from a new copy of the source and replays the items that
 * remain. GetRecord hands back copies, so the record does not depend on the dialog's lifetime.
 */
#include "DefectErasingDlg.h"

#include <algorithm>
#include <new>

#include "DefectErasingOperator.h"
#include "DefectRegion.h"
#include "EllipticSnake.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "OperationItem.h"
#include "ProxyBarGraph.h"
#include "RectangularSnake.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

namespace {

// Limits for a typed brush width or height; the upper one also caps the sizes when the brush is
// made or restored.
constexpr double kMinBrushSize = 5.0, kMaxBrushSize = 500.0;

std::unique_ptr<CKXMatrix16> CopyOf(const CKXMatrix16& m) {
  return std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(m.Clone()));
}

}  // namespace

// The ranges take in every id between their two ends, so the radio ids must stay consecutive and
// in the order of the member values: OnInterfaceChanged gets 0, 1 or 2 by subtracting
// IDC_DER_USER.
BEGIN_MESSAGE_MAP(CDefectErasingDlg, CKXDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_DER_USER, IDC_DER_BRUSH, &CDefectErasingDlg::OnInterfaceCommand)
ON_CONTROL_RANGE(BN_CLICKED, IDC_DER_PLANE, IDC_DER_NON_MEASURED, &CDefectErasingDlg::OnMethodCommand)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RTS_OUTLINE, IDC_RTS_INSIDE, &CDefectErasingDlg::OnMethodCommand)
ON_BN_CLICKED(IDC_DER_APPLY, &CDefectErasingDlg::OnApply)
ON_BN_CLICKED(IDC_DER_REMOVE, &CDefectErasingDlg::OnRemoveContour)
ON_BN_CLICKED(IDC_DER_CANCEL_LAST, &CDefectErasingDlg::OnCancelLastOperation)
ON_BN_CLICKED(IDC_RTS_CANCEL_ALL, &CDefectErasingDlg::OnCancelAllOperations)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CDefectErasingDlg::OnEditChanged)
END_MESSAGE_MAP()

CDefectErasingDlg::CDefectErasingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_DEFECT_ERASING, nMacroMode, pParent), m_bMacro(nMacroMode != 0) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
  m_bOwnProgressWindow = TRUE;
}

// The pointer array frees only its own storage, so the items are deleted by hand here and wherever
// the list is emptied.
CDefectErasingDlg::~CDefectErasingDlg() {
  for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i) delete m_Operations[i];
}

void CDefectErasingDlg::SetRecord(CDefectErasingDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_pWorking = m_pSource ? CopyOf(*m_pSource) : nullptr;
  m_nInterface = std::clamp(record.m_nAreaType, 0, 2);
  // A method outside 0 to 5 becomes 1, whereas the area type above is clamped to the nearest end,
  // so 7 gives 2.
  m_nReplacement = record.m_nShapeType >= 0 && record.m_nShapeType <= 5 ? record.m_nShapeType : 1;
  m_nTakenFrom = record.m_bRadContour ? 1 : 0;
  // Only a macro takes over earlier defects, as copies the dialog owns; they are not applied until
  // OnInitDialog replays them.
  if (m_bMacro)
    for (INT_PTR i = 0; i < record.m_Defects.GetSize(); ++i)
      if (record.m_Defects[i]) m_Operations.Add(new COperationItem(*record.m_Defects[i]));
}

void CDefectErasingDlg::GetRecord(CDefectErasingDialogRecord& record) const {
  record.m_nAreaType = m_nInterface;
  record.m_nShapeType = m_nReplacement;
  record.m_bRadContour = m_nTakenFrom == 1;
  // The record's old items are deleted before it is refilled with deep copies, so neither side
  // deletes the other's items.
  for (INT_PTR i = 0; i < record.m_Defects.GetSize(); ++i) delete record.m_Defects[i];
  record.m_Defects.RemoveAll();
  for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i) record.m_Defects.Add(new COperationItem(*m_Operations[i]));
  if (m_pWorking) record.m_PreviewResults.Add(m_pWorking->Clone());
}

void CDefectErasingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_DER_USER, m_nInterface);
  DDX_Radio(pDX, IDC_DER_PLANE, m_nReplacement);
  DDX_Radio(pDX, IDC_RTS_OUTLINE, m_nTakenFrom);
  if (pDX->m_bSaveAndValidate) {
    // DDX_Radio gives -1 when no button of a group is checked; the members are used as method and
    // interface numbers, so that becomes 0.
    m_nInterface = std::max(m_nInterface, 0);
    m_nReplacement = std::max(m_nReplacement, 0);
    // The brush sizes are not read here on saving: OnEditChanged validates and stores them. On
    // loading they are written only once the edits have been subclassed and have a window.
    m_nTakenFrom = std::max(m_nTakenFrom, 0);
  } else if (m_BrushWidthEdit.m_hWnd) {
    m_BrushWidthEdit.SetDouble(TRUE, m_dBrushWidth);
    m_BrushHeightEdit.SetDouble(TRUE, m_dBrushHeight);
  }
}

BOOL CDefectErasingDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    // Any failure in this method, this one included, ends in the catch below, which closes the
    // dialog with IDABORT.
    if (!m_pSource || !m_pWorking) AfxThrowInvalidArgException();
    m_BrushWidthEdit.SubclassDlgItem(IDC_RTS_BRUSH_WIDTH, this);
    m_BrushHeightEdit.SubclassDlgItem(IDC_RTS_BRUSH_HEIGHT, this);
    // OK and the two undo buttons stay disabled until a defect has been applied or a macro
    // replayed.
    EnableOperationButtons(FALSE);
    RECT rc;
    if (!ControlRectInDialog(this, IDC_RTS_PREVIEW_PLACE, rc)) AfxThrowInvalidArgException();
    m_rcPreview = rc;
    m_Preview.m_bShowNonMeasured = TRUE;
    if (!m_Preview.CreateWithSnakes(m_pWorking.get(), rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                                    IDC_RTS_PREVIEW, TRUE))
      AfxThrowInvalidArgException();
    const UINT hidden[] = {IDC_RTS_PREVIEW_PLACE};
    HideDialogItems(this, hidden, 1);
    // The radios must show the members before OnMethodChanged runs, because it reads them back and
    // would otherwise overwrite the settings from the record.
    UpdateData(FALSE);
    OnInterfaceChanged(IDC_DER_USER + static_cast<UINT>(m_nInterface));
    OnMethodChanged();
    if (m_bMacro) {
      // The working surface is still an unchanged copy of the source here, as a replay needs.
      // Unless the status is 1, the whole list is dropped and the surface is renewed, so that the
      // two agree.
      if (ReplayOperations(m_Operations.GetSize()) == 1) {
        EnableOperationButtons(TRUE);
      } else {
        for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i) delete m_Operations[i];
        m_Operations.RemoveAll();
        Rebind(CopyOf(*m_pSource));
      }
    }
    Repaint();
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void CDefectErasingDlg::Repaint() {
  if (!m_Preview.m_hWnd) return;
  m_Preview.DiscardImage();
  m_Preview.Invalidate();
  m_Preview.UpdateWindow();
}

// The view is switched first and the old surface freed after it, by the move; the other order
// would leave the view pointing at a deleted surface.
void CDefectErasingDlg::Rebind(std::unique_ptr<CKXMatrix16> pSurface) {
  m_Preview.SetStudiable(pSurface.get(), TRUE);
  m_pWorking = std::move(pSurface);
}

void CDefectErasingDlg::EnableOperationButtons(BOOL bEnable) {
  for (const UINT id : {UINT(IDOK), UINT(IDC_DER_CANCEL_LAST), UINT(IDC_RTS_CANCEL_ALL)}) EnableDialogItem(this, id, bEnable);
}

// Sets the radii of the brush from its full sizes, so a size of 20 at ratio 1.0 gives 10. Does
// nothing when the contour is not an ellipse.
void CDefectErasingDlg::SizeBrush(double dRatio) {
  auto* ellipse = dynamic_cast<CEllipticSnake*>(m_Preview.GetSnake());
  if (!ellipse) return;
  ellipse->m_bFourCorners = 0;
  ellipse->SetDeviceRadii(SaturatedLong(dRatio * m_dBrushHeight / 2), SaturatedLong(dRatio * m_dBrushWidth / 2));
}

// A free contour needs three points to be applied but only two to be removed: with two points,
// Remove is enabled and Apply is not. A rectangle can be applied at once, and the brush uses
// neither button since its clicks apply.
void CDefectErasingDlg::UpdateContourButtons() {
  const CSnake* snake = m_Preview.GetSnake();
  const int n = snake ? snake->GetPointCount() : 0;
  const BOOL bFree = m_nInterface == 0;
  EnableDialogItem(this, IDC_DER_REMOVE, bFree && n > 1);
  EnableDialogItem(this, IDC_DER_APPLY, m_nInterface == 1 || (bFree && n > 2));
}

void CDefectErasingDlg::OnInterfaceCommand(UINT nID) {
  UpdateData(TRUE);
  OnInterfaceChanged(nID);
}

void CDefectErasingDlg::OnInterfaceChanged(UINT nID) {
  const int nNew = static_cast<int>(nID - IDC_DER_USER);
  // The number alone cannot show a change: OnInterfaceCommand has already read the new radio into
  // m_nInterface, and at start-up it comes from the record. The kind of the contour on the preview
  // decides whether a new one has to be made.
  const BOOL bSame = nNew == m_nInterface && m_Preview.GetSnake() && m_Preview.GetSnake()->GetKind() ==
                                                                         (nNew == 0 ? SNAKE_FREE_POLYGON
                                                                          : nNew == 1 ? SNAKE_RECTANGLE
                                                                                      : SNAKE_ELLIPSE);
  m_nInterface = nNew;
  if (bSame) return;
  if (nNew == 0) {
    m_Preview.CreateSnake(ID_SNAKE_FREE, TRUE);
    m_Preview.SetSnakeFollowsMouse(FALSE);
  } else if (nNew == 1) {
    if (m_Preview.CreateSnake(ID_SNAKE_RECTANGLE, TRUE))
      if (auto* r = dynamic_cast<CRectangularSnake*>(m_Preview.GetSnake())) r->m_bFourCorners = 1;
    m_Preview.SetSnakeFollowsMouse(FALSE);
  } else {
    m_Preview.CreateSnake(ID_SNAKE_ELLIPSE, TRUE);
    m_dBrushWidth = std::min(m_dBrushWidth, kMaxBrushSize);
    m_dBrushHeight = std::min(m_dBrushHeight, kMaxBrushSize);
    m_Preview.SetSnakeFollowsMouse(TRUE);
    SizeBrush(1.0);
  }
  UpdateContourButtons();
  for (UINT id : {IDC_RTS_BRUSH_WIDTH, IDC_RTS_BRUSH_HEIGHT}) EnableDialogItem(this, id, nNew == 2);
  UpdateData(FALSE);
  Repaint();
}

void CDefectErasingDlg::OnMethodCommand(UINT /*nID*/) { OnMethodChanged(); }

void CDefectErasingDlg::OnMethodChanged() {
  UpdateData(TRUE);
  // The choice between outline and inside matters only to the level methods, tested as a range, so
  // the enumerators from mean to maximum must stay together.
  const BOOL bLevel = m_nReplacement >= DEFECT_REGION_MEAN && m_nReplacement <= DEFECT_REGION_MAXIMUM;
  EnableDialogItem(this, IDC_RTS_OUTLINE, bLevel);
  EnableDialogItem(this, IDC_RTS_INSIDE, bLevel);
}

LRESULT CDefectErasingDlg::OnEditChanged(WPARAM /*wParam*/, LPARAM lParam) {
  if (m_nInterface != 2) return 0;
  const UINT nID = static_cast<UINT>(lParam);
  if (nID != IDC_RTS_BRUSH_WIDTH && nID != IDC_RTS_BRUSH_HEIGHT) return 0;
  CCustomEdit& edit = nID == IDC_RTS_BRUSH_WIDTH ? m_BrushWidthEdit : m_BrushHeightEdit;
  double& size = nID == IDC_RTS_BRUSH_WIDTH ? m_dBrushWidth : m_dBrushHeight;
  double d = size;
  // A refused entry, such as 3 when the minimum is 5, leaves the stored size alone and UpdateData
  // puts it back in the edit.
  if (!edit.GetDoubleInRange(&d, kMinBrushSize, kMaxBrushSize)) {
    UpdateData(FALSE);
    return 0;
  }
  size = d;
  // The brush keeps its size on screen as the preview zooms.
  const double dRatio = m_Preview.m_rcImage.Width() > 0
                            ? static_cast<double>(m_Preview.m_rcView.Width()) / m_Preview.m_rcImage.Width()
                            : 1.0;
  // With a view width of 200 and an image width of 400 the ratio is 0.5, so a size of 20 gives a
  // radius of 5.
  SizeBrush(dRatio);
  Repaint();
  return 0;
}

int CDefectErasingDlg::EraseInContour(const CSnake& contour, int nReplacement, BOOL bInside, CKXMatrix16* pSurface) {
  BeginWaitCursor();
  int nResult = 0;
  // A rectangle over the whole image cannot make every point non-measured.
  const RECT b = contour.GetBoundingRect(TRUE);
  const CRect image = m_Preview.m_rcImage;
  // Such a rectangle skips the erasing and returns 0, which OnApply treats like any other
  // application that did nothing.
  const bool bWhole = contour.GetKind() == SNAKE_RECTANGLE && nReplacement == DEFECT_REGION_NON_MEASURED &&
                      b.left <= image.left && b.top <= image.top && b.right >= image.right && b.bottom >= image.bottom;
  if (!bWhole && pSurface) {
    try {
      // The mask has the size of the surface, and the same two mask values go to SetFromSnake and
      // EraseDefectRegion; they must be changed together.
      CMask zone(pSurface->GetNx(), pSurface->GetNy());
      RECT box{};
      zone.SetFromSnake(&contour, box, MASK_MEASURED, MASK_NOT_MEASURED);
      const CProxyBarGraph progress(m_pPrivateProgress);
      progress.PushLevel();
      progress.SetTextFromResource(IDS_DEFECT_ERASING);
      progress.SetStage(100, 100);
      nResult = EraseDefectRegion(pSurface, &zone, progress, MASK_MEASURED, MASK_NOT_MEASURED, nReplacement, bInside,
                                  box, ShowUserMessage, CurrentComputationContext());
      progress.PopLevel();
    } catch (const std::bad_alloc&) {
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
      // Lack of memory is reported here and becomes 0, so callers roll back as they do for a
      // refusal.
      nResult = 0;
    }
  }
  EndWaitCursor();
  return nResult;
}

void CDefectErasingDlg::OnApply() {
  UpdateData(TRUE);
  const CSnake* contour = m_Preview.GetSnake();
  if (!contour || !m_pWorking) return;
  // The erasing works in place and may stop part way, so the copy is taken first and bound again
  // on any result but 1.
  std::unique_ptr<CKXMatrix16> backup = CopyOf(*m_pWorking);
  const int nResult = EraseInContour(*contour, m_nReplacement, m_nTakenFrom == 1, m_pWorking.get());
  if (nResult != 1) {
    Rebind(std::move(backup));
    ::MessageBeep(MB_ICONWARNING);
  } else if (!m_pWorking->IsValid(FALSE, CurrentComputationContext().GetMessageReceiver()) || (m_pWorking->GetMask() && m_pWorking->GetMask()->IsUniform(MASK_NOT_MEASURED))) {
    Rebind(std::move(backup));
    MessageBoxById(IDS_NO_AMPLITUDE_VARIATION, MB_OK | MB_ICONERROR, static_cast<UINT>(-1));
  } else {
    auto* item = new COperationItem;
    // The item takes its own clone of the contour, before ClearContour empties a free one on the
    // preview.
    item->SetShape(contour->Clone());
    item->m_nOperation = m_nReplacement;
    item->m_nParameter = m_nTakenFrom == 1 ? 1 : 0;
    m_Operations.Add(item);
    ClearContour();
    EnableOperationButtons(TRUE);
  }
  Repaint();
}

void CDefectErasingDlg::ClearContour() {
  // Only a free contour is emptied; a rectangle or the brush stays on the preview for the next
  // application.
  if (m_Preview.GetSnake() && m_Preview.GetSnake()->GetKind() == SNAKE_FREE_POLYGON) m_Preview.ClearFreeSnake();
  if (m_nInterface == 0) {
    EnableDialogItem(this, IDC_DER_APPLY, FALSE);
    EnableDialogItem(this, IDC_DER_REMOVE, FALSE);
    // Disabling the button just pressed can leave no window with the focus, and the keyboard would
    // then do nothing in the dialog.
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

void CDefectErasingDlg::OnRemoveContour() {
  ClearContour();
  EnableDialogItem(this, IDOK, TRUE);
  Repaint();
}

// Applies the first nCount items to the working surface as it stands, so the caller must bind a
// new copy of the source beforehand. Items without a shape are skipped, and a cancel (2) ends the
// loop. On success the method settings are taken from the last item replayed.
int CDefectErasingDlg::ReplayOperations(INT_PTR nCount) {
  if (nCount <= 0) return m_Operations.GetSize() == 0 ? 1 : 0;
  int nStatus = 1;
  for (INT_PTR i = 0; i < nCount && nStatus != 2; ++i) {
    const COperationItem* item = m_Operations[i];
    if (!item || !item->GetShape()) continue;
    nStatus = EraseInContour(*item->GetShape(), static_cast<int>(item->m_nOperation), item->m_nParameter != 0,
                             m_pWorking.get());
  }
  if (nStatus == 1 && nCount > 0) {
    m_nReplacement = static_cast<int>(std::clamp<LONG>(m_Operations[nCount - 1]->m_nOperation, 0, 5));
    m_nTakenFrom = m_Operations[nCount - 1]->m_nParameter ? 1 : 0;
  }
  return nStatus;
}

void CDefectErasingDlg::OnCancelLastOperation() {
  const INT_PTR n = m_Operations.GetSize();
  if (n == 0 || !m_pSource) return;
  // The current surface is kept alive while the view still shows it, and can be bound again if the
  // replay fails. With three items, a new copy of the source gets items 0 and 1, and item 2 is
  // removed only after that succeeds.
  std::unique_ptr<CKXMatrix16> kept = std::move(m_pWorking);
  Rebind(CopyOf(*m_pSource));
  // With a single item there is nothing to replay, and ReplayOperations(0) would return 0 because
  // the list is not yet empty.
  const int nStatus = n - 1 > 0 ? ReplayOperations(n - 1) : 1;
  if (nStatus != 1) {
    // Cancelled, or a defect that could not be replayed: the surface and the list as they were.
    Rebind(std::move(kept));
    Repaint();
    return;
  }
  // Takes ownership before the pointer leaves the list, so the item is freed on return; its shape
  // is cloned for the preview for that reason.
  std::unique_ptr<COperationItem> last(m_Operations[n - 1]);
  m_Operations.RemoveAt(n - 1);
  if (CSnake* shape = last->GetShape()) {
    const int kind = shape->GetKind();
    // The interface is set directly, because OnInterfaceChanged would make a new contour instead
    // of bringing back the undone one. The enabling of controls it would have done is repeated
    // below.
    m_nInterface = kind == SNAKE_ELLIPSE ? 2 : kind == SNAKE_RECTANGLE ? 1 : 0;
    if (kind == SNAKE_ELLIPSE) {
      const RECT b = shape->GetBoundingRect(TRUE);
      m_dBrushWidth = std::min(kMaxBrushSize, static_cast<double>((b.right - b.left) / 2 - 4));
      m_dBrushHeight = std::min(kMaxBrushSize, static_cast<double>((b.bottom - b.top) / 2 - 4));
    }
    m_Preview.SetSnake(shape->Clone());
    m_Preview.SetSnakeFollowsMouse(kind == SNAKE_ELLIPSE);
  }
  // The settings of the undone item replace those left by the replay, so the same defect can be
  // adjusted and applied again. UpdateData must show them before OnMethodChanged reads the radios.
  m_nReplacement = static_cast<int>(std::clamp<LONG>(last->m_nOperation, 0, 5));
  m_nTakenFrom = last->m_nParameter ? 1 : 0;
  UpdateData(FALSE);
  OnMethodChanged();
  UpdateContourButtons();
  for (UINT id : {IDC_RTS_BRUSH_WIDTH, IDC_RTS_BRUSH_HEIGHT}) EnableDialogItem(this, id, m_nInterface == 2);
  if (m_Operations.GetSize() == 0) EnableOperationButtons(FALSE);
  Repaint();
}

void CDefectErasingDlg::OnCancelAllOperations() {
  if (MessageBoxById(IDS_CANCEL_ALL_DEFECTS_QUESTION, MB_YESNO | MB_ICONQUESTION, static_cast<UINT>(-1)) != IDYES ||
      !m_pSource)
    return;
  for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i) delete m_Operations[i];
  m_Operations.RemoveAll();
  // No replay is needed with an empty list: a new copy of the source is the result.
  Rebind(CopyOf(*m_pSource));
  EnableOperationButtons(FALSE);
  Repaint();
}

// On a hit the point is changed in place from dialog to preview coordinates: with the preview at
// (100, 50), (130, 70) becomes (30, 20). On a miss it is left as it was.
CSurfaceView* CDefectErasingDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  if (!m_Preview.m_hWnd || !m_rcPreview.PtInRect(*pPoint)) return nullptr;
  pPoint->x -= m_rcPreview.left;
  pPoint->y -= m_rcPreview.top;
  return &m_Preview;
}

void CDefectErasingDlg::AfterPreviewMessage(CWnd* /*pPreview*/, UINT nMessage) {
  const CSnake* snake = m_Preview.GetSnake();
  if (!snake) return;
  if (nMessage == WM_LBUTTONDOWN && snake->GetKind() == SNAKE_ELLIPSE) {
    // Each click with the brush applies.
    OnApply();
  } else if ((nMessage == WM_LBUTTONUP || nMessage == WM_KEYDOWN) && snake->GetKind() == SNAKE_FREE_POLYGON) {
    // A free contour with points blocks OK, so it cannot be left pending by mistake; applying or
    // removing it enables OK again.
    EnableDialogItem(this, IDOK, snake->GetPointCount() == 0);
    UpdateContourButtons();
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}
