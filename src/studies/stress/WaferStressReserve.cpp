/*
 * Computes the deflection, radius and stress between two profiles of a series and shows them as
 * text lines and published results. ComputeWaferStress holds the arithmetic and knows nothing of
 * the frame; ComputeStress feeds it from the document and keeps the numbers in members.
 * BuildDisplayedValues then turns those members into descriptors, which BuildText and
 * PublishResults rely on, so the calls must keep that order. Creation, the substrate dialog and
 * archive loading all run this chain.
 */
#include "WaferStressReserve.h"

#include <cmath>
#include <memory>

#include "Archive.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "ElasticityConstantsDlg.h"
#include "FormFit.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "Units.h"
#include "resource.h"

// VERSIONABLE_SCHEMA leaves the schema check to Serialize, which refuses any schema but 1.
IMPLEMENT_SERIAL(CWaferStressReserve, CStaticTextReserve, VERSIONABLE_SCHEMA | 1)

namespace {

// Written as zeros and skipped on reading, so changing the size would shift whatever follows the
// frame in existing archives.
constexpr size_t kWaferReservedBytes = 64;

double WaferUnitFactor(const CString& unit) {
  const double f = UnitToMillimetreFactor(unit);
  return f != 0 ? f : 1.0;
}

// Gives null for a null pointer as well as for another type, so callers need one test only.
const CKXMatrix16Series* SeriesOf(const CKXObject* p) { return dynamic_cast<const CKXMatrix16Series*>(p); }

}  // namespace

// Compares the second-degree forms of the two profiles rather than their raw points, so fine
// roughness hardly enters the deflection. The input profiles are not modified; the subtraction
// works on the fitted form.
BOOL ComputeWaferStress(const CKXMatrix16& before, const CKXMatrix16& after, double dElasticity,
                        double dSubstrateThickness, double dFilmThickness, double dUnitFactor, TWaferStress& out) {
  CKXMatrix16* form1 = nullptr;
  CKXMatrix16* form2 = nullptr;
  const CProxyBarGraph progress;
  const int ok1 = FitAndRemoveForm(2, &before, &form1, nullptr, &progress, nullptr);
  // Each form gets its owner right after its fit, so the early returns below release whatever was
  // made.
  std::unique_ptr<CKXMatrix16> f1(form1);
  const int ok2 = FitAndRemoveForm(2, &after, &form2, nullptr, &progress, nullptr);
  std::unique_ptr<CKXMatrix16> f2(form2);
  if (!ok1 || !ok2 || !f1 || !f2) return FALSE;
  // the difference after - before, in the after form
  if (!f2->Subtract(*f1)) return FALSE;
  // The subtraction changed the samples, and the extremes read below must be those of the
  // difference.
  f2->RecomputeZRange();
  TWaferStress r;
  const double ratio = f2->m_dZRatio != 0 ? f2->m_dZRatio : 1.0;
  // The cast makes the subtraction one of doubles, so widely separated extremes cannot overflow an
  // integer.
  r.dDeflection = (static_cast<double>(f2->GetZMax()) - f2->GetZMin()) / ratio * f2->m_dZStep;
  const double xf = WaferUnitFactor(f2->GetLengthUnit(AXIS_X));
  // Converts a height into the X unit: with Z in µm and X in mm the factor is 0.001, and 50 µm
  // becomes 0.05.
  const double f = WaferUnitFactor(f2->GetLengthUnit(AXIS_Z)) / xf;
  const double length = f2->GetXExtent();
  const double u = f * r.dDeflection;
  // a flat difference has no radius, a film of no thickness no stress: no value, never a division
  if (u != 0 && std::isfinite(u)) {
    // The circle through a chord of this length with sagitta u. A length of 100 mm and u = 0.05 mm
    // give (0.0025 + 2500) / 0.1, about 25000 mm.
    r.dRadius = (u * u + length * length * 0.25) / (2 * u);
    const double radiusMm = xf * r.dRadius;
    if (dFilmThickness != 0 && radiusMm != 0)
      r.dStress = dUnitFactor * dElasticity * dSubstrateThickness / dFilmThickness * 1.0 / (6 * radiusMm);
  }
  // Assigned only at the end, so a failure leaves the caller's values alone.
  out = r;
  return TRUE;
}

CReserve* NewWaferStressReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CWaferStressReserve(pView, rect, nBankPosition);
}

CWaferStressReserve::CWaferStressReserve() { SetDefaults(); }

CWaferStressReserve::CWaferStressReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStaticTextReserve(pView, rect, nBankPosition) {
  SetDefaults();
}

