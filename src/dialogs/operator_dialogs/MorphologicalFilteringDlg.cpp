/*
 * Lets the user filter a profile or a surface with a morphological element and choose the
 * waviness, the roughness or both as results. A common base class holds the choices, reads the
 * controls and runs Filter; the two derived dialogs supply the views, the check box ids and the
 * size unit. A changed operation, shape or size goes through ComputePreview, which filters anew
 * and puts the results into the views. The element size is kept in millimetres whatever unit is
 * shown. SetRecord must come before the window opens, and GetRecord afterwards hands over the
 * wanted results.
 */
#include "MorphologicalFilteringDlg.h"

#include <cmath>

#include "MessageBoxes.h"
#include "Morphology.h"
#include "MorphologicalFilteringOperator.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "StudiableAccess.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The radios in tab order, and the operation code each stands for.
constexpr UINT kOperationRadioIds[6] = {IDC_MF_DILATION, IDC_MF_EROSION, IDC_MF_CLOSING,
                                        IDC_MF_OPENING,  IDC_MF_CLOSING_OPENING, IDC_MF_OPENING_CLOSING};
// Parallel to kOperationRadioIds: entry i is the code of radio i. DDX_Radio counts the radios in
// tab order, so the template, the ids and this table must be changed together.
constexpr int kRadioCodes[6] = {MORPHO_DILATION, MORPHO_EROSION, MORPHO_CLOSING,
                                MORPHO_OPENING,  MORPHO_CLOSING_OPENING, MORPHO_OPENING_CLOSING};
constexpr UINT kMorphoHelpTopic = 150006;
// The timer of the surface dialog's size edit: a second after the last keystroke.
constexpr int kSurfaceSizePause = 1000;

}  // namespace

BEGIN_MESSAGE_MAP(CMorphoFilteringDlgBase, CKXDialog)
ON_BN_CLICKED(IDC_MF_DILATION, &CMorphoFilteringDlgBase::OnOperation)
ON_BN_CLICKED(IDC_MF_EROSION, &CMorphoFilteringDlgBase::OnOperation)
ON_BN_CLICKED(IDC_MF_CLOSING, &CMorphoFilteringDlgBase::OnOperation)
ON_BN_CLICKED(IDC_MF_OPENING, &CMorphoFilteringDlgBase::OnOperation)
ON_BN_CLICKED(IDC_MF_CLOSING_OPENING, &CMorphoFilteringDlgBase::OnOperation)
ON_BN_CLICKED(IDC_MF_OPENING_CLOSING, &CMorphoFilteringDlgBase::OnOperation)
ON_CBN_SELCHANGE(IDC_MF_SHAPE, &CMorphoFilteringDlgBase::OnShape)
ON_BN_CLICKED(IDC_MF_WANT_WAVINESS, &CMorphoFilteringDlgBase::OnResultCheck)
ON_BN_CLICKED(IDC_MF_WANT_ROUGHNESS, &CMorphoFilteringDlgBase::OnResultCheck)
ON_BN_CLICKED(IDC_MF3D_WANT_ROUGHNESS, &CMorphoFilteringDlgBase::OnResultCheck)
ON_BN_CLICKED(IDC_MF3D_WANT_WAVINESS, &CMorphoFilteringDlgBase::OnResultCheck)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CMorphoFilteringDlgBase::OnSizeEdited)
END_MESSAGE_MAP()

CMorphoFilteringDlgBase::CMorphoFilteringDlgBase(UINT nTemplate, int nMacroMode, COperator* pOperator,
                                                 CWnd* pParent, int nSizePause)
    : CKXDialog(nTemplate, nMacroMode, pParent), m_SizeEdit(nSizePause) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
  m_bMacro = nMacroMode != 0;
}

CMorphoFilteringDlgBase::~CMorphoFilteringDlgBase() = default;

