/*
 * Finds the phase shift between the first two profiles of a series and shows it as an angle and a
 * distance. Each profile is resampled to a common size and transformed, and both phases are read
 * at one shared dominant harmonic. InitReserve drives the sequence: the computation fills m_Angle
 * and m_Distance, the descriptors turn them into text, the results are published and the text is
 * written. The two descriptors carry the visibility as well as the text, so hiding a line also
 * keeps its result from being published.
 */
#include "PhaseDisplacementReserve.h"

#include <cmath>
#include <memory>

#include "Archive.h"
#include "ComplexMatrix.h"
#include "CutoffLimits.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "Spectrum.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyMenus.h"
#include "TableArchive.h"
#include "TableText.h"
#include "resource.h"
#include "Utilities.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CPhaseDisplacementReserve, CStaticTextReserve, VERSIONABLE_SCHEMA | 10)

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// The resampled profile is kept beside its spectrum because its point count and step are needed
// later to get the wavelength.
struct TSpectrum {
  std::unique_ptr<CKXMatrix16> resampled;
  std::unique_ptr<CKXComplexMatrix> spectrum;
};

// Resamples to n points on one row, then transforms. The first failing step ends it with FALSE,
// and out may then be partly filled.
BOOL SpectrumOf(const CKXMatrix16* p, int n, TSpectrum& out, const CProxyBarGraph& progress) {
  if (!p) return FALSE;
  const int levels = static_cast<int>(p->GetZMax() - p->GetZMin());
  if (!ResampleMatrix16(p, out.resampled, n, 1, levels, FALSE, FALSE, FALSE, ShowUserMessage,
                        CurrentComputationContext(), progress) || !out.resampled) return FALSE;
  if (!MatrixToPaddedComplex(-1, -1, out.resampled.get(), out.spectrum, progress, 0) || !out.spectrum) return FALSE;
  return out.spectrum->Transform(1, progress);
}

// The first harmonic 1 .. N/2 - 1 of largest magnitude (0 when none is above 0).
void Dominant(const CKXComplexMatrix& s, int& h, double& m) {
  // Index 0 is the mean level and is left out. The upper half of a real profile's spectrum mirrors
  // the lower, so with 8 points only 1, 2 and 3 are searched. On equal magnitudes the lowest
  // harmonic wins.
  h = 0;
  m = 0;
  for (int k = 1; k < s.GetNx() / 2; ++k) {
    const double re = s.Re(k, 0), im = s.Im(k, 0);
    const double mag = std::sqrt(re * re + im * im);
    if (mag > m) {
      m = mag;
      h = k;
    }
  }
}

double PhaseOf(const CKXComplexMatrix& s, int h) {
  const double re = s.Re(h, 0), im = s.Im(h, 0);
  // A zero real part has the phase of its imaginary part's sign.
  double phi = re == 0 ? (im > 0 ? M_PI / 2 : im < 0 ? -M_PI / 2 : 0.0) : std::atan(im / re);
  // The arctangent covers only half the circle, so a negative real part needs half a turn more.
  // For re = -1 and im = 1 it gives -π/4, corrected to 3π/4.
  if (re < 0) phi += im > 0 ? M_PI : -M_PI;
  return phi;
}

}  // namespace

double FoldPhaseAngle(double a) {
  // An infinite angle would keep the loops below running forever.
  if (!std::isfinite(a)) return 0;
  if (a < 0) {
    do a += kTwoPi;
    while (a < 0);
  }
  while (a > kTwoPi) a -= kTwoPi;
  // The result lies between 0 and π, so the direction of the shift is lost: -π/2 becomes 3π/2 and
  // then π/2.
  if (a > M_PI) a = kTwoPi - a;
  return a;
}

