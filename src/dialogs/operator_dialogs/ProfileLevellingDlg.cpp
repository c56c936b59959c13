/*
 * Levels a profile, or each member of a series of profiles, and shows the result beside the zone
 * it was fitted on. The source view owns the mask and up to two shapes: the zone rectangle for
 * least squares, or the two bars. OnMethodOrOperation sets aside the shapes and mask of the method
 * being left and brings back those of the method chosen; ComputePreview then levels copies into
 * m_pResult. UpdateButtons reads m_pResult and the step count, so it has to follow the
 * computation. GetRecord hands the choices and a copy of the preview back to the operator.
 */
#include "ProfileLevellingDlg.h"

#include <new>

#include "ComputationContext.h"
#include "FormFit.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LevellingOperator.h"
#include "Mask.h"
#include "MinimumZone.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileView.h"
#include "RectangularSnake.h"
#include "SeriesViews.h"
#include "SpyLog.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kProfileLevellingMethodsHelp = 150017;
constexpr UINT kProfileLevellingApplicationsHelp = 150019;
constexpr UINT kProfileLevellingZonesHelp = 150018;

}  // namespace

BEGIN_MESSAGE_MAP(C2DLevellingDlg, CKXDialog)
ON_BN_CLICKED(IDC_PLV_LEAST_SQUARES, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_PLV_MINIMUM_ZONE, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_PLV_TWO_BARS, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_PLV_DO_NOT_LEVEL, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_PLV_BY_SUBTRACTION, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_PLV_BY_ROTATION, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_LVL_Z_ORIGIN, &C2DLevellingDlg::OnMethodOrOperation)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &C2DLevellingDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &C2DLevellingDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &C2DLevellingDlg::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &C2DLevellingDlg::OnExcludeAll)
ON_BN_CLICKED(IDC_LVL_INVERT, &C2DLevellingDlg::OnInvert)
ON_BN_CLICKED(IDC_LVL_UNDO, &C2DLevellingDlg::OnUndo)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
END_MESSAGE_MAP()

C2DLevellingDlg::C2DLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_PROFILE_LEVELLING, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

C2DLevellingDlg::~C2DLevellingDlg() {
  // Windows first, then the view objects, both before the result and the stored shapes go. The
  // explicit order does not depend on how the members are declared.
  if (m_pSourceView && m_pSourceView->m_hWnd) m_pSourceView->DestroyWindow();
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->DestroyWindow();
  m_pSourceView.reset();
  m_pResultView.reset();
}

void C2DLevellingDlg::SetRecord(CLevellingDialogRecord& record) {
  // The const is cast away to fit the member's type; levelling is done on clones of this object.
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  m_bSeries = dynamic_cast<CKXMatrix16Series*>(m_pSource) != nullptr;
  // The methods run from 0 to 3; another stored value falls back to 0.
  m_nMethod = record.m_nMethod >= 0 && record.m_nMethod <= 3 ? record.m_nMethod : 0;
  m_nOperation = record.m_bRotate ? 1 : 0;
  m_bZOrigin = record.m_bModifyZAxisOrigin ? TRUE : FALSE;
  m_zone.CopyStepsFrom(record.m_Steps);
  // Bars and mask are copied, so the dialog can hand its own to the view without touching the
  // record's.
  for (int i = 0; i < 2; ++i)
    m_pStoredBars[i].reset(record.m_pBars[i] ? record.m_pBars[i]->Clone() : nullptr);
  m_pStoredMask.reset(record.m_pMask ? new CMask(*record.m_pMask) : nullptr);
}

void C2DLevellingDlg::GetRecord(CLevellingDialogRecord& record) const {
  record.m_nMethod = m_nMethod;
  record.m_bRotate = m_nOperation == 1;
  record.m_bModifyZAxisOrigin = m_bZOrigin;
  // The mask is copied out of the view. If the view has none, the record keeps the mask it came
  // with.
  if (const CMask* mask = GetZoneMask()) record.m_pMask = std::make_unique<CMask>(*mask);
  // The record holds its steps by plain pointer: the old ones are deleted before the list is
  // emptied and refilled.
  for (INT_PTR i = 0; i < record.m_Steps.GetSize(); ++i) delete record.m_Steps[i];
  record.m_Steps.RemoveAll();
  // Zone steps describe the least squares zone only; with another method the record leaves with an
  // empty list.
  if (m_nMethod == LEVELLING_LEAST_SQUARES) m_zone.CopyStepsTo(record.m_Steps);
  for (int i = 0; i < 2; ++i) {
    // The old bar is deleted before its pointer is overwritten. Unless two bars are in use, both
    // entries end up null.
    delete record.m_pBars[i];
    CSnake* bar = m_nMethod == LEVELLING_TWO_BARS && m_pSourceView ? m_pSourceView->GetSnake(i) : nullptr;
    record.m_pBars[i] = bar ? bar->Clone() : nullptr;
  }
  // The operator adopts the preview in place of fitting again.
  DeleteAllObjects(record.m_PreviewResults);
  if (m_pResult) record.m_PreviewResults.Add(m_pResult->Clone());
}

