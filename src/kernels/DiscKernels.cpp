/*
 * Turns a polar disc, whose columns are radii and rows are angles, into a series of radial
 * profiles, a single profile or a square Cartesian surface, and cuts its radii with a selection
 * shape. A negative radius in column 0 means that each row is a whole diameter, so half a turn of
 * rows covers the disc; the angle lookups fold the opposite half back onto those rows.
 * DiscToSurface works backwards, asking PolarToDiscIndex for the disc position of every output
 * point. Functions that return an object give null for unsuitable input.
 */
#include "DiscKernels.h"

#include <algorithm>
#include <cmath>

#include "Mask.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"
#include "Saturated.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Checks the stored type as well as the size, since the C++ class alone does not prove that the
// object is a disc.
bool IsMeridianDisc(const CDiscMatrix* p) { return p && p->GetStudiableType() == STUDIABLE_DISC && p->m_nx > 0 && p->m_ny > 0; }

// Degrees per unit of the disc's angle axis.
double DegreesPerAngleUnit(const CString& strUnit) {
  if (strUnit == u"rad" || strUnit == u"rd") return 180.0 / kPi;
  if (strUnit == u"mrad") return 0.18 / kPi;
  if (strUnit == u"µrad") return 1.8e-4 / kPi;
  return 1.0;
}

// A ratio of 0 is read as 1 to avoid dividing by zero.
double AngleStepDegrees(const CDiscMatrix& d) {
  const double ratio = d.m_dYRatio != 0.0 ? d.m_dYRatio : 1.0;
  return d.m_dYStep / ratio * DegreesPerAngleUnit(d.m_strYLengthUnit);
}

// Radius in mm of column i.
double RadiusMm(const CDiscMatrix& d, double i) { return d.GetAxisOffsetMm(AXIS_X) + i * d.GetStepMm(AXIS_X); }

bool Measured(const CDiscMatrix& d, int x, int y) { return !d.GetMask() || d.GetMask()->IsMeasured(x, y); }

}  // namespace

// Row k of the disc becomes member k, with its own copy of samples and mask cells; the angle axis
// of the disc becomes the series axis.
std::unique_ptr<CKXMatrix16Series> DiscToSeries(const CDiscMatrix* pDisc, const CComputationContext& context, BOOL bCompact) {
  if (!IsMeridianDisc(pDisc)) return nullptr;
  const int nx = pDisc->m_nx, ny = pDisc->m_ny;
  auto series = std::make_unique<CKXMatrix16Series>(ny);
  series->SetComment(pDisc->GetComment());
  series->m_dSeriesStep = pDisc->m_dYStep;
  series->m_strSeriesStepUnit = pDisc->m_strYStepUnit;
  series->m_strSeriesLengthUnit = pDisc->m_strYLengthUnit;
  series->m_dSeriesRatio = pDisc->m_dYRatio;
  series->m_dSeriesOffset = pDisc->m_dYOffset;
  for (int k = 0; k < ny; ++k) {
    auto* p = new CKXMatrix16(nx, 1);
    p->CopyHeader(pDisc, TRUE);
    std::copy_n(pDisc->GetSamples() + static_cast<size_t>(k) * nx, nx, p->GetSamples());
    if (const CMask* m = pDisc->GetMask()) {
      auto* mask = new CMask(nx, 1);
      mask->Fill(MASK_NOT_MEASURED);
      for (int i = 0; i < nx; ++i) mask->Cell(i, 0) = m->Cell(i, k);
      p->SetMask(mask);
    }
    if (bCompact)
      p->CompactZRange(context);
    else
      p->RecomputeZRange();
    series->SetMember(k, p);
  }
  // Both updates come after the loop so that they see all ny members.
  series->UpdateReferenceMember();
  series->UpdateSummaryMatrix();
  return series;
}

// Note that the last two parameters are in the opposite order to those of DiscToSeries.
std::unique_ptr<CKXMatrix16Series> DiscToSeriesIfDisc(const CKXObject* pStudiable, BOOL bCompact, const CComputationContext& context) {
  const auto* pDisc = dynamic_cast<const CDiscMatrix*>(pStudiable);
  return IsMeridianDisc(pDisc) ? DiscToSeries(pDisc, context, bCompact) : nullptr;
}

