// The style of one plotted curve: pen thickness, standard colour, joined or not, point symbols.
#pragma once

#include "Object.h"

class CCurveDescriptor : public CObject {
  DECLARE_SERIAL(CCurveDescriptor)
 public:
  CCurveDescriptor() = default;
  CCurveDescriptor(const CCurveDescriptor& other)
      : CObject(), m_dThickness(other.m_dThickness), m_nColor(other.m_nColor), m_bJoined(other.m_bJoined),
        m_bSymbols(other.m_bSymbols), m_nSymbolKind(other.m_nSymbolKind), m_nSymbolSize(other.m_nSymbolSize) {}
  CCurveDescriptor& operator=(const CCurveDescriptor&) = default;
  void Serialize(CArchive& ar) override;

  double m_dThickness = 1.0;
  int m_nColor = 10;
  BOOL m_bJoined = 1;
  BOOL m_bSymbols = 0;
  int m_nSymbolKind = 1;
  int m_nSymbolSize = 5;
};
