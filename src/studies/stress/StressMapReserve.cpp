/*
 * Reduces a disc of radial lines to a curve with one point per line, plotted against the angle:
 * the line's peak-to-valley deflection, or the radius of curvature derived from it. InitReserve
 * and the parameter command both call SetParameter and then BuildCurve, so that the name in the
 * parameter entry and the curve follow m_nParameter. BuildCurve takes its numbers from
 * RadialLineValues and packs them into integer samples with a Z step and, where needed, a mask.
 * Serialize adds the chosen parameter to the base's data, and InitReserve builds the curve from
 * the studiable.
 */
#include "StressMapReserve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Archive.h"
#include "BankItem.h"
#include "DiscMatrix.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "Stress3DDlgs.h"
#include "StudyFrameParts.h"
#include "Units.h"
#include "resource.h"
#include "Utilities.h"

// VERSIONABLE_SCHEMA lets Serialize ask for the stored schema and judge it itself, instead of the
// archive refusing a mismatch first.
IMPLEMENT_SERIAL(C3DStressMapReserve, CGraphicParameterReserve, VERSIONABLE_SCHEMA | 1)

CReserve* New3DStressMapReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new C3DStressMapReserve(pView, rect, nBankPosition);
}

C3DStressMapReserve::C3DStressMapReserve() = default;

C3DStressMapReserve::C3DStressMapReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {}

C3DStressMapReserve::C3DStressMapReserve(const C3DStressMapReserve& other)
    : CStudyFrameOf(other), m_nParameter(other.m_nParameter) {}

C3DStressMapReserve::~C3DStressMapReserve() = default;

void C3DStressMapReserve::SetParameter(int nParameter) {
  m_nParameter = nParameter;
  if (m_Values.GetCount() != 1) m_Values.SetSize(1);
  TParamEntry* entry = m_Values.GetEntry(0);
  // a record of defined fields: only the name says something here
  std::memset(entry, 0, sizeof(TParamEntry));
  const WCHAR* name = nParameter == PARAMETER_DEFLECTION ? u"Deflection" : nParameter == PARAMETER_RADIUS ? u"Radius" : u"";
  // At most nine characters are copied, so "Deflection" is stored as "Deflectio"; a shorter name
  // keeps the zeros set above behind it.
  for (int i = 0; i < 9 && name[i]; ++i) entry->name[i] = name[i];
}

// Deflections come back in raw sample counts but radii in millimetres, so the caller has to scale
// the two differently. A disc of another type or without samples gives an empty vector.
std::vector<double> RadialLineValues(const CDiscMatrix& disc, BOOL bRadius) {
  std::vector<double> values;
  if (disc.GetStudiableType() != STUDIABLE_DISC || disc.m_nx < 1 || disc.m_ny < 1) return values;
  const int nx = disc.m_nx, ny = disc.m_ny;
  // nx samples span nx - 1 steps.
  const double length = UnitToMillimetreFactor(disc.GetStepUnit(AXIS_X)) * (nx - 1) * disc.m_dXStep;
  values.resize(static_cast<size_t>(ny));
  for (int r = 0; r < ny; ++r) {
    const LONG* row = disc.GetSamples() + static_cast<size_t>(r) * nx;
    const auto [lo, hi] = std::minmax_element(row, row + nx);
    const double p = static_cast<double>(*hi) - static_cast<double>(*lo);
    if (!bRadius) {
      values[static_cast<size_t>(r)] = p;
      continue;
    }
    const double d = disc.GetStepMm(AXIS_Z) * p;
    // Radius of the circle whose arc rises d over a chord of the line's length: 100 mm and 0.01 mm
    // give (0.0001 + 2500) / 0.02, about 125000 mm. A flat line would divide by zero.
    values[static_cast<size_t>(r)] = d != 0 ? (d * d + length * length * 0.25) / (2 * d) : NO_VALUE;
  }
  return values;
}

