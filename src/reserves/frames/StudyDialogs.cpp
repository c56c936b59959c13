/*
 * Edits vertical scale preferences through an orientation, a range mode and numeric bounds. Clicks
 * and edits go into m_Prefs first, then UpdateControls rewrites the fields, read-only states and
 * radio buttons from it, so the controls only mirror the preferences. The radio buttons stand in a
 * different order from the stored values, and small tables translate both ways. m_Prefs must be
 * filled before OnInitDialog runs, since the units, the enabled choices and the first display come
 * from it.
 */
#include "StudyDialogs.h"

#include <cmath>

#include "MsgMap.h"
#include "resource.h"

namespace {
// Orientation index <-> display type, range index <-> range mode.
constexpr int kTypeOfOrientation[4] = {0, 2, 1, 3};
// Both directions hold the same numbers because only 1 and 2 trade places: type 2 is orientation
// 1, the centred button, and orientation 1 is type 2 again. A change to one table needs the
// matching change in its inverse.
constexpr int kOrientationOfType[4] = {0, 2, 1, 3};
constexpr int kModeOfRange[3] = {0, 2, 1};
constexpr int kRangeOfMode[3] = {0, 2, 1};
constexpr UINT kOrientationRadios[4] = {IDC_ZAX_HEIGHTS, IDC_ZAX_CENTERED, IDC_ZAX_DEPTHS, IDC_ZAX_ABSOLUTE};
constexpr UINT kRangeRadios[3] = {IDC_ZAX_AUTOMATIC, IDC_ZAX_FULL_SCALE, IDC_ZAX_IMPOSED};
constexpr UINT kExplanations[7] = {IDC_ZAX_HEIGHTS_TEXT,    IDC_ZAX_CENTERED_TEXT,   IDC_ZAX_DEPTHS_TEXT,
                                   IDC_ZAX_ABSOLUTE_TEXT,   IDC_ZAX_AUTOMATIC_TEXT,  IDC_ZAX_FULL_SCALE_TEXT,
                                   IDC_ZAX_IMPOSED_TEXT};

// The finite check also turns away infinities and NaN, which would otherwise spread into the
// bounds and the height.
BOOL ReadNumber(const CCustomEdit& edit, double& d) {
  return ParseWholeDouble(edit.GetCommittedText(), d) && std::isfinite(d);
}
}  // namespace

// Four orientations come first, then three range modes. An index here must mean the same choice in
// kBitmapIds, as OnInitDialog pairs the two arrays by position.
const UINT CZAxisDisplayPrefsDlg::kPictureIds[7] = {
    IDC_ZAX_HEIGHTS_PICTURE,   IDC_ZAX_CENTERED_PICTURE,   IDC_ZAX_DEPTHS_PICTURE, IDC_ZAX_ABSOLUTE_PICTURE,
    IDC_ZAX_AUTOMATIC_PICTURE, IDC_ZAX_FULL_SCALE_PICTURE, IDC_ZAX_IMPOSED_PICTURE};
const UINT CZAxisDisplayPrefsDlg::kBitmapIds[7] = {IDB_ZSCALE_HEIGHTS,   IDB_ZSCALE_CENTERED,   IDB_ZSCALE_DEPTHS,
                                                   IDB_ZSCALE_ABSOLUTE,  IDB_ZSCALE_AUTOMATIC,  IDB_ZSCALE_FULL_SCALE,
                                                   IDB_ZSCALE_IMPOSED};

