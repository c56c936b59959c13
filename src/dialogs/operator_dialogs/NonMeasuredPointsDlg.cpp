/*
 * Fills the non-measured points of a profile, a series of profiles or a surface in a modal dialog
 * and hands the filled copy to the caller. The settings enter the members before DoModal, through
 * SetRecord or straight from RunNonMeasuredPointsLoadDialog, and OnInitDialog then builds the
 * source and result views for the studiable's kind. The control handlers read the controls into
 * the members and run ComputePreview, which fills a new clone of the source. That clone is owned
 * by m_pResult while the result view only points at it, so the view has to be switched or emptied
 * before the clone is freed or given away, as ComputePreview and TakeResult do.
 */
#include "NonMeasuredPointsDlg.h"

#include <cstdlib>

#include "DefectErasing.h"
#include "FillNonMeasured.h"
#include "NonMeasuredTreatment.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileView.h"
#include "RetouchOperators.h"
#include "SeriesViews.h"
#include "SurfaceView.h"
#include "Units.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr UINT kProfileFillHelp = 150023;
constexpr UINT kSurfaceFillHelp = 450;
// The previews' own ids (the placeholders keep theirs).
constexpr UINT kSourceViewId = 1480;
constexpr UINT kResultViewId = 1481;

bool IsProfileKind(int nKind) { return nKind == STUDIABLE_PROFILE || nKind == STUDIABLE_PROFILE_SERIES; }

// The value as the edits show it, read back, so the member equals the text.
double AsDisplayed(double d) { return std::strtod(FormatNumberWithPrefs(d).ToUtf8().c_str(), nullptr); }

}  // namespace

BEGIN_MESSAGE_MAP(CNonMeasuredPointsDlg, CKXDialog)
ON_BN_CLICKED(IDC_NMP_LEAVE, &CNonMeasuredPointsDlg::OnMethodChanged)
ON_BN_CLICKED(IDC_NMP_SMOOTH, &CNonMeasuredPointsDlg::OnMethodChanged)
ON_BN_CLICKED(IDC_NMP_VALUE, &CNonMeasuredPointsDlg::OnMethodChanged)
ON_BN_CLICKED(IDC_NMP_LINE, &CNonMeasuredPointsDlg::OnMethodChanged)
ON_BN_CLICKED(IDC_NMP_MAX, &CNonMeasuredPointsDlg::OnValueKind)
ON_BN_CLICKED(IDC_NMP_MIN, &CNonMeasuredPointsDlg::OnValueKind)
ON_BN_CLICKED(IDC_NMP_MEAN, &CNonMeasuredPointsDlg::OnValueKind)
ON_BN_CLICKED(IDC_NMP_DILATE, &CNonMeasuredPointsDlg::OnDilate)
ON_BN_CLICKED(IDC_NMP_SMALL_ZONES, &CNonMeasuredPointsDlg::OnSmallZones)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CNonMeasuredPointsDlg::OnEditChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

CNonMeasuredPointsDlg::CNonMeasuredPointsDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_NON_MEASURED_POINTS, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CNonMeasuredPointsDlg::~CNonMeasuredPointsDlg() = default;

void CNonMeasuredPointsDlg::SetRecord(CNonMeasuredPointsDialogRecord& record) {
  // The member is not const, so the const is cast away here; the fill runs on a clone, not on this
  // input.
  m_pSource = const_cast<CKXObject*>(record.m_pInput);
  m_nMethod = record.m_nFillInMethod;
  m_nValue = record.m_nValue;
  m_bOnlySmallZones = record.m_bOnlySmallZones ? TRUE : FALSE;
  m_nSmallZoneSize = record.m_nSmallZoneSize;
  m_bDilate = record.m_bDilationBeforeFilling ? TRUE : FALSE;
  m_dDilation = record.m_dDilation;
  m_strUnit = record.m_strDilationUnit;
  // The operator's dialog forbids leaving the points: OnInitDialog greys that choice and turns
  // method 0 into 2. The load dialog takes this flag from its data instead.
  m_bLeaveForbidden = TRUE;
}

void CNonMeasuredPointsDlg::GetRecord(CNonMeasuredPointsDialogRecord& record) {
  record.m_nFillInMethod = m_nMethod;
  record.m_nValue = m_nValue;
  record.m_bOnlySmallZones = m_bOnlySmallZones;
  record.m_nSmallZoneSize = m_nSmallZoneSize;
  record.m_bDilationBeforeFilling = m_bDilate;
  // The value is expressed in m_strUnit, which is not written back, so the caller has to read it
  // in the unit it passed to SetRecord.
  record.m_dDilation = m_dDilation;
  // After release() the record's list holds the only pointer to the studiable. The dialog keeps no
  // result, so a second call would add nothing.
  if (auto result = TakeResult()) record.m_PreviewResults.Add(result.release());
}

