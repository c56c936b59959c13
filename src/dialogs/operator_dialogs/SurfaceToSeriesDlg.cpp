/*
 * Turns a rectangle drawn on a surface into a preview series of row or column profiles, with an
 * optional mean profile. SetRecord must run before the dialog opens, since OnInitDialog closes it
 * without a source and a direction. The rectangle lives in the source view's snake, and
 * RegionFromSnake copies it into m_dRegion as fractions of the surface, from which the counts are
 * derived. After a change, the handlers first settle the increment and the texts, then let
 * Recompute rebuild the preview. GetRecord finally moves the wanted objects out to the operator's
 * record.
 */
#include "SurfaceToSeriesDlg.h"

#include <algorithm>
#include <cmath>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "RectangularSnake.h"
#include "SeriesConversionOperators.h"
#include "SeriesKernels.h"
#include "SeriesViews.h"
#include "SurfaceViewWithSnake.h"
#include "Utilities.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

// The two radio buttons of a pair share one handler, which therefore learns the new choice from
// UpdateData(TRUE) and not from the message.
BEGIN_MESSAGE_MAP(CSurfaceToSeriesDlg, CKXDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CSurfaceToSeriesDlg::OnEditValidated)
ON_EN_SETFOCUS(IDC_S2S_INCREMENT, &CSurfaceToSeriesDlg::OnIncrementFocus)
ON_BN_CLICKED(IDC_S2S_WEST_EAST, &CSurfaceToSeriesDlg::OnDirection)
ON_BN_CLICKED(IDC_S2S_NORTH_SOUTH, &CSurfaceToSeriesDlg::OnDirection)
ON_BN_CLICKED(IDC_S2S_ALL_PROFILES, &CSurfaceToSeriesDlg::OnProfileChoice)
ON_BN_CLICKED(IDC_S2S_EVERY_N, &CSurfaceToSeriesDlg::OnProfileChoice)
ON_BN_CLICKED(IDC_S2S_CREATE_SERIES, &CSurfaceToSeriesDlg::OnCheck)
ON_BN_CLICKED(IDC_S2S_CREATE_MEAN, &CSurfaceToSeriesDlg::OnCheck)
END_MESSAGE_MAP()

CSurfaceToSeriesDlg::CSurfaceToSeriesDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SURFACE_TO_SERIES, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CSurfaceToSeriesDlg::~CSurfaceToSeriesDlg() {
  // The views go before the studiables they show.
  m_pResultView.reset();
  m_pSourceView.reset();
}

void CSurfaceToSeriesDlg::SetRecord(CSurfaceToSeriesDialogRecord& record) {
  // An input that is not a CKXMatrix16 becomes null here, and OnInitDialog then ends the dialog.
  SetOperatorParameters(record.m_ptRect, dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput)),
                        record.m_bHorizontal, record.m_nProfilesIncrement);
  m_bCreateSerie = record.m_bCreateSerie ? TRUE : FALSE;
  m_bCreateMeanProfile = record.m_bCreateMeanProfile ? TRUE : FALSE;
  m_bInMacro = record.m_bMacroMode;
}

void CSurfaceToSeriesDlg::GetRecord(CSurfaceToSeriesDialogRecord& record) {
  // The rectangle is read one last time, so the record gets its present position and not the one
  // of the last rebuild.
  RegionFromSnake();
  record.m_ptRect[0] = m_dRegion[0];
  record.m_ptRect[1] = m_dRegion[1];
  record.m_bHorizontal = m_nExtractionDirection == 0;
  record.m_nProfilesIncrement = m_nIncrement;
  record.m_bCreateSerie = m_bCreateSerie;
  record.m_bCreateMeanProfile = m_bCreateMeanProfile;
  // The operator owns the previews from here on; the view lets go of the series first.
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->SetStudiable(nullptr, FALSE, FALSE);
  // A series that is not wanted stays in m_pResult and is destroyed with the dialog.
  if (m_bCreateSerie) record.m_pSeries = std::move(m_pResult);
  if (m_bCreateMeanProfile) record.m_pMeanProfile = std::move(m_pMeanProfile);
}

