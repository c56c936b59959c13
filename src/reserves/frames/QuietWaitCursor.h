// The wait cursor over a study's computation with the progress window silenced, as a frame wants
// it when its kernels report progress that would only flash: both put back on every way out.
#pragma once

#include "CmdTarget.h"
#include "ProxyBarGraph.h"

class CQuietWaitCursor {
 public:
  CQuietWaitCursor() : m_bWasSilent(m_progress.IsSilent()) { m_progress.SetSilent(TRUE); }
  ~CQuietWaitCursor() { m_progress.SetSilent(m_bWasSilent); }
  CQuietWaitCursor(const CQuietWaitCursor&) = delete;
  CQuietWaitCursor& operator=(const CQuietWaitCursor&) = delete;
  // The silenced window, for kernels that take a progress handle.
  const CProxyBarGraph& Progress() const { return m_progress; }

 private:
  CProxyBarGraph m_progress;
  BOOL m_bWasSilent;
  CWaitCursor m_wait;
};