// Moves the result out and leaves m_pResult null. Only the view for the studiable's kind exists,
// and its window may be gone once DoModal has returned, so both the pointer and the window handle
// are tested.
std::unique_ptr<CKXObject> CNonMeasuredPointsDlg::TakeResult() {
  // The result view lets go of the studiable first.
  if (m_pResultSurfaceView && m_pResultSurfaceView->m_hWnd) m_pResultSurfaceView->SetStudiable(nullptr, FALSE);
  if (m_pResultProfileView && m_pResultProfileView->m_hWnd) m_pResultProfileView->Blank();
  return std::move(m_pResult);
}

void CNonMeasuredPointsDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // DDX_Radio stores the position of the chosen button in its group, so the template's button
  // order has to match the codes: 0 leave, 1 smooth, 2 value, 3 line. The same holds for max, min
  // and mean as 0, 1 and 2.
  DDX_Radio(pDX, IDC_NMP_LEAVE, m_nMethod);
  DDX_Radio(pDX, IDC_NMP_MAX, m_nValue);
  DDX_Check(pDX, IDC_NMP_SMALL_ZONES, m_bOnlySmallZones);
  // Text that is not a whole number makes the exchange fail and UpdateData(TRUE) return FALSE; the
  // handlers then return without computing.
  DDX_Text(pDX, IDC_NMP_ZONE_SIZE, m_nSmallZoneSize);
  DDX_Check(pDX, IDC_NMP_DILATE, m_bDilate);
  DDX_Text(pDX, IDC_NMP_DILATION, m_dDilation);
  DDX_Text(pDX, IDC_NMP_DILATION_UNIT, m_strUnit);
}

BOOL CNonMeasuredPointsDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  InitOperatorBand();
  // Without a source there is nothing to clone or show. DoModal returns IDABORT, which
  // RunNonMeasuredPointsLoadDialog reports as IDCANCEL.
  if (!m_pSource) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_ZoneSizeEdit.SubclassDlgItem(IDC_NMP_ZONE_SIZE, this);
  m_DilationEdit.SubclassDlgItem(IDC_NMP_DILATION, this);
  m_Link.SubclassDlgItem(IDC_NMP_LINK, this);
  m_strUnit = SubstituteMicroSign(m_strUnit);
  const int nKind = m_pSource->GetStudiableType();
  BOOL bCreated = FALSE;
  RECT rcSource, rcResult;
  if (IsProfileKind(nKind)) {
    m_Link.SetHelpTopic(kProfileFillHelp);
    // The place controls only mark where the previews go: the views are created on their
    // rectangles, so they are hidden along with the surface labels.
    const UINT hidden[] = {IDC_NMP_SURFACE_SOURCE_PLACE, IDC_NMP_SURFACE_RESULT_PLACE, IDC_NMP_SURFACE_SOURCE_LABEL,
                           IDC_NMP_SURFACE_RESULT_LABEL, IDC_NMP_PROFILE_SOURCE_PLACE, IDC_NMP_PROFILE_RESULT_PLACE};
    HideDialogItems(this, hidden, 6);
    for (UINT id : {IDC_NMP_PROFILE_SOURCE_LABEL, IDC_NMP_PROFILE_RESULT_LABEL})
      if (CWnd* label = GetDlgItem(static_cast<int>(id))) label->ShowWindow(SW_SHOW);
    if (nKind == STUDIABLE_PROFILE) {
      m_pSourceProfileView = std::make_unique<CProfileView>();
      m_pResultProfileView = std::make_unique<CProfileView>();
    } else {
      // A series gets its own view class behind the same CObjectView pointer, so the rest of the
      // dialog handles one profile and a series alike.
      m_pSourceProfileView = std::make_unique<CSerieProfileView>();
      m_pResultProfileView = std::make_unique<CSerieProfileView>();
    }
    // The profile result view opens on an unfilled clone, whereas the surface one opens on null.
    // The ComputePreview call below replaces either content.
    m_pResult.reset(m_pSource->Clone());
    bCreated = m_pResult && ControlRectInDialog(this, IDC_NMP_PROFILE_SOURCE_PLACE, rcSource) &&
               ControlRectInDialog(this, IDC_NMP_PROFILE_RESULT_PLACE, rcResult) &&
               m_pSourceProfileView->Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1,
                                            0.0, this, kSourceViewId) &&
               m_pResultProfileView->Create(m_pResult.get(), rcResult.left, rcResult.top, rcResult.right,
                                            rcResult.bottom, 1, 0.0, this, kResultViewId);
  } else if (nKind == STUDIABLE_SURFACE) {
    m_Link.SetHelpTopic(kSurfaceFillHelp);
    const UINT hidden[] = {IDC_NMP_PROFILE_SOURCE_PLACE, IDC_NMP_PROFILE_RESULT_PLACE, IDC_NMP_PROFILE_SOURCE_LABEL,
                           IDC_NMP_PROFILE_RESULT_LABEL, IDC_NMP_LINE,
                           IDC_NMP_LINE_ICON, IDC_NMP_SURFACE_SOURCE_PLACE, IDC_NMP_SURFACE_RESULT_PLACE};
    HideDialogItems(this, hidden, 8);
    // The straight line is offered for profiles only and its button is hidden here, so a stored
    // method 3 becomes 2, a value of the selection.
    if (m_nMethod == 3) m_nMethod = 2;
    m_pSourceSurfaceView = std::make_unique<CSurfaceView>();
    m_pResultSurfaceView = std::make_unique<CSurfaceView>();
    m_pSourceSurfaceView->m_bShowNonMeasured = TRUE;
    m_pResultSurfaceView->m_bShowNonMeasured = TRUE;
    bCreated = ControlRectInDialog(this, IDC_NMP_SURFACE_SOURCE_PLACE, rcSource) &&
               ControlRectInDialog(this, IDC_NMP_SURFACE_RESULT_PLACE, rcResult) &&
               m_pSourceSurfaceView->Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom,
                                            1, 1, 0.0, 0.0, this, kSourceViewId) &&
               m_pResultSurfaceView->Create(nullptr, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1,
                                            1, 0.0, 0.0, this, kResultViewId);
  }
  // Reached with FALSE when a rectangle, the clone or a view could not be had, and also for a
  // studiable that is neither a profile, a series of profiles nor a surface.
  if (!bCreated) {
    EndDialog(IDABORT);
    return TRUE;
  }
  if (m_bLeaveForbidden) {
    EnableDialogItem(this, IDC_NMP_LEAVE, FALSE);
    if (m_nMethod == 0) m_nMethod = 2;
  }
  // Codes outside the radio groups fall back to valid ones: a method of -1 or 7 becomes 2, and a
  // value kind of 5 becomes 1, the min.
  if (m_nMethod < 0 || m_nMethod > 3) m_nMethod = 2;
  if (m_nValue < 0 || m_nValue > 2) m_nValue = 1;
  // Rounded before the first fill, so that this fill uses the same dilation as later ones, which
  // read it from the edit.
  m_dDilation = AsDisplayed(m_dDilation);
  UpdateData(FALSE);
  ComputePreview();
  UpdateData(FALSE);
  return TRUE;
}