CMask* C2DLevellingDlg::GetZoneMask() const { return m_pSourceView ? m_pSourceView->GetMask() : nullptr; }

std::unique_ptr<CMask> C2DLevellingDlg::NewMask(BYTE value) const {
  // A profile mask has one row. The whole of it gets the same value, and the caller owns it.
  auto mask = std::make_unique<CMask>(m_pSource->GetNx(), 1);
  mask->Fill(value);
  return mask;
}

CSnake* C2DLevellingDlg::NewRectangle() const {
  // Built from m_rcDefault, which OnInitDialog computes from the source frame, so this cannot be
  // called earlier. The caller owns the shape.
  auto* r = new CRectangularSnakeWithFixedHeight(&m_rcDefault, 1, 0, 1, 1, CRealPoint(0, 0));
  r->SetDefaultPoints();
  return r;
}

CSnake* C2DLevellingDlg::NewBar(int nBar) const {
  auto* bar = new CVerticalBarSnake(&m_rcDefault, 1, 0, 1, 1, CRealPoint(0, 0));
  bar->SetDefaultPoints();
  // Centred on a quarter (the first) or three quarters (the second) of the width, a sixth wide.
  const double centre = nBar == 0 ? 0.25 : 0.75;
  // The half width is 1/12: the first bar covers about 0.167 to 0.333 of the width, the second
  // 0.667 to 0.833.
  SetBarXRange(*bar, centre - 1.0 / 12, centre + 1.0 / 12);
  // The device points follow the new X range, and the bounds are then taken again, in that order.
  bar->UpdateDevicePoints();
  bar->UpdateBounds();
  return bar;
}

// ---- initialisation --------------------------------------------------------------------------------

