#include "ProxyBarGraph.h"

namespace {
// A window is driven by the thread that installed it: a worker's handles, made by default as the
// readers and kernels make them, bind nothing, and a worker silencing its own work takes nobody's.
thread_local IBarGraph* t_pCurrentBarGraph = nullptr;
}

IBarGraph* GetCurrentBarGraph() { return t_pCurrentBarGraph; }

IBarGraph* SetCurrentBarGraph(IBarGraph* pBarGraph) {
  IBarGraph* pOld = t_pCurrentBarGraph;
  t_pCurrentBarGraph = pBarGraph;
  return pOld;
}

CProxyBarGraph::CProxyBarGraph() : m_pBarGraph(GetCurrentBarGraph()) {}

void CProxyBarGraph::PushLevel() const {
  if (m_pBarGraph) m_pBarGraph->PushLevel();
}

void CProxyBarGraph::PopLevel() const {
  if (m_pBarGraph) m_pBarGraph->PopLevel();
}

void CProxyBarGraph::Reset() const {
  if (m_pBarGraph) m_pBarGraph->Reset();
}

void CProxyBarGraph::SetStage(double dNumerator, double dDenominator) const {
  if (m_pBarGraph) m_pBarGraph->SetStage(dNumerator, dDenominator);
}

int CProxyBarGraph::SetProgress(double dNumerator, double dDenominator) const {
  return m_pBarGraph ? m_pBarGraph->SetProgress(dNumerator, dDenominator) : 1;
}

int CProxyBarGraph::SetProgressThrottled(int i, int n, int nSteps) const {
  if (!m_pBarGraph) return 1;
  int nEvery = nSteps > 0 ? n / nSteps : n;
  if (nEvery < 1) nEvery = 1;
  if (i % nEvery != 0) return 1;
  return m_pBarGraph->SetProgress(i, n);
}

void CProxyBarGraph::SetText(const CString& strText) const {
  if (m_pBarGraph) m_pBarGraph->SetText(strText);
}

void CProxyBarGraph::SetTextFromResource(UINT nID) const {
  if (m_pBarGraph) m_pBarGraph->SetTextFromResource(nID);
}

BOOL CProxyBarGraph::IsSilent() const { return m_pBarGraph ? m_pBarGraph->IsSilent() : TRUE; }

void CProxyBarGraph::SetSilent(BOOL bSilent) const {
  if (m_pBarGraph) m_pBarGraph->SetSilent(bSilent);
}

int CProxyBarGraph::GetDepth() const { return m_pBarGraph ? m_pBarGraph->GetDepth() : 0; }

CNewProxyBagraphLevel::CNewProxyBagraphLevel(const CProxyBarGraph& proxy) : CProxyBarGraph(proxy) {
  if (!m_pBarGraph) return;
  m_pBarGraph->PushLevel();
  m_nLevel = m_pBarGraph->GetDepth();
  m_nResetCount = m_pBarGraph->GetResetCount();
}

CNewProxyBagraphLevel::~CNewProxyBagraphLevel() {
  if (!m_pBarGraph || m_nLevel <= 0) return;
  // A reset since the level opened (a STOP) closed it with all the others: what is open now
  // belongs to someone else.
  if (m_pBarGraph->GetResetCount() != m_nResetCount) return;
  // Below our depth our level is already closed; above it, levels left open inside ours go with it.
  for (int nDepth = m_pBarGraph->GetDepth(); nDepth >= m_nLevel;) {
    m_pBarGraph->PopLevel();
    const int nNext = m_pBarGraph->GetDepth();
    if (nNext >= nDepth) break;  // a window whose depth does not move: stop rather than spin
    nDepth = nNext;
  }
}
