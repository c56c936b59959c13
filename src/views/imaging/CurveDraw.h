// Plotting a profile as a curve into a rectangle of a device context.
#pragma once

#include <vector>

#include "DC.h"

class CKXMatrix16;
class CZAxisDisplayPrefs;
class CCurveDescriptor;

void DrawCurve(const CKXMatrix16* pProfile, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nLowestIndex,
               LPCRECT lpRect, double dZoom, double dStartFraction, const CCurveDescriptor& style);
void DrawCurveWithDefaultStyle(const CKXMatrix16* pProfile, int nColor, CDC* pDC, const CZAxisDisplayPrefs* pPrefs,
                               int nLowestIndex, LPCRECT lpRect, double dZoom, double dStartFraction);
void DrawCurveSymbols(const CCurveDescriptor& style, CDC* pDC, const std::vector<POINT>& points);