BEGIN_MESSAGE_MAP(CZAxisDisplayPrefsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ZAX_HEIGHTS, &CZAxisDisplayPrefsDlg::OnOrientation)
ON_BN_CLICKED(IDC_ZAX_CENTERED, &CZAxisDisplayPrefsDlg::OnOrientation)
ON_BN_CLICKED(IDC_ZAX_DEPTHS, &CZAxisDisplayPrefsDlg::OnOrientation)
ON_BN_CLICKED(IDC_ZAX_ABSOLUTE, &CZAxisDisplayPrefsDlg::OnOrientation)
ON_BN_CLICKED(IDC_ZAX_AUTOMATIC, &CZAxisDisplayPrefsDlg::OnRangeMode)
ON_BN_CLICKED(IDC_ZAX_FULL_SCALE, &CZAxisDisplayPrefsDlg::OnRangeMode)
ON_BN_CLICKED(IDC_ZAX_IMPOSED, &CZAxisDisplayPrefsDlg::OnRangeMode)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CZAxisDisplayPrefsDlg::OnValueChanged)
END_MESSAGE_MAP()

CZAxisDisplayPrefsDlg::CZAxisDisplayPrefsDlg(CWnd* pParent) : CBaseDialog(IDD_ZAXIS_DISPLAY_PREFS, pParent) {}

// A static control does not take over a bitmap set with STM_SETIMAGE, so the dialog deletes the
// ones it loaded. Slots that were never filled stay null and are skipped.
CZAxisDisplayPrefsDlg::~CZAxisDisplayPrefsDlg() {
  for (HBITMAP& h : m_hPictures)
    if (h) ::DeleteObject(h);
}

BOOL CZAxisDisplayPrefsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  for (UINT id : kExplanations) AddHintTextColor(id);
  // The edits have to be attached before UpdateControls, at the end of this method, writes numbers
  // into them.
  m_RangeEdit.SubclassDlgItem(IDC_ZAX_RANGE, this);
  m_MaxEdit.SubclassDlgItem(IDC_ZAX_MAX, this);
  m_MinEdit.SubclassDlgItem(IDC_ZAX_MIN, this);
  m_HelpLink.SubclassDlgItem(IDC_ZAX_HELP_LINK, this);
  for (int i = 0; i < 7; ++i) {
    CStatic* pPicture = static_cast<CStatic*>(GetDlgItem(kPictureIds[i]));
    if (!pPicture) continue;
    m_hPictures[i] = static_cast<HBITMAP>(::LoadImage(nullptr, MAKEINTRESOURCE(kBitmapIds[i]), IMAGE_BITMAP, 0, 0,
                                                      LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
    if (m_hPictures[i]) pPicture->SendMessage(STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(m_hPictures[i]));
  }
  for (UINT id : {IDC_ZAX_RANGE_UNIT, IDC_ZAX_MAX_UNIT, IDC_ZAX_MIN_UNIT}) SetDlgItemText(id, m_Prefs.m_strUnit);
  // Type 3 is turned into type 2 when absolute heights are unavailable, so the dialog does not
  // open on a button that is disabled just below.
  if (!m_Prefs.m_bAbsoluteAvailable && m_Prefs.m_nDisplayType == 3) m_Prefs.m_nDisplayType = 2;
  for (int i = 0; i < 4; ++i)
    if (CWnd* w = GetDlgItem(kOrientationRadios[i]))
      w->EnableWindow(m_Prefs.IsDisplayTypeAllowed(kTypeOfOrientation[i]) && (i != 3 || m_Prefs.m_bAbsoluteAvailable));
  if (CWnd* w = GetDlgItem(IDC_ZAX_AUTOMATIC)) w->EnableWindow(m_Prefs.m_bAllowAutomatic);
  UpdateControls();
  return TRUE;
}

void CZAxisDisplayPrefsDlg::UpdateControls() {
  // A value out of range is shown as 0 without being corrected in m_Prefs: a stored type of 7
  // displays as the heights orientation until the user picks another.
  const int type = m_Prefs.m_nDisplayType >= 0 && m_Prefs.m_nDisplayType <= 3 ? m_Prefs.m_nDisplayType : 0;
  const int mode = m_Prefs.m_nRangeMode >= 0 && m_Prefs.m_nRangeMode <= 2 ? m_Prefs.m_nRangeMode : 0;
  m_nOrientation = kOrientationOfType[type];
  m_nRange = kRangeOfMode[mode];
  const double dMin = m_Prefs.GetMin(), dMax = m_Prefs.GetMax();
  m_MinEdit.SetDouble(TRUE, dMin);
  m_MaxEdit.SetDouble(TRUE, dMax);
  m_RangeEdit.SetDouble(TRUE, dMax - dMin);
  // Fields are editable only in mode 1, the imposed range. Types 0 and 1 then open just the
  // height. Types 2 and 3 open both bounds, and the height as well if m_bFilled is set.
  BOOL bRangeReadOnly = TRUE, bBoundsReadOnly = TRUE;
  if (mode == 1) {
    if (type == 0 || type == 1) {
      bRangeReadOnly = FALSE;
    } else {
      bBoundsReadOnly = FALSE;
      bRangeReadOnly = !m_Prefs.m_bFilled;
    }
  }
  m_RangeEdit.SetReadOnly(bRangeReadOnly);
  m_MaxEdit.SetReadOnly(bBoundsReadOnly);
  m_MinEdit.SetReadOnly(bBoundsReadOnly);
  CheckRadioButton(IDC_ZAX_HEIGHTS, IDC_ZAX_ABSOLUTE, kOrientationRadios[m_nOrientation]);
  for (UINT id : kRangeRadios) CheckDlgButton(id, id == kRangeRadios[m_nRange] ? BST_CHECKED : BST_UNCHECKED);
}

// The loop skips the orientation already shown, so clicking it again leaves the stored type alone
// and merely refreshes the controls.
void CZAxisDisplayPrefsDlg::OnOrientation() {
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(kOrientationRadios[i]) && i != m_nOrientation) {
      m_Prefs.m_nDisplayType = kTypeOfOrientation[i];
      break;
    }
  UpdateControls();
}