BOOL C2DLevellingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  for (UINT id : {IDC_LVL_HINT_SUBTRACTION, IDC_LVL_HINT_ROTATION, IDC_LVL_HINT_LEAST_SQUARES, IDC_PLV_HINT_BARS,
                  IDC_PLV_HINT_MINIMUM_ZONE, IDC_PLV_HINT_ZONE})
    AddHintTextColor(id);
  const UINT links[3] = {IDC_LVL_LINK_METHODS, IDC_LVL_LINK_LEVELLING, IDC_LVL_LINK_ZONES};
  const UINT topics[3] = {kProfileLevellingMethodsHelp, kProfileLevellingApplicationsHelp, kProfileLevellingZonesHelp};
  for (int i = 0; i < 3; ++i)
    if (m_links[i].SubclassDlgItem(links[i], this)) m_links[i].SetHelpTopic(topics[i]);
  RECT rcSource, rcResult;
  // Without a source or either frame nothing can be shown, and the dialog closes with IDABORT.
  if (!m_pSource || !ControlRectInDialog(this, IDC_PLV_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_PLV_RESULT_FRAME, rcResult)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // A series needs views that can show its members; the rest of the dialog works through the
  // common base and does not tell them apart.
  if (m_bSeries) {
    m_pSourceView = std::make_unique<CSerieProfileViewWithSnakeAndMask>();
    m_pResultView = std::make_unique<CSerieProfileView>();
  } else {
    m_pSourceView = std::make_unique<CProfileViewWithSnakeAndMask>();
    m_pResultView = std::make_unique<CProfileView>();
  }
  // Both views start on the source; ComputePreview later puts the levelled result in the second
  // one.
  if (!m_pSourceView->Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0, this,
                             IDC_LVL_SOURCE_VIEW) ||
      !m_pResultView->Create(m_pSource, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 0.0, this,
                             IDC_LVL_RESULT_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  const UINT hidden[] = {IDC_PLV_SOURCE_FRAME, IDC_PLV_RESULT_FRAME, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED};
  HideDialogItems(this, hidden, 4);
  m_zone.SetSource(m_pSource, m_pOperator ? static_cast<CLevellingOperator*>(m_pOperator)->GetUserMask() : nullptr);
  // The operator's zone when it fits the profile, else every point included.
  if (m_pStoredMask && m_pStoredMask->GetNx() == m_pSource->GetNx() && m_pStoredMask->GetNy() == 1)
    m_pSourceView->SetMask(m_pStoredMask.release());
  else
    m_pSourceView->SetMask(NewMask(MASK_MEASURED).release());

  // The minimum zone is not offered for a profile with missing points, so a stored choice of it
  // falls back to least squares before the controls are filled.
  if (m_pSource->HasNonMeasuredPoints() && m_nMethod == LEVELLING_MINIMUM_ZONE) {
    m_nMethod = LEVELLING_LEAST_SQUARES;
    SpyLogPrintf(u"2D Levelling dialog: Minimum Zone not allowed (grayed) in case of non-measured point.\n");
  }
  const int w = rcSource.right - rcSource.left, h = rcSource.bottom - rcSource.top;
  // Margins inside the source view that bound the shapes. In a frame of 400 by 200, a single
  // profile gets (50, 35) to (370, 170) and a series (30, 30) to (370, 170).
  m_rcDefault = m_bSeries ? CRect(30, 30, w - 30, h - 30) : CRect(50, 35, w - 30, h - 30);
  m_pSourceView->SetSnake(0, nullptr);
  m_pSourceView->SetSnake(1, nullptr);
  const INT_PTR nSteps = m_zone.GetStepCount();
  // When a macro is edited, the contour of the last step comes back, so the user sees the shape
  // that was last applied.
  if (m_nMethod == LEVELLING_LEAST_SQUARES && m_nMacroMode != 0 && nSteps > 0 && m_zone.GetSteps()[nSteps - 1]->GetSnake())
    m_pSourceView->SetSnake(0, m_zone.GetSteps()[nSteps - 1]->GetSnake()->Clone());
  // Stored bars are reused one by one; a missing one takes its default place.
  if (m_nMethod == LEVELLING_TWO_BARS)
    for (int i = 0; i < 2; ++i) m_pSourceView->SetSnake(i, m_pStoredBars[i] ? m_pStoredBars[i]->Clone() : NewBar(i));
  for (int i = 0; i < 2; ++i)
    if (CSnake* s = m_pSourceView->GetSnake(i)) {
      // The stored shapes come with limits of their own; they are given those of this view before
      // their points and bounds are recomputed.
      s->SetLimits(m_rcDefault);
      s->UpdateDevicePoints();
      s->UpdateBounds();
    }
  MembersToControls();
  // -1 means that no method has been shown yet. OnMethodOrOperation then sets nothing aside, does
  // not read the controls, and leaves the stored bars, or the stored contour and mask of least
  // squares, in place.
  m_nShownMethod = -1;
  OnMethodOrOperation();
  MembersToControls();
  return TRUE;
}

// ---- members and controls --------------------------------------------------------------------------

void C2DLevellingDlg::ControlsToMembers() {
  // A button's position in this array is its method number. MembersToControls lists the same
  // order, and the two must change together. With no button checked the method stays as it was.
  const UINT methods[4] = {IDC_PLV_LEAST_SQUARES, IDC_PLV_MINIMUM_ZONE, IDC_PLV_TWO_BARS, IDC_PLV_DO_NOT_LEVEL};
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(methods[i])) m_nMethod = i;
  m_nOperation = IsDlgButtonChecked(IDC_PLV_BY_ROTATION) ? 1 : 0;
  m_bZOrigin = IsDlgButtonChecked(IDC_LVL_Z_ORIGIN) ? TRUE : FALSE;
}

void C2DLevellingDlg::MembersToControls() {
  const UINT methods[4] = {IDC_PLV_LEAST_SQUARES, IDC_PLV_MINIMUM_ZONE, IDC_PLV_TWO_BARS, IDC_PLV_DO_NOT_LEVEL};
  for (int i = 0; i < 4; ++i) CheckDlgButton(methods[i], m_nMethod == i);
  CheckDlgButton(IDC_PLV_BY_SUBTRACTION, m_nOperation == 0);
  CheckDlgButton(IDC_PLV_BY_ROTATION, m_nOperation == 1);
  CheckDlgButton(IDC_LVL_Z_ORIGIN, m_bZOrigin);
}