void CSurfaceToSeriesDlg::SetOperatorParameters(const CRealPoint* pRegion, CKXMatrix16* pSource, BOOL bWestEast,
                                                int nIncrement) {
  m_pSource = pSource;
  // Stored corners are outside input: anything not finite gives the whole surface.
  const bool finite = pRegion && std::isfinite(pRegion[0].x) && std::isfinite(pRegion[0].y) &&
                      std::isfinite(pRegion[1].x) && std::isfinite(pRegion[1].y);
  if (finite) {
    // Corners may come in any order and lie outside the surface. For example, (0.8, 0.2) and (0.3,
    // 1.4) become (0.3, 0.2) and (0.8, 1.0). Corners that are not finite leave m_dRegion as it
    // was, which is the whole surface by default.
    m_dRegion[0] = CRealPoint(std::clamp(std::min(pRegion[0].x, pRegion[1].x), 0.0, 1.0),
                              std::clamp(std::min(pRegion[0].y, pRegion[1].y), 0.0, 1.0));
    m_dRegion[1] = CRealPoint(std::clamp(std::max(pRegion[0].x, pRegion[1].x), 0.0, 1.0),
                              std::clamp(std::max(pRegion[0].y, pRegion[1].y), 0.0, 1.0));
  }
  m_nExtractionDirection = bWestEast ? 0 : 1;
  // The region and the direction must be set before this line, because AvailableProfiles reads
  // both. With 50 profiles available the largest usable increment is 25, which still gives two
  // profiles; 26 falls back to every profile.
  const int nHalf = SaturatedLong(AvailableProfiles()) / 2;
  if (nIncrement <= 1 || nIncrement > nHalf) {
    m_nIncrement = 1;
    m_nProfileChoice = 0;
  } else {
    m_nIncrement = nIncrement;
    m_nProfileChoice = 1;
  }
}

// The selected fraction of the height times the rows, or of the width times the columns. Half the
// height of a 480-row surface gives 240 west-east profiles. The result is 0 without a source.
double CSurfaceToSeriesDlg::AvailableProfiles() const {
  if (!m_pSource) return 0.0;
  return m_nExtractionDirection == 0 ? (m_dRegion[1].y - m_dRegion[0].y) * m_pSource->GetNy()
                                     : m_pSource->GetNx() * (m_dRegion[1].x - m_dRegion[0].x);
}

// Measures the side that AvailableProfiles does not: the columns covered for west-east profiles,
// the rows covered for north-south ones.
int CSurfaceToSeriesDlg::GetPointsPerProfile() const {
  if (!m_pSource) return 0;
  return SaturatedLong(m_nExtractionDirection == 0 ? m_pSource->GetNx() * (m_dRegion[1].x - m_dRegion[0].x)
                                                      : (m_dRegion[1].y - m_dRegion[0].y) * m_pSource->GetNy());
}

void CSurfaceToSeriesDlg::RegionFromSnake() {
  CSnake* snake = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  // Until the snake exists with enough points, the region given by SetOperatorParameters stays in
  // force.
  if (!snake || snake->GetPointCount() < 5) return;
  const CRealPoint a = snake->GetRealPoint(1), b = snake->GetRealPoint(5);
  // Points 1 and 5 serve as opposite corners. Sorting each coordinate keeps m_dRegion[0] the
  // smaller one, so the extents computed from the region are not negative.
  m_dRegion[0] = CRealPoint(std::min(a.x, b.x), std::min(a.y, b.y));
  m_dRegion[1] = CRealPoint(std::max(a.x, b.x), std::max(a.y, b.y));
}

void CSurfaceToSeriesDlg::EnableOk(BOOL bEnable) { EnableDialogItem(this, IDOK, bEnable); }

int CSurfaceToSeriesDlg::GetProfileCount() {
  RegionFromSnake();
  const double dAvailable = AvailableProfiles();
  if (dAvailable > 1.0 && m_IncrementEdit.m_hWnd) {
    LONG n = m_nIncrement;
    // The edit is the source of the increment here, so code that changes m_nIncrement must also
    // write the edit before asking for the count, or the old text wins.
    if (m_IncrementEdit.GetIntInRange(&n, 1, std::max<LONG>(1, static_cast<LONG>(RoundToLong(dAvailable * 0.5))))) {
      m_nIncrement = static_cast<int>(n);
      // With 240 profiles available, an increment of 7 gives 240 / 7 = 34.3, hence 34 profiles.
      return SaturatedLong(dAvailable / m_nIncrement);
    }
  }
  // With too small a region or an unusable entry, the last accepted increment goes back into the
  // edit, and the 0 returned keeps OK off in UpdateSeriesText as well.
  if (m_IncrementEdit.m_hWnd) m_IncrementEdit.SetInt(m_nIncrement);
  UpdateData(FALSE);
  EnableOk(FALSE);
  return 0;
}