// The base is default-constructed and filled by CopyStaticTo. The members of this class are copied
// by hand, so a new setting needs its own line here.
CWaferStressReserve::CWaferStressReserve(const CWaferStressReserve& o) : CStaticTextReserve() {
  SetDefaults();
  o.CopyStaticTo(*this);
  m_nBankPosition = o.m_nBankPosition;
  m_dStress = o.m_dStress;
  m_dDeflection = o.m_dDeflection;
  m_dRadius = o.m_dRadius;
  m_Material = o.m_Material;
  m_dSubstrateThickness = o.m_dSubstrateThickness;
  m_dFilmThickness = o.m_dFilmThickness;
  m_nUnit = o.m_nUnit;
  m_dUnitFactor = o.m_dUnitFactor;
}

CWaferStressReserve::~CWaferStressReserve() = default;

// The texts are made again from the copied numbers; nothing is measured anew.
CReserve* CWaferStressReserve::Clone() const {
  auto* copy = new CWaferStressReserve(*this);
  copy->BuildDisplayedValues(FALSE);
  return copy;
}

void CWaferStressReserve::SetDefaults() {
  SetStudyFrameKind(*this, IDR_WAFER_STRESS_TOOLBAR, IDS_PHASE_DISPLACEMENT_SECTION, 0);
  SetResultTextDefaults();
}

// The unit of the first profile stands for the series. Without a document, a series or a profile
// the text is empty.
CString CWaferStressReserve::ZUnit() const {
  const auto* s = m_pDocument ? SeriesOf(GetNodeStudiable()) : nullptr;
  return s && s->GetMemberArraySize() > 0 && s->GetMember(0) ? s->GetMember(0)->GetLengthUnit(AXIS_Z) : CString();
}

CString CWaferStressReserve::XUnit() const {
  const auto* s = m_pDocument ? SeriesOf(GetNodeStudiable()) : nullptr;
  return s && s->GetMemberArraySize() > 0 && s->GetMember(0) ? s->GetMember(0)->GetLengthUnit(AXIS_X) : CString();
}

// Any number other than 1 or 2 means dynes/cm². The same numbering indexes the formats in
// BuildDisplayedValues, so both must change together.
CString CWaferStressReserve::StressUnit() const {
  return m_nUnit == 1 ? CString(u"Pa") : m_nUnit == 2 ? CString(u"GPa") : CString(u"dynes/cm²");
}

// The list is emptied before the attempt, so after a failure EditSubstrate can tell from the empty
// list that there is nothing to choose from.
BOOL CWaferStressReserve::LoadStressDataFile(BOOL bReport) {
  m_Materials.clear();
  if (!LoadPredefinedSubstrates(m_Materials, m_Material, FALSE)) {
    if (bReport) ShowMaskableMessageBoxById(IDS_SUBSTRATES_MISSING, MB_OK | MB_ICONERROR, TRUE);
    return FALSE;
  }
  return TRUE;
}

BOOL CWaferStressReserve::ComputeStress() {
  const auto* series = m_pDocument ? SeriesOf(GetNodeStudiable()) : nullptr;
  if (!series || series->GetMemberArraySize() < 1) return FALSE;
  if (series->GetMemberArraySize() > 2) {
    SpyLogPrintf(u"Wafer stress: the series holds %d profiles, the study compares two\n",
                 static_cast<int>(series->GetMemberArraySize()));
    return FALSE;
  }
  const CKXMatrix16* before = series->GetMember(0);
  // A lone profile is compared with itself: the difference is flat, the deflection 0, and radius
  // and stress stay without value.
  const CKXMatrix16* after = series->GetMemberArraySize() > 1 ? series->GetMember(1) : before;
  if (!before || !after) return FALSE;
  TWaferStress r;
  if (!ComputeWaferStress(*before, *after, m_Material.m_dElasticityConstant, m_dSubstrateThickness, m_dFilmThickness,
                          m_dUnitFactor, r))
    return FALSE;
  // The members change only after a successful computation.
  m_dDeflection = r.dDeflection;
  m_dRadius = r.dRadius;
  m_dStress = r.dStress;
  return TRUE;
}

