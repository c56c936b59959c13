// The font families the font menus offer, taken once from a device context.
#pragma once

#include "Array.h"
#include "DC.h"

class CKXFontList {
 public:
  // FALSE without a device context; otherwise the installed families replace the list, TRUE.
  BOOL Fill(CDC* pDC);
  const CStringArray& GetNames() const { return m_arrNames; }
  INT_PTR GetCount() const { return m_arrNames.GetSize(); }

 private:
  CStringArray m_arrNames;
};
