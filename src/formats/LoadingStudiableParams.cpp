/*
 * Fills the options record of a load from the current preferences and progress bar;
 * m_RequiredLayerCount keeps its default.
 */
#include "LoadingStudiableParams.h"

#include "Preferences.h"
#include "ProxyBarGraph.h"

CLoadingStudiableParams::CLoadingStudiableParams(int nDocumentValue)
    : m_NumbersPrefs(GetNumbersPrefs()),
      m_MicroroughnessPrefs(GetPreferences().m_MicroroughnessPrefs),
      m_DocumentValue(nDocumentValue),
      m_MultiLayerMode(GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod),
      m_pProgressWnd(GetCurrentBarGraph()) {}

// The progress pointer itself is copied, so both records then report to the same bar.
void CLoadingStudiableParams::CopyFrom(const CLoadingStudiableParams& other) {
  m_NumbersPrefs = other.m_NumbersPrefs;
  m_MicroroughnessPrefs.CopyFrom(other.m_MicroroughnessPrefs);
  m_DocumentValue = other.m_DocumentValue;
  m_MultiLayerMode = other.m_MultiLayerMode;
  m_RequiredLayerCount = other.m_RequiredLayerCount;
  m_pProgressWnd = other.m_pProgressWnd;
}