void CSurfaceToSeriesDlg::UpdateSeriesText() {
  // The count must come first: GetProfileCount refreshes m_dRegion from the rectangle, and
  // GetPointsPerProfile then reads it.
  const int n = GetProfileCount(), p = GetPointsPerProfile();
  m_strSeriesSize.Format(LoadStringById(IDS_S2S_SERIES_SIZE), n, p);
  // Recompute applies the same thresholds, more than one profile and more than four points each.
  // The text is only formatted here; the caller's UpdateData(FALSE) puts it on screen.
  EnableOk(n >= 2 && p > 4);
}

void CSurfaceToSeriesDlg::Recompute(BOOL bOnlyIfMoved) {
  RegionFromSnake();
  // Only the region is compared, so a caller that changed the increment or the direction must pass
  // FALSE, or the old series would remain.
  if (bOnlyIfMoved && m_dLastRegion[0] == m_dRegion[0] && m_dLastRegion[1] == m_dRegion[1]) return;
  m_dLastRegion[0] = m_dRegion[0], m_dLastRegion[1] = m_dRegion[1];
  // The view still shows the series that the next lines destroy, so it has to let go of it first.
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->SetStudiable(nullptr, FALSE, FALSE);
  m_pResult.reset();
  m_pMeanProfile.reset();
  if (m_pSource && GetPointsPerProfile() > 4) {
    // Counted and placed as the operator does on a re-run, so that the preview is what a replay makes.
    CSurfaceToSeriesOperator probe;
    probe.m_bHorizontal = m_nExtractionDirection == 0;
    probe.m_nProfilesIncrement = m_nIncrement;
    probe.m_ptRect[0] = m_dRegion[0];
    probe.m_ptRect[1] = m_dRegion[1];
    CRealPoint first, second;
    const int n = probe.ComputeProfileCount(*m_pSource, first, second);
    // The count and the two points from the probe go straight into the cut. A count of 0 or 1
    // leaves m_pResult empty, and the view is then given no series.
    if (n > 1) m_pResult = SurfaceToSeries(m_pSource, probe.m_bHorizontal, n, first, second, TRUE, ShowUserMessage, CurrentComputationContext());
  }
  if (m_bCreateMeanProfile && m_pResult) {
    if (!m_pResult->GetSummaryMatrix()) m_pResult->UpdateSummaryMatrix();
    const CKXMatrix16* pReference = m_pResult->GetReferenceMember();
    CKXMatrix16 *pMin = nullptr, *pMax = nullptr, *pMean = nullptr;
    m_pResult->ComputeMinMaxMeanMatrices(&pMin, &pMax, &pMean, pReference ? pReference->m_bZAbsolute : FALSE);
    // The call hands back three matrices for the caller to free. Only the mean is kept; deleting a
    // null pointer does no harm.
    delete pMin;
    delete pMax;
    m_pMeanProfile.reset(pMean);
    if (m_pMeanProfile) m_pMeanProfile->CompactZRange(CurrentComputationContext());
  }
  if (m_pResultView && m_pResultView->m_hWnd) {
    m_pResultView->SetStudiable(m_pResult.get(), TRUE, TRUE);
    m_pResultView->Invalidate(FALSE);
  }
}

void CSurfaceToSeriesDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  if (!m_IncrementEdit.m_hWnd) DDX_Control(pDX, IDC_S2S_INCREMENT, m_IncrementEdit);
  DDX_Radio(pDX, IDC_S2S_WEST_EAST, m_nExtractionDirection);
  DDX_Radio(pDX, IDC_S2S_ALL_PROFILES, m_nProfileChoice);
  DDX_Check(pDX, IDC_S2S_CREATE_SERIES, m_bCreateSerie);
  DDX_Check(pDX, IDC_S2S_CREATE_MEAN, m_bCreateMeanProfile);
  // The texts travel one way: reading the controls stops here, and only a write to the screen sets
  // them.
  if (pDX->m_bSaveAndValidate) return;
  SetDlgItemText(IDC_S2S_SURFACE_SIZE, m_strSurfaceSize);
  SetDlgItemText(IDC_S2S_SERIES_SIZE, m_strSeriesSize);
}