BOOL CNonMeasuredPointsDlg::ComputePreview() {
  if (!m_pSource) return FALSE;
  BeginWaitCursor();
  // The settings as the fill-in operator turns them into its step.
  CNonMeasuredPtsErasingOperator settings;
  settings.m_nFillInMethod = m_nMethod;
  settings.m_nValue = m_nValue;
  settings.m_bOnlySmallZones = m_bOnlySmallZones;
  settings.m_nSmallZoneSize = m_nSmallZoneSize;
  settings.m_bDilationBeforeFilling = m_bDilate;
  // The step wants millimetres: 5 with a factor of 0.001 gives 0.005. A unit whose factor is not
  // positive counts as millimetres, with a factor of 1.
  const double dFactor = UnitToMillimetreFactor(m_strUnit);
  settings.m_dDilation = m_dDilation * (dFactor > 0.0 ? dFactor : 1.0);
  const auto step = settings.MakeFillStep();

  std::unique_ptr<CKXObject> filled;
  try {
    // Each run starts from the source again, so a change of method does not work on points that an
    // earlier method has already filled.
    filled.reset(m_pSource->Clone());
    if (!filled || step->m_nMethod < 0 || EraseDefectsOfStudiable(filled.get(), step.get(), nullptr,
                                                                  ShowUserMessage, CurrentComputationContext()) != 1)
      filled.reset();
  } catch (const std::bad_alloc&) {
    // Running out of memory ends like any other failed fill, with no result, after telling the
    // user.
    filled.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  // The cast gives null for a failed fill as well as for a studiable that is not a series, so both
  // skip the update.
  if (auto* series = dynamic_cast<CKXMatrix16Series*>(filled.get())) series->UpdateSummaryMatrix();
  // A failed fill leaves no result: the view shows nothing rather than a deleted studiable.
  if (m_pResultSurfaceView && m_pResultSurfaceView->m_hWnd) {
    m_pResultSurfaceView->SetStudiable(filled.get(), TRUE);
    m_pResultSurfaceView->UpdateWindow();
  }
  if (m_pResultProfileView && m_pResultProfileView->m_hWnd) {
    if (filled)
      m_pResultProfileView->SetStudiable(filled.get(), TRUE, TRUE);
    else
      m_pResultProfileView->Blank();
    m_pResultProfileView->UpdateWindow();
  }
  // The previous result is freed here, after the view has been moved to the new one. Done earlier,
  // the view would still point at a deleted studiable.
  m_pResult = std::move(filled);
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  EndWaitCursor();
  return m_pResult != nullptr;
}

// Tests the source frame first, then the result frame. For profiles both surface pointers are
// null.
CSurfaceView* CNonMeasuredPointsDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_NMP_SURFACE_SOURCE_PLACE, m_pSourceSurfaceView.get(), pPoint))
    return v;
  return HitPreviewFrame(this, IDC_NMP_SURFACE_RESULT_PLACE, m_pResultSurfaceView.get(), pPoint);
}

