/*
 * Carries the fusion choices between the stored settings and the user. AskFusion neither loads nor
 * saves: the caller runs Load before it and Save after it to keep a choice.
 */
#include "ReflectionFusion.h"

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "ProfileAccess.h"
#include "Utilities.h"

namespace {
constexpr const WCHAR* FUSION_SECTION = u"Settings\\Fusion";
}

void CFusionSettings::Load() {
  m_nMethod = static_cast<int>(ShellGetProfileInt(FUSION_SECTION, u"Method", 0));
  // Stored as an integer in tenths, so the default 50 means 5.0.
  m_dThreshold = static_cast<int>(ShellGetProfileInt(FUSION_SECTION, u"Threshold", 50)) / 10.0;
  m_nInsertReflection = static_cast<int>(ShellGetProfileInt(FUSION_SECTION, u"InsertReflection", 0));
  m_nNeighbourhood = static_cast<int>(ShellGetProfileInt(FUSION_SECTION, u"NeibourghoodSize", 5));
}

void CFusionSettings::Save() const {
  ShellWriteProfileInt(FUSION_SECTION, u"Method", m_nMethod);
  // Rounded, not truncated, so a product just under a whole number keeps its tenth. Finer digits
  // are lost: 2.34 is stored as 23 and loads as 2.3.
  ShellWriteProfileInt(FUSION_SECTION, u"Threshold", static_cast<int>(RoundToLong(m_dThreshold * 10.0)));
  ShellWriteProfileInt(FUSION_SECTION, u"InsertReflection", m_nInsertReflection);
  ShellWriteProfileInt(FUSION_SECTION, u"NeibourghoodSize", m_nNeighbourhood);
}

int AskFusion(CFusionSettings& settings, const CKXMatrix16& topography, const CKXMatrix16& reflection) {
  ILoadQuestions* pQuestions = GetLoadQuestions();
  if (pQuestions == nullptr) return -1;
  return pQuestions->RunFusionDialog(settings.m_nInsertReflection, settings.m_nMethod, settings.m_dThreshold,
                                     settings.m_nNeighbourhood, topography, reflection);
}