// Sizes that are zero, negative, infinite or NaN become 0.0, which OnInitDialog later takes as the
// sign to choose a default from the length of the data. An unknown operation code leaves no radio
// checked.
void CMorphoFilteringDlgBase::SetRecord(CMorphologicalFilteringDialogRecord& record) {
  m_bMacro = record.m_bMacroMode;
  m_pMask = record.m_pMask;
  SetOperation(static_cast<int>(record.m_nOperation));
  // A stored size that is no positive number counts as none chosen.
  m_dElementSize = std::isfinite(record.m_dElementSize) && record.m_dElementSize > 0.0 ? record.m_dElementSize : 0.0;
  m_nElementShape = record.m_nElementForm == MORPHO_ELEMENT_DISC ? 1 : 0;
  m_bWantWaviness = record.m_bWantWaviness ? TRUE : FALSE;
  m_bWantRoughness = record.m_bWantRoughness ? TRUE : FALSE;
}

void CMorphoFilteringDlgBase::GetRecord(CMorphologicalFilteringDialogRecord& record) {
  const int code = GetOperation();
  // With no radio chosen the record gets code 0, the same fallback Filter uses, so the stored
  // operation matches the computed preview.
  record.m_nOperation = static_cast<UINT>(code < 0 ? 0 : code);
  record.m_dElementSize = m_dElementSize;
  record.m_nElementForm = m_nElementShape == 1 ? MORPHO_ELEMENT_DISC : MORPHO_ELEMENT_SEGMENT;
  record.m_bWantWaviness = m_bWantWaviness;
  record.m_bWantRoughness = m_bWantRoughness;
  // A result is handed over when its box is ticked and it exists; the waviness goes first. One
  // that is not wanted stays here and is freed with the dialog.
  if (m_bWantWaviness && m_pWaviness) record.m_PreviewResults.Add(m_pWaviness.release());
  if (m_bWantRoughness && m_pRoughness) record.m_PreviewResults.Add(m_pRoughness.release());
}

// The index is reset first, so a code that is not in the table ends as -1 and GetOperation then
// returns -1 as well.
void CMorphoFilteringDlgBase::SetOperation(int nCode) {
  m_nOperationRadio = -1;
  for (int i = 0; i < 6; ++i)
    if (kRadioCodes[i] == nCode) m_nOperationRadio = i;
}

int CMorphoFilteringDlgBase::GetOperation() const {
  return m_nOperationRadio >= 0 && m_nOperationRadio < 6 ? kRadioCodes[m_nOperationRadio] : -1;
}

void CMorphoFilteringDlgBase::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_MF_DILATION, m_nOperationRadio);
  DDX_CBIndex(pDX, IDC_MF_SHAPE, m_nElementShape);
  // The two templates use different ids for these boxes, so the derived class is asked for them
  // and the exchange can be shared.
  DDX_Check(pDX, static_cast<int>(WavinessCheckId()), m_bWantWaviness);
  DDX_Check(pDX, static_cast<int>(RoughnessCheckId()), m_bWantRoughness);
}

// Computes both results whatever the boxes say, which is why ticking a box needs no new run. On
// return both pointers may be null, after a missing source, an unset size or a failure, and
// callers must allow for that.
void CMorphoFilteringDlgBase::Filter() {
  // The progress of a long filter repaints the previews: they must not hold the results freed here.
  DetachResults();
  m_pWaviness.reset();
  m_pRoughness.reset();
  m_nElementX = m_nElementY = 0;
  // Written as a negated comparison so that a NaN size is refused too.
  if (!m_pSource || !(m_dElementSize > 0.0)) return;
  const int code = GetOperation();
  try {
    MorphologicalFilterStudiable(m_pSource, m_pMask, m_pWaviness, TRUE, m_pRoughness, TRUE, code < 0 ? 0 : code,
                                 m_nElementShape == 1 ? 1 : 0, m_nElementX, m_nElementY, m_dElementSize);
  } catch (const std::bad_alloc&) {
    // Both are dropped so that one result of an interrupted run is not left without the other.
    m_pWaviness.reset();
    m_pRoughness.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
}

// Attaches the size edit to its control, so it has to run before ShowSize writes into it.
void CMorphoFilteringDlgBase::InitCommon() {
  InitOperatorBand();
  for (UINT id : {IDC_MF_ELEMENT_GROUP, IDC_MF_OPERATIONS_CAPTION, IDC_MF_FILTERS_CAPTION, IDC_MF_SEQUENCES_CAPTION})
    SetControlBold(id);
  m_SizeEdit.SubclassDlgItem(IDC_MF_SIZE, this);
  m_Link.SubclassDlgItem(IDC_MF_LINK, this);
}

void CMorphoFilteringDlgBase::FillShapeList(UINT nLine, UINT nRound) {
  auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MF_SHAPE));
  if (!list) return;
  list->ResetContent();
  // The order fixes the meaning of m_nElementShape: index 0 is the straight or flat element, index
  // 1 the round one. Filter, GetRecord and the size caption rely on it.
  list->AddString(LoadStringById(nLine));
  list->AddString(LoadStringById(nRound));
  list->SetCurSel(m_nElementShape);
}

