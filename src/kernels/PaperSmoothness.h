// Smoothness of paper estimated from the areal roughness of a measured surface: two Bekk values
// (s), two PPS values and two air-flow values (ml/mn).
#pragma once

#include "KXMatrix16.h"

struct TPaperParameters {
  double dBekk1, dBekk2, dPps1, dPps2, dB1, dB2;
};

// Every value is -8888 first and stays so for a null surface or one without used points. Bekk1 and
// PPS1 follow Sa, Bekk2 and PPS2 follow Sq (both in micrometres), B1 follows Sa and B2 the height
// between the material ratios 5 % and 95 % in the surface's Z length unit.
void ComputePaperParameters(const CKXMatrix16* pSurface, TPaperParameters& params);
