// The description of one axis of the 3-D view's rulers: its title, the graduated length and the step
// of the graduation (in the axis' length unit).
#pragma once

#include "CString.h"
#include "Object.h"

class CGLAxisInfos : public CObject {
 public:
  CString m_strLabel;  // the formatted length, a space and the unit
  int m_nReserved1 = 0, m_nReserved2 = 0;
  float m_fLength = 0;
  float m_fStep = 0;
};
