/*
 * Holds the questions asked while data is imported: which layers to load, the size of a picture,
 * the light direction of a grazing-light picture, the units, the height of a Brammel count, the
 * sampling of an outline and the layout of a text file. The dialogs are independent; a caller sets
 * members, runs one modally and reads the members after OK. Some remember their answers: the layer
 * palette and picture sizes use fixed profile sections, while the Brammel and text dialogs load
 * and save in a section the caller names. Numbers read from the profile are checked before use,
 * and a refused entry keeps its dialog open.
 */
#include "ImportDialogs.h"

#include <algorithm>
#include <cmath>

#include "DIB.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "UnitFamilies.h"
#include "RegistryHelpers.h"
#include "StandardColors.h"
#include "WndDC.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kLayerPaletteSection = u"Settings\\Palettes\\MultiFileLoadingPalette";
constexpr const WCHAR* kBmpSection = u"Dialogs\\BmpImport";
constexpr double kMinSize = 1e-20;
constexpr double kMaxSize = 1e+100;
constexpr double kBrammelDefault = 0.038;
// Passed as the default when the scale is read, so getting it back means that nothing was stored.
constexpr double kBrammelNothing = -999;
// The palette menu's commands: first + index.
constexpr UINT kPaletteMenuFirst = 100;

// The palettes the button offers, made once.
const CKXPaletteArray& OfferedPalettes() {
  // The static object owns the palettes and deletes them at program exit. Pointers taken from the
  // array are borrowed and must not be deleted by a caller.
  static struct TOffered {
    CKXPaletteArray palettes;
    TOffered() { CreateDefaultPalettes(palettes); }
    ~TOffered() {
      for (INT_PTR i = 0; i < palettes.GetSize(); ++i) delete palettes[i];
    }
  } s_offered;
  return s_offered.palettes;
}

// Null for an index outside the array, which callers have to allow for.
CKXPalette* OfferedPalette(int nIndex) {
  const CKXPaletteArray& a = OfferedPalettes();
  return nIndex >= 0 && nIndex < a.GetSize() ? a[nIndex] : nullptr;
}

// A stored number taken only when finite and inside the dialog's range.
double StoredSize(const WCHAR* pszEntry, double dDefault) {
  // The default also replaces a value that is present but unusable, such as 0, a negative number
  // or NaN.
  const double v = CRegistryHelpers::ReadUserRegistryDouble(kBmpSection, pszEntry, dDefault);
  return std::isfinite(v) && v >= kMinSize && v <= kMaxSize ? v : dDefault;
}

// The tolerance is relative: for a wanted 1e-7 the factor may differ by 1e-13. An exact comparison
// could miss a factor that was computed or stored with rounding.
bool NearFactor(double dFactor, double dWanted) { return std::fabs(dFactor - dWanted) <= 1e-6 * dWanted; }

// Both tables have seven entries, with the micro units in two spellings so that a stored text in
// either spelling is found. The Å option replaces the "nm" entries and has no effect on the
// imperial table.
void FillLengthUnits(CComboBox& box, const CNumbersPrefs& prefs, bool bAngstrom) {
  static const WCHAR* const metric[] = {u"m", u"mm", u"um", u"µm", u"nm", u"nm", u"pm"};
  static const WCHAR* const imperial[] = {u"kin", u"in", u"mil", u"mil", u"uin", u"µin", u"nin"};
  for (const WCHAR* unit : prefs.m_bMetricSystem ? metric : imperial)
    box.AddString(bAngstrom && CString(unit) == u"nm" ? u"Å" : unit);
}

// An empty or unknown text selects the second entry. This happens, for instance, when "in" was
// stored and the list now holds metric units.
void SelectUnit(CComboBox& box, const CString& strUnit) {
  const int n = strUnit.IsEmpty() ? -1 : box.FindStringExact(-1, strUnit);
  box.SetCurSel(n >= 0 ? n : 1);
}

// Empty when nothing is selected.
CString SelectedText(const CComboBox& box) {
  CString s;
  const int n = box.GetCurSel();
  if (n >= 0) box.GetLBText(n, s);
  return s;
}

}  // namespace

// ---- the layer list ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLayerCheckList, CKXListCtrl)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CLayerCheckList::OnLButtonDown(UINT nFlags, CPoint point) {
  int row = -1;
  // A click in the tick column is used up here and does not reach the base class. Clicks elsewhere
  // keep the list's normal behaviour.
  if (HitTestButtonColumn(point, &row) && row >= 0 && row < GetItemCount()) {
    CUIntArray states;
    GetCheckStates(states);
    // A row without a state counts as ticked, so its first click unticks it.
    if (states.GetSize() <= row) states.SetAtGrow(row, 1);
    states[row] = states[row] ? 0 : 1;
    SetCheckStates(states);
    Invalidate();
    // Tells the parent as a button would, which is why the dialog can handle it with
    // ON_BN_CLICKED. The message is sent after the new states are set because the handler counts
    // them at once.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    return;
  }
  CKXListCtrl::OnLButtonDown(nFlags, point);
}

