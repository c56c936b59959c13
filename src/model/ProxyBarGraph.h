// Progress reporting for the GUI-free layers. Computations report on the current progress window
// through a CProxyBarGraph handle and learn of a cancel from SetProgress returning 0. The window
// itself belongs to the window layer: it implements IBarGraph and the main frame installs it as the
// current one (SetCurrentBarGraph). Without a window every call is a no-op and SetProgress answers 1.
//
// Levels nest: a computation opens a level, splits it into stages (SetStage with the end of each
// stage as a fraction of the level) and reports the fraction reached inside the current stage.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class IBarGraph {
 public:
  virtual ~IBarGraph() = default;
  virtual void PushLevel() = 0;
  virtual void PopLevel() = 0;
  virtual void Reset() = 0;
  virtual void SetStage(double dNumerator, double dDenominator) = 0;
  // 0 when the user asked to stop (the window has then been reset), else 1.
  virtual int SetProgress(double dNumerator, double dDenominator) = 0;
  virtual void SetText(const CString& strText) = 0;
  virtual void SetTextFromResource(UINT nID) = 0;
  virtual BOOL IsSilent() const = 0;
  virtual void SetSilent(BOOL bSilent) = 0;
  virtual int GetDepth() const = 0;
  // How many times the window has been reset (STOP, Reset, the last level closed). A level opened
  // before the count moved is gone. A window that does not count answers 0: its levels are then
  // told apart by depth alone.
  virtual UINT GetResetCount() const { return 0; }
  // How many times the user's STOP has been answered (SetProgress gave 0): unlike the resets, only
  // the user moves it. A window that does not count answers 0.
  virtual UINT GetStopCount() const { return 0; }
};

// The progress window in use on the calling thread (the main frame's, or a dialog's private one, on
// the GUI thread); null when none. Each thread has its own, so that a handle made by default on a
// worker binds none: a window is driven by its own thread only.
IBarGraph* GetCurrentBarGraph();
// Returns the previous one.
IBarGraph* SetCurrentBarGraph(IBarGraph* pBarGraph);

class CProxyBarGraph : public CObject {
 public:
  CProxyBarGraph();  // bound to the current progress window
  explicit CProxyBarGraph(IBarGraph* pBarGraph) : m_pBarGraph(pBarGraph) {}
  CProxyBarGraph(const CProxyBarGraph& other) : CObject(), m_pBarGraph(other.m_pBarGraph) {}
  CProxyBarGraph& operator=(const CProxyBarGraph& other) {
    m_pBarGraph = other.m_pBarGraph;
    return *this;
  }

  IBarGraph* GetBarGraph() const { return m_pBarGraph; }

  void PushLevel() const;
  void PopLevel() const;
  void Reset() const;
  void SetStage(double dNumerator, double dDenominator) const;
  int SetProgress(double dNumerator, double dDenominator) const;
  // SetProgress(i, n) only when i is a multiple of max(1, n / nSteps), else 1 at once.
  int SetProgressThrottled(int i, int n, int nSteps) const;
  void SetText(const CString& strText) const;
  void SetTextFromResource(UINT nID) const;
  BOOL IsSilent() const;
  void SetSilent(BOOL bSilent) const;
  int GetDepth() const;

 protected:
  IBarGraph* m_pBarGraph = nullptr;
};

// Opens a level on the handle's window for its lifetime and closes that level, never another one:
// it remembers the depth its level got and the window's reset count. After a cancel the window has
// been reset, so the guards unwinding out of the cancelled computation close nothing, even when
// levels have been opened again meanwhile. Levels left open inside its own are closed with it.
class CNewProxyBagraphLevel : public CProxyBarGraph {
 public:
  explicit CNewProxyBagraphLevel(const CProxyBarGraph& proxy = CProxyBarGraph());
  ~CNewProxyBagraphLevel() override;
  // A nested level on the same window.
  CNewProxyBagraphLevel(const CNewProxyBagraphLevel& outer)
      : CNewProxyBagraphLevel(static_cast<const CProxyBarGraph&>(outer)) {}
  CNewProxyBagraphLevel& operator=(const CNewProxyBagraphLevel&) = delete;

 private:
  int m_nLevel = 0;  // depth of the window once this level was open; 0: nothing opened
  UINT m_nResetCount = 0;
};

// Runs a nested computation without progress: the current progress window is set aside for the
// scope and put back afterwards.
class CNoBarGraphScope {
 public:
  CNoBarGraphScope() : m_pSaved(SetCurrentBarGraph(nullptr)) {}
  ~CNoBarGraphScope() { SetCurrentBarGraph(m_pSaved); }
  CNoBarGraphScope(const CNoBarGraphScope&) = delete;
  CNoBarGraphScope& operator=(const CNoBarGraphScope&) = delete;

 private:
  IBarGraph* m_pSaved;
};