void CMorphoFilteringDlgBase::ShowSizeCaption() {
  SetDlgItemText(IDC_MF_SIZE_CAPTION, LoadStringById(m_nElementShape == 1 ? IDS_MF_DIAMETER_CAPTION : IDS_MF_LENGTH_CAPTION));
}

// The base shows the size in millimetres as stored; the surface dialog overrides this with the
// factor of its display unit.
double CMorphoFilteringDlgBase::SizeUnitFactor() const { return 1.0; }

void CMorphoFilteringDlgBase::ShowSize() {
  m_SizeEdit.SetDouble(TRUE, m_dElementSize);
  m_SizeEdit.CommitText();
}

void CMorphoFilteringDlgBase::OnOperation() {
  UpdateData(TRUE);
  ComputePreview(TRUE);
}

void CMorphoFilteringDlgBase::OnShape() {
  UpdateData(TRUE);
  // A list without a selection gives -1, which is turned into the first shape. The
  // UpdateData(FALSE) below makes the list show that choice.
  if (m_nElementShape < 0) m_nElementShape = 0;
  ShowSizeCaption();
  UpdateData(FALSE);
  ComputePreview(TRUE);
}

// At least one result must be wanted before OK is offered. Nothing is recomputed, since Filter has
// made both.
void CMorphoFilteringDlgBase::OnResultCheck() {
  UpdateData(TRUE);
  EnableDialogItem(this, IDOK, m_bWantWaviness || m_bWantRoughness);
}

// Takes the committed text, converts it to millimetres and filters again. A text that is no number
// brings a message, while a number that cannot be a size is silently replaced by the last valid
// one.
LRESULT CMorphoFilteringDlgBase::OnSizeEdited(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_MF_SIZE) return 0;
  double value = 0.0;
  // A size that is not a positive number keeps the last one: it would size the element negatively.
  if (!ParseWholeDouble(m_SizeEdit.GetCommittedText(), value)) {
    MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK | MB_ICONEXCLAMATION, 0);
    ShowSize();
    return 0;
  }
  // With micrometres shown the factor is 0.001, so a typed 250 is stored as 0.25. The range test
  // comes after the product so that an overflow to infinity is caught as well.
  value *= SizeUnitFactor();
  if (!(value > 0.0) || !std::isfinite(value)) {
    ShowSize();
    return 0;
  }
  m_dElementSize = value;
  ComputePreview(TRUE);
  return 0;
}

// Makes sure that the wanted results exist and the others are freed. If a wanted one is missing,
// Filter runs again and produces both, so an unwanted partner is dropped after it. With roughness
// alone wanted and present, the last branch frees the waviness without a new run.
void CMorphoFilteringDlgBase::OnOK() {
  if (m_bWantRoughness && !m_pRoughness) {
    Filter();
    if (!m_bWantWaviness) m_pWaviness.reset();
  } else if (m_bWantWaviness && !m_pWaviness) {
    Filter();
  } else if (!m_bWantWaviness) {
    m_pWaviness.reset();
  }
  if (!m_bWantRoughness) m_pRoughness.reset();
  EndDialog(IDOK);
}

void CMorphoFilteringDlgBase::OnCancel() {
  // No macro question here: the results go and the definition ends.
  m_pWaviness.reset();
  m_pRoughness.reset();
  EndDialog(IDCANCEL);
}

// ---- profile ---------------------------------------------------------------------------------------

CMorphologicalFilteringDlg::CMorphologicalFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CMorphoFilteringDlgBase(IDD_MORPHO_FILTERING, nMacroMode, pOperator, pParent) {
  // A new definition starts with the roughness ticked, so OK is available at once; SetRecord
  // overwrites both flags.
  m_bWantWaviness = FALSE;
  m_bWantRoughness = TRUE;
}