void CZAxisDisplayPrefsDlg::OnRangeMode() {
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(kRangeRadios[i])) {
      m_Prefs.m_nRangeMode = kModeOfRange[i];
      break;
    }
  UpdateControls();
}

LRESULT CZAxisDisplayPrefsDlg::OnValueChanged(WPARAM, LPARAM lParam) {
  // Meshes and images divide by the displayed height: a value that would make it 0 or negative, or
  // text that is no number, is refused and the previous value shown again.
  const double dMin = m_Prefs.GetMin(), dMax = m_Prefs.GetMax(), dHeight = dMax - dMin;
  double d = 0;
  // lParam carries the ID of the edit that changed. A refused value only breaks out of the switch,
  // so UpdateControls still runs and overwrites the rejected text from m_Prefs.
  switch (static_cast<UINT>(lParam)) {
    case IDC_ZAX_MIN:
      if (!ReadNumber(m_MinEdit, d) || d == dMax) break;
      m_Prefs.SetUserMin(d);
      // Past the top, the top moves up with it, keeping the former height.
      if (d > dMax) m_Prefs.SetUserMax(d + (dHeight > 0 ? dHeight : std::fabs(d) > 0 ? std::fabs(d) : 1));
      break;
    case IDC_ZAX_MAX:
      if (!ReadNumber(m_MaxEdit, d) || d == dMin) break;
      m_Prefs.SetUserMax(d);
      // The mirror case moves the bottom down. With bounds 2 and 10, a new top of 1 gives a bottom
      // of 1 - 8 = -7. Without a positive former height, the size of the typed value serves as
      // height, or 1 if that is zero.
      if (d < dMin) m_Prefs.SetUserMin(d - (dHeight > 0 ? dHeight : std::fabs(d) > 0 ? std::fabs(d) : 1));
      break;
    case IDC_ZAX_RANGE:
      if (!ReadNumber(m_RangeEdit, d) || d <= 0) break;
      m_Prefs.SetRangeHeight(d);
      break;
    default: return 0;
  }
  m_Prefs.SyncAbsoluteBounds();
  UpdateControls();
  return 0;
}