void CNonMeasuredPointsDlg::OnMethodChanged() {
  if (!UpdateData(TRUE)) return;
  // When the chosen method fails, the dialog falls back to a value of the selection and fills
  // again. If that fails too, no result remains and OK stays disabled.
  if (!ComputePreview()) {
    m_nMethod = 2;
    UpdateData(FALSE);
    ComputePreview();
  }
  UpdateData(FALSE);
}

void CNonMeasuredPointsDlg::OnValueKind() {
  if (!UpdateData(TRUE)) return;
  // Picking the max, min or mean implies method 2, so its radio is selected even if another method
  // was active, and shown before the fill starts.
  m_nMethod = 2;
  UpdateData(FALSE);
  ComputePreview();
  UpdateData(FALSE);
}

void CNonMeasuredPointsDlg::OnDilate() {
  if (!UpdateData(TRUE)) return;
  ComputePreview();
  UpdateData(FALSE);
}

void CNonMeasuredPointsDlg::OnSmallZones() {
  if (!UpdateData(TRUE)) return;
  ComputePreview();
}

LRESULT CNonMeasuredPointsDlg::OnEditChanged(WPARAM /*wParam*/, LPARAM lParam) {
  if (!UpdateData(TRUE)) return 0;
  // lParam carries the id of the edit. Typing a zone size ticks the small zones box, while a new
  // dilation leaves its own box as it was.
  if (static_cast<UINT>(lParam) == IDC_NMP_ZONE_SIZE) m_bOnlySmallZones = TRUE;
  UpdateData(FALSE);
  ComputePreview();
  UpdateData(FALSE);
  return 0;
}

void CNonMeasuredPointsDlg::OnPaint() {
  // Needed even when no icon is drawn: constructing it validates the window's update region,
  // without which Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  // The straight line's icon beside its choice, offered for profiles only.
  static const DialogIcon line[] = {{IDI_STRAIGHT_LINE, 94, 317}};
  if (CWnd* choice = GetDlgItem(IDC_NMP_LINE); choice && choice->IsWindowVisible()) PaintDialogIcons(this, &dc, line, 1);
}

void CNonMeasuredPointsDlg::OnOK() {
  // An edit that cannot be read keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  // A fill that failed leaves nothing to hand over (OK is disabled then; Enter still comes here).
  if (!m_pResult) return;
  EndDialog(IDOK);
}

// The dialog has neither operator nor parent here. The data is changed on IDOK only; on any other
// ending the filled copy is freed with the dialog.
int RunNonMeasuredPointsLoadDialog(TNonMeasuredPointsDialogData& data) {
  CNonMeasuredPointsDlg dlg(0, nullptr, nullptr);
  dlg.m_pSource = data.pStudiable;
  dlg.m_nMethod = data.nMethod;
  dlg.m_nValue = data.nValue;
  dlg.m_nSmallZoneSize = data.nSmallZoneSize;
  dlg.m_bOnlySmallZones = data.nCheckOnlySmallZones ? TRUE : FALSE;
  dlg.m_bDilate = data.nDilationBeforeFilling ? TRUE : FALSE;
  // The data already holds the inverse of the treatment's flag.
  dlg.m_bLeaveForbidden = data.bFlag ? TRUE : FALSE;
  // dXStep carries the dilation and strXStepUnit its unit.
  dlg.m_dDilation = data.dXStep;
  dlg.m_strUnit = data.strXStepUnit;
  const INT_PTR nResult = dlg.DoModal();
  if (nResult != IDOK) return IDCANCEL;
  data.nMethod = dlg.m_nMethod;
  data.nValue = dlg.m_nValue;
  data.nSmallZoneSize = dlg.m_nSmallZoneSize;
  data.nCheckOnlySmallZones = dlg.m_bOnlySmallZones;
  data.nDilationBeforeFilling = dlg.m_bDilate;
  // Taken before dlg goes out of scope, since its destructor would otherwise free the studiable.
  data.pResult = dlg.TakeResult();
  return IDOK;
}