void C2DLevellingDlg::UpdateButtons() {
  const BOOL zone = m_nMethod == LEVELLING_LEAST_SQUARES || m_nMethod == LEVELLING_NONE;
  for (UINT id : {IDC_LVL_INCLUDE, IDC_LVL_EXCLUDE, IDC_LVL_INCLUDE_ALL, IDC_LVL_EXCLUDE_ALL, IDC_LVL_INVERT})
    EnableDialogItem(this, id, zone);
  // Steps are undone only under least squares, the one method whose steps are recorded by
  // GetRecord.
  EnableDialogItem(this, IDC_LVL_UNDO, m_nMethod == LEVELLING_LEAST_SQUARES && m_zone.GetStepCount() > 0);
  // A failed computation leaves m_pResult null and so keeps OK off.
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  // Neither option has a part in the minimum zone branch of LevelOne, so both are disabled with
  // that method.
  EnableDialogItem(this, IDC_PLV_BY_ROTATION, m_nMethod != LEVELLING_MINIMUM_ZONE);
  EnableDialogItem(this, IDC_LVL_Z_ORIGIN, m_nMethod != LEVELLING_MINIMUM_ZONE);
  EnableDialogItem(this, IDC_PLV_MINIMUM_ZONE, !m_pSource->HasNonMeasuredPoints());
}

// ---- method logic ----------------------------------------------------------------------------------

void C2DLevellingDlg::OnMethodOrOperation() {
  if (!m_pSourceView) return;
  // What the method being left owns is set aside for a return to it.
  if (m_nShownMethod == LEVELLING_LEAST_SQUARES) {
    // Copies are set aside, since the view is given other shapes and another mask further down.
    CSnake* r = m_pSourceView->GetSnake(0);
    m_pKeptRectangle.reset(r ? r->Clone() : nullptr);
    m_pKeptMask.reset(GetZoneMask() ? new CMask(*GetZoneMask()) : nullptr);
  } else if (m_nShownMethod == LEVELLING_TWO_BARS) {
    for (int i = 0; i < 2; ++i) {
      CSnake* b = m_pSourceView->GetSnake(i);
      m_pKeptBars[i].reset(b ? b->Clone() : nullptr);
    }
    m_pKeptBarsMask.reset(GetZoneMask() ? new CMask(*GetZoneMask()) : nullptr);
  }
  const int previous = m_nShownMethod;
  // During the first call the members come from the record and are the reference; the controls are
  // read only afterwards.
  if (m_nShownMethod >= 0) ControlsToMembers();
  // The minimum zone has no rotation, so the operation goes back to subtraction and
  // MembersToControls shows it at the end.
  if (m_nMethod == LEVELLING_MINIMUM_ZONE) m_nOperation = 0;
  // A click on the operation or the Z origin skips this block: shapes and zone stay, and only the
  // preview is computed again.
  if (m_nMethod != previous) {
    switch (m_nMethod) {
      case LEVELLING_LEAST_SQUARES:
        if (previous >= 0 || !m_pSourceView->GetSnake(0)) {
          if (!m_pKeptRectangle) m_pKeptRectangle.reset(NewRectangle());
          // On a first visit after another method the zone starts with every point included. At
          // the opening no mask is made, so the one set by OnInitDialog survives.
          if (!m_pKeptMask) m_pKeptMask = previous >= 0 ? NewMask(MASK_MEASURED) : nullptr;
          if (m_pKeptMask) m_pSourceView->SetMask(m_pKeptMask.release());
          m_pSourceView->SetSnake(0, m_pKeptRectangle.release());
        }
        // Least squares uses one shape; the second could be a bar left from the other method.
        m_pSourceView->SetSnake(1, nullptr);
        break;
      case LEVELLING_TWO_BARS:
        // At the opening OnInitDialog has already placed the bars, and ComputePreview rebuilds
        // their mask.
        if (previous >= 0) {
          for (int i = 0; i < 2; ++i) m_pSourceView->SetSnake(i, m_pKeptBars[i] ? m_pKeptBars[i].release() : NewBar(i));
          m_pSourceView->SetMask(m_pKeptBarsMask ? m_pKeptBarsMask.release() : NewMask(MASK_MEASURED).release());
        }
        break;
      default:
        // The minimum zone and no levelling use no zone: every point is included again and the
        // shapes are removed.
        OnIncludeAll();
        m_pSourceView->SetSnake(0, nullptr);
        m_pSourceView->SetSnake(1, nullptr);
        break;
    }
    m_nShownMethod = m_nMethod;
  }
  ComputePreview();
  UpdateButtons();
  MembersToControls();
}

