// The "no value" marker of every computed result (parameters, study results, tables): a result that
// cannot be computed holds this value and is shown as such by whoever displays it.
#pragma once

constexpr double NO_VALUE = -8888.0;

inline bool IsNoValue(double d) { return d == NO_VALUE; }
