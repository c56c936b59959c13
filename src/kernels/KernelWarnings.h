// The program-wide switch of the kernels' warning boxes: 1 at start; while it is 0 the kernels show
// no warnings. Computations that chain many kernels (the parameter lists) clear it for their whole
// run and put the caller's value back on every exit.
#pragma once

extern int KernelWarningsEnabled;

// Sets the switch for the scope and restores the previous value when the scope ends.
class CKernelWarningsScope {
 public:
  explicit CKernelWarningsScope(int nValue) : m_nSaved(KernelWarningsEnabled) { KernelWarningsEnabled = nValue; }
  ~CKernelWarningsScope() { KernelWarningsEnabled = m_nSaved; }
  CKernelWarningsScope(const CKernelWarningsScope&) = delete;
  CKernelWarningsScope& operator=(const CKernelWarningsScope&) = delete;

 private:
  int m_nSaved;
};
