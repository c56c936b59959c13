/*
 * Lets the user tune a flatness computation and shows its result beside the source surface.
 * SetRecord brings the stored choices within the dialog's limits, OnInitDialog sets up the
 * controls and both previews, and Rebuild then makes m_pModified from the current choices. Control
 * handlers end in Rebuild, which does nothing while m_bWriting is set, so writes made by the
 * dialog itself start no computation. m_ModifiedView shows a surface that m_pModified owns, so the
 * view has to be emptied before that surface is freed or handed over in GetRecord.
 */
#include "FlatnessDlg.h"

#include <algorithm>
#include <cmath>

#include "CustomEdit.h"
#include "FilterPrefs.h"
#include "Flatness.h"
#include "FlatnessOperator.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "resource.h"
#include "ComputationSettings.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CFlatnessDlg, CKXDialog)
ON_WM_HSCROLL()
ON_EN_CHANGE(IDC_FLAT_ITERATION, &CFlatnessDlg::OnIterationChanged)
ON_BN_CLICKED(IDC_FLAT_ERODE, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_SMOOTH, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_WINDOW_3, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_WINDOW_5, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_WINDOW_7, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_MEDIAN, &CFlatnessDlg::OnOptionChanged)
ON_BN_CLICKED(IDC_FLAT_MEAN, &CFlatnessDlg::OnOptionChanged)
END_MESSAGE_MAP()

CFlatnessDlg::CFlatnessDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_FLATNESS, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

CFlatnessDlg::~CFlatnessDlg() {
  // The windows are destroyed here, while m_pModified still exists: members are destroyed only
  // after this body has run.
  for (CSurfaceView* view : {&m_SourceView, &m_ModifiedView})
    if (view->m_hWnd) view->DestroyWindow();
}

void CFlatnessDlg::SetRecord(CFlatnessDialogRecord& record) {
  // Null when the input is not a CKXMatrix16; OnInitDialog and Rebuild both test for that.
  m_pSource = dynamic_cast<const CKXMatrix16*>(record.m_pInput);
  // Stored settings are outside input: each opens as the nearest choice the dialog has.
  m_nIteration = std::clamp(record.m_nIteration, 1, FLATNESS_MAX_ITERATIONS);
  m_nFilterSizeIndex = std::clamp(record.m_nFilterSizeIndex, 0, 2);
  // The explicit int makes the field and both limits one type, which std::clamp requires.
  m_nFilterTypeIndex = std::clamp<int>(record.m_nFilterTypeIndex, FLATNESS_SMOOTH_MEDIAN, FLATNESS_SMOOTH_MEAN);
  m_bApplyFilter = record.m_bApplyFilter ? TRUE : FALSE;
  m_bRemoveSpikes = record.m_bRemoveSpikes ? TRUE : FALSE;
  m_nThresholdPosition = std::clamp(record.m_nThresholdPercent, 0, 100);
}

void CFlatnessDlg::GetRecord(CFlatnessDialogRecord& record) {
  record.m_nIteration = m_nIteration;
  record.m_nFilterSizeIndex = m_nFilterSizeIndex;
  record.m_nFilterTypeIndex = m_nFilterTypeIndex;
  record.m_bApplyFilter = m_bApplyFilter;
  record.m_bRemoveSpikes = m_bRemoveSpikes;
  record.m_nThresholdPercent = m_nThresholdPosition;
  if (m_pModified) {
    // The view must not keep showing what the operator now owns.
    if (m_ModifiedView.m_hWnd) ShowInPreview(m_ModifiedView, nullptr);
    // release() gives up ownership, so m_pModified is null afterwards and a second call adds no
    // second result.
    record.m_PreviewResults.Add(m_pModified.release());
  }
}

void CFlatnessDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_FLAT_ERODE, m_bRemoveSpikes);
  DDX_Check(pDX, IDC_FLAT_SMOOTH, m_bApplyFilter);
  // DDX_Radio exchanges the position within the group that starts at the named button: window 3, 5
  // or 7 reads as 0, 1 or 2.
  DDX_Radio(pDX, IDC_FLAT_WINDOW_3, m_nFilterSizeIndex);
  DDX_Radio(pDX, IDC_FLAT_MEDIAN, m_nFilterTypeIndex);
  DDX_Text(pDX, IDC_FLAT_ITERATION, m_nIteration);
}

// Without a source there is nothing to show and the setup stops early. The threshold stored in the
// record is replaced by an estimate from the surface, counted from the other end: a separation of
// 0.3 gives 100 - 30 = 70.
BOOL CFlatnessDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FLAT_HINT);
  COperatorWaitCursor wait;
  if (!m_pSource || !CreatePreviewOverFrame(this, m_SourceView, IDC_FLAT_SOURCE_FRAME, IDC_FLAT_SOURCE_VIEW,
                                            const_cast<CKXMatrix16*>(m_pSource), m_pOperator))
    return FALSE;
  // The level starts where the surface's two levels part.
  m_nThresholdPosition =
      std::clamp(SaturatedRound(100.0 - 100.0 * EstimateFlatnessSeparation(m_pSource)), 0, 100);
  m_Slider.SubclassDlgItem(IDC_FLAT_SLIDER, this);
  m_IterationSpin.SubclassDlgItem(IDC_FLAT_ITERATION_SPIN, this);
  // Filling the edit field and the spin control raises change notifications; with this set they
  // cannot start Rebuild before the second preview exists.
  m_bWriting = TRUE;
  m_Slider.SetRange(0, 100);
  m_Slider.SetPageSize(2);
  m_Slider.SetPos(m_nThresholdPosition);
  m_IterationSpin.SetBuddy(GetDlgItem(IDC_FLAT_ITERATION));
  m_IterationSpin.SetRange(1, FLATNESS_MAX_ITERATIONS);
  UpdateData(FALSE);
  m_IterationSpin.SetPos(m_nIteration);
  if (!CreatePreviewOverFrame(this, m_ModifiedView, IDC_FLAT_MODIFIED_FRAME, IDC_FLAT_MODIFIED_VIEW, nullptr,
                              m_pOperator))
    return TRUE;
  // Cleared just before the first Rebuild, which would otherwise return at once.
  m_bWriting = FALSE;
  Rebuild();
  return TRUE;
}