// ---- preview ---------------------------------------------------------------------------------------

void C2DLevellingDlg::RebuildBarsMask() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  // The zone is the union of the two bars, built up from an empty mask, so a point under both
  // counts once and a point under neither is excluded.
  mask->Fill(MASK_NOT_MEASURED);
  CMask bar(mask->GetNx(), mask->GetNy());
  for (int i = 0; i < 2; ++i) {
    CSnake* shape = m_pSourceView->GetSnake(i);
    if (!shape) continue;
    bar.Fill(MASK_NOT_MEASURED);
    RECT rc{0, 0, 0, 0};
    bar.SetFromSnake(shape, rc, MASK_MEASURED, MASK_NOT_MEASURED);
    // Points on the outline of a bar are turned into measured ones first, because the merge below
    // takes only the measured points.
    bar.ReplaceWhereOtherEquals(bar, MASK_MEASURED, MASK_OUTLINE);
    mask->ReplaceWhereOtherEquals(bar, MASK_MEASURED, MASK_MEASURED);
  }
}

CKXMatrix16* C2DLevellingDlg::LevelOne(const CKXMatrix16& profile) const {
  // Returns a new matrix owned by the caller, or null if levelling failed. The profile passed in
  // is not changed.
  switch (m_nMethod) {
    case LEVELLING_LEAST_SQUARES:
    case LEVELLING_TWO_BARS:
      // As the operator levels: subtraction keeps the step, only the rotation resamples.
      return LevelMatrix16(&profile, GetZoneMask(), m_nOperation == 1, FALSE, m_bZOrigin, CurrentComputationContext(),
                           !IsMetricSystem());
    case LEVELLING_MINIMUM_ZONE: {
      std::unique_ptr<CKXMatrix16> copy(static_cast<CKXMatrix16*>(profile.Clone()));
      // The call has to be given a place for the width it finds; the preview makes no use of it.
      double width = 0.0;
      return LevelProfileMinimumZone(copy.get(), width, CurrentComputationContext()) ? copy.release() : nullptr;
    }
    default:
      // Not levelling still yields a copy, so there is a result and OK stays available.
      return static_cast<CKXMatrix16*>(profile.Clone());
  }
}

