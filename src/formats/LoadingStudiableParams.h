// The options record of every load.
#pragma once

#include "MetrologyPrefs.h"
#include "NumbersPrefs.h"
#include "Object.h"

class IBarGraph;

class CLoadingStudiableParams : public CObject {
 public:
  // nDocumentValue: the document's value of the same meaning (0 without a document).
  explicit CLoadingStudiableParams(int nDocumentValue = 0);
  void CopyFrom(const CLoadingStudiableParams& other);

  CNumbersPrefs m_NumbersPrefs;
  CMicroroughnessPrefs m_MicroroughnessPrefs;
  int m_DocumentValue = 0;
  // 0 topography layer only, 1 every layer, 2 ask which layers.
  int m_MultiLayerMode = 0;
  int m_RequiredLayerCount = -1;
  IBarGraph* m_pProgressWnd = nullptr;
};
