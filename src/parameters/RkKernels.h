// Functional parameters of the bearing-ratio curve and the filter that prepares profiles for them:
//   - the double Gaussian filter with valley suppression (code 5, "DIN"): mean lines, roughness
//     profile and its bearing-ratio curves;
//   - Rk, Mr1, Mr2, Rpk, Rvk read on a 1001-point depth-by-ratio curve (equivalent-line secant);
//   - Rpq, Rvq, Rmq read on the normal probability scale.
//
// Curves are one-row CKXMatrix16: the material-ratio curve holds tenths of a percent per depth
// step; the depth-by-ratio curve (1001 points, index = ratio in tenths of a percent) holds the
// depth below the highest point in thousandths of the reference height; the normal-scale curve
// holds the normal quantile of the ratio in thousandths of a standard deviation (-4000..4000).
#pragma once

#include "ComputationContext.h"
#include "KXMatrix16.h"

// Normal distribution table of n entries: entry k is the cumulative probability at (k - n/2) /
// (n/d) standard deviations. Any previous table is freed; left null when memory runs out.
void BuildNormalCdfTable(double** ppTable, int n, int d);
// Cumulative normal probability at x standard deviations, from the 10001-entry table (nearest
// entry, clamped to +-4); -1 when the table cannot be built.
double NormalCdf(double x);

// Depth-by-ratio curve of a material-ratio curve: output samples 0..nCount.
void InvertAbbottCurve(const CKXMatrix16* pCurve, CKXMatrix16* pOut, int nCount);

// Rk family on a depth-by-ratio curve. Ratios and positions are fractions 0..1; heights are
// fractions of the reference height. Nothing when the curve is null.
void ComputeRkFromBearingCurve(const CKXMatrix16* pDepthCurve, double& dSecantStart, double& dSecantEnd,
                               double& dRk, double& dTopLineHeight, double& dMr1, double& dMr2,
                               double& dHeightAtMr1, double& dHeightAtMr2, double& dRpk, double& dRvk);

// The same values read on the used heights of a profile or surface themselves (their material
// ratio without classes), the heights as depths below its highest point in fractions of its Z
// range. Nothing for a null source, one without used points or without range.
void ComputeRkFromHeights(const CKXMatrix16* pSource, double& dSecantStart, double& dSecantEnd, double& dRk,
                          double& dTopLineHeight, double& dMr1, double& dMr2, double& dHeightAtMr1,
                          double& dHeightAtMr2, double& dRpk, double& dRvk);

// Material-ratio curve to the normal probability scale (same number of points); ratios outside the
// table are masked 22.
void ConvertAbbottCurveToNormalScale(CKXMatrix16* pOut, const CKXMatrix16* pCurve);

// The two linear regions (plateau and valley) of a height curve on the probability scale: their
// bounds as fractions of its points and their lines (heights in mm per standard deviation).
void FindRqLinearRegions(const CKXMatrix16* pCurve, double& dPlateauStart, double& dPlateauEnd,
                         double& dValleyStart, double& dValleyEnd, double& dPlateauSlope,
                         double& dPlateauIntercept, double& dValleySlope, double& dValleyIntercept);

// Rpq and Rvq (mm per standard deviation) and Rmq (fraction 0..1); -8888 when not computable.
void ComputeRpqRvqRmq(const CKXMatrix16* pStudiable, double& dRpq, double& dRvq, double& dRmq);

// Least-squares line over the used points from..to-1 (from -1: 0, to -1: nx) with x = X offset +
// X step x index and y = Z offset + Z step x sample, both in mm. FALSE with fewer than two points.
BOOL FitLineOverIndexRange(const CKXMatrix16* pProfile, double& dSlope, double& dIntercept, double& dR2, int nFrom,
                           int nTo);

// The input point under each point of the mean-line copy replaces it when higher; the copy then
// holds input Z steps.
void SuppressValleysBelowMeanLine(CKXMatrix16* pLine, const CKXMatrix16* pProfile);
// Input under the mean line minus the line: a new studiable in input Z steps.
CKXMatrix16* SubtractMeanLine(const CKXMatrix16* pLine, const CKXMatrix16* pProfile);

// The valley-suppression filter at the cut-off (mm), under the caller's context. 1 on success with six new studiables
// (first mean line, valley-filled profile, final mean line, roughness, material-ratio curve,
// depth-by-ratio curve); 0 with all six null for a null or masked input, a cut-off that does not
// fit (with bCutEnds) or a failed filter pass. A given mask is copied onto the final mean line and
// the roughness at their window.
BOOL FilterDinValleySuppression(const CKXMatrix16* pInput, const CMask* pMask, CKXMatrix16** ppFirstMeanLine,
                                CKXMatrix16** ppValleyFilled, CKXMatrix16** ppMeanLine, CKXMatrix16** ppRoughness,
                                CKXMatrix16** ppCurve, CKXMatrix16** ppDepthCurve, BOOL bCutEnds, double dCutoffMm,
                                const CComputationContext& context);
// The same keeping only the curves and the roughness.
void FilterDinRoughness(const CKXMatrix16* pInput, const CMask* pMask, CKXMatrix16** ppCurve,
                        CKXMatrix16** ppDepthCurve, CKXMatrix16** ppRoughness, BOOL bCutEnds, double dCutoffMm,
                        const CComputationContext& context);

// Roughness profile and both curves of a profile by a filter code (0 none, 2/7/9 at the cut-off,
// 5 the valley-suppression filter), then the Rk values: Mr1, Mr2 (fractions), the heights at Mr1
// and Mr2, Rpk and Rvk (fractions of the roughness range). The outputs stay untouched when no
// curve could be made; the three studiables belong to the caller.
void ComputeRkParametersOfProfile(BOOL bManageEndEffects, int nFilterCode, const CKXMatrix16* pProfile,
                                  const CMask* pMask, CKXMatrix16** ppRoughness, CKXMatrix16** ppCurve,
                                  CKXMatrix16** ppDepthCurve, double& dMr1, double& dMr2, double& dHeightAtMr1,
                                  double& dHeightAtMr2, double& dRpk, double& dRvk, double dCutoffMm,
                                  const CComputationContext& context);
