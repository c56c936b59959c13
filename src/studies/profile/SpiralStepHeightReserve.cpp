// The summits height frame: defaults, copies, settings, archive, menu, commands and its results
// dialog. The measure itself is in SpiralStepHeightMeasure.cpp.
#include "SpiralStepHeightReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "SelectParamStyleDlg.h"
#include "SettingsExchange.h"
#include "StepHeightMenus.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"
#include "StudyMenus.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSpiralStepHeightReserve, CStepHeightMeasurementReserve, VERSIONABLE_SCHEMA | 1)

namespace summits_frame {

// Stored settings are found under this text, so changing it would cut users off from the profiles
// they have saved.
constexpr const WCHAR* kSection = u"Spiral Step Height Reserve";
constexpr UINT kSummitsSchema = 1;
// These bytes are part of the stored layout and are written and read with the same count; another
// count would shift whatever follows in the archive.
constexpr size_t kSummitsReservedBytes = 60;
constexpr double kMmPerInch = 25.4;

// Value ids of the four displayed values, in table order.
constexpr UINT kValueIds[CSpiralStepHeightReserve::SUMMIT_VALUE_COUNT] = {
    IDS_SUMMITS_HEIGHT_DEVIATION, IDS_SUMMITS_MAX_HEIGHT_INDEX, IDS_SUMMITS_MIN_HEIGHT_INDEX, IDS_STEP_WIDTH};

}  // namespace summits_frame

using namespace summits_frame;

CReserve* NewSpiralStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSpiralStepHeightReserve(pView, rect, nBankPosition);
}

CSpiralStepHeightReserve::CSpiralStepHeightReserve() { InitSummitDefaults(TRUE); }

CSpiralStepHeightReserve::CSpiralStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitSummitDefaults(TRUE);
}

CSpiralStepHeightReserve::CSpiralStepHeightReserve(const CSpiralStepHeightReserve& o)
    : CStudyFrameOf(o) {
  // FALSE keeps the descriptors as the base copy left them. The defaults overwrite both lengths,
  // so these are taken from the source only after the call.
  InitSummitDefaults(FALSE);
  m_StepMinWidth = o.m_StepMinWidth;
  m_StepSpacing = o.m_StepSpacing;
}

CSpiralStepHeightReserve::~CSpiralStepHeightReserve() = default;

// The lengths are in millimetres, as ComputeMeasure and FindSummits expect. The values replace
// those of the step-height base, so this must run after the base constructor.
void CSpiralStepHeightReserve::InitSummitDefaults(BOOL bNewValues) {
  m_dMarginSize = 0;
  m_StepMinWidth = 0.01;
  m_StepSpacing = 0.1;
  m_nToolbarId = IDR_SUMMITS_TOOLBAR;
  m_nStepMethod = STEP_METHOD_AUTOMATIC;
  m_bPositiveSteps = TRUE;
  m_bLevelOnUpperEnvelope = 1;
  if (bNewValues) InitSummitValues();
}

// Replaces the base's descriptors with one for each summit value. Their position in the array
// counts: UpdateResultsTable pairs descriptor v with value v.
void CSpiralStepHeightReserve::InitSummitValues() {
  DeleteObArrayElements(m_Descriptors);
  for (int i = 0; i < SUMMIT_VALUE_COUNT; ++i) {
    auto* d = new CDisplayedValueDescriptor();
    d->m_dwOwnerData = static_cast<DWORD>(i);
    d->m_bVisible = TRUE;
    d->m_nNameStringId = static_cast<int>(kValueIds[i]);
    d->m_strName = LoadStringById(kValueIds[i]);
    m_Descriptors.Add(d);
  }
}

BOOL CSpiralStepHeightReserve::InitReserve() {
  // Any bound object other than a CKXMatrix16 is refused before the base starts its own setup.
  if (!dynamic_cast<CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  return CStepHeightMeasurementReserve::InitReserve();
}

// ---- settings ----

CString CSpiralStepHeightReserve::SettingsKey(BOOL bFullPath, const CString& strProfile) {
  // A full path is used as it stands; otherwise a profile named A gives the key "Spiral Step
  // Height Reserve\A". Loading, saving and deleting all build their key here, so they meet in the
  // same place.
  return bFullPath ? strProfile : CString(kSection) + u"\\" + strProfile;
}

BOOL CSpiralStepHeightReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, TRUE, SettingsKey(bFullPath, strProfile));
}

void CSpiralStepHeightReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  SaveSettingsOf(*this, TRUE, SettingsKey(bFullPath, strProfile));
}

BOOL CSpiralStepHeightReserve::ExchangeSettings(CSettingsExchange& x) {
  // A refusal by the base ends the exchange before either length is touched.
  if (!CStepHeightMeasurementReserve::ExchangeSettings(x)) return FALSE;
  x.Double(u"m_StepSpacing", m_StepSpacing, m_StepSpacing);
  x.Double(u"m_StepMinWidth", m_StepMinWidth, m_StepMinWidth);
  return TRUE;
}

// The base would delete the step-height study's section.
void CSpiralStepHeightReserve::DeleteSettings(const CString& strProfile) {
  // The list's formats for this key are deleted first, then the whole registry subtree. If the
  // application key cannot be opened, the subtree stays.
  const CString key = SettingsKey(FALSE, strProfile);
  if (m_pListText) m_pListText->DeleteProfileFormats(key);
  HKEY app = nullptr;
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_ALL_ACCESS)) return;
  RegDeleteTree(app, key);
  RegCloseKey(app);
}

// ---- archive ----

void CSpiralStepHeightReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CStepHeightMeasurementReserve>(ar, *this);
    // The switch is stored inverted: 0 means levelled and 1 not levelled. The reading branch turns
    // it back, so both must keep the same sense and field order.
    ar << m_StepMinWidth << m_StepSpacing << static_cast<BYTE>(m_bLevelOnUpperEnvelope ? 0 : 1);
    study_archive::SerializeReserved(ar, kSummitsReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = GetPrefsReadSchema(ar, kSummitsSchema);
  if (schema != kSummitsSchema) study_archive::Fail(ar, CArchiveException::badSchema);
  // The class record of the base comes before its data from format 2 on, and must be consumed
  // before the base reads its fields.
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CStepHeightMeasurementReserve));
  CStepHeightMeasurementReserve::Serialize(ar);
  // The count is cleared after the base has read its part; the next ComputeMeasure finds the
  // summits again.
  m_nbSteps = 0;
  double width = 0, spacing = 0;
  BYTE notLevelled = 0;
  ar >> width >> spacing >> notLevelled;
  // The fields are read into locals and tested before the members take them: an infinite or NaN
  // length, or a switch byte above 1, is rejected as bad data.
  if (!std::isfinite(width) || !std::isfinite(spacing) || notLevelled > 1)
    study_archive::Fail(ar, CArchiveException::badIndex);
  m_StepMinWidth = width;
  m_StepSpacing = spacing;
  m_bLevelOnUpperEnvelope = notLevelled ? 0 : 1;
  study_archive::SerializeReserved(ar, kSummitsReservedBytes);
}

// ---- menu, commands, buttons ----

BOOL CSpiralStepHeightReserve::BuildContextMenu() {
  if (!CStepHeightMeasurementReserve::BuildContextMenu()) return FALSE;
  // The ISO method goes with the other step methods: the summits have their own search.
  for (UINT id : {ID_STEP_AUTOMATIC_METHOD, ID_STEP_ISO_METHOD, ID_STEP_MANUAL_METHOD, ID_STEP_POSITIVE, ID_STEP_NEGATIVE})
    DeleteMenuCommand(*m_pMenu, id);
  // The deleted commands can leave two separators next to each other, so this has to follow the
  // loop.
  RemoveDoubledSeparators(*m_pMenu);
  return TRUE;
}

BOOL CSpiralStepHeightReserve::OnCommand(UINT nID) {
  if (nID == ID_STUDY_PARAMETER_LIST) return EditSummitsParameters();
  // When the open context menu already holds the margin submenu, the command goes on to the base.
  // Otherwise a menu of its own is opened under the toolbar button.
  if (nID == ID_STEP_MARGIN_WIDTH && !(m_pMenu && m_pMenu->m_hMenu && m_pMenu->GetSubMenuById(nID))) {
    // The picks reach the step-height frame's handling of the margin width.
    m_nPendingFillInCommand = nID;
    auto menu = std::make_unique<CKXMarginSizeMenu>();
    if (menu->Fill(-1, nID)) {
      // The member keeps the menu alive beyond this call, and an unfilled menu is dropped without
      // replacing the previous one. FALSE is returned because opening the menu changes no setting.
      m_pMarginMenu = std::move(menu);
      FrameTrackMenuUnderToolbarButton(nID, m_pMarginMenu.get());
    }
    return FALSE;
  }
  return CStepHeightMeasurementReserve::OnCommand(nID);
}

void CSpiralStepHeightReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) { CStepHeightMeasurementReserve::OnUpdateCommandUI(pCmdUI); }

void CSpiralStepHeightReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  // Action 0 is the number RunButtonAction maps to the parameters command, so the two must be
  // changed together.
  actions.assign(1, {0, CString(u"Parameters"), CString(u"Parameters")});
}

BOOL CSpiralStepHeightReserve::RunButtonAction(int nAction) {
  return nAction == 0 ? OnCommand(ID_STUDY_PARAMETER_LIST) : FALSE;
}

BOOL CSpiralStepHeightReserve::EditSummitsParameters() {
  if (m_Descriptors.GetSize() < SUMMIT_VALUE_COUNT) return FALSE;
  TDisplayedValueDescriptorArray values;
  // The dialog works on copies, so cancelling leaves the frame's descriptors as they were. The
  // copies are owned here and must be deleted on both ways out.
  for (int v = 0; v < SUMMIT_VALUE_COUNT; ++v) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[v]));
  // Both lengths in one unit: millimetres or inches, moved to the prefix that suits the larger.
  CString unit(IsMetricSystem() ? u"mm" : u"in");
  // The larger length chooses the prefix for both. With the default lengths in inches, 0.1 / 25.4,
  // about 0.0039, is the value handed to AdjustUnitPrefix.
  double shown = std::max(m_StepMinWidth, m_StepSpacing) / (IsMetricSystem() ? 1.0 : kMmPerInch);
  if (shown > 0) AdjustUnitPrefix(&shown, &unit, 1);
  double factor = UnitToMillimetreFactor(unit);
  // A unit without a usable factor falls back to millimetres, since both lengths are divided by it
  // below; the negated test catches NaN as well.
  if (!(factor > 0)) {
    unit = u"mm";
    factor = 1.0;
  }
  CSpiralStepHeightParamStyleDlg dlg(values, reinterpret_cast<CWnd*>(m_pView));
  dlg.m_pProfile = m_pBankProfile;
  dlg.m_strUnit = unit;
  // The members stay in millimetres and only the dialog sees the chosen unit: with a factor of
  // 0.001, 0.01 mm is shown as 10, and the result is multiplied back after OK.
  dlg.m_dStepWidth = m_StepMinWidth / factor;
  dlg.m_dStepSpacing = m_StepSpacing / factor;
  dlg.m_bLevel = m_bLevelOnUpperEnvelope;
  if (dlg.DoModal() != IDOK) {
    DeleteObArrayElements(values);
    return FALSE;
  }
  dlg.GetDescriptors(values);
  for (int v = 0; v < SUMMIT_VALUE_COUNT && v < values.GetSize(); ++v) {
    m_Descriptors[v]->m_bVisible = values[v]->m_bVisible;
    m_Descriptors[v]->m_Style = values[v]->m_Style;
  }
  DeleteObArrayElements(values);
  const double width = dlg.m_dStepWidth * factor, spacing = dlg.m_dStepSpacing * factor;
  const int level = dlg.m_bLevel ? 1 : 0;
  // Visibility and style need no new measure, as the table is rebuilt below in any case. The
  // comparison is exact, so rounding in the conversion can at most cause one needless computation.
  const bool changed = width != m_StepMinWidth || spacing != m_StepSpacing || level != m_bLevelOnUpperEnvelope;
  m_StepMinWidth = width;
  m_StepSpacing = spacing;
  m_bLevelOnUpperEnvelope = level;
  if (changed) ComputeMeasure();
  // The graph rectangle is taken before the table is rebuilt, and the frame is then laid out
  // around it, so showing or hiding values resizes the frame and not the graph.
  const CRect graph = GetGraphRect(TRUE);
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
  CRect frame;
  GetLayoutRect(&frame, graph.left, graph.top, graph.right, graph.bottom, LAYOUT_GRAPH, LAYOUT_FRAME, TRUE);
  SetRect(frame);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}
