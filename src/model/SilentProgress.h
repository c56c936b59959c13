// The progress window silenced for a scope and put back as it was on every way out, a throw included.
#pragma once

#include "ProxyBarGraph.h"

class CSilentProgress {
 public:
  explicit CSilentProgress(const CProxyBarGraph& progress = CProxyBarGraph())
      : m_progress(progress), m_bWasSilent(progress.IsSilent()) {
    m_progress.SetSilent(TRUE);
  }
  ~CSilentProgress() { m_progress.SetSilent(m_bWasSilent); }
  CSilentProgress(const CSilentProgress&) = delete;
  CSilentProgress& operator=(const CSilentProgress&) = delete;
  // The silenced window, for kernels that take a progress handle.
  const CProxyBarGraph& Progress() const { return m_progress; }

 private:
  CProxyBarGraph m_progress;
  BOOL m_bWasSilent;
};
