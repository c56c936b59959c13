/*
 * Previews the masking of a surface by a binary image from the document's bank, in three views:
 * source, image and result. A change of image or of the offsets option recomputes m_pResult, and
 * OK is enabled only while there is one. SetRecord must come before the dialog opens, as it
 * chooses the source. The dialog owns the result but only borrows the source and the images, and a
 * view must let go of the result before it is freed.
 */
#include "BinaryMaskingDlg.h"

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "GrainMeasures.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Operator.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "Resample.h"
#include "SurfaceCombinationOperators.h"
#include "Utilities.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

BEGIN_MESSAGE_MAP(CBinaryMaskingDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_MASK_IMAGE_LIST, &CBinaryMaskingDlg::OnSelchangeImage)
ON_BN_CLICKED(IDC_MASK_USE_OFFSETS, &CBinaryMaskingDlg::OnUseOffsets)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBinaryMaskingDlg::CBinaryMaskingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_BINARY_MASKING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pDocument = pOperator ? pOperator->m_pDocument : nullptr;
}

CBinaryMaskingDlg::~CBinaryMaskingDlg() {
  // Views that still have a window are destroyed here, before the members they may show, such as
  // the result, are released.
  for (CSurfaceView* view : {&m_SourceView, &m_ImageView, &m_ResultView})
    if (view->m_hWnd) view->DestroyWindow();
}

void CBinaryMaskingDlg::SetRecord(CBinaryMaskingDialogRecord& record) {
  m_bUseOffsets = record.m_bUseOffsets ? TRUE : FALSE;
  // In a macro the operator's first input; otherwise the document's current studiable.
  const CKXObject* pSource = record.m_pSurface;
  // Outside a macro the current studiable takes precedence over the record's surface, which
  // remains the fallback.
  if (m_nMacroMode == 0 && m_pDocument && m_pDocument->m_pCurrentStudiable)
    pSource = m_pDocument->m_pCurrentStudiable;
  // Null when the studiable is not a matrix; the dialog then opens without a result and with OK
  // disabled.
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(pSource));
  m_pStoredImage = record.m_pBinaryImage;
}

void CBinaryMaskingDlg::GetRecord(CBinaryMaskingDialogRecord& record) const {
  record.m_bUseOffsets = m_bUseOffsets;
  record.m_pSurface = m_pSource;
  record.m_pBinaryImage = m_pBinaryImage;
}

void CBinaryMaskingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MASK_USE_OFFSETS, m_bUseOffsets);
}

BOOL CBinaryMaskingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_MASK_HINT);
  m_Link.SubclassDlgItem(IDC_MASK_LINK, this);
  m_ImageList.SubclassDlgItem(IDC_MASK_IMAGE_LIST, this);
  if (!CreatePreviewOverFrame(this, m_SourceView, IDC_MASK_SOURCE_FRAME, IDC_MASK_SOURCE_VIEW, nullptr, m_pOperator) ||
      !CreatePreviewOverFrame(this, m_ImageView, IDC_MASK_IMAGE_FRAME, IDC_MASK_IMAGE_VIEW, nullptr, m_pOperator) ||
      !CreatePreviewOverFrame(this, m_ResultView, IDC_MASK_RESULT_FRAME, IDC_MASK_RESULT_VIEW, nullptr, m_pOperator)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // Shows the option taken from the record before the first result is computed with it.
  UpdateData(FALSE);
  FillBinaryImageList();
  ShowInPreview(m_SourceView, m_pSource);
  // The first image is the default, or -1 for an empty list. In a macro the stored image's row
  // replaces it if the image is still listed.
  int nItem = m_ImageList.GetCount() > 0 ? 0 : -1;
  if (m_nMacroMode != 0)
    for (int i = 0; i < m_ImageList.GetCount(); ++i)
      if (reinterpret_cast<const CKXObject*>(m_ImageList.GetItemData(i)) == m_pStoredImage) nItem = i;
  m_ImageList.SetCurSel(nItem);
  m_pBinaryImage = SelectedImage();
  ShowInPreview(m_ImageView, m_pBinaryImage);
  // An image that cannot be laid on the source gives no first result.
  if (CheckCompatibility()) ComputeResult();
  // Needed because ComputeResult, which also sets the button, is skipped when the check fails.
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  return TRUE;
}

