// The series axis's texts as the identity of a series shows them.
#pragma once

#include "KXMatrix16Series.h"

// The step unit text of the series axis.
inline CString GetSeriesAxisName(const CKXBaseSeries& series) { return series.m_strSeriesStepUnit; }
// The length unit text of the series axis.
inline CString GetSeriesAxisUnit(const CKXBaseSeries& series) { return series.m_strSeriesLengthUnit; }
