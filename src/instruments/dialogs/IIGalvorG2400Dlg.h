// The Galvor Tester G2400's measurement dialog: the serial measurement dialog on its own template.
#pragma once

#include "IIMeasurementType4Dlg.h"

class CIIGalvorG2400;

class CIIGalvorG2400Dlg : public CIIMeasurementType4Dlg {
 public:
  CIIGalvorG2400Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric);

  CIIGalvorG2400* m_pGalvor = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
};
