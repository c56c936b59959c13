// The norm preference records of the preferences object: the defaults that the norm-based
// computations take. Lengths are held in millimetres whatever the unit system.
#pragma once

#include "Object.h"
#include "WinTypes.h"

// Section "Settings\Iso12085".
class CIso12085Prefs : public CObject {
 public:
  CIso12085Prefs() = default;
  void Serialize(CArchive&) override {}  // carried in no archive
  void Load();
  void Save() const;

  double m_dRLimit = 0.5;      // "RValue"
  double m_dWLimit = 2.5;      // "WValue"
  int m_nLimitsChoice = 0;     // "RWLimits": 0 recommended limits, 1 other values
  BOOL m_bAdjustSpacing = 1;   // "AdjustSpacing"
  // bounds of the two limits, set on loading
  double m_dRLimitMin = 0.0001;
  double m_dRLimitMax = 100000000.0;
  double m_dWLimitMin = 0.0002;
  double m_dWLimitMax = 500000000.0;
};

// Section "Settings\Iso 13565".
class CIso13565Prefs : public CObject {
 public:
  CIso13565Prefs() = default;
  void Load();
  void Save() const;

  double m_dCustomCutoff = 0.8;  // "CustomRkCutoff"
  int m_nCutoffChoice = 0;       // "RkCutoff": 0 is 0.8 mm, 1 is 2.5 mm, 2 the custom value
  int m_nCutoffMode = 1;         // "CutoffMode": 0 half a cut-off at both ends, 1 one cut-off
};

// Section "Settings\MicroRoughness".
class CMicroroughnessPrefs : public CObject {
 public:
  CMicroroughnessPrefs() = default;
  CMicroroughnessPrefs(const CMicroroughnessPrefs& other) : CObject() { CopyFrom(other); }
  CMicroroughnessPrefs& operator=(const CMicroroughnessPrefs& other) {
    CopyFrom(other);
    return *this;
  }
  void Load();
  void Save() const;
  void CopyFrom(const CMicroroughnessPrefs& other);
  // The short-wavelength cut-off in millimetres: 0.0025, 0.008 or 0.025 for choices 0 to 2, else the
  // custom value.
  double GetLambdaS() const;

  BOOL m_bFilter = 1;            // "bFilter"
  int m_nCutoffChoice = 0;       // "MRValue": 0 is 2.5 µm, 1 is 8 µm, 2 is 25 µm, 3 the custom value
  double m_dCustomCutoff = 2.5;  // "MRCustom2", millimetres
};

// Values "SLMode" and "SLValue" directly under the application's key.
class CSamplingLengthPrefs : public CObject {
 public:
  CSamplingLengthPrefs() = default;
  void Load();
  void Save() const;

  int m_nMode = 0;   // 0 all sampling lengths, 1 a given number of them, 2 the evaluation length
  int m_nCount = 5;  // number of sampling lengths for mode 1
};

// Section "Settings\Filter".
class CFilterPrefs : public CObject {
 public:
  CFilterPrefs() = default;
  void Load();
  void Save() const;

  int m_nFilterMode = 0;  // "FilterMode": 0 resample to power-of-two sizes before an FFT, 1 pad
};
