#include "PercentileCalculator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NoValue.h"

IMPLEMENT_DYNAMIC(CPercentileCalculator, CObject)

CPercentileCalculator::CPercentileCalculator(const double* pValues, INT_PTR nCount, BOOL bSkipNoValue) {
  std::vector<double> values;
  values.reserve(nCount > 0 ? static_cast<size_t>(nCount) : 0);
  for (INT_PTR i = 0; i < nCount; ++i) {
    const double v = pValues[i];
    if (std::isnan(v) || (bSkipNoValue && v == NO_VALUE)) continue;
    values.push_back(v);
  }
  // Sorting first and merging equal neighbours gives the same nodes as merging by search, without
  // the quadratic cost.
  std::sort(values.begin(), values.end());
  for (size_t i = 0; i < values.size();) {
    size_t k = i;
    while (k < values.size() && values[k] == values[i]) ++k;
    CNode node;
    node.m_dValue = values[i];
    node.m_nCount = static_cast<LONG>(k - i);
    m_nodes.Add(node);
    i = k;
  }
  const long double N = static_cast<long double>(values.size());
  long double sum = 0;
  for (INT_PTR i = 0; i < m_nodes.GetSize(); ++i) {
    sum += m_nodes[i].m_nCount / N;
    m_nodes[i].m_dCumulative = static_cast<double>(sum);
  }
}

int CPercentileCalculator::GetPercentile(double q, double& dValue) const {
  const INT_PTR n = m_nodes.GetSize();
  if (n < 2) return 0;
  if (q < m_nodes[0].m_dCumulative) {
    dValue = m_nodes[0].m_dValue;
    return 1;
  }
  INT_PTR j = 1;
  while (j < n && !(q < m_nodes[j].m_dCumulative)) ++j;
  if (j == n) return 0;
  const CNode& a = m_nodes[j - 1];
  const CNode& b = m_nodes[j];
  // between the two values by the share of the way: no difference of values, which values of
  // opposite signs near the largest double would take past it
  const double t = (q - a.m_dCumulative) / (b.m_dCumulative - a.m_dCumulative);
  dValue = a.m_dValue * (1 - t) + b.m_dValue * t;
  return 1;
}