// dTheta is in the disc's own angle unit and includes its axis offset. The nearest row is returned
// without interpolation, and pAngleOut receives that row's angle counted from the first row. A
// step that is not positive and finite selects row 0.
std::unique_ptr<CKXMatrix16> ExtractProfileFromDisc(const CDiscMatrix* pDisc, double dTheta, const CComputationContext& context, double* pAngleOut) {
  if (!IsMeridianDisc(pDisc) || !std::isfinite(dTheta)) return nullptr;
  const double step = pDisc->m_dYStep / (pDisc->m_dYRatio != 0.0 ? pDisc->m_dYRatio : 1.0);
  int row = 0;
  if (step > 0.0 && std::isfinite(step) && pDisc->m_ny > 1) {
    const double turn = 360.0 / DegreesPerAngleUnit(pDisc->m_strYLengthUnit);
    const double span = (pDisc->m_ny - 1) * step;
    double phi = std::fmod(dTheta - pDisc->m_dYOffset, turn);
    if (phi < 0.0) phi += turn;
    // A diameter holds the opposite direction too.
    if (phi > span && RadiusMm(*pDisc, 0.0) < 0.0 && 2.0 * pDisc->m_ny * step >= turn - 1e-9) {
      const double folded = std::fmod(phi + turn / 2.0, turn);
      if (folded <= span + step) phi = folded;
    }
    row = SaturatedLong(std::clamp(std::round(phi / step), 0.0, static_cast<double>(pDisc->m_ny - 1)));
  }
  if (pAngleOut) *pAngleOut = row * step;
  std::unique_ptr<CKXMatrix16Series> series = DiscToSeries(pDisc, context, TRUE);
  if (!series || !series->GetMember(row)) return nullptr;
  // The series ends with this function, so the caller gets a copy of the member.
  return std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(series->GetMember(row)->Clone()));
}

// Yields fractional indices, with angles counted from the first row. For diameters from -10 to 10
// mm in steps of 1 mm and 1 degree, radius 4 at 270 degrees becomes radius -4 at 90, hence row 90
// and column 6. The outputs are not set when a step is unusable, but are set when the position
// falls outside.
BOOL PolarToDiscIndex(const CDiscMatrix& disc, double dRadiusMm, double dThetaDegrees, double& dColumn, double& dRow) {
  const double dStep = AngleStepDegrees(disc);
  const double dRadialStep = RadiusMm(disc, 1.0) - RadiusMm(disc, 0.0);
  // Written as a negated comparison so that a NaN step is refused too.
  if (!(dStep > 0.0) || dRadialStep == 0.0) return FALSE;
  const bool bDiameters = RadiusMm(disc, 0.0) < 0.0;
  double theta = std::fmod(dThetaDegrees, 360.0);
  if (theta < 0.0) theta += 360.0;
  double r = dRadiusMm;
  // A diameter row holds the opposite half-line at negative radii.
  if (bDiameters && theta >= 180.0) {
    theta -= 180.0;
    r = -r;
  }
  dRow = theta / dStep;
  dColumn = (r - RadiusMm(disc, 0.0)) / dRadialStep;
  const double lastRow = disc.m_ny - 1;
  // The half-turn closes on the first row at the mirrored radius: the last gap is allowed.
  const double rowLimit = bDiameters ? 180.0 / dStep : 360.0 / dStep;
  if (dRow < 0.0 || dRow > std::max(lastRow, rowLimit - 1e-9)) return FALSE;
  // The small tolerance admits rounding at both ends, so a column may fall just outside the grid
  // and the caller has to clamp it.
  return dColumn >= -1e-9 && dColumn <= disc.m_nx - 1 + 1e-9;
}

