// How the texture of a surface is oriented: the mean Fourier amplitude of 720 direction classes of
// a quarter of a degree over half a turn, within a band of spatial frequencies.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "UserMessage.h"

constexpr int ANGULAR_CLASSES = 720;

// The direction class (0..719) of the frequency (fx, fy): class k holds the directions (360 - k) / 4
// degrees, class 360 being 0 degrees.
int AngularClassOf(double fx, double fy);

// The five-point circular smoothing 1, 2, 5, 2, 1 over 11 (integer division) of the classes.
void SmoothAngularClasses(LONG* pValues, int n);

// A 720-point profile of the mean amplitude of each class, within lower..upper fractions of half the
// smaller Nyquist frequency. Both outs are cleared first; the image stays null. 1, or 0 on failure or
// cancel (both outs null); the resampling's message goes to pfnMessage.
int ComputeAngularSpectrum(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pImage,
                           std::unique_ptr<CKXMatrix16>& pResult, BOOL bSmooth, double dLower, double dUpper,
                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// The angular power spectrum as a 720-point profile laid out as the one above (sample k the texture
// direction k / 4 degrees, the frequency direction 90 - k / 4), within lower..upper fractions of the
// smaller Nyquist frequency: the power of the mean-free, Hann-windowed heights summed per class, in
// millionths of the strongest class. The measure of Std and of the texture-direction study. 1, or 0
// for a null, flat or too small surface or a failure.
int ComputeAngularPowerSpectrum(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pResult, BOOL bSmooth,
                                double dLower, double dUpper);

// The direction (degrees, -90 excluded to 90) of the maximum of the angular power spectrum: the power
// of the mean-free, Hann-windowed heights summed over the frequencies up to the smaller Nyquist
// frequency in each quarter-degree class of the direction of the frequency (atan2 of its Y and X
// components, Y along the rows). 1, or 0 for a null, flat or too small surface.
int FindAngularPowerSpectrumMaximum(const CKXMatrix16* pSurface, double& dDegrees);