void CBinaryMaskingDlg::FillBinaryImageList() {
  m_ImageList.ResetContent();
  if (!m_pDocument) return;
  for (INT_PTR i = 0; i < m_pDocument->m_Bank.GetCount(); ++i) {
    const CBankItem* item = m_pDocument->m_Bank.GetItemAt(i);
    if (!item) continue;
    // In a macro only images made before the operator's own item can be its input.
    if (m_nMacroMode != 0 && m_pOperator && item->m_pOperator == m_pOperator) break;
    auto* image = dynamic_cast<CBinaryMatrix*>(item->m_pStudiable);
    // Binary matrices of a single line are left out: the mask has to be an image.
    if (!image || image->GetNy() <= 1) continue;
    const int n = m_ImageList.AddString(image->GetName());
    // The item data is the image itself, not its bank item; SelectedImage and OnInitDialog cast it
    // back accordingly.
    m_ImageList.SetItemData(n, reinterpret_cast<DWORD_PTR>(image));
  }
}

CBinaryMatrix* CBinaryMaskingDlg::SelectedImage() const {
  const int n = m_ImageList.m_hWnd ? m_ImageList.GetCurSel() : -1;
  return n >= 0 ? reinterpret_cast<CBinaryMatrix*>(m_ImageList.GetItemData(n)) : nullptr;
}

// Tests whether the image can be laid on the source: the step units must be equal on X and Y, and
// the steps nearly equal or else open to resampling.
BOOL CBinaryMaskingDlg::CheckCompatibility() {
  COperatorWaitCursor wait;
  CBinaryMatrix* pImage = SelectedImage();
  auto refuse = [this]() {
    MessageBoxById(IDS_ERR_SUBTRACT_RESOLUTION, MB_OK, 0);
    ShowInPreview(m_ResultView, nullptr);
    return FALSE;
  };
  // Nothing to compare is not an error, so the result view is emptied without a message.
  if (!m_pSource || !pImage) {
    ShowInPreview(m_ResultView, nullptr);
    return FALSE;
  }
  for (SHORT axis : {AXIS_X, AXIS_Y})
    if (pImage->GetStepUnit(axis) != m_pSource->GetStepUnit(axis)) return refuse();
  if (IsNearlyEqual(pImage->GetStepMm(AXIS_X), m_pSource->GetStepMm(AXIS_X)) &&
      IsNearlyEqual(pImage->GetStepMm(AXIS_Y), m_pSource->GetStepMm(AXIS_Y)))
    return TRUE;
  // A trial only: the resampled matrices are dropped on return, and just the success counts.
  std::unique_ptr<CKXMatrix16> a, b;
  if (ResampleSurfaceToMatch(m_pSource, pImage, a, b, FALSE, FALSE, ShowUserMessage, CurrentComputationContext())) return TRUE;
  return refuse();
}

void CBinaryMaskingDlg::ComputeResult() {
  // The view is detached first, since the next line frees the matrix it shows.
  ShowInPreview(m_ResultView, nullptr);
  m_pResult.reset();
  CBinaryMatrix* pImage = SelectedImage();
  if (m_pSource && pImage) {
    COperatorWaitCursor wait;
    try {
      // If memory runs out, m_pResult stays null after the reset above, which leaves the view
      // empty and OK disabled.
      m_pResult = MaskSurfaceByBinaryImage(m_pSource, pImage, m_bUseOffsets, CurrentComputationContext());
    } catch (const std::bad_alloc&) {
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    }
  }
  ShowInPreview(m_ResultView, m_pResult.get());
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
}

// Gives the preview under the point, or null when the point is on none of them.
CSurfaceView* CBinaryMaskingDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_SourceView, &m_ImageView, &m_ResultView})
    if (PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

void CBinaryMaskingDlg::OnSelchangeImage() {
  m_pBinaryImage = SelectedImage();
  ShowInPreview(m_ImageView, m_pBinaryImage);
  CheckCompatibility();
  ComputeResult();
}

void CBinaryMaskingDlg::OnUseOffsets() {
  // Brings the check box into m_bUseOffsets, which ComputeResult passes to the masking.
  UpdateData(TRUE);
  ComputeResult();
}

// The child controls still exist during WM_DESTROY, so the list can be read here for the last
// time; GetRecord later relies on the member alone.
void CBinaryMaskingDlg::OnDestroy() {
  // The image chosen is the one selected when the dialog closes (kept when none is).
  if (CBinaryMatrix* pImage = SelectedImage()) m_pBinaryImage = pImage;
  // The views go before the result they show.
  ShowInPreview(m_ResultView, nullptr);
  CKXDialog::OnDestroy();
}