// ---- the layers of a multi-layer file ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLoadMultiLayerStudiableDlg, CBaseDialog)
ON_BN_CLICKED(IDC_LAYER_LIST, &CLoadMultiLayerStudiableDlg::OnListTicked)
ON_BN_CLICKED(IDC_LAYER_PALETTE, &CLoadMultiLayerStudiableDlg::OnPaletteButton)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CLoadMultiLayerStudiableDlg::CLoadMultiLayerStudiableDlg(int nRequired, CWnd* pParent)
    : CBaseDialog(IDD_LOAD_MULTI_LAYER, pParent), m_nRequired(nRequired) {
  // The palette is stored by content, not by index, so the matching offered one is searched for.
  // If none is equal, the index keeps its initial value.
  CKXPalette stored;
  if (stored.LoadFromProfile(kLayerPaletteSection)) {
    const CKXPaletteArray& offered = OfferedPalettes();
    for (INT_PTR i = 0; i < offered.GetSize(); ++i)
      if (offered[i] && offered[i]->IsEqual(&stored)) {
        m_nPalette = static_cast<int>(i);
        break;
      }
  }
}

CLoadMultiLayerStudiableDlg::~CLoadMultiLayerStudiableDlg() = default;

// Has to run before the dialog opens, since OnInitDialog makes the rows from these items. An
// element that is null or not a CKXObject still gets an item, with no object, kind 0 and an empty
// name, so that row i goes on matching tick flag i.
void CLoadMultiLayerStudiableDlg::FillLayerList(const CObArray& studiables) {
  for (INT_PTR i = 0; i < studiables.GetSize(); ++i) {
    const auto* s = dynamic_cast<const CKXObject*>(studiables[i]);
    auto* item = new CBankItem;
    // The item receives a clone, so the list does not depend on the caller's object. The id counts
    // from 1: element 0 becomes id 1.
    item->m_pStudiable = s ? s->Clone() : nullptr;
    item->m_nKind = item->m_pStudiable ? item->m_pStudiable->GetStudiableType() : 0;
    item->m_nId = static_cast<int>(i) + 1;
    item->m_strName = s ? s->GetName() : CString();
    m_Items.AddTail(item);
  }
}

void CLoadMultiLayerStudiableDlg::SetLayerTicks(const CUIntArray& flags) { m_Ticks.Copy(flags); }

void CLoadMultiLayerStudiableDlg::GetLayerTicks(CUIntArray& flags) const { flags.Copy(m_Ticks); }

BOOL CLoadMultiLayerStudiableDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CRect frame(7, 7, 250, 250);
  if (CWnd* place = GetDlgItem(IDC_LAYER_LIST_FRAME)) {
    place->GetWindowRect(&frame);
    ScreenToClient(&frame);
  }
  // The list window must exist before the palette, rows and ticks are given to it. The frame
  // control only marks the place, and the fixed rectangle serves if it is absent.
  m_List.CreateList(frame, this, &m_Items, nullptr, FALSE, TRUE);
  m_List.SetPalette(OfferedPalette(m_nPalette));
  int row = 0;
  for (POSITION pos = m_Items.GetHeadPosition(); pos; ++row) m_List.InsertStudiableItem(row, m_Items.GetNext(pos));
  // Rows beyond the flags start ticked.
  CUIntArray states;
  // Only an explicit 0 unticks a row. With three rows and the flags {0, 1} the states become 0, 1,
  // 1.
  for (int i = 0; i < row; ++i) states.Add(i < m_Ticks.GetSize() && m_Ticks[i] == 0 ? 0 : 1);
  m_List.SetCheckStates(states);
  UpdateOkButton();
  return TRUE;
}

int CLoadMultiLayerStudiableDlg::CountTicks() const {
  CUIntArray states;
  m_List.GetCheckStates(states);
  int n = 0;
  // States beyond the last row are not counted.
  for (INT_PTR i = 0; i < states.GetSize() && i < m_List.GetItemCount(); ++i) n += states[i] ? 1 : 0;
  return n;
}

void CLoadMultiLayerStudiableDlg::UpdateOkButton() {
  const int n = CountTicks();
  // A required number of -1 accepts one or more layers; another value must be met exactly. OnOK
  // applies the same rule, so the two have to be changed together.
  const BOOL bOk = m_nRequired == -1 ? n > 0 : n == m_nRequired;
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bOk);
}

void CLoadMultiLayerStudiableDlg::OnListTicked() { UpdateOkButton(); }

void CLoadMultiLayerStudiableDlg::OnOK() {
  const int n = CountTicks();
  // Tested again here so that a call not coming from the button cannot accept a wrong number of
  // layers.
  if (m_nRequired == -1 ? n == 0 : n != m_nRequired) return;
  CUIntArray states;
  m_List.GetCheckStates(states);
  m_Ticks.RemoveAll();
  // The flags are rebuilt with one entry per row, and only on acceptance; after Cancel
  // GetLayerTicks still returns what was set before.
  for (int i = 0; i < m_List.GetItemCount(); ++i) m_Ticks.Add(i < states.GetSize() && states[i] ? 1 : 0);
  CBaseDialog::OnOK();
}

void CLoadMultiLayerStudiableDlg::DrawPaletteRamp(CDC* pDC, const CRect& rect, const CKXPalette* pPalette) {
  COLORREF colours[251] = {};
  // Without a palette, or when it yields no colours, the ramp is grey from black to RGB(250, 250,
  // 250).
  if (!pPalette || !pPalette->GetColours(251, colours, 251, 0))
    for (int i = 0; i <= 250; ++i) colours[i] = RGB(i, i, i);
  const int h = rect.Height();
  for (int y = 0; y < h; ++y) {
    const int level = h > 1 ? y * 250 / (h - 1) : 0;
    pDC->FillSolidRect(rect.left, rect.top + y, rect.Width(), 1, colours[std::clamp(level, 0, 250)]);
  }
}

void CLoadMultiLayerStudiableDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (nIDCtl != IDC_LAYER_PALETTE || !lpDrawItemStruct) {
    CBaseDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
    return;
  }
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  DrawPaletteRamp(pDC, CRect(lpDrawItemStruct->rcItem), OfferedPalette(m_nPalette));
}

void CLoadMultiLayerStudiableDlg::ChoosePalette(int nIndex) {
  CKXPalette* p = OfferedPalette(nIndex);
  // An index with no palette changes nothing, neither on screen nor in the profile.
  if (!p) return;
  m_nPalette = nIndex;
  if (m_List.m_hWnd) m_List.SetPalette(p);
  if (CWnd* button = GetDlgItem(IDC_LAYER_PALETTE)) button->Invalidate();
  // Stored at once, so the choice is kept even if the dialog is then cancelled.
  p->SaveToProfile(kLayerPaletteSection);
}

void CLoadMultiLayerStudiableDlg::OnPaletteButton() {
  CWnd* button = GetDlgItem(IDC_LAYER_PALETTE);
  if (!button) return;
  HMENU hMenu = CreatePopupMenu();
  const CKXPaletteArray& offered = OfferedPalettes();
  for (INT_PTR i = 0; i < offered.GetSize(); ++i) {
    CString text;
    text.Format(u"Palette %d", static_cast<int>(i) + 1);
    // Commands start at 100 because TrackPopupMenu returns 0 when the menu is dismissed, and index
    // 0 would look the same. "Palette 1" is command 100, index 0.
    AppendMenu(hMenu, MF_STRING | (i == m_nPalette ? MF_CHECKED : 0), kPaletteMenuFirst + i, text);
  }
  CRect r;
  button->GetWindowRect(&r);
  // TPM_RETURNCMD hands the command back as the result, so no message handler is needed and the
  // menu can be destroyed right away.
  const int chosen = TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.bottom, 0, m_hWnd, nullptr);
  DestroyMenu(hMenu);
  if (chosen >= static_cast<int>(kPaletteMenuFirst)) ChoosePalette(chosen - static_cast<int>(kPaletteMenuFirst));
}

// ---- the size of a picture or of counted data ------------------------------------------------------

BEGIN_MESSAGE_MAP(CImportFromBitmapDlg, CBaseDialog)
ON_BN_CLICKED(IDC_BMP_GREY_LEVELS, &CImportFromBitmapDlg::OnZMeaning)
ON_BN_CLICKED(IDC_BMP_SIZE_IN_Z, &CImportFromBitmapDlg::OnZMeaning)
ON_BN_CLICKED(IDC_BMP_RESOLUTION_IN_Z, &CImportFromBitmapDlg::OnZMeaning)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CImportFromBitmapDlg::OnValueEdited)
END_MESSAGE_MAP()

CImportFromBitmapDlg::CImportFromBitmapDlg(const CNumbersPrefs& prefs, CWnd* pParent)
    : CBaseDialog(IDD_IMPORT_FROM_BITMAP, pParent), m_Prefs(prefs) {}

// Which number applies follows from the chosen meaning: 1 the size in Z, 2 the resolution. For
// grey levels the factor is a neutral 1.
double CImportFromBitmapDlg::GetZValue() const {
  switch (m_nZMeaning) {
    case 1: return m_dZSize;
    case 2: return m_dZResolution;
    default: return 1.0;
  }
}

