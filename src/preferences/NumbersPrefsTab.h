// The metrological page "Unit Output": the unit system, the X/Y and Z units, the significant digits,
// the plain-letter substitutes of "µ" and "Å" and the trailing zeros of results.
#pragma once

#include "BasePropertyPage.h"
#include "CustomEdit.h"
#include "KXHyperLink.h"

class CNumbersPrefs;

class CNumbersPrefsTab : public CBasePropertyPage {
 public:
  CNumbersPrefsTab();
  void LoadFromPrefs(const CNumbersPrefs& prefs);
  // A fixed unit (index 1 to 4) clears the best-unit flag and sets its factor; index 0 sets the flag
  // and keeps the factor.
  void StoreToPrefs(CNumbersPrefs& prefs) const;
  // Any of the six values differs from what was loaded.
  BOOL HasChanged() const;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  // The unit index of a stored best-unit flag and factor.
  static int UnitIndex(BOOL bBestUnit, double dFactor);

  int m_nUnitSystem = -1;  // 0 metric, 1 English
  int m_nUnitXY = -1;      // 0 best unit, 1 to 3 the rows, 4 the ångström (metric only)
  int m_nUnitZ = -1;
  int m_nSubstitution = 0;
  int m_nDigits = 3;
  BOOL m_bDeleteTrailingZeros = 1;
  CString m_strRow[3];

  int m_nLoadedUnitSystem = -1, m_nLoadedUnitXY = -1, m_nLoadedUnitZ = -1, m_nLoadedSubstitution = 0, m_nLoadedDigits = 3;
  BOOL m_bLoadedDeleteTrailingZeros = 1;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnUnitSystem(UINT nID);
  LRESULT OnDigitsChanged(WPARAM wParam, LPARAM lParam);
  void UpdateAngstromChoices();
  void UpdateUnitLabels();

  CCustomEdit m_digits;
  CKXHyperLink m_link;
};
