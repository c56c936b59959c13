// A progress window for tests: records the calls and answers "stop" at a chosen progress report.
#pragma once

#include <string>
#include <vector>

#include "ProxyBarGraph.h"

class CFakeBarGraph : public IBarGraph {
 public:
  // nCancelAt: the 1-based SetProgress call that answers 0 (0: never).
  explicit CFakeBarGraph(int nCancelAt = 0) : m_nCancelAt(nCancelAt) {}

  // The push count is a running total; neither PopLevel nor Reset lowers it.
  void PushLevel() override { ++m_nDepth; ++m_nPushes; }
  void PopLevel() override {
    if (m_nDepth > 0) --m_nDepth;
  }
  void Reset() override {
    m_nDepth = 0;
    ++m_nResets;
  }
  // Keeps just the quotient, so stage 1 of 4 is recorded as 0.25.
  void SetStage(double dNum, double dDen) override { m_stages.push_back(dNum / dDen); }
  int SetProgress(double, double) override {
    ++m_nProgressCalls;
    // Equality makes the stop a single answer: with m_nCancelAt 3, calls 1 and 2 return 1, call 3
    // returns 0 and call 4 returns 1 again.
    if (m_nCancelAt > 0 && m_nProgressCalls == m_nCancelAt) {
      // Drops the depth to 0; PopLevel calls made while unwinding then leave it there.
      Reset();
      return 0;
    }
    return 1;
  }
  void SetText(const CString& strText) override { m_strText = strText; }
  void SetTextFromResource(UINT nID) override { m_nTextId = nID; }
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  UINT GetResetCount() const override { return static_cast<UINT>(m_nResets); }

  int m_nCancelAt;
  int m_nDepth = 0;
  int m_nPushes = 0;
  int m_nResets = 0;
  int m_nProgressCalls = 0;
  UINT m_nTextId = 0;
  CString m_strText;
  std::vector<double> m_stages;
};
