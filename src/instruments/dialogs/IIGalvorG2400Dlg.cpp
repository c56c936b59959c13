/*
 * Leaves its messages to the serial measurement dialog: its own message map is empty.
 */
#include "IIGalvorG2400Dlg.h"

#include "MsgMap.h"

BEGIN_MESSAGE_MAP(CIIGalvorG2400Dlg, CIIMeasurementType4Dlg)
END_MESSAGE_MAP()

CIIGalvorG2400Dlg::CIIGalvorG2400Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric)
    : CIIMeasurementType4Dlg(nIDTemplate, pParent, bMetric) {}