// Returning early, for a null or unsuitable studiable, leaves the previous m_pCurve in place.
void C3DStressMapReserve::BuildCurve(CKXObject* pStudiable) {
  const auto* disc = dynamic_cast<const CDiscMatrix*>(pStudiable);
  if (!disc) return;
  if (disc->GetStudiableType() != STUDIABLE_DISC) {
    // the rows of a disc of parallels are no radial lines: the curve would mean nothing
    SpyLogPrintf(u"Deflection/Curvature Map: a disc of parallels is not read, no curve\n");
    return;
  }
  const BOOL radius = m_nParameter == PARAMETER_RADIUS;
  const std::vector<double> values = RadialLineValues(*disc, radius);
  const int n = static_cast<int>(values.size());
  auto curve = std::make_unique<CKXMatrix16>(n, 1);
  // the angle between two lines in degrees, and said so: a disc in degrees is not turned into radians twice
  const CString angleUnit = disc->GetStepUnit(AXIS_Y);
  const bool degrees = angleUnit == u"\u00B0" || angleUnit == u"deg";
  curve->SetLengthUnit(AXIS_X, u"\u00B0");
  curve->SetStepUnit(AXIS_X, u"\u00B0");
  curve->SetUnitRatio(AXIS_X, 1.0);
  curve->SetStep(AXIS_X, disc->m_dYStep * (degrees ? 1.0 : UnitToMillimetreFactor(angleUnit) * kDegreesPerRadian));
  double step = 1.0;
  if (!radius) {
    curve->SetLengthUnit(AXIS_Z, disc->GetLengthUnit(AXIS_Z));
    curve->SetStepUnit(AXIS_Z, disc->GetStepUnit(AXIS_Z));
    curve->SetUnitRatio(AXIS_Z, disc->GetUnitRatio(AXIS_Z));
    // The deflections are still counts of the disc, so its own Z step and units apply and the
    // local step stays 1.
    curve->SetStep(AXIS_Z, disc->m_dZStep);
  } else {
    double lo = 1e308, hi = -1e308;
    for (double v : values)
      if (v != NO_VALUE) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    // Spreads the radii over about 100000 steps: 120000 to 130000 mm gives a step of 0.1 mm and
    // samples near 1200000 to 1300000. If no line has a radius, lo stays above hi and the step
    // becomes 1.
    step = (hi - lo) * 1e-5;
    // equal radii still need a step: one that keeps the largest of them within a sample
    if (!(step > 0) || !std::isfinite(step)) step = lo <= hi && hi != 0 ? std::fabs(hi) * 1e-9 : 1.0;
    curve->SetLengthUnit(AXIS_Z, u"mm");
    curve->SetStepUnit(AXIS_Z, u"mm");
    curve->SetUnitRatio(AXIS_Z, 1.0);
    curve->SetStep(AXIS_Z, step);
  }
  std::unique_ptr<CMask> mask;
  for (int r = 0; r < n; ++r) {
    const double v = values[static_cast<size_t>(r)];
    if (v == NO_VALUE) {
      // a flat line has no radius: a point without value on the curve
      if (!mask) {
        mask = std::make_unique<CMask>(n, 1);
        mask->Fill(MASK_MEASURED);
      }
      mask->Cell(r, 0) = MASK_NOT_MEASURED;
      curve->At(r, 0) = 0;
      continue;
    }
    const double s = std::trunc(v / step);
    // The difference of two LONG samples can reach 4294967295, beyond what a LONG holds, hence the
    // clamp.
    curve->At(r, 0) = SaturatedLong(std::clamp(s, -2147483647.0, 2147483647.0));
  }
  if (mask) curve->SetMask(mask.release());
  curve->m_bZAbsolute = TRUE;
  curve->CompactZRange(CurrentComputationContext());
  m_pCurve = std::move(curve);
  if (GetStudiable()) InitZDisplayFromStudiable();
  m_bAxesUpToDate = FALSE;
}

BOOL C3DStressMapReserve::InitReserve() {
  CWaitCursor wait;
  // Must precede BuildCurve, which reads m_nParameter; after loading, this also brings the entry's
  // name in line with the parameter read.
  SetParameter(m_nParameter);
  CKXObject* studiable = m_pDocument && m_nBankPosition >= 0 ? GetNodeStudiable() : nullptr;
  BuildCurve(studiable);
  m_bHasCurve = TRUE;
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  return TRUE;
}

BOOL C3DStressMapReserve::OnCommand(UINT nID) {
  if (nID != ID_STUDY_PARAMETER_LIST) return CGraphicParameterReserve::OnCommand(nID);
  // The dialog edits a copy, so cancelling or picking the same parameter changes nothing.
  int choice = m_nParameter;
  C3DStressMapDlg dlg(&choice, m_pView ? reinterpret_cast<CWnd*>(m_pView) : nullptr);
  if (dlg.DoModal() != IDOK || choice == m_nParameter) return TRUE;
  SetParameter(choice);
  BuildCurve(m_pDocument && m_nBankPosition >= 0 ? GetNodeStudiable() : nullptr);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

void C3DStressMapReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CGraphicParameterReserve>(ar, *this);
    ar << static_cast<LONG>(m_nParameter);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Archives before version 2 carry no class record here, so schema 1 is assumed and
  // SerializeClass is skipped.
  const UINT schema = version >= 2 ? GetPrefsReadSchema(ar, 1) : 1;
  if (schema != 1) AfxThrowArchiveException(CArchiveException::badSchema);
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CGraphicParameterReserve));
  CGraphicParameterReserve::Serialize(ar);
  LONG parameter = 0;
  ar >> parameter;
  if (parameter != PARAMETER_DEFLECTION && parameter != PARAMETER_RADIUS)
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_nParameter = parameter;
  // Must match the 64 zero bytes written when storing, or whatever follows in the archive is read
  // out of place.
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}