BOOL CImportFromBitmapDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // The listed controls must be in the template; without one of them the dialog ends with 3, which
  // is neither OK nor Cancel.
  for (UINT id : {IDC_BMP_GREY_LEVELS, IDC_BMP_SIZE_IN_Z, IDC_BMP_RESOLUTION_IN_Z, IDC_BMP_Y_SIZE, IDC_BMP_Z_SIZE,
                  IDC_BMP_Z_RESOLUTION})
    if (!GetDlgItem(id)) {
      EndDialog(3);
      return TRUE;
    }
  if (m_bUseTitle == 1) SetWindowText(m_strTitle);
  // The edit objects must be attached to their controls before SetDouble can show a value in them.
  m_XSize.SubclassDlgItem(IDC_BMP_X_SIZE, this);
  m_YSize.SubclassDlgItem(IDC_BMP_Y_SIZE, this);
  m_ZSize.SubclassDlgItem(IDC_BMP_Z_SIZE, this);
  m_ZResolution.SubclassDlgItem(IDC_BMP_Z_RESOLUTION, this);
  // Å is offered only if a fixed base unit is in use, not the best-unit choice, and its factor is
  // 1e-7. X and Y share one answer; Z has its own.
  const bool bXYAngstrom = !m_Prefs.m_bBestUnitXY && NearFactor(m_Prefs.m_dBaseUnitXYFactor, 1e-7);
  const bool bZAngstrom = !m_Prefs.m_bBestUnitZ && NearFactor(m_Prefs.m_dBaseUnitZFactor, 1e-7);
  const UINT lists[] = {IDC_BMP_X_UNIT, IDC_BMP_Y_UNIT, IDC_BMP_Z_SIZE_UNIT, IDC_BMP_Z_RESOLUTION_UNIT};
  for (UINT id : lists)
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(id)))
      FillLengthUnits(*box, m_Prefs, id == IDC_BMP_X_UNIT || id == IDC_BMP_Y_UNIT ? bXYAngstrom : bZAngstrom);

  const CString xUnit = ShellGetProfileString(kBmpSection, u"XAxisUnit", u"");
  const CString yUnit = ShellGetProfileString(kBmpSection, u"YAxisUnit", u"");
  const CString zUnit = ShellGetProfileString(kBmpSection, u"ZAxisUnit", u"");
  m_dXSize = StoredSize(u"XAxisLength", 1.0);
  m_dYSize = StoredSize(u"YAxisLength", 1.0);
  m_dZSize = StoredSize(u"ZAxisLength", 1.0);
  m_dZResolution = StoredSize(u"ZAxisSpacing", 1.0);
  // A stored number outside 0 to 2 falls back to 1, the size in Z. The value is added to a control
  // id below, so it must stay in this range.
  const int nSel = static_cast<int>(ShellGetProfileInt(kBmpSection, u"ZAxisSelection", 1));
  m_nZMeaning = nSel >= 0 && nSel <= 2 ? nSel : 1;
  SelectUnit(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_X_UNIT)), xUnit);
  SelectUnit(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Y_UNIT)), yUnit);
  // Both Z lists start from the same stored unit, since the profile has a single entry for it.
  SelectUnit(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Z_SIZE_UNIT)), zUnit);
  SelectUnit(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Z_RESOLUTION_UNIT)), zUnit);
  m_XSize.SetDouble(TRUE, m_dXSize);
  m_YSize.SetDouble(TRUE, m_dYSize);
  m_ZSize.SetDouble(TRUE, m_dZSize);
  m_ZResolution.SetDouble(TRUE, m_dZResolution);
  // Relies on the three radio ids being consecutive and in the order of the meanings: the first
  // plus 2 is the resolution. OnZMeaning subtracts the same base to get the meaning back.
  CheckRadioButton(IDC_BMP_GREY_LEVELS, IDC_BMP_RESOLUTION_IN_Z, IDC_BMP_GREY_LEVELS + m_nZMeaning);
  for (UINT id : {IDC_BMP_Y_SIZE, IDC_BMP_Y_UNIT})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bEnableY);
  for (UINT id : {IDC_BMP_GREY_LEVELS, IDC_BMP_SIZE_IN_Z, IDC_BMP_RESOLUTION_IN_Z})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bEnableZ);
  EnableZControls();
  return TRUE;
}

void CImportFromBitmapDlg::EnableZControls() {
  const struct {
    UINT edit, list;
    int meaning;
  } rows[] = {{IDC_BMP_Z_SIZE, IDC_BMP_Z_SIZE_UNIT, 1}, {IDC_BMP_Z_RESOLUTION, IDC_BMP_Z_RESOLUTION_UNIT, 2}};
  for (const auto& r : rows) {
    // A Z edit and its list are on only while Z is enabled at all and their own meaning is chosen,
    // so at most one pair is on.
    const BOOL bOn = m_bEnableZ && m_nZMeaning == r.meaning;
    if (CWnd* w = GetDlgItem(r.edit)) w->EnableWindow(bOn);
    if (CWnd* w = GetDlgItem(r.list)) w->EnableWindow(bOn);
  }
}

void CImportFromBitmapDlg::OnZMeaning() {
  const int id = GetCheckedRadioButton(IDC_BMP_GREY_LEVELS, IDC_BMP_RESOLUTION_IN_Z);
  // The result is 0 when no radio is checked, and then the former meaning stays.
  if (id) m_nZMeaning = id - IDC_BMP_GREY_LEVELS;
  EnableZControls();
}

LRESULT CImportFromBitmapDlg::OnValueEdited(WPARAM, LPARAM lParam) {
  const struct {
    UINT id;
    CCustomEdit* edit;
    double* value;
  } rows[] = {{IDC_BMP_X_SIZE, &m_XSize, &m_dXSize},
              {IDC_BMP_Y_SIZE, &m_YSize, &m_dYSize},
              {IDC_BMP_Z_SIZE, &m_ZSize, &m_dZSize},
              {IDC_BMP_Z_RESOLUTION, &m_ZResolution, &m_dZResolution}};
  for (const auto& r : rows) {
    // The message's lParam carries the id of the edit that changed; only that edit is read.
    if (static_cast<UINT>(lParam) != r.id) continue;
    double v = *r.value;
    if (r.edit->GetDoubleInRange(&v, kMinSize, kMaxSize)) *r.value = v;
    else r.edit->SetDouble(TRUE, *r.value);  // the former value comes back
  }
  return 0;
}

