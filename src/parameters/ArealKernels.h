// Areal (surface) parameter kernels: heights and amplitudes, gradients and developed area, volumes
// read at material ratios, peak and summit counts and curvatures, texture values from the
// autocorrelation and the angular spectrum, slope histograms.
//
// Heights are the stored samples; amplitudes are taken about the mean of the used points (cell 9 of
// the mask, every point without one), so an offset or a residual mean changes nothing. R is the
// stored Z range in Z steps; s the Z step in the Z length unit. -8888 is the no-value result.
// Densities are per mm2 (per in2 in the imperial unit system).
#pragma once

#include "BearingCurve.h"
#include "ComputationContext.h"
#include "KXMatrix16.h"

class CLpe;

// Sa, St, Sp (highest point above the mean), Sv (mean above the lowest point).
void ComputeSaSpSvSt(const CKXMatrix16* pSurface, double& dSa, double& dSt, double& dSp, double& dSv);
// Sq; Ssk and Sku (-8888 when Sq is 0).
void ComputeSqSskSku(const CKXMatrix16* pSurface, double& dSq, double& dSsk, double& dSku);

// Root-mean-square slope along X (Y) as an angle in degrees, over the differences between two
// neighbouring used points. 1; the angle -8888 when no such pair exists.
int ComputeSlopeX(const CKXMatrix16* pSurface, double& dAngle);
int ComputeSlopeY(const CKXMatrix16* pSurface, double& dAngle);

// Root-mean-square gradient; developed area ratio in percent. -8888 for a null surface, one with
// non-measured points or fewer than two rows.
double ComputeSdq(const CKXMatrix16* pSurface);
double ComputeSdr(const CKXMatrix16* pSurface);

// Material above (Vm) and void below (Vv) the level of the material ratio p (fraction 0..1), read on
// the heights themselves, per used point, divided by R. The curve is only required to be there;
// the overloads reuse a material ratio made once.
double ComputeVmAtRatio(const CKXMatrix16* pCurve, const CKXMatrix16* pSurface, double p);
double ComputeVvAtRatio(const CKXMatrix16* pCurve, const CKXMatrix16* pSurface, double p);
double ComputeVmAtRatio(const CMaterialRatio& mr, const CKXMatrix16* pSurface, double p);
double ComputeVvAtRatio(const CMaterialRatio& mr, const CKXMatrix16* pSurface, double p);
// Vmp = Vm(p1), Vmc = Vm(p2) - Vm(p1), Vvc = Vv(p1) - Vv(p2), Vvv = Vv(p2) (ratios in percent), as
// fractions of R. 1; 0 with the four -8888 when either studiable is null.
int ComputeVolumeParameters(double& dVmp, double& dVmc, double& dVvc, double p1, double p2, double& dVvv,
                            const CKXMatrix16* pSurface, const CKXMatrix16* pCurve);
int ComputeVolumeParameters(double& dVmp, double& dVmc, double& dVvc, double p1, double p2, double& dVvv,
                            const CKXMatrix16* pSurface, const CMaterialRatio& mr);
// Mean depth (Z length unit) of the void below the level at the fraction h of the range, per used
// point.
double ComputeVoidDepthBelowHeight(const CKXMatrix16* pSurface, double h);

void ComputeSbiSciSvi(const CKXMatrix16* pSurface, double& dSbi, double& dSci, double& dSvi);
// Density of the regions above the higher threshold, those joined through the band above the lower
// one counted once (thresholds in mm above the mean plane of the used heights, either order).
double ComputeSPc(const CKXMatrix16* pSurface, double dThresholdA, double dThresholdB, const CComputationContext& context);
// Mean of the differences of the five highest summits and the five lowest pits (Z length unit).
double ComputeSzfid(const CKXMatrix16* pSurface);
// The same over windows of twice the autocorrelation length (of the companion when the surface has
// non-measured points).
double ComputeSz(const CKXMatrix16* pCompanion, const CKXMatrix16* pSurface, const CComputationContext& context);
// Summit density and mean summit curvature (per um, per uin in the imperial system), 3 x 3 summits.
void ComputeSdsSscEur(const CKXMatrix16* pSurface, double& dSds, double& dSsc, const CComputationContext& context);
// The same over the summits of a watershed segmentation of the hills pruned at the fraction f of
// the Z range; a summit whose neighbours are not all measured gives no curvature. 1, or 0 when f is outside 0..1, the surface is null or the segmentation fails.
int ComputeSdsSscIso(const CKXMatrix16* pSurface, double& dSds, double& dSsc, double f, const CComputationContext& context);
// Height in mm of the motif numbered i among those remaining after the segmentation's run; 0 with
// the output untouched when there is no such motif.
int GetRemainingMotifHeight(const CLpe& lpe, int i, double& dHeight);

// Shortest and longest length at which the autocorrelation falls below the fraction x of its peak,
// with their directions (degrees), in the autocorrelation's Y length unit. Both -8888 when no
// direction decays; the longest alone -8888 (with the angle of such a direction) when some
// direction reaches the border of the lags without decaying. 1; 0 when the X and Y length units
// differ or the Y step is 0.
int FindAutocorrelationDecayLengths(const CKXMatrix16* pCorrelation, double& dShortest, double& dShortestAngle,
                                    double& dLongest, double& dLongestAngle, double x);
// Sal in the surface's X length unit; Str 0 when a direction never decays.
void ComputeStrSal(double& dSal, const CKXMatrix16* pSurface, double& dStr, const CComputationContext& context);
// The three strongest separated maxima of a periodic curve, in its X step unit.
void FindMainDirections(const CKXMatrix16* pCurve, double& dFirst, double& dSecond, double& dThird);
double ComputeStd(const CKXMatrix16* pSurface, const CKXMatrix16* pCompanion);

// Direction and slope histograms (360 points each); previous curves in the pointers are deleted.
// 1; 0 for a null surface.
int BuildSlopeHistograms(const CKXMatrix16* pSurface, CKXMatrix16** ppDirections, CKXMatrix16** ppSlopes,
                         const CComputationContext& context);