void CFlatnessDlg::Rebuild() {
  if (m_bWriting || !m_pSource) return;
  COperatorWaitCursor wait;
  // The iteration field is left out of this exchange on purpose: it may be empty or half typed,
  // and OnIterationChanged already keeps m_nIteration at the last usable count.
  CDataExchange dx(this, TRUE);
  DDX_Check(&dx, IDC_FLAT_ERODE, m_bRemoveSpikes);
  DDX_Check(&dx, IDC_FLAT_SMOOTH, m_bApplyFilter);
  DDX_Radio(&dx, IDC_FLAT_WINDOW_3, m_nFilterSizeIndex);
  DDX_Radio(&dx, IDC_FLAT_MEDIAN, m_nFilterTypeIndex);
  if (m_Slider.m_hWnd) m_nThresholdPosition = std::clamp(m_Slider.GetPos(), 0, 100);
  m_nIteration = std::clamp(m_nIteration, 1, FLATNESS_MAX_ITERATIONS);
  // The view lets go of the old surface before it is freed.
  if (m_ModifiedView.m_hWnd) ShowInPreview(m_ModifiedView, nullptr);
  // Freed before the new surface is made, so the two never take up memory together.
  m_pModified.reset();
  try {
    // The choices become real quantities here: size index 1 gives a window of 2 x 1 + 3 = 5
    // points, and position 70 gives a level of 0.70.
    m_pModified = MakeFlatnessSurface(m_pSource, m_bRemoveSpikes, m_nIteration, m_bApplyFilter, m_nFilterTypeIndex,
                                      2 * m_nFilterSizeIndex + 3, m_nThresholdPosition * 0.01,
                                      FilteringContext(ShowUserMessage));
  } catch (const std::bad_alloc&) {
    // When memory runs out the dialog goes on without a result: the preview is given null and
    // ShowTexts empties the flatness value.
    m_pModified.reset();
  }
  if (m_ModifiedView.m_hWnd) ShowInPreview(m_ModifiedView, m_pModified.get());
  ShowTexts();
}

void CFlatnessDlg::ShowTexts() {
  CString strPosition;
  strPosition.Format(u"%d %%", m_nThresholdPosition);
  SetDlgItemText(IDC_FLAT_THRESHOLD, strPosition);
  CString strFlatness;
  if (m_pModified) {
    // The cast comes before the subtraction, so a wide range of integer heights cannot overflow.
    // With heights from 200 to 1200, a step of 0.5 and a unit ratio of 1000, the extent is 1000 x
    // 0.5 / 1000 = 0.5.
    const double dExtent = (static_cast<double>(m_pModified->GetZMax()) - m_pModified->GetZMin()) *
                           m_pModified->GetStep(AXIS_Z) / m_pModified->GetUnitRatio(AXIS_Z);
    const CString strUnit = m_pModified->GetLengthUnit(AXIS_Z);
    strFlatness = FormatStringById(IDS_FLATNESS_VALUE, FormatNumberWithPrefs(dExtent).GetString(), strUnit.GetString());
  }
  SetDlgItemText(IDC_FLAT_VALUE, strFlatness);
}

CSurfaceView* CFlatnessDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_SourceView, &m_ModifiedView})
    if (PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

void CFlatnessDlg::OnHScroll(UINT nSBCode, UINT, CScrollBar*) {
  // The surface is made again once the thumb is let go, not while it is dragged.
  if (nSBCode == TB_THUMBTRACK || !m_Slider.m_hWnd) return;
  // Letting go of the thumb sends more than one notification; those that find the position already
  // used are dropped. When there is no surface, the computation is tried again even at the same
  // position.
  if (m_Slider.GetPos() == m_nThresholdPosition && m_pModified) return;
  Rebuild();
}

void CFlatnessDlg::OnIterationChanged() {
  if (m_bWriting) return;
  CString text;
  GetDlgItemText(IDC_FLAT_ITERATION, text);
  text.Trim();
  double v = 0.0;
  // A field being typed (empty, or no whole number yet) keeps the previous count.
  if (!ParseWholeDouble(text, v) || v != std::trunc(v)) return;
  // Limiting the value first keeps the conversion to int in range whatever was typed. An entry of
  // 12 then becomes 7 and one of 0 becomes 1, and the field is rewritten to match.
  const int nTyped = SaturatedLong(std::clamp(v, -1e9, 1e9));
  m_nIteration = std::clamp(nTyped, 1, FLATNESS_MAX_ITERATIONS);
  if (nTyped != m_nIteration) {
    // SetDlgItemInt raises the change notification that leads back into this handler; the flag
    // makes that inner call return.
    m_bWriting = TRUE;
    SetDlgItemInt(IDC_FLAT_ITERATION, static_cast<UINT>(m_nIteration), FALSE);
    if (m_IterationSpin.m_hWnd) m_IterationSpin.SetPos(m_nIteration);
    m_bWriting = FALSE;
  }
  Rebuild();
}

void CFlatnessDlg::OnOptionChanged() { Rebuild(); }
