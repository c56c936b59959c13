/*
 * Lets the user pick a window filter and its sizes, and previews the filtered surface and the
 * residue that the operator computes from them. Handlers read the controls into the members first,
 * adjust the lists or sizes, and write the members back; those that change the filter or a size
 * end in ComputePreview. Two pairs of sizes are kept: the current ones, which are computed with,
 * and the saved ones, which survive a spell under a 3 x 3 filter. The dialog owns both results
 * until GetRecord releases the wanted ones to the record.
 */
#include "SpatialFilteringDlg.h"

#include <algorithm>

#include "MsgMap.h"
#include "SpatialFilteringOperator.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The radios in tab order and the filter code of each.
constexpr UINT kFilterRadioIds[10] = {IDC_SF_MEDIAN,   IDC_SF_MEDIAN_DENOISING, IDC_SF_MEAN,    IDC_SF_GAUSSIAN,
                                      IDC_SF_MAXIMUM,  IDC_SF_MINIMUM,          IDC_SF_LAPLACIAN, IDC_SF_SOBEL_X,
                                      IDC_SF_SOBEL_Y,  IDC_SF_GRADIENT};
// DDX_Radio stores a radio's position in m_nFilter, and that position indexes this array, so its
// order must follow the radios' tab order.
constexpr SHORT kFilterCodes[10] = {SPATIAL_MEDIAN,  SPATIAL_MEDIAN_DENOISING, SPATIAL_MEAN,     SPATIAL_GAUSSIAN,
                                    SPATIAL_MAXIMUM, SPATIAL_MINIMUM,          SPATIAL_LAPLACIAN, SPATIAL_SOBEL_X,
                                    SPATIAL_SOBEL_Y, SPATIAL_GRADIENT};
// Must stay in ascending order: FillSizeLists keeps the last entry that does not exceed the size,
// and OnSizeChanged uses a list position directly as an index here.
constexpr int kSizes[8] = {1, 3, 5, 7, 9, 13, 19, 27};
constexpr UINT kFilterTypesHelp = 150011;

}  // namespace

BEGIN_MESSAGE_MAP(CSpatialFilteringDlg, CKXDialog)
ON_BN_CLICKED(IDC_SF_WANT_FILTERED, &CSpatialFilteringDlg::OnWantFiltered)
ON_BN_CLICKED(IDC_SF_WANT_RESIDUE, &CSpatialFilteringDlg::OnWantResidue)
ON_BN_CLICKED(IDC_SF_MEDIAN, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_MEDIAN_DENOISING, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_MEAN, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_GAUSSIAN, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_MAXIMUM, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_MINIMUM, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_LAPLACIAN, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_SOBEL_X, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_SOBEL_Y, &CSpatialFilteringDlg::OnFilterType)
ON_BN_CLICKED(IDC_SF_GRADIENT, &CSpatialFilteringDlg::OnFilterType)
ON_CBN_SELCHANGE(IDC_SF_X_SIZE, &CSpatialFilteringDlg::OnXSizeChanged)
ON_CBN_SELCHANGE(IDC_SF_Y_SIZE, &CSpatialFilteringDlg::OnYSizeChanged)
ON_BN_CLICKED(IDC_SF_SAME_SIZE, &CSpatialFilteringDlg::OnSameSize)
END_MESSAGE_MAP()

CSpatialFilteringDlg::CSpatialFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SPATIAL_FILTERING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
  m_bOwnProgressWindow = TRUE;
  m_bMacro = nMacroMode != 0;
}

CSpatialFilteringDlg::~CSpatialFilteringDlg() = default;

void CSpatialFilteringDlg::SetRecord(CSpatialFilteringDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_bMacro = record.m_bMacroMode;
  SetFilterType(record.m_nFilterType);
  // Stored sizes outside the list take its nearest smaller entry when the lists are filled.
  m_nXSize = static_cast<int>(std::min<UINT>(record.m_nWidth, 27));
  // The limit is applied while the value is unsigned, for both sizes, so a huge stored size
  // becomes 27 and cannot turn into a negative int.
  m_nYSize = static_cast<int>(std::min<UINT>(record.m_nHeight, 27));
  m_nSavedXSize = m_nXSize, m_nSavedYSize = m_nYSize;
  m_bWantFiltered = record.m_bWantFiltered ? TRUE : FALSE;
  m_bWantResidue = record.m_bWantOpposite ? TRUE : FALSE;
  m_bSameSize = record.m_bUseSameSize ? TRUE : FALSE;
}

