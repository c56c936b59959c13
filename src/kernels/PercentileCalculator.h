// The empirical cumulative distribution of a population of values (one parameter over the documents
// of a statistics run) and the value at which it reaches a fraction, linear between distinct values.
#pragma once

#include "Array.h"
#include "Object.h"

class CPercentileCalculator : public CObject {
  DECLARE_DYNAMIC(CPercentileCalculator)
 public:
  struct CNode {
    double m_dValue = 0.0;
    LONG m_nCount = 0;
    double m_dCumulative = 0.0;
  };
  class CNodeArray : public CArray<CNode, const CNode&> {};

  // With bSkipNoValue every value exactly -8888 is left out. NaN has no place in an order and is
  // left out too.
  CPercentileCalculator(const double* pValues, INT_PTR nCount, BOOL bSkipNoValue);
  ~CPercentileCalculator() override = default;

  // Not archived.
  void Serialize(CArchive&) override {}

  // 1 with the value at which the distribution reaches q; 0 (value untouched) with fewer than two
  // distinct values or q at or above the last cumulative fraction.
  virtual int GetPercentile(double q, double& dValue) const;

  const CNodeArray& GetNodes() const { return m_nodes; }

 private:
  CNodeArray m_nodes;
};