void CImportFromBitmapDlg::OnOK() {
  // A value still being typed is taken now, or refused with the edit's prompt (the dialog stays).
  const struct {
    CCustomEdit* edit;
    double* value;
  } rows[] = {{&m_XSize, &m_dXSize}, {&m_YSize, &m_dYSize}, {&m_ZSize, &m_dZSize}, {&m_ZResolution, &m_dZResolution}};
  for (const auto& r : rows) {
    // A disabled edit is not checked, so an input that does not apply cannot block OK. Its member
    // keeps the value it had.
    if (!r.edit->m_hWnd || !r.edit->IsWindowEnabled()) continue;
    r.edit->CommitText();
    double v = *r.value;
    if (!r.edit->GetDoubleInRange(&v, kMinSize, kMaxSize)) {
      r.edit->SetDouble(TRUE, *r.value);
      return;
    }
    *r.value = v;
  }
  // Reached only when the enabled edits have passed, so a refusal writes nothing to the profile.
  m_strXUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_X_UNIT)));
  m_strYUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Y_UNIT)));
  const CString zSizeUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Z_SIZE_UNIT)));
  const CString zResUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_BMP_Z_RESOLUTION_UNIT)));
  // For grey levels the unit handed to the caller is a text from the resources, not a length unit.
  m_strZUnit = m_nZMeaning == 1 ? zSizeUnit : m_nZMeaning == 2 ? zResUnit : LoadStringById(IDS_UNIT_GREY_LEVELS);
  ShellWriteProfileString(kBmpSection, u"XAxisUnit", m_strXUnit);
  CRegistryHelpers::WriteUserRegistryDouble(kBmpSection, u"XAxisLength", m_dXSize);
  ShellWriteProfileString(kBmpSection, u"YAxisUnit", m_strYUnit);
  CRegistryHelpers::WriteUserRegistryDouble(kBmpSection, u"YAxisLength", m_dYSize);
  // The grey-level text is never stored here: in that case the unit of the size list is written,
  // so that the next opening finds a text its lists contain.
  ShellWriteProfileString(kBmpSection, u"ZAxisUnit", m_nZMeaning == 2 ? zResUnit : zSizeUnit);
  CRegistryHelpers::WriteUserRegistryDouble(kBmpSection, u"ZAxisLength", m_dZSize);
  CRegistryHelpers::WriteUserRegistryDouble(kBmpSection, u"ZAxisSpacing", m_dZResolution);
  ShellWriteProfileInt(kBmpSection, u"ZAxisSelection", m_nZMeaning);
  CBaseDialog::OnOK();
}

// ---- the settings of a grazing-light picture ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CImportGrsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_GRS_NORTH, &CImportGrsDlg::OnNorth)
ON_BN_CLICKED(IDC_GRS_SOUTH, &CImportGrsDlg::OnSouth)
ON_BN_CLICKED(IDC_GRS_EST, &CImportGrsDlg::OnEst)
ON_BN_CLICKED(IDC_GRS_WEST, &CImportGrsDlg::OnWest)
END_MESSAGE_MAP()

CImportGrsDlg::CImportGrsDlg(CWnd* pParent) : CBaseDialog(IDD_IMPORT_GRS, pParent) {}

void CImportGrsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_GRS_ANGLE, m_nAngle);
  DDX_Text(pDX, IDC_GRS_SIZE, m_fSize);
  DDX_Check(pDX, IDC_GRS_NO_HORIZONTAL_LIGHT, m_bNoHorizontalLight);
}

BOOL CImportGrsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  UINT id = IDC_GRS_NORTH;
  // Axis 1 with sign 1 is north and with sign -1 south; on the other axis the same signs are east
  // and west. A sign of 0 counts as positive.
  if (m_nAxis == 1) id = m_nSign >= 0 ? IDC_GRS_NORTH : IDC_GRS_SOUTH;
  else id = m_nSign >= 0 ? IDC_GRS_EST : IDC_GRS_WEST;
  CheckRadioButton(IDC_GRS_NORTH, IDC_GRS_WEST, id);
  return TRUE;
}

// The four handlers store the direction at the click, since the radios take no part in
// DoDataExchange. Sign and axis are set together, so the pair always describes one button.
void CImportGrsDlg::OnNorth() { m_nSign = 1, m_nAxis = 1; }
void CImportGrsDlg::OnSouth() { m_nSign = -1, m_nAxis = 1; }
void CImportGrsDlg::OnEst() { m_nSign = 1, m_nAxis = 0; }
void CImportGrsDlg::OnWest() { m_nSign = -1, m_nAxis = 0; }

// ---- the units of imported data ----------------------------------------------------------------------

CImportChooseUnitsDlg::CImportChooseUnitsDlg(CWnd* pParent) : CBaseDialog(IDD_IMPORT_CHOOSE_UNITS, pParent) {}

BOOL CImportChooseUnitsDlg::OnInitDialog() {
  for (UINT id : {IDC_UNITS_X, IDC_UNITS_Y, IDC_UNITS_Z})
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(id))) {
      // The lists are filled by code and selected by position; whatever the caller put in the
      // members is not shown.
      for (const WCHAR* unit : {u"m", u"mm", u"µm", u"nm"}) box->AddString(unit);
      box->SetCurSel(1);
    }
  CBaseDialog::OnInitDialog();
  return TRUE;
}

void CImportChooseUnitsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  // Only the answers are exchanged: the lists open on "mm".
  if (!pDX->m_bSaveAndValidate) return;
  DDX_CBString(pDX, IDC_UNITS_X, m_strX);
  DDX_CBString(pDX, IDC_UNITS_Y, m_strY);
  DDX_CBString(pDX, IDC_UNITS_Z, m_strZ);
}

// ---- the height of one Brammel count -----------------------------------------------------------------

CBrammelImportZScale::CBrammelImportZScale(CWnd* pParent) : CBaseDialog(IDD_BRAMMEL_Z_SCALE, pParent) {}

void CBrammelImportZScale::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_BRAMMEL_Z_SCALE, m_dZScale);
}