// The outputs are written only on success. The size comes from the first profile and serves for
// both, so that the same index means the same harmonic in each spectrum.
BOOL ComputePhaseDisplacementOf(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond, double& dAngle,
                                double& dDistance, const CProxyBarGraph& progress) {
  if (!pFirst || !pSecond) return FALSE;
  const int n = ChooseFftSize(pFirst->GetNx());
  TSpectrum s1, s2;
  if (!SpectrumOf(pFirst, n, s1, progress) || !SpectrumOf(pSecond, n, s2, progress)) return FALSE;
  int h1 = 0, h2 = 0;
  double m1 = 0, m2 = 0;
  Dominant(*s1.spectrum, h1, m1);
  Dominant(*s2.spectrum, h2, m2);
  // Both phases must be read at one harmonic to be comparable. The first profile's is used unless
  // the second has a different and stronger one: magnitudes 5 at 3 and 6 at 4 select 4.
  const int h = h2 != h1 && m2 > m1 ? h2 : h1;
  const double phi1 = PhaseOf(*s1.spectrum, h), phi2 = PhaseOf(*s2.spectrum, h);
  // The wavelength is the sampled length divided by the harmonic: 1024 points of 0.01 at harmonic
  // 4 give 2.56. Flat profiles have harmonic 0, and the distance is then 0 instead of a division
  // by zero.
  const double lambda = h > 0 ? s1.resampled->GetNx() * s1.resampled->GetStepInLengthUnits(1) / h : 0.0;
  const double a = FoldPhaseAngle(phi2 - phi1);
  dAngle = a;
  // The factor is 1/(2π), so the distance is the same share of the wavelength as the angle is of a
  // full turn. A quarter turn of 2.56 gives 0.64.
  dDistance = lambda * a * 0.15915494309189535;
  return TRUE;
}

CReserve* NewPhaseDisplacementReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CPhaseDisplacementReserve(pView, rect, nBankPosition);
}

CPhaseDisplacementReserve::CPhaseDisplacementReserve() { InitDefaults(); }

CPhaseDisplacementReserve::CPhaseDisplacementReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStaticTextReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

CPhaseDisplacementReserve::CPhaseDisplacementReserve(const CPhaseDisplacementReserve& other) : CStaticTextReserve() {
  InitDefaults();
  other.CopyStaticTo(*this);
  m_Angle = other.m_Angle;
  m_Distance = other.m_Distance;
  m_bTransparent = other.m_bTransparent;
  m_LastTextColor = other.m_LastTextColor;
  SetBackground(other.m_BkColor, other.m_bTransparent);
  m_bFrameLeft = other.m_bFrameLeft;
  m_bFrameTop = other.m_bFrameTop;
  m_bFrameRight = other.m_bFrameRight;
  m_bFrameBottom = other.m_bFrameBottom;
}

void CPhaseDisplacementReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_PHASE_DISPLACEMENT_TOOLBAR, IDS_PHASE_DISPLACEMENT_SECTION, 0);
  SetResultTextDefaults();
}

// The copy constructor takes over the computed values, so only the texts are rebuilt here. The
// caller owns the copy.
CReserve* CPhaseDisplacementReserve::Clone() const {
  auto* copy = new CPhaseDisplacementReserve(*this);
  copy->BuildDescriptors(FALSE);
  return copy;
}

// Cuts towards zero rather than rounding: 1 radian is about 57.3 degrees and gives 57.
int CPhaseDisplacementReserve::AngleDegrees() const { return SaturatedLong(std::trunc(m_Angle * kDegreesPerRadian)); }

CString CPhaseDisplacementReserve::XLengthUnit() const {
  const auto* series = m_pDocument ? dynamic_cast<const CKXMatrix16Series*>(GetNodeStudiable()) : nullptr;
  if (!series || series->GetMemberArraySize() == 0 || !series->GetMember(0)) return CString();
  return series->GetMember(0)->GetLengthUnit(1);
}

void CPhaseDisplacementReserve::ComputePhaseDisplacement() {
  const auto* series = m_pDocument ? dynamic_cast<const CKXMatrix16Series*>(GetNodeStudiable()) : nullptr;
  if (!series || series->GetMemberArraySize() < 1) return;
  const CKXMatrix16* p1 = series->GetMember(0);
  // A series of one profile is compared with itself, which gives angle and distance 0.
  const CKXMatrix16* p2 = series->GetMemberArraySize() > 1 ? series->GetMember(1) : p1;
  // If the computation fails, both members keep their former values.
  ComputePhaseDisplacementOf(p1, p2, m_Angle, m_Distance, CProxyBarGraph());
}