void CSpatialFilteringDlg::GetRecord(CSpatialFilteringDialogRecord& record) {
  record.m_nFilterType = static_cast<SHORT>(GetFilterType());
  record.m_bWantOpposite = m_bWantResidue;
  record.m_nHeight = static_cast<UINT>(m_nYSize);
  record.m_nWidth = static_cast<UINT>(m_nXSize);
  record.m_bWantFiltered = m_bWantFiltered;
  record.m_bUseSameSize = m_bSameSize;
  // Ownership passes to the record with release; a result that is not wanted stays here and is
  // freed with the dialog.
  if (m_bWantFiltered && m_pFiltered) record.m_PreviewResults.Add(m_pFiltered.release());
  if (m_bWantResidue && m_pResidue) record.m_PreviewResults.Add(m_pResidue.release());
}

void CSpatialFilteringDlg::SetFilterType(int nCode) {
  m_nFilter = 0;
  if (nCode < 1 || nCode > 9) return;
  for (int i = 0; i < 10; ++i)
    if (kFilterCodes[i] == nCode) m_nFilter = i;
}

int CSpatialFilteringDlg::GetFilterType() const { return m_nFilter >= 0 && m_nFilter < 10 ? kFilterCodes[m_nFilter] : 0; }

BOOL CSpatialFilteringDlg::IsThreeOnlyFilter() const {
  const int code = GetFilterType();
  return m_nFilter >= 0 && (code == SPATIAL_GAUSSIAN || code == SPATIAL_SOBEL_X || code == SPATIAL_SOBEL_Y);
}

void CSpatialFilteringDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SF_WANT_FILTERED, m_bWantFiltered);
  DDX_Check(pDX, IDC_SF_WANT_RESIDUE, m_bWantResidue);
  DDX_Check(pDX, IDC_SF_SAME_SIZE, m_bSameSize);
  DDX_Radio(pDX, IDC_SF_MEDIAN, m_nFilter);
}