BOOL CSurfaceToSeriesDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  m_Pictures[0].CreateOverControl(this, IDC_S2S_PICTURE_WEST_EAST, IDC_S2S_PICTURE_WEST_EAST_PLACE,
                                  IDB_LC_LINE_BY_LINE, TRUE);
  m_Pictures[1].CreateOverControl(this, IDC_S2S_PICTURE_NORTH_SOUTH, IDC_S2S_PICTURE_NORTH_SOUTH_PLACE,
                                  IDB_LC_COLUMN_BY_COLUMN, TRUE);
  AddHintTextColor(IDC_S2S_HINT);
  RECT rcResult;
  // A direction still at -1 means that no parameters were set. This and a missing source or
  // control all end the dialog with code 3.
  if (!m_pSource || m_nExtractionDirection < 0 || !GetDlgItem(IDC_S2S_CREATE_MEAN) ||
      !GetDlgItem(IDC_S2S_CREATE_SERIES) || !GetDlgItem(IDOK) ||
      !ControlRectInDialog(this, IDC_S2S_SOURCE_FRAME, m_rcSourceFrame) ||
      !ControlRectInDialog(this, IDC_S2S_RESULT_FRAME, rcResult)) {
    EndDialog(3);
    return TRUE;
  }
  m_pResultView = std::make_unique<CSerieProfileView>();
  if (!m_pResultView->Create(nullptr, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 0.0, this,
                             IDC_S2S_RESULT_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  m_pResultView->m_bShowEnvelopes = FALSE;
  m_pResultView->m_bShowMean = FALSE;
  m_pSourceView = std::make_unique<CSurfaceViewWithSnake>();
  if (!m_pSourceView->CreateWithSnakes(m_pSource, m_rcSourceFrame.left, m_rcSourceFrame.top, m_rcSourceFrame.right,
                                       m_rcSourceFrame.bottom, 1, 1, 0.0, 0.0, this, IDC_S2S_SOURCE_VIEW, FALSE)) {
    EndDialog(3);
    return TRUE;
  }
  m_pSourceView->m_bShowNonMeasured = TRUE;
  if (!m_pSourceView->GetSnake()) {
    m_pSourceView->CreateSnake(ID_SNAKE_RECTANGLE, FALSE);
    if (auto* rect = dynamic_cast<CRectangularSnake*>(m_pSourceView->GetSnake())) {
      rect->m_bFourCorners = TRUE;
      const CRealPoint tl = m_dRegion[0], br = m_dRegion[1];
      // The corners run round the rectangle from the top left. A region from (0.2, 0.1) to (0.8,
      // 0.6) gives (0.2, 0.1), (0.8, 0.1), (0.8, 0.6), (0.2, 0.6).
      const CRealPoint corners[4] = {tl, CRealPoint(br.x, tl.y), br, CRealPoint(tl.x, br.y)};
      rect->SetDefiningPoints(corners);
      rect->UpdateDevicePoints();
      rect->UpdateBounds();
    }
  }
  // The frames only mark where the views go, so they are hidden once both views have taken their
  // rectangles.
  const UINT hidden[] = {IDC_S2S_SOURCE_FRAME, IDC_S2S_RESULT_FRAME};
  HideDialogItems(this, hidden, 2);
  // The edit must hold the increment before UpdateSeriesText runs, which reads it back through
  // GetProfileCount.
  m_IncrementEdit.SetInt(m_nIncrement);
  m_strSurfaceSize.Format(LoadStringById(IDS_S2S_SURFACE_SIZE), m_pSource->GetNy(), m_pSource->GetNx());
  UpdateSeriesText();
  if (m_bInMacro) {
    EnableDialogItem(this, IDC_S2S_CREATE_MEAN, FALSE);
    EnableDialogItem(this, IDC_S2S_CREATE_SERIES, FALSE);
  }
  UpdateData(FALSE);
  Recompute(FALSE);
  return TRUE;
}

CSurfaceView* CSurfaceToSeriesDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (!m_pSourceView || !m_rcSourceFrame.PtInRect(CPoint(*pPoint))) return nullptr;
  // The point is made relative to the source view, but only on a hit; a miss leaves the caller's
  // point unchanged.
  pPoint->x -= m_rcSourceFrame.left, pPoint->y -= m_rcSourceFrame.top;
  return m_pSourceView.get();
}

