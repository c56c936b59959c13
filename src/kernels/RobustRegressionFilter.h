// Robust Gaussian regression filter: the mean line (waviness) of a profile, or the mean surface of a
// surface, as a Gaussian-weighted local regression whose point weights are recomputed from the
// residuals at each pass, so that valleys, spikes and steps do not pull it. The roughness is the data
// minus the mean line. The reweighted passes and the degree come from the caller's filter settings
// (TFilterPrefs).
#pragma once

#include <memory>
#include <vector>

#include "ComplexMatrix.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CComputationContext;

// One run of the regression passes on a working matrix (not owned): one pass with unit weights, then
// nReweightedPasses passes with weights from the residuals of the pass before.
class CRobustRegressionFilter {
 public:
  // Cut-offs in millimetres; nDegree 2 for the second-order regression.
  CRobustRegressionFilter(const CKXMatrix16* pWorking, double dCutoffX, double dCutoffY, int nReweightedPasses,
                          int nDegree);
  virtual ~CRobustRegressionFilter();
  CRobustRegressionFilter(const CRobustRegressionFilter&) = delete;
  CRobustRegressionFilter& operator=(const CRobustRegressionFilter&) = delete;

  // Runs every pass on the progress level given. FALSE when a pass failed (a zero denominator, a
  // singular local system or a cancel): the passes stop there.
  BOOL Run(const CProxyBarGraph& progress);

  // After Run: the mean line as a new matrix with the working matrix's header (without its index
  // window), samples truncated toward zero.
  std::unique_ptr<CKXMatrix16> MakeWaviness() const;

  // The residual threshold of every pass done.
  const std::vector<double>& GetThresholds() const { return m_thresholds; }
  const std::vector<double>& GetMeanLine() const { return m_meanLine; }

 private:
  struct Kernels;

  BOOL RunPass(const CProxyBarGraph& progress);
  BOOL ComputeWeights(const CProxyBarGraph& progress);
  BOOL BuildKernels(const CProxyBarGraph& progress);
  BOOL Regress(const CProxyBarGraph& progress);
  void ComputeThreshold();

  const CKXMatrix16* m_pWorking;
  int m_nx, m_ny, m_nxPad, m_nyPad;
  double m_dCutoffX, m_dCutoffY;
  int m_nPasses;
  int m_nDegree;
  int m_nPass = 0;
  std::vector<double> m_meanLine;  // nx x ny
  std::vector<double> m_weights;   // nx x ny
  std::vector<double> m_residuals;
  std::vector<double> m_moments[8];  // second order: M0..M4, Z0..Z2
  std::unique_ptr<Kernels> m_pKernels;
  std::unique_ptr<CKXComplexMatrixDouble> m_pPacked;     // weights and weighted heights
  std::unique_ptr<CKXComplexMatrixDouble> m_pConvolved;  // second order: one moment at a time
  double m_dThreshold = 0;
  std::vector<double> m_thresholds;
};

// Filters a profile or surface with cut-offs in millimetres. The slots receive new objects (what
// they held is deleted first): the roughness when bRoughness, the waviness when bWaviness. Without
// bCutEnds the data are extended by half a cut-off at each end (end-effect method of the settings)
// and the outputs have the source's size; with it the outputs lose half a cut-off of data at each
// end, their offsets move by half a cut-off and their index windows record the cut. With a source
// mask the outputs get the matching part of it. FALSE for a null source, data shorter than a cut-off,
// a failed pass (the outputs are then finished from a waviness flagged as having no usable heights,
// without masks), a cancel or exhausted memory. bReserved must be FALSE.
BOOL RobustRegressionFilterStudiable(const CKXMatrix16* pSource, const CMask* pSourceMask,
                                     std::unique_ptr<CKXMatrix16>& pRoughness, BOOL bRoughness,
                                     std::unique_ptr<CKXMatrix16>& pWaviness, BOOL bWaviness, BOOL bCutEnds,
                                     BOOL bCompactZ, const CProxyBarGraph& progress, BOOL bReserved,
                                     double dCutoffX, double dCutoffY, const TFilterPrefs& prefs, const CComputationContext& context);