BOOL CSpatialFilteringDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    m_Link.SubclassDlgItem(IDC_SF_LINK, this);
    m_Link.SetHelpTopic(kFilterTypesHelp);
    RECT rc[3];
    const UINT places[3] = {IDC_SF_SOURCE_PLACE, IDC_SF_FILTERED_PLACE, IDC_SF_RESIDUE_PLACE};
    CSurfaceView* views[3] = {&m_SourceView, &m_FilteredView, &m_ResidueView};
    const UINT ids[3] = {IDC_SF_SOURCE_VIEW, IDC_SF_FILTERED_VIEW, IDC_SF_RESIDUE_VIEW};
    if (!m_pSource) AfxThrowInvalidArgException();
    // The source view alone gets something to show now; the other two start empty and are filled
    // by ComputePreview. A failure on the way throws, and the catch below closes the dialog with
    // IDABORT.
    for (int i = 0; i < 3; ++i) {
      if (!ControlRectInDialog(this, places[i], rc[i]) ||
          !views[i]->Create(i == 0 ? m_pSource : nullptr, rc[i].left, rc[i].top, rc[i].right, rc[i].bottom, 1, 1, 0.0,
                            0.0, this, ids[i]))
        AfxThrowInvalidArgException();
      views[i]->m_bShowNonMeasured = TRUE;
    }
    if (m_bMacro) {
      EnableDialogItem(this, IDC_SF_WANT_FILTERED, FALSE);
      EnableDialogItem(this, IDC_SF_WANT_RESIDUE, FALSE);
    }
    // No result exists yet, so this disables OK until ComputePreview has delivered one that is
    // wanted.
    ApplyOkRule();
    m_nXSize = m_nSavedXSize, m_nYSize = m_nSavedYSize;
    // The radio and the checks come from the members here, before the lists read the filter.
    UpdateData(FALSE);
    FillSizeLists();
    UpdateData(FALSE);
    ComputePreview();
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void CSpatialFilteringDlg::FillSizeLists() {
  const BOOL bThreeOnly = IsThreeOnlyFilter();
  if (bThreeOnly) {
    // Sizes already at 3 x 3 are not saved again. With 7 x 5 under the mean, choosing Gaussian
    // saves 7 and 5 and sets 3 x 3; going on to a Sobel filter must not replace the saved pair
    // with 3 and 3. Back on the mean, the branch below restores 7 x 5.
    if (m_nXSize != 3 || m_nYSize != 3) m_nSavedXSize = m_nXSize, m_nSavedYSize = m_nYSize;
    m_nXSize = m_nYSize = 3;
  } else {
    m_nXSize = m_nSavedXSize, m_nYSize = m_nSavedYSize;
  }
  for (auto [id, size] : {std::pair{IDC_SF_X_SIZE, m_nXSize}, std::pair{IDC_SF_Y_SIZE, m_nYSize}}) {
    auto* list = static_cast<CComboBox*>(GetDlgItem(id));
    if (!list) continue;
    list->ResetContent();
    int selected = 0, n = 0;
    for (int s : kSizes) {
      if (bThreeOnly && s != 3) continue;
      CString text;
      text.Format(u"%d", s);
      list->AddString(text);
      // n counts the entries added, so it is the position in this list even when sizes are
      // skipped. For a size of 12 the last match is 9, at position 4; in a 3 x 3 list the single
      // entry is at position 0.
      if (s <= size) selected = n;
      ++n;
    }
    list->SetCurSel(selected);
  }
}

void CSpatialFilteringDlg::OnSizeChanged(UINT nList) {
  UpdateData(TRUE);
  auto* list = static_cast<CComboBox*>(GetDlgItem(nList == IDC_X_LIST ? IDC_SF_X_SIZE : IDC_SF_Y_SIZE));
  auto* other = static_cast<CComboBox*>(GetDlgItem(nList == IDC_X_LIST ? IDC_SF_Y_SIZE : IDC_SF_X_SIZE));
  if (!list || !other) return;
  const int count = std::min(list->GetCount(), 8);
  // GetCurSel gives -1 when nothing is selected, which becomes 0. The inner max keeps the upper
  // bound from falling below the lower one when the list is empty, as std::clamp requires.
  const int index = std::clamp(list->GetCurSel(), 0, std::max(count - 1, 0));
  // A 3 x 3 filter's list holds one entry at position 0, where kSizes has 1, so the size cannot be
  // looked up by position in that case.
  const int size = IsThreeOnlyFilter() ? 3 : kSizes[index];
  int& mine = nList == IDC_X_LIST ? m_nXSize : m_nYSize;
  int& minesSaved = nList == IDC_X_LIST ? m_nSavedXSize : m_nSavedYSize;
  int& others = nList == IDC_X_LIST ? m_nYSize : m_nXSize;
  int& othersSaved = nList == IDC_X_LIST ? m_nSavedYSize : m_nSavedXSize;
  // Under a 3 x 3 filter the user's sizes stay saved for the next filter.
  const BOOL bSave = !IsThreeOnlyFilter();
  mine = size;
  if (bSave) minesSaved = size;
  if (m_bSameSize) {
    // Both lists are filled with the same entries, so one position means the same size in each:
    // choosing 9 along X, position 4, selects 9 along Y as well.
    other->SetCurSel(index);
    others = mine;
    if (bSave) othersSaved = mine;
  }
  UpdateData(FALSE);
  ComputePreview();
}

