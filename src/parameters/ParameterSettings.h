// Program-wide values the parameter kernels read; their callers set them just before a call.
#pragma once

// Cut-off in mm of the valley-suppression (double) filter, 0.8 at start.
double GetDinFilterCutoff();
void SetDinFilterCutoff(double dCutoffMm);

// Sampling lengths of the profile parameters: mode 0 every whole length, 1 a fixed number of
// lengths (GetSamplingLengthCount), 2 the whole profile as one length.
enum : int { SAMPLING_LENGTHS_ALL = 0, SAMPLING_LENGTHS_FIXED_COUNT = 1, SAMPLING_LENGTHS_WHOLE = 2 };
int GetSamplingLengthMode();
void SetSamplingLengthMode(int nMode);
int GetSamplingLengthCount();
void SetSamplingLengthCount(int nCount);

// The ISO-based switch of the areal definitions (preference "ISOBased" of "Settings\3DParameters"):
// 1 for the ISO definitions of Sz, Sds and Ssc, 0 for those of the EUR 15178N report (the default).
int GetArealIsoBased();
void SetArealIsoBased(int bIsoBased);
