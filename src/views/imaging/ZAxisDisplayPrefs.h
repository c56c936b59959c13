// How the Z axis of one studiable is displayed: orientation, range, unit and the choices allowed; maps raw
// samples to colour indices or pixels.
#pragma once

#include "CString.h"
#include "Object.h"

class CKXObject;
class CKXMatrix16;

class CZAxisDisplayPrefs : public CObject {
  DECLARE_SERIAL(CZAxisDisplayPrefs)
 public:
  CZAxisDisplayPrefs();
  CZAxisDisplayPrefs(const CZAxisDisplayPrefs&) = default;
  CZAxisDisplayPrefs& operator=(const CZAxisDisplayPrefs&) = default;

  void Serialize(CArchive& ar) override;

  double GetRange() const;
  double GetMax() const;
  double GetMin() const;
  void ComputeAutomaticRange(double& dTop, double& dRange, double& dBottom) const;
  BOOL IsDataInRange() const;
  BOOL IsDisplayTypeAllowed(int nType) const;
  BOOL IsRangeModeAllowed(int nMode) const;
  void SetUserMin(double d);
  void SetUserMax(double d);
  void ScaleUserRangeTo(double dRange);
  void SyncUserBounds();
  // A new height of the imposed scale: both bounds scaled by new / old height (about the Z offset for
  // the absolute type), from the data's range when the bounds are equal.
  void SetRangeHeight(double dHeight) { ScaleUserRangeTo(dHeight); }
  // The absolute user bounds are the relative ones shifted by the Z offset (the other way round when
  // the type is absolute).
  void SyncAbsoluteBounds();
  // raw sample v -> dOffset + dScale * v over [a, b] (the caller clamps)
  void ComputeSampleMapping(const CKXMatrix16* pMatrix, double a, double b, double& dScale, double& dOffset) const;
  double RawToDisplayValue(const CKXMatrix16* pMatrix, LONG nRaw) const;
  void CopyFrom(const CZAxisDisplayPrefs& other);
  // Into a plot axis (the plotting layer's CAxis, above this one): direction 2 (downwards) for depths,
  // else 0, the displayed bottom and top, the unit.
  template <class TAxis>
  void CopyToAxis(TAxis* pAxis) const {
    if (!pAxis) return;
    pAxis->m_nOrientation = m_nDisplayType == 1 ? 2 : 0;
    pAxis->m_dMin = GetMin();
    pAxis->m_dMax = GetMax();
    pAxis->m_strUnit = m_strUnit;
  }

  double m_dDataMin, m_dDataMax, m_dAbsDataMin, m_dAbsDataMax, m_dZOffset;
  BOOL m_bAbsoluteAvailable;
  BOOL m_bRangeFromZero;
  CString m_strUnit;
  BOOL m_bImposedRangePending;
  double m_dImposedRange;
  CString m_strImposedRangeUnit;
  int m_nDisplayType;  // 0 heights, 1 depths, 2 centred, 3 absolute
  int m_nRangeMode;    // 0 automatic, 1 user, 2 full scale
  double m_dUserMin, m_dAbsUserMin, m_dUserMax, m_dAbsUserMax;
  BOOL m_bAllowHeights, m_bAllowCentered, m_bAllowDepths, m_bAllowAbsolute, m_bAllowAutomatic;
  BOOL m_bInitialised;
  BOOL m_bFilled;
};

// the marker of an imposed range whose absolute user bounds the frame set itself
constexpr const WCHAR* IMPOSED_RANGE_FROM_GRAPHIC_RESERVE = u"FromGraphicParamReserve";

void InitZAxisDisplayPrefs(const CKXObject* pStudiable, CZAxisDisplayPrefs& prefs);