CMorphologicalFilteringDlg::~CMorphologicalFilteringDlg() = default;

// Two profiles are kept apart: the display input is the one that is filtered, while the plain
// input is drawn as the source. When the display input is missing or of another type, the shown
// profile is filtered too.
void CMorphologicalFilteringDlg::SetRecord(CMorphologicalFilteringDialogRecord& record) {
  CMorphoFilteringDlgBase::SetRecord(record);
  m_pShownSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pDisplayInput));
  if (!m_pSource) m_pSource = m_pShownSource;
}

UINT CMorphologicalFilteringDlg::WavinessCheckId() const { return IDC_MF_WANT_WAVINESS; }
UINT CMorphologicalFilteringDlg::RoughnessCheckId() const { return IDC_MF_WANT_ROUGHNESS; }

BOOL CMorphologicalFilteringDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  InitCommon();
  FillShapeList(IDS_MF_LINE_SEGMENT, IDS_MF_CIRCULAR_DISK);
  ShowSizeCaption();
  RECT rcSource, rcRoughness;
  // The tests run before the views are created because these need both profiles and both
  // rectangles; if one is missing the dialog ends with IDABORT.
  if (!m_pSource || !m_pShownSource || !ControlRectInDialog(this, IDC_MF_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_MF_ROUGHNESS_FRAME, rcRoughness)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // A size of zero means none was chosen. The default is a tenth of the profile length, lowered to
  // a 1-2-5 value: 4.8 mm gives 0.48 and then 0.2 mm.
  if (IsNearlyEqual(m_dElementSize, 0.0)) m_dElementSize = FloorTo125Series(0.1 * StudiableGetXLengthMm(m_pSource));
  // The roughness view is created on the source profile because no roughness has been computed
  // yet; ComputePreview below replaces it.
  if (!m_SourceView.Create(m_pShownSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0, this,
                           IDC_MF_SOURCE_VIEW) ||
      !m_RoughnessView.Create(m_pShownSource, rcRoughness.left, rcRoughness.top, rcRoughness.right,
                              rcRoughness.bottom, 1, 0.0, this, IDC_MF_ROUGHNESS_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SourceView.m_nCurveColor = 11;
  m_SourceView.m_nSecondColour = 32;
  // In a macro the results to produce are fixed by the record, so the boxes are shown but cannot
  // be changed.
  if (m_bMacro) {
    EnableDialogItem(this, IDC_MF_WANT_ROUGHNESS, FALSE);
    EnableDialogItem(this, IDC_MF_WANT_WAVINESS, FALSE);
  }
  UpdateData(FALSE);
  ShowSize();
  EnableDialogItem(this, IDOK, m_bWantWaviness || m_bWantRoughness);
  ComputePreview(!m_pWaviness || !m_pRoughness);
  return TRUE;
}

void CMorphologicalFilteringDlg::DetachResults() {
  m_SourceView.SetSecondProfile(nullptr);
  // At first this view shows the source, which Filter does not free, so it may stay. Anything else
  // is a result about to be deleted and has to be let go.
  if (m_RoughnessView.m_pStudiable != m_pShownSource) m_RoughnessView.SetStudiable(nullptr, FALSE, FALSE);
}

// With FALSE the existing results are just shown again. Filtering is done even without a window,
// but the views are left alone then.
void CMorphologicalFilteringDlg::ComputePreview(BOOL bCompute) {
  if (bCompute) Filter();
  if (!m_SourceView.m_hWnd) return;
  m_SourceView.SetSecondProfile(m_pWaviness.get());
  m_SourceView.Invalidate();
  // Its own heights: drawn in the source's Z frame the roughness stood off its zero.
  m_RoughnessView.SetStudiable(m_pRoughness.get(), TRUE, TRUE);
  // After a failed or skipped filtering there is no roughness, and the view is marked blank.
  m_RoughnessView.m_bBlank = m_pRoughness == nullptr;
  m_RoughnessView.Invalidate();
}

// ---- surface ---------------------------------------------------------------------------------------

C3DMorphologicalFilteringDlg::C3DMorphologicalFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CMorphoFilteringDlgBase(IDD_MORPHO_FILTERING_3D, nMacroMode, pOperator, pParent, kSurfaceSizePause) {
  // Neither result is ticked at first, so OK stays disabled until the user or the record chooses
  // one.
  m_bWantWaviness = FALSE;
  m_bWantRoughness = FALSE;
}

C3DMorphologicalFilteringDlg::~C3DMorphologicalFilteringDlg() = default;

// Earlier results are taken over as a pair; a single one is ignored. With both in place
// OnInitDialog shows them without filtering, which can take long on a large surface.
void C3DMorphologicalFilteringDlg::SetRecord(CMorphologicalFilteringDialogRecord& record) {
  CMorphoFilteringDlgBase::SetRecord(record);
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  // Results the operator made before: shown as they are, not computed again.
  if (record.m_pInitialWaviness && record.m_pInitialRoughness) {
    m_pWaviness = std::move(record.m_pInitialWaviness);
    m_pRoughness = std::move(record.m_pInitialRoughness);
  }
}

UINT C3DMorphologicalFilteringDlg::WavinessCheckId() const { return IDC_MF3D_WANT_WAVINESS; }
UINT C3DMorphologicalFilteringDlg::RoughnessCheckId() const { return IDC_MF3D_WANT_ROUGHNESS; }

double C3DMorphologicalFilteringDlg::SizeUnitFactor() const { return UnitToMillimetreFactor(m_strUnit); }

// The inverse of the product in OnSizeEdited: 0.25 mm with a factor of 0.001 is shown as 250. A
// factor that is not positive would make the division meaningless, so the millimetre value is
// shown instead.
void C3DMorphologicalFilteringDlg::ShowSize() {
  const double factor = SizeUnitFactor();
  m_SizeEdit.SetDouble(TRUE, factor > 0.0 ? m_dElementSize / factor : m_dElementSize);
  m_SizeEdit.CommitText();
}

BOOL C3DMorphologicalFilteringDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  InitCommon();
  RECT rc[3];
  const UINT frames[3] = {IDC_MF3D_SOURCE_FRAME, IDC_MF3D_ROUGHNESS_FRAME, IDC_MF3D_WAVINESS_FRAME};
  // A missing frame is signalled by clearing m_pSource, as is a view that cannot be created, so
  // that the single test below ends the dialog for both.
  for (int i = 0; i < 3; ++i)
    if (!ControlRectInDialog(this, frames[i], rc[i])) m_pSource = nullptr;
  CSurfaceView* views[3] = {&m_SourceView, &m_RoughnessView, &m_WavinessView};
  // The three arrays run parallel to the frames: source, roughness, waviness. The result entries
  // are null unless the record brought results along; ComputePreview fills the views later.
  CKXObject* shown[3] = {m_pSource, m_pRoughness.get(), m_pWaviness.get()};
  const UINT ids[3] = {IDC_MF_SOURCE_VIEW, IDC_MF_ROUGHNESS_VIEW, IDC_MF_WAVINESS_VIEW};
  for (int i = 0; i < 3 && m_pSource; ++i) {
    if (!views[i]->Create(shown[i], rc[i].left, rc[i].top, rc[i].right, rc[i].bottom, 1, 1, 0.0, 0.0, this, ids[i])) {
      m_pSource = nullptr;
      break;
    }
    views[i]->m_bShowNonMeasured = TRUE;
  }
  if (!m_pSource) {
    EndDialog(IDABORT);
    return TRUE;
  }
  FillShapeList(IDS_MF_HORIZONTAL_PLANE, IDS_MF_SPHERE);
  ShowSizeCaption();
  // The shorter side is used so that the element fits in both directions: a surface of 2 by 5 mm
  // gives 0.2 mm.
  if (IsNearlyEqual(m_dElementSize, 0.0))
    m_dElementSize = FloorTo125Series(0.1 * std::min(StudiableGetXLengthMm(m_pSource), StudiableGetYLengthMm(m_pSource)));
  // The size in the X length unit, with a prefix that reads well.
  m_strUnit = m_pSource->GetLengthUnit(AXIS_X);
  double shownSize = m_dElementSize / UnitToMillimetreFactor(m_strUnit);
  // The call may change m_strUnit to another prefix, and that is what is wanted here; the adjusted
  // number itself is not used. ShowSize and OnSizeEdited convert with m_strUnit from now on, so it
  // must be settled before ShowSize.
  AdjustValueUnit(shownSize, m_strUnit, 1);
  SetDlgItemText(IDC_MF_UNIT, SubstituteMicroSign(m_strUnit));
  UpdateData(FALSE);
  ShowSize();
  const BOOL bCompute = !m_pWaviness || !m_pRoughness;
  ComputePreview(bCompute);
  if (!bCompute) ShowSizes(FALSE);
  m_Link.SetHelpTopic(kMorphoHelpTopic);
  if (m_bMacro) {
    EnableDialogItem(this, IDC_MF3D_WANT_ROUGHNESS, FALSE);
    EnableDialogItem(this, IDC_MF3D_WANT_WAVINESS, FALSE);
  }
  EnableDialogItem(this, IDOK, m_bWantWaviness || m_bWantRoughness);
  return TRUE;
}

// bElementPoints is TRUE right after a filtering. The point counts come from Filter, so with
// results taken from the record they are not known and that text is left alone.
void C3DMorphologicalFilteringDlg::ShowSizes(BOOL bElementPoints) {
  const CString times = u" x ";
  if (bElementPoints)
    SetDlgItemText(IDC_MF3D_ELEMENT_POINTS, FormatNumberWithPrefs(m_nElementX) + times + FormatNumberWithPrefs(m_nElementY) +
                                                u" " + LoadStringById(IDS_POINTS));
  // The unit is chosen anew from the current size, independently of m_strUnit, so this text can
  // change its prefix while the edit keeps its own.
  double size = m_dElementSize / UnitToMillimetreFactor(m_pSource->GetLengthUnit(AXIS_X));
  CString unit = m_pSource->GetLengthUnit(AXIS_X);
  AdjustValueUnit(size, unit, 1);
  unit = SubstituteMicroSign(unit);
  SetDlgItemText(IDC_MF3D_ELEMENT_SIZE, FormatNumberWithPrefs(size) + times + FormatNumberWithPrefs(size) + u" " + unit);
  SetDlgItemText(IDC_MF3D_SURFACE_SIZE,
                 FormatNumberWithPrefs(StudiableGetXExtent(m_pSource)) + u" " +
                     SubstituteMicroSign(m_pSource->GetLengthUnit(AXIS_X)) + times +
                     FormatNumberWithPrefs(StudiableGetYExtent(m_pSource)) + u" " +
                     SubstituteMicroSign(m_pSource->GetLengthUnit(AXIS_Y)));
  SetDlgItemText(IDC_MF3D_SURFACE_POINTS, FormatNumberWithPrefs(m_pSource->GetNx()) + times +
                                              FormatNumberWithPrefs(m_pSource->GetNy()) + u" " + LoadStringById(IDS_POINTS));
}

// Both views are emptied, since Filter frees the two results together and progress during the run
// may repaint them.
void C3DMorphologicalFilteringDlg::DetachResults() {
  m_WavinessView.SetStudiable(nullptr, FALSE);
  m_RoughnessView.SetStudiable(nullptr, FALSE);
}

// Without a source window the results are computed but nothing is shown. Otherwise the views get
// them even when they are null, which clears the previews after a failure.
void C3DMorphologicalFilteringDlg::ComputePreview(BOOL bCompute) {
  if (!m_SourceView.m_hWnd) {
    if (bCompute) Filter();
    return;
  }
  BeginWaitCursor();
  if (bCompute) Filter();
  ShowSizes(bCompute);
  for (auto [view, result] : {std::pair{&m_WavinessView, m_pWaviness.get()}, std::pair{&m_RoughnessView, m_pRoughness.get()}}) {
    view->SetStudiable(result, TRUE);
    view->DiscardImage();
    // Returns to the zoom values the views were created with, so a new result is not shown through
    // the window chosen for the previous one.
    view->SetZoomWindow(1, 1, 0.0, 0.0);
    view->Invalidate();
  }
  EndWaitCursor();
}

CSurfaceView* C3DMorphologicalFilteringDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_MF3D_SOURCE_FRAME, &m_SourceView, pPoint)) return v;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_MF3D_ROUGHNESS_FRAME, &m_RoughnessView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_MF3D_WAVINESS_FRAME, &m_WavinessView, pPoint);
}