// Returns 1 when a stored scale was taken. On 0 the member is untouched, so a default set
// beforehand survives.
int CBrammelImportZScale::LoadSettings(const CString& strSection) {
  const double v = CRegistryHelpers::GetProfileBinaryDouble(strSection, u"ZScale", kBrammelNothing);
  if (v == kBrammelNothing || !std::isfinite(v)) return 0;
  m_dZScale = v;
  return 1;
}

void CBrammelImportZScale::SaveSettings(const CString& strSection) const {
  CRegistryHelpers::WriteProfileBinaryDouble(strSection, u"ZScale", m_dZScale);
}

// ---- the sampling of a drawn outline -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDxfInDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_UNITS_X, &CDxfInDlg::OnXUnit)
ON_CBN_SELCHANGE(IDC_UNITS_Z, &CDxfInDlg::OnZUnit)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CDxfInDlg::OnSpacingEdited)
END_MESSAGE_MAP()

int IsLengthUnitName(const CString& strUnit) {
  // Accepts names of both systems, whatever the user's preference is.
  return IsMetricLengthUnit(strUnit) || IsImperialLengthUnit(strUnit) ? 1 : 0;
}

CDxfInDlg::CDxfInDlg(CWnd* pParent) : CBaseDialog(IDD_DXF_IMPORT, pParent) {}

// Rounds down, keeping one leading digit, or two between 1 and 10. For 350 the power is 100 and
// the result 300; for 0.035 it is 0.01 and the result 0.03; for 5.37 it is 0.1 and the result 5.3.
// The extra digit arises because the exponent is truncated towards zero. Zero, negative and
// non-finite input gives 0.
double CDxfInDlg::RoundDownToLeadingDigits(double x) {
  if (!(x > 0) || !std::isfinite(x)) return 0;
  const double k = std::trunc(std::log10(x));
  const double p = k >= 1 ? std::pow(10.0, k) : std::pow(10.0, k - 1);
  return p * std::trunc(x / p);
}

void CDxfInDlg::SpacingRange(double dSize, double& dLow, double& dHigh) {
  // The limits allow from about ten to about a hundred thousand steps over the size. A size of 350
  // gives 0.0035 and 35, rounded down to 0.003 and 30.
  dLow = RoundDownToLeadingDigits(dSize / 100000);
  dHigh = RoundDownToLeadingDigits(dSize / 10);
  // A spacing stays above 0 whatever the outline's size.
  if (!(dLow > 0) || !(dHigh >= dLow)) {
    // A size of 0, as for a flat outline, gives both limits as 0; the general range then applies.
    dLow = kMinSize;
    dHigh = kMaxSize;
  }
}

BOOL CDxfInDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_XSpacing.SubclassDlgItem(IDC_DXF_X_SPACING, this);
  m_ZSpacing.SubclassDlgItem(IDC_DXF_Z_SPACING, this);
  m_dXSpacing = m_dZSpacing = 0.1;
  m_XSpacing.SetDouble(TRUE, m_dXSpacing);
  m_ZSpacing.SetDouble(TRUE, m_dZSpacing);
  for (UINT id : {IDC_UNITS_X, IDC_UNITS_Z})
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(id))) {
      for (const WCHAR* unit : {u"pm", u"nm", u"nm", u"µm", u"um", u"mm"}) box->AddString(unit);
      // Position 5 is "mm", the last entry added. SetCurSel sends no change message, so the unit
      // members are set by hand to agree with it before ShowInfo reads them.
      box->SetCurSel(5);
    }
  m_strXUnit = m_strZUnit = u"mm";
  ShowInfo();
  return TRUE;
}

void CDxfInDlg::ShowInfo() {
  // Whole steps that fit in the size: 25 at a spacing of 0.5 gives 50. A spacing of 0 or a
  // quotient that is not finite shows 0.
  auto count = [](double dSize, double dSpacing) {
    const double n = dSpacing > 0 ? std::trunc(dSize / dSpacing) : 0;
    return FormatNumberWithPrefs(std::isfinite(n) ? n : 0);
  };
  SetDlgItemText(IDC_DXF_X_UNIT_TEXT, m_strXUnit);
  SetDlgItemText(IDC_DXF_Z_UNIT_TEXT, m_strZUnit);
  SetDlgItemText(IDC_DXF_X_SIZE, FormatNumberWithPrefs(m_dWidth) + u" " + m_strXUnit);
  SetDlgItemText(IDC_DXF_X_POINTS, count(m_dWidth, m_dXSpacing) + u" points");
  SetDlgItemText(IDC_DXF_Z_SIZE, FormatNumberWithPrefs(m_dHeight) + u" " + m_strZUnit);
  SetDlgItemText(IDC_DXF_Z_DIGITS, count(m_dHeight, m_dZSpacing) + u" digits");
}

void CDxfInDlg::OnXUnit() {
  // Only the name changes and no number is converted: an outline 25 wide in mm becomes 25 wide in
  // µm. Size and spacing therefore share one unit, and the point count stays the same.
  m_strXUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_UNITS_X)));
  ShowInfo();
}

void CDxfInDlg::OnZUnit() {
  m_strZUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_UNITS_Z)));
  ShowInfo();
}

// Takes the typed spacing if it lies within the range for this size and returns 1. Otherwise the
// former number is put back in the edit, the member is unchanged and the result is 0, which OnOK
// uses to stay open.
int CDxfInDlg::TakeSpacing(CCustomEdit& edit, double dSize, double& dSpacing) {
  double lo = 0, hi = 0;
  SpacingRange(dSize, lo, hi);
  double v = dSpacing;
  if (edit.GetDoubleInRange(&v, lo, hi)) {
    dSpacing = v;
    return 1;
  }
  edit.SetDouble(TRUE, dSpacing);
  return 0;
}