void C2DLevellingDlg::ComputePreview() {
  if (!m_pSourceView || !m_pSourceView->IsCreated()) return;
  m_pSourceView->DiscardMaskImage();
  // The old result goes first: if the computation fails, no outdated profile can be taken for the
  // new one.
  m_pResult.reset();
  // The bars may have moved since the last time, and LevelOne reads the mask they define.
  if (m_nMethod == LEVELLING_TWO_BARS) RebuildBarsMask();
  BeginWaitCursor();
  try {
    if (auto* series = dynamic_cast<CKXMatrix16Series*>(m_pSource)) {
      // The levelled series starts as a clone, and its members are replaced one at a time.
      std::unique_ptr<CKXMatrix16Series> levelled(static_cast<CKXMatrix16Series*>(series->Clone()));
      if (m_nMethod != LEVELLING_NONE)
        for (int i = 0; i < static_cast<int>(levelled->GetMemberArraySize()); ++i) {
          const CKXMatrix16* member = levelled->GetMember(i);
          if (!member) continue;
          CKXMatrix16* one = LevelOne(*member);
          // A member that cannot be levelled is kept as it was, so the series keeps its length. A
          // single profile in the same case gives no result at all.
          if (!one) one = static_cast<CKXMatrix16*>(member->Clone());
          one->CompactZRange(CurrentComputationContext());
          levelled->SetMember(i, one);
        }
      // The reference member and the common Z range depend on the members, so they are renewed
      // once the last one is in place.
      levelled->UpdateReferenceMember();
      levelled->RecomputeZRange();
      m_pResult = std::move(levelled);
    } else if (auto* profile = dynamic_cast<CKXMatrix16*>(m_pSource)) {
      std::unique_ptr<CKXMatrix16> one(LevelOne(*profile));
      if (one) one->CompactZRange(CurrentComputationContext());
      m_pResult = std::move(one);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory counts as having no result; UpdateButtons then turns OK off.
    m_pResult.reset();
  }
  EndWaitCursor();
  if (m_pResultView && m_pResultView->m_hWnd) {
    // Without a result the view goes back to the source instead of keeping a pointer to the one
    // just deleted.
    m_pResultView->SetStudiable(m_pResult ? m_pResult.get() : m_pSource, TRUE, TRUE);
    m_pResultView->Invalidate();
  }
  m_pSourceView->Invalidate();
}

// ---- zone ------------------------------------------------------------------------------------------

void C2DLevellingDlg::RegionStep(int nMode) {
  CMask* mask = GetZoneMask();
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake(0) : nullptr;
  // The contour stays for the next step.
  if (!mask || !shape || !m_zone.RegionStep(*mask, *shape, nMode)) return;
  ComputePreview();
  UpdateButtons();
}

void C2DLevellingDlg::OnIncludeAll() {
  // Also called by OnMethodOrOperation when a method without a zone is chosen, so it must work
  // with no shape in the view.
  if (CMask* mask = GetZoneMask()) m_zone.IncludeAll(*mask);
  ComputePreview();
  UpdateButtons();
}

void C2DLevellingDlg::OnExcludeAll() {
  if (CMask* mask = GetZoneMask()) m_zone.ExcludeAll(*mask);
  ComputePreview();
  UpdateButtons();
}

void C2DLevellingDlg::OnInvert() {
  if (CMask* mask = GetZoneMask()) m_zone.Invert(*mask);
  ComputePreview();
  UpdateButtons();
}

void C2DLevellingDlg::OnUndo() {
  CSnake* shape = nullptr;
  CMask* rebuilt = nullptr;
  // With nothing undone the view, the preview and the buttons stay as they are.
  if (!m_zone.Undo(&shape, &rebuilt)) return;
  if (shape) m_pSourceView->SetSnake(0, shape);
  if (rebuilt) m_pSourceView->SetMask(rebuilt);
  ComputePreview();
  // Called last, since the Undo button depends on the number of steps left.
  UpdateButtons();
}

void C2DLevellingDlg::OnOK() {
  // The last state of the controls is read before the base class closes the dialog, so that
  // GetRecord sees it.
  ControlsToMembers();
  CKXDialog::OnOK();
}

// ---- mouse -----------------------------------------------------------------------------------------

BOOL C2DLevellingDlg::SourcePoint(CPoint& point) const {
  // Moves the point from dialog to view coordinates, and only when it lies in the source frame;
  // the caller's point is otherwise untouched.
  RECT rc;
  if (!m_pSourceView || !ControlRectInDialog(this, IDC_PLV_SOURCE_FRAME, rc) || !CRect(rc).PtInRect(point))
    return FALSE;
  point.Offset(-rc.left, -rc.top);
  return TRUE;
}

void C2DLevellingDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (SourcePoint(point)) m_pSourceView->OnMouseDown(nFlags, point.x, point.y);
}

void C2DLevellingDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (SourcePoint(point))
    m_pSourceView->OnMouseMove(nFlags, point.x, point.y);
  else
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void C2DLevellingDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (SourcePoint(point)) m_pSourceView->OnMouseUp(nFlags, point.x, point.y);
  // Levelling again waits for the button to be released, not for each mouse move. The rectangle
  // needs nothing here: it acts only through the Include and Exclude buttons.
  if (m_nMethod == LEVELLING_TWO_BARS) ComputePreview();
}

void C2DLevellingDlg::OnPaint() {
  CPaintDC dc(this);
  // The legend controls are hidden, so the dialog paints the two samples in their place.
  PaintZoneLegend(this, &dc, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED, nullptr);
  // The two-bars icon fills its height: drawn at 20 pixels, the room the hints leave around its radio.
  static const DialogIcon icons[] = {{IDI_LEVELLING_LS, 110, 129, 32},
                                     {IDI_LEVELLING_MZ, 110, 160, 32},
                                     {IDI_LEVELLING_2_BARS, 110, 188, 20}};
  PaintDialogIcons(this, &dc, icons, 3);
}
