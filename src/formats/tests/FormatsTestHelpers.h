// Fixtures of the foreign-file tests: a private folder, files written from bytes, a little-endian and
// big-endian byte builder, matrices with known heights, and the hostile-input sweeps.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CString.h"
#include "ComputationContext.h"
#include "KXBaseMatrix.h"
#include "KXObject.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "Registry.h"
#include "WinTypes.h"

namespace ftest {

using Bytes = std::vector<BYTE>;

class TempFolderTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qformats-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    QRegistryDropCache();
  }
  CString PathOf(const std::string& name) const { return CString::FromUtf8((m_root / name).string()); }
  CString Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(m_root / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }
  CString WriteText(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
  }
  Bytes Read(const CString& path) const {
    std::ifstream f(path.ToUtf8(), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path m_root;
};

// Builder of fixture bytes in either byte order.
struct B {
  Bytes v;
  bool big = false;
  B& u8(unsigned x) {
    v.push_back(static_cast<BYTE>(x));
    return *this;
  }
  B& u16(unsigned x) {
    return big ? u8((x >> 8) & 0xFF).u8(x & 0xFF) : u8(x & 0xFF).u8((x >> 8) & 0xFF);
  }
  B& u32(uint32_t x) {
    return big ? u16(x >> 16).u16(x & 0xFFFF) : u16(x & 0xFFFF).u16(x >> 16);
  }
  B& i16(int x) { return u16(static_cast<uint16_t>(x)); }
  B& i32(int32_t x) { return u32(static_cast<uint32_t>(x)); }
  B& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  B& f64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return big ? u32(static_cast<uint32_t>(u >> 32)).u32(static_cast<uint32_t>(u))
               : u32(static_cast<uint32_t>(u)).u32(static_cast<uint32_t>(u >> 32));
  }
  B& str(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  B& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  B& pad(size_t size) {
    if (v.size() < size) v.resize(size, 0);
    return *this;
  }
  B& utf16(const std::u16string& s, size_t nBytes) {
    size_t start = v.size();
    for (char16_t c : s) u16(c);
    v.resize(start + nBytes, 0);
    return *this;
  }
};

// A reader's result, owned.
inline std::unique_ptr<CKXMatrix16> Own(CKXMatrix16* p) { return std::unique_ptr<CKXMatrix16>(p); }

// Height of a point in the Z length unit: sample x step / ratio + offset.
inline double HeightAt(const CKXMatrix16& m, int i, int j) {
  return m.At(i, j) * m.GetStep(3) / m.GetUnitRatio(3) + m.GetAxisOffset(3);
}
inline double HeightMmAt(const CKXMatrix16& m, int i, int j) {
  return m.ZToMm(static_cast<double>(m.At(i, j)) * m.GetStep(3) / m.GetUnitRatio(3) + m.GetAxisOffset(3));
}

// A surface whose heights are a plane plus a sinusoid, in Z steps of 1 nm, steps 0.5 µm; the points
// where nonMeasured says so are non-measured.
// A file's lengths are what it says or what its format fixes: what load reads has the same steps in
// millimetres on every axis under the metric and the imperial unit system.
inline void ExpectSameLengthsUnderBothUnitSystems(const std::function<CKXObject*()>& load, const std::string& what) {
  double steps[2][3] = {};
  for (const BOOL bMetric : {TRUE, FALSE}) {
    CComputationContext context = CurrentComputationContext();
    context.units.bMetricSystem = bMetric;
    CComputationScope scope(context);
    std::unique_ptr<CKXObject> object(load());
    const auto* m = dynamic_cast<const CKXBaseMatrix*>(object.get());
    ASSERT_NE(m, nullptr) << what;
    for (int axis = 0; axis < 3; ++axis) {
      if (axis == 1 && m->GetNy() == 1) continue;  // a profile has no Y axis
      steps[bMetric ? 0 : 1][axis] = m->GetStepMm(static_cast<SHORT>(axis + 1));
    }
  }
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(steps[1][axis], steps[0][axis], 1e-9 * std::abs(steps[0][axis]))
        << what << ", axis " << "XYZ"[axis] << " (mm, imperial against metric)";
}

inline std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny, double amplitude = 1000,
                                                 std::function<bool(int, int)> nonMeasured = nullptr) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  m->SetStepUnit(1, u"µm");
  m->SetLengthUnit(1, u"mm");
  m->SetUnitRatio(1, 1000);
  m->SetStepUnit(2, u"µm");
  m->SetLengthUnit(2, u"mm");
  m->SetUnitRatio(2, 1000);
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000);
  m->SetStep(1, 0.5);
  m->SetStep(2, 0.5);
  m->SetStep(3, 1.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m->At(i, j) = static_cast<LONG>(std::lround(3 * i - 2 * j + amplitude * std::sin(i * 0.7) * std::cos(j * 0.3)));
  if (nonMeasured) {
    auto* mask = new CMask(nx, ny);
    mask->Fill(MASK_MEASURED);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (nonMeasured(i, j)) mask->Cell(i, j) = MASK_NOT_MEASURED;
    m->SetMask(mask);
  }
  m->RecomputeZRange();
  return m;
}

inline bool IsMeasured(const CKXMatrix16& m, int i, int j) {
  return m.GetMask() == nullptr || m.GetMask()->Cell(i, j) == MASK_MEASURED;
}

// Every prefix of the bytes (a bounded number of them, spread over the whole file, always the short
// ones) and a seeded sweep of corruptions through fnLoad, which must return without crashing.
inline void SweepHostile(const TempFolderTest& t, const Bytes& good, const std::string& name,
                         const std::function<void(const CString&)>& fnLoad, size_t nMaxPrefixes = 200,
                         int nMutations = 200) {
  const size_t step = std::max<size_t>(1, good.size() / nMaxPrefixes);
  for (size_t n = 0; n < good.size(); n += (n < 128 ? 1 : step)) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    fnLoad(t.Write(name, cut));
  }
  std::mt19937 rng(12345);
  for (int k = 0; k < nMutations; ++k) {
    Bytes bad = good;
    const int nFlips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < nFlips; ++f) {
      // Headers hold the interesting fields: aim most changes there.
      const size_t span = (rng() % 4 != 0) ? std::min<size_t>(bad.size(), 1024) : bad.size();
      if (span == 0) break;
      const size_t at = rng() % span;
      switch (rng() % 3) {
        case 0: bad[at] = static_cast<BYTE>(rng()); break;
        case 1: bad[at] = 0xFF; break;
        default: bad[at] ^= static_cast<BYTE>(1u << (rng() % 8)); break;
      }
    }
    fnLoad(t.Write(name, bad));
  }
}

}  // namespace ftest

// Questions that refuse everything; a test overrides the one its reader asks.
class CRefusingQuestions : public ILoadQuestions {
 public:
  BOOL ChooseLayers(const CObArray&, int, CUIntArray&) override { return FALSE; }
  BOOL ChooseSdfDataType(int&) override { return FALSE; }
  int AskAbsoluteAxes(CKXObject&) override { return 0; }
  BOOL EditIsoExportOptions(TIsoExportOptions&) override { return FALSE; }
  BOOL EditAsciiExportOptions(TAsciiExportOptions&) override { return FALSE; }
  BOOL EditAsciiImportOptions(TAsciiImportOptions&) override { return FALSE; }
};
