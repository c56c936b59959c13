#include "ComputationContext.h"

#include "ComputationSettings.h"
#include "MessageBoxes.h"

namespace {

// The innermost scope of this thread; null when it opened none.
thread_local const CComputationScope* t_pInnermost = nullptr;

}  // namespace

CComputationContext CurrentComputationContext() {
  CComputationContext current;
  const CComputationScope* pFull = t_pInnermost;
  while (pFull && pFull->m_bPolicyOnly) pFull = pFull->m_pOuter;
  if (pFull) {
    current = pFull->m_context;
  } else {
    // No context given: the unit settings as they are now, so that a change of the settings reaches
    // the next computation, and messages shown as boxes.
    current = UnitContextFromSettings();
    current.SetMessageReceiver(ShowUserMessage);
  }
  // What the scopes inside it switched off stays off.
  for (const CComputationScope* p = t_pInnermost; p != pFull; p = p->m_pOuter) {
    if (!p->m_context.units.bNormalise) current.units.bNormalise = FALSE;
    if (!p->m_context.units.bAutomaticConversion) current.units.bAutomaticConversion = FALSE;
  }
  return current;
}

CComputationScope::CComputationScope(const CComputationContext& context)
    : m_context(context), m_pOuter(t_pInnermost) {
  t_pInnermost = this;
}

CComputationScope::CComputationScope(BOOL bNormalise, BOOL bAutomaticConversion)
    : m_bPolicyOnly(true), m_pOuter(t_pInnermost) {
  m_context.units.bNormalise = bNormalise;
  m_context.units.bAutomaticConversion = bAutomaticConversion;
  t_pInnermost = this;
}

CComputationScope::~CComputationScope() { t_pInnermost = m_pOuter; }