void CWaferStressReserve::BuildDisplayedValues(BOOL bRecreate) {
  // The code below uses entries 0 to 2, so a shorter list is rebuilt whatever the caller asked. A
  // rebuild also resets visibility and style, which FALSE otherwise preserves.
  if (m_Descriptors.GetSize() < 3) bRecreate = TRUE;
  if (bRecreate) {
    DeleteObArrayElements(m_Descriptors);
    for (int i = 0; i < 3; ++i) {
      auto* d = new CDisplayedValueDescriptor();
      d->m_bVisible = TRUE;
      d->m_Style.SetDefaults();
      m_Descriptors.Add(d);
    }
  }
  auto number = [](double v) { return v == NO_VALUE ? CString(u"*****") : FormatNumberWithPrefs(v); };
  static const WCHAR* const kStressFormats[3] = {u" : %s dynes/cm2\n", u" : %s Pa\n", u" : %s GPa\n"};
  CString line;
  m_Descriptors[0]->m_strName = LoadStringById(IDS_WAFER_STRESS_DEFLECTION);
  // The temporary strings live until Format returns, so the pointers passed to it stay valid.
  line.Format(u" : %s %s\n", number(m_dDeflection).GetString(), ZUnit().GetString());
  // m_strUnit carries the whole line, name included, because GetDescriptorText returns it as the
  // text to show.
  m_Descriptors[0]->m_strUnit = m_Descriptors[0]->m_strName + line;
  m_Descriptors[1]->m_strName = LoadStringById(IDS_WAFER_STRESS_CURVATURE);
  line.Format(u" : %s %s\n", number(m_dRadius).GetString(), XUnit().GetString());
  m_Descriptors[1]->m_strUnit = m_Descriptors[1]->m_strName + line;
  m_Descriptors[2]->m_strName = LoadStringById(IDS_WAFER_STRESS_STRESS);
  line.Format(kStressFormats[m_nUnit >= 0 && m_nUnit <= 2 ? m_nUnit : 0], number(m_dStress).GetString());
  m_Descriptors[2]->m_strUnit = m_Descriptors[2]->m_strName + line;
}

// The old results are marked first, the visible values added again, and what was not renewed is
// purged, so a value hidden since the last call disappears. The names come from the descriptors,
// which must have been built before.
void CWaferStressReserve::PublishResults() {
  if (!m_pDocument || !m_pDocument->m_pResultManager) return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  results.MarkResultsStale(m_nReserveId);
  const double values[3] = {m_dDeflection, m_dRadius, m_dStress};
  const CString units[3] = {ZUnit(), XUnit(), StressUnit()};
  for (int i = 0; i < 3 && i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i] && m_Descriptors[i]->m_bVisible)
      results.AddResult(m_nReserveId, m_Descriptors[i]->m_strName, units[i], values[i], CString());
  results.PurgeStaleResults(m_nReserveId);
}

BOOL CWaferStressReserve::InitReserve() {
  // A missing substrate list or an unusable series stops here, before any text or result exists.
  if (!LoadStressDataFile(TRUE) || !ComputeStress()) return FALSE;
  BuildDisplayedValues(TRUE);
  PublishResults();
  BuildText(nullptr);
  return TRUE;
}

void CWaferStressReserve::BuildText(void*) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  // Selects and removes the whole content first, so that the base class writes into an empty
  // control.
  m_pEdit->SetSel(0, -1);
  m_pEdit->ReplaceSel(CString());
  CTextReserve::BuildText(nullptr);
}

void CWaferStressReserve::RegisterResultTitle(UINT nCommandId) {
  CStaticTextReserve::RegisterResultTitle(nCommandId);
  if (nCommandId) PublishResults();
}

// The dialog edits copies of the settings, so cancelling leaves the frame as it was. After OK the
// numbers, texts, control and results are renewed in that order.
BOOL CWaferStressReserve::EditSubstrate() {
  if (m_Materials.empty()) {
    ShowMaskableMessageBoxById(IDS_SUBSTRATES_MISSING_DIALOG, MB_OK | MB_ICONERROR, TRUE);
    return FALSE;
  }
  CElasticityConstantsDlg dlg(m_pView ? reinterpret_cast<CWnd*>(m_pView) : nullptr);
  dlg.m_pSubstrates = &m_Materials;
  dlg.m_Current = m_Material;
  dlg.m_nUnit = m_nUnit;
  dlg.m_dUnitFactor = m_dUnitFactor;
  dlg.m_dSubstrateThickness = m_dSubstrateThickness;
  dlg.m_dFilmThickness = m_dFilmThickness;
  dlg.m_strSubstrateUnit = dlg.m_strFilmUnit = ZUnit();
  if (dlg.DoModal() != IDOK) return FALSE;
  m_dSubstrateThickness = dlg.m_dSubstrateThickness;
  m_dFilmThickness = dlg.m_dFilmThickness;
  m_Material = dlg.m_Current;
  m_nUnit = dlg.m_nUnit;
  m_dUnitFactor = dlg.m_dUnitFactor;
  ComputeStress();
  BuildDisplayedValues(FALSE);
  BuildText(nullptr);
  PublishResults();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

BOOL CWaferStressReserve::OnCommand(UINT nID) {
  // A colour changes no value, so the views are refreshed without publishing again. Other commands
  // passed to the base may change which values are visible, and are followed by publishing.
  if (IsColourPick(nID, 999)) {
    const BOOL handled = CStaticTextReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return handled;
  }
  if (nID == ID_STRESS_SUBSTRATE) {
    EditSubstrate();
    return TRUE;
  }
  const BOOL handled = CStaticTextReserve::OnCommand(nID);
  PublishResults();
  return handled;
}

void CWaferStressReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && pCmdUI->m_nID == ID_STRESS_SUBSTRATE) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CStaticTextReserve::OnUpdateCommandUI(pCmdUI);
}

