// Spacing, slope, length, count and extreme-value parameters of profiles: element width and height
// (RSm, Rc), root-mean-square and arithmetic slopes with their wavelengths, the developed length
// ratio, peak and high spot counts, the JIS ten-point heights, the mean spacing of local peaks, the
// largest local Ra and the automatic step height. -8888 is the no-value result.
#pragma once

#include "Array.h"
#include "ComputationContext.h"
#include "KXMatrix16.h"

// The N extreme values of a stream of integers.
template <class T>
class CSortedList : public CArray<T, T> {
 public:
  // N elements, all fill.
  void Reset(int n, T fill) {
    this->RemoveAll();
    this->SetSize(n);
    for (int i = 0; i < n; ++i) this->GetData()[i] = fill;
    m_nCount = n;
    m_bSorted = FALSE;
  }
  virtual void Sort(BOOL bAscending) {
    if (m_bSorted && m_bAscending == bAscending) return;
    T* a = this->GetData();
    for (BOOL bSwapped = TRUE; bSwapped;) {
      bSwapped = FALSE;
      for (int i = 0; i + 1 < m_nCount; ++i)
        if (bAscending ? a[i] > a[i + 1] : a[i] < a[i + 1]) {
          std::swap(a[i], a[i + 1]);
          bSwapped = TRUE;
        }
    }
    m_bAscending = bAscending;
    m_bSorted = TRUE;
  }
  virtual void InsertKeepLargest(T v) {
    if (m_nCount <= 0) return;
    T* a = this->GetData();
    int k = 0;
    for (int i = 1; i < m_nCount; ++i)
      if (a[i] < a[k]) k = i;
    if (v > a[k]) a[k] = v;
    m_bSorted = FALSE;
  }
  virtual void InsertKeepSmallest(T v) {
    if (m_nCount <= 0) return;
    T* a = this->GetData();
    int k = 0;
    for (int i = 1; i < m_nCount; ++i)
      if (a[i] > a[k]) k = i;
    if (v < a[k]) a[k] = v;
    m_bSorted = FALSE;
  }
  virtual T GetLargest(int k) {
    Sort(FALSE);
    return this->GetData()[k - 1];
  }
  virtual T GetSmallest(int k) {
    Sort(TRUE);
    return this->GetData()[k - 1];
  }

 private:
  BOOL m_bAscending = FALSE;
  BOOL m_bSorted = FALSE;
  int m_nCount = 0;
};

// Mean element width (X units) and height (Z units).
void ComputeElementSpacingAndHeight(const CKXMatrix16* pProfile, int n, int nCount, double& dWidth, double& dHeight);
// Root-mean-square slope as an angle in degrees (the arctangent of the first differences' rms over
// the step) and its wavelength (X units).
void ComputeDqAndLambdaq(int n, int nCount, const CKXMatrix16* pProfile, double& dDq, double& dLambdaq);
// Arithmetic mean slope as an angle in degrees and its wavelength (X units).
void ComputeDeltaaAndLambdaa(const CKXMatrix16* pProfile, int n, int nCount, double& dDa, double& dLambdaa);
// Developed length over projected length of the intervals used, in percent above 100.
double DevelopedLengthRatio(const CKXMatrix16* pProfile);
double MeanProfileSlope(const CKXMatrix16* pProfile);
double RmsSlopeDeviation(const CKXMatrix16* pProfile);
// High spots above a level in mm: mode 0 above the zero line, 1 below it, 2 below the highest
// point; with bHysteresis a band of 1/200 of the range.
double CountHighSpots(int nMode, BOOL bHysteresis, double dLevelMm, const CKXMatrix16* pProfile);
// Peaks crossing a band (width in mm; mode 0 about the zero line, 1 about a level) per mm, per inch
// in the imperial system.
double CountPeaksPerLength(const CKXMatrix16* pProfile, int nMode, double dWidthMm, double dLevel,
                           const CComputationContext& context);
// Mean of the five highest peaks plus mean of the five deepest valleys per length (RzJIS) and third
// peak minus third valley (R3z), Z units.
void ComputeRzJisR3z(const CKXMatrix16* pProfile, int n, int nCount, double& dRzJis, double& dR3z);
// Mean spacing of adjacent local peaks, X units.
double ComputeSParameter(const CKXMatrix16* pProfile);
double AutomaticStepHeightMm(const CKXMatrix16* pProfile, const CComputationContext& context);
// Largest Ra of windows of a tenth of the profile spread over its length.
double ComputeMaxRa(const CKXMatrix16* pProfile, int n, int nCount, const CComputationContext& context);
