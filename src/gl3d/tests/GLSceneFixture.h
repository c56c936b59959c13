// Synthetic surfaces, a palette and Z display settings for the mesh and scene tests.
#pragma once

#include <array>
#include <memory>

#include "KXMatrix16.h"
#include "Mask.h"
#include "ZAxisDisplayPrefs.h"

namespace gl_scene_test {

// 250 entries of blue, green, red, unused: red rises, blue falls.
inline const BYTE* Palette() {
  static const auto table = [] {
    std::array<BYTE, 1000> t{};
    for (int k = 0; k < 250; ++k) {
      t[4 * k + 0] = static_cast<BYTE>(249 - k);
      t[4 * k + 1] = static_cast<BYTE>(k / 2);
      t[4 * k + 2] = static_cast<BYTE>(k);
    }
    return t;
  }();
  return table.data();
}

// z = a * column + b * row (in Z steps of 1 nm), steps of 1 µm.
inline std::unique_ptr<CKXMatrix16> Plane(int nx, int ny, LONG a, LONG b) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) m->At(j, i) = a * j + b * i;
  m->m_dXStep = m->m_dYStep = 1;
  m->m_dXRatio = m->m_dYRatio = 1;
  m->m_strXLengthUnit = m->m_strYLengthUnit = u"µm";
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"nm";
  m->RecomputeZRange();
  return m;
}

// Every point measured, then the listed ones not.
inline void MaskOut(CKXMatrix16& m, std::initializer_list<std::pair<int, int>> points) {
  if (!m.GetMask()) {
    m.NewMask();
    m.GetMask()->Fill(MASK_MEASURED);
  }
  for (auto [j, i] : points) m.GetMask()->Cell(j, i) = MASK_NOT_MEASURED;
}

// The pictures' surface: a tilted plane with a ring of missing points and one spike.
inline std::unique_ptr<CKXMatrix16> PictureSurface() {
  auto m = Plane(64, 64, 30, 12);
  m->NewMask();
  CMask& mask = *m->GetMask();
  mask.Fill(MASK_MEASURED);
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      const int d2 = (j - 40) * (j - 40) + (i - 22) * (i - 22);
      if (d2 >= 64 && d2 <= 100) mask.Cell(j, i) = MASK_NOT_MEASURED;
    }
  m->At(18, 44) += 1500;
  m->RecomputeZRange();
  return m;
}

inline CZAxisDisplayPrefs PrefsOf(const CKXMatrix16& m) {
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(&m, prefs);
  return prefs;
}

}  // namespace gl_scene_test