BOOL CWaferStressReserve::ExchangeSettings(CSettingsExchange& x) {
  // The base goes first, and its refusal ends the exchange before a setting of this frame is
  // touched.
  if (!CStaticTextReserve::ExchangeSettings(x)) return FALSE;
  x.Int(u"Unit", m_nUnit, 0, CSettingsExchange::InRange(0, 2));
  x.Positive(u"coefUnit", m_dUnitFactor, 1.0);
  x.Positive(u"SubstrateThickness", m_dSubstrateThickness, 1.0);
  x.Positive(u"FilmThickness", m_dFilmThickness, 0.1);
  x.Positive(u"ElasticityFactor", m_Material.m_dElasticityConstant, 0.0);
  x.String(u"Material", m_Material.m_strSubstrateName, u"");
  return TRUE;
}

void CWaferStressReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The archive holds the bank item's id, not its position. A frame without an item cannot be
    // stored, and this is found out before anything is written.
    const CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    if (!item) AfxThrowArchiveException(CArchiveException::genericException);
    SerializeFrameBase<CStaticTextReserve>(ar, *this);
    ar << static_cast<LONG>(item->m_nId) << m_dSubstrateThickness << m_dFilmThickness;
    m_Material.Serialize(ar);
    ar << static_cast<LONG>(m_nUnit) << m_dUnitFactor;
    model_archive::WriteZeros(ar, kWaferReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Archive versions 0 and 1 carry no schema here and count as schema 1; the base class record
  // below is read under the same condition.
  const UINT schema = version >= 2 || version < 0 ? GetPrefsReadSchema(ar, kSchema) : 1;
  if (schema != 1) AfxThrowArchiveException(CArchiveException::badSchema);
  if (version >= 2 || version < 0) ar.SerializeClass(RUNTIME_CLASS(CStaticTextReserve));
  CStaticTextReserve::Serialize(ar);
  if (!m_pDocument) m_pDocument = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  // The fields go into locals first, so a bad value throws before it reaches a member of this
  // class.
  LONG id = 0, unit = 0;
  double ts = 0, tf = 0, factor = 0;
  ar >> id >> ts >> tf;
  CStressData material;
  material.Serialize(ar);
  ar >> unit >> factor;
  if (!std::isfinite(ts) || !std::isfinite(tf) || !std::isfinite(factor))
    AfxThrowArchiveException(CArchiveException::genericException);
  // The unit later selects one of three formats, so only 0 to 2 are accepted.
  if (unit < 0 || unit > 2) AfxThrowArchiveException(CArchiveException::badIndex);
  model_archive::SkipBytes(ar, kWaferReservedBytes, CArchiveException::endOfFile);
  m_dSubstrateThickness = ts;
  m_dFilmThickness = tf;
  m_Material = material;
  m_nUnit = unit;
  m_dUnitFactor = factor;
  // Stays at -1 when no bank item has the stored id.
  m_nBankPosition = -1;
  if (m_pDocument) {
    int index = 0;
    // GetNext moves pos on while index still counts the item just read, so a match on the third
    // item gives 2.
    for (POSITION pos = m_pDocument->m_Bank.GetHeadPosition(); pos; ++index)
      if (m_pDocument->m_Bank.GetNext(pos)->m_nId == id) {
        m_nBankPosition = index;
        break;
      }
  }
  LoadStressDataFile(TRUE);
  // A series that cannot be computed does not fail the load; the frame then comes back without
  // fresh texts or results.
  if (ComputeStress()) {
    BuildDisplayedValues(FALSE);
    PublishResults();
    BuildText(nullptr);
  }
}
