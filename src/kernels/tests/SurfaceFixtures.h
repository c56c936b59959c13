// Surfaces with explicit metric units (steps 1 um in X and Y, 1 nm in Z unless told otherwise) for
// the tests of the geometric and morphological kernels.
#pragma once

#include <cstdint>
#include <memory>

#include "KernelTestUtils.h"
#include "Units.h"

namespace fixtures {

inline void SetMetricUnits(CKXMatrix16& m, double dXStepUm = 1.0, double dYStepUm = 1.0, double dZStepNm = 1.0) {
  m.SetStepUnit(AXIS_X, u"\u00B5m");
  m.SetStepUnit(AXIS_Y, u"\u00B5m");
  m.SetStepUnit(AXIS_Z, u"nm");
  m.SetLengthUnit(AXIS_X, u"mm");
  m.SetLengthUnit(AXIS_Y, u"mm");
  m.SetLengthUnit(AXIS_Z, u"\u00B5m");
  m.SetUnitRatio(AXIS_X, 1000.0);
  m.SetUnitRatio(AXIS_Y, 1000.0);
  m.SetUnitRatio(AXIS_Z, 1000.0);
  m.SetStep(AXIS_X, dXStepUm);
  m.SetStep(AXIS_Y, dYStepUm);
  m.SetStep(AXIS_Z, dZStepNm);
}

inline std::unique_ptr<CKXMatrix16> Metric(std::unique_ptr<CKXMatrix16> m) {
  SetMetricUnits(*m);
  return m;
}

// Reproducible noise of the given amplitude.
inline std::unique_ptr<CKXMatrix16> RandomSurface(int nx, int ny, unsigned seed, LONG amplitude) {
  return Metric(MakeSurface(nx, ny, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<LONG>((seed >> 8) % static_cast<unsigned>(2 * amplitude + 1)) - amplitude;
  }));
}

// z = a x + b y + c (x the column, y the row).
inline std::unique_ptr<CKXMatrix16> PlaneSurface(int nx, int ny, LONG a, LONG b, LONG c) {
  return Metric(MakeSurface(nx, ny, [&](int x, int y) { return a * x + b * y + c; }));
}

// The height of a point in micrometres, whatever units the kernel's compaction left.
inline double HeightUm(const CKXMatrix16& m, int x, int y) {
  const double h = m.At(x, y) * m.m_dZStep / m.m_dZRatio + m.m_dZOffset;
  return h * UnitToMillimetreFactor(m.GetLengthUnit(AXIS_Z)) * 1000.0;
}

}  // namespace fixtures