void CSpatialFilteringDlg::OnSameSize() {
  UpdateData(TRUE);
  if (!m_bSameSize) return;
  // Ticking the box takes the smaller size for both axes, but at least 3: 9 x 5 becomes 5 x 5, and
  // 7 x 1 becomes 3 x 3. The floor avoids ending at 1 x 1, for which ComputePreview makes no
  // result.
  m_nXSize = m_nYSize = std::max(std::min(m_nXSize, m_nYSize), 3);
  // The saved pair needs the same treatment, because FillSizeLists reloads the current sizes from
  // it unless the filter is a 3 x 3 one.
  m_nSavedXSize = m_nSavedYSize = std::max(std::min(m_nSavedXSize, m_nSavedYSize), 3);
  FillSizeLists();
  UpdateData(FALSE);
  ComputePreview();
}

void CSpatialFilteringDlg::OnFilterType() {
  UpdateData(TRUE);
  // The radio has to be read before this, since the filter decides both which sizes are listed and
  // whether the saved ones return.
  FillSizeLists();
  UpdateData(FALSE);
  ComputePreview();
}

// Nothing is recomputed: the preview holds both results whatever the checks say, so a check can
// change just the state of OK.
void CSpatialFilteringDlg::OnWantFiltered() {
  UpdateData(TRUE);
  ApplyOkRule();
}

void CSpatialFilteringDlg::OnWantResidue() {
  UpdateData(TRUE);
  ApplyOkRule();
}

void CSpatialFilteringDlg::ApplyOkRule() {
  EnableDialogItem(this, IDOK, (m_pFiltered && m_bWantFiltered) || (m_pResidue && m_bWantResidue));
}

void CSpatialFilteringDlg::ShowResult(CSurfaceView& view, CKXMatrix16* pResult) {
  view.SetStudiable(pResult, TRUE);
  view.DiscardImage();
  view.SetZoomWindow(1, 1, 0.0, 0.0);
  view.Invalidate();
}

void CSpatialFilteringDlg::ComputePreview() {
  if (!m_SourceView.IsCreated()) return;
  // The views let go of the results before they are freed (a progress step repaints them).
  m_FilteredView.SetStudiable(nullptr, FALSE);
  m_ResidueView.SetStudiable(nullptr, FALSE);
  m_pFiltered.reset();
  m_pResidue.reset();
  // A window of one point has no neighbours to filter with, so the operator is not called; both
  // results stay null and OK is disabled.
  if (m_nXSize == 1 && m_nYSize == 1) {
    EnableDialogItem(this, IDOK, FALSE);
    ShowResult(m_FilteredView, nullptr);
    ShowResult(m_ResidueView, nullptr);
    return;
  }
  auto* op = dynamic_cast<CSpatialFilteringOperator*>(m_pOperator);
  BeginWaitCursor();
  if (op) {
    // The two TRUE arguments ask for both results, so that either can be ticked later without
    // another run. They are then moved out of the operator's members into the dialog's.
    op->ComputeSpatialFilter(static_cast<SHORT>(GetFilterType()), static_cast<UINT>(m_nXSize),
                             static_cast<UINT>(m_nYSize), TRUE, TRUE);
    m_pFiltered = std::move(op->m_pFiltered);
    m_pResidue = std::move(op->m_pResidue);
  }
  // A result that was not made cannot be wanted. The members are cleared before UpdateData shows
  // them and before ApplyOkRule reads them.
  if (!m_pFiltered) m_bWantFiltered = FALSE;
  if (!m_pResidue) m_bWantResidue = FALSE;
  ShowResult(m_FilteredView, m_pFiltered.get());
  ShowResult(m_ResidueView, m_pResidue.get());
  if (!m_bMacro) {
    EnableDialogItem(this, IDC_SF_WANT_FILTERED, m_pFiltered != nullptr);
    EnableDialogItem(this, IDC_SF_WANT_RESIDUE, m_pResidue != nullptr);
  }
  EndWaitCursor();
  UpdateData(FALSE);
  ApplyOkRule();
}

CSurfaceView* CSpatialFilteringDlg::HitTestPreview(POINT* pPoint, UINT) {
  // The frames are tried in turn and the first hit wins.
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_SF_SOURCE_PLACE, &m_SourceView, pPoint)) return v;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_SF_FILTERED_PLACE, &m_FilteredView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_SF_RESIDUE_PLACE, &m_ResidueView, pPoint);
}
