// Profiles made by the parameter tests: X steps in micrometres (X length unit mm), Z steps in
// nanometres (Z length unit µm).
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KXMatrix16.h"

inline std::unique_ptr<CKXMatrix16> MakeTestProfile(int nx, double dxUm, double dzNm,
                                                    const std::function<double(int)>& f) {
  auto p = std::make_unique<CKXMatrix16>(nx, 1);
  p->SetStepUnit(1, u"\u00B5m");
  p->SetLengthUnit(1, u"mm");
  p->SetUnitRatio(1, 1000.0);
  p->SetStep(1, dxUm);
  p->SetStepUnit(3, u"nm");
  p->SetLengthUnit(3, u"\u00B5m");
  p->SetUnitRatio(3, 1000.0);
  p->SetStep(3, dzNm);
  for (int i = 0; i < nx; ++i) p->GetSamples()[i] = static_cast<LONG>(std::lround(f(i)));
  p->RecomputeZRange();
  return p;
}

// a sin(2 pi i / period) in samples.
inline std::unique_ptr<CKXMatrix16> MakeSine(int nx, double period, double a, double dxUm = 1.0, double dzNm = 1.0,
                                             double phase = 0.0) {
  return MakeTestProfile(nx, dxUm, dzNm, [=](int i) { return a * std::sin(2 * M_PI * i / period + phase); });
}

// Symmetric triangle wave between -a and a.
inline std::unique_ptr<CKXMatrix16> MakeTriangle(int nx, int period, double a) {
  return MakeTestProfile(nx, 1.0, 1.0, [=](int i) {
    const double t = static_cast<double>(i % period) / period;
    return a * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t);
  });
}

inline CMask* AddMeasuredMask(CKXMatrix16& m) {
  auto pMask = std::make_unique<CMask>(m.m_nx, m.m_ny);
  pMask->Fill(MASK_MEASURED);
  CMask* p = pMask.get();
  m.SetMask(pMask.release());
  return p;
}

inline std::unique_ptr<CKXMatrix16> NewCurve(int n) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int i = 0; i < n; ++i) p->GetSamples()[i] = 0;
  return p;
}
