// A profile view with one pair of measure bars, drawn without flicker, that tells the distance
// between its two bars: the view of the calibration dialogs.
#pragma once

#include "MeasurementViews.h"

class CDistanceMeasurementProfileView : public CMeasurementProfileView {
 public:
  CDistanceMeasurementProfileView();

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
              double dZoomStart, CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;

  // Millimetres between the two bars; 0 without a profile or without exactly two bars.
  double GetCursorDistanceMm() const;
};