void CPhaseDisplacementReserve::BuildDescriptors(BOOL bRecreate) {
  if (!m_pDocument || !dynamic_cast<const CKXMatrix16Series*>(GetNodeStudiable())) return;
  // Both indices are used below, so fewer than two descriptors forces a rebuild whatever the
  // caller asked. Otherwise FALSE keeps the existing objects and with them their style and
  // visibility.
  if (m_Descriptors.GetSize() < 2) bRecreate = TRUE;
  if (bRecreate) {
    DeleteObArrayElements(m_Descriptors);
    for (int i = 0; i < 2; ++i) m_Descriptors.Add(new CDisplayedValueDescriptor(table_text::FixedTemplate(12)));
  }
  CString angle, distance;
  angle.Format(u" : %d\u00B0\n", AngleDegrees());
  distance.Format(u" : %s %s\n", FormatNumberWithPrefs(m_Distance).GetString(), XLengthUnit().GetString());
  m_Descriptors[0]->m_strName = LoadStringById(IDS_PHASE_ANGLE);
  m_Descriptors[0]->m_strUnit = LoadStringById(IDS_PHASE_ANGLE_TEXT) + angle;
  m_Descriptors[1]->m_strName = LoadStringById(IDS_PHASE_DISTANCE);
  m_Descriptors[1]->m_strUnit = LoadStringById(IDS_PHASE_DISTANCE_TEXT) + distance;
}

// Earlier results are marked stale, the shown ones are added again, and the purge comes last so
// that the result of a hidden line does not linger.
void CPhaseDisplacementReserve::PublishResults() {
  if (!m_pDocument || !m_pDocument->m_pResultManager || !dynamic_cast<const CKXMatrix16Series*>(GetNodeStudiable()))
    return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  results.MarkResultsStale(m_nReserveId);
  if (table_text::IsShown(m_Descriptors, 0))
    results.AddResult(m_nReserveId, LoadStringById(IDS_PHASE_ANGLE), u"\u00B0", AngleDegrees(), CString());
  if (table_text::IsShown(m_Descriptors, 1))
    results.AddResult(m_nReserveId, LoadStringById(IDS_PHASE_DISTANCE), XLengthUnit(), m_Distance, CString());
  results.PurgeStaleResults(m_nReserveId);
}

// The order matters: the texts need the computed values, and publishing needs the descriptors to
// know which lines are shown.
BOOL CPhaseDisplacementReserve::InitReserve() {
  ComputePhaseDisplacement();
  BuildDescriptors(m_Descriptors.GetSize() == 0);
  PublishResults();
  BuildText(nullptr);
  return TRUE;
}

void CPhaseDisplacementReserve::BuildText(void*) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->SetSel(0, -1);
  m_pEdit->ReplaceSel(CString());
  CTextReserve::BuildText(nullptr);
}

void CPhaseDisplacementReserve::RegisterResultTitle(UINT nCommandId) {
  CStaticTextReserve::RegisterResultTitle(nCommandId);
  if (nCommandId) PublishResults();
}

BOOL CPhaseDisplacementReserve::OnCommand(UINT nID) {
  if (nID != ID_STUDY_PARAMETER_LIST) return CStaticTextReserve::OnCommand(nID);
  const BOOL result = CStaticTextReserve::OnCommand(nID);
  // The command may have changed which lines are shown, so the published results are brought into
  // line with them.
  PublishResults();
  return result;
}

BOOL CPhaseDisplacementReserve::BuildContextMenu() {
  if (!CStaticTextReserve::BuildContextMenu()) return FALSE;
  for (UINT id : {ID_TEXT_COLOR, ID_TEXT_FONT, ID_TEXT_FONT_SIZE, ID_TEXT_BOLD, ID_TEXT_ITALIC, ID_TEXT_UNDERLINE,
                  ID_TEXT_ALIGN_LEFT, ID_TEXT_ALIGN_CENTER, ID_TEXT_ALIGN_RIGHT})
    DeleteMenuCommand(*m_pMenu, id);
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  // Removing entries can leave separators side by side, so this runs after the menu is complete.
  RemoveDoubledSeparators(*m_pMenu);
  return TRUE;
}

void CPhaseDisplacementReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  CStaticTextReserve::SaveSettings(TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CPhaseDisplacementReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return CStaticTextReserve::LoadSettings(TRUE, GetSettingsKey(bFullPath, strProfile));
}

// The base part, the old bank id and the reserved part must keep this order, since reading follows
// the same sequence as writing. The angle and distance are not stored here; InitReserve computes
// them.
void CPhaseDisplacementReserve::Serialize(CArchive& ar) {
  const UINT schema = table_archive::SerializeBase<CStaticTextReserve>(ar, *this, kSchema);
  table_archive::ReadOldBankId(ar, *this, schema, 10);
  table_archive::SerializeReserved(ar);
}