LRESULT CDxfInDlg::OnSpacingEdited(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) == IDC_DXF_X_SPACING) TakeSpacing(m_XSpacing, m_dWidth, m_dXSpacing);
  if (static_cast<UINT>(lParam) == IDC_DXF_Z_SPACING) TakeSpacing(m_ZSpacing, m_dHeight, m_dZSpacing);
  // Refreshed after a refusal too, so the counts agree with the spacing that was kept.
  ShowInfo();
  return 0;
}

void CDxfInDlg::OnOK() {
  // A spacing still being typed is taken now, or refused and the dialog stays.
  const struct {
    CCustomEdit* edit;
    double size;
    double* spacing;
  } rows[] = {{&m_XSpacing, m_dWidth, &m_dXSpacing}, {&m_ZSpacing, m_dHeight, &m_dZSpacing}};
  for (const auto& r : rows) {
    r.edit->CommitText();
    // X is taken before Z is looked at, so a refused Z leaves the new X spacing in place.
    if (!TakeSpacing(*r.edit, r.size, *r.spacing)) return;
  }
  CBaseDialog::OnOK();
}

// ---- the organisation of a text data file ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAsciiImportationDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ASCII_UNKNOWN, &CAsciiImportationDlg::OnOrganisationChanged)
ON_BN_CLICKED(IDC_ASCII_PROFILE_Z, &CAsciiImportationDlg::OnOrganisationChanged)
ON_BN_CLICKED(IDC_ASCII_PROFILE_XZ, &CAsciiImportationDlg::OnOrganisationChanged)
ON_BN_CLICKED(IDC_ASCII_SURFACE_Z, &CAsciiImportationDlg::OnOrganisationChanged)
ON_BN_CLICKED(IDC_ASCII_SURFACE_XYZ, &CAsciiImportationDlg::OnOrganisationChanged)
ON_BN_CLICKED(IDC_ASCII_CLOUD, &CAsciiImportationDlg::OnOrganisationChanged)
END_MESSAGE_MAP()

namespace {

// The organisation radios in the order of their values.
constexpr UINT kAsciiOrganisations[] = {IDC_ASCII_UNKNOWN,    IDC_ASCII_PROFILE_Z,   IDC_ASCII_PROFILE_XZ,
                                        IDC_ASCII_SURFACE_Z, IDC_ASCII_SURFACE_XYZ, IDC_ASCII_CLOUD};

// Works from a list of ids, so the radios need not be consecutive; the value is the position in
// that list. If none is checked on reading, the value stays as it was.
void ExchangeRadio(CDataExchange* pDX, CWnd* pDlg, const UINT* ids, int n, int& value) {
  if (pDX->m_bSaveAndValidate) {
    for (int i = 0; i < n; ++i)
      if (pDlg->IsDlgButtonChecked(ids[i])) value = i;
  } else {
    for (int i = 0; i < n; ++i) pDlg->CheckDlgButton(ids[i], i == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Like StoredSize, but for a section given by the caller and with the member's present value as
// the fallback.
double StoredLength(const CString& strSection, const WCHAR* pszEntry, double dCurrent) {
  const double v = CRegistryHelpers::ReadUserRegistryDouble(strSection, pszEntry, dCurrent);
  return std::isfinite(v) && v >= kMinSize && v <= kMaxSize ? v : dCurrent;
}

}  // namespace

// The unit goes through SubstituteMicroSign just as the list texts do in OnInitDialog; otherwise
// the search for it there might not match.
CAsciiImportationDlg::CAsciiImportationDlg(CWnd* pParent)
    : CBaseDialog(IDD_ASCII_IMPORT, pParent), m_strZUnit(SubstituteMicroSign(u"µm")) {}

// Call it before the dialog opens, because OnInitDialog shows the members. A missing or unusable
// number or flag leaves its member as it is.
void CAsciiImportationDlg::LoadSettings(const CString& strSection) {
  const int organisation = static_cast<int>(ShellGetProfileInt(strSection, u"Data Type", m_nOrganisation));
  // OnOrganisationChanged uses this number as a row of its table of six, so a value outside 0 to 5
  // must not get in.
  if (organisation >= 0 && organisation <= 5) m_nOrganisation = organisation;
  m_dXLength = StoredLength(strSection, u"XLength", m_dXLength);
  m_dYLength = StoredLength(strSection, u"YLength", m_dYLength);
  m_dZLength = StoredLength(strSection, u"ZLength", m_dZLength);
  const struct {
    const WCHAR* name;
    int* flag;
  } flags[] = {{u"Comma Separator", &m_bComma},
               {u"Semicolon Separator", &m_bSemicolon},
               {u"Space Separator", &m_bSpace},
               {u"Tabulation Separator", &m_bTabulation}};
  for (const auto& f : flags) {
    const int v = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, strSection, f.name, *f.flag);
    if (v == 0 || v == 1) *f.flag = v;
  }
  // Units are taken as stored, without a check; OnInitDialog deals with a text its lists do not
  // hold.
  m_strXUnit = ShellGetProfileString(strSection, u"XUnit", m_strXUnit);
  m_strYUnit = ShellGetProfileString(strSection, u"YUnit", m_strYUnit);
  m_strZUnit = ShellGetProfileString(strSection, u"ZUnit", m_strZUnit);
}

void CAsciiImportationDlg::SaveSettings(const CString& strSection) const {
  ShellWriteProfileInt(strSection, u"Data Type", m_nOrganisation);
  CRegistryHelpers::WriteUserRegistryDouble(strSection, u"XLength", m_dXLength);
  CRegistryHelpers::WriteUserRegistryDouble(strSection, u"YLength", m_dYLength);
  CRegistryHelpers::WriteUserRegistryDouble(strSection, u"ZLength", m_dZLength);
  const struct {
    const WCHAR* name;
    int flag;
  } flags[] = {{u"Comma Separator", m_bComma},
               {u"Semicolon Separator", m_bSemicolon},
               {u"Space Separator", m_bSpace},
               {u"Tabulation Separator", m_bTabulation}};
  // Only plain 0 or 1 is written, matching the values LoadSettings accepts.
  for (const auto& f : flags)
    if (f.flag == 0 || f.flag == 1) CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, strSection, f.name, f.flag);
  ShellWriteProfileString(strSection, u"XUnit", m_strXUnit);
  ShellWriteProfileString(strSection, u"YUnit", m_strYUnit);
  ShellWriteProfileString(strSection, u"ZUnit", m_strZUnit);
}

void CAsciiImportationDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  ExchangeRadio(pDX, this, kAsciiOrganisations, 6, m_nOrganisation);
  DDX_Check(pDX, IDC_ASCII_COMMA, m_bComma);
  DDX_Check(pDX, IDC_ASCII_SEMICOLON, m_bSemicolon);
  DDX_Check(pDX, IDC_ASCII_SPACE, m_bSpace);
  DDX_Check(pDX, IDC_ASCII_TABULATION, m_bTabulation);
  const struct {
    UINT id;
    double* value;
  } lengths[] = {{IDC_ASCII_X_LENGTH, &m_dXLength}, {IDC_ASCII_Y_LENGTH, &m_dYLength}, {IDC_ASCII_Z_LENGTH, &m_dZLength}};
  for (const auto& l : lengths) {
    // Only a length the user can edit is checked.
    if (pDX->m_bSaveAndValidate && !GetDlgItem(l.id)->IsWindowEnabled()) continue;
    DDX_Text(pDX, l.id, *l.value);
    // Follows its own DDX_Text directly, since MFC puts the focus back on the control exchanged
    // last when a check fails. A length skipped above keeps its former value in the member.
    DDV_MinMaxDouble(pDX, *l.value, kMinSize, kMaxSize);
  }
  DDX_Check(pDX, IDC_ASCII_ABSOLUTE, m_bAbsolute);
}

