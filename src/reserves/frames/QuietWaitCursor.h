// The wait cursor over a study's computation with the progress window silenced, as a frame wants
// it when its kernels report progress that would only flash: both put back on every way out.
#pragma once

#include "CmdTarget.h"
#include "SilentProgress.h"

class CQuietWaitCursor {
 public:
  CQuietWaitCursor() = default;
  CQuietWaitCursor(const CQuietWaitCursor&) = delete;
  CQuietWaitCursor& operator=(const CQuietWaitCursor&) = delete;
  // The silenced window, for kernels that take a progress handle.
  const CProxyBarGraph& Progress() const { return m_silent.Progress(); }

 private:
  CSilentProgress m_silent;
  CWaitCursor m_wait;
};