// The square spans -R to R on both axes: R = 10 with nSide = 5 gives a step of 5 mm. At least 2
// points per side are needed for that division. Heights stay raw samples because the disc's Z
// scale is copied.
std::unique_ptr<CKXMatrix16> DiscToSurface(const CDiscMatrix* pDisc, int nSide, BOOL bInterpolated) {
  if (!IsMeridianDisc(pDisc) || nSide < 2) return nullptr;
  const CDiscMatrix& d = *pDisc;
  const double R = GetMatrixOuterCoordinateMm(d);
  if (!(R > 0.0)) return nullptr;
  auto out = std::make_unique<CKXMatrix16>(nSide, nSide);
  const double stepMm = 2.0 * R / (nSide - 1);
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    out->SetLengthUnit(axis, u"mm");
    out->SetStepUnit(axis, u"mm");
    out->SetUnitRatio(axis, 1.0);
    out->SetStep(axis, stepMm);
    out->SetAxisOffset(axis, -R);
  }
  out->SetLengthUnit(AXIS_Z, d.m_strZLengthUnit);
  out->SetStepUnit(AXIS_Z, d.m_strZStepUnit);
  out->SetUnitRatio(AXIS_Z, d.m_dZRatio);
  out->SetStep(AXIS_Z, d.m_dZStep);
  out->SetAxisOffset(AXIS_Z, d.m_dZOffset);
  auto* mask = new CMask(nSide, nSide);
  mask->Fill(MASK_MEASURED);
  out->SetMask(mask);
  const int nx = d.m_nx, ny = d.m_ny;
  const bool bDiameters = RadiusMm(d, 0.0) < 0.0;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_EXTRACTING_SURFACE);
  level.SetStage(100, 100);
  // ok is only ever cleared here, so one unusable corner makes the whole output point
  // non-measured.
  auto sample = [&](int x, int y, bool& ok) -> double {
    // Past the last meridian the first comes back, mirrored for diameters.
    if (y >= ny) {
      y -= ny;
      // With 180 rows and 21 columns from -10 to 10 mm, row 180 column 6 (radius -4) is read from
      // row 0 column 14 (radius 4).
      if (bDiameters) x = nx - 1 - x;
    }
    if (x < 0 || x >= nx || y < 0 || y >= ny || !Measured(d, x, y)) {
      ok = false;
      return 0.0;
    }
    return d.At(x, y);
  };
  for (int j = 0; j < nSide; ++j) {
    // A cancel drops the partly filled surface and returns null.
    if (!level.SetProgress(static_cast<double>(j) * 100 / nSide, 100)) return nullptr;
    for (int i = 0; i < nSide; ++i) {
      // Row 0 is the top of the image, so y falls from R to -R as j grows.
      const double xm = -R + i * stepMm, ym = R - j * stepMm;
      const double r = std::hypot(xm, ym);
      const double theta = std::atan2(ym, xm) * 180.0 / kPi;
      double c = 0.0, rw = 0.0;
      bool ok = r <= R * (1.0 + 1e-12) && PolarToDiscIndex(d, r, theta, c, rw);
      double z = 0.0;
      if (ok) {
        c = std::clamp(c, 0.0, static_cast<double>(nx - 1));
        if (bInterpolated) {
          const int c0 = SaturatedLong(std::floor(c)), r0 = SaturatedLong(std::floor(rw));
          const int c1 = std::min(c0 + 1, nx - 1);
          const double fc = c - c0, fr = rw - r0;
          const double z00 = sample(c0, r0, ok), z10 = sample(c1, r0, ok);
          // The next row is read only when it has weight, so a missing neighbour does not spoil a
          // point lying exactly on a row.
          const double z01 = fr > 0.0 ? sample(c0, r0 + 1, ok) : z00, z11 = fr > 0.0 ? sample(c1, r0 + 1, ok) : z10;
          // For c = 2.25 and rw = 3.5 the weights of z00, z10, z01 and z11 are 0.375, 0.125, 0.375
          // and 0.125.
          z = (1 - fr) * ((1 - fc) * z00 + fc * z10) + fr * ((1 - fc) * z01 + fc * z11);
        } else {
          z = sample(SaturatedRound(c), SaturatedRound(rw), ok);
        }
      }
      out->At(i, j) = ok ? SaturatedRound(z) : 0;
      mask->Cell(i, j) = ok ? MASK_MEASURED : MASK_NOT_MEASURED;
    }
  }
  out->RecomputeZRange();
  return out;
}

// Record i belongs to disc row i. The list is emptied first, so a return of 0 leaves no old
// records.
int IntersectDiscRadiiWithSnake(const CDiscMatrix* pDisc, CSnake* pSnake, std::vector<TDiscRadiusCrossing>& records) {
  records.clear();
  if (!pSnake || !IsMeridianDisc(pDisc)) return 0;
  const CDiscMatrix& d = *pDisc;
  const double offset = d.GetAxisOffsetMm(AXIS_X);
  const double extent = (d.m_nx - 1) * d.GetStepMm(AXIS_X);
  // First radius as a share of the last: 2 mm out of 10 gives 0.2. For diameters from -10 to 10 it
  // is -1, which puts the start on the opposite rim.
  const double inner = offset + extent != 0.0 ? offset / (offset + extent) : 0.0;
  const double step = d.m_dYStep * UnitToMillimetreFactor(d.m_strYStepUnit);
  records.resize(static_cast<size_t>(d.m_ny));
  for (int i = 0; i < d.m_ny; ++i) {
    const double c = std::cos(i * step), s = std::sin(i * step);
    // y grows downwards on screen, angles turn counter-clockwise as the disc image draws them
    const CRealPoint a(0.5 + 0.5 * inner * c, 0.5 - 0.5 * inner * s);
    const CRealPoint b(0.5 + 0.5 * c, 0.5 - 0.5 * s);
    const TSegmentIntersectionWithSnake cut = pSnake->IntersectLine(a, b);
    TDiscRadiusCrossing& r = records[static_cast<size_t>(i)];
    r.bIntersects = cut.bIntersects;
    r.dP1 = cut.dStart;
    r.dP2 = cut.dEnd;
  }
  return 1;
}
