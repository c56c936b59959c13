// Small builders shared by the kernel tests.
#pragma once

#include <functional>
#include <memory>

#include "KXMatrix16.h"
#include "Units.h"
#include "ProxyBarGraph.h"

// Kept apart from the other kernel tests' helpers, which share this test binary.
namespace k2test {

inline std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny, const std::function<LONG(int, int)>& f) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = f(i, j);
  m->RecomputeZRange();
  return m;
}

// Height of a sample counted in Z steps of the given step and ratio (the samples of a compacted
// result are shifted; the heights are what filters must keep).
// The height in micrometres (the fixtures' Z length unit) times dRatio / dStep, read through the
// matrix's own Z unit: the unit normalisation that ends the kernels may move that unit. Filters whose
// result has no Z unit keep the fixture's scale.
inline double HeightInSteps(const CKXMatrix16& m, int i, int j, double dStep = 1.0, double dRatio = 1000.0) {
  const double dHeight = m.At(i, j) * m.m_dZStep / m.m_dZRatio + m.m_dZOffset;
  const CString strUnit = m.GetLengthUnit(AXIS_Z);
  const double dMicrometres = strUnit.IsEmpty() ? dHeight : dHeight * UnitToMillimetreFactor(strUnit) * 1000.0;
  return dMicrometres * dRatio / dStep;
}

// A progress window that answers "stop" at a chosen report.
class CCancellingBarGraph : public IBarGraph {
 public:
  explicit CCancellingBarGraph(int nCancelAt) : m_nCancelAt(nCancelAt) {}
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override {
    if (m_nDepth > 0) --m_nDepth;
  }
  void Reset() override {
    m_nDepth = 0;
    ++m_nResets;
  }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return ++m_nCalls == m_nCancelAt ? (Reset(), 0) : 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nCancelAt, m_nCalls = 0, m_nDepth = 0, m_nResets = 0;
};

// Installs a progress window for the scope.
class CBarGraphScope {
 public:
  explicit CBarGraphScope(IBarGraph* p) : m_pSaved(SetCurrentBarGraph(p)) {}
  ~CBarGraphScope() { SetCurrentBarGraph(m_pSaved); }

 private:
  IBarGraph* m_pSaved;
};

}  // namespace k2test