void CSurfaceToSeriesDlg::CapIncrementWhileDragging() {
  RegionFromSnake();
  // A shrinking rectangle lowers the increment to what still gives two profiles; it never raises it.
  const int nHalf = SaturatedLong(AvailableProfiles()) / 2;
  // With an increment of 20, shrinking from 60 to 30 available profiles lowers it to 15, and
  // growing back in the same drag leaves it at 15. A half of 0 still gives an increment of 1.
  if (nHalf < m_nDragIncrement) {
    m_nDragIncrement = std::max(nHalf, 1);
    m_nIncrement = static_cast<int>(m_nDragIncrement);
    m_IncrementEdit.SetInt(m_nIncrement);
  }
}

void CSurfaceToSeriesDlg::BeforePreviewMessage(CWnd*, UINT nMessage) {
  if (nMessage != WM_LBUTTONDOWN) return;
  CString text;
  m_IncrementEdit.GetWindowText(text);
  // Each press starts the cap from the text now in the edit. Clamping keeps a very long number
  // within what a LONG can hold.
  m_nDragIncrement = static_cast<LONG>(std::clamp<LONGLONG>(ParseLeadingInteger(text.Trim()), LONG_MIN, LONG_MAX));
}

void CSurfaceToSeriesDlg::AfterPreviewMessage(CWnd*, UINT nMessage) {
  if (!m_pSourceView) return;
  switch (nMessage) {
    case WM_MOUSEMOVE:
      // Moving the mouse without dragging leaves the rectangle alone, so nothing needs refreshing.
      if (m_pSourceView->m_nDragMode == 0) break;
      CapIncrementWhileDragging();
      UpdateSeriesText();
      UpdateData(FALSE);
      break;
    case WM_LBUTTONUP:
      // The cap comes before the text, because UpdateSeriesText takes the increment from the edit
      // that the cap may rewrite.
      CapIncrementWhileDragging();
      UpdateSeriesText();
      UpdateData(FALSE);
      // The series is rebuilt when the rectangle is let go, not while it moves.
      Recompute(TRUE);
      break;
    case WM_KEYDOWN:
      UpdateSeriesText();
      UpdateData(FALSE);
      // A key that leaves the rectangle in place costs no rebuild.
      Recompute(TRUE);
      break;
    default:
      break;
  }
}

LRESULT CSurfaceToSeriesDlg::OnEditValidated(WPARAM, LPARAM) {
  UpdateData(TRUE);
  RegionFromSnake();
  const double dAvailable = AvailableProfiles();
  const LONG nHalf = SaturatedLong(dAvailable) / 2;
  LONG n = m_nIncrement;
  // The upper limit keeps at least two profiles: 9 available allow 1 to 4. A refused entry is
  // replaced by the last accepted increment, OK goes off and the preview series is left as it was.
  if (dAvailable > 1.0 && nHalf >= 1 && m_IncrementEdit.GetIntInRange(&n, 1, nHalf)) {
    m_nIncrement = static_cast<int>(n);
    m_IncrementEdit.SetInt(m_nIncrement);
    UpdateSeriesText();
    UpdateData(FALSE);
    Recompute(FALSE);
    return 0;
  }
  if (SaturatedLong(dAvailable) == 0) m_nIncrement = 1;
  m_IncrementEdit.SetInt(m_nIncrement);
  UpdateData(FALSE);
  EnableOk(FALSE);
  return 0;
}

void CSurfaceToSeriesDlg::OnIncrementFocus() {
  // Entering the edit selects one every n. The series is not rebuilt until the edit reports a
  // change to OnEditValidated.
  m_nProfileChoice = 1;
  UpdateData(FALSE);
}

void CSurfaceToSeriesDlg::OnDirection() {
  UpdateData(TRUE);
  // The limit on the increment changes with the direction. On 1000 columns by 40 rows, 30 fits
  // north-south profiles (up to 500) but not west-east ones (up to 20), so the count is taken
  // anew.
  UpdateSeriesText();
  UpdateData(FALSE);
  Recompute(FALSE);
}

void CSurfaceToSeriesDlg::OnProfileChoice() {
  // For one every n this value is provisional: the edit keeps its text, and UpdateSeriesText reads
  // it back into m_nIncrement. For every profile the edit is set to 1 as well, so both agree.
  m_nIncrement = 1;
  UpdateData(TRUE);
  if (m_nProfileChoice == 0) m_IncrementEdit.SetInt(1);
  UpdateSeriesText();
  UpdateData(FALSE);
  Recompute(FALSE);
}

void CSurfaceToSeriesDlg::OnCheck() { UpdateData(TRUE); }