BOOL CAsciiImportationDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const bool bMetric = GetNumbersPrefs().m_bMetricSystem;
  // Three units of the user's system, largest first; the second and third stand in for each other
  // across systems only by position, as no number is converted.
  const CString units[3] = {bMetric ? u"mm" : u"in", SubstituteMicroSign(bMetric ? u"µm" : u"mil"),
                            bMetric ? u"nm" : SubstituteMicroSign(u"µin")};
  const struct {
    UINT id;
    const CString* unit;
  } lists[] = {{IDC_UNITS_X, &m_strXUnit}, {IDC_UNITS_Y, &m_strYUnit}, {IDC_UNITS_Z, &m_strZUnit}};
  for (const auto& l : lists)
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(l.id))) {
      for (const CString& u : units) box->AddString(u);
      // A unit not in the list, such as a stored "mm" under the imperial system, gives -1 and so
      // selects the first entry.
      box->SetCurSel(std::max(0, box->FindStringExact(-1, *l.unit)));
    }
  // Comes after the base class has run the exchange, because it reads the radio that the exchange
  // checked.
  OnOrganisationChanged();
  return TRUE;
}

void CAsciiImportationDlg::OnOrganisationChanged() {
  // The member is used only if no radio is checked. It is not updated here; that waits for the
  // exchange in OnOK.
  int organisation = m_nOrganisation;
  for (int i = 0; i < 6; ++i)
    if (IsDlgButtonChecked(kAsciiOrganisations[i])) organisation = i;
  // X, Y, Z lengths and X, Y, Z units, per organisation.
  static const bool on[6][6] = {{1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1},
                                {1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
  // The ids must keep the order of the table's columns. Organisation 1, for example, has the row
  // 1, 0, 0, 1, 0, 1 and so leaves the X length, the X unit and the Z unit enabled.
  const UINT ids[6] = {IDC_ASCII_X_LENGTH, IDC_ASCII_Y_LENGTH, IDC_ASCII_Z_LENGTH, IDC_UNITS_X, IDC_UNITS_Y, IDC_UNITS_Z};
  for (int k = 0; k < 6; ++k)
    if (CWnd* w = GetDlgItem(ids[k])) w->EnableWindow(on[organisation][k]);
}

void CAsciiImportationDlg::OnOK() {
  // A length out of range stops here after the exchange has prompted, and the dialog stays open
  // with the unit members unchanged.
  if (!UpdateData(TRUE)) return;
  m_strXUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_UNITS_X)));
  m_strYUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_UNITS_Y)));
  m_strZUnit = SelectedText(*static_cast<CComboBox*>(GetDlgItem(IDC_UNITS_Z)));
  // Ended directly: the exchange is already done and need not run again through the base class's
  // OnOK.
  EndDialog(IDOK);
}
