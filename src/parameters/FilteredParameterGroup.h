// The mean spacing of the up-crossings of a profile through its mean line, and the group of seven
// values of a profile that parameter lists store under the identifiers 140 to 146 (Rg, Po, Ts, Ra1,
// Np1, Ra2, Np2): amplitudes and counts of Gaussian waviness and roughness at fixed cut-offs.
#pragma once

#include "ComputationContext.h"
#include "KXMatrix16.h"

// Mean spacing (X length unit) of the up-crossings of the used points through 0, the first element
// counted from the start of the profile; -8888 for a null profile or one without up-crossing.
void MeanCrossingSpacing(const CKXMatrix16* pProfile, double& dValue);

// Rg: Ra of the unfiltered profile as one length; Po and Ts: mean crossing spacing and Ra of the
// 2.5 mm waviness; Ra1 and Np1, Ra2 and Np2: Ra and ten times the peak count of the 0.8 mm and the
// 2.5 mm roughness. An output whose filtering fails is left untouched; a peak count without value
// gives -8888.
void ComputeFilteredParameterGroup(const CKXMatrix16* pProfile, double& dRg, double& dPo, double& dTs,
                                   double& dRa1, double& dNp1, double& dRa2, double& dNp2, const CComputationContext& context);
