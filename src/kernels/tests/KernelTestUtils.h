// Small builders of studiables and a private registry (RegistryTest) for the kernel tests.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "registry_fixture.h"

inline std::unique_ptr<CKXMatrix16> MakeProfile(std::initializer_list<LONG> values) {
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(values.size()), 1);
  int i = 0;
  for (LONG v : values) p->GetSamples()[i++] = v;
  p->RecomputeZRange();
  return p;
}

// f(x, y) for every point.
inline std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny, const std::function<LONG(int, int)>& f) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) p->At(x, y) = f(x, y);
  p->RecomputeZRange();
  return p;
}

// A mask of the matrix's size, measured everywhere; the caller marks the holes.
inline CMask* AddMask(CKXMatrix16& m) {
  auto pMask = std::make_unique<CMask>(m.m_nx, m.m_ny);
  pMask->Fill(MASK_MEASURED);
  CMask* p = pMask.get();
  m.SetMask(pMask.release());
  return p;
}

inline std::vector<LONG> Samples(const CKXMatrix16& m) {
  return std::vector<LONG>(m.GetSamples(), m.GetSamples() + m.GetSampleCount());
}
